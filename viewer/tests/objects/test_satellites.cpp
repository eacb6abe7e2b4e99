// The satellite lists: import (texts trimmed by the list found by the system, kept by
// the catalogued one), legends whatever the locale, outlines, and the edits of whole
// objects (remove, reduce, name, NORAD), read back with the sqlite3 command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommaLocale.h"
#include "ListFixtures.h"
#include "TempDir.h"
#include "uKezStrConvert.h"

using objectstest::Sqlite3;

namespace {

// The events of the satellite lists, with their failures.
struct Events {
    // One entry for each event received, in the order of firing, as "Name" or "Name:failure text".
    // Comparing the whole vector therefore checks the order, the number of events and that none
    // carried a failure.
    std::vector<std::string> lines;
    void On(const TKezObjectsEventArgs& a) {
        static const char* names[] = {"Open", "Save", "Add", "Remove", "Reduce", "Edit", "Close", "Draw"};
        // The catalogue's open event is dealt with first because it is not part of the run of
        // events that the table below covers by offset.
        if (a.Event == evnSatelliteCatOpen) {
            lines.push_back(std::string("CatOpen") + (a.Failure ? std::string(":") + a.Failure->what() : ""));
            return;
        }
        // The names are found by offset from evnSatelliteQvtOpen, so their order must match that
        // of the enumeration up to evnSatelliteQvtDraw. An event inserted in that run shifts the
        // names after it; an offset outside 0..7 is logged as "other".
        const int i = a.Event - evnSatelliteQvtOpen;
        lines.push_back(std::string(i >= 0 && i < 8 ? names[i] : "other") + (a.Failure ? std::string(":") + a.Failure->what() : ""));
    }
    // The handlers are bound to this object, so it has to outlive the hub. That is why the tests
    // declare their Events before the TKezObjects.
    void Watch(TKezObjects& hub) {
        for (int e = evnSatelliteQvtOpen; e <= evnSatelliteQvtDraw; ++e)
            hub.Events.AddHandler(MakeObjectsHandler(&Events::On, this), static_cast<TKezObjectsEvent>(e));
        hub.Events.AddHandler(MakeObjectsHandler(&Events::On, this), evnSatelliteCatOpen);
    }
};

class Satellites : public liststest::SeriesTest {
protected:
    // The satellite tracks as the processing writes them, with NORAD numbers by object.
    std::string WriteSatQvt(const std::vector<liststest::Object>& objects, const std::vector<std::string>& norads = {}) {
        const std::string path = dir + TKezObjects::SatelliteQvtFile;
        auto tracks = Tracks(objects);
        // Numbers are paired with tracks by position, not by object number: {"11111", "", "22222"}
        // over kSats gives them to 7, 9 and 12. Tracks beyond the end of the shorter vector keep
        // the header that Tracks gave them.
        for (std::size_t i = 0; i < tracks.size() && i < norads.size(); ++i) tracks[i].Header.NORAD = norads[i];
        vastrelUtils::sListTrack(path, "", "", tracks, dir + "step001.fits", false, true, vastrelUtils::getHeadTrack());
        return path;
    }
    // Catalogued satellites: number, noradid and the pixel on one frame.
    struct Cat {
        int n;
        std::string noradid;
        // Zero-based frame index. It is not written as such: it picks the time of the row, and
        // that time is what ties the object to a frame.
        int frame;
        double x, y;
    };
    // Writes one observation per object, closed by a "---" line. The noradid goes out exactly as
    // given, so a test can put blanks in it and see whether the import keeps them.
    std::string WriteSatCat(const std::vector<Cat>& objects) {
        const std::string path = dir + TKezObjects::SatelliteCatFile;
        std::string text = "v2\n" + vastrelUtils::getHeadSAT() + "\n";
        for (const Cat& c : objects) {
            double ra = 0, de = 0;
            // The file holds sky coordinates, so the pixel is converted here. The import has to
            // turn it back, and the tests then compare positions in pixels again.
            Sky(c.x, c.y, ra, de);
            text += std::to_string(c.n) + "\t1\t" + DateToText(liststest::kMjd - 15018) + "\t" +
                    TimeToText(liststest::DayFraction(c.frame)) + "\t" + c.noradid + "\t" + FloatToStrDot(ra) +
                    "\t" + FloatToStrDot(de) + "\t1\n---\n";
        }
        orvextest::WriteAll(path, text);
        return path;
    }
    std::string Db(TKezObjectList* list) const { return list->DataBase->FileName(); }
    // Joins the table names in Link order with a blank after each one, hence the trailing blank in
    // the expected strings.
    std::string Tables(TKezMarkList* list) const {
        std::string all;
        for (int i = 0; i < list->Link.Count(); ++i) all += list->Link.GetItem(i).Text + " ";
        return all;
    }
    // The ids of an object's marks in file order.
    std::vector<int64_t> Ids(TKezMarkList* list, int n) const {
        std::vector<int64_t> ids;
        // Sorting by Fid gives the order in which the marks were read, so an index into the result
        // is also an index into the object's marks in kSats. An object without marks prints
        // nothing and yields an empty vector.
        std::string rows = Sqlite3(Db(list), "select Fid from Marks where FN = " + std::to_string(n) + " order by Fid");
        std::size_t at = 0;
        while (at < rows.size()) {
            const std::size_t end = rows.find('\n', at);
            ids.push_back(std::stoll(rows.substr(at, end - at)));
            at = end + 1;
        }
        return ids;
    }
};

// Object 7 crosses five frames; 12 has one mark on the first; 9 two marks.
const std::vector<liststest::Object> kSats = {
    {7, "SEVEN", 8.25, {{0, 40.5, 30.5}, {1, 60.5, 40.5}, {2, 80.5, 50.5}, {3, 100.5, 60.5}, {4, 120.5, 70.5}}},
    {9, "NINE", 9.0, {{0, 150.5, 100.5}, {1, 152.5, 104.5}}},
    {12, "ABC", 5.5, {{0, 100.5, 75.5}}}};

TEST_F(Satellites, ImportGivesLegendsWithAPointOutlinesAndTrimmedTexts) {
    MakeSeries(5);
    const std::string qvtFile = WriteSatQvt(kSats, {"11111", "", "22222"});
    // A name cell with blanks around it.
    std::string text = LoadTextFromFile(qvtFile);
    // The match is six characters long, tab to tab, and its replacement eight. The search goes on
    // from at + 9, beyond the widened cell, and covers every row of the object.
    for (std::size_t at = text.find("\tNINE\t"); at != std::string::npos; at = text.find("\tNINE\t", at + 9))
        text.replace(at, 6, "\t NINE \t");
    orvextest::WriteAll(qvtFile, text);
    // Object 31 lies on the first frame and 32 on the second, so the table of the first frame
    // shows one catalogued object with a position and one without.
    WriteSatCat({{31, " 25544 ", 0, 100.5, 75.5}, {32, "43013", 1, 20.5, 20.5}});
    Events events;
    TKezObjects hub;
    events.Watch(hub);
    // No list is opened by hand: activating a frame of the series makes the hub open both, the
    // tracks first and the catalogue after them.
    Step(0)->SetActive(true);
    ASSERT_EQ(events.lines, (std::vector<std::string>{"Open", "CatOpen"}));
    // The lists read again under a comma locale (the frames are loaded already).
    orvextest::TempDir locales;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(locales.str())) << orvextest::kNoCommaLocale;
    // Reading the lists again creates new frame tables and goes on with the numbering: the five
    // frames had Mark1 to Mark5 and now have Mark6 to Mark10.
    hub.ReopenAll();
    ASSERT_EQ(hub.SatelliteQvt->State, lsOpen);
    ASSERT_EQ(hub.SatelliteCat->State, lsOpen);
    const std::string qvt = Db(hub.SatelliteQvt);
    const std::string cat = Db(hub.SatelliteCat);

    EXPECT_EQ(Sqlite3(qvt, "select distinct FN, FQVTName, FNORAD from Marks order by FN"),
              "7|SEVEN|11111\n9|NINE|\n12|ABC|22222\n");
    // The angle brackets make leading and trailing blanks visible in the output, which is the
    // point here: the catalogued text keeps them, while NINE above has lost its own.
    EXPECT_EQ(Sqlite3(cat, "select FN, '<' || Fnoradid || '>' from Marks order by FN"), "31|< 25544 >\n32|<43013>\n");
    // The tables of the second reading.
    EXPECT_EQ(Tables(hub.SatelliteQvt), "Mark6 Mark7 Mark8 Mark9 Mark10 ");
    // The table is looked up by frame instead of being named, since the second reading has moved
    // the numbers on from Mark1.
    const std::string first = hub.SatelliteQvt->FitsTable(Step(0)), second = hub.SatelliteQvt->FitsTable(Step(1));
    // Object 32 has no mark on this first frame. Its row still carries the legend and the outline
    // around (20.5, 20.5), 9.5 to 31.5 widened to 8 and 32, but Fmx is null and prints as an empty
    // last field.
    const std::string catFirst = hub.SatelliteCat->FitsTable(Step(0));
    EXPECT_EQ(Sqlite3(qvt, "select FN, FLegendMax, FLegendMin from " + first + " order by FN"),
              "7|7: SEVEN (8.25)|7\n9|9: NINE (9.00)|9\n12|12: ABC (5.50)|12\n");
    // One mark: a square of half-size 19 div 2 + 1 = 10 around it; bounds one pixel out.
    EXPECT_EQ(Sqlite3(qvt, "select round(min(Ftx1, Ftx2, Ftx3, Ftx4), 2), round(max(Ftx1, Ftx2, Ftx3, Ftx4), 2), "
                           "round(min(Fty1, Fty2, Fty3, Fty4), 2), round(max(Fty1, Fty2, Fty3, Fty4), 2), Ftxmin, Ftxmax, Ftymin, Ftymax "
                           "from " + first + " where FN = 12"),
              "90.5|110.5|65.5|85.5|89|111|64|86\n");
    // On the second frame object 12 has no mark: no position, the outline stays.
    EXPECT_EQ(Sqlite3(qvt, "select Fmx is null, Ftxmin from " + second + " where FN = 12"), "1|89\n");
    // The catalogue: half-size 21 div 2 + 1 = 11, the legend of number and noradid.
    EXPECT_EQ(Sqlite3(cat, "select FN, FLegend, Ftxmin, Ftxmax, Ftymin, Ftymax, round(Fmx, 1) from " + catFirst + " order by FN"),
              "31|31:  25544 |88|112|63|87|100.5\n32|32: 43013|8|32|8|32|\n");
    // The locale holds for the whole process, so it is put back before the test goes on to save
    // and before other tests run.
    orvextest::RestoreCLocale();

    // The list found by the system saves its trimmed texts.
    hub.SatelliteQvt->SetDraw({9}, true);
    // Until this save the file still holds the blanks written above. SetDraw does not touch names,
    // so a clean NINE afterwards comes from the text trimmed at import.
    hub.SatelliteQvt->Save();
    EXPECT_EQ(LoadTextFromFile(qvtFile).find(" NINE "), std::string::npos);
    EXPECT_NE(LoadTextFromFile(qvtFile).find("\tNINE\t"), std::string::npos);
}

TEST_F(Satellites, LegendTextWritesAPointOrNan) {
    orvextest::TempDir locales;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(locales.str())) << orvextest::kNoCommaLocale;
    // Under a comma locale a plain conversion would give "5,50"; the legend must have a point and
    // two decimals all the same.
    EXPECT_EQ(TKezSatelliteQvt::LegendText(12, "ABC", TKezField(5.5)), "12: ABC (5.50)");
    EXPECT_EQ(TKezSatelliteQvt::LegendText(12, "ABC", TKezField()), "12: ABC (Nan)");
    // A null field and a NaN value take different paths into the text but must read the same,
    // "Nan".
    EXPECT_EQ(TKezSatelliteQvt::LegendText(12, "ABC", TKezField(std::nan(""))), "12: ABC (Nan)");
    orvextest::RestoreCLocale();
}

TEST_F(Satellites, ReduceKeepsTheObjectAndRebuildsItsRowInEveryFrameTable) {
    MakeSeries(5);
    WriteSatQvt(kSats);
    // Before the hub, which fires Close as it goes.
    Events events;
    TKezObjects hub;
    events.Watch(hub);
    Step(0)->SetActive(true);
    TKezSatelliteQvt* list = hub.SatelliteQvt;
    const std::string db = Db(list);
    // The five ids stand in frame order, so ids[3] and ids[4] are the marks at x 100.5 and 120.5.
    const std::vector<int64_t> ids = Ids(list, 7);
    ASSERT_EQ(ids.size(), 5u);
    // Opening the series has already logged events; clearing them leaves just those of the edit to
    // compare.
    events.lines.clear();
    // Drop the marks of the last two frames.
    list->DataReduce({ids[3], ids[4]});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Reduce"});
    EXPECT_EQ(list->State, lsChanged);
    // FNBl, the number of marks, is repeated on every row of an object. Dropping two of five must
    // rewrite it to 3 on the rows that stay, or the grouping would give more than one line.
    EXPECT_EQ(Sqlite3(db, "select FN, FNBl, count(*) from Marks where FN = 7 group by FN, FNBl"), "7|3|3\n");
    // Every frame table holds object 7 again, outlined over the three marks left: the
    // position on the first three frames, none on the last two.
    for (int t = 1; t <= 5; ++t) {
        SCOPED_TRACE(t);
        const std::string table = "Mark" + std::to_string(t);
        // The whole track reached x = 120.5 and the three marks left end at 80.5, so Ftxmax below
        // 115 shows that the outline was computed again. It must hold in the tables of frames 4
        // and 5 too, where the object no longer has a mark.
        EXPECT_EQ(Sqlite3(db, "select Ftxmax < 115, Ftymax < 85, Ftxmin < 40, Fmx is null from " + table + " where FN = 7"),
                  t <= 3 ? "1|1|1|0\n" : "1|1|1|1\n");
    }
    EXPECT_EQ(Sqlite3(db, "select round(Fmx, 1), round(Fmy, 1) from Mark3 where FN = 7"), "80.5|50.5\n");
    // The other objects are untouched.
    EXPECT_EQ(Sqlite3(db, "select FN, count(*) from Marks group by FN order by FN"), "7|3\n9|2\n12|1\n");
}

TEST_F(Satellites, ReduceOfEveryMarkRemovesTheObjectWithTwoEvents) {
    MakeSeries(3);
    WriteSatQvt(kSats);
    // Before the hub, which fires Close as it goes.
    Events events;
    TKezObjects hub;
    events.Watch(hub);
    Step(0)->SetActive(true);
    TKezSatelliteQvt* list = hub.SatelliteQvt;
    const std::string db = Db(list);
    events.lines.clear();
    // Passing all the ids of object 9 turns the reduction into a removal: Remove is fired first,
    // then the Reduce that was asked for.
    list->DataReduce(Ids(list, 9));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Remove", "Reduce"}));
    EXPECT_EQ(Sqlite3(db, "select count(*) from Marks where FN = 9"), "0\n");
    // Object 9 has no mark on the third frame, yet it had a row there for its outline, so that
    // table must be cleared as well.
    for (const char* t : {"Mark1", "Mark2", "Mark3"})
        EXPECT_EQ(Sqlite3(db, std::string("select count(*) from ") + t + " where FN = 9"), "0\n") << t;

    events.lines.clear();
    // Two objects go in one call and fire one Remove, whatever the order of the numbers or how
    // many marks they have.
    list->RemoveObjects({12, 7});
    EXPECT_EQ(events.lines, std::vector<std::string>{"Remove"});
    EXPECT_EQ(Sqlite3(db, "select count(*) from Marks"), "0\n");
    EXPECT_EQ(Sqlite3(db, "select count(*) from Mark2"), "0\n");
}

TEST_F(Satellites, RefusedReductionsChangeNothing) {
    MakeSeries(3);
    WriteSatQvt(kSats);
    // Before the hub, which fires Close as it goes.
    Events events;
    TKezObjects hub;
    events.Watch(hub);
    Step(0)->SetActive(true);
    TKezSatelliteQvt* list = hub.SatelliteQvt;
    const std::string db = Db(list);
    const std::vector<int64_t> seven = Ids(list, 7), nine = Ids(list, 9);
    // The full contents of Marks and of one frame table are kept as text, so a partial deletion, a
    // changed count or a rebuilt outline would show in the comparison.
    const std::string before = Sqlite3(db, "select * from Marks order by Fid") + Sqlite3(db, "select * from Mark1");
    struct Case {
        const char* what;
        std::vector<int64_t> ids;
    };
    // The first three cases hold a valid id of object 7 next to the one that spoils the call. A
    // reduction is taken whole or not at all, so that valid mark must stay too.
    const Case cases[] = {{"ids of two objects", {seven[0], nine[0]}},
                          {"a repeated id", {seven[0], seven[0]}},
                          {"an id that does not exist", {seven[0], 99999}},
                          {"only missing ids", {99998}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.lines.clear();
        list->DataReduce(c.ids);
        // In a list of the hub the refusal arrives as a Reduce event carrying a failure, and the
        // call returns normally. The state stays lsOpen because nothing was modified.
        EXPECT_EQ(events.lines, std::vector<std::string>{"Reduce:TKezSatelliteQvt.DataReduce"});
        EXPECT_EQ(list->State, lsOpen);
        EXPECT_EQ(Sqlite3(db, "select * from Marks order by Fid") + Sqlite3(db, "select * from Mark1"), before);
    }
    // Empty lists do nothing and fire nothing.
    events.lines.clear();
    list->DataReduce({});
    list->RemoveObjects({});
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(list->State, lsOpen);
}

TEST_F(Satellites, NamesAndNoradNumbersGoInAsTheyAreTrimmed) {
    MakeSeries(3);
    WriteSatQvt(kSats, {"11111", "", "22222"});
    // Before the hub, which fires Close as it goes.
    Events events;
    TKezObjects hub;
    events.Watch(hub);
    Step(0)->SetActive(true);
    TKezSatelliteQvt* list = hub.SatelliteQvt;
    const std::string db = Db(list);
    events.lines.clear();
    // Put straight into a statement, this text would close the string and drop Marks. It has to
    // come back from the column character for character.
    const std::string quoted = "O'Brien'); drop table Marks; --";
    list->SetQVTName(7, "  " + quoted + "\t ");
    EXPECT_EQ(Sqlite3(db, "select distinct FQVTName from Marks where FN = 7"), quoted + "\n");
    // The name is part of FLegendMax, so a new name must reach the legend in the tables of all
    // three frames, with the number and the 8.25 unchanged.
    for (const char* t : {"Mark1", "Mark2", "Mark3"})
        EXPECT_EQ(Sqlite3(db, std::string("select FLegendMax from ") + t + " where FN = 7"), "7: " + quoted + " (8.25)\n")
            << t;
    // A tab inside the name is taken out, not replaced by a blank: the file separates its cells
    // with tabs, and one left in a name would shift the cells after it.
    list->SetQVTName(9, "A\tB");
    EXPECT_EQ(Sqlite3(db, "select distinct FQVTName from Marks where FN = 9"), "AB\n");
    // Taken after both renamings, so the comparison further down concerns the NORAD edits alone;
    // the number does not appear in the legend.
    const std::string legends = Sqlite3(db, "select FLegendMax from Mark1 order by FN");
    list->SetNorad(12, "   ");
    // With SQLite, joining text to a null gives null, which would print as an empty line. "<>"
    // therefore shows that blanks are stored as an empty text, not as null.
    EXPECT_EQ(Sqlite3(db, "select distinct '<' || FNORAD || '>' from Marks where FN = 12"), "<>\n");
    list->SetNorad(9, " 12345' or 1=1 ");
    EXPECT_EQ(Sqlite3(db, "select distinct FNORAD from Marks where FN = 9"), "12345' or 1=1\n");
    EXPECT_EQ(Sqlite3(db, "select distinct FNORAD from Marks where FN = 7"), "11111\n");
    EXPECT_EQ(Sqlite3(db, "select FLegendMax from Mark1 order by FN"), legends);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Edit", "Edit", "Edit", "Edit"}));
    EXPECT_EQ(list->State, lsChanged);
}

TEST_F(Satellites, APrivateListThrowsItsFailures) {
    MakeSeries(2);
    const std::string file = WriteSatQvt(kSats);
    // This list belongs to no hub, so no handler is there to receive a failure; the same refusal
    // that a hub list reports as an event is thrown to the caller.
    TKezSatelliteQvt* list = new TKezSatelliteQvt(nullptr);
    list->Open(file);
    ASSERT_EQ(list->State, lsOpen);
    try {
        // Ids are given in file order: object 7 has 1 to 5 and object 9 has 6 and 7, so this pair
        // spans two objects and is refused.
        list->DataReduce({1, 6});
        ADD_FAILURE() << "no failure";
    } catch (const EKezObjException& e) {
        EXPECT_STREQ(e.what(), "TKezSatelliteQvt.DataReduce");
    }
    // The list stays usable after the exception. Two of the five marks of object 7 go; all five
    // were loaded although the series has two frames, as Marks does not depend on the frames.
    list->DataReduce({1, 2});
    EXPECT_EQ(Sqlite3(list->DataBase->FileName(), "select FN, FNBl, count(*) from Marks group by FN order by FN"),
              "7|3|3\n9|2|2\n12|1|1\n");
    list->Release();
}

TEST_F(Satellites, FindFitsWithMarkFromTheLastFrameReachesTheFirst) {
    MakeSeries(5);
    WriteSatQvt(kSats);
    WriteSatCat({{31, "25544", 0, 100.5, 75.5}});
    TKezObjects hub;
    // The search starts from the active frame. From the last one it must get to the first to find
    // objects 12 and 31, while object 7 has a mark on the active frame itself, which is returned.
    Step(4)->SetActive(true);
    EXPECT_EQ(hub.SatelliteQvt->FindFitsWithMark(12), Step(0));
    EXPECT_EQ(hub.SatelliteCat->FindFitsWithMark(31), Step(0));
    EXPECT_EQ(hub.SatelliteQvt->FindFitsWithMark(7), Step(4));
}

}  // namespace
