// The merge of satellite passes: the orbit library is a test double with fixed residuals
// (copied beside the program as the real one would be), the measurement program a script
// that hands back canned files per mode; the list is real and read with sqlite3.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <sys/stat.h>

#include <filesystem>

#include "DialogScript.h"
#include "SatFixtures.h"
#include "TempDir.h"
#include "uKezProfile.h"
#include "uVastrelOrbit.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;
using orvextest::ReadAll;
using orvextest::WriteAll;
using sattest::Sat;

namespace {

// The measurement program: keeps its task, the mark file and the data file's head lines
// per mode ("$0.<mode>.task" ...), then copies "$0.<mode>.result" and "$0.<mode>.data"
// over the task's result and data files.
const char* const kFakeMezlar = R"SH(#!/bin/sh
cp "$1" "$0.$2.task"
dir=$(dirname "$1")
for m in "$dir"/mezlar-marks-*.data; do [ -f "$m" ] && cp "$m" "$0.$2.marks"; done
data=$(sed -n 's:.*<DATA>\(.*\)</DATA>.*:\1:p' "$1")
code=$(sed -n 's:.*<CODE>\(.*\)</CODE>.*:\1:p' "$1")
if [ -f "$data" ]; then cp "$data" "$0.$2.datahead"; fi
if [ -f "$0.$2.result" ]; then cp "$0.$2.result" "$code"; fi
if [ -f "$0.$2.data" ]; then cp "$0.$2.data" "$data"; fi
exit 0
)SH";

std::string ResultOk() {
    return "<?xml version=\"1.0\"?>\n<ResultsList>\n  <Result><Code>0</Code><Date>2026-01-01</Date><Comment>ok"
           "</Comment><Description>ok</Description></Result>\n</ResultsList>\n";
}

// The measured row header: N, QVTName, date, time, RA, DE and m_m are the list's; SNRpeak
// is not.
const std::string kMeasuredHead =
    "N:Int\tQVTName:Text\tdate:Date\ttime:Time\tRA:Float\tDE:Float\tm_m:Float\tSNRpeak:Float\tDraw:Bool";

// 41 satellites with two marks each on the first two frames; 2 and 3 share a NORAD
// number, 4 has another, 3 has no m_m.
std::vector<Sat> FortyOne() {
    std::vector<Sat> sats;
    for (int n = 1; n <= 41; ++n) {
        const std::string norad = n == 2 || n == 3 ? "12345" : n == 4 ? "23456" : "";
        const double mm = n == 3 ? std::nan("") : 7.5 + n;
        sats.push_back({n, "S" + std::to_string(n), norad, mm, {{0, 10.5 + 4 * n, 20.5}, {1, 11.5 + 4 * n, 30.5}}});
    }
    return sats;
}

class SatMerge : public sattest::SatFrameTest {
protected:
    void SetUp() override {
        SatFrameTest::SetUp();
        fake = f.Prog() + "fakemezlar";
        WriteAll(fake, kFakeMezlar);
        ::chmod(fake.c_str(), 0755);
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths><MezlarPath>fakemezlar%exe%</MezlarPath>"
                       "</modulesPaths></root>\n");
        delete KezProfile;
        KezProfile = new TKezProfile(f.Exe());
        orbit = f.Prog() + TVastrelOrbit::LibraryName;
        fs::copy_file(ORVEX_BINARY_DIR "/tests/fake_vastrelorbit.so", orbit);
    }
    void TearDown() override {
        TVastrelOrbit::Unload();
        SatFrameTest::TearDown();
    }
    // The series' configuration: the observatory, and the name mask when given.
    void Conf(const std::string& mask, bool observatory = true) {
        std::string xml = "<?xml version=\"1.0\"?>\n<root><Personal>";
        if (observatory)
            xml += "<basicSettings><Latitude>55.5</Latitude><Longitude>37.25</Longitude><Altitude>150</Altitude>"
                   "</basicSettings>";
        if (!mask.empty()) xml += "<MPC><NumberingTracksInZoneMask1>" + mask + "</NumberingTracksInZoneMask1></MPC>";
        WriteAll(dir + "vastrel/series.conf", xml + "</Personal></root>\n");
    }
    // The canned answers of the two runs; the tracks run returns one row per merged mark.
    void Mezlar(const Sat& result, const std::string& head = sattest::kHead) {
        WriteAll(fake + ".marks.result", ResultOk());
        WriteAll(fake + ".marks.data", kMeasuredHead + "\tCandidates:Text\tCast:Text\n1\tx\t2024-05-06\t21:30:00.000\t1\t1\t1\t1\t1\tc\tc\n");
        WriteAll(fake + ".tracks.result", ResultOk());
        std::string data = "v2\n" + head + "\n";
        for (const liststest::Mark& m : result.marks) data += Row(result, m) + "\n";
        WriteAll(fake + ".tracks.data", data + "---\n");
    }
    std::vector<std::string> OrbitLog() const {
        std::vector<std::string> lines;
        std::string text = fs::exists(orbit + ".log") ? ReadAll(orbit + ".log") : std::string();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        fs::remove(orbit + ".log");
        return lines;
    }
    static std::function<void(QWidget*)> Choose(const std::string& file) {
        return [file](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            // Typed into the name field, as a user would; the dialog is the same each time.
            const fs::path path(file);
            d->setDirectory(QString::fromStdString(path.parent_path().string()));
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // The dialog restores its former selection once it has read the folder: type
            // again until the file typed is the one it would give.
            const QString want = QString::fromStdString(file);
            for (int i = 0; i < 300 && d->selectedFiles().value(0) != want; ++i) {
                name->setText(QString::fromStdString(path.filename().string()));
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            ASSERT_EQ(d->selectedFiles().value(0), want);
            static_cast<QDialog*>(d)->accept();
        };
    }
    static void Cancel(QWidget* w) { static_cast<QDialog*>(w)->reject(); }
    // Selects the rows (0-based) as separate ranges and merges.
    void Merge(const std::vector<int>& rows) {
        frame->Grid1->clearSelection();
        for (int r : rows) SelectRows(r, r);
        frame->BtnMerge->click();
    }
    std::string Objects() const { return Sqlite3(Db(), "select count(distinct FN), count(*) from Marks"); }

    std::string fake, orbit;
};

TEST_F(SatMerge, TheQuestionListsTheJointSolutionAndEveryGroupAndNoAddsNothing) {
    Start(FortyOne());
    Conf("A");
    frame->BtnNavigatorClick();
    viewertest::DialogScript script;
    script.Do(&Cancel).Answer(mrNo);
    // Rows 2 to 4, and row 7 with Ctrl.
    frame->Grid1->clearSelection();
    SelectRows(1, 3);
    SelectRows(6, 6);
    frame->BtnMerge->click();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty());
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].text,
              "Create new track?\n\n# name rmsra rmsde [arcsec]\n\nXXXXX 0.50000 0.25000\n\nS2 1.12500 0.06250\n"
              "S3 2.12500 Nan\nS4 3.12500 0.18750\nS7 4.12500 0.25000\n");
    const std::vector<std::string> log = OrbitLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "create1");
    // The site of the configuration; the groups' marks in time order, angles in degrees back.
    EXPECT_EQ(log[1].substr(0, 60), "merge ephems=none site=55.5,37.25,150 groups=2,2,2,2 2024-05");
    EXPECT_NE(log[1].find(" 2024-05-06T21:30:00.000/"), std::string::npos);
    EXPECT_NE(log[1].find(" 2024-05-06T21:31:00.000/"), std::string::npos);
    EXPECT_EQ(log[2], "delete none");
    EXPECT_EQ(Objects(), "41|82\n");
    EXPECT_FALSE(ProgressShown());
    EXPECT_FALSE(fs::exists(fake + ".marks.task")) << "nothing measured";
}

TEST_F(SatMerge, OneObjectStopsBeforeAnyDialog) {
    Start(FortyOne());
    Conf("A");
    frame->BtnNavigatorClick();
    viewertest::DialogScript script;
    script.Answer(mrOk);
    Merge({4});
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty());
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_NE(script.seen[0].text.find("EVastrelOrbit"), std::string::npos) << script.seen[0].text;
    EXPECT_NE(script.seen[0].text.find("Message: count of measurement groups must be more than one"), std::string::npos)
        << script.seen[0].text;
    EXPECT_TRUE(OrbitLog().empty());
    EXPECT_FALSE(ProgressShown());
}

TEST_F(SatMerge, TheNoradNumberAndTheApproximationFileReachTheLibrary) {
    Start(FortyOne());
    Conf("A");
    frame->BtnNavigatorClick();
    orvextest::TempDir files;
    const std::string tle = files.file("iss.tle");
    WriteAll(tle, "ISS (ZARYA)\n1 25544U 98067A   24127.50000000  .00016717  00000-0  10270-3 0  9005\n");
    const std::string empty = files.file("empty.tle");
    WriteAll(empty, "");
    struct Case {
        const char* what;
        std::vector<int> rows;  // 0-based: object n on row n - 1
        std::string file;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"two groups with 12345", {1, 2}, tle, {"create2 norad=<12345> first=<ISS (ZARYA)>"}},
        {"12345 and 23456", {1, 3}, tle, {"create2 norad=<> first=<ISS (ZARYA)>"}},
        {"an empty and a filled number", {4, 1}, tle, {"create2 norad=<> first=<ISS (ZARYA)>"}},
        {"a file the library cannot use", {1, 2}, empty, {"create2 norad=<12345> first=<>", "create1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewertest::DialogScript script;
        script.Do(Choose(c.file)).Answer(mrCancel);
        Merge(c.rows);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        std::vector<std::string> log = OrbitLog();
        ASSERT_EQ(log.size(), c.log.size() + 2) << log.front();
        for (std::size_t i = 0; i < c.log.size(); ++i) EXPECT_EQ(log[i], c.log[i]);
        EXPECT_EQ(log[c.log.size()].substr(0, 13), "merge ephems=");
        EXPECT_EQ(log.back(), c.file == empty ? "delete none" : "delete file");
        EXPECT_EQ(Objects(), "41|82\n");
        EXPECT_FALSE(ProgressShown());
    }
}

TEST_F(SatMerge, YesMeasuresTheMergedMarksAndAddsTheNewObject) {
    Start(FortyOne());
    Conf("A");
    frame->BtnNavigatorClick();
    Mezlar({42, "A042", "", 9.25, {{0, 14.5, 20.5}, {0, 18.5, 20.5}, {1, 15.5, 30.5}, {1, 19.5, 30.5}}});
    viewertest::DialogScript script;
    script.Do(&Cancel).Answer(mrYes);
    Merge({1, 2});
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    // The track handed to the program: number and name, the measured header, then the
    // merged marks in time order with the list's values, 0 for SNRpeak and Nan for no m_m.
    const std::string task = ReadAll(fake + ".tracks.task");
    EXPECT_NE(task.find("A042"), std::string::npos) << task;
    EXPECT_NE(task.find("<NUM>42</NUM>"), std::string::npos) << task;
    const std::string marks = ReadAll(fake + ".tracks.marks");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < marks.size();) {
        const std::size_t end = marks.find('\n', at);
        lines.push_back(marks.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 5u) << marks;
    EXPECT_EQ(lines[0], kMeasuredHead);
    const auto starts = [&](std::size_t i, const std::string& begin, const std::string& end) {
        EXPECT_EQ(lines[i].substr(0, begin.size()), begin) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - end.size()), end) << lines[i];
    };
    starts(1, "2\tS2\t2024-05-06\t21:30:00.000\t", "\t9.5\t0\t1");
    starts(2, "3\tS3\t2024-05-06\t21:30:00.000\t", "\tNan\t0\t1");
    starts(3, "2\tS2\t2024-05-06\t21:31:00.000\t", "\t9.5\t0\t1");
    starts(4, "3\tS3\t2024-05-06\t21:31:00.000\t", "\tNan\t0\t1");
    // The reference measurement was taken on the first frame.
    EXPECT_NE(ReadAll(fake + ".marks.task").find("step001.fits"), std::string::npos);
    // The data file starts with the list's own head lines.
    EXPECT_EQ(ReadAll(fake + ".tracks.datahead"), "v2\n" + sattest::kHead + "\n");

    EXPECT_EQ(Sqlite3(Db(), "select FN, FNBl, FQVTName, count(*) from Marks where FN = 42 group by FN"), "42|4|A042|4\n");
    EXPECT_EQ(Objects(), "42|86\n");
    ASSERT_EQ(frame->Grid1->rowCount(), 42);
    EXPECT_EQ(frame->RowId(41), 42);
    EXPECT_EQ(frame->Grid1->currentRow(), 41);
    EXPECT_TRUE(frame->BtnSave->isEnabled());
    EXPECT_FALSE(ProgressShown());
    // The source objects stay.
    EXPECT_EQ(Sqlite3(Db(), "select count(*) from Marks where FN in (2, 3)"), "4\n");
}

TEST_F(SatMerge, WithoutAMaskTheNameIs99AndAForeignHeaderAddsNothing) {
    Start(FortyOne());
    Conf("");
    frame->BtnNavigatorClick();
    std::string head = sattest::kHead;
    head.replace(head.find("QVTName"), 7, "Name");
    Mezlar({42, "99042", "", 9.25, {{0, 14.5, 20.5}, {0, 18.5, 20.5}, {1, 15.5, 30.5}, {1, 19.5, 30.5}}}, head);
    viewertest::DialogScript script;
    script.Do(&Cancel).Answer(mrYes).Answer(mrOk);
    Merge({1, 2});
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_NE(ReadAll(fake + ".tracks.task").find("99042"), std::string::npos);
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_NE(script.seen[1].text.find("Message: Invalid header of new object: !Fields[2].TxtName\nName <> QVTName"),
              std::string::npos)
        << script.seen[1].text;
    EXPECT_EQ(Objects(), "41|82\n");
    EXPECT_EQ(frame->Grid1->rowCount(), 41);
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(OrbitLog().back(), "delete none");
}

TEST_F(SatMerge, WithoutTheLibraryOrTheObservatoryTheMergeSaysSo) {
    Start(FortyOne());
    frame->BtnNavigatorClick();
    Conf("A", false);
    {
        viewertest::DialogScript script;
        script.Answer(mrOk);
        Merge({1, 2});
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_NE(script.seen[0].text.find("Message: undefined position observatory"), std::string::npos);
    }
    Conf("A");
    fs::remove(orbit);
    {
        viewertest::DialogScript script;
        script.Do(&Cancel).Answer(mrOk);
        Merge({1, 2});
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_NE(script.seen[0].text.find("Class name: EVastrelOrbit"), std::string::npos) << script.seen[0].text;
        EXPECT_NE(script.seen[0].text.find("Message: the orbit library is not found: " + orbit), std::string::npos)
            << script.seen[0].text;
    }
    EXPECT_EQ(Objects(), "41|82\n");
    EXPECT_FALSE(ProgressShown());
}

}  // namespace
