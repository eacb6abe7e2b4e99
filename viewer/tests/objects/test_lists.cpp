// The asteroid and variable-star lists: import of list files into "Marks" and the frame
// tables (read back with the sqlite3 command), the refused files and rows with their
// messages, and saving (checked line by line and by an independent reader in Python).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ListFixtures.h"
#include "uKezLanguage.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;

namespace {

// The failures that reach the hub's events.
struct Failures {
    // One entry for each event that arrives, with "ok" for an event without a failure, so the size
    // tells how often the hub fired as well as what went wrong.
    std::vector<std::string> lines;
    void On(const TKezObjectsEventArgs& a) {
        lines.push_back(std::string(a.Failure ? a.Failure->what() : "ok"));
    }
};

// Db gives the path of a list's own database file, so the tests can query it with the sqlite3
// command while the list is still open.
class Lists : public liststest::SeriesTest {
protected:
    std::string Db(TKezObjectList* list) const { return list->DataBase->FileName(); }
    std::string Text(const std::string& path) const { return LoadTextFromFile(path); }
};

// Each mark is {frame, x, y} with frames counted from 0, while the frame tables count from 1: the
// mark {2, 68.5, 54.2} is read back from Mark3.
const std::vector<liststest::Object> kTwoAsteroids = {
    {1, "2019 AB", 18.25, {{0, 60.5, 50.2}, {1, 64.5, 52.2}, {2, 68.5, 54.2}}},
    // No mark on the third frame: a null position there.
    {2, "K19A01B", 19.5, {{0, 120.0, 90.0}, {1, 121.0, 92.0}}}};

TEST_F(Lists, ImportFromTheWritersMakesMarksAndOneTableForEachStepFrameWithTimeAndPlate) {
    // The plain frames come first, so frames[0] to frames[2] are complete, frames[3] has no time,
    // frames[4] no plate and frames[5] is the RAW one. The checks by index below rely on this
    // order.
    MakeSeries(3, {"nodate", "noplate", "raw"});
    WriteQvt(kTwoAsteroids);
    WriteMpc(kTwoAsteroids);
    WriteVsx({{7, "V Ori", 100.4, 50.9}, {8, "AB Ori", 30.0, 20.0}});
    TKezObjects hub;
    // Activating a frame is what opens the hub's lists, so the files must be written before this
    // line.
    Step(0)->SetActive(true);
    for (TKezMarkList* list : std::vector<TKezMarkList*>{hub.AsteroidQvt, hub.AsteroidMpc, hub.StarVsx})
        ASSERT_EQ(list->State, lsOpen) << list->ClassName();

    // "Marks": Fid first, then one column per header field with its SQL type.
    const std::string qvt = Db(hub.AsteroidQvt);
    // The limit keeps the expected text to Fid and the first fifteen header fields; the full
    // number of columns is checked on its own below.
    const std::string columns = Sqlite3(qvt, "select name || ':' || type from pragma_table_info('Marks') limit 16");
    EXPECT_EQ(columns,
              "Fid:INTEGER\nFN:INTEGER\nFNBl:INTEGER\nFQVTName:TEXT\nFdate:REAL\nFtime:REAL\nFmjd:REAL\nFRA:REAL\n"
              "FDE:REAL\nFm:REAL\nFm_m:REAL\nFm_rms:REAL\nFmInstr:REAL\nFmInstr1000:REAL\nFm_MPC:REAL\n"
              "FMPCChecker:TEXT\n");
    EXPECT_EQ(Sqlite3(qvt, "select count(*) from pragma_table_info('Marks')"), "63\n");
    // Dates are whole days and times are fractions of a day: 45418 is 2024-05-06, and 77400
    // seconds are 21:30:00, with the next marks 60 seconds apart. Ordering by Fid gives the rows
    // in the order of the file. FNBl is 3 for the first object and 2 for the second, the number of
    // marks of each.
    EXPECT_EQ(Sqlite3(qvt, "select FN, FNBl, FQVTName, Fdate, round(Ftime * 86400, 3), FDraw from Marks order by Fid"),
              "1|3|2019 AB|45418.0|77400.0|1\n1|3|2019 AB|45418.0|77460.0|1\n1|3|2019 AB|45418.0|77520.0|1\n"
              "2|2|K19A01B|45418.0|77400.0|1\n2|2|K19A01B|45418.0|77460.0|1\n");
    // Three frame tables: the frame without time, the one without plate and the RAW frame
    // have none.
    const std::string indexes = "select name from sqlite_master where type = 'index' order by name";
    EXPECT_EQ(Sqlite3(qvt, "select name from sqlite_master where type = 'table' and name like 'Mark%' order by name"),
              "Mark1\nMark2\nMark3\nMarks\n");
    // The names are built in the order the query sorts them: within a table ftxmax comes before
    // ftxmin and "_ind" before "_key", and the capital M of the frame tables sorts before the
    // small m of the two indexes on "Marks".
    std::string expected = "";
    for (const char* t : {"Mark1", "Mark2", "Mark3"})
        for (const char* i : {"_ind_ftxmax", "_ind_ftxmin", "_ind_ftymax", "_ind_ftymin", "_key_fn"})
            expected += std::string(t) + i + "\n";
    EXPECT_EQ(Sqlite3(qvt, indexes), expected + "marks_ind_fn\nmarks_key_fid\n");
    // FN is the primary key here, unlike in "Marks", where an object has a row for each mark. A
    // frame table therefore holds one row per object, with the four outline corners, their bounds
    // and the position on that frame.
    EXPECT_EQ(Sqlite3(qvt, "select name || ':' || type || ':' || pk || ':' || \"notnull\" from pragma_table_info('Mark1')"),
              "FN:INTEGER:1:1\nFDraw:INTEGER:0:0\nFLegendMax:TEXT:0:0\nFLegendMin:TEXT:0:0\nFtx1:REAL:0:0\n"
              "Fty1:REAL:0:0\nFtx2:REAL:0:0\nFty2:REAL:0:0\nFtx3:REAL:0:0\nFty3:REAL:0:0\nFtx4:REAL:0:0\n"
              "Fty4:REAL:0:0\nFtxmin:INTEGER:0:0\nFtymin:INTEGER:0:0\nFtxmax:INTEGER:0:0\nFtymax:INTEGER:0:0\n"
              "Fmx:REAL:0:0\nFmy:REAL:0:0\n");
    // The position on each frame is the mark at its time (to the writer's six decimals of
    // a degree); object 2 has none on the third frame.
    EXPECT_EQ(Sqlite3(qvt, "select FN, FLegendMax, FLegendMin, round(Fmx, 1), round(Fmy, 1) from Mark1 order by FN"),
              "1|1: 2019 AB (18.25)|1|60.5|50.2\n2|2: K19A01B (19.50)|2|120.0|90.0\n");
    EXPECT_EQ(Sqlite3(qvt, "select FN, round(Fmx, 1), round(Fmy, 1) from Mark3 order by FN"), "1|68.5|54.2\n2||\n");
    // The sqlite3 command prints a null as nothing, just like an empty text, so the "2||" above
    // does not settle which it is; this query does.
    EXPECT_EQ(Sqlite3(qvt, "select FN from Mark3 where Fmx is null and Fmy is null"), "2\n");
    // The outline (margin 7) holds the whole track on every frame.
    EXPECT_EQ(Sqlite3(qvt, "select Ftxmin <= 53 and Ftxmax >= 76 and Ftymin <= 43 and Ftymax >= 61 from Mark3 where FN = 1"),
              "1\n");

    const std::string mpc = Db(hub.AsteroidMpc);
    EXPECT_EQ(Sqlite3(mpc, "select name || ':' || type from pragma_table_info('Marks')"),
              "Fid:INTEGER\nFN:INTEGER\nFNBl:INTEGER\nFdate:REAL\nFtime:REAL\nFName:TEXT\nFRA:REAL\nFDE:REAL\n"
              "Fm:REAL\nFNEORatio:REAL\nFDraw:INTEGER\n");
    // This list has a single legend and no outline corners, only the bounds of its square, so its
    // frame tables lack the Ftx1 to Fty4 columns of the other asteroid list.
    EXPECT_EQ(Sqlite3(mpc, "select name from pragma_table_info('Mark1')"),
              "FN\nFDraw\nFLegend\nFtxmin\nFtymin\nFtxmax\nFtymax\nFmx\nFmy\n");
    // Both legends read 17.50, not the 18.25 and 19.50 of kTwoAsteroids. Object 2 keeps its row
    // and its legend on the third frame although it has no position there.
    EXPECT_EQ(Sqlite3(mpc, "select FLegend, round(Fmx, 1) from Mark3 order by FN"),
              "1: 2019 AB (17.50)|68.5\n2: K19A01B (17.50)|\n");
    EXPECT_EQ(Sqlite3(mpc, indexes), expected + "marks_ind_fn\nmarks_key_fid\n");

    // VSX: every STEP frame with a plate, the one without time included.
    const std::string vsx = Db(hub.StarVsx);
    // In LIKE the underscore stands for exactly one character, so 'Mark_' also matches "Marks",
    // which has to be left out by name. The four left are the three complete frames and the one
    // without time.
    EXPECT_EQ(Sqlite3(vsx, "select count(*) from sqlite_master where type = 'table' and name like 'Mark_' and name <> 'Marks'"), "4\n");
    EXPECT_FALSE(hub.StarVsx->FitsTable(frames[3]).empty()) << "the STEP frame without time";
    EXPECT_TRUE(hub.StarVsx->FitsTable(frames[4]).empty()) << "the STEP frame without plate";
    EXPECT_TRUE(hub.StarVsx->FitsTable(frames[5]).empty()) << "the RAW frame";
    EXPECT_TRUE(hub.AsteroidQvt->FitsTable(frames[3]).empty());
    // The name is asked of the list, since the number in it depends on which frames have tables
    // and not on the index in frames.
    const std::string t = hub.StarVsx->FitsTable(frames[3]);
    EXPECT_EQ(Sqlite3(vsx, "select FN, FLegend, round(Fmx, 3), round(Fmy, 3) from " + t + " order by FN"),
              "7|7: V Ori|100.4|50.9\n8|8: AB Ori|30.0|20.0\n");
    // x, y widened by 8, truncated, one pixel out.
    EXPECT_EQ(Sqlite3(vsx, "select Ftxmin, Ftymin, Ftxmax, Ftymax from " + t + " where FN = 7"), "91|41|109|59\n");

    // A frame made later gets its table; a freed one loses it.
    const std::string later = viewertest::WriteFrame(dir, "step004.fits", [] {
        viewertest::FrameSpec s = viewertest::At(180, liststest::kWidth, liststest::kHeight);
        s.withPlate = true;
        s.plate = orvextest::QvtPlate(150, 30, 2.0, 0, liststest::kWidth, liststest::kHeight);
        return s;
    }());
    TKezFits* fourth = survey.AddFits(later);
    const std::string fourthTable = hub.AsteroidQvt->FitsTable(fourth);
    ASSERT_EQ(fourthTable, "Mark4");
    // Neither object has a mark at this frame's time, yet both get a row with a null position.
    EXPECT_EQ(Sqlite3(qvt, "select FN, Fmx is null from Mark4 order by FN"), "1|1\n2|1\n");
    // Releasing the frame drops its table from the open database at once. The pointer must not be
    // used after this; only the table name kept in fourthTable stays valid.
    fourth->Release();
    EXPECT_EQ(Sqlite3(qvt, "select count(*) from sqlite_master where name = 'Mark4'"), "0\n");
    EXPECT_EQ(hub.AsteroidQvt->Link.Count(), 3);
}

// A minimal list of the asteroids found by the system, by hand.
const std::string kQvtHead =
    "N:Int\tNBl:Int\tQVTName:Text\tdate:Date\ttime:Time\tRA:Float:deg\tDE:Float:deg\tm:Float\tm_m:Float\t"
    "MPCChecker:Text\tNEORatio:Float\tTrMade:Text\tMPC_RMS:Float\tDraw:Bool";

// Gives the fourteen cells of kQvtHead in its order, without a line end. The cells that the cases
// vary are N (column 0), date (3), time (4), RA (5), DE (6) and m (7); the empty one is
// MPCChecker.
std::string QvtRow(const std::string& n, const std::string& date, const std::string& time, const std::string& ra,
                   const std::string& de, const std::string& m) {
    return n + "\t1\tA0001\t" + date + "\t" + time + "\t" + ra + "\t" + de + "\t" + m + "\t18.1\t\t0.5\tSTROB\t0.3\t1";
}

TEST_F(Lists, RefusedFilesAndRowsSayWhatAndWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // empty: the file opens
    };
    const std::string ok = QvtRow("1", "2021-03-05", "12:00:00", "10.5", "20.5", "17");
    const std::string head = "v2\n" + kQvtHead + "\n";
    // Columns count from 0 but rows count from 1 and include the version and the header, so the
    // first data row is row 3. That is why at3 can fix the row.
    const std::string invalid = "TKezAsteroidQvt.InsertMark: invalid value <%s>, row = 3, column (\"column_name\") = %d (\"%s\")";
    const auto at3 = [&](const char* cell, int column, const char* name) {
        return Format(invalid, {cell, column, name});
    };
    // The 14 characters are the tab and "MPC_RMS:Float", so the header stays well formed and lacks
    // just this one field.
    std::string noRms = kQvtHead;
    noRms.replace(noRms.find("\tMPC_RMS:Float"), 14, "");
    // A bad value gives two lines, first the reason from the conversion and then the place from
    // InsertMark. The limits show in the pairs: RA takes 0 but not 360, DE takes -90 but not 90.5.
    // A line with one non-empty cell is passed over, while an empty line is an error, and skipped
    // lines do not end the import.
    const Case cases[] = {
        {"no MPC_RMS:Float", "v2\n" + noRms + "\n",
         "TKezFileHead.Test: field <MPC_RMS:Float> not found or is not the correct type"},
        {"RA:Float:deg satisfies RA:Float", head + ok + "\n", ""},
        {"a row one cell short on line 5", head + ok + "\n" + ok + "\n" + ok.substr(0, ok.rfind('\t')) + "\n",
         "TKezAsteroidQvt.InsertMark: incorrect number of elements in a row 5"},
        {"an empty line", head + ok + "\n\n" + ok + "\n",
         "TKezAsteroidQvt.InsertMark: incorrect number of elements in a row 4"},
        {"separators and other one-cell lines are skipped", head + ok + "\n---\nnote\n" + ok + "\n", ""},
        {"NaN in m is null", head + QvtRow("1", "2021-03-05", "12:00:00", "10.5", "20.5", "nan") + "\n", ""},
        {"NaN in RA", head + QvtRow("1", "2021-03-05", "12:00:00", "NaN", "20.5", "17") + "\n",
         "Value is not defined: RA\n" + at3("NaN", 5, "RA")},
        {"NaN in N", head + QvtRow("NAN", "2021-03-05", "12:00:00", "1", "20.5", "17") + "\n",
         "Value is not defined: N\n" + at3("NAN", 0, "N")},
        {"RA 360", head + QvtRow("1", "2021-03-05", "12:00:00", "360", "20.5", "17") + "\n",
         "Incorrect value: Ra\n" + at3("360", 5, "RA")},
        {"DE 90.5", head + QvtRow("1", "2021-03-05", "12:00:00", "10", "90.5", "17") + "\n",
         "Incorrect value: De\n" + at3("90.5", 6, "DE")},
        {"RA 0 and DE -90", head + QvtRow("1", "2021-03-05", "12:00:00", "0", "-90", "17") + "\n", ""},
        {"date 2021-3-05", head + QvtRow("1", "2021-3-05", "12:00:00", "10", "20", "17") + "\n",
         "Incorrect value: date\n" + at3("2021-3-05", 3, "date")},
        {"a number that is none", head + QvtRow("1x", "2021-03-05", "12:00:00", "10", "20", "17") + "\n",
         "'1x' is not a valid integer\n" + at3("1x", 0, "N")},
        {"no header", "v2\n", "TKezFileHead.Buid: an empty header"},
    };
    MakeSeries(1);
    const std::string path = dir + "list.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvextest::WriteAll(path, c.text);
        // Without a hub the list throws from Open straight to the caller, which the catch below
        // needs; a list owned by a hub reports through an event instead. A new list for each case
        // keeps one failure from colouring the next.
        TKezAsteroidQvt* list = new TKezAsteroidQvt(nullptr);
        try {
            list->Open(path);
            // Reached only when Open did not throw, so a case that expects a message fails here.
            EXPECT_EQ(c.message, "") << "opened";
            EXPECT_EQ(list->State, lsOpen);
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
            // A refused file must leave the list as if it had never been opened: closed, with no
            // file name, no header fields and no database on disk.
            EXPECT_EQ(list->State, lsClosed);
            EXPECT_EQ(list->FileName, "");
            EXPECT_EQ(list->Head.FieldCount(), 0);
            EXPECT_FALSE(fs::exists(list->DataBase->FileName())) << "a failed open deletes the database";
        }
        list->Release();
    }

    // VSX: no line is skipped, and a star number twice fails the frame table.
    const std::string vsxHead = "v2\n" + vastrelUtils::getHeadVSX() + "\n";
    const std::string star = "7\tVSX\tV Ori\tx\t83.5\t-5.5\t1\t2\tOri\tEA\t1.2\t10-11\t1\n";
    orvextest::WriteAll(path, vsxHead + star + "---\n");
    TKezStarVsx* vsx = new TKezStarVsx(nullptr);
    try {
        vsx->Open(path);
        ADD_FAILURE() << "a VSX list with a separator opened";
    } catch (const EKezObjException& e) {
        EXPECT_STREQ(e.what(), "TKezStarVsx.InsertMark: incorrect number of elements in a row 4");
    }
    // A NaN date or time in a VSX list is null; NaN in RA is refused.
    orvextest::WriteAll(path, "v2\n" + vastrelUtils::getHeadVSX() + "\tdate:Date\n" +
                                  star.substr(0, star.size() - 1) + "\tNaN\n");
    // The date column is added at the end of the header, and the star's line end is cut off so
    // that "NaN" becomes its last cell. The same list object opens again after the failure above.
    vsx->Open(path);
    EXPECT_EQ(Sqlite3(vsx->DataBase->FileName(), "select Fdate is null from Marks"), "1\n");
    orvextest::WriteAll(path, vsxHead + "7\tVSX\tV Ori\tx\tNaN\t-5.5\t1\t2\tOri\tEA\t1.2\t10-11\t1\n");
    EXPECT_THROW(vsx->Open(path), EKezStrConvert);
    vsx->Release();

    // Owned lists: the failure travels with the Open event and the list stays closed.
    TKezObjects hub;
    Failures failures;
    // The handler has to be in place before the frame is activated, because that is when the list
    // opens and the event fires.
    hub.Events.AddHandler(MakeObjectsHandler(&Failures::On, &failures), evnStarVsxOpen);
    // Both rows carry the number 7. "Marks" is keyed by Fid and the repeat shows only in the frame
    // table, where FN must be unique, so the failure comes after the rows have been read.
    WriteVsx({{7, "V Ori", 100.4, 50.9}, {7, "V Ori again", 30, 20}});
    Step(0)->SetActive(true);
    ASSERT_EQ(failures.lines.size(), 1u);
    EXPECT_NE(failures.lines[0].find("UNIQUE constraint failed"), std::string::npos) << failures.lines[0];
    EXPECT_EQ(hub.StarVsx->State, lsClosed);
    EXPECT_EQ(hub.StarVsx->Link.Count(), 0);
    // The hub was made first and so outlives failures; the handler is removed while the object it
    // points to still exists.
    hub.Events.RemoveHandler(MakeObjectsHandler(&Failures::On, &failures), evnStarVsxOpen);
}

TEST_F(Lists, SaveWritesCanonicalRowsInFileOrderAndOnlyWhenChanged) {
    MakeSeries(1);
    const std::string path = dir + TKezObjects::AsteroidQvtFile;
    // Objects A, B, A without separators, times with one and four decimals, a NaN m.
    const std::string text = " v2 \n" + kQvtHead + "\n" +
                             QvtRow("1", "2021-03-05", "12:34:56.7", "10.5", "20.25", "17.125") + "\n" +
                             QvtRow("2", "2021-03-05", "12:34:56.7891", "10.50000", "-20.5", "nan") + "\n" +
                             QvtRow("1", "2021-03-06", "00:00:00", "359.5", "0", "18") + "\n";
    orvextest::WriteAll(path, text);
    TKezObjects hub;
    Failures saves;
    hub.Events.AddHandler(MakeObjectsHandler(&Failures::On, &saves), evnAsteroidQvtSave);
    Step(0)->SetActive(true);
    ASSERT_EQ(hub.AsteroidQvt->State, lsOpen);
    EXPECT_EQ(hub.AsteroidQvt->Head.Version, "v2");
    // Unchanged: nothing written, nothing fired.
    hub.SaveAll();
    // The text has spaces around "v2" and times that are not in the saved form, so even a rewrite
    // with the same data would show here.
    EXPECT_EQ(Text(path), text);
    EXPECT_EQ(saves.lines.size(), 0u);

    hub.AsteroidQvt->SetDraw({2}, false);
    EXPECT_EQ(hub.AsteroidQvt->State, lsChanged);
    EXPECT_TRUE(hub.Modified());
    hub.SaveAll();
    EXPECT_EQ(saves.lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(hub.AsteroidQvt->State, lsOpen);
    const std::string tail = "\t18.1\t\t0.5\tSTROB\t0.3\t";
    // The rows keep the order A, B, A and are not gathered by object: a separator follows each run
    // of one number, the last run too. Times come out with three decimals (56.7 as 56.700, 56.7891
    // as 56.789), 10.50000 as 10.5 and the null m as "Nan". Only object 2 ends in 0.
    EXPECT_EQ(Text(path), "v2\n" + kQvtHead + "\n" +
                              "1\t1\tA0001\t2021-03-05\t12:34:56.700\t10.5\t20.25\t17.125" + tail + "1\n---\n" +
                              "2\t1\tA0001\t2021-03-05\t12:34:56.789\t10.5\t-20.5\tNan" + tail + "0\n---\n" +
                              "1\t1\tA0001\t2021-03-06\t00:00:00.000\t359.5\t0\t18" + tail + "1\n---\n");
    EXPECT_EQ(liststest::CheckList(path, true), "ok\n");
    // Nothing but the list is left in its folder.
    EXPECT_EQ(objectstest::FilesOf(dir + "vastrel/data/", ""), std::vector<std::string>{"obj-asteroids-qvt.txt"});

    // The same file read again and saved gives the same text.
    const std::string once = Text(path);
    hub.AsteroidQvt->Open(path);
    // Object 2 is hidden in the file already, so this sets the flag to the value it has and the
    // saved text must come out the same.
    hub.AsteroidQvt->SetDraw({2}, false);
    hub.AsteroidQvt->Save();
    EXPECT_EQ(Text(path), once);
    hub.Events.RemoveHandler(MakeObjectsHandler(&Failures::On, &saves), evnAsteroidQvtSave);
}

TEST_F(Lists, SavedFilesOfEveryKindReadBackSound) {
    MakeSeries(3);
    const std::string qvt = WriteQvt(kTwoAsteroids);
    const std::string mpc = WriteMpc(kTwoAsteroids);
    const std::string vsx = WriteVsx({{7, "V Ori", 100.4, 50.9}, {8, "AB Ori", 30.0, 20.0}});
    TKezObjects hub;
    Step(0)->SetActive(true);
    for (TKezMarkList* list : std::vector<TKezMarkList*>{hub.AsteroidQvt, hub.AsteroidMpc, hub.StarVsx}) {
        SCOPED_TRACE(list->ClassName());
        ASSERT_EQ(list->State, lsOpen);
        // One set serves all three lists: 1 is found only in the asteroid lists and 8 only among
        // the stars. Numbers that a list does not hold are passed over without an error.
        list->SetDraw({1, 8}, false);
    }
    hub.SaveAll();
    EXPECT_FALSE(hub.Modified());
    EXPECT_EQ(liststest::CheckList(qvt, true), "ok\n");
    EXPECT_EQ(liststest::CheckList(mpc, true), "ok\n");
    EXPECT_EQ(liststest::CheckList(vsx, false), "ok\n");
    const std::string vsxText = Text(vsx);
    EXPECT_EQ(vsxText.find("---"), std::string::npos);
    // The line end before the 8 ties the match to the start of a row.
    EXPECT_NE(vsxText.find("\n8\tVSX\tAB Ori\t"), std::string::npos);
    // Star 8 is the last row and Draw the last column, so the file's final cell is its flag.
    EXPECT_EQ(vsxText.substr(vsxText.size() - 2), "0\n") << "star 8 hidden";
    // Every column of the writer's files comes back, the draw flags with the change.
    hub.ReopenAll();
    EXPECT_EQ(Sqlite3(Db(hub.AsteroidQvt), "select FN, count(*), min(FDraw) from Marks group by FN"), "1|3|0\n2|2|1\n");
    EXPECT_EQ(Sqlite3(Db(hub.AsteroidQvt), "select count(*) from pragma_table_info('Marks')"), "63\n");
    EXPECT_EQ(Sqlite3(Db(hub.StarVsx), "select FN, FDraw from Marks order by Fid"), "7|1\n8|0\n");
}

TEST_F(Lists, AFailedSaveKeepsTheListChangedAndLeavesNothingBehind) {
    MakeSeries(1);
    const std::string path = WriteMpc(kTwoAsteroids);
    TKezObjects hub;
    Failures saves;
    hub.Events.AddHandler(MakeObjectsHandler(&Failures::On, &saves), evnAsteroidMpcSave);
    Step(0)->SetActive(true);
    // Only a changed list is written, so without this SaveAll would not try and no event would
    // come.
    hub.AsteroidMpc->SetDraw({1}, false);
    // A folder where the file was: no write can replace it, not even root's.
    fs::remove(path);
    fs::create_directory(path);
    // The file inside keeps the folder from being removed as an empty one, and shows afterwards
    // that the failed save did not touch its contents.
    orvextest::WriteAll(path + "/keep", "x");
    hub.SaveAll();
    ASSERT_EQ(saves.lines.size(), 1u);
    EXPECT_NE(saves.lines[0].find("Unable to write file \"" + path + "\""), std::string::npos) << saves.lines[0];
    // The state stays changed after the failure, so the edit is not lost and a later SaveAll tries
    // again.
    EXPECT_EQ(hub.AsteroidMpc->State, lsChanged);
    EXPECT_TRUE(hub.Modified());
    EXPECT_TRUE(fs::is_directory(path));
    // The "x" was written without a line end, and the text read back has one.
    EXPECT_EQ(Text(path + "/keep"), "x\n");
    // The folder standing at the list's path is the sole entry, so the failed save left no
    // temporary file beside it.
    EXPECT_EQ(objectstest::FilesOf(dir + "vastrel/data/", ""), std::vector<std::string>{"obj-asteroids-mpc.txt"});
    // Once the way is free the same list saves.
    fs::remove_all(path);
    // No reopening and no new edit: the list still holds its rows and its changed state, and that
    // is enough to write the whole file anew.
    hub.SaveAll();
    EXPECT_EQ(saves.lines.back(), "ok");
    EXPECT_FALSE(hub.Modified());
    EXPECT_EQ(liststest::CheckList(path, true), "ok\n");
    hub.Events.RemoveHandler(MakeObjectsHandler(&Failures::On, &saves), evnAsteroidMpcSave);
}

}  // namespace
