// quessel building reports over the object lists of many series: reading and stamping
// the series, exclusions, the four ways of grouping, names and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QuesselRun.h"
#include "TempDir.h"
#include "vastrel/formats/Mpc.h"

using namespace quesseltest;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

// Measurements are placed at whole minutes after 2021-03-14 20:00 UTC (MJD 59287).
constexpr double kBaseMjd = 59287.0 + 20.0 / 24.0;

// Times are whole minutes after 20:00 on 2021-03-14. An empty norad or checker leaves that column
// blank, which makes the track an unidentified one that quessel has to name itself.
struct FixtureTrack {
    std::string name;
    std::string norad;
    std::string checker;
    std::vector<int> minutes;
};

// Starts from one empty part and opens another at each separator, so empty fields keep their
// place: "a,,b" gives three parts and empty text gives one. Callers can therefore pick a column by
// its index.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Pads to two digits, so 5 becomes "05", as the hours and minutes of the time column need.
std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// An object list as the processing writes it (only the columns used here).
std::string ObjectList(const std::vector<FixtureTrack>& tracks) {
    std::string x = "v2\nN:Int\tName:Text\tNORAD:Text\tMPCChecker:Text\tdate:Date\ttime:Time\tRA:Float\tDE:Float\tm:Float\n";
    int n = 0;
    // Tracks are numbered from 1 in the N column, while the object numbers that tasks use in
    // exclusions and in the object setting count from 0.
    for (const auto& t : tracks) {
        ++n;
        for (int m : t.minutes) {
            // The date is written as a constant, so minutes must stay below 240 or the hour would
            // reach 24. Minute 110 gives 1310, which is written as 21:50.
            const int total = 20 * 60 + m;
            // Position follows from the minute and the track number: minute 10 of the first track
            // gets RA 110.25 and DE -11.5, so rows within a track differ and tracks lie apart.
            x += std::to_string(n) + "\t" + t.name + "\t" + t.norad + "\t" + t.checker + "\t2021-03-14\t" +
                 Two(total / 60) + ":" + Two(total % 60) + ":00.000\t" + std::to_string(100 + m) + ".25\t-" +
                 std::to_string(10 + n) + ".5\t12.5\n";
        }
        // Closes each track, including the last one.
        x += "---\n";
    }
    return x;
}

// Builds a series configuration. The service decides how unidentified tracks are named (99000 and
// up for satellites, AST1000 and up for asteroids), cod ends up in MPC lines and aavso in the
// AAVSO header.
std::string Conf(const std::string& service, const std::string& cod, const std::string& aavso) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n  <Version>1.0</Version>\n  <Service>" + service +
           "</Service>\n  <ReportSettings>\n    <MPCReport>\n      <MPCcode>" + cod +
           "</MPCcode>\n      <OBS>A. Observer</OBS>\n    </MPCReport>\n  </ReportSettings>\n  <lightCurves>\n"
           "    <AAVSOCode>" + aavso + "</AAVSOCode>\n  </lightCurves>\n</root>\n";
}

// A series folder <root>/<name> with its list at vastrel/data/ and, when `conf` is not
// empty, a configuration somewhere below the series folder. Returns the list path.
std::string MakeSeries(const fs::path& root, const std::string& name, const std::string& confRel,
                       const std::string& conf, const std::vector<FixtureTrack>& tracks) {
    // Every series uses the same list file name, so a report called s1.mpc cannot have taken its
    // name from the list; only the folder and the configuration carry the series name.
    const fs::path series = root / name;
    fs::create_directories(series / "vastrel" / "data");
    // With an empty conf no file is written and confRel is ignored, which gives a series without
    // configuration.
    if (!conf.empty()) {
        fs::create_directories((series / confRel).parent_path());
        orvextest::WriteAll((series / confRel).string(), conf);
    }
    const std::string list = (series / "vastrel" / "data" / "obj-satellites-qvt.txt").string();
    orvextest::WriteAll(list, ObjectList(tracks));
    return list;
}

// Designations of an MPC report in order of first appearance, each with the minutes of
// its lines; every observation line must be 80 columns with the expected code.
using Report = std::vector<std::pair<std::string, std::vector<int>>>;

// Checks the file twice over: the library parser supplies designations and times, then the raw
// lines are checked for width and code. It uses EXPECT rather than ASSERT because gtest's fatal
// assertions only compile in functions returning void.
Report ReadMpc(const std::string& path, const std::string& code) {
    Report r;
    // Tracks are kept in the parser's order, so comparing two reports also compares the order of
    // objects and of measurements.
    for (const auto& t : vastrelUtils::lMPC(path)) {
        std::vector<int> minutes;
        // Date plus time is a day count, and 1440 turns days into minutes. Rounding is needed
        // because the fraction of a day is inexact in floating point; plain truncation could turn
        // minute 10 into 9.
        for (const auto& b : t.Blobs)
            minutes.push_back(static_cast<int>(std::lround((b.date + b.time - kBaseMjd) * 1440.0)));
        r.emplace_back(t.Header.MPCChecker, minutes);
    }
    for (const auto& line : Lines(orvextest::ReadAll(path))) {
        // A header line is shorter than 80 columns and has a three-letter keyword followed by a
        // space. Anything else must pass as an observation line.
        if (line.size() < 80 && line.size() > 3 && line[3] == ' ') continue;  // header line
        EXPECT_EQ(line.size(), 80u) << "[" << line << "]";
        // EXPECT_EQ does not stop the loop, so the length is tested again before substr, which
        // would throw on a line shorter than 77 characters. The code fills the last three columns.
        // An empty code skips the check, for reports mixing C57 and C58.
        if (line.size() == 80 && !code.empty()) {
            EXPECT_EQ(line.substr(77), code) << line;
        }
    }
    return r;
}

// A report task over the lists, its reports going to <root>/reports.
Task ReportTask(const fs::path& root, const std::string& grouping, std::vector<Seria> paths) {
    // The remaining settings keep the defaults of Task, such as the 30 minute gap that the
    // grouping cases rely on.
    Task t;
    t.inputformat = "orvex";
    t.outputformat = "mpc";
    t.outputextension = "mpc";
    t.out_dir = (root / "reports").string();
    t.toSeparateFile = grouping;
    t.paths = std::move(paths);
    return t;
}

// Adds a column to an object list, every row holding the value.
void AddColumn(const std::string& list, const std::string& column, const std::string& value) {
    // The new text is collected in full before writing, since the same file is both read and
    // replaced. The version line and the track separators stay as they are, and the header is
    // recognised by its leading "N:", which a data row cannot have because it starts with a
    // number.
    std::string text;
    for (const auto& l : Lines(orvextest::ReadAll(list)))
        text += l + (l == "v2" || l == "---" ? "" : l.rfind("N:", 0) == 0 ? "\t" + column : "\t" + value) + "\n";
    orvextest::WriteAll(list, text);
}

// Two satellite series: the first with its configuration beside the list's folders,
// the second with one deeper down; the same satellite 25544 is in both.
struct SatSurvey {
    // Each instance builds its own folder tree, so a test may damage lists or fill the output
    // folder without affecting the next case.
    TempDir dir;
    fs::path root;
    std::string s1, s2;
    SatSurvey() {
        // Result comments are compared as strings holding full paths, so symbolic links in the
        // temporary folder's path are resolved first.
        root = fs::canonical(dir.path());
        // The output folder has to exist beforehand: when out_dir is missing, quessel falls back
        // to the folder it runs in.
        fs::create_directories(root / "reports");
        // Three kinds of track: a known satellite with a 40 minute gap after minute 10, an unknown
        // one with measurements a minute apart, and an unknown one with a single measurement.
        s1 = MakeSeries(root / "survey", "s1", "s1.conf", Conf("satellites", "C57", "OBSX"),
                        {{"a", "25544", "", {0, 10, 50}}, {"b", "", "", {1, 2, 3, 4}}, {"c", "", "", {5}}});
        s2 = MakeSeries(root / "survey", "s2", "conf/deep/s2.conf", Conf("satellites", "C58", "OBSY"),
                        {{"d", "25544", "", {5, 55}}, {"e", "", "", {100, 110}}});
    }
    Task BaseTask() const {
        // Track 1 of the first series loses its first and fourth measurements.
        return ReportTask(root, "eachseria", {{s1, "R", "SERTEL", "1;0;3; "}, {s2, "R", "SERTEL2", ""}});
    }
};

// One report a case must produce, with its designations and minutes in file order.
struct Expected {
    std::string file;  // under the output folder
    std::string code;  // observatory code of its lines; "" when the lines differ
    Report report;
};

}  // namespace

// Every case starts from the same two series and changes only the task. Both the list of files in
// the result comment and the files actually on disk are compared, so an extra report fails as
// surely as a missing one.
TEST(QuesselMultiReport, GroupingsNamesAndExclusions) {
    struct Case {
        const char* what;
        std::function<void(Task&)> setup;
        std::vector<Expected> files;  // in the order the comment lists them
    };
    // Unknown satellites are numbered in one run across the series: 99000 and 99001 in the first,
    // 99002 in the second. With all objects in one file, 25544 has the second series' minutes
    // appended (0, 10, 50, 5, 55). With a file for each object they are merged by time (0, 5, 10,
    // 50, 55) and every line carries the first series' code.
    const std::vector<Case> cases = {
        {"each series", [](Task&) {},
         {{"s1.mpc", "C57", {{"25544", {0, 10, 50}}, {"99000", {2, 3}}, {"99001", {5}}}},
          {"s2.mpc", "C58", {{"25544", {5, 55}}, {"99002", {100, 110}}}}}},
        {"all objects, named after the output folder", [](Task& t) { t.toSeparateFile = "allobjects"; },
         {{"reports.mpc", "",
           {{"25544", {0, 10, 50, 5, 55}}, {"99000", {2, 3}}, {"99001", {5}}, {"99002", {100, 110}}}}}},
        {"each object: one satellite seen by both series", [](Task& t) { t.toSeparateFile = "eachobject"; },
         {{"25544.mpc", "C57", {{"25544", {0, 5, 10, 50, 55}}}},
          {"99000.mpc", "C57", {{"99000", {2, 3}}}},
          {"99001.mpc", "C57", {{"99001", {5}}}},
          {"99002.mpc", "C58", {{"99002", {100, 110}}}}}},
        {"each object: other filter keeps its own file",
         [](Task& t) {
             // Tracks of one satellite are joined only when their filters agree. With V against R
             // the second series gets its own file, and the name already taken receives the suffix
             // -2.
             t.toSeparateFile = "eachobject";
             t.paths[1].filtr = "V";
         },
         {{"25544.mpc", "C57", {{"25544", {0, 10, 50}}}},
          {"99000.mpc", "C57", {{"99000", {2, 3}}}},
          {"99001.mpc", "C57", {{"99001", {5}}}},
          {"25544-2.mpc", "C58", {{"25544", {5, 55}}}},
          {"99002.mpc", "C58", {{"99002", {100, 110}}}}}},
        {"each group of 30 minutes: same names get their own files",
         [](Task& t) { t.toSeparateFile = "eachgroup"; },
         {{"25544.mpc", "C57", {{"25544", {0, 10}}}},
          {"25544-2.mpc", "C57", {{"25544", {50}}}},
          {"99000.mpc", "C57", {{"99000", {2, 3}}}},
          {"99001.mpc", "C57", {{"99001", {5}}}},
          {"25544-3.mpc", "C58", {{"25544", {5}}}},
          {"25544-4.mpc", "C58", {{"25544", {55}}}},
          {"99002.mpc", "C58", {{"99002", {100, 110}}}}}},
        {"each group of 1.5 minutes",
         [](Task& t) {
             // The interval limits the gap between neighbouring measurements, not the length of a
             // group: minutes 1 to 4 span 3 minutes yet stay together at 1.5, while 0, 10 and 50
             // fall into three files. At the default 30, minutes 0 and 10 stay together and 50 is
             // split off.
             t.toSeparateFile = "eachgroup";
             t.interval = "1.5";
             t.paths.pop_back();
             // Lifting the exclusions brings back all four measurements of the second track.
             t.paths[0].excludes = "";
         },
         {{"25544.mpc", "C57", {{"25544", {0}}}},
          {"25544-2.mpc", "C57", {{"25544", {10}}}},
          {"25544-3.mpc", "C57", {{"25544", {50}}}},
          {"99000.mpc", "C57", {{"99000", {1, 2, 3, 4}}}},
          {"99001.mpc", "C57", {{"99001", {5}}}}}},
        {"one object of the first series",
         [](Task& t) {
             // Index 2 is the third track. It is still called 99001, so naming does not depend on
             // which object is selected, and the second series gives no file at all.
             t.whatSave = "object";
             t.object = "2";
         },
         {{"s1.mpc", "C57", {{"99001", {5}}}}}},
        {"long names with the series' telescopes",
         [](Task& t) {
             // Long names join telescope, object, start time and filter. The start is that of the
             // first measurement kept: 99000 begins at 20:02 because its measurement at 20:01 is
             // excluded.
             t.toSeparateFile = "eachobject";
             t.longname = "true";
             t.paths.pop_back();
         },
         {{"SERTEL-25544-2021-03-14T20-00-00-R.mpc", "C57", {{"25544", {0, 10, 50}}}},
          {"SERTEL-99000-2021-03-14T20-02-00-R.mpc", "C57", {{"99000", {2, 3}}}},
          {"SERTEL-99001-2021-03-14T20-05-00-R.mpc", "C57", {{"99001", {5}}}}}},
        {"long names with the task's telescope",
         [](Task& t) {
             // Grouping stays by series, so the middle part is the series name. With autoTelescope
             // off, both names begin with the task's telescope instead of SERTEL and SERTEL2.
             t.longname = "true";
             t.autoTelescope = "false";
         },
         {{"TEL-s1-2021-03-14T20-00-00-R.mpc", "C57", {{"25544", {0, 10, 50}}, {"99000", {2, 3}}, {"99001", {5}}}},
          {"TEL-s2-2021-03-14T20-05-00-R.mpc", "C58", {{"25544", {5, 55}}, {"99002", {100, 110}}}}}},
        {"every measurement of an object left out",
         [](Task& t) {
             t.toSeparateFile = "eachobject";
             // Blocks may name objects in any order: object 2 loses its only measurement and
             // object 1 all four. An object left with no measurements gets no file, not an empty
             // one.
             t.paths[0].excludes = "2;0; 1;0;1;2;3; ";
             t.paths.pop_back();
         },
         {{"25544.mpc", "C57", {{"25544", {0, 10, 50}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh survey for each case, so reports of earlier cases cannot show up in the folder
        // listing.
        SatSurvey s;
        Task t = s.BaseTask();
        c.setup(t);
        const TFuncRes r = RunTask(s.dir, t);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.text, "OK");
        std::string comment;
        std::vector<std::string> names;
        // The result comment lists full paths in the order of the expected files, each followed by
        // ";".
        for (const auto& f : c.files) {
            comment += (s.root / "reports" / f.file).string() + ";";
            names.push_back(f.file);
        }
        EXPECT_EQ(r.comment, comment);
        // The folder listing is compared in sorted order, so the names are sorted too, but only
        // after the comment has been built in its own order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FilesUnder((s.root / "reports").string()), names);
        for (const auto& f : c.files) {
            SCOPED_TRACE(f.file);
            EXPECT_EQ(ReadMpc((s.root / "reports" / f.file).string(), f.code), f.report);
        }
    }
}

// Covers naming where no satellite number exists: the checker's designation is used if present,
// unknown tracks of an asteroid series are numbered from AST1000, and a series without
// configuration keeps the names in its list.
TEST(QuesselMultiReport, AsteroidNamesAndSeriesWithoutConfiguration) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "reports");
    // The third designation holds path parts. Its file name must come out as ".__.__evil", with
    // the slashes and the second dot of each pair replaced, so that it stays a plain name inside
    // the output folder.
    const std::string s1 = MakeSeries(root / "survey", "n1", "cfg/n1.conf", Conf("asteroids", "K12", "OBSX"),
                                      {{"x1", "", "2004 MN4", {0, 1}},
                                       {"x2", "", "", {2}},
                                       {"x3", "", "../../evil", {3}},
                                       {"x4", "", "", {4}}});
    const std::string s2 = MakeSeries(root / "survey", "n2", "", "", {{"keepme", "", "", {6}}});
    const TFuncRes r = RunTask(dir, ReportTask(root, "eachobject", {{s1, "R", "T", ""}, {s2, "R", "T", ""}}));
    EXPECT_EQ(r.code, 0);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"2004 MN4", "2004 MN4"}, {"AST1000", "AST1000"}, {".__.__evil", "../../evil"}, {"AST1001", "AST1001"},
        {"keepme", "keepme"}};
    std::string comment;
    for (const auto& w : want) comment += (root / "reports" / (w.first + ".mpc")).string() + ";";
    EXPECT_EQ(r.comment, comment);
    // Nothing was written outside the output folder.
    std::vector<std::string> files = {"survey/n1/cfg/n1.conf", "survey/n1/vastrel/data/obj-satellites-qvt.txt",
                                      "survey/n2/vastrel/data/obj-satellites-qvt.txt", "task.result", "task.xml"};
    // The comparison covers the whole temporary tree, including the task and result files of the
    // run, so a report landing elsewhere in it is noticed.
    for (const auto& w : want) files.push_back("reports/" + w.first + ".mpc");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FilesUnder(root.string()), files);
    // The series without configuration keeps the default observatory code.
    EXPECT_EQ(ReadMpc((root / "reports" / "keepme.mpc").string(), "500"), (Report{{"keepme", {6}}}));
    // Number 1000 goes to the second track, at minute 2: tracks with a designation of their own do
    // not use up a number.
    EXPECT_EQ(ReadMpc((root / "reports" / "AST1000.mpc").string(), "K12"), (Report{{"AST1000", {2}}}));
}

// Uses the AAVSO writer to show that exclusions, configuration and grouping work apart from the
// MPC format, and that a list lacking a column leads to a note, not a failure.
TEST(QuesselMultiReport, SettingsReachOtherWriters) {
    SatSurvey s;
    Task t = s.BaseTask();
    // One file for both series means one header, so only one observer code can appear in it: OBSX
    // rather than the second series' OBSY.
    t.toSeparateFile = "allobjects";
    t.outputformat = "aavso";
    t.outputextension = "txt";
    // The second series' list carries ensemble magnitudes, the first's does not.
    AddColumn(s.s2, "mEnsemble:Float:mag", "11.25");
    const TFuncRes r = RunTask(s.dir, t);
    EXPECT_EQ(r.code, 0);
    const std::string out = (s.root / "reports" / "reports.txt").string();
    // The note follows the report path in the same comment. Its 6 rows are those of the first
    // series after exclusions: 3 + 2 + 1.
    EXPECT_EQ(r.comment, out + ";MAG \"na\" in 6 rows of " + out + ": the input carries no ensemble magnitude;");
    const auto lines = Lines(orvextest::ReadAll(out));
    // The observer code of the first series' configuration; one row per measurement kept.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "#OBSCODE=OBSX"), lines.end());
    int rows = 0, missing = 0, known = 0;
    for (const auto& l : lines) {
        if (l.empty() || l[0] == '#') continue;
        ++rows;
        // The magnitude is the third field. at() throws on a row with too few fields, so a
        // malformed row fails the test instead of reading out of range.
        const auto mag = Split(l, ',').at(2);
        missing += mag == "na";
        // The list says 11.25 and the writer gives three decimals.
        known += mag == "11.250";
    }
    // Rows kept for each track, first series then second: 3, then 4 less 2 excluded, then 1, then
    // 2 and 2, so 10 in all.
    EXPECT_EQ(rows, 3 + 2 + 1 + 2 + 2);
    EXPECT_EQ(missing, 3 + 2 + 1);
    EXPECT_EQ(known, 2 + 2);
}

TEST(QuesselMultiReport, OutputFolderWithoutTaskFolder) {
    // The viewer leaves path_in empty; with no usable out_dir the reports go to the
    // folder quessel runs in, named after it.
    SatSurvey s;
    fs::create_directories(s.root / "here");
    Task t = s.BaseTask();
    t.toSeparateFile = "allobjects";
    // This folder is never created, and the run must not create it either.
    t.out_dir = (s.root / "missing").string();
    // The third argument is the folder quessel runs in, which gives both the place and the name of
    // the report: here/here.mpc.
    const TFuncRes r = RunTask(s.dir, t, (s.root / "here").string());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.comment, (s.root / "here" / "here.mpc").string() + ";");
    EXPECT_TRUE(fs::is_regular_file(s.root / "here" / "here.mpc"));
    EXPECT_FALSE(fs::exists(s.root / "missing"));
}

// Each case spoils either the task or the files on disk, then compares code, text and comment, and
// checks what is left in the output folder.
TEST(QuesselMultiReport, Failures) {
    struct Case {
        const char* what;
        std::function<void(const SatSurvey&, Task&)> setup;
        int code;
        std::string text;
        // A function, because the expected comment may hold paths that exist only once the case's
        // own survey has been made.
        std::function<std::string(const SatSurvey&)> comment;  // nullptr: not compared
    };
    // Wraps a constant comment in the same signature. The inner lambda copies the string, since
    // the parameter is gone by the time it is called.
    auto fixed = [](std::string v) { return [v](const SatSurvey&) { return v; }; };
    const std::vector<Case> cases = {
        {"no series", [](const SatSurvey&, Task& t) { t.paths.clear(); }, -1, "OK", fixed("paths.size() == 0")},
        {"unknown output format", [](const SatSurvey&, Task& t) { t.outputformat = "Mpc"; }, -2,
         "unknown output format", fixed("format_out")},
        {"object outside the first series",
         [](const SatSurvey&, Task& t) {
             // The first series has three tracks, so 3 is the first index out of range.
             t.whatSave = "object";
             t.object = "3";
         },
         -4, "no such object in the first series", fixed("object=3")},
        {"missing object list",
         [](const SatSurvey& s, Task& t) { t.paths[1].path = (s.root / "survey" / "none.txt").string(); }, 4,
         "File does not exist", [](const SatSurvey& s) { return (s.root / "survey" / "none.txt").string(); }},
        {"damaged object list",
         [](const SatSurvey& s, Task&) {
             // Only the file is changed here; the task still points to the same path.
             orvextest::WriteAll(s.s2, "v2\nN:Int\tdate:Date\ttime:Time\n1\t2021-03-14\tnot a time\n---\n");
         },
         -1, "file reading error, check format is correct", nullptr},
        {"any text read as an object list",
         [](const SatSurvey& s, Task&) { orvextest::WriteAll(s.s2, "hello\nworld\n"); }, -1,
         "file reading error, check format is correct",
         [](const SatSurvey& s) { return s.s2 + ": no date and time columns"; }},
        {"an object list without a time column",
         [](const SatSurvey& s, Task&) { orvextest::WriteAll(s.s2, "v2\nN:Int\tdate:Date\n1\t2021-03-14\n---\n"); },
         -1, "file reading error, check format is correct", nullptr},
        {"a grouping in another case",
         [](const SatSurvey&, Task& t) { t.toSeparateFile = "EachSeria"; }, 5, "Failed to read parameter",
         fixed("toSeparateFile=EachSeria")},
        {"an unknown grouping", [](const SatSurvey&, Task& t) { t.toSeparateFile = "bogus"; }, 5,
         "Failed to read parameter", fixed("toSeparateFile=bogus")},
        {"no grouping", [](const SatSurvey&, Task& t) { t.toSeparateFile = ""; }, 5, "Failed to read parameter",
         fixed("toSeparateFile=")},
        {"a gap that is not a number",
         [](const SatSurvey&, Task& t) {
             t.toSeparateFile = "eachgroup";
             t.interval = "nan";
         },
         5, "Failed to read parameter", fixed("interval=nan")},
        {"a negative gap",
         [](const SatSurvey&, Task& t) {
             // The comment shows -5.0 for the "-5" given, so the value is read as a number before
             // being refused.
             t.toSeparateFile = "eachgroup";
             t.interval = "-5";
         },
         5, "Failed to read parameter", fixed("interval=-5.0")},
        {"exclusions that are not numbers", [](const SatSurvey&, Task& t) { t.paths[0].excludes = "1;x; "; }, 5,
         "Failed to read parameter", nullptr},
        {"a report onto one of its own object lists",
         [](const SatSurvey& s, Task&) { fs::create_hard_link(s.s2, s.root / "reports" / "s2.mpc"); }, -3,
         "input file = output file",
         [](const SatSurvey& s) { return s.s2 + " = " + (s.root / "reports" / "s2.mpc").string(); }},
        {"a report that cannot be written",
         [](const SatSurvey& s, Task&) { fs::create_directory(s.root / "reports" / "s2.mpc"); }, 7,
         "Error opening file", [](const SatSurvey& s) { return (s.root / "reports" / "s2.mpc").string(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SatSurvey s;
        Task t = s.BaseTask();
        // Setup runs after the task is built, so it can change both the task and the files that
        // the task already names.
        c.setup(s, t);
        const TFuncRes r = RunTask(s.dir, t);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        if (c.comment) {
            EXPECT_EQ(r.comment, c.comment(s));
        }
        // The hard link gives the second list another name inside the output folder, so comparing
        // paths alone would not reveal that they are one file. Even s1.mpc must be absent, so the
        // clash has to be found before any report is written.
        if (c.code == -3) {
            // Nothing written, and the object list is still the one the survey made.
            EXPECT_EQ(FilesUnder((s.root / "reports").string()), std::vector<std::string>{"s2.mpc"});
            // Writing through the link would have replaced the list's contents, so its version
            // line must still be there.
            EXPECT_EQ(orvextest::ReadAll(s.s2).substr(0, 3), "v2\n");
        } else if (c.code != 7) {
            // Holds even when only the second list is bad, so all input has to be read before the
            // first report is written. Code 7 is left out because it arises while writing, when
            // s1.mpc comes ahead of the blocked s2.mpc.
            EXPECT_TRUE(FilesUnder((s.root / "reports").string()).empty());
        }
    }
}

// The band of a report's lines: the list's "filtr" column; a list without one takes the
// series configuration's filter, and only then the fixed "R".
TEST(QuesselMultiReport, TheBandComesFromTheListOrTheConfiguration) {
    // The first case sets list and configuration to different bands, V and B, so the result shows
    // which one wins. In the last case the Filter element is present but empty.
    struct Case {
        const char* what;
        std::string listBand;  // "" for a list without the column
        std::string confFilter;
        std::string band;
    } cases[] = {
        {"the list's column", "V", "B", "V"},
        {"no column: the configuration's filter", "", "B", "B"},
        {"no column and no filter", "", "", "R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path root = fs::canonical(dir.path());
        fs::create_directories(root / "reports");
        const std::string conf = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n  <Version>1.0</Version>\n"
                                 "  <Service>asteroids</Service>\n  <basicSettings><Filter>" +
                                 c.confFilter +
                                 "</Filter></basicSettings>\n  <ReportSettings><MPCReport><MPCcode>K12</MPCcode>"
                                 "</MPCReport></ReportSettings>\n</root>\n";
        const std::string list =
            MakeSeries(root / "survey", "n1", "vastrel/n1.conf", conf, {{"x1", "", "2004 MN4", {0, 1}}});
        if (!c.listBand.empty()) AddColumn(list, "filtr:Text", c.listBand);
        const TFuncRes r = RunTask(dir, ReportTask(root, "eachobject", {{list, "R", "T", ""}}));
        // ASSERT stops here on failure, as there would be no report worth reading below.
        ASSERT_EQ(r.code, 0) << r.comment;
        int observations = 0;
        for (const auto& line : Lines(orvextest::ReadAll((root / "reports" / "2004 MN4.mpc").string()))) {
            if (line.size() != 80) continue;
            // The band is column 71 of an MPC line, index 70 counted from 0.
            EXPECT_EQ(line.substr(70, 1), c.band) << line;
            ++observations;
        }
        // Without this count, a report lacking observation lines would pass, since the loop would
        // have compared nothing.
        EXPECT_EQ(observations, 2);
    }
}
