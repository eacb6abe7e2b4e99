// The conversion task written by the front ends, read back by the library's task reader
// and carried out by the built quessel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "frontends/link/ConverterLink.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/io/ResultFile.h"

namespace fs = std::filesystem;
using orvextest::TempDir;

namespace {

// The build passes the folder in as a string literal, which the compiler joins with the rest. The
// program has to be built before the tests that start it can pass.
const std::string kQuessel = ORVEX_BINARY_DIR "/bin/quessel";

// Measurements at whole minutes after 2021-03-14 20:00 UTC (MJD 59287).
constexpr double kBaseMjd = 59287.0 + 20.0 / 24.0;

// One object for both the list file and the viewer's tracks. The minutes count from 20:00, while
// removed holds positions in that vector: {30, 31, 32} with {1} removed leaves minutes 30 and 32.
struct Obj {
    std::string name;
    std::vector<int> minutes;
    std::vector<int> removed;  // indices of points the user took out
};

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The object list as the processing writes it (the columns quessel reads).
std::string ObjectList(const std::vector<Obj>& objects) {
    // Nine columns separated by tabs. The three tabs after the name in each row leave NORAD and
    // MPCChecker empty, and dropping one would shift the date and all that follows.
    std::string x = "v2\nN:Int\tName:Text\tNORAD:Text\tMPCChecker:Text\tdate:Date\ttime:Time\tRA:Float\tDE:Float\tm:Float\n";
    int n = 0;
    for (const auto& o : objects) {
        // Objects are numbered from 1 in this file, but from 0 in the exclusion text: "d" is 4
        // here and 3 there.
        ++n;
        for (int m : o.minutes) {
            // Minutes since midnight: 50 gives 1250, written as 20:50. The date is fixed, so a
            // minute has to stay below 240 to remain on that day.
            const int total = 20 * 60 + m;
            x += std::to_string(n) + "\t" + o.name + "\t\t\t2021-03-14\t" + Two(total / 60) + ":" + Two(total % 60) +
                 ":00.000\t" + std::to_string(100 + m) + ".25\t-" + std::to_string(10 + n) + ".5\t12.5\n";
        }
        x += "---\n";
    }
    return x;
}

// The series as the plot viewer holds it: one track per object, its points kept or not.
TSeriaTrackOrvex Series(const std::string& path, const std::vector<Obj>& objects, const std::string& filter,
                        const std::string& telescope) {
    // Tracks and points are added in the same order as the list file has them. Exclusions name
    // both by position, so a different order would remove other measurements.
    TSeriaTrackOrvex s;
    s.Path = path;
    for (const auto& o : objects) {
        TrackOrvex t;
        t.Name = o.name;
        t.Filter = filter;
        t.Telescope = telescope;
        for (size_t k = 0; k < o.minutes.size(); ++k) {
            TRecLabelPervichka_File p;
            p.date = 59287;
            // The time is a fraction of the day: minute 30 is 1230 / 1440, about 0.854. With the
            // date 59287 it is the same moment that ObjectList writes as text.
            p.time = (20 * 60 + o.minutes[k]) / 1440.0;
            for (int r : o.removed)
                if (static_cast<size_t>(r) == k) p.Kept = 0;
            t.Points.push_back(p);
        }
        s.Tracks.push_back(t);
    }
    return s;
}

int RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // execv wants pointers to writable characters, so the arguments are copied. The pointers lead
    // into the strings of this copy, which therefore must not change until the call is made.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child at once, so it does not run on as a
        // second copy of the test program; the parent then sees 127.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by a signal has no exit code and is reported as -1, which cannot be mistaken
    // for success.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Names of the child elements in document order, so comparing the result checks the order of the
// elements as well as their presence.
std::vector<std::string> ChildNames(const TiXmlElement* parent) {
    std::vector<std::string> names;
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) names.push_back(e->Value());
    return names;
}

// Two series on disk and the same two as the viewer holds them. The object vectors are initialised
// before the constructor body runs, which needs them for both the files and the tracks. The folder
// belongs to this object, so it has to live as long as the paths are in use.
struct Survey {
    TempDir dir;
    std::string root, list1, list2, out;
    // Series 1: object 0 without points 2 and 5, object 3 without point 1. Series 2:
    // every point kept.
    const std::vector<Obj> objects1 = {{"a", {0, 1, 2, 3, 4, 5}, {2, 5}}, {"b", {10, 11}, {}},
                                       {"c", {20}, {}}, {"d", {30, 31, 32}, {1}}};
    const std::vector<Obj> objects2 = {{"e", {40, 41}, {}}, {"f", {50}, {}}};
    TSurveyTrackOrvex survey;
    Survey() {
        // Resolved to an absolute path without links, because the tests compare paths as plain
        // text.
        root = fs::canonical(dir.path()).string();
        for (const char* s : {"s1", "s2"}) fs::create_directories(fs::path(root) / "survey" / s / "vastrel" / "data");
        out = root + "/reports";
        fs::create_directories(out);
        list1 = root + "/survey/s1/vastrel/data/obj-satellites-qvt.txt";
        list2 = root + "/survey/s2/vastrel/data/obj-satellites-qvt.txt";
        orvextest::WriteAll(list1, ObjectList(objects1));
        orvextest::WriteAll(list2, ObjectList(objects2));
        survey = {Series(list1, objects1, "R", "T1"), Series(list2, objects2, "V", "T2")};
    }
    void Write(const std::string& task) const {
        // Many neighbouring arguments share a type, so a swap would still compile. The read-back
        // test ties them to fields: the flags are autoname, longname and autoTelescope, and -1 and
        // 30 are object and interval.
        WriteConvertTask(task, "orvex", "mea", "OBSY", "", out, "mea", "ICRF", "TEL", root + "/task.result", "all",
                         "allobjects", false, false, true, -1, 30, {list1, list2}, survey);
    }
};

TEST(TaskWriter, ReadsBackThroughTheLibraryAsTheSameTask) {
    const Survey s;
    const std::string task = s.root + "/task.xml";
    s.Write(task);

    TConvMea expected;
    expected.autoname = false;
    expected.longname = false;
    expected.autoTelescope = true;
    expected.object = -1;
    expected.interval = 30;
    expected.out_dir = s.out;
    expected.outputextension = "mea";
    expected.inputformat = "orvex";
    expected.outputformat = "mea";
    expected.originator = "OBSY";
    expected.path_res = s.root + "/task.result";
    expected.REFERENCE_FRAME = "ICRF";
    expected.PARTICIPANT_1 = "TEL";
    expected.whatSave = "all";
    expected.toSeparateFile = "allobjects";
    // In each exclude list the first number is the track and the rest are its points: {0, 2, 5}
    // takes points 2 and 5 from track 0. Tracks with every point kept have no entry.
    expected.paths = {TSeria2{s.list1, "R", "T1", {TExcludeList{{0, 2, 5}}, TExcludeList{{3, 1}}}},
                      TSeria2{s.list2, "V", "T2", {}}};
    TConvMea read;
    ASSERT_TRUE(vastrelUtils::ltaskconv(task, read));
    EXPECT_EQ(read, expected);

    TiXmlDocument doc(task.c_str());
    ASSERT_TRUE(doc.LoadFile());
    const TiXmlElement* root = doc.RootElement();
    EXPECT_STREQ(root->Value(), "quessels");
    EXPECT_EQ(ChildNames(root),
              (std::vector<std::string>{"inputformat", "outputformat", "originator", "REFERENCE_FRAME", "path_in",
                                        "out_dir", "outputextension", "PARTICIPANT_1", "autoname", "longname",
                                        "autoTelescope", "whatSave", "interval", "object", "toSeparateFile",
                                        "path_res", "paths"}));
    const TiXmlElement* seria = root->FirstChildElement("paths")->FirstChildElement("seria");
    ASSERT_NE(seria, nullptr);
    EXPECT_EQ(ChildNames(seria), (std::vector<std::string>{"path", "filtr", "telescope", "excludes"}));
    // Each number is followed by a semicolon and each track's group by a blank, the last one
    // included.
    EXPECT_STREQ(seria->FirstChildElement("excludes")->GetText(), "0;2;5; 3;1; ");
    seria = seria->NextSiblingElement("seria");
    ASSERT_NE(seria, nullptr);
    EXPECT_EQ(ChildNames(seria), (std::vector<std::string>{"path", "filtr", "telescope"}))
        << "every point kept: no excludes";
}

TEST(TaskWriter, QuesselLeavesTheRemovedMeasurementsOut) {
    const Survey s;
    const std::string task = s.root + "/task.xml";
    s.Write(task);
    ASSERT_EQ(RunChild({kQuessel, task}), 0);
    // The exit code alone does not settle the outcome; the result file named in the task must also
    // report code 0.
    const TFuncRes res = vastrelUtils::lResXML(s.root + "/task.result");
    ASSERT_EQ(res.code, 0) << res.text << " " << res.comment;
    const std::string report = s.out + "/reports.mea";
    EXPECT_EQ(res.comment, report + ";");

    std::map<std::string, std::vector<int>> got;
    // Turns each measurement back into whole minutes after 20:00. Rounding takes away the small
    // error of a day number held as a double, so 20:32 gives exactly 32.
    for (const auto& t : vastrelUtils::plMEATrack(report, ""))
        for (const auto& b : t.Blobs)
            got[t.Header.ObjectName].push_back(static_cast<int>(std::lround((b.date + b.time - kBaseMjd) * 1440.0)));
    // Object "d" shows that points are removed by position: index 1 takes out minute 31. In "a"
    // positions and minutes are the same numbers and could not tell.
    const std::map<std::string, std::vector<int>> expected = {
        {"a", {0, 1, 3, 4}}, {"b", {10, 11}}, {"c", {20}}, {"d", {30, 32}}, {"e", {40, 41}}, {"f", {50}}};
    EXPECT_EQ(got, expected);
}

TEST(TaskWriter, SeriesWithoutTracksAndFailedWrites) {
    TempDir dir;
    const std::string task = dir.file("task.xml");
    // Two paths, one empty series and none for the second path.
    WriteConvertTask(task, "orvex", "mpc", "", "", "", "", "", "", "", "", "", true, true, true, 0, 0,
                     {"/a/list.txt", "/b/list.txt"}, TSurveyTrackOrvex{TSeriaTrackOrvex{}});
    TConvMea read;
    ASSERT_TRUE(vastrelUtils::ltaskconv(task, read));
    ASSERT_EQ(read.paths.size(), 2u);
    EXPECT_EQ(read.paths[1], (TSeria2{"/b/list.txt", "filter", "telescope", {}})) << "the reader's defaults";
    // An empty originator in the task does not come back empty: the reader puts its own default in
    // place.
    EXPECT_EQ(read.originator, "observatory");

    // Kept to show that a write failing on another path, in a folder that does not exist, throws
    // and leaves the earlier task as it was.
    const std::string before = orvextest::ReadAll(task);
    EXPECT_THROW(WriteConvertTask(dir.file("missing/task.xml"), "mea", "mpc", "", "", "", "", "", "", "", "", "",
                                  true, true, true, 0, 0, {}, {}),
                 std::runtime_error);
    EXPECT_EQ(orvextest::ReadAll(task), before);
}

TEST(TaskWriter, ExclusionText) {
    const Survey s;
    // Tracks "b" and "c" lose nothing and add no text, yet they still count in the numbering,
    // which is why "d" appears as 3 and not as 1.
    EXPECT_EQ(ExclusionText(s.survey[0]), "0;2;5; 3;1; ");
    EXPECT_EQ(ExclusionText(s.survey[1]), "");
    EXPECT_EQ(ExclusionText(TSeriaTrackOrvex{}), "");
}

}  // namespace
