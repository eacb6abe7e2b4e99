/*
 * Checks the files exchanged for a mezlar task in both directions. Task files are written from
 * structs, tested with xmllint and read back through lParamFittingXML or lParamTrackXML, so writer
 * and reader must agree. Result and data files are written by hand, both valid and damaged, to fix
 * what their readers accept. Everything happens in a temporary folder.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/formats/TextFile.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// xmllint's verdict; a missing xmllint (Debian package libxml2-utils) fails the check.
bool WellFormed(const std::string& path) {
    // The path becomes part of a command line, so it is quoted. Messages are discarded; the exit
    // status alone decides.
    return orvextest::RunTool("xmllint --noout " + orvextest::ShellQuote(path) + " 2>/dev/null") == 0;
}

}  // namespace

TEST(MezlarTaskNumbers, ShortestTextWithPointWhateverTheLocale) {
    // A locale with a decimal comma must not leak into the task text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The text setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(FloatToStrDot(0.1), "0.1");
    EXPECT_EQ(FloatToStrDot(1024.5), "1024.5");
    EXPECT_EQ(FloatToStrDot(-3), "-3");
    // The locale belongs to the whole process, and later tests would inherit it. The checks above
    // do not abort the test, so this line is reached even when one fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(MezlarTaskWriter, PeakTaskReadsBackThroughTheProgramsReader) {
    TempDir dir;
    TMezlarPeakTask t;
    t.Frame = "/data/s 1/f01.fits";
    t.SearchPeak = 7;
    // 0.1 has no exact binary form. It must appear as "0.1" in the file and still read back as the
    // identical double.
    t.Mark = {120.25, 0.1, "", ""};
    t.Data = dir.file(MezlarDataFile);
    t.Code = dir.file(MezlarResultFile);
    const std::string path = dir.file(MezlarTaskFile);
    ASSERT_TRUE(WritePeakTask(path, t));
    EXPECT_TRUE(WellFormed(path));
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<Y>0.1</Y>"), std::string::npos);
    // Children in the order the exchange fixes.
    EXPECT_LT(text.find("<FRAME>"), text.find("<SEARCHPEAK>"));
    EXPECT_LT(text.find("<SEARCHPEAK>"), text.find("<MARKS>"));
    EXPECT_LT(text.find("<MARKS>"), text.find("<DATA>"));
    EXPECT_LT(text.find("<DATA>"), text.find("<CODE>"));

    const TParamFittingHAND r = lParamFittingXML(path);
    EXPECT_EQ(r.FRAME, t.Frame);
    EXPECT_EQ(r.SEARCHPEAK, 7.0);
    ASSERT_EQ(r.MARKS.size(), 1u);
    EXPECT_EQ(r.MARKS[0].X, 120.25);
    EXPECT_EQ(r.MARKS[0].Y, 0.1);
    EXPECT_EQ(r.DATA, t.Data);
    EXPECT_EQ(r.CODE, t.Code);
}

// A mark is written as a pair of casts only if Forecast is on and both texts are filled; otherwise
// its X and Y are written. The second mark lacks its second cast, so with Forecast on the expected
// pattern is cast, position, cast.
TEST(MezlarTaskWriter, MarksTaskWritesCastsOnlyForForecastMarksWithBothCasts) {
    TempDir dir;
    TMezlarMarksTask t;
    t.Frame = dir.file("f.fits");
    t.FrameIndex = 3;
    t.LevelSNR = 4.5;
    t.Gamma = 0.75;
    t.Marks = {{10, 20, "60000.1;150.5;20.25", "60000.2;150.75;20.5"},
               {30, 40, "60000.1;150;20", ""},
               {50, 60, "60000.3;151;21", "60000.4;152;22"}};
    t.Data = dir.file("d");
    t.Code = dir.file("c");

    struct Case {
        bool forecast;
        std::vector<bool> castMarks;
    };
    for (const Case& c : {Case{true, {true, false, true}}, Case{false, {false, false, false}}}) {
        SCOPED_TRACE(c.forecast);
        t.Forecast = c.forecast;
        const std::string path = dir.file(MezlarTaskFile);
        ASSERT_TRUE(WriteMarksTask(path, t));
        EXPECT_TRUE(WellFormed(path));
        const TParamFittingHAND r = lParamFittingXML(path);
        EXPECT_EQ(r.FRAMEINDEX, 3);
        EXPECT_EQ(r.LEVELSNR, 4.5);
        EXPECT_EQ(r.GAMMA, 0.75);
        EXPECT_EQ(r.FORECAST, c.forecast);
        ASSERT_EQ(r.MARKS.size(), 3u);
        // Casts runs parallel to MARKS, with an empty entry for a mark without casts, so one index
        // serves both.
        ASSERT_EQ(r.Casts.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            if (c.castMarks[i]) {
                // A mark written with casts carries no position, and X reads back as 0 although
                // the struct had 10 or 50.
                EXPECT_EQ(r.MARKS[i].X, 0) << i;
                EXPECT_NE(r.Casts[i], TCasts{}) << i;
            } else {
                EXPECT_EQ(r.MARKS[i].X, t.Marks[i].X) << i;
                EXPECT_EQ(r.MARKS[i].Y, t.Marks[i].Y) << i;
                EXPECT_EQ(r.Casts[i], TCasts{}) << i;
            }
        }
    }
}

TEST(MezlarTaskWriter, TracksTaskWritesMarkFilesAndTheDataHead) {
    TempDir dir;
    TMezlarTracksTask t;
    t.FrameBase = dir.file("base.fits");
    t.Data = dir.file(MezlarDataFile);
    t.Code = dir.file(MezlarResultFile);
    t.HeaderLine = "N:Int\tRA:Float:deg";
    // The third value chooses the element that receives the fourth: "25544" comes back in NORAD,
    // "K20A00B" in MPCChecker.
    t.Tracks = {{3, "A3", "NORAD", "25544", {"N:Int\tRA:Float:deg", "3\t10.5"}},
                {7, "A7", "MPCChecker", "K20A00B", {"N:Int\tRA:Float:deg", "7\t11", "7\t12"}}};
    const std::string path = dir.file(MezlarTaskFile);
    ASSERT_TRUE(WriteTracksTask(path, t));
    EXPECT_TRUE(WellFormed(path));

    const TParamTrackHAND r = lParamTrackXML(path);
    EXPECT_EQ(r.FRAMEBASE, t.FrameBase);
    ASSERT_EQ(r.TRACKS.size(), 2u);
    EXPECT_EQ(r.TRACKS[0].NUM, 3);
    EXPECT_EQ(r.TRACKS[0].NAME, "A3");
    EXPECT_EQ(r.TRACKS[0].NORAD, "25544");
    EXPECT_EQ(r.TRACKS[1].MPCChecker, "K20A00B");
    // The rows of a track go to a file of their own, named after the track number and not its
    // place in the list. The task holds just the path.
    EXPECT_EQ(r.TRACKS[0].MARKS, dir.file("mezlar-marks-3.data"));
    EXPECT_EQ(r.TRACKS[1].MARKS, dir.file("mezlar-marks-7.data"));
    EXPECT_EQ(ReadAll(r.TRACKS[1].MARKS), "N:Int\tRA:Float:deg\n7\t11\n7\t12\n");
    // Writing the task also starts the data file with the version line and the column header.
    EXPECT_EQ(ReadAll(t.Data), "v2\nN:Int\tRA:Float:deg\n");
}

TEST(MezlarTaskWriter, MissingFolderFailsInsteadOfPretending) {
    TempDir dir;
    TMezlarPeakTask t;
    EXPECT_FALSE(WritePeakTask(dir.file("no/such/mezlar.xml"), t));
}

// One outcome with an empty Comment spoils the whole file: the read fails, the error names the
// element, and the list is emptied, including the valid first outcome.
TEST(MezlarResults, ReadsEveryOutcomeAndRejectsOneWithoutText) {
    TempDir dir;
    const std::string path = dir.file("r.result");
    auto doc = [](const std::string& comment) {
        return "<?xml version=\"1.0\"?><ResultsList>"
               "<Result><Code>0</Code><Comment>OK</Comment><Description>OK</Description><Date>x</Date></Result>"
               "<Result><Code>406</Code><Comment>" +
               comment + "</Comment><Description>beyond</Description></Result></ResultsList>";
    };
    std::vector<TMezlarResult> res;
    std::string error;
    WriteAll(path, doc("x=2.0"));
    ASSERT_TRUE(ReadMezlarResults(path, res, error)) << error;
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(res[1].Code, 406);
    EXPECT_EQ(res[1].Comment, "x=2.0");
    EXPECT_EQ(res[1].Description, "beyond");

    WriteAll(path, doc(""));
    EXPECT_FALSE(ReadMezlarResults(path, res, error));
    EXPECT_NE(error.find("Comment"), std::string::npos);
    EXPECT_TRUE(res.empty());
    EXPECT_FALSE(ReadMezlarResults(dir.file("none.result"), res, error));
    WriteAll(path, "<ResultsList><Result>");
    EXPECT_FALSE(ReadMezlarResults(path, res, error));
}

TEST(MezlarData, PeakMarksAndTracksFiles) {
    TempDir dir;
    const std::string p = dir.file("d");
    double x = 0, y = 0;
    std::string error;
    // Only the first line counts, and blanks around the two tab-separated numbers are ignored.
    WriteAll(p, " 101 \t 82.5\nignored\n");
    ASSERT_TRUE(ReadPeakData(p, x, y, error)) << error;
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 82.5);
    // Rejected in turn: an empty file, three values, a decimal comma, and a text that is no
    // number.
    for (const char* bad : {"", "1\t2\t3\n", "1,5\t2\n", "x\t2\n"}) {
        WriteAll(p, bad);
        EXPECT_FALSE(ReadPeakData(p, x, y, error)) << bad;
    }

    // The last definition beginning with "Cast" is the cast column.
    WriteAll(p, "X:Float\tCast:Text\tCandidates:Text\tCastX:Float\n1\ta\tb\tc\n2\td\te\tf\n");
    TMezlarMarksData m;
    ASSERT_TRUE(ReadMarksData(p, m, error)) << error;
    // Columns count from 0. Cast in column 1 and CastX in column 3 both match, and the later one
    // wins.
    EXPECT_EQ(m.CastColumn, 3);
    EXPECT_EQ(m.CandidatesColumn, 2);
    ASSERT_EQ(m.Rows.size(), 2u);
    EXPECT_EQ(m.Rows[1][3], "f");
    // The header defines three columns but the row has two, so the file is refused.
    WriteAll(p, "X:Float\tCast:Text\tCandidates:Text\n1\ta\n");
    EXPECT_FALSE(ReadMarksData(p, m, error));
    // Without a Candidates column the file is refused as well.
    WriteAll(p, "X:Float\tCast:Text\n");
    EXPECT_FALSE(ReadMarksData(p, m, error));

    // A line of dashes closes a track, so the rows 1 and 1 form the first track and 2 the second.
    WriteAll(p, "v2\nN:Int\n1\n1\n---\n2\n---\n");
    TMezlarTracksData t;
    ASSERT_TRUE(ReadTracksData(p, t, error)) << error;
    EXPECT_EQ(t.HeaderLine, "N:Int");
    ASSERT_EQ(t.Tracks.size(), 2u);
    EXPECT_EQ(t.Tracks[0].size(), 2u);
    EXPECT_EQ(t.Tracks[1].size(), 1u);
    // The version line alone is not enough: the column header must follow it.
    WriteAll(p, "v2\n");
    EXPECT_FALSE(ReadTracksData(p, t, error));
}
