// The desktop FITS header reader on frames written by CFITSIO: which key wins, number
// texts with a point or a comma, the not-read markers, tile-compressed frames and the
// frames that do not open.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "frontends/fits/FitsHeaderKeys.h"
#include "frontends/types/TypesUnit.h"
#include "vastrel/fits/FitsCompress.h"

namespace fs = std::filesystem;
using orvextest::SynthFrame;
using orvextest::TempDir;

namespace {

// The tests in this file start from this frame. Its 64 by 48 size is asserted below as NAXIS1 and
// NAXIS2, and the tests also rely on keys it has without being set here: FILTER V, TELESCOP
// Test-250, OBJECT FIELD-1 and EXPTIME 30. A change to those defaults has to be carried into the
// expected values.
SynthFrame SmallFrame() {
    SynthFrame f;
    f.width = 64;
    f.height = 48;
    f.noise = 0;
    return f;
}

// Reads into a new record. EXPECT is used because an ASSERT cannot stand in a function that
// returns a value, so after a failed read the caller still goes on with the record as it is.
TFitHead Read(const std::string& path, int expectedCode = 0) {
    TFitHead h;
    EXPECT_EQ(ReadFitsHeader(path, h), expectedCode);
    return h;
}

TEST(FitsHeader, KeysIntoTheRecord) {
    TempDir dir;
    SynthFrame f = SmallFrame();
    f.SetKey("CLRBAND", "R");
    f.SetKey("QVTID", "Q-0001");
    f.SetKey("DirCPl", 3);
    f.SetKey("SNAPSHOT", 2);
    f.SetKey("CREATOR", "maker");
    f.SetKey("SWOWNER", "owner");
    f.SetKey("CROTA2", 12.5);
    // Set as raw text so that the comma reaches the header, which a double could not carry.
    f.SetRawKey("CRPIX1", "1,5");
    f.SetKey("CRPIX2", 24.25);
    f.SetKey("CD1_1", 1.0e-4);
    f.SetKey("CD2_1", "x1");  // not a number: the field keeps its marker
    const std::string path = dir.file("frame.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);

    TFitHead h;
    // A line left from an earlier read: if the reader appended instead of replacing, the size
    // compared at the end would be one too high.
    h.Records = {"stale"};
    ASSERT_EQ(ReadFitsHeader(path, h), 0);
    EXPECT_EQ(h.FileName, path);
    EXPECT_EQ(h.Filter, "V") << "FILTER before CLRBAND";
    EXPECT_EQ(h.Telescope, "Test-250");
    EXPECT_EQ(h.OBJECT, "FIELD-1");
    EXPECT_EQ(h.QVTID, "Q-0001");
    EXPECT_EQ(h.CREATOR, "maker");
    EXPECT_EQ(h.SWOWNER, "owner");
    EXPECT_EQ(h.ORIGIN, "HeadNone");
    EXPECT_EQ(h.DirCPl, 3);
    EXPECT_EQ(h.SNAPSHOT, 2);
    EXPECT_EQ(h.NAXIS1, 64);
    EXPECT_EQ(h.NAXIS2, 48);
    EXPECT_EQ(h.BITPIX, 16);
    // BITPIX 16 with BZERO 32768 is the FITS way to hold unsigned 16-bit pixels in signed storage:
    // a stored -32768 stands for 0.
    EXPECT_EQ(h.BZERO, 32768.0);
    EXPECT_EQ(h.BSCALE, 1.0);
    EXPECT_EQ(h.CROTA, 12.5) << "CROTA2 alone";
    EXPECT_EQ(h.CRPIX1, 1.5) << "a decimal comma";
    EXPECT_EQ(h.CRPIX2, 24.25);
    EXPECT_DOUBLE_EQ(h.CD1_1, 1.0e-4);
    // A key with unreadable text and a key that is absent (CD1_2, next) both end as -1, so the
    // field alone does not tell the two cases apart.
    EXPECT_EQ(h.CD2_1, -1.0);
    EXPECT_EQ(h.CD1_2, -1.0);
    EXPECT_EQ(h.RA, -100.0) << "not read here: its marker";
    EXPECT_EQ(h.Observer, "HeadNone");

    // One status runs through the CFITSIO calls: after a failure the following ones return without
    // working, so the single check after closing covers them all.
    int count = 0, status = 0;
    fitsfile* fp = nullptr;
    fits_open_diskfile(&fp, path.c_str(), READONLY, &status);
    // The count leaves out the END card, so Records is expected to hold no END line either.
    fits_get_hdrspace(fp, &count, nullptr, &status);
    char first[FLEN_CARD];
    fits_read_record(fp, 1, first, &status);
    fits_close_file(fp, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(h.Records.size(), static_cast<size_t>(count)) << "every header line, the old ones replaced";
    EXPECT_EQ(h.Records.front(), first);
}

TEST(FitsHeader, WhichKeyWins) {
    // One header variant and the two texts expected from it. Keys are removed first and added
    // afterwards, on top of those SmallFrame already has.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;  // text keys added
        std::vector<std::string> removed;
        std::string filter;
        std::string telescope;
    };
    // Priority goes by key name, not by the order of adding: the second row adds CLRBAND before
    // FILTR and still expects B. The last row separates an empty FILTER, read as empty text, from
    // a missing one, read as HeadNone.
    const std::vector<Case> cases = {
        {"FILTER before FILTR before CLRBAND", {{"FILTR", "B"}, {"CLRBAND", "R"}}, {}, "V", "Test-250"},
        {"FILTR before CLRBAND", {{"CLRBAND", "R"}, {"FILTR", "B"}}, {"FILTER"}, "B", "Test-250"},
        {"CLRBAND alone", {{"CLRBAND", "R"}}, {"FILTER"}, "R", "Test-250"},
        {"no filter key, no TELESCOP", {}, {"FILTER", "TELESCOP"}, "HeadNone", "HeadNone"},
        {"an empty value is a value", {{"FILTER", ""}}, {}, "", "Test-250"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthFrame f = SmallFrame();
        for (const auto& r : c.removed) f.RemoveKey(r);
        for (const auto& [k, v] : c.keys) f.SetKey(k, v);
        // Each case writes to the same path, so the frame writer has to replace an existing file.
        const std::string path = dir.file("frame.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        const TFitHead h = Read(path);
        EXPECT_EQ(h.Filter, c.filter);
        EXPECT_EQ(h.Telescope, c.telescope);
    }

    SynthFrame f = SmallFrame();
    // CROTA2 is added first, so a reader that took whichever came first would give 20 and fail.
    f.SetKey("CROTA2", 20.0);
    f.SetKey("CROTA1", 10.0);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("rot.fits"), f), 0);
    EXPECT_EQ(Read(dir.file("rot.fits")).CROTA, 10.0) << "CROTA1 before CROTA2";
}

// Writes an image of the given axes with plain CFITSIO calls.
int WriteImage(const std::string& path, std::vector<long> axes) {
    fitsfile* fp = nullptr;
    int status = 0;
    // Without a created file there is nothing to close, hence the early return. Later failures
    // stay in status and are returned after the close.
    if (fits_create_diskfile(&fp, path.c_str(), &status)) return status;
    fits_create_img(fp, SHORT_IMG, static_cast<int>(axes.size()), axes.data(), &status);
    // The product of the axes: {4, 3, 2} gives 24 pixels, {100, 0} gives none. In the second case
    // the write is skipped and the file is left with just its header.
    long n = 1;
    for (long a : axes) n *= a;
    std::vector<short> pixels(static_cast<size_t>(n), 7);
    if (n > 0) fits_write_img(fp, TSHORT, 1, n, pixels.data(), &status);
    fits_close_file(fp, &status);
    return status;
}

TEST(FitsHeader, FramesThatDoNotOpenLeaveTheRecord) {
    TempDir dir;
    ASSERT_EQ(WriteImage(dir.file("one-axis.fits"), {100}), 0);
    ASSERT_EQ(WriteImage(dir.file("zero-axis.fits"), {100, 0}), 0);
    ASSERT_EQ(WriteImage(dir.file("three-axes.fits"), {4, 3, 2}), 0);
    // Begins with the word a FITS file begins with, but has no valid first card and is far shorter
    // than one 2880-byte FITS block.
    orvextest::WriteAll(dir.file("text.fits"), "SIMPLE is not how this file starts\n");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("plain.fits"), SmallFrame()), 0);
    int status = 0;
    // The packed copy is used after the table of cases, where it is compared with the plain frame
    // it was made from.
    vastrelUtils::ToCompressFit_v2(dir.file("plain.fits"), dir.file("packed.fits"), status);
    ASSERT_EQ(status, 0);

    struct Case {
        const char* name;
        std::string path;
        // 0 does not mean success here: it accepts a status above 100 other than kFitsNoImage.
        int code;
    };
    const std::vector<Case> cases = {
        {"missing file", dir.file("none.fits"), FILE_NOT_OPENED},
        {"not FITS", dir.file("text.fits"), 0},  // CFITSIO's own status, checked below
        {"one axis", dir.file("one-axis.fits"), kFitsNoImage},
        {"a zero axis", dir.file("zero-axis.fits"), kFitsNoImage},
        // a table whose column name CFITSIO would copy past its buffer, refused first
        {"a TTYPE1 of 70 characters", ORVEX_SOURCE_DIR "/fuzz/regressions/fitsheader/table-first-ttype-70-overflow",
         BAD_KEYCHAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFitHead h;
        h.Filter = "untouched";
        h.Records = {"untouched"};
        // The whole record is compared with this copy after the call, so a reader that reset the
        // fields before the file had opened would fail here.
        const TFitHead before = h;
        const int code = ReadFitsHeader(c.path, h);
        if (c.code != 0) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_GT(code, 100) << "a CFITSIO status";
            EXPECT_NE(code, kFitsNoImage);
        }
        EXPECT_EQ(h, before);
    }
    // More than two axes is no error: for {4, 3, 2} the first two are reported and the third is
    // passed over.
    const TFitHead cube = Read(dir.file("three-axes.fits"));
    EXPECT_EQ(cube.NAXIS1, 4);
    EXPECT_EQ(cube.NAXIS2, 3);

    // A tile-compressed frame reads as the plain one: its image's own header.
    const TFitHead plain = Read(dir.file("plain.fits")), packed = Read(dir.file("packed.fits"));
    // Tile compression stores the image in a binary table, whose own NAXIS1 and NAXIS2 are the row
    // length in bytes and the number of rows. Getting 64 and 48 shows that the image's values were
    // taken instead.
    EXPECT_EQ(packed.NAXIS1, 64);
    EXPECT_EQ(packed.NAXIS2, 48);
    EXPECT_EQ(packed.BITPIX, plain.BITPIX);
    EXPECT_EQ(packed.BZERO, plain.BZERO);
    EXPECT_EQ(packed.Filter, plain.Filter);
    EXPECT_EQ(orvextest::KeptCards(packed.Records), orvextest::KeptCards(plain.Records));
}

TEST(FitsHeader, NamesAreTakenLiterallyAndOddIntegersFail) {
    TempDir dir;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("plain.fits"), SmallFrame()), 0);
    // CFITSIO's file-name syntax would read "[1]" as an extension and "+1" likewise.
    fs::copy_file(dir.file("plain.fits"), dir.file("frame[1].fits"));
    // Read as an extension, the brackets would send CFITSIO to frame.fits, which does not exist in
    // this folder.
    EXPECT_EQ(Read(dir.file("frame[1].fits")).NAXIS1, 64);

    SynthFrame f = SmallFrame();
    f.SetKey("SNAPSHOT", "two");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("odd.fits"), f), 0);
    TFitHead h;
    // Integer and floating keys differ on bad text: CD2_1 set to "x1" kept its marker and the read
    // returned 0, while a text in SNAPSHOT makes the whole read fail. The record is then partly
    // filled, unlike after a failed open.
    EXPECT_EQ(ReadFitsHeader(dir.file("odd.fits"), h), kFitsOtherFailure);
    EXPECT_EQ(h.Filter, "V") << "the keys read before the odd one stay";
    EXPECT_EQ(h.Telescope, "Test-250");
    EXPECT_EQ(h.SNAPSHOT, -1);
    EXPECT_EQ(h.CRPIX1, -1.0);
}

TEST(FitsHeader, KeyReadersFillOnlyMarkers) {
    TempDir dir;
    SynthFrame f = SmallFrame();
    f.SetKey("DirCPl", 5);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
    TFitsFrame frame;
    ASSERT_EQ(frame.Open(dir.file("f.fits")), 0);
    // Any value other than the marker counts as already set. The presets here and below (4 against
    // 5 in the file, 0.5 against 30) differ from the file, so an overwrite would show.
    std::string text = "set";
    ReadKeyText(frame, "FILTER", text);
    EXPECT_EQ(text, "set");
    int32_t n = 4;
    ReadKeyInt(frame, "DirCPl", n);
    EXPECT_EQ(n, 4);
    n = -1;
    ReadKeyInt(frame, "dircpl", n);
    EXPECT_EQ(n, 5) << "keys in any letter case";
    double x = 0.5;
    ReadKeyFloat(frame, "EXPTIME", x);
    EXPECT_EQ(x, 0.5);
    x = -1;
    ReadKeyFloat(frame, "EXPTIME", x);
    EXPECT_EQ(x, 30.0);
    // Starts at the marker so that the reader has a field to fill and goes on to convert the text
    // of OBJECT.
    int32_t odd = -1;
    EXPECT_THROW(ReadKeyInt(frame, "OBJECT", odd), EConvertError);

    TFitHead h;
    // The marker depends on the field: HeadNone for texts, -1 for BZERO and DirCPl, -100 for DE.
    // BZERO thus starts at -1 and not at the FITS default of 0.
    InitFitHead(h);
    EXPECT_EQ(h.SWOWNER, "HeadNone");
    EXPECT_EQ(h.QVTID, "HeadNone");
    EXPECT_EQ(h.BZERO, -1.0);
    EXPECT_EQ(h.DirCPl, -1);
    EXPECT_EQ(h.DE, -100.0);
}

}  // namespace
