// Frame files: the check that a file opens as a FITS image, and the start of the viewer.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/ProgramFolder.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "projectmanager/files/uWulFitsFile.h"

namespace fs = std::filesystem;
using orvextest::WriteAll;
using pmtest::ProgramFolder;
using wul::TWulFitsFile;

namespace {

std::string Frame(const std::string& path, int bitpix = 16) {
    orvextest::SynthFrame frame;
    frame.width = 64;
    frame.height = 48;
    frame.bitpix = bitpix;
    frame.stars.push_back({20.5, 30.2, 4.0e4});
    const std::string plain = path + ".writing";
    EXPECT_EQ(orvextest::WriteSyntheticFrame(plain, frame), 0);
    fs::rename(plain, path);
    return path;
}

std::string CfitsioText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

TEST(FitsFile, FileMask) { EXPECT_EQ(TWulFitsFile::FileMask(), "*.fits;*.fit;*.fts;*.fis"); }

TEST(FitsFile, AFrameOpens) {
    orvextest::TempDir dir;
    for (int bitpix : {8, 16, 32, -32, -64}) {
        SCOPED_TRACE(bitpix);
        std::string message = "old";
        EXPECT_TRUE(TWulFitsFile::CheckFile(Frame(dir.file("f.fits"), bitpix), message));
        EXPECT_EQ(message, "");
    }
}

TEST(FitsFile, NamesAreNeverCfitsioSyntax) {
    orvextest::TempDir dir;
    // Each name would mean something else to CFITSIO's extended file-name syntax.
    for (const char* name : {"frame[1].fits", "frame(copy).fits", "frame.fits[compress]", "frame.fits+1"}) {
        SCOPED_TRACE(name);
        std::string message;
        const std::string path = Frame(dir.file(name));
        EXPECT_TRUE(TWulFitsFile::CheckFile(path, message)) << message;
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST(FitsFile, ATextFileFailsWithCfitsiosStatus) {
    orvextest::TempDir dir;
    const std::string file = dir.file("notes.fits");
    struct Case {
        std::string what, text;
        int status;
    };
    const std::vector<Case> cases = {
        // Shorter than one FITS block.
        {"short", "These are notes, not a frame.\n", 108},
        // A whole block whose first record is not SIMPLE or XTENSION.
        {"long", std::string(3000, 'n'), 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, c.text);
        std::string message;
        EXPECT_FALSE(TWulFitsFile::CheckFile(file, message));
        EXPECT_EQ(message, "EFitsError, CFITSIO status " + std::to_string(c.status) + ": " + CfitsioText(c.status));
    }
}

TEST(FitsFile, FilesWithoutAPlainImageFail) {
    orvextest::TempDir dir;
    // A tile-compressed frame keeps its image in a table extension behind an empty
    // primary HDU: it must go through the pack tool first.
    const std::string packed = Frame(dir.file("packed.fits"));
    ASSERT_EQ(orvextest::RunTool("/usr/bin/fpack -F " + orvextest::ShellQuote(packed)), 0);
    std::string message;
    EXPECT_FALSE(TWulFitsFile::CheckFile(packed, message));
    EXPECT_EQ(message, "EFitsError, The primary HDU holds no image");

    // A primary HDU with an axis of length 0.
    const std::string empty = dir.file("empty.fits");
    fitsfile* f = nullptr;
    int status = 0;
    long size[2] = {10, 0};
    fits_create_diskfile(&f, empty.c_str(), &status);
    fits_create_img(f, SHORT_IMG, 2, size, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(TWulFitsFile::CheckFile(empty, message));
    EXPECT_EQ(message, "EFitsError, The image has an axis of length 0");

    // A frame cut inside its header.
    const std::string frame = Frame(dir.file("whole.fits"));
    const std::string headerOnly = dir.file("half.fits");
    WriteAll(headerOnly, orvextest::ReadAll(frame).substr(0, 100));
    EXPECT_FALSE(TWulFitsFile::CheckFile(headerOnly, message));
    EXPECT_EQ(message.rfind("EFitsError, CFITSIO status ", 0), 0u) << message;

    // A table first whose column name CFITSIO would copy past its buffer ("buffer
    // overflow detected") is refused before CFITSIO reads it.
    EXPECT_FALSE(TWulFitsFile::CheckFile(ORVEX_SOURCE_DIR "/fuzz/regressions/fitsheader/table-first-ttype-70-overflow",
                                         message));
    EXPECT_EQ(message.rfind("EFitsError, CFITSIO status 207: ", 0), 0u) << message;
}

TEST(FitsFile, AMissingFile) {
    orvextest::TempDir dir;
    std::string message;
    EXPECT_FALSE(TWulFitsFile::CheckFile(dir.file("none.fits"), message));
    EXPECT_EQ(message, "Fits file does not exists");
    EXPECT_FALSE(TWulFitsFile::CheckFile(dir.str(), message));
    EXPECT_EQ(message, "Fits file does not exists");
}

TEST(FitsFile, RunViewerStartsPeerluxInTheProgramFolder) {
    ProgramFolder folder;
    const std::string viewer = folder.Dir() + "peerlux";
    EXPECT_EQ(TWulFitsFile::ViewerPath(), viewer);
    try {
        TWulFitsFile::RunViewer();
        ADD_FAILURE() << "a missing viewer was started";
    } catch (const wul::EWulFitsFile& error) {
        EXPECT_STREQ(error.what(), ("PeerLux (Fits File Manager) \"" + viewer + "\" not found").c_str());
    }
    // The name is fixed: the shared profile does not move it.
    folder.Profile().SharedProfile().WriteString("./modulesPaths/PeerLuxPath", "elsewhere");
    pmtest::WriteStub(viewer, {0, "", 5});
    const auto start = std::chrono::steady_clock::now();
    TWulFitsFile::RunViewer();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ASSERT_TRUE(pmtest::WaitUntil([&] { return pmtest::StubRuns(viewer).size() == 1; }));
    EXPECT_EQ(pmtest::StubRunsDone(viewer), 0u);
    const pmtest::StubRun run = pmtest::StubRuns(viewer).at(0);
    EXPECT_EQ(run.WorkingFolder, folder.DirNoSlash());
    EXPECT_TRUE(run.Arguments.empty());
}

}  // namespace
