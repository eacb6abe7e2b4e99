// Plot blocks: gnuplot started without a shell in the folder of the PNG, the lines it is
// sent, where it is found, its failures, and the plots drawn into documents.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PdfTestUtil.h"
#include "TempDir.h"
#include "pdf/Gnuplot.h"
#include "pdf/PDF.h"
#include "pdf/pdfObject.h"

namespace fs = std::filesystem;

namespace {

// gnuplot as installed, found before any test changes PATH.
std::string SystemGnuplot() {
    // The search runs once, on the first call, and its result stays for the whole process. SetUp
    // makes that call before a test body runs, so a PATH set later by a test has no effect on it.
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "";
        size_t start = 0;
        // The test is <= so that a PATH with no colon, or the piece after the last colon, still
        // gets its turn. For "/a:/b" the pieces start at 0 and 3, then start becomes 6, past the
        // size of 5, and the loop ends.
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string candidate = folders.substr(start, end - start) + "/gnuplot";
            // An empty piece would give "/gnuplot" in the root folder, so it is passed over.
            if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
        return std::string();
    }();
    return found;
}

// The file is made executable only after it is written. Calling this again on the same path
// replaces the script.
void WriteScript(const std::string& path, const std::string& text) {
    orvextest::WriteAll(path, text);
    ::chmod(path.c_str(), 0755);
}

// Everything written to standard error (gnuplot's too) between start and stop.
class StderrCapture {
public:
    // The descriptor itself is redirected, not the C stream, because a child process inherits
    // descriptor 2 and its messages must land in the file too. Flushing first sends text already
    // buffered to the old target.
    explicit StderrCapture(const std::string& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    std::string stop() {
        // Once restored, saved_ is -1, so the destructor's call after an explicit stop() does not
        // restore a closed descriptor. A test that leaves early still gets its standard error back
        // through the destructor.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return orvextest::ReadAll(file_);
    }
    ~StderrCapture() { stop(); }

private:
    std::string file_;
    int saved_ = -1;
};

struct Png {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Pixels come back as four bytes each, R G B A, whatever colour type the file uses. A file that is
// absent, empty or damaged gives nullopt.
std::optional<Png> Decode(const std::string& path) {
    Png png;
    if (lodepng::decode(png.rgba, png.width, png.height, path, LCT_RGBA, 8) != 0) return std::nullopt;
    return png;
}

// Gives each test its own temporary folder and a known gnuplot folder. PATH and the Gnuplot folder
// are shared by the whole process, so both are saved in SetUp and put back in TearDown; otherwise
// one test's settings would reach the next.
class PlotBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SystemGnuplot().empty());
        const char* path = std::getenv("PATH");
        // An unset PATH and an empty one would both leave savedPath_ empty; this flag lets
        // TearDown tell them apart.
        hadPath_ = path != nullptr;
        if (path) savedPath_ = path;
        savedFolder_ = Gnuplot::get_GNUPlotPath();
        // The configured folder holds a link to the system's gnuplot.
        gnuplotDir_ = dir_.file("gp");
        fs::create_directory(gnuplotDir_);
        fs::create_symlink(SystemGnuplot(), gnuplotDir_ + "/gnuplot");
        Gnuplot::set_GNUPlotPath(gnuplotDir_);
    }
    void TearDown() override {
        if (hadPath_)
            ::setenv("PATH", savedPath_.c_str(), 1);
        else
            ::unsetenv("PATH");
        Gnuplot::set_GNUPlotPath(savedFolder_);
    }
    std::string Folder(const std::string& name) {
        const std::string f = dir_.file(name);
        fs::create_directories(f);
        return f;
    }
    // The image objects of a document's file text.
    static int ImageCount(const PDF& doc) {
        const std::string file = doc.toString();
        int n = 0;
        // The blanks are part of the searched text and must match the layout in which PDF writes
        // its image dictionaries. ++p moves one character past a hit so that the same one is not
        // found again.
        for (size_t p = 0; (p = file.find("/Subtype           /Image", p)) != std::string::npos; ++p) ++n;
        return n;
    }

    orvextest::TempDir dir_;
    std::string gnuplotDir_;

private:
    bool hadPath_ = false;
    std::string savedPath_;
    std::string savedFolder_;
};

TEST_F(PlotBlocks, PlotIsWrittenAtItsSizeAndDrawnAtSevenTenths) {
    const std::string png = dir_.file("RaDeviation_count.png");
    StderrCapture err(dir_.file("stderr.txt"));
    // The constructor runs gnuplot to its end: the messages and the PNG are both examined right
    // after it, before anything is drawn.
    pdfObject plot({"set xrange [0:10]", "plot sin(x) title 'sine'"}, png, 780, 700);
    // gnuplot said nothing: the standard terminal and every line were accepted.
    EXPECT_EQ(err.stop(), "");
    // A plot block has type 3 and reports no height or width, although its picture has a size.
    EXPECT_EQ(plot.getType(), 3);
    EXPECT_EQ(plot.getHeight(), 0);
    EXPECT_EQ(plot.getWidth(), 0);
    const auto decoded = Decode(png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 780u);
    EXPECT_EQ(decoded->height, 700u);

    PDF doc;
    plot.draw(&doc, 40, 100);
    const std::string file = doc.toString();
    // Pixels become points at 0.7: 780 * 0.7 = 546 and 700 * 0.7 = 490. The number in Img15 is
    // that of the image object whose stream is read below.
    EXPECT_EQ(pdftest::PageBody(file, 0), "q 546 0 0 490 40 100 cm /Img15 Do Q\n");
    EXPECT_NE(file.find("   /Width             780\n   /Height            700\n"), std::string::npos);
    // Every pixel of the picture, top left first, without its alpha byte.
    const auto& px = decoded->rgba;
    std::string want;
    // Each step of 4 bytes keeps the first 3, so the stream must hold 780 * 700 * 3 = 1638000
    // bytes.
    for (size_t i = 0; i < px.size(); i += 4) want.append(reinterpret_cast<const char*>(&px[i]), 3);
    EXPECT_TRUE(pdftest::DecodedStream(file, 15, dir_.file("plot.pdf")) == want);
}

TEST_F(PlotBlocks, TransparentPixelKeepsItsStoredColour) {
    const std::string png = dir_.file("transparent.png");
    // A block's own lines are sent after the standard ones, so this terminal takes the place of
    // the opaque one set for the block.
    pdfObject plot({"set terminal png transparent background rgb '#102030' size 64,48", "unset border",
                    "unset tics", "unset key", "plot [0:1] 2"},
                   png, 64, 48);
    const auto decoded = Decode(png);
    ASSERT_TRUE(decoded.has_value());
    // The corner is background: stored as 10 20 30 with alpha 0.
    ASSERT_EQ(decoded->rgba[3], 0);
    ASSERT_EQ(decoded->rgba[0], 0x10);
    PDF doc;
    plot.draw(&doc, 0, 0);
    const std::string file = doc.toString();
    // Six bytes are the first two pixels. Their colour must arrive as stored, neither blended with
    // white nor blackened because alpha is 0.
    EXPECT_EQ(pdftest::DecodedStream(file, 15, dir_.file("plot.pdf")).substr(0, 6), "\x10\x20\x30\x10\x20\x30");
    // The drawn size is rounded to whole points: 64 * 0.7 = 44.8 gives 45 and 48 * 0.7 = 33.6
    // gives 34.
    EXPECT_EQ(pdftest::PageBody(file, 0), "q 45 0 0 34 0 0 cm /Img15 Do Q\n");
}

// A plot gnuplot cannot draw (every point undefined on a logarithmic axis) leaves an
// empty PNG: the block adds no image, and the page keeps its other blocks.
TEST_F(PlotBlocks, PlotThatCannotBeDrawnAddsNothing) {
    const std::string png = dir_.file("snr.png");
    PDF doc;
    doc.setFont(PDF::TIMES_ROMAN, 12);
    pdfObject("Picture 3. SNR").draw(&doc, 50, 700);
    // On [0:1] the value -x is zero or negative, so no point has a logarithm.
    pdfObject plot({"set logscale y", "plot [0:1] -x"}, png, 400, 300);
    plot.draw(&doc, 50, 300);
    // Drawn after the failed plot, to show that the page still accepts blocks.
    pdfObject(std::vector<std::vector<std::string>>{{"N", "1"}, {"SNR", "0"}}, false).draw(&doc, 50, 200);
    EXPECT_EQ(ImageCount(doc), 0);
    const std::string file = doc.toString();
    // Neither the image resources nor a drawing command may remain, since a command naming an
    // absent image would make the page faulty.
    EXPECT_EQ(file.find("/XObject"), std::string::npos);
    EXPECT_EQ(file.find(" Do "), std::string::npos);

    const std::string pdf = dir_.file("failed.pdf");
    std::string message, out;
    ASSERT_TRUE(doc.writeToFile(pdf, message));
    EXPECT_EQ(pdftest::Run({"qpdf", "--check", pdf}, &out, true), 0) << out;
    ASSERT_EQ(pdftest::Run({"pdftotext", pdf, "-"}, &out), 0);
    EXPECT_NE(out.find("Picture 3. SNR"), std::string::npos) << out;
    EXPECT_NE(out.find("SNR"), std::string::npos) << out;
}

TEST_F(PlotBlocks, ReinitialisedBlockDoesNotKeepAnEarlierPlot) {
    const std::string png = dir_.file("again.png");
    pdfObject plot({"plot x"}, png, 100, 80);
    PDF first;
    plot.draw(&first, 0, 0);
    ASSERT_EQ(ImageCount(first), 1);
    // The same path is used again, so the first plot's PNG exists when this run starts. Neither
    // that picture nor the one already loaded in the block may be drawn for the failed plot.
    plot.initialize({"set logscale y", "plot [0:1] -x"}, png, 100, 80);
    EXPECT_EQ(plot.getType(), 3);
    PDF second;
    plot.draw(&second, 0, 0);
    EXPECT_EQ(ImageCount(second), 0);
    EXPECT_EQ(second.toString().find(" Do "), std::string::npos);
}

TEST_F(PlotBlocks, PlotInAMissingFolderAddsNothing) {
    const std::string png = dir_.file("no/such/folder/plot.png");
    StderrCapture err(dir_.file("stderr.txt"));
    pdfObject plot({"plot x"}, png, 100, 80);
    // The failure is reported on standard error only; the constructor does not throw, and the
    // block stays usable but empty.
    EXPECT_NE(err.stop(), "");
    EXPECT_FALSE(fs::exists(png));
    PDF doc;
    plot.draw(&doc, 0, 0);
    EXPECT_EQ(ImageCount(doc), 0);
}

TEST_F(PlotBlocks, FoundInTheSecondPathFolderAndKeptForTheRun) {
    const std::string configured = Folder("configured");
    const std::string empty = Folder("empty");
    // The configured folder exists but holds no gnuplot, which makes the block turn to PATH. The
    // double colon set next adds an empty entry between the two folders, which must not stop the
    // search.
    Gnuplot::set_GNUPlotPath(configured);
    ::setenv("PATH", (empty + "::" + gnuplotDir_).c_str(), 1);
    pdfObject one({"plot x"}, dir_.file("one.png"), 120, 90);
    // A successful search replaces the configured folder with the one where gnuplot was found.
    EXPECT_EQ(Gnuplot::get_GNUPlotPath(), gnuplotDir_);
    // Later blocks start it from there at once, whatever PATH holds now.
    ::setenv("PATH", empty.c_str(), 1);
    // PATH now leads only to a folder without gnuplot, so this block would throw if the folder
    // found earlier had not been kept.
    pdfObject two({"plot x*x"}, dir_.file("two.png"), 120, 90);
    PDF doc;
    one.draw(&doc, 0, 0);
    two.draw(&doc, 0, 100);
    EXPECT_EQ(ImageCount(doc), 2);
}

TEST_F(PlotBlocks, PathFoldersWithoutAnExecutableGnuplotAreSkipped) {
    const std::string configured = Folder("configured");
    const std::string plain = Folder("plain");
    orvextest::WriteAll(plain + "/gnuplot", "not a program\n");
    ::chmod((plain + "/gnuplot").c_str(), 0644);
    const std::string folderNamedGnuplot = Folder("dirs");
    // A folder normally carries the execute permission as well, so a check of that permission
    // alone would accept this entry.
    fs::create_directory(folderNamedGnuplot + "/gnuplot");
    Gnuplot::set_GNUPlotPath(configured);
    ::setenv("PATH", (plain + ":" + folderNamedGnuplot + ":" + gnuplotDir_).c_str(), 1);
    pdfObject plot({"plot x"}, dir_.file("found.png"), 120, 90);
    EXPECT_EQ(Gnuplot::get_GNUPlotPath(), gnuplotDir_);
    EXPECT_TRUE(Decode(dir_.file("found.png")).has_value());
}

TEST_F(PlotBlocks, LookupFailures) {
    const std::string configured = Folder("configured");
    const std::string a = Folder("a"), b = Folder("b");
    struct Case {
        const char* name;
        // No value means PATH is removed from the environment; an empty string means it is set but
        // empty. The two give different messages.
        std::optional<std::string> path;
        std::string message;
    };
    const Case cases[] = {
        {"no PATH", std::nullopt, "Path is not set"},
        {"found nowhere", a + ":" + b + ":", "Can't find gnuplot neither in PATH nor in \"" + configured + "\""},
        {"empty PATH", std::string(), "Can't find gnuplot neither in PATH nor in \"" + configured + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gnuplot::set_GNUPlotPath(configured);
        if (c.path)
            ::setenv("PATH", c.path->c_str(), 1);
        else
            ::unsetenv("PATH");
        try {
            pdfObject plot({"plot x"}, dir_.file("never.png"), 100, 80);
            ADD_FAILURE() << "no exception";
        } catch (const GnuplotException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The lookup fails before any output file is made.
        EXPECT_FALSE(fs::exists(dir_.file("never.png")));
        // A failed search leaves the configured folder as it was, so a later block can search
        // again.
        EXPECT_EQ(Gnuplot::get_GNUPlotPath(), configured);
    }
}

TEST_F(PlotBlocks, ProgramThatCannotBeStarted) {
    // The permission check passes here and the failure comes only at the start. A start that
    // handed files of unknown format to a shell would not fail in this way.
    const std::string broken = Folder("broken");
    // Executable, but no program format the system can start.
    WriteScript(broken + "/gnuplot", "\x01\x02 not an executable\n");
    Gnuplot::set_GNUPlotPath(broken);
    try {
        // The program is started by the constructor, so the exception comes from this line.
        Gnuplot plot;
        ADD_FAILURE() << "no exception";
    } catch (const GnuplotException& e) {
        EXPECT_EQ(std::string(e.what()), "Couldn't open connection to gnuplot");
    }
}

// A stand-in for gnuplot that records its arguments, working folder and input.
class RecordingGnuplot : public PlotBlocks {
protected:
    // The base SetUp must come first: it saves the folder to be restored, and it would save the
    // fake one if the order were reversed.
    void SetUp() override {
        PlotBlocks::SetUp();
        fakeDir_ = Folder("fake");
        log_ = dir_.file("gnuplot-input.txt");
        // The script finds its log through GP_LOG, which it inherits from the test process. cat
        // reads until its input is closed, so the log is complete once the script has ended.
        WriteScript(fakeDir_ + "/gnuplot",
                    "#!/bin/sh\n"
                    "echo \"$#\" > \"$GP_LOG.args\"\n"
                    "pwd > \"$GP_LOG.cwd\"\n"
                    "cat > \"$GP_LOG\"\n");
        ::setenv("GP_LOG", log_.c_str(), 1);
        Gnuplot::set_GNUPlotPath(fakeDir_);
    }
    void TearDown() override {
        ::unsetenv("GP_LOG");
        PlotBlocks::TearDown();
    }
    std::string fakeDir_;
    std::string log_;
};

TEST_F(RecordingGnuplot, LinesSentAndFolderUsed) {
    const std::string folder = Folder("report");
    pdfObject plot({"set xlabel \"Ra, arcsec\"", "plot 'RaDeviation.dat' using 1:2 with boxes"},
                   folder + "/RaDeviation_count.png", 780, 700);
    // The program runs in the PNG's folder, so the output line holds the bare file name and the
    // data file is named without a folder. The block's own lines follow the four standard ones
    // unchanged. Reading the log here relies on the constructor having waited for the program.
    EXPECT_EQ(orvextest::ReadAll(log_),
              "set output\n"
              "set terminal unknown\n"
              "set terminal png size 780,700\n"
              "set output 'RaDeviation_count.png'\n"
              "set xlabel \"Ra, arcsec\"\n"
              "plot 'RaDeviation.dat' using 1:2 with boxes\n");
    EXPECT_EQ(orvextest::ReadAll(log_ + ".args"), "0\n");
    // Links in the temporary path are resolved before comparing, as the script must report the
    // real folder.
    EXPECT_EQ(orvextest::ReadAll(log_ + ".cwd"), fs::canonical(folder).string() + "\n");
}

TEST_F(RecordingGnuplot, QuoteInTheFileNameIsDoubled) {
    const std::string folder = Folder("q");
    // Inside single quotes gnuplot reads two quotes as one, so it's.png is sent as 'it''s.png'.
    // With no lines of its own, the block sends just the standard four.
    pdfObject plot(std::vector<std::string>{}, folder + "/it's.png", 10, 20);
    EXPECT_EQ(orvextest::ReadAll(log_),
              "set output\nset terminal unknown\nset terminal png size 10,20\nset output 'it''s.png'\n");
}

TEST_F(RecordingGnuplot, ProgramThatStopsReadingDoesNotEndTheCaller) {
    WriteScript(fakeDir_ + "/gnuplot", "#!/bin/sh\nexit 0\n");
    // More than a pipe holds, so writes go on after the program has ended.
    std::vector<std::string> lines(20000, "print 'a line long enough to fill the pipe quickly'");
    // Each line is 52 bytes with its line end, about 1 MB in all, while a Linux pipe holds 64 KB
    // by default. Writing to a pipe with no reader raises SIGPIPE, which by default ends the
    // process.
    pdfObject plot(lines, dir_.file("x.png"), 10, 10);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE held back during the writes must also be cleared; one left pending would strike
    // when the signal is unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    PDF doc;
    plot.draw(&doc, 0, 0);
    EXPECT_EQ(ImageCount(doc), 0);
}

// The real gnuplot ends at a "quit" line; the lines after it are dropped.
TEST_F(PlotBlocks, GnuplotEndingEarlyDoesNotEndTheCaller) {
    std::vector<std::string> lines = {"plot x", "quit"};
    lines.insert(lines.end(), 20000, "print 'a line long enough to fill the pipe quickly'");
    pdfObject plot(lines, dir_.file("quit.png"), 100, 80);
    PDF doc;
    plot.draw(&doc, 0, 0);
    // The plot was finished before "quit", so its picture is kept although the later writes
    // failed.
    EXPECT_EQ(ImageCount(doc), 1);
}

// Folder text never reaches a script: quotes, separators, line breaks and gnuplot
// commands in the folder's name do nothing.
TEST_F(PlotBlocks, FolderNameIsNeverPartOfAScript) {
    // Each part would act in a different place: the quotes end a gnuplot string, the text after
    // the semicolon calls system(), the exclamation mark at a line start runs a shell command, and
    // the backquotes and $( ) are command substitutions. There is no slash, so it stays a single
    // folder name.
    const std::string nasty = "rep'ort\" ; system('touch PWNED1')\n! touch PWNED2\n`touch PWNED3` $(touch PWNED4)";
    const std::string folder = Folder(nasty);
    const std::string cwdBefore = fs::current_path().string();
    pdfObject plot({"plot x"}, folder + "/plot.png", 200, 150);
    const auto decoded = Decode(folder + "/plot.png");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 200u);
    // A command that did run would leave its marker in the working folder of the process running
    // it, so the folders of both the program and the test are searched.
    for (const auto& where : {dir_.path(), fs::path(folder), fs::current_path(), fs::path(gnuplotDir_)}) {
        for (const char* marker : {"PWNED1", "PWNED2", "PWNED3", "PWNED4"})
            EXPECT_FALSE(fs::exists(where / marker)) << where << " " << marker;
    }
    // Only the started program may change its folder; the caller's must stay, as relative paths
    // elsewhere depend on it.
    EXPECT_EQ(fs::current_path().string(), cwdBefore);
    PDF doc;
    plot.draw(&doc, 0, 0);
    EXPECT_EQ(ImageCount(doc), 1);
}

// A rendered page shows the plot where it was placed and nothing below it.
TEST_F(PlotBlocks, RenderedPageShowsThePlot) {
    const std::string png = dir_.file("histogram.png");
    PDF doc;
    doc.setFont(PDF::TIMES_ROMAN, 12);
    pdfObject("Picture 1. Histogram of Ra residuals").draw(&doc, 60, 720);
    pdfObject plot({"set style fill solid", "set boxwidth 0.8", "plot [-4:4] exp(-x*x/2) with boxes lc rgb '#0000ff'"},
                   png, 780, 700);
    plot.draw(&doc, 33, 200);
    const std::string pdf = dir_.file("plot.pdf");
    std::string message, out;
    ASSERT_TRUE(doc.writeToFile(pdf, message)) << message;
    EXPECT_EQ(pdftest::Run({"qpdf", "--check", pdf}, &out, true), 0) << out;
    ASSERT_EQ(pdftest::Run({"pdfimages", "-list", pdf}, &out), 0);
    // The image is stored at its full 780x700 pixels; the 0.7 scale applies only where it is
    // placed.
    EXPECT_EQ(pdftest::ImageRows(out), std::vector<std::string>{"1:780x700 rgb"}) << out;

    const std::string prefix = dir_.file("page");
    // At 72 dots per inch one pixel is one point, so page positions can be used as pixel positions
    // once y is counted from the top.
    ASSERT_EQ(pdftest::Run({"pdftoppm", "-r", "72", "-png", "-singlefile", pdf, prefix}, &out, true), 0) << out;
    const auto page = Decode(prefix + ".png");
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->width, 612u);
    ASSERT_EQ(page->height, 792u);
    // The plot covers x 33..579 and, from the top, rows 792 - 690 = 102 to 592.
    auto countNonWhite = [&](unsigned x0, unsigned x1, unsigned y0, unsigned y1, int* blue = nullptr) {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) {
                // Rows lie one after another, 4 bytes a pixel: x 33, y 102 starts at 4 * (102 *
                // 612 + 33) = 249828.
                const unsigned char* p = &page->rgba[4 * (y * page->width + x)];
                if (p[0] < 240 || p[1] < 240 || p[2] < 240) ++n;
                // The limits leave room for smoothed edges; the pure blue of the boxes, 0 0 255,
                // passes them easily.
                if (blue && p[2] > 200 && p[0] < 80 && p[1] < 80) ++*blue;
            }
        return n;
    };
    int blue = 0;
    const int inPlot = countNonWhite(33, 579, 102, 592, &blue);
    // The plot covers 546 * 490 = 267540 pixels. More than 13377 must be marked and more than 5350
    // blue, which a frame with labels but no filled boxes would not reach.
    EXPECT_GT(inPlot, 546 * 490 / 20);
    EXPECT_GT(blue, 546 * 490 / 50);
    // The plot ends at row 792 - 200 = 592; starting at 600 leaves 8 rows for smoothing at its
    // edge.
    EXPECT_EQ(countNonWhite(0, 612, 600, 792), 0);
}

}  // namespace
