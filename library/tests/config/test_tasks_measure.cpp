/*
 * These tests cover the loaders of marks with casts, of tracks and of peak lists. The first two
 * return a record by value and store the path in its Note, so a failed read shows only as default
 * values. The peak loaders also set a flag by reference and put a result code into the record.
 * Number handling differs as well: a mark key takes the number its text begins with, or 0, while a
 * peak coordinate without a number ends the reading with code 5. Peak ids come from the shared
 * TRecPeak::idCounter, so they are checked relative to its earlier value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/config/Tasks.h"

using namespace vastrelUtils;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// The declaration takes a line of its own, so line n of the body is line n + 1 of the file; the
// line number expected in the peak errors relies on this. Calls that keep the default name share
// one path within a TempDir, so each file has to be read before the next is written.
std::string writeTask(const TempDir& dir, const std::string& body, const std::string& name = "mezlar.xml") {
    const std::string path = dir.file(name);
    WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
    return path;
}

}  // namespace

// Each MARK adds one entry to MARKS and one to Casts, with defaults where the file gives nothing,
// so one index fits both lists. Repeated MARKS containers are joined in document order.
TEST(MarksTask, ReadsEveryKeyMarksAndCastsInDocumentOrder) {
    TempDir dir;
    const std::string path = writeTask(dir,
                                       "<MEZLAR>\n"
                                       "  <FRAME> /data/s1/f 01.fits\n</FRAME>\n"
                                       "  <FRAMEINDEX>7</FRAMEINDEX>\n"
                                       "  <SEARCHPEAK>7</SEARCHPEAK>\n"
                                       "  <LEVELSNR>5 sigma</LEVELSNR>\n"
                                       "  <FORECAST>true</FORECAST>\n"
                                       "  <GAMMA>1.25</GAMMA>\n"
                                       "  <CODE>/w/1/mezlar.result</CODE>\n"
                                       "  <DATA>/w/1/mezlar.data</DATA>\n"
                                       "  <MARKS>\n"
                                       "    <MARK><X>101.5</X><Y>202.25</Y></MARK>\n"
                                       "    <MARK><CAST1>2459000.5;150.25;-20.5</CAST1>"
                                       "<CAST2>2459000.75;151;-21.125;ignored</CAST2></MARK>\n"
                                       "  </MARKS>\n"
                                       "  <MARKS><MARK><X>3</X><Y>4</Y></MARK></MARKS>\n"
                                       "</MEZLAR>\n");
    const TParamFittingHAND t = lParamFittingXML(path);
    EXPECT_EQ(t.Note, path);
    EXPECT_EQ(t.FRAME, " /data/s1/f 01.fits\n");  // white space is part of the path
    EXPECT_EQ(t.FRAMEINDEX, 7);
    EXPECT_DOUBLE_EQ(t.SEARCHPEAK, 7.0);
    // The text is "5 sigma": the leading number counts and the rest is ignored.
    EXPECT_DOUBLE_EQ(t.LEVELSNR, 5.0);
    EXPECT_TRUE(t.FORECAST);
    EXPECT_DOUBLE_EQ(t.GAMMA, 1.25);
    EXPECT_EQ(t.CODE, "/w/1/mezlar.result");
    EXPECT_EQ(t.DATA, "/w/1/mezlar.data");

    // The second mark has only casts and still yields {0, 0}. Skipping it would shift the later
    // marks against their casts.
    const std::vector<coorddoub> marks{{101.5, 202.25}, {0, 0}, {3, 4}};
    EXPECT_EQ(t.MARKS, marks);
    ASSERT_EQ(t.Casts.size(), 3u);
    EXPECT_EQ(t.Casts[0], TCasts{});
    // The first field of the text moves to the end of the point: "2459000.5;150.25;-20.5" becomes
    // {150.25, -20.5, 2459000.5}.
    EXPECT_EQ(t.Casts[1].cast1, (TCastPoint{150.25, -20.5, 2459000.5}));
    // Fields after the third are dropped, here the word "ignored".
    EXPECT_EQ(t.Casts[1].cast2, (TCastPoint{151.0, -21.125, 2459000.75}));
    EXPECT_EQ(t.Casts[2], TCasts{});
}

TEST(MarksTask, MissingBrokenOrElementlessFileGivesDefaults) {
    TempDir dir;
    // FRAME is complete although the document is not, so the empty FRAME expected below proves
    // that nothing is taken from a file that fails to parse.
    const std::string broken = writeTask(dir, "<MEZLAR><FRAME>a</FRAME>", "broken.xml");
    const std::string noElement = writeTask(dir, "<!-- nothing -->\n", "comment.xml");
    const std::string empty = dir.file("empty.xml");
    WriteAll(empty, "");
    for (const std::string& path : {dir.file("missing.xml"), broken, noElement, empty}) {
        SCOPED_TRACE(path);
        const TParamFittingHAND t = lParamFittingXML(path);
        TParamFittingHAND expected;
        // Note receives the path even when nothing could be read, so it must be set before the
        // records are compared.
        expected.Note = path;
        EXPECT_EQ(t, expected);
        // Literal values are checked too, since the comparison with a default-built record would
        // still pass if a default were changed.
        EXPECT_EQ(t.FRAME, "");
        EXPECT_DOUBLE_EQ(t.SEARCHPEAK, 5.0);
        EXPECT_DOUBLE_EQ(t.LEVELSNR, 3.0);
        EXPECT_DOUBLE_EQ(t.GAMMA, 0.8);
        EXPECT_TRUE(t.MARKS.empty());
    }
}

// The flag is strict and the numbers are lenient: " true" with a leading blank is false, while "
// 0.5" reads as 0.5. An empty GAMMA counts as not given and keeps 0.8, but "abc" counts as given
// and reads as 0.0.
TEST(MarksTask, ValueFormsOfSingleKeys) {
    // Each row states the result for all three keys, so those its body does not mention show their
    // defaults: false, 0.8 and 3.0.
    struct Case {
        std::string body;
        bool forecast;
        double gamma;
        double levelsnr;
    } cases[] = {
        {"<FORECAST>true</FORECAST>", true, 0.8, 3.0},
        {"<FORECAST>True</FORECAST>", false, 0.8, 3.0},
        {"<FORECAST>1</FORECAST>", false, 0.8, 3.0},
        {"<FORECAST>yes</FORECAST>", false, 0.8, 3.0},
        {"<FORECAST> true</FORECAST>", false, 0.8, 3.0},
        {"<GAMMA></GAMMA>", false, 0.8, 3.0},
        {"<GAMMA/>", false, 0.8, 3.0},
        {"<GAMMA>abc</GAMMA><LEVELSNR>x</LEVELSNR>", false, 0.0, 0.0},
        {"<GAMMA> 0.5</GAMMA><LEVELSNR>4e0</LEVELSNR>", false, 0.5, 4.0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const TParamFittingHAND t = lParamFittingXML(writeTask(dir, "<T>" + c.body + "</T>"));
        EXPECT_EQ(t.FORECAST, c.forecast);
        EXPECT_DOUBLE_EQ(t.GAMMA, c.gamma);
        EXPECT_DOUBLE_EQ(t.LEVELSNR, c.levelsnr);
    }
}

// A cast needs three fields. "2459000.5;10" has two and gives a default point, whereas
// "2459000.5;10;;" has an empty third field that reads as 0.
TEST(MarksTask, ShortCastTextGivesNoCastInsteadOfAPartialOne) {
    TempDir dir;
    const std::string path = writeTask(dir,
                                       "<T><MARKS>"
                                       "<MARK><X>1</X><Y>2</Y><CAST1>2459000.5;10</CAST1>"
                                       "<CAST2>2459000.5;10;;</CAST2></MARK>"
                                       "<MARK><X>5</X><Y>6</Y></MARK>"
                                       "</MARKS></T>");
    TParamFittingHAND t;
    // The record is declared outside the macro because the checks below still need it. A missing
    // field must not surface as an exception.
    ASSERT_NO_THROW(t = lParamFittingXML(path));
    ASSERT_EQ(t.MARKS.size(), 2u);
    ASSERT_EQ(t.Casts.size(), 2u);
    EXPECT_EQ(t.Casts[0].cast1, TCastPoint{});
    EXPECT_EQ(t.Casts[0].cast2, (TCastPoint{10.0, 0.0, 2459000.5}));  // third field present, empty
    EXPECT_EQ(t.MARKS[1], (coorddoub{5, 6}));  // the marks after it are still read
}

TEST(TracksTask, ReadsTracksFreshPerElement) {
    TempDir dir;
    const std::string path = writeTask(dir,
                                       "<MEZLAR><FRAMEBASE>/s/f1.fits</FRAMEBASE><CODE>c.result</CODE>"
                                       "<DATA>d.data</DATA>"
                                       "<TRACKS><TRACK><NUM>3</NUM><NAME>SAT A</NAME><NORAD>25544</NORAD>"
                                       "<MARKS>/w/t3.txt</MARKS></TRACK>"
                                       "<TRACK><NAME>K20X01A</NAME><MPCChecker>K20X01A</MPCChecker>"
                                       "<MARKS>/w/t4.txt</MARKS></TRACK></TRACKS>"
                                       "<TRACKS><TRACK><NUM>9</NUM></TRACK></TRACKS></MEZLAR>");
    const TParamTrackHAND t = lParamTrackXML(path);
    EXPECT_EQ(t.Note, path);
    EXPECT_EQ(t.FRAMEBASE, "/s/f1.fits");
    EXPECT_EQ(t.CODE, "c.result");
    EXPECT_EQ(t.DATA, "d.data");
    // Nothing carries over between tracks: the second has no NUM or NORAD and gets 0 and an empty
    // text, not the 3 and "25544" of the track before it.
    const std::vector<TTr> expected{{3, "SAT A", "25544", "", "/w/t3.txt"},
                                    {0, "K20X01A", "", "K20X01A", "/w/t4.txt"},
                                    {9, "", "", "", ""}};
    EXPECT_EQ(t.TRACKS, expected);

    for (const std::string& p : {dir.file("none.xml"), writeTask(dir, "<A><B>", "bad.xml")}) {
        TParamTrackHAND d = lParamTrackXML(p);
        EXPECT_EQ(d.Note, p);
        EXPECT_TRUE(d.FRAMEBASE.empty());
        EXPECT_TRUE(d.TRACKS.empty());
    }
}

// The loader takes the first container under the root and skips children of it that are not named
// Peak. The container's own name does not matter: it is Peaks here and P in the tests below.
TEST(PeakList, ReadsPeaksInOrderWithFreshIds) {
    TempDir dir;
    const std::string path = writeTask(dir,
                                       "<root><Peaks>\n"
                                       "  <Peak><X>12.7</X><Y> 40</Y></Peak>\n"
                                       "  <Other><X>1</X><Y>1</Y></Other>\n"
                                       "  <Peak><X>-3</X><Y>+8px</Y></Peak>\n"
                                       "</Peaks><Peaks><Peak><X>5</X><Y>5</Y></Peak></Peaks></root>");
    // The counter is shared by the whole process and other tests move it on, so ids are compared
    // with this starting value and not with fixed numbers.
    const int32_t before = TRecPeak::idCounter;
    bool ok = false;
    const TManualPeaks m = ReadPeaks(path, ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(m.Flag);
    EXPECT_EQ(m.Res.code, 0);
    ASSERT_EQ(m.PEAKS.size(), 2u);  // only the first container counts
    // Coordinates become whole numbers by cutting: 12.7 gives 12. A leading blank, a plus sign and
    // trailing text are accepted too, so "+8px" gives 8.
    EXPECT_EQ(m.PEAKS[0].X, 12);
    EXPECT_EQ(m.PEAKS[0].Y, 40);
    EXPECT_EQ(m.PEAKS[1].X, -3);
    EXPECT_EQ(m.PEAKS[1].Y, 8);
    EXPECT_EQ(m.PEAKS[0].Id, before);
    EXPECT_EQ(m.PEAKS[1].Id, before + 1);
    // Just two ids were used up; neither the Other element nor the peak in the second container
    // took one.
    EXPECT_EQ(TRecPeak::idCounter, before + 2);
    // Everything else of the peak is its default.
    TRecPeak blank;
    blank.X = 12;
    blank.Y = 40;
    // The id is set by hand to match, so that the comparison speaks for the remaining fields.
    blank.Id = before;
    EXPECT_EQ(m.PEAKS[0], blank);

    bool ok2 = false;
    // The second loader must read the same file alike. Ids are not compared, as the shared counter
    // has already moved on.
    const TManualPeaks twin = plManualPeak(path, ok2);
    EXPECT_TRUE(ok2);
    ASSERT_EQ(twin.PEAKS.size(), 2u);
    EXPECT_EQ(twin.PEAKS[1].Y, 8);
}

// Reading stops at the first bad coordinate: the peak before it is kept, and the good peak {7, 8}
// after it is not read.
TEST(PeakList, BadCoordinateGivesCodeWithLineAndKeepsEarlierPeaks) {
    // Each kind of failure has its own wording: not a number, out of range, missing or empty.
    // -2147483649 is one below the smallest int32_t and so counts as out of range.
    struct Case {
        std::string second;
        std::string inComment;
    } cases[] = {
        {"<Peak><X>abc</X><Y>3</Y></Peak>", "Peak X \"abc\" is not a number"},
        {"<Peak><X>4</X><Y>-</Y></Peak>", "Peak Y \"-\" is not a number"},
        {"<Peak><X>+-4</X><Y>3</Y></Peak>", "Peak X \"+-4\" is not a number"},
        {"<Peak><X>99999999999</X><Y>3</Y></Peak>", "Peak X \"99999999999\" is out of range"},
        {"<Peak><X>4</X><Y>-2147483649</Y></Peak>", "is out of range"},
        {"<Peak><X>4</X></Peak>", "Peak Y is missing"},
        {"<Peak><X></X><Y>1</Y></Peak>", "Peak X is empty"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string path = writeTask(dir,
                                           "<root><P>\n"
                                           "<Peak><X>1</X><Y>2</Y></Peak>\n" +
                                               c.second + "\n<Peak><X>7</X><Y>8</Y></Peak>\n</P></root>");
        // Starts as true, so the false expected below must have been set by the loader.
        bool ok = true;
        TManualPeaks m;
        ASSERT_NO_THROW(m = ReadPeaks(path, ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(m.Res.code, 5);
        EXPECT_EQ(m.Res.text, "Failed to read parameter");
        EXPECT_NE(m.Res.comment.find(path + ", line 4: "), std::string::npos) << m.Res.comment;
        EXPECT_NE(m.Res.comment.find(c.inComment), std::string::npos) << m.Res.comment;
        ASSERT_EQ(m.PEAKS.size(), 1u);
        EXPECT_EQ(m.PEAKS[0].X, 1);
        EXPECT_EQ(m.PEAKS[0].Y, 2);
    }
}

// The flag tells whether a document with a root was read, not whether it held peaks. The code
// stays 0 even for a missing file, so only the flag tells that case from an empty list.
TEST(PeakList, MissingBrokenAndEmptyDocuments) {
    TempDir dir;
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {dir.file("missing.xml"), false},
        {writeTask(dir, "<root><P><Peak>", "broken.xml"), false},
        {writeTask(dir, "<!-- only a comment -->", "noroot.xml"), false},
        {writeTask(dir, "<root/>", "childless.xml"), true},
        {writeTask(dir, "<root><P/></root>", "nopeaks.xml"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as the opposite of the expected value, so a loader that left the flag unset would
        // fail in every case.
        bool ok = !c.ok;
        const TManualPeaks m = ReadPeaks(c.path, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(m.PEAKS.empty());
        EXPECT_EQ(m.Res.code, 0);
    }
}
