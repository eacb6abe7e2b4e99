// The database of a list: its file in the run folder, the open transaction, bound values,
// the queries, closing and resetting; the sorted maps; the outline of a track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "ObjectsTestEnv.h"
#include "uKezObjData.h"
#include "uKezObjFile.h"

namespace fs = std::filesystem;

namespace {

using objectstest::Sqlite3;

// Checks the SQLite file behind an object list, the two sorted maps kept beside it and the
// geometry of a track's outline. The database tests run on a fresh profile, whose run folder
// receives the files. They compare what the code under test wrote with what the sqlite3 command
// reads from the same file. That command is a separate process and sees committed rows only, so a
// Commit, or a Close that drops the rest, comes before each such read. The quoting, map and
// outline tests need no profile and stand alone.
class DataBase : public objectstest::ProfileTest {};

TEST_F(DataBase, TwoListsOfOneClassGetTwoFilesReadableWhileOpenAndGoneAfterRelease) {
    // Declared outside the block, so the paths outlive both databases and can be looked up once
    // the destructors have run.
    std::string first, second;
    {
        TKezDataBase a("TKezAsteroidQvt");
        TKezDataBase b("TKezAsteroidQvt");
        first = a.FileName();
        second = b.FileName();
        EXPECT_NE(first, second);
        for (const std::string& file : {first, second}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(file.rfind(RunFolder() + "TKezAsteroidQvt", 0), 0u);
            EXPECT_EQ(fs::path(file).extension(), ".tmp");
            EXPECT_TRUE(fs::is_regular_file(file));
        }
        a.ExecuteDirect("create table Marks (Fid Integer not null primary key autoincrement, FN Integer, FName Text)");
        a.ExecuteDirect("insert into Marks (FN, FName) values (?, ?)", {int64_t{7}, std::string("2019 AB")});
        a.Commit();
        // Not committed yet: the other reader does not see it.
        a.ExecuteDirect("insert into Marks (FN, FName) values (?, ?)", {int64_t{8}, std::string("pending")});
        // The commit ends b's transaction and with it b's journal. Only the first file, with its
        // pending insert, still has one in the listing below.
        b.ExecuteDirect("create table Mark1 (FN Integer)");
        b.Commit();
        EXPECT_EQ(Sqlite3(first, "select FN, FName from Marks"), "7|2019 AB\n");
        EXPECT_EQ(Sqlite3(second, "select name from sqlite_master where type = 'table'"), "Mark1\n");
        // The two files, and the journal of the transaction that holds changes.
        std::vector<std::string> expected = {fs::path(first).filename().string(),
                                             fs::path(first).filename().string() + "-journal",
                                             fs::path(second).filename().string()};
        // FilesOf sorts as text, and the numbers in the names need not sort that way: a file
        // numbered 10 comes before one numbered 9.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(objectstest::FilesOf(RunFolder(), "TKezAsteroidQvt"), expected);
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    // The prefix also matches journals, so a leftover "-journal" file would fail here too.
    EXPECT_TRUE(objectstest::FilesOf(RunFolder(), "TKezAsteroidQvt").empty());
}

TEST_F(DataBase, ValuesAreBoundNeverPartOfTheStatement) {
    TKezDataBase db("TKezSatelliteQvt");
    db.ExecuteDirect("create table Marks (FN Integer, FQVTName Text, Fm Real)");
    // Pasted into the insert, this text would close the string literal and drop the table. Bound,
    // it has to come back character for character.
    const std::string hostile = "x'); drop table Marks; --";
    db.ExecuteDirect("insert into Marks values (?, ?, ?)", {int64_t{1}, hostile, 12.5});
    // The outer blank and the tab are kept in a bound value, whereas QuoteText strips them. The
    // empty TKezSqlValue is stored as null.
    db.ExecuteDirect("insert into Marks values (?, ?, ?)", {int64_t{2}, std::string(" It's \t"), TKezSqlValue{}});
    // SQLite turns a bound NaN into null, so the real column reads null while the text "nan"
    // beside it stays text.
    db.ExecuteDirect("insert into Marks values (?, ?, ?)", {int64_t{3}, std::string("nan"), std::nan("")});
    db.Commit();
    // The command prints a null as nothing by default; coalesce makes it visible in the
    // comparison.
    EXPECT_EQ(Sqlite3(db.FileName(), "select FN, FQVTName, coalesce(Fm, 'null') from Marks order by FN"),
              "1|" + hostile + "|12.5\n2| It's \t|null\n3|nan|null\n");
    db.Query.Open("select FQVTName from Marks where FQVTName = ?", {hostile});
    EXPECT_FALSE(db.Query.Eof());
    EXPECT_EQ(db.Query.Field(0).AsString(), hostile);
    db.Query.Close();
}

TEST_F(DataBase, RefusedStatementsAndSqliteErrors) {
    TKezDataBase db("TKezStarVsx");
    // Gives the exception's class and text, or "" on success, so one comparison covers both who
    // refused the statement and why.
    const auto message = [&](const std::string& sql, const TKezSqlValues& values) -> std::string {
        try {
            db.ExecuteDirect(sql, values);
        } catch (const std::exception& e) {
            return ExceptionClassName(e) + ": " + e.what();
        }
        return "";
    };
    // Both halves are refused before anything runs: creating T succeeds further down, which it
    // could not if the first half had been executed here.
    EXPECT_EQ(message("create table T (x Integer); drop table T", {}),
              "EKezObjException: TKezDataBase.Prepare: more than one statement in <create table T (x Integer); drop "
              "table T>");
    EXPECT_EQ(message("select ?", {}), "EKezObjException: TKezDataBase.Prepare: 0 values for 1 parameters in <select ?>");
    EXPECT_EQ(message("select 1", {int64_t{1}}),
              "EKezObjException: TKezDataBase.Prepare: 1 values for 0 parameters in <select 1>");
    // EKezObjException marks a refusal by the wrapper itself, EKezSqlError an error reported by
    // SQLite.
    EXPECT_EQ(message("select * from Marks", {}), "EKezSqlError: TKezDataBase.Prepare: no such table: Marks");
    // Blanks after the semicolon do not count as a second statement.
    EXPECT_EQ(message("create table T (x Integer);  ", {}), "");
    EXPECT_EQ(message("create unique index T_key on T (x)", {}), "");
    EXPECT_EQ(message("insert into T values (?)", {int64_t{1}}), "");
    // A constraint fails only when the statement runs, so the message names ExecuteDirect and not
    // Prepare.
    EXPECT_EQ(message("insert into T values (?)", {int64_t{1}}),
              "EKezSqlError: TKezDataBase.ExecuteDirect: UNIQUE constraint failed: T.x");
    // The transaction goes on after a failed statement.
    db.Commit();
    EXPECT_EQ(Sqlite3(db.FileName(), "select x from T"), "1\n");
    EXPECT_THROW(db.Query.Open("select * from Nothing"), EKezSqlError);
    EXPECT_FALSE(db.Query.Active());
}

TEST_F(DataBase, QueriesReadRowsAndNestInsideEachOther) {
    TKezDataBase db("TKezAsteroidMpc");
    db.ExecuteDirect("create table Marks (FN Integer, Fdate Real, FName Text)");
    // Object n gets n marks a day apart, six rows in all. The quarter day is exact in binary, so
    // the dates read back as short text.
    for (int n = 1; n <= 3; ++n)
        for (int m = 0; m < n; ++m)
            db.ExecuteDirect("insert into Marks values (?, ?, ?)", {int64_t{n}, 45000.25 + m, "obj" + std::to_string(n)});
    std::vector<std::string> seen;
    db.Query.Open("select FN, count(FN) as FL from Marks group by FN order by FN");
    EXPECT_EQ(db.Query.FieldCount(), 2);
    EXPECT_EQ(db.Query.FieldName(1), "FL");
    for (; !db.Query.Eof(); db.Query.Next()) {
        // The column is FN: the lookup by name ignores case.
        const int64_t n = db.Query.FieldByName("fn").AsInteger();
        EXPECT_EQ(db.Query.FieldByName("FL").AsInteger(), n);
        // The inner query has its own cursor, so opening it again for each object leaves the outer
        // one on its row.
        db.Query2.Open("select Fdate, FName, null from Marks where FN = ?", {n});
        for (; !db.Query2.Eof(); db.Query2.Next()) {
            EXPECT_TRUE(db.Query2.Field(2).IsNull());
            seen.push_back(db.Query2.Field(1).AsString() + "@" + db.Query2.Field(0).AsString());
        }
    }
    // The loop has left the query past its last row, where reading a field throws instead of
    // giving an old value.
    EXPECT_THROW(db.Query.Field(0), EKezObjException);
    EXPECT_THROW(db.Query.FieldByName("none"), EKezObjException);
    // The inner select has no "order by": this order is the one in which the table scan meets the
    // inserted rows.
    EXPECT_EQ(seen, (std::vector<std::string>{"obj1@45000.25", "obj2@45000.25", "obj2@45001.25", "obj3@45000.25",
                                              "obj3@45001.25", "obj3@45002.25"}));
    const TKezField text(std::string("12abc"));
    EXPECT_EQ(text.AsInteger(), 12);
    // Conversion cuts toward zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(TKezField(2.75).AsInteger(), 2);
    EXPECT_EQ(TKezField(-2.75).AsInteger(), -2);
    EXPECT_EQ(TKezField().AsString(), "");
    EXPECT_EQ(TKezField(int64_t{5}).AsFloat(), 5.0);
}

TEST_F(DataBase, CloseDropsWhatWasNotCommittedAndResetStartsAnEmptyFile) {
    TKezDataBase db("TKezSatelliteCat");
    db.ExecuteDirect("create table Marks (FN Integer)");
    db.ExecuteDirect("insert into Marks values (1)");
    db.Commit();
    db.ExecuteDirect("insert into Marks values (2)");
    db.Rollback();
    db.ExecuteDirect("insert into Marks values (3)");
    // Left open on purpose, as Close has to end a running query as well as the transaction.
    db.Query.Open("select FN from Marks");
    db.Close();
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(db.Query.Active());
    EXPECT_TRUE(fs::exists(db.FileName()));
    // Row 2 went with the Rollback and row 3 with the Close, leaving the one committed row.
    EXPECT_EQ(Sqlite3(db.FileName(), "select FN from Marks"), "1\n");
    // A statement connects again, in a new transaction.
    db.ExecuteDirect("insert into Marks values (4)");
    EXPECT_TRUE(db.Connected());
    db.Commit();
    EXPECT_EQ(Sqlite3(db.FileName(), "select FN from Marks order by FN"), "1\n4\n");
    // Unlike Close, which leaves the file on disk, Reset removes it; the next Connect makes one
    // without tables.
    db.Reset();
    EXPECT_FALSE(fs::exists(db.FileName()));
    db.Connect();
    EXPECT_TRUE(fs::exists(db.FileName()));
    EXPECT_EQ(Sqlite3(db.FileName(), "select count(*) from sqlite_master"), "0\n");
}

TEST_F(DataBase, AFileThatCannotBeMadeReachesTheCaller) {
    const std::string runFolder = KezProfile->TempDir;
    // SQLite creates a missing file but not a missing folder, so the constructor's connect fails.
    KezProfile->TempDir = f.Base() + "missing/";
    try {
        TKezDataBase db("TKezAsteroidQvt");
        ADD_FAILURE() << "made " << db.FileName();
    } catch (const EKezSqlError& e) {
        // TempCounter still holds the number used for the failed name, so the expected path can be
        // built from it afterwards.
        EXPECT_EQ(std::string(e.what()),
                  "TKezDataBase.Connect: unable to open database file: " + f.Base() + "missing/TKezAsteroidQvt" +
                      std::to_string(KezProfile->TempCounter) + ".tmp");
    }
    // Put back before TearDown deletes the profile.
    KezProfile->TempDir = runFolder;
}

TEST(QuoteText, TrimsDropsTabsAndDoublesQuotes) {
    // Blanks and control characters go from both ends, tabs also from inside, and inner blanks
    // stay. The last case has bytes above 0x7F, which are negative where char is signed and must
    // not be taken for control characters.
    const std::pair<const char*, const char*> cases[] = {
        {"It's ", "'It''s'"}, {"   ", "''"},         {"", "''"},
        {"\ta\tb\t", "'ab'"}, {"x'y'", "'x''y'''"}, {"\n\r 2019 AB\x01", "'2019 AB'"},
        {"\xce\xa9 name", "'\xce\xa9 name'"},
    };
    for (const auto& [text, quoted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TKezDataBase::QuoteText(text), quoted);
    }
}

TEST(DataLink, NamesAreNeverReusedAndLookupsBisect) {
    TKezDataLink link;
    std::string text = "stale";
    // A failed lookup empties the output, so a caller cannot go on with the text of an earlier
    // one.
    EXPECT_FALSE(link.Find(5, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(link.NextName(), "Mark1");
    // NextName only shows the coming name; Add moves the counter. The Mark1 seen above therefore
    // goes to key 30, Mark2 to 10 and Mark3 to 20.
    for (int64_t key : {30, 10, 20}) link.Add(key, link.NextName());
    EXPECT_EQ(link.Count(), 3);
    EXPECT_EQ(link.GetItem(0).Key, 10);
    EXPECT_EQ(link.GetItem(0).Text, "Mark2");
    EXPECT_EQ(link.IndexOf(30), 2);
    EXPECT_EQ(link.IndexOf(25), -1);
    link.Delete(link.IndexOf(30));
    // Mark1 was freed by the deletion but is not given out again. Clear below keeps the counter at
    // 3 for the same reason.
    EXPECT_EQ(link.NextName(), "Mark4");
    EXPECT_TRUE(link.Find(20, text));
    EXPECT_EQ(text, "Mark3");
    EXPECT_FALSE(link.Find(30, text));
    EXPECT_THROW(link.Delete(2), EListError);
    EXPECT_THROW(link.GetItem(-1), EListError);
    link.Clear();
    EXPECT_EQ(link.Count(), 0);
    EXPECT_EQ(link.Counter(), 3);
    EXPECT_EQ(link.NextName(), "Mark4");
    // Many keys: every one is found.
    for (int64_t k = 100; k > 0; --k) link.Add(k * 7, "t" + std::to_string(k));
    for (int64_t k = 1; k <= 100; ++k) {
        ASSERT_TRUE(link.Find(k * 7, text)) << k;
        EXPECT_EQ(text, "t" + std::to_string(k));
        // The keys are multiples of 7, so each key plus one falls in a gap or past the end.
        EXPECT_EQ(link.IndexOf(k * 7 + 1), -1);
    }
}

TEST(HashString, SortedByKeyAndFoundByKey) {
    TKezHashString hash;
    std::string value = "stale";
    EXPECT_FALSE(hash.Find("a.fit", value));
    EXPECT_EQ(value, "");
    hash.Add("b.fit", "Table1");
    hash.Add("a.fit", "Table2");
    hash.Add("B.fit", "Table3");
    hash.Add("c.fit", "Table4");
    EXPECT_EQ(hash.Count(), 4);
    for (const auto& [key, table] : {std::pair{"a.fit", "Table2"}, std::pair{"b.fit", "Table1"},
                                     std::pair{"B.fit", "Table3"}, std::pair{"c.fit", "Table4"}}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(hash.Find(key, value));
        EXPECT_EQ(value, table);
    }
    // Lookups respect case, although a locale's collation may place such names side by side.
    EXPECT_FALSE(hash.Find("A.fit", value));
    // Equality is allowed because strcoll may rank different strings as equal in some locales.
    for (int i = 1; i < hash.Count(); ++i) EXPECT_LE(std::strcoll(hash.GetItem(i - 1).Key.c_str(), hash.GetItem(i).Key.c_str()), 0);
    EXPECT_THROW(hash.GetItem(4), EListError);
    hash.Clear();
    EXPECT_EQ(hash.Count(), 0);
}

void ExpectPoint(const TKezPointD& p, double x, double y) {
    EXPECT_NEAR(p.X, x, 1e-9);
    EXPECT_NEAR(p.Y, y, 1e-9);
}

TEST(Outline, Goldens) {
    // The second argument is the highest index, not the count. On a level track the margin of 7
    // moves the ends from 10 and 30 to 3 and 37, and the sides from 5 to 12 and -2.
    const auto line = TrackOutline({{10, 5}, {20, 5}, {30, 5}}, 2, 7);
    ExpectPoint(line[0], 3, 12);
    ExpectPoint(line[1], 37, 12);
    ExpectPoint(line[2], 37, -2);
    ExpectPoint(line[3], 3, -2);
    // A single point gives a square whose half side is the margin halved in whole numbers plus
    // one: 7 gives 3 + 1 = 4, and 0 still gives 1.
    for (const auto& [margin, half] : {std::pair{7, 4}, std::pair{19, 10}, std::pair{21, 11}, std::pair{0, 1}}) {
        SCOPED_TRACE(margin);
        const auto square = TrackOutline({{100.5, 50.25}}, 0, margin);
        ExpectPoint(square[0], 100.5 - half, 50.25 + half);
        ExpectPoint(square[1], 100.5 + half, 50.25 + half);
        ExpectPoint(square[2], 100.5 + half, 50.25 - half);
        ExpectPoint(square[3], 100.5 - half, 50.25 - half);
    }
    EXPECT_DOUBLE_EQ(TrackAngle({{4, 1}, {4, 9}}, 1), std::numbers::pi / 2);
    // The last point lies below the first, yet the angle stays at plus pi/2: a vertical track has
    // one angle whichever way it runs.
    EXPECT_DOUBLE_EQ(TrackAngle({{4, 1}, {4, 9}, {4, -3}}, 2), std::numbers::pi / 2);
    EXPECT_NEAR(TrackAngle({{0, 0}, {1, 1}, {2, 2}}, 2), std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(TrackAngle({{0, 0}, {1, -1}, {2, -2}}, 2), -std::numbers::pi / 4, 1e-12);
    // Only the points up to the high index count.
    EXPECT_NEAR(TrackAngle({{0, 0}, {1, 1}, {2, 100}}, 1), std::numbers::pi / 4, 1e-12);
    // Along a diagonal the margin is kept across and along the track.
    const auto diagonal = TrackOutline({{0, 0}, {10, 10}}, 1, 2);
    // Moving 2 back along the diagonal and 2 across it adds up to 2 * sqrt(2) along one axis,
    // hence corners straight beside or above the end points.
    const double r = std::sqrt(2.0);
    ExpectPoint(diagonal[0], -2 * r, 0);
    ExpectPoint(diagonal[1], 10 + 0, 10 + 2 * r);
    ExpectPoint(diagonal[2], 10 + 2 * r, 10);
    ExpectPoint(diagonal[3], 0, -2 * r);
    // The numbers fit cutting toward zero and then going one pixel outward: -2.5 to -2 to -3, 3.2
    // to 3 to 2, 7.9 to 7 to 8, and 4.0 to 5.
    const TKezRect bounds = OutlineBounds({{-2.5, 3.2}, {7.9, 4.0}, {0, 3.5}, {1, 3.9}}, 3);
    EXPECT_EQ(bounds, (TKezRect{-3, 2, 8, 5}));
}

TEST(Outline, BadInputIsRefused) {
    EXPECT_THROW(TrackAngle({}, 0), EKezObjException);
    EXPECT_THROW(TrackOutline({{1, 1}}, 1, 7), EKezObjException);
    EXPECT_THROW(OutlineBounds({{1, 1}}, -1), EKezObjException);
    // NaN has no place in a pixel rectangle and is refused, while the huge finite values below are
    // clamped to the 32-bit limits.
    EXPECT_THROW(OutlineBounds({{1, std::nan("")}}, 0), EKezObjException);
    const TKezRect far = OutlineBounds({{-1e300, 0}, {1e300, 0}}, 1);
    EXPECT_EQ(far.Left, INT32_MIN);
    EXPECT_EQ(far.Right, INT32_MAX);
}

}  // namespace
