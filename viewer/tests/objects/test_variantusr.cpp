// The user marks list over overlay files written by the processing's overlay writer or
// by hand: what a file's lines load as, how they are written back, tables and indexes as
// the sqlite3 command sees them, cancelling, failures, and what is drawn on a frame.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ListFixtures.h"
#include "TempDir.h"
#include "measure/overlay/PeerLuxWriter.h"

namespace fs = std::filesystem;
using objectstest::Sqlite3;

namespace {

using liststest::EnsureGuiApp;

// The eight columns in their fixed order. The names are accepted in any case and saved back as
// they were read, so tests that start from this header expect it unchanged.
const std::string kHead = "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n";

// The list events in the order they came: "open", "close: <failure>", ...
struct Events {
    std::vector<std::string> lines;
    // Counts the progress calls made while opening. It is not reset between loads, so cancelAt
    // refers to the total since the fixture was built.
    int process = 0;
    int cancelAt = -1;  // the evnObjProcess call of a load that cancels
    // names.at throws for an event that is not in the map, so an event added in SetUp needs an
    // entry here as well.
    void On(const TKezObjectsEventArgs& a) {
        static const std::map<TKezObjectsEvent, std::string> names = {{evnVariantUsrOpen, "open"},
                                                                      {evnVariantUsrSave, "save"},
                                                                      {evnVariantUsrEdit, "edit"},
                                                                      {evnVariantUsrClose, "close"}};
        lines.push_back(names.at(a.Event) + (a.Failure ? std::string(": ") + a.Failure->what() : ""));
    }
    void Process(const TKezObjectsEventArgs& a) {
        // The operation is tested first, so progress of other work is not counted. The comparison
        // uses the value before the increment: cancelAt = 2 cancels the third call, and -1 matches
        // none.
        if (a.Operation == evnVariantUsrOpen && process++ == cancelAt) *a.Cancel = true;
    }
};

class VariantUsr : public liststest::SeriesTest {
protected:
    void SetUp() override {
        // Qt needs a QGuiApplication before text can be painted, and the drawing tests paint
        // legends, so it is made before anything else.
        EnsureGuiApp();
        SeriesTest::SetUp();
        KezProfile->DevMode = true;
        hub = std::make_unique<TKezObjects>();
        list = hub->VariantUsr;
        ASSERT_NE(list, nullptr);
        for (TKezObjectsEvent e : {evnVariantUsrOpen, evnVariantUsrSave, evnVariantUsrEdit, evnVariantUsrClose})
            hub->Events.AddHandler(MakeObjectsHandler(&Events::On, &events), e);
        hub->Events.AddHandler(MakeObjectsHandler(&Events::Process, &events), evnObjProcess);
        // The marks files get a folder of their own, so that a listing of it after a failed save
        // shows just what the list itself left there.
        folder = f.Base() + "marks/";
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The hub fires close events as it goes, and members are destroyed in reverse order of
        // declaration, which would end events before hub. Resetting it here, ahead of the base
        // class, keeps the handlers' target alive.
        hub.reset();
        SeriesTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        orvextest::WriteAll(folder + name, text);
        return folder + name;
    }
    // Reads through the sqlite3 command and so from outside the list's own connection: what it
    // returns has been committed, not just written.
    std::string Db(const std::string& sql) const { return Sqlite3(list->DataBase->FileName(), sql); }
    std::string Rows(const std::string& table) const {
        return Db("select fx, fy, fdraw, fkind, fsize, fcolor, ftext from " + table + " order by fid");
    }
    // Marks the list changed without changing a mark.
    void Touch() { list->ExecSql("update Table1 set fdraw = fdraw where fid = 1"); }

    std::unique_ptr<TKezObjects> hub;
    // Borrowed from the hub, which owns it; not to be used after hub.reset().
    TKezVariantUsr* list = nullptr;
    Events events;
    std::string folder;
};

TEST_F(VariantUsr, HeadersOfOtherSizeOrNamesAreRefused) {
    struct Case {
        std::string head, message;
    };
    // In turn: one column too few, one too many, two names swapped, no header at all. The number
    // of columns is reported with its own message. In the last case the data row is taken for the
    // header; it has eight fields, so it passes the size and fails on the names.
    for (const Case& c :
         {Case{"KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\n", "invalid size header"},
          Case{"KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\tMore\n", "invalid size header"},
          Case{"KezName\tKezY\tKezX\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n", "invalid header"},
          Case{"", "invalid header"}}) {
        SCOPED_TRACE(c.head);
        events.lines.clear();
        const std::string path = Write("bad.toc", c.head + "a.fit\t1\t2\t1\tSquare\t10\tFF0000\tx\n");
        list->Open(path);
        EXPECT_EQ(events.lines, std::vector<std::string>{"open: TKezVariantUsr.MakeHead: " + c.message});
        EXPECT_EQ(list->State, lsClosed);
        // A refused header must leave nothing half made: no tables in the list and, below, no
        // database file on disk.
        EXPECT_EQ(list->Tables.Count(), 0);
        EXPECT_FALSE(fs::exists(list->DataBase->FileName())) << "a failed open deletes the database";
    }
}

TEST_F(VariantUsr, LinesLoadAsTheFileSaysAndSaveInTheirWrittenForms) {
    const std::string head = "kezname\tkezx\tkezy\tkezdraw\tkezkind\tkezsize\tkezcolor\tkeztext\n";
    // Four of these ten rows load. The others are skipped without failing the open: a number with
    // two commas, an empty frame name, an X that is no number, nine fields, five fields, and "nan"
    // as a position.
    const std::string path = Write("marks.toc", head +
                                                    "b.fit\t12,5\t3\t1\tcircle\t7\tFF8000\tcomma\n"
                                                    "b.fit\t1,234,5\t3\t1\tSquare\t7\tFF8000\ttwo commas\n"
                                                    "a.fit\t4\t5\ttrue\tStar\tabc\tff8000\tsay \"hi\" o'k\n"
                                                    "b.fit\t6\t7.25\t1\tCROSSBUCK\t12\tFF80\tshort colour\n"
                                                    "a.fit\t8\t9\t0\tTriangle\t-3\t\tno colour\n"
                                                    "\t1\t1\t1\tSquare\t10\tFF0000\tno frame\n"
                                                    "a.fit\tx\t1\t1\tSquare\t10\tFF0000\tno X\n"
                                                    "a.fit\t1\t1\t1\tSquare\t10\tFF0000\ttoo\tmany\n"
                                                    "a.fit\t1\t1\t1\tSquare\n"
                                                    "a.fit\tnan\t1\t1\tSquare\t10\tFF0000\tnot a position\n");
    list->Open(path);
    ASSERT_EQ(events.lines, std::vector<std::string>{"open"});
    ASSERT_EQ(list->State, lsOpen);
    // The frames in the order they first occur.
    EXPECT_EQ(list->Tables.Count(), 2);
    EXPECT_EQ(Db("select name from sqlite_master where type = 'table' and name like 'Table%' order by name"),
              "Table1\nTable2\n");
    // Index names must be unique in a whole SQLite database, not per table, so each one starts
    // with the name of its table.
    EXPECT_EQ(Db("select name, tbl_name from sqlite_master where type = 'index' order by name"),
              "Table1_ind_xy|Table1\nTable1_key_fid|Table1\nTable2_ind_xy|Table2\nTable2_key_fid|Table2\n");
    // b.fit: 12.5 circle orange; the short colour has blue 255.
    EXPECT_EQ(Rows("Table1"), "12.5|3.0|1|1|7|33023|comma\n6.0|7.25|1|4|12|16744703|short colour\n");
    // a.fit: "true" is not drawn, Star is a pixel, abc is size 10, no colour is white.
    EXPECT_EQ(Rows("Table2"), "4.0|5.0|0|5|10|33023|say \"hi\" o'k\n8.0|9.0|0|2|-3|16777215|no colour\n");

    // Colours are stored with red in the lowest byte: FF8000 has red 255 and green 128, giving 255
    // + 128 * 256 = 33023. The short FF80 gets blue 255 on top, 33023 + 255 * 65536 = 16744703,
    // and is saved as FF80FF.
    Touch();
    EXPECT_EQ(list->State, lsChanged);
    // The file is written anew from the tables, so the six skipped rows do not come back. Frames
    // are sorted by name although b.fit is Table1; within a frame the rows keep their fid order.
    list->Save();
    EXPECT_EQ(events.lines, (std::vector<std::string>{"open", "edit", "save"}));
    EXPECT_EQ(list->State, lsOpen);
    // The header as read, a.fit first (sorted), written forms.
    EXPECT_EQ(orvextest::ReadAll(path), head +
                                            "a.fit\t4.000\t5.000\t0\tPixel\t10\tFF8000\tsay \"hi\" o'k\n"
                                            "a.fit\t8.000\t9.000\t0\tTriangle\t-3\tFFFFFF\tno colour\n"
                                            "b.fit\t12.500\t3.000\t1\tCircle\t7\tFF8000\tcomma\n"
                                            "b.fit\t6.000\t7.250\t1\tCrossbuck\t12\tFF80FF\tshort colour\n");
    // A kind outside the table is written as an empty field, and reads back as a pixel.
    list->ExecSql("update Table1 set fkind = 9 where fid = 1");
    list->Save();
    EXPECT_NE(orvextest::ReadAll(path).find("b.fit\t12.500\t3.000\t1\t\t7\tFF8000\tcomma\n"), std::string::npos);
}

TEST_F(VariantUsr, TheOverlayWritersFilesLoadAndSaveBackWholeWithEmptyTexts) {
    const std::string path = folder + "variantusr.toc";
    {
        // The inner block closes the stream, so the file is complete on disk before it is read and
        // opened.
        std::ofstream os(path);
        os << tocHeader << "\n";
        // The frame is given with its full path but is bare "frame1.fits" in the saved file, the
        // form in which marks are matched to a frame.
        PeerLuxWriter::writeSquareColor(os, "/data/s/frame1.fits", 10, 20, 30, "", "00FF00");
        PeerLuxWriter::writeCircleColor(os, "/data/s/frame1.fits", 40.5, 50.25, 12, "labelled", "0000FF");
        // Neither size nor colour is passed for a pixel. It loads with size 1 and colour 255,
        // which is red in the stored byte order and is saved as FF0000.
        PeerLuxWriter::writePixel(os, "/data/s/frame2.fits", 7, 8, "");
    }
    // Kept because the save below overwrites the same path; it is printed if the comparison fails,
    // to show what the list was given.
    const std::string written = orvextest::ReadAll(path);
    list->Open(path);
    ASSERT_EQ(list->State, lsOpen);
    EXPECT_EQ(Rows("Table1"), "10.0|20.0|1|0|30|65280|\n40.5|50.25|1|1|12|16711680|labelled\n");
    EXPECT_EQ(Rows("Table2"), "7.0|8.0|1|5|1|255|\n");
    Touch();
    list->Save();
    // Saved back and read again: the same marks, none lost.
    const std::string saved = orvextest::ReadAll(path);
    // An empty text stays as a tab at the end of the line, so the row keeps its eight fields and
    // loads again.
    EXPECT_EQ(saved, kHead +
                         "frame1.fits\t10.000\t20.000\t1\tSquare\t30\t00FF00\t\n"
                         "frame1.fits\t40.500\t50.250\t1\tCircle\t12\t0000FF\tlabelled\n"
                         "frame2.fits\t7.000\t8.000\t1\tPixel\t1\tFF0000\t\n")
        << "written by the overlay writer:\n"
        << written;
    list->Open(path);
    EXPECT_EQ(Db("select count(*) from Table1") + Db("select count(*) from Table2"), "2\n1\n");
}

TEST_F(VariantUsr, CancellingAtTheSixHundredthLineLeavesTheListClosed) {
    std::string text = kHead;
    // The rows go round three frames, so the load has filled three tables by the time it is
    // cancelled, and all of them have to disappear.
    for (int i = 0; i < 1000; ++i) text += "f" + std::to_string(i % 3) + ".fit\t" + std::to_string(i) + "\t1\t1\tSquare\t10\tFF0000\tm\n";
    const std::string path = Write("many.toc", text);
    // The first evnObjProcess comes before the load, then one every 300 lines.
    events.cancelAt = 2;
    list->Open(path);
    EXPECT_EQ(events.process, 3);
    // Cancelling is not a failure: the listener gets a plain close and no open event.
    EXPECT_EQ(events.lines, std::vector<std::string>{"close"});
    EXPECT_EQ(list->State, lsClosed);
    EXPECT_EQ(list->Tables.Count(), 0);
    EXPECT_EQ(Db("select count(*) from sqlite_master where name like 'Table%'"), "0\n");
    // Without cancelling all 1000 load.
    events.cancelAt = -1;
    events.lines.clear();
    list->Open(path);
    EXPECT_EQ(events.lines, std::vector<std::string>{"open"});
    // 1000 rows over three frames make 334, 333 and 333, added up here so that the test does not
    // depend on the split.
    EXPECT_EQ(Db("select (select count(*) from Table1) + (select count(*) from Table2) + (select count(*) from Table3)"),
              "1000\n");
}

TEST_F(VariantUsr, SavingOnlyWhenChangedAndAFailedSaveKeepsTheOldFile) {
    // The text is already in the saved form, but b.fit stands before a.fit. A save sorts the
    // frames, so even a rewrite without edits would change the file.
    const std::string original = kHead + "b.fit\t1.000\t2.000\t1\tSquare\t10\tFF0000\tone\n" +
                                 "a.fit\t3.000\t4.000\t1\tCross\t10\t00FF00\ttwo\n";
    const std::string path = Write("m.toc", original);
    list->Open(path);
    const auto stamp = fs::last_write_time(path);
    events.lines.clear();
    list->Save();
    EXPECT_TRUE(events.lines.empty()) << "an unchanged list writes nothing";
    EXPECT_EQ(fs::last_write_time(path), stamp);

    // A table gone under the list: the save fails, the file stays as it was, and nothing
    // is left beside it.
    Touch();
    // The table is dropped through the sqlite3 command, behind the list's back: the list still
    // counts on Table2 and finds out when it saves.
    Db("drop table Table2");
    list->Save();
    // The first event is the edit fired by Touch, the second the failed save, whose message names
    // the missing table.
    ASSERT_EQ(events.lines.size(), 2u);
    EXPECT_NE(events.lines[1].find("save: "), std::string::npos);
    EXPECT_NE(events.lines[1].find("Table2"), std::string::npos) << events.lines[1];
    // The state stays lsChanged, so the edits are still marked as unsaved and a later Save will
    // try again.
    EXPECT_EQ(list->State, lsChanged);
    EXPECT_EQ(orvextest::ReadAll(path), original);
    EXPECT_EQ(objectstest::FilesOf(folder, ""), std::vector<std::string>{"m.toc"});

    // A failed edit is rolled back and leaves the state.
    list->Open(path);
    events.lines.clear();
    // The column does not exist, so the statement fails. The failure comes as an edit event, and
    // the state must not move to lsChanged for an edit that did not happen.
    list->ExecSql("update Table1 set nothing = 1");
    ASSERT_EQ(events.lines.size(), 1u);
    EXPECT_NE(events.lines[0].find("edit: "), std::string::npos);
    EXPECT_EQ(list->State, lsOpen);
    // Values are bound: a text with quotes is stored as typed.
    list->ExecSql("update Table1 set ftext = ? where fid = 1", {std::string("it's \"x\"; drop table Table1")});
    list->Save();
    EXPECT_NE(orvextest::ReadAll(path).find("b.fit\t1.000\t2.000\t1\tSquare\t10\tFF0000\tit's \"x\"; drop table Table1\n"),
              std::string::npos);
}

TEST_F(VariantUsr, AMissingFileLeavesTheOpenListAndItsEdits) {
    const std::string path = Write("m.toc", kHead + "a.fit\t1\t2\t1\tSquare\t10\tFF0000\tone\n");
    list->Open(path);
    list->ExecSql("update Table1 set fx = 5");
    events.lines.clear();
    // The file is looked for before the current list is given up: there is no close event, and
    // state, file name and the edited X of 5 all remain.
    list->Open(folder + "missing.toc");
    EXPECT_EQ(events.lines, std::vector<std::string>{"open: TKezVariantUsr.Open: File not found"});
    EXPECT_EQ(list->State, lsChanged);
    EXPECT_EQ(list->FileName, path);
    EXPECT_EQ(Rows("Table1"), "5.0|2.0|1|0|10|255|one\n");
    // Closing succeeds with unsaved edits pending; it resets the state and empties FileName.
    list->Close();
    EXPECT_EQ(events.lines.back(), "close");
    EXPECT_EQ(list->State, lsClosed);
    EXPECT_TRUE(list->FileName.empty());
}

TEST_F(VariantUsr, APreparedCommandRunsAgainAfterARefusedRow) {
    TKezDataBase db("CommandTest");
    db.ExecuteDirect("create table t (a Integer not null, b Text)");
    {
        TKezCommand insert(db, "insert into t (a, b) values (?, ?)");
        insert.Execute({int64_t{1}, std::string("it's")});
        try {
            // A default-made TKezSqlValue is bound as null, which the column a refuses, so the
            // failure comes from running the row and not from preparing it.
            insert.Execute({TKezSqlValue(), std::string("no a")});
            ADD_FAILURE() << "a null in a not-null column";
        } catch (const EKezSqlError& e) {
            EXPECT_NE(std::string(e.what()).find("NOT NULL constraint failed: t.a"), std::string::npos) << e.what();
        }
        // SQLite wants a statement reset after a failed step before new values can be bound. This
        // second good row shows that Execute leaves the command ready even when it throws.
        insert.Execute({int64_t{2}, std::string("two")});
        EXPECT_THROW(insert.Execute({int64_t{3}}), EKezObjException) << "one value for two parameters";
        // SQLite prepares just the first statement of a text and leaves the rest. Refusing such a
        // text keeps the second insert from being lost without notice.
        EXPECT_THROW(TKezCommand(db, "insert into t (a) values (1); insert into t (a) values (2)"), EKezObjException);
        EXPECT_THROW(TKezCommand(db, "insert into nothing values (1)"), EKezSqlError);
    }
    // The rows have to be committed before the sqlite3 command, which opens the file on its own,
    // can see them. Only 1 and 2 are there: the refused calls left nothing behind.
    db.Commit();
    EXPECT_EQ(Sqlite3(db.FileName(), "select a, b from t order by a"), "1|it's\n2|two\n");
}

// ---- drawing ----

using liststest::Count;

class VariantUsrDraw : public VariantUsr {
protected:
    // Draws on a blank white image of the frame's size. The view is a copy, so a changed scale
    // does not reach the frame. Antialiasing is off by default in QPainter, which is why the tests
    // can count pixels of an exact colour.
    QImage Drawn(double scale = 1) {
        TKezFitsViewState view = Step(0)->GetViewState();
        view.Scale = scale;
        QImage image(liststest::kWidth, liststest::kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        list->Draw(Step(0), canvas, view);
        // The painter must let go of the image before it is returned and read.
        canvas.end();
        return image;
    }
};

TEST_F(VariantUsrDraw, EachKindInItsColourAtItsPlace) {
    MakeSeries(1);
    // The scene covers the frame exactly from (0, 0), so at scale 1 the positions in the file are
    // also pixel positions in the image.
    Step(0)->SetSceneRect(0, 0, liststest::kWidth, liststest::kHeight);
    Step(0)->SetActive(true);
    // Six kinds in six colours, so each can be counted by itself. The last two rows must not
    // appear: one has its draw flag at 0, the other belongs to another frame. Both are red, so
    // drawing either would raise the count of the square.
    const std::string path = Write("d.toc", kHead +
                                                "step001.fits\t30\t30\t1\tSquare\t20\tFF0000\t\n"
                                                "step001.fits\t80\t30\t1\tCircle\t20\t00FF00\t\n"
                                                "step001.fits\t130\t30\t1\tTriangle\t20\t0000FF\t\n"
                                                "step001.fits\t30\t100\t1\tCross\t20\tFF00FF\t\n"
                                                "step001.fits\t80\t100\t1\tCrossbuck\t20\t00FFFF\t\n"
                                                "step001.fits\t130\t100\t1\tPixel\t20\tFFFF00\t\n"
                                                "step001.fits\t170\t100\t0\tSquare\t20\tFF0000\t\n"
                                                "other.fits\t170\t30\t1\tSquare\t20\tFF0000\t\n");
    list->Open(path);
    const QImage image = Drawn();
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), fuchsia = qRgb(255, 0, 255),
               aqua = qRgb(0, 255, 255), yellow = qRgb(255, 255, 0);
    // Square (20..40) x (20..40): its corners and edges, nothing inside.
    EXPECT_EQ(Count(image, red), 80);
    // Size 20 gives half-size 10 and sides of 21 pixels; the outline is 4 * 20 = 80 because the
    // corners are shared. Equal counts in the box and in the whole image show that no other red
    // mark was drawn.
    EXPECT_EQ(Count(image, red, QRect(20, 20, 21, 21)), 80);
    EXPECT_EQ(image.pixel(20, 20), red);
    EXPECT_EQ(image.pixel(40, 40), red);
    // Circle in (70..90) x (20..40): left, right, top and bottom points, not the corners.
    EXPECT_EQ(image.pixel(70, 30), green);
    EXPECT_EQ(image.pixel(90, 30), green);
    EXPECT_EQ(image.pixel(80, 20), green);
    EXPECT_EQ(image.pixel(80, 40), green);
    EXPECT_NE(image.pixel(70, 20), green);
    // The number of pixels of a circle depends on the rasteriser, so it is not fixed here; the
    // check is that none lies outside the box.
    EXPECT_EQ(Count(image, green), Count(image, green, QRect(70, 20, 21, 21)));
    // Triangle: apex (130, 20), base y = 40 from 120 to 140.
    EXPECT_EQ(image.pixel(130, 20), blue);
    EXPECT_EQ(Count(image, blue, QRect(120, 40, 21, 1)), 21);
    EXPECT_EQ(Count(image, blue), Count(image, blue, QRect(120, 20, 21, 21)));
    // Upright cross: 21 + 21 - 1 pixels.
    EXPECT_EQ(Count(image, fuchsia), 41);
    EXPECT_EQ(Count(image, fuchsia, QRect(30, 90, 1, 21)), 21);
    // Diagonal cross through (80, 100).
    EXPECT_EQ(image.pixel(70, 90), aqua);
    EXPECT_EQ(image.pixel(90, 110), aqua);
    EXPECT_EQ(image.pixel(90, 90), aqua);
    // Two diagonals of 21 pixels share the centre, 21 + 21 - 1 = 41, just as in the upright cross.
    EXPECT_EQ(Count(image, aqua), 41);
    // A pixel is one pixel whatever its size.
    EXPECT_EQ(Count(image, yellow), 1);
    EXPECT_EQ(image.pixel(130, 100), yellow);
}

TEST_F(VariantUsrDraw, SmallMarksArePixelsLegendsAboveAndSwitches) {
    MakeSeries(1);
    Step(0)->SetSceneRect(0, 0, liststest::kWidth, liststest::kHeight);
    Step(0)->SetActive(true);
    // The first mark is small enough to shrink to a pixel and has no text; the second has both an
    // outline and a legend, so black pixels can come from that legend alone.
    const std::string path = Write("d.toc", kHead +
                                                "step001.fits\t30\t30\t1\tSquare\t3\tFF0000\t\n"
                                                "step001.fits\t100\t80\t1\tSquare\t20\t0000FF\tlabel\n");
    list->Open(path);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
    QImage image = Drawn();
    EXPECT_EQ(Count(image, red), 1) << "size 3: half-size 1, one pixel";
    EXPECT_EQ(image.pixel(30, 30), red);
    // The legend sits above the square (whose top is y = 70), from its left edge.
    EXPECT_GT(Count(image, black, QRect(90, 40, 60, 29)), 5);
    // The rectangle ends at y = 68, clear of the square's top edge, and holds all the black there
    // is: nothing of the legend falls on the mark or below it.
    EXPECT_EQ(Count(image, black), Count(image, black, QRect(90, 40, 60, 29)));
    // At scale 2 the size 3 becomes 6: a square of half-size 3.
    image = Drawn(2);
    // Half-size 3 gives sides of 7 pixels and an outline of 4 * 6 = 24. The scale is applied
    // before the size is judged, so the same mark is no longer a pixel.
    EXPECT_EQ(Count(image, red), 24);
    list->SetDrawLegend(false);
    EXPECT_EQ(Count(Drawn(), black), 0);
    // One bit per kind, the lowest for kind 0, the square. With that bit cleared the other five
    // kinds stay on, and both marks of this file vanish.
    list->SetDrawEnsemble(0b111110);
    EXPECT_EQ(Count(Drawn(), red) + Count(Drawn(), blue), 0) << "no squares";
    list->SetDrawEnsemble(0);
    EXPECT_EQ(Count(Drawn(), qRgb(255, 255, 255)), liststest::kWidth * liststest::kHeight);
    // All six kinds are switched on again first, so the blank image that follows is due to
    // SetDrawEnable and not to the mask.
    list->SetDrawEnsemble(63);
    list->SetDrawEnable(false);
    EXPECT_EQ(Count(Drawn(), blue), 0);
}

}  // namespace
