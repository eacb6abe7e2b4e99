// The measurement runs: the task goes to mezlar in a fresh work folder, every outcome
// comes back into the caller's records, and the folder is gone afterwards. A fake mezlar
// (a script named by the profile) hands back exact files; the real one measures
// synthetic frames.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MezlarRunFolder.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "measure/astrometry/SkyPositions.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezTools.h"
#include "vastrel/files/Paths.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/records/Convert.h"
#include "vastrel/text/Text.h"

namespace {

using orvextest::ReadAll;
using orvextest::WriteAll;

// Qt allows one application object per process, so the first test that needs it makes it and it
// then stays. QCoreApplication keeps a reference to argc and needs argv for its whole life, which
// is why both are static and not locals.
void EnsureCoreApp() {
    static int argc = 1;
    static char name[] = "measure-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The stand-in for mezlar. It keeps its arguments, its task, the mark files and the data
// file's head lines beside itself, then copies "<itself>.result" and "<itself>.data" to
// the task's result and data files, each only when present.
const char* const kFakeMezlar = R"SH(#!/bin/sh
printf '%s\n' "$@" > "$0.args"
cp "$1" "$0.task"
dir=$(dirname "$1")
for m in "$dir"/mezlar-marks-*.data; do [ -f "$m" ] && cp "$m" "$0.$(basename "$m")"; done
data=$(sed -n 's:.*<DATA>\(.*\)</DATA>.*:\1:p' "$1")
code=$(sed -n 's:.*<CODE>\(.*\)</CODE>.*:\1:p' "$1")
if [ -f "$data" ]; then cp "$data" "$0.datahead"; fi
if [ -f "$0.result" ]; then cp "$0.result" "$code"; fi
if [ -f "$0.data" ]; then cp "$0.data" "$data"; fi
exit 0
)SH";

// One outcome for the fake's result file. The code is text, so it goes into the XML just as a test
// spells it.
struct Out {
    std::string code, comment, description;
};

// Builds the result file with one Result per outcome, in the order given, which has to be the
// order of the marks or tracks. The texts go in without XML escaping, so a caller must not pass &
// or < in them.
std::string ResultXml(const std::vector<Out>& outs) {
    std::string xml = "<?xml version=\"1.0\"?>\n<ResultsList>\n";
    for (const Out& o : outs)
        xml += "  <Result><Code>" + o.code + "</Code><Date>2026-01-01</Date><Comment>" + o.comment +
               "</Comment><Description>" + o.description + "</Description></Result>\n";
    return xml + "</ResultsList>\n";
}

using viewertest::MessageOf;

// The error code form of the iterator gives an empty list for a folder that does not exist instead
// of throwing. The order of the names is whatever the file system yields.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

class Measure : public ::testing::Test {
protected:
    // The fake lies in the program folder and saves its files beside itself, outside the work
    // folder, so a test can still read what a run was given after that folder is gone. The profile
    // file is written before TKezProfile is built on it.
    void SetUp() override {
        EnsureCoreApp();
        fake = f.Prog() + "fakemezlar";
        WriteAll(fake, kFakeMezlar);
        ::chmod(fake.c_str(), 0755);
        // The path is relative and ends in a placeholder. It has to resolve to the value of fake,
        // which a later test checks by the path in the message for a removed program.
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths><MezlarPath>fakemezlar%exe%</MezlarPath>"
                       "</modulesPaths></root>\n");
        KezProfile = new TKezProfile(f.Exe());
    }
    void TearDown() override {
        // No run may leave its work folder, whatever its outcome.
        EXPECT_EQ(Entries(KezProfile->TempDir), std::vector<std::string>{}) << "work folders left behind";
        // Deleted after the check, which still reads TempDir from it. The pointer is global, so it
        // is cleared to leave no dangling value for the next test.
        delete KezProfile;
        KezProfile = nullptr;
    }
    // Sets what the next runs of the fake hand back. The files stay until they are replaced, so a
    // test that rewrites one of them alone still has the other from before.
    void Answer(const std::vector<Out>& outs, const std::string& data) {
        WriteAll(fake + ".result", ResultXml(outs));
        WriteAll(fake + ".data", data);
    }
    // The script writes its arguments before anything else and the file stays, so this tells
    // whether any run of the test so far has started the program.
    bool Ran() const { return std::filesystem::exists(fake + ".args"); }

    viewertest::ViewerFolders f;
    std::string fake;
};

// A marks header whose first "Cast" column is not the last one: the later one counts,
// and the higher of the two removed columns goes first.
const char* const kHeader = "N:Int\tCast:Text\tX:Float\tCastNew:Text\tCandidates:Text\tY:Float";

// The data file has rows for successful marks alone, so rows are matched by counting successes:
// the outcomes 0, 406, 0 give the first row to marks[0] and the second to marks[2]. The return
// value is the number of successes, here 2.
TEST_F(Measure, MarksWithTheSecondFailingGetRowsOneAndThree) {
    TMeaMarks marks(3);
    for (int i = 0; i < 3; ++i) {
        marks[i].X = 10.5 * (i + 1);
        marks[i].Y = 20.25;
        marks[i].Cast1 = "old" + std::to_string(i);
        marks[i].Cast2 = "new" + std::to_string(i);
    }
    Answer({{"0", "done", "done"}, {"406", "beyond the frame", "x = 2.0 out of 5...251"}, {"0", "ok", "fine"}},
           std::string(kHeader) + "\n1\tc1\t10.5\tcast-a\tcand-a\t20.5\n3\tc3\t31.5\tcast-c\tcand-c\t20.25\n");
    EXPECT_EQ(MeasureMarks("/frames/a & b.fits", 4, 5, 3.5, 0.8, true, marks), 2);

    EXPECT_EQ(marks[0].Code, 0);
    // A comment and a description that are equal are kept once; different ones are joined by a
    // line break, as "ok" and "fine" are below.
    EXPECT_EQ(marks[0].Comment, "done");
    EXPECT_EQ(marks[1].Code, 406);
    EXPECT_EQ(marks[1].Comment, "beyond the frame\nx = 2.0 out of 5...251");
    EXPECT_EQ(marks[2].Comment, "ok\nfine");
    // CastNew and Candidates leave both the header and the row, while the first Cast column stays.
    // The first row shrinks from six cells to four, and its cells cast-a and cand-a move to the
    // mark's own fields.
    const std::string shortHeader = "N:Int\tCast:Text\tX:Float\tY:Float";
    EXPECT_EQ(marks[0].DataHeader, shortHeader);
    EXPECT_EQ(marks[0].DataRow, "1\tc1\t10.5\t20.5");
    // The casts shift by one: the former Cast2, new0, becomes Cast1, and the cell from the file
    // becomes Cast2. The task checked below was written before this shift, so it holds the old
    // texts.
    EXPECT_EQ(marks[0].Cast1, "new0");
    EXPECT_EQ(marks[0].Cast2, "cast-a");
    EXPECT_EQ(marks[0].Candidates, "cand-a");
    EXPECT_EQ(marks[2].DataRow, "3\tc3\t31.5\t20.25");
    EXPECT_EQ(marks[2].Cast2, "cast-c");
    EXPECT_EQ(marks[2].Candidates, "cand-c");
    // The failed mark keeps its casts and gets no row.
    EXPECT_EQ(marks[1].Cast1, "old1");
    EXPECT_EQ(marks[1].Cast2, "new1");
    EXPECT_EQ(marks[1].DataRow, "");

    // What mezlar was given: the task path and the mode, the task's values through XML.
    const std::vector<std::string> args = vastrelUtils::ReadFromFile(fake + ".args");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], "marks");
    EXPECT_EQ(std::filesystem::path(args[0]).filename(), "mezlar.xml");
    const std::string task = ReadAll(fake + ".task");
    // The numbers of the call differ from each other, so swapped arguments would show: index 4,
    // search 5, level 3.5 and gamma 0.8 each have to end up in their own tag. The ampersand in the
    // frame path must arrive escaped.
    for (const char* fragment : {"<FRAME>/frames/a &amp; b.fits</FRAME>", "<FRAMEINDEX>4</FRAMEINDEX>",
                              "<SEARCHPEAK>5</SEARCHPEAK>", "<LEVELSNR>3.5</LEVELSNR>", "<FORECAST>true</FORECAST>",
                              "<GAMMA>0.8</GAMMA>", "<CAST1>old1</CAST1>", "<CAST2>new2</CAST2>"})
        EXPECT_NE(task.find(fragment), std::string::npos) << fragment << "\n" << task;
    // xmllint --noout parses without printing and returns 0 for well-formed XML, which finds
    // broken nesting that the search for fragments would miss. The tool must be installed where
    // the test runs.
    EXPECT_EQ(orvextest::RunTool("xmllint --noout " + orvextest::ShellQuote(fake + ".task")), 0);
}

// The casts are c0, c1 at first, then c1, m1 after the first run and m1, m2 after the second, so
// the oldest one drops out each time.
TEST_F(Measure, TwoForecastRunsShiftTheCasts) {
    TMeaMarks marks(1);
    marks[0].Cast1 = "c0";
    marks[0].Cast2 = "c1";
    for (const char* measured : {"m1", "m2"}) {
        Answer({{"0", "a", "a"}}, std::string(kHeader) + "\n1\tx\t1\t" + measured + "\tcand\t2\n");
        ASSERT_EQ(MeasureMarks("f.fits", 1, 5, 3, 1, true, marks), 1);
    }
    EXPECT_EQ(marks[0].Cast1, "m1");
    EXPECT_EQ(marks[0].Cast2, "m2");
}

TEST_F(Measure, BadOutcomesAndDataFilesRaiseTheirMessages) {
    const std::string header = kHeader;
    const std::string row = "1\tc\t1\tcast\tcand\t2";
    struct Case {
        const char* name;
        std::vector<Out> outs;
        std::string data;
        std::string message;  // with <result> and <data> for the paths in the work folder
    };
    const std::string invalid = "Invalid format file!\n";
    // Each case must reach the check it names. The last one has a single success and a single row,
    // so the row count fits and the header is what fails. The empty comment comes with a data file
    // that has no rows, yet the message is the one for the outcome, so outcomes are judged before
    // rows are counted.
    const std::vector<Case> cases = {
        {"four outcomes for three marks",
         {{"0", "a", "a"}, {"0", "a", "a"}, {"0", "a", "a"}, {"0", "a", "a"}},
         header + "\n" + row + "\n" + row + "\n" + row + "\n",
         invalid + "Mismatch of the dimension of data: query less than result\n<result>"},
        {"two outcomes for three marks",
         {{"0", "a", "a"}, {"0", "a", "a"}},
         header + "\n" + row + "\n" + row + "\n",
         invalid + "Mismatch of the dimension of data: query more than result\n<result>"},
        {"an empty comment", {{"0", "a", "a"}, {"0", "", "a"}, {"0", "a", "a"}}, header + "\n", "..."},
        {"a data file with a row too few",
         {{"0", "a", "a"}, {"0", "a", "a"}, {"0", "a", "a"}},
         header + "\n" + row + "\n" + row + "\n",
         invalid + "Mismatch of the dimension of data\n<data>"},
        {"a header without candidates",
         {{"0", "a", "a"}, {"1", "a", "a"}, {"1", "a", "a"}},
         "N:Int\tCast:Text\tX:Float\n1\tc\t1\n",
         invalid + "Invalid Header. Field <Cast, Candidates> not found\n<data>\nN:Int\tCast:Text\tX:Float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.outs, c.data);
        TMeaMarks marks(3);
        const std::string message = MessageOf([&] { MeasureMarks("f.fits", 1, 5, 3, marks); });
        // The work folder is named in the message; it is gone already.
        const std::string folder = vastrelUtils::ExtractPath(vastrelUtils::ReadFromFile(fake + ".args").at(0)) + "/";
        std::string expected = c.message;
        // The work folder is not known when the table is written, so the messages hold tags,
        // replaced here by the real path. A message without a tag, such as "...", is left as it
        // is.
        for (const auto& [tag, file] : {std::pair{"<result>", "mezlar.result"}, std::pair{"<data>", "mezlar.data"}})
            if (const auto at = expected.find(tag); at != std::string::npos)
                expected.replace(at, std::string(tag).size(), folder + file);
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

TEST_F(Measure, MissingFilesAndProgram) {
    TMeaMarks marks(1);
    // No result file at all.
    std::string message = MessageOf([&] { MeasureMarks("f.fits", 1, 5, 3, marks); });
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The rest of
    // the message is a path in a work folder whose name is not known here.
    EXPECT_EQ(message.rfind("File not found\n", 0), 0u) << message;
    EXPECT_NE(message.find("/mezlar.result"), std::string::npos) << message;
    // A result but no data file.
    WriteAll(fake + ".result", ResultXml({{"0", "a", "a"}}));
    message = MessageOf([&] { MeasureMarks("f.fits", 1, 5, 3, marks); });
    EXPECT_EQ(message.rfind("File not found\n", 0), 0u) << message;
    EXPECT_NE(message.find("/mezlar.data"), std::string::npos) << message;
    // A broken result file: the XML reader's own error.
    WriteAll(fake + ".result", "<ResultsList><Result>");
    // The fake still has no data file to copy at this stage, so the XML error shows that the
    // result file is read first.
    EXPECT_THROW(MeasureMarks("f.fits", 1, 5, 3, marks), EXMLReadError);
    // No program.
    std::filesystem::remove(fake);
    EXPECT_EQ(MessageOf([&] { MeasureMarks("f.fits", 1, 5, 3, marks); }), "File not found\n" + fake);
}

TEST_F(Measure, PeakReadsItsPointOrRaisesTheCode) {
    // The first line of the data file carries the point. Spaces around the numbers are ignored,
    // and so is the line after it.
    Answer({{"0", "a", "b"}}, " 12.5\t40.25 \nanything\n");
    // The start point goes into the task and is replaced by the measured one on success.
    double x = 1.5, y = 2.5;
    EXPECT_EQ(MeasurePeak("/f/frame.fits", 7, x, y), 0);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, 40.25);
    const std::string task = ReadAll(fake + ".task");
    for (const char* fragment : {"<SEARCHPEAK>7</SEARCHPEAK>", "<X>1.5</X>", "<Y>2.5</Y>"})
        EXPECT_NE(task.find(fragment), std::string::npos) << fragment;
    EXPECT_EQ(vastrelUtils::ReadFromFile(fake + ".args").at(1), "peak");

    Answer({{"401", "File not found", "/f/frame.fits"}}, "1\t2\n");
    // A code other than 0 is raised as a message with the code, the comment and the description on
    // a line each. The point 1, 2 in the data file is not taken.
    EXPECT_EQ(MessageOf([&] { MeasurePeak("/f/frame.fits", 7, x, y); }), "Code = 401\nFile not found\n/f/frame.fits");
    Answer({{"0", "a", "a"}}, "");
    EXPECT_NE(MessageOf([&] { MeasurePeak("/f/frame.fits", 7, x, y); }).find("Mismatch of the dimension of data"),
              std::string::npos);
    // A decimal comma is not accepted as a number. The 3 beside it is valid, but it must not reach
    // y: the checks at the end of the test still expect 12.5 and 40.25 from the one good run.
    Answer({{"0", "a", "a"}}, "12,5\t3\n");
    EXPECT_THROW(MeasurePeak("/f/frame.fits", 7, x, y), EConvertError);
    // The list holds no outcome at all. The bad data of the step before is still in place, so the
    // error has to come from the result file first.
    WriteAll(fake + ".result", "<?xml version=\"1.0\"?>\n<ResultsList/>\n");
    EXPECT_NE(MessageOf([&] { MeasurePeak("/f/frame.fits", 7, x, y); }).find("Node not found"), std::string::npos);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, 40.25);
}

TEST_F(Measure, TracksReadTheirBlocksAndWriteTheirMarkFiles) {
    TMeaTracks tracks(2);
    tracks[0].Num = 3;
    tracks[0].Name = "first";
    tracks[0].IdentText = "25544";
    // The first line is the header, so this track has four marks, and its block in the data file
    // holds four rows.
    tracks[0].MarkLines = {"N:Int\tX:Float", "1\t1", "2\t2", "3\t3", "4\t4"};
    tracks[0].DataVersion = "v2";
    tracks[0].DataHeader = "N:Int\tX:Float\tY:Float";
    tracks[0].Rows = {"kept"};
    tracks[1].Num = 7;
    tracks[1].Name = "second";
    // IdentName becomes the tag around IdentText in the task. The first track sets no name, and
    // its text goes under NORAD.
    tracks[1].IdentName = "MPCChecker";
    tracks[1].IdentText = "K24A01B";
    tracks[1].MarkLines = {"N:Int\tX:Float", "1\t1"};
    // The data file is a version line, a header line and then the rows. The --- line belongs to
    // the layout but is no row; the last call of this test leaves it out and fails on the count.
    Answer({{"0", "a", "a"}, {"409", "no marks", "no marks"}}, "v2\tx\nhead\nr1\nr2\nr3\nr4\n---\n");
    EXPECT_EQ(MeasureTracks("/f/base.fits", tracks), 1);
    // New rows go after those the track already had, while the version and header lines replace
    // the old ones whole, with the tab in the version line kept.
    EXPECT_EQ(tracks[0].Rows, (std::vector<std::string>{"kept", "r1", "r2", "r3", "r4"}));
    EXPECT_EQ(tracks[0].DataVersion, "v2\tx");
    EXPECT_EQ(tracks[0].DataHeader, "head");
    EXPECT_EQ(tracks[1].Code, 409);
    EXPECT_TRUE(tracks[1].Rows.empty());

    // The mark files by number, the task naming them, and the data file's head lines.
    EXPECT_EQ(vastrelUtils::ReadFromFile(fake + ".mezlar-marks-3.data"), tracks[0].MarkLines);
    EXPECT_EQ(vastrelUtils::ReadFromFile(fake + ".mezlar-marks-7.data"), tracks[1].MarkLines);
    // The data file already exists when the program starts and holds the version and header that
    // the first track gives. The script saves it before copying its own answer over it.
    EXPECT_EQ(ReadAll(fake + ".datahead"), "v2\nN:Int\tX:Float\tY:Float\n");
    const std::string folder = vastrelUtils::ExtractPath(vastrelUtils::ReadFromFile(fake + ".args").at(0)) + "/";
    const std::string task = ReadAll(fake + ".task");
    for (const std::string& fragment : std::vector<std::string>{"<FRAMEBASE>/f/base.fits</FRAMEBASE>", "<NUM>7</NUM>", "<NORAD>25544</NORAD>",
                                    "<MPCChecker>K24A01B</MPCChecker>",
                                    "<MARKS>" + MarksFileName(folder, 3) + "</MARKS>"})
        EXPECT_NE(task.find(fragment), std::string::npos) << fragment << "\n" << task;
    EXPECT_EQ(MarksFileName(folder, 3), folder + "mezlar-marks-3.data");

    // One line short of the blocks.
    Answer({{"0", "a", "a"}, {"409", "x", "x"}}, "v2\nhead\nr1\nr2\nr3\nr4\n");
    EXPECT_NE(MessageOf([&] { MeasureTracks("/f/base.fits", tracks); }).find("Mismatch of the dimension of data"),
              std::string::npos);
}

// An empty list has to return before the program is started, so the fake's argument file never
// appears.
TEST_F(Measure, AnEmptyTrackListRunsNothing) {
    TMeaTracks none;
    EXPECT_EQ(MeasureTracks("/f/base.fits", none), 0);
    EXPECT_FALSE(Ran());
}

// ---- with the real mezlar ----

class RealMezlar : public Measure {
protected:
    // Measure::SetUp runs first, for the folders and KezProfile. The profile file is then replaced
    // by one without a program path, so mezlar must be found under its own name in the program
    // folder, where the link leads to the built one. This needs the path to be looked up when a
    // run starts, because KezProfile was built on the earlier file.
    void SetUp() override {
        Measure::SetUp();
        std::filesystem::create_symlink(ORVEX_BINARY_DIR "/bin/mezlar", f.Prog() + "mezlar");
        std::filesystem::create_directories(f.Prog() + "orvex/logs");
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root></root>\n");
        series = f.Base() + "series/";
        std::filesystem::create_directories(series + "vastrel/logs");
        // The user configuration mezlar's own tests give a series.
        WriteAll(series + "vastrel/series.conf", mezlartest::kConf);
    }
    std::string series;
};

TEST_F(RealMezlar, PeakFindsTheBrightestPixel) {
    orvextest::SynthFrame s;
    s.stars = {{100.3, 80.7, 5.0e4, 1.5}};
    const std::string frame = series + "f01.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, s), 0);
    // The start lies less than two pixels from the star, inside the search of 5. The answer is a
    // whole pixel: 100, 81 is the nearest one to 100.3, 80.7.
    double x = 101.2, y = 79.6;
    EXPECT_EQ(MeasurePeak(frame, 5, x, y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 81);
}

TEST_F(RealMezlar, MarksMeasureAStarAndFailAMarkAtTheBorder) {
    orvextest::SynthFrame s;
    // In FITS a BITPIX of -32 means 32-bit floating point pixels.
    s.bitpix = -32;
    s.withPlate = true;
    s.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    s.SetKey("SIGMBLOB", 1.5);
    s.stars = {{60.3, 70.6, 5.0e4, 1.5}};
    const std::string frame = series + "f01.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, s), 0);
    TMeaMarks marks(2);
    marks[0].X = 60;
    marks[0].Y = 71;
    marks[0].Cast2 = "given";
    // X = 2 is close to the left edge, so this mark fails with 406 while the other mark of the
    // same task is measured.
    marks[1].X = 2;
    marks[1].Y = 100;
    ASSERT_EQ(MeasureMarks(frame, 1, 5, 3.0, marks), 1) << marks[0].Comment;
    EXPECT_EQ(marks[0].Code, 0);
    EXPECT_EQ(marks[1].Code, 406);
    EXPECT_NE(marks[1].Comment.find("beyond the frame size"), std::string::npos) << marks[1].Comment;
    EXPECT_EQ(marks[0].Cast1, "given");
    // The new cast is a text with parts split by semicolons, and its last part is compared.
    // Without a semicolon rfind gives npos, npos + 1 is 0, and the whole text is compared.
    EXPECT_EQ(marks[0].Cast2.substr(marks[0].Cast2.rfind(';') + 1), "prShort") << marks[0].Cast2;
    EXPECT_EQ(marks[0].Candidates, "blank");
    const std::vector<std::string> columns = vastrelUtils::split("\t", marks[0].DataHeader, true);
    const std::vector<std::string> cells = vastrelUtils::split("\t", marks[0].DataRow, true);
    EXPECT_EQ(columns.size(), cells.size());
    // Names are matched by their beginning, since a header cell can carry more after the name,
    // such as the type in "X:Float". In contrast to the shortened kHeader, no column starting with
    // Cast may be left here.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_NE(columns[i].rfind("Cast", 0), 0u) << columns[i];
        EXPECT_NE(columns[i].rfind("Candidates", 0), 0u) << columns[i];
        if (columns[i].rfind("X_f", 0) == 0) {
            // The mark was set at 60 and the star's centre is at 60.3, so a value merely copied
            // from the mark would miss the tolerance of 0.1.
            EXPECT_NEAR(std::stod(cells[i]), 60.3, 0.1);
        }
    }
}

TEST_F(RealMezlar, TracksOfFourMarksComeBackAsFourRows) {
    using namespace vastrelUtils;
    orvextest::SynthFrame s;
    s.withPlate = true;
    s.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    // The frame is left without stars and serves for its plate; the positions come from the marks
    // written below.
    s.stars.clear();
    const std::string base = series + "base.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(base, s), 0);
    // The plate is read back from the frame's own header, so the sky positions below fit the file
    // that mezlar is given.
    const TPlateRec plate = vastrelUtils::FitHeadToPlate(vastrelUtils::lHeadInf(base));
    TrackVtorichka t;
    // Four points on a straight line, each 10 further in X and 5 in Y. With times 0.01 apart, from
    // 0.50 to 0.53, they make an even motion.
    const std::vector<std::pair<double, double>> xy = {{50.5, 60.25}, {60.5, 65.25}, {70.5, 70.25}, {80.5, 75.25}};
    for (std::size_t i = 0; i < xy.size(); ++i) {
        TRecLabelPervichka_File b;
        vastrelUtils::CalcRaDe(xy[i].first, xy[i].second, plate, b.RA, b.DE);
        b.date = 60400;
        b.time = 0.5 + 0.01 * static_cast<double>(i);
        b.A = 1000.0;
        b.X_f = xy[i].first;
        b.Y_f = xy[i].second;
        // Blobs, Candidates and Cast run in parallel, one entry per mark, so the three have to
        // grow together.
        t.Blobs.push_back(b);
        t.Candidates.push_back("blank");
        t.Cast.push_back("blank");
    }
    const std::string marksFile = f.Base() + "marks.txt";
    // The header goes into the file before the track, since MarkLines must begin with it. One
    // header line and four marks make the five lines checked below.
    vastrelUtils::sHeadTrack(marksFile, false, vastrelUtils::getHeadTrack());
    vastrelUtils::sTrack(marksFile, "", "", "", 1, false, t, "T1", vastrelUtils::getHeadTrack());

    TMeaTracks tracks(1);
    tracks[0].Num = 1;
    tracks[0].Name = "T1";
    tracks[0].MarkLines = vastrelUtils::ReadFromFile(marksFile);
    ASSERT_EQ(tracks[0].MarkLines.size(), 5u);
    tracks[0].DataVersion = "v2";
    tracks[0].DataHeader = vastrelUtils::getHeadTrack();
    ASSERT_EQ(MeasureTracks(base, tracks), 1) << tracks[0].Comment;
    EXPECT_EQ(tracks[0].DataVersion, "v2");
    EXPECT_EQ(tracks[0].DataHeader, vastrelUtils::getHeadTrack());
    ASSERT_EQ(tracks[0].Rows.size(), 4u);
    // The --- line of the data file must have been taken as layout and not as a row.
    for (const std::string& r : tracks[0].Rows) EXPECT_NE(r, "---");
}

}  // namespace
