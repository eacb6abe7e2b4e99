// Line format, number forms, colour tables and figure primitives of overlay files.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "OverlayCheck.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/PeerLuxWriter.h"

using namespace PeerLuxWriter;
using overlaytest::Header;
using overlaytest::ParseOverlay;
using overlaytest::Row;

namespace {

// Decimal comma and digit grouping: a writer that let the stream format numbers
// would show it.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // A grouping string holds group sizes as character values, not digits: "\3" is one character
    // of value 3, and the last size repeats, so digits are grouped in threes all the way up.
    std::string do_grouping() const override { return "\3"; }
};

// Puts x in the KezX column and keeps the other fields fixed, so a mismatch against a Row can only
// come from the form of that number.
std::string LineOf(double x) {
    std::ostringstream os;
    writeViewerLine(os, "f.fits", x, 2, "", "Cross", 3, "FF0000");
    return os.str();
}

}  // namespace

// The column order matters beyond the text: tests read fields by index, 1 for KezX and 6 for
// KezColor.
TEST(OverlayFormat, HeaderAndConstants) {
    EXPECT_EQ(tocHeader, "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText");
    EXPECT_EQ(PeerLuxWriter::t, "\t");
}

// Both tables agree for 0 to 15 and differ outside: TPLColorToStr falls back to 000000,
// TIntColorToStr to 800000. The values 16, -1 and 1000 cover just past the end, below zero and far
// off.
TEST(OverlayFormat, ColourTables) {
    struct Case {
        int value;
        const char* plColor;
        const char* intColor;
    };
    const Case cases[] = {
        {0, "FF0000", "FF0000"},  {1, "00FF00", "00FF00"},  {2, "FFFF00", "FFFF00"},   {3, "0000FF", "0000FF"},
        {4, "FF00FF", "FF00FF"},  {5, "00FFFF", "00FFFF"},  {6, "800000", "800000"},   {7, "008000", "008000"},
        {8, "808000", "808000"},  {9, "000080", "000080"},  {10, "800080", "800080"},  {11, "008080", "008080"},
        {12, "FFFFFF", "FFFFFF"}, {13, "000000", "000000"}, {14, "808080", "808080"},  {15, "C0C0C0", "C0C0C0"},
        {16, "000000", "800000"}, {-1, "000000", "800000"}, {1000, "000000", "800000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TPLColorToStr(static_cast<TPLColor>(c.value)), c.plColor) << c.value;
        EXPECT_EQ(TIntColorToStr(c.value), c.intColor) << c.value;
    }
    // The table above casts from integers, so it would not notice two enumerators trading places;
    // the names are checked here.
    EXPECT_EQ(TPLColorToStr(Silver), "C0C0C0");
    EXPECT_EQ(TPLColorToStr(Maroon), "800000");
}

// Nine calls run through one full cycle and two steps of the next. In terms of the integer table
// the order is 1 to 6 and then 0, so red comes last. The counter belongs to the caller, which is
// how a writer can start the colours again for a new list.
TEST(OverlayFormat, ColourCycleRunsSevenColours) {
    int counter = 0;
    const char* expected[] = {"00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", "00FF00", "FFFF00"};
    for (const char* e : expected) EXPECT_EQ(NextCycleColor(counter), e);
}

TEST(OverlayFormat, NumberedFileNames) {
    EXPECT_EQ(getFileName(3), "Custom_3.toc");
    EXPECT_EQ(getFileName(0), "Custom_0.toc");
    EXPECT_EQ(getFileName(-2), "Custom_-2.toc");
}

// Six significant digits with trailing zeros dropped, as in the default stream form. The pairs sit
// on both sides of the switch to an exponent: 999999 stays plain and 1234567 becomes 1.23457e+06;
// 1e-4 stays 0.0001 and 0.00001 becomes 1e-05.
TEST(OverlayFormat, NumberForms) {
    const std::pair<double, const char*> cases[] = {{512, "512"},
                                                    {12.5, "12.5"},
                                                    {1234.5678, "1234.57"},
                                                    {12345.678, "12345.7"},
                                                    {0.0000123, "1.23e-05"},
                                                    {1234567, "1.23457e+06"},
                                                    {100.0, "100"},
                                                    {0.00001, "1e-05"},
                                                    {-3.25, "-3.25"},
                                                    {0, "0"},
                                                    {999999, "999999"},
                                                    {1e-4, "0.0001"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(LineOf(value), Row("f.fits", text, "2", "Cross", "3", "FF0000", "")) << value;
}

// A caller's stream may carry any settings. If they reached the numbers, 12345.7 would come out as
// 12.345,7 and the size 1234 as 1.234.
TEST(OverlayFormat, StreamLocaleAndWidthDoNotChangeTheLine) {
    std::ostringstream os;
    // The locale takes over the facet and deletes it with its last reference, so the bare new
    // needs no matching delete.
    os.imbue(std::locale(std::locale::classic(), new CommaPunct));
    // A stream width applies to the next formatted field only, so it would show as blanks in front
    // of the file name.
    os.width(20);
    os.setf(std::ios_base::right, std::ios_base::adjustfield);
    writeViewerLine(os, "f.fits", 12345.678, 1234.5, "lbl", "Square", 1234, "00FF00");
    EXPECT_EQ(os.str(), Row("f.fits", "12345.7", "1234.5", "Square", "1234", "00FF00", "lbl"));
}

// Slash and backslash both count as separators, whatever the platform. A path that ends in a
// separator leaves an empty name, and the line still keeps its first column, so the later fields
// do not shift.
TEST(OverlayFormat, FrameColumnKeepsTheFileNameOnly) {
    const std::pair<const char*, const char*> cases[] = {{"/data/s1/frame1.fits", "frame1.fits"},
                                                         {"C:\\data\\s1\\frame1.fits", "frame1.fits"},
                                                         {"frame1.fits", "frame1.fits"},
                                                         {"/data/s1/", ""},
                                                         {"", ""}};
    for (const auto& [path, name] : cases) {
        std::ostringstream os;
        writePixel(os, path, 1, 2, "p");
        EXPECT_EQ(os.str(), Row(name, "1", "2", "Pixel", "1", "FF0000", "p")) << path;
    }
}

TEST(OverlayFormat, PrimitivesWriteTheirKindSizeAndColour) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas below convert to it only while they capture
        // nothing.
        void (*write)(std::ostream&);
        std::string line;
    };
    // The "empty label" line is written out by hand, without Row, so that the tabs, the fixed 1 in
    // KezDraw and the tab before an empty last field are checked literally.
    const Case cases[] = {
        {"square", [](std::ostream& o) { writeSquare(o, "a/f.fits", 1.5, 2.25, 7.9, "s"); },
         Row("f.fits", "1.5", "2.25", "Square", "7", "008000", "s")},
        {"circle", [](std::ostream& o) { writeCircle(o, "f.fits", 1, 2, 3.99, "c"); },
         Row("f.fits", "1", "2", "Circle", "3", "008000", "c")},
        {"triangle", [](std::ostream& o) { writeTriangle(o, "f.fits", 1, 2, 4, "t"); },
         Row("f.fits", "1", "2", "Triangle", "4", "800080", "t")},
        {"cross", [](std::ostream& o) { writeCross(o, "f.fits", 1, 2, 5.5, "x"); },
         Row("f.fits", "1", "2", "Cross", "5", "800000", "x")},
        {"square colour", [](std::ostream& o) { writeSquareColor(o, "f.fits", 1, 2, 0.7, "s", "0000FF"); },
         Row("f.fits", "1", "2", "Square", "0", "0000FF", "s")},
        {"circle colour", [](std::ostream& o) { writeCircleColor(o, "f.fits", 1, 2, 6.9, "c", "FFFF00"); },
         Row("f.fits", "1", "2", "Circle", "6", "FFFF00", "c")},
        {"triangle colour", [](std::ostream& o) { writeTriangleColor(o, "f.fits", 1, 2, 2, "t", "00FFFF"); },
         Row("f.fits", "1", "2", "Triangle", "2", "00FFFF", "t")},
        {"cross colour", [](std::ostream& o) { writeCrossColor(o, "f.fits", 1, 2, -2.5, "x", "FF00FF"); },
         Row("f.fits", "1", "2", "Cross", "-2", "FF00FF", "x")},
        {"crossbuck", [](std::ostream& o) { writeCrossBackColor(o, "f.fits", -1.25, 2, 5, "b", "808000"); },
         Row("f.fits", "-1.25", "2", "Crossbuck", "5", "808000", "b")},
        {"pixel", [](std::ostream& o) { writePixel(o, "f.fits", 3, 4, "p"); },
         Row("f.fits", "3", "4", "Pixel", "1", "FF0000", "p")},
        {"pixel colour", [](std::ostream& o) { writePixelColor(o, "f.fits", 3, 4, "p", "C0C0C0"); },
         Row("f.fits", "3", "4", "Pixel", "1", "C0C0C0", "p")},
        {"empty label", [](std::ostream& o) { writeCircle(o, "f.fits", 1, 2, 3, ""); },
         "f.fits\t1\t2\t1\tCircle\t3\t008000\t\n"},
        // Sizes no int can hold are still cut toward zero.
        {"huge size", [](std::ostream& o) { writeSquare(o, "f.fits", 1, 2, 5e12 + 0.5, "h"); },
         Row("f.fits", "1", "2", "Square", "5e+12", "008000", "h")},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        c.write(os);
        EXPECT_EQ(os.str(), c.line) << c.what;
    }
}

// The code is an index into kinds. Pixel ignores the size it is given, so 4.8 ends up as 1 for
// code 5 and as 4 for the others.
TEST(OverlayFormat, FigureByCode) {
    const char* kinds[] = {"Square", "Circle", "Triangle", "Cross", "Crossbuck", "Pixel"};
    for (int code = 0; code < 6; ++code) {
        std::ostringstream os;
        pwriteFigureColor(os, "/x/f.fits", 5, 6, 4.8, "k", "000080", code);
        EXPECT_EQ(os.str(), Row("f.fits", "5", "6", kinds[code], code == 5 ? "1" : "4", "000080", "k")) << code;
    }
    // An unknown code writes nothing at all; a partial line would break the eight-column layout
    // for a reader.
    for (int code : {6, -1, 100}) {
        std::ostringstream os;
        pwriteFigureColor(os, "f.fits", 5, 6, 4, "k", "000080", code);
        EXPECT_EQ(os.str(), "") << code;
    }
}

// Each tab, carriage return or line feed becomes one blank of its own, so "\r\n" leaves two blanks
// between c and d. A label that is just a tab becomes a single blank, not an empty field.
TEST(OverlayFormat, TabsAndLineBreaksInNamesAndLabelsBecomeBlanks) {
    std::ostringstream os;
    writeSquareColor(os, "/d/frame\t1\n.fits", 1, 2, 3, "a\tb\nc\r\nd", "FF0000");
    writeCircle(os, "f.fits", 1, 2, 3, "\t");
    EXPECT_EQ(os.str(), Row("frame 1 .fits", "1", "2", "Square", "3", "FF0000", "a b c  d") +
                            Row("f.fits", "1", "2", "Circle", "3", "008000", " "));
    // Reading the text back shows that no break survived: a leftover line feed would raise the row
    // count above two.
    overlaytest::Rows rows = ParseOverlay(Header() + os.str(), "sanitised");
    EXPECT_EQ(rows.size(), 2u);
}

// AuxIndex records the starting position, so the order can be read after sorting. The ratios 3, 7,
// 3, 9, 7 give 3 first (ratio 9), then 1 and 4 (both 7), then 0 and 2 (both 3).
TEST(OverlayFormat, PeaksSortStrongestFirstAndStable) {
    std::vector<TRecPeak> peaks(5);
    const double sn[] = {3, 7, 3, 9, 7};
    for (size_t i = 0; i < peaks.size(); ++i) {
        peaks[i].SN = sn[i];
        peaks[i].AuxIndex = static_cast<int32_t>(i);
    }
    // std::sort would be free to swap peaks of equal ratio, and the expected order depends on ties
    // staying put.
    std::stable_sort(peaks.begin(), peaks.end(), sortRecPeakBySNR);
    std::vector<int32_t> order;
    for (const TRecPeak& p : peaks) order.push_back(p.AuxIndex);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 4, 0, 2}));
    // After the sort, positions 1 and 2 both hold ratio 7. The comparison must be false for
    // equals, since the standard sorts require a strict ordering and have undefined behaviour
    // without one.
    EXPECT_FALSE(sortRecPeakBySNR(peaks[1], peaks[2]));  // equal ratios
}

TEST(OverlayFiles, WriterWithoutItemsWritesTheHeaderAlone) {
    orvextest::TempDir dir;
    const std::string path = dir.file("peaks.toc");
    PeaksToTOC(path, "f.fits", {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}

// Going from three peaks to one shows that the old rows are gone, not just overwritten from the
// start; X of 77 shows that the remaining row is the new one.
TEST(OverlayFiles, RewritesWholeAndLeavesNoTemporaryFile) {
    orvextest::TempDir dir;
    const std::string path = dir.file("peaks.toc");
    std::vector<TRecPeak> peaks(3);
    PeaksToTOC(path, "f.fits", peaks);
    EXPECT_EQ(overlaytest::LoadOverlay(path).size(), 3u);
    peaks.resize(1);
    peaks[0].X = 77;
    PeaksToTOC(path, "f.fits", peaks);
    overlaytest::Rows rows = overlaytest::LoadOverlay(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "77");
    int files = 0;
    // Any second entry in the folder, such as a ".part" file left behind, fails both the name
    // check and the count.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename(), "peaks.toc");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// An overlay that cannot be written is given up silently: the caller gets no exception, and the
// missing folders are not created on its behalf.
TEST(OverlayFiles, MissingFolderLeavesNoFileAndNoError) {
    orvextest::TempDir dir;
    const std::string path = dir.file("no/such/folder/peaks.toc");
    std::vector<TRecPeak> peaks(2);
    EXPECT_NO_THROW(PeaksToTOC(path, "f.fits", peaks));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST(OverlayFiles, AbandonedWriteKeepsTheOldOverlay) {
    orvextest::TempDir dir;
    const std::string path = dir.file("old.toc");
    orvextest::WriteAll(path, Header());
    {
        // The inner scope matters: the destructor has to run before the checks, because it is at
        // that point that uncommitted content must be dropped.
        OverlayFile file(path);
        writePixel(file.stream(), "f.fits", 1, 1, "half");
        // no Commit: as when a writer is left by an exception
    }
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// A rewrite that cannot be completed leaves the old overlay as it was: one whose lines
// stop at a file size limit (which holds for root too), and one that gets no temporary
// file in a folder closed to its writer (not to root, so the writer gives root up).
TEST(OverlayFiles, FailedRewriteKeepsTheOldOverlayWhole) {
    // The two cases fail at different points: with a size limit the temporary file can be created
    // but not filled, with a closed folder it cannot be created.
    struct Case {
        const char* name;
        bool folderClosed;
        long sizeLimit;  // bytes; 0 for none
    };
    for (const Case& c : {Case{"size limit", false, 300}, Case{"closed folder", true, 0}}) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        const std::string folder = dir.file("overlays");
        const std::string path = folder + "/peaks.toc";
        std::filesystem::create_directory(folder);
        std::vector<TRecPeak> old(2);
        old[1].X = 5;
        PeaksToTOC(path, "old.fits", old);
        const std::string before = orvextest::ReadAll(path);
        ASSERT_EQ(overlaytest::LoadOverlay(path).size(), 2u);
        // The old file is writable for everyone, so a writer that fell back to overwriting it in
        // place would succeed even in the closed folder and be caught by the comparison with
        // before. The parent directory needs 0755 so that the unprivileged writer can reach the
        // folder.
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
        // Creating or renaming a file needs write permission on the folder, not on the file: 0555
        // denies that, and 0777 leaves the size limit as the only obstacle in the other case.
        ASSERT_EQ(::chmod(folder.c_str(), c.folderClosed ? 0555 : 0777), 0);

        const int status = orvextest::RunUnprivileged([&] {
            if (c.sizeLimit > 0) {
                // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write
                // fail with an error that the writer has to handle.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{static_cast<rlim_t>(c.sizeLimit), static_cast<rlim_t>(c.sizeLimit)};
                // A result of 2 keeps a limit that could not be set apart from a normal run;
                // without the limit the rewrite would succeed and the comparison below would
                // mislead.
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            }
            // Fifty rows are well past 300 bytes: the eight characters of new.fits alone take 400.
            PeaksToTOC(path, "new.fits", std::vector<TRecPeak>(50));
            return 0;
        });
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(orvextest::ReadAll(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
}

// The reader is Python, sharing no code with ParseOverlay, so an error common to writer and test
// parser would still show. The scope around the writer ends before the script reads the file.
TEST(OverlayFiles, IndependentParserReadsEightFieldsPerLine) {
    orvextest::TempDir dir;
    const std::string path = dir.file("mixed.toc");
    {
        OverlayFile file(path);
        std::ostream& os = file.stream();
        // The labels with a tab and a line break are deliberate input: kept as they are, they
        // would give a line of nine fields or a fifth line, and the script expects eight fields
        // and four lines, header included.
        writeSquare(os, "/a/b.fits", 1234.5678, 0.0000123, 7.9, "sq\tuare");
        writeCrossBackColor(os, "c:\\d\\e.fits", -5, 1234567, 3, "", "FFFF00");
        writePixel(os, "p.fits", 1, 2, "line\nbreak");
        file.Commit();
    }
    const std::string script = dir.file("check.py");
    // The file is opened in binary so that Python does not translate line ends and hide a carriage
    // return. Decoding as ASCII fails on any other byte. The last checks use the shortened values:
    // 1234567 was written as 1.23457e+06 and reads back as 1234570.
    orvextest::WriteAll(script,
                        "import sys\n"
                        "data = open(sys.argv[1], 'rb').read().decode('ascii')\n"
                        "assert data.endswith('\\n') and '\\r' not in data\n"
                        "lines = data[:-1].split('\\n')\n"
                        "assert lines[0].split('\\t') == ['KezName','KezX','KezY','KezDraw','KezKind','KezSize',"
                        "'KezColor','KezText'], lines[0]\n"
                        "assert len(lines) == 4, len(lines)\n"
                        "for l in lines[1:]:\n"
                        "    f = l.split('\\t')\n"
                        "    assert len(f) == 8, l\n"
                        "    float(f[1]); float(f[2]); float(f[5])\n"
                        "    assert f[3] == '1' and len(f[6]) == 6 and int(f[6], 16) >= 0\n"
                        "assert [float(l.split('\\t')[1]) for l in lines[1:]] == [1234.57, -5.0, 1.0]\n"
                        "assert float(lines[2].split('\\t')[2]) == 1234570.0\n");
    // A failed assert makes Python exit with a nonzero status, which system passes on. The test
    // needs an interpreter at this fixed path.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + path).c_str()), 0);
}
