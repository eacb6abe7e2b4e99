// The named operations over a fixture database that the sqlite3 command writes, and the
// generic operations beneath them. Writes are judged by the sqlite3 command, reads
// against the rows it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "projectmanager/database/uWulDatabase.h"
#include "support/ProjectFolder.h"

using namespace wul;
using pmtest::Sqlite3;

namespace {

// Project 42: two raw sources, three task files, five series (103 without frames, 104
// with a raw source that does not exist) and twelve frames in every frame status and
// every download status.
const char* const FixtureSql = R"SQL(
insert into "project" values (42, 'Night survey', 0, 1001, '/data/out');
insert into "rawsources" values (11, '/repo/11/a.conf', '/home/u/a.conf', '/data/raw/a');
insert into "rawsources" values (12, '/repo/12/b.conf', '/home/u/b.conf', '/data/raw/b');
insert into "taskfiles" values (21, '/repo/21/t.xml', '/home/u/t.xml');
insert into "taskfiles" values (22, '/repo/22/u.xml', '/home/u/u.xml');
insert into "taskfiles" values (23, '/repo/23/v.xml', '/home/u/v.xml');
insert into "series" values (105, 'S105', 2, null, 12, '/data/out/S105', 1, 2, null);
insert into "series" values (101, 'S101', 2, 'closed', 11, '/data/out/S101', 2, 1, null);
insert into "series" values (102, 'S102', 3, 'bad frames', 12, null, null, null, null);
insert into "series" values (103, 'S103', 0, null, 11, null, null, null, null);
insert into "series" values (104, 'S104', 1, null, 99, null, null, null, null);
insert into "fitsfiles" values (1, '/data/raw/a/f1.fits', null, null, null, null, 0, null, null, null, null, null);
insert into "fitsfiles" values (2, '/data/raw/a/f2.fits', null, null, null, null, 1, 'not a FITS file', null, null, null, null);
insert into "fitsfiles" values (3, '/data/raw/a/f3.fits', 5003, 'f3.fits', null, null, 2, null, 11, null, null, null);
insert into "fitsfiles" values (4, '/data/raw/a/f4.fits', null, null, null, null, 3, 'upload refused', 11, null, null, null);
insert into "fitsfiles" values (5, '/data/raw/a/f5.fits', 5005, 'f5.fits', null, null, 4, null, 11, 101, null, null);
insert into "fitsfiles" values (6, '/data/raw/a/f6.fits', 5006, 'f6.fits', 7006, 'r6.fits', 5, null, 11, 101, 2, null);
insert into "fitsfiles" values (7, '/data/raw/a/f7.fits', 5007, 'f7.fits', 7007, 'r7.fits', 5, null, 11, 101, 3, 'timeout');
insert into "fitsfiles" values (8, '/data/raw/a/f8.fits', 5008, 'f8.fits', null, null, 6, 'no stars', 11, 101, null, null);
insert into "fitsfiles" values (9, '/data/raw/b/f9.fits', 5009, 'f9.fits', 7009, 'r9.fits', 5, null, 12, 102, 1, null);
insert into "fitsfiles" values (10, '/data/raw/b/f10.fits', 5010, 'f10.fits', 7010, 'r10.fits', 5, null, 12, 105, 2, null);
insert into "fitsfiles" values (11, '/data/raw/b/f11.fits', 5011, 'f11.fits', null, null, 4, null, 99, 104, null, null);
insert into "fitsfiles" values (12, '/data/raw/b/f12.fits', null, null, null, null, 0, null, null, null, null, null);
)SQL";

// Matches the project row in FixtureSql. The id given to MakeFixture only chooses the database
// file, so a fixture made under another id still holds a project row numbered 42.
constexpr int64_t FixtureProject = 42;

// A project database of the given id holding the fixture rows.
std::string MakeFixture(pmtest::ProjectFolder& folder, int64_t projectId) {
    { TWulDatabase database(projectId); }
    // FixtureSql holds inserts alone, so the tables must exist before the sqlite3 command runs.
    // Constructing the database above creates them, and its closing brace destroys that object
    // before another process writes to the file.
    const std::string file = folder.DatabaseFile(projectId);
    Sqlite3(file, FixtureSql);
    return file;
}

// Records as text, fields in declaration order joined by "|".
class Line {
public:
    // Returns the object itself so that fields can be chained, even on a temporary Line inside a
    // return statement. Any type an ostream can print is accepted.
    template <typename T>
    Line& operator<<(const T& field) {
        // The separator goes before each field except the first. An empty string still takes its
        // place between two bars, so a cleared project shows as "0||1|0||0|0" and no column can
        // shift unnoticed.
        if (!first_) out_ << '|';
        first_ = false;
        out_ << field;
        return *this;
    }
    // The conversion is implicit, so a Show function can return the whole chain as a std::string.
    // The text is copied out before the temporary Line is destroyed.
    operator std::string() const { return out_.str(); }

private:
    std::ostringstream out_;
    bool first_ = true;
};

// The Show overloads turn an entry into the text that the expected lists hold, and Rows picks the
// overload by its Entry type. The order of fields here is part of those expectations: moving or
// adding a field means rewriting the expected strings of the tests that show this type.
std::string Show(const TWulEntryProjectSpec& e) {
    return Line() << e.Id << e.Name << e.Status << e.UserId << e.DownloadDirectory << e.RawSourceCount
                  << e.TaskFileCount;
}
std::string Show(const TWulEntryRawSource& e) {
    return Line() << e.ConfFile.Id << e.ConfFile.FileName << e.ConfFile.OriginFileName << e.Directory;
}
// Lets Rows work for operations that hand over plain strings, such as SelectRawSourceDirectories.
std::string Show(const std::string& e) { return e; }
std::string Show(const TWulEntrySeriesPull& e) {
    return Line() << e.Id << e.Name << e.ConfFileId << e.Status << e.Report;
}
std::string Show(const TWulEntrySeriesDownload& e) {
    return Line() << e.Id << e.Name << e.ConfFileName << e.RawSourceDirectory << e.DownloadDirectory
                  << e.DownloadCapacity << e.DownloadStatus << e.DownloadReport;
}
std::string Show(const TWulEntrySeriesQuantity& e) {
    return Line() << e.Id << e.Name << e.Status << e.Report << e.RawSourceDirectory << e.DownloadDirectory
                  << e.DownloadStatus << e.DownloadReport << e.ExecuteCount << e.SuccessCount << e.FailedCount
                  << e.DownloadSuccessCount << e.DownloadFailedCount;
}
std::string Show(const TWulEntrySeriesSpec& e) {
    return Line() << e.Id << e.Name << e.Status << e.Report << e.ConfFileId << e.ConfFileOriginFileName
                  << e.RawSourceDirectory << e.DownloadDirectory << e.DownloadStatus << e.DownloadReport;
}
std::string Show(const TWulEntryFitsFileSearch& e) {
    return Line() << e.Id << e.OriginFileName << e.Status << e.Report;
}
std::string Show(const TWulEntryFitsFileRegister& e) {
    return Line() << e.Id << e.OriginFileName << e.RegId << e.RegName << e.ConfFileId << e.Status << e.Report;
}
// A pull entry carries no frame id. Its key is RegId: in the write test, 5005 is what leads
// UpdateFitsFilePull to frame 5.
std::string Show(const TWulEntryFitsFilePull& e) {
    return Line() << e.RegId << e.RegName << e.ResId << e.ResName << e.ConfFileId << e.SeriesId << e.Status
                  << e.Report;
}
// The key here is ResId, so in the write test 7009 leads UpdateFitsFileDownload to frame 9.
std::string Show(const TWulEntryFitsFileDownload& e) {
    return Line() << e.ResId << e.ResName << e.SeriesId << e.DownloadStatus << e.DownloadReport;
}
// OriginFileName must stay the first field, because the read of all frames below cuts each row at
// its first bar to get the file name.
std::string Show(const TWulEntryFitsFileSpec& e) {
    return Line() << e.OriginFileName << e.RegId << e.RegName << e.ResId << e.ResName << e.Status << e.Report
                  << e.DownloadStatus << e.DownloadReport << e.ConfFileId << e.ConfFileOriginFileName << e.SeriesId
                  << e.SeriesName << e.DownloadDirectory;
}
// Gives twelve numbers: the total, seven counts for status 0 to 6, the frames without a download
// status, and three counts for download status 1 to 3. The statistic test builds its SQL columns
// in this same order and compares the two texts directly.
std::string Show(const TWulFitsFileCounters& e) {
    Line line;
    line << e.All;
    for (int32_t n : e.Status) line << n;
    line << e.NoDownload;
    for (int32_t n : e.Download) line << n;
    return line;
}

// The rows a handler operation gives, shown; the count it answers must match.
template <typename Entry, typename Op>
std::vector<std::string> Rows(Op op) {
    // Each entry is turned into text inside the handler, so nothing refers to an entry after its
    // call has ended.
    std::vector<std::string> rows;
    // Entry cannot be deduced from the lambda passed as op, so callers name it, as in
    // Rows<TWulEntryRawSource>. The handler built here is what op passes on to the client
    // operation.
    int32_t count = op([&](const Entry& e) { rows.push_back(Show(e)); });
    // A mismatch is recorded without stopping, so the rows are still returned and compared. This
    // also checks that an operation without rows answers 0.
    EXPECT_EQ(count, static_cast<int32_t>(rows.size()));
    return rows;
}

// Used where a test does not depend on the order in which rows arrive. The order is that of text,
// not of numbers: "12|..." comes before "1|..." because the character 2 is smaller than the bar,
// and the expected lists have to follow that.
std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// One read operation with the text it must give. The read function does its own sorting if the
// order is not under test, since the comparison in RunReadCases is exact, order included.
struct ReadCase {
    std::string name;
    std::function<std::vector<std::string>(TWulDatabaseClient&)> read;
    std::vector<std::string> expected;
};

// The cases share one client and one database, so they must only read; a write in one would change
// what the next one sees. Expectations are not fatal here, so a wrong result does not keep the
// later cases from running.
void RunReadCases(TWulDatabaseClient& client, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(client), c.expected);
    }
}

using C = TWulDatabaseClient;
// The parameter type by which the client operations take their handler. Lambdas passed to Rows use
// it to accept the handler and forward it unchanged.
template <typename E>
using H = const C::THandler<E>&;

}  // namespace

// The expected rows are worked out by hand from FixtureSql. Where a case wraps its result in
// Sorted, row order is left open; where it does not, as for SelectSeriesQuantities and
// SelectFitsFilesSearch, the order is part of what is tested.
TEST(Operations, ReadsOfTheFixture) {
    pmtest::ProjectFolder folder;
    MakeFixture(folder, FixtureProject);
    TWulDatabaseClient client(FixtureProject);
    const std::vector<ReadCase> cases = {
        {"SelectProjectSpec", [](C& c) { return std::vector<std::string>{Show(c.SelectProjectSpec())}; },
         {"42|Night survey|0|1001|/data/out|2|3"}},
        {"SelectDownloadDirectory", [](C& c) { return std::vector<std::string>{c.SelectDownloadDirectory()}; },
         {"/data/out"}},
        {"SelectRawSources",
         [](C& c) {
             return Sorted(Rows<TWulEntryRawSource>([&](H<TWulEntryRawSource> h) { return c.SelectRawSources(h); }));
         },
         {"11|/repo/11/a.conf|/home/u/a.conf|/data/raw/a", "12|/repo/12/b.conf|/home/u/b.conf|/data/raw/b"}},
        {"SelectRawSourceDirectories",
         [](C& c) {
             return Sorted(Rows<std::string>([&](H<std::string> h) { return c.SelectRawSourceDirectories(h); }));
         },
         {"/data/raw/a", "/data/raw/b"}},
        {"SelectSeries",
         [](C& c) {
             // Series 104 appears although its raw source 99 does not exist, so this read must not
             // depend on a matching raw source. Null reports come back as empty text.
             return Sorted(Rows<TWulEntrySeriesPull>([&](H<TWulEntrySeriesPull> h) { return c.SelectSeries(h); }));
         },
         {"101|S101|11|2|closed", "102|S102|12|3|bad frames", "103|S103|11|0|", "104|S104|99|1|",
          "105|S105|12|2|"}},
        // Series in status 2 or 3 whose raw source exists.
        {"SelectSeriesDownloads",
         [](C& c) {
             // Series 103 has status 0 and 104 has status 1, so both are left out. Series 102 has
             // no download data yet: its null directory reads as empty text, and its null capacity
             // and status both read as 0.
             return Sorted(Rows<TWulEntrySeriesDownload>(
                 [&](H<TWulEntrySeriesDownload> h) { return c.SelectSeriesDownloads(h); }));
         },
         {"101|S101|/repo/11/a.conf|/data/raw/a|/data/out/S101|2|1|",
          "102|S102|/repo/12/b.conf|/data/raw/b||0|0|",
          "105|S105|/repo/12/b.conf|/data/raw/b|/data/out/S105|1|2|"}},
        {"CountSeriesFitsFiles",
         [](C& c) {
             std::vector<std::string> counts;
             // Only frames in status 5 count. Series 101 has frames 5 to 8, but only 6 and 7 are
             // in that status, giving 2. Series 104 has one frame in status 4, giving 0, and an
             // unknown id or 0 gives 0 as well.
             for (int64_t id : {101, 102, 103, 104, 999, 0}) counts.push_back(std::to_string(c.CountSeriesFitsFiles(id)));
             return counts;
         },
         {"2", "1", "0", "0", "0", "0"}},
        // Series 103 has no frame and 104 no raw source; the rest in ascending id.
        {"SelectSeriesQuantities",
         [](C& c) {
             // The last five fields count frames by status 4, 5 and 6 and by download status 2 and
             // 3. For series 101, frame 5 is in work, 6 and 7 succeeded, 8 failed, 6 is downloaded
             // and 7 is not, hence 1|2|1|1|1. Frame 9 of series 102 has download status 1, which
             // enters neither download count. The rows are not sorted here, and 105 was inserted
             // first, so ascending order has to come from the operation.
             return Rows<TWulEntrySeriesQuantity>(
                 [&](H<TWulEntrySeriesQuantity> h) { return c.SelectSeriesQuantities(h); });
         },
         {"101|S101|2|closed|/data/raw/a|/data/out/S101|1||1|2|1|1|1",
          "102|S102|3|bad frames|/data/raw/b||0||0|1|0|0|0",
          "105|S105|2||/data/raw/b|/data/out/S105|2||0|1|0|1|0"}},
        {"SelectSeriesSpec",
         [](C& c) {
             std::vector<std::string> specs;
             // Series 104 exists, but without its raw source it gives the same cleared record as
             // the unknown id 999 and as 0. A caller can't tell these three apart by the result.
             for (int64_t id : {101, 102, 104, 999, 0}) specs.push_back(Show(c.SelectSeriesSpec(id)));
             return specs;
         },
         {"101|S101|2|closed|11|/home/u/a.conf|/data/raw/a|/data/out/S101|1|",
          "102|S102|3|bad frames|12|/home/u/b.conf|/data/raw/b||0|", "0||0||0||||0|", "0||0||0||||0|",
          "0||0||0||||0|"}},
        {"SelectFitsFilesSearch",
         [](C& c) {
             // Every frame is listed whatever its status. The unsorted comparison expects 10 after
             // 9, which means ascending ids as numbers and not as text.
             return Rows<TWulEntryFitsFileSearch>([&](H<TWulEntryFitsFileSearch> h) { return c.SelectFitsFilesSearch(h); });
         },
         {"1|/data/raw/a/f1.fits|0|", "2|/data/raw/a/f2.fits|1|not a FITS file", "3|/data/raw/a/f3.fits|2|",
          "4|/data/raw/a/f4.fits|3|upload refused", "5|/data/raw/a/f5.fits|4|", "6|/data/raw/a/f6.fits|5|",
          "7|/data/raw/a/f7.fits|5|", "8|/data/raw/a/f8.fits|6|no stars", "9|/data/raw/b/f9.fits|5|",
          "10|/data/raw/b/f10.fits|5|", "11|/data/raw/b/f11.fits|4|", "12|/data/raw/b/f12.fits|0|"}},
        // Frames in status 0 or 3.
        {"SelectFitsFilesRegister",
         [](C& c) {
             // Frame 4 keeps the raw source id 11 from its refused upload, while the untouched
             // frames 1 and 12 read 0 for both the registration and the raw source.
             return Sorted(Rows<TWulEntryFitsFileRegister>(
                 [&](H<TWulEntryFitsFileRegister> h) { return c.SelectFitsFilesRegister(h); }));
         },
         {"12|/data/raw/b/f12.fits|0||0|0|", "1|/data/raw/a/f1.fits|0||0|0|",
          "4|/data/raw/a/f4.fits|0||11|3|upload refused"}},
        // Frames in status 2, 4, 5 and 6; never 0, 1 or 3.
        {"SelectFitsFilesPull",
         [](C& c) {
             // Frame 3 is registered but belongs to no series, so its series id reads 0. Frame 11
             // stays in the result even though its raw source 99 is missing.
             return Sorted(
                 Rows<TWulEntryFitsFilePull>([&](H<TWulEntryFitsFilePull> h) { return c.SelectFitsFilesPull(h); }));
         },
         {"5003|f3.fits|0||11|0|2|", "5005|f5.fits|0||11|101|4|", "5006|f6.fits|7006|r6.fits|11|101|5|",
          "5007|f7.fits|7007|r7.fits|11|101|5|", "5008|f8.fits|0||11|101|6|no stars",
          "5009|f9.fits|7009|r9.fits|12|102|5|", "5010|f10.fits|7010|r10.fits|12|105|5|",
          "5011|f11.fits|0||99|104|4|"}},
        // The series' frames in status 5 (frame 8 of series 101 failed, 5 is in work).
        {"SelectFitsFilesDownload",
         [](C& c) {
             std::vector<std::string> rows;
             // Series 103 has no frames at all. Id 0 must also give none: frames 1 to 4 and 12
             // have a null series, and 0 must not be taken as a match for them.
             for (int64_t id : {101, 103, 0}) {
                 auto some = Sorted(Rows<TWulEntryFitsFileDownload>(
                     [&](H<TWulEntryFitsFileDownload> h) { return c.SelectFitsFilesDownload(id, h); }));
                 // A heading with the row count goes before the rows of each id, so that an empty
                 // result stays visible in the expected list as "103: 0".
                 rows.push_back(std::to_string(id) + ": " + std::to_string(some.size()));
                 rows.insert(rows.end(), some.begin(), some.end());
             }
             return rows;
         },
         {"101: 2", "7006|r6.fits|101|2|", "7007|r7.fits|101|3|timeout", "103: 0", "0: 0"}},
        {"SelectFitsFileSpecs of series 101 and 104",
         [](C& c) {
             std::vector<std::string> rows;
             for (int64_t id : {101, 104}) {
                 // Sorting is done for each series on its own, so the rows of 101 stay ahead of
                 // those of 104 whatever their text is.
                 auto some = Sorted(
                     Rows<TWulEntryFitsFileSpec>([&](H<TWulEntryFitsFileSpec> h) { return c.SelectFitsFileSpecs(id, h); }));
                 rows.insert(rows.end(), some.begin(), some.end());
             }
             return rows;
         },
         {"/data/raw/a/f5.fits|5005|f5.fits|0||4||0||11|/home/u/a.conf|101|S101|/data/out/S101",
          "/data/raw/a/f6.fits|5006|f6.fits|7006|r6.fits|5||2||11|/home/u/a.conf|101|S101|/data/out/S101",
          "/data/raw/a/f7.fits|5007|f7.fits|7007|r7.fits|5||3|timeout|11|/home/u/a.conf|101|S101|/data/out/S101",
          "/data/raw/a/f8.fits|5008|f8.fits|0||6|no stars|0||11|/home/u/a.conf|101|S101|/data/out/S101",
          // The raw source of series 104 does not exist: its columns read empty.
          "/data/raw/b/f11.fits|5011|f11.fits|0||4||0||0||104|S104|"}},
        {"SelectFitsFileSpecs of every frame",
         [](C& c) {
             // An id of 0 selects all frames here, unlike SelectFitsFilesDownload, where 0 selects
             // none. Frames without a series or a raw source must be among them.
             auto rows =
                 Rows<TWulEntryFitsFileSpec>([&](H<TWulEntryFitsFileSpec> h) { return c.SelectFitsFileSpecs(0, h); });
             std::vector<std::string> names;
             // Only the text before the first bar is kept, which is the file name. The case
             // therefore tests which frames arrive, while the case before it tests their columns.
             for (const auto& row : rows) names.push_back(row.substr(0, row.find('|')));
             return Sorted(names);
         },
         Sorted({"/data/raw/a/f1.fits", "/data/raw/a/f2.fits", "/data/raw/a/f3.fits", "/data/raw/a/f4.fits",
                 "/data/raw/a/f5.fits", "/data/raw/a/f6.fits", "/data/raw/a/f7.fits", "/data/raw/a/f8.fits",
                 "/data/raw/b/f9.fits", "/data/raw/b/f10.fits", "/data/raw/b/f11.fits", "/data/raw/b/f12.fits"})},
        // All 12; status 0 to 6; no download, download 1 to 3.
        {"SelectFitsFileStatistic", [](C& c) { return std::vector<std::string>{Show(c.SelectFitsFileStatistic())}; },
         {"12|2|1|1|1|2|4|1|8|1|2|1"}},
    };
    RunReadCases(client, cases);
}

// The twelve counters against a query of another form, run by the sqlite3 command.
TEST(Operations, StatisticAgreesWithAnIndependentQuery) {
    pmtest::ProjectFolder folder;
    const std::string file = MakeFixture(folder, FixtureProject);
    // More frames, so that no count is small by chance.
    Sqlite3(file,
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
            "insert into \"fitsfiles\" (\"fitsfile_origin_file_name\", \"fitsfile_status\", \"download_status\") "
            "select '/data/raw/c/g' || i || '.fits', (i * 7) % 11 % 7, nullif(i % 5, 4) from n");
    // Of the 300 added rows, each status from 0 to 6 gets some, since (i * 7) % 11 runs through 0
    // to 10 before the second remainder. For i = 5 that is 35 % 11 = 2, so status 2. The download
    // status is null when i % 5 is 4 and otherwise 0 to 3. A value of 0 is neither null nor in 1
    // to 3, so those rows belong in none of the download counts.
    std::string sql = "select (select count(*) from \"fitsfiles\")";
    // One subquery is added per column, in the order in which Show writes the counters. The
    // sqlite3 command separates columns with a bar, so its one row can be compared as text.
    for (int s = 0; s <= 6; ++s)
        sql += ", (select count(*) from \"fitsfiles\" where \"fitsfile_status\" = " + std::to_string(s) + ")";
    sql += ", (select count(*) from \"fitsfiles\" where \"download_status\" is null)";
    for (int s = 1; s <= 3; ++s)
        sql += ", (select count(*) from \"fitsfiles\" where \"download_status\" = " + std::to_string(s) + ")";
    std::string expected = Sqlite3(file, sql);
    // Drops the newline that ends the row, which Show does not write.
    expected.pop_back();

    TWulDatabaseClient client(FixtureProject);
    EXPECT_EQ(Show(client.SelectFitsFileStatistic()), expected);
}

TEST(Operations, ReadsOfAnEmptyDatabase) {
    pmtest::ProjectFolder folder;
    // No fixture is written: opening the client is enough to have a database with its tables, but
    // there is no project row. The reads must cope with that and give cleared values without
    // raising an error.
    TWulDatabaseClient client(5);
    const std::vector<ReadCase> cases = {
        // The cleared record: status lpsClose.
        {"SelectProjectSpec", [](C& c) { return std::vector<std::string>{Show(c.SelectProjectSpec())}; },
         {"0||1|0||0|0"}},
        {"SelectDownloadDirectory", [](C& c) { return std::vector<std::string>{c.SelectDownloadDirectory()}; }, {""}},
        {"CountSeriesFitsFiles", [](C& c) { return std::vector<std::string>{std::to_string(c.CountSeriesFitsFiles(1))}; },
         {"0"}},
        {"SelectFitsFileStatistic", [](C& c) { return std::vector<std::string>{Show(c.SelectFitsFileStatistic())}; },
         {"0|0|0|0|0|0|0|0|0|0|0|0"}},
        {"SelectSeriesQuantities",
         [](C& c) {
             // The expected list is empty, and Rows checks in addition that the operation answers
             // a count of 0.
             return Rows<TWulEntrySeriesQuantity>(
                 [&](H<TWulEntrySeriesQuantity> h) { return c.SelectSeriesQuantities(h); });
         },
         {}},
        {"SelectFitsFileSpecs",
         [](C& c) {
             // Id 0 asks for all frames, so the empty result comes from the empty table and not
             // from the key.
             return Rows<TWulEntryFitsFileSpec>([&](H<TWulEntryFitsFileSpec> h) { return c.SelectFitsFileSpecs(0, h); });
         },
         {}},
    };
    RunReadCases(client, cases);
}

// Each write runs on a fresh copy of the fixture. The sqlite3 command then shows the
// changed rows, and the dump tells how many rows changed: an update whose key is 0
// compares the key with null and changes none.
TEST(Operations, WritesOfTheFixture) {
    struct WriteCase {
        std::string name;
        // Expectations on a returned id sit inside this function, as in the InsertRawSource case,
        // because the loop below sees only the file.
        std::function<void(C&)> write;
        // Cases that must change nothing use "select 1" here, as their proof is a changedRows of
        // 0.
        std::string check;     // query run by the sqlite3 command afterwards
        std::string expected;  // its output
        // The number of rows in the dump afterwards that were not there before in exactly that
        // form. An update that writes the values a row already has does not count, and a deleted
        // row shows up only in the comparison of sizes.
        size_t changedRows;
    };
    // Stands outside the table because the InsertRawSource case captures it by reference and runs
    // it only in the loop below, so it has to live as long as the cases.
    TWulEntryRawSource rawSource = TWulEntryRawSource::Make(13, "/repo/13/c.conf", "/home/u/c.conf", "/data/raw/c");
    // The sum 4 + 2 + 1 of SetDownloadDirectory is frames 6, 7, 9 and 10, which have a download
    // status, series 101 and 105, which have download columns set, and the project row. The 3 of
    // ResetSeriesDownload is frames 6 and 7 and the row of series 101; frames 5 and 8 have nothing
    // to clear.
    const std::vector<WriteCase> cases = {
        {"UpdateProjectStatus", [](C& c) { c.UpdateProjectStatus(lpsClose); },
         "select \"project_status\" from \"project\"", "1\n", 1},
        {"SetDownloadDirectory", [](C& c) { c.SetDownloadDirectory("/new/out"); },
         "select (select count(*) from \"fitsfiles\" where \"download_status\" is not null or \"download_report\" is not null), "
         "(select count(*) from \"series\" where coalesce(\"download_directory\", \"download_capacity\", "
         "\"download_status\", \"download_report\") is not null), (select \"download_directory\" from \"project\")",
         "0|0|/new/out\n", 4 + 2 + 1},
        {"InsertRawSource",
         [&](C& c) { EXPECT_EQ(c.InsertRawSource(rawSource), 13); },
         "select * from \"rawsources\" where \"conffile_id\" = 13", "13|/repo/13/c.conf|/home/u/c.conf|/data/raw/c\n", 1},
        {"InsertTaskFile", [](C& c) { c.InsertTaskFile({24, "/repo/24/w.xml", "/home/u/w.xml"}); },
         "select * from \"taskfiles\" where \"taskfile_id\" = 24", "24|/repo/24/w.xml|/home/u/w.xml\n", 1},
        {"InsertSeries", [](C& c) { c.InsertSeries({106, "S106", 12, 1, "queued"}); },
         "select \"series_id\", \"series_name\", \"series_status\", \"series_report\", \"conffile_id\", "
         "quote(\"download_directory\"), quote(\"download_capacity\"), quote(\"download_status\"), "
         "quote(\"download_report\") from \"series\" where \"series_id\" = 106",
         "106|S106|1|queued|12|NULL|NULL|NULL|NULL\n", 1},
        // An empty report is null.
        {"UpdateSeriesStatus", [](C& c) { c.UpdateSeriesStatus({102, "S102", 12, 2, ""}); },
         "select \"series_status\", quote(\"series_report\") from \"series\" where \"series_id\" = 102", "2|NULL\n", 1},
        {"UpdateSeriesStatus with id 0", [](C& c) { c.UpdateSeriesStatus({0, "S102", 12, 2, ""}); }, "select 1", "1\n", 0},
        // A status of 0 is a number, not null.
        {"UpdateSeriesDownload",
         [](C& c) { c.UpdateSeriesDownload({102, "S102", "", "", "/d/102", 4, 0, "disk full"}); },
         "select \"download_directory\", \"download_capacity\", quote(\"download_status\"), \"download_report\" "
         "from \"series\" where \"series_id\" = 102",
         "/d/102|4|0|disk full\n", 1},
        {"UpdateSeriesDownload with id 0", [](C& c) { c.UpdateSeriesDownload({0, "", "", "", "/d", 4, 1, ""}); },
         "select 1", "1\n", 0},
        // Frames 6 and 7 of series 101 forget their downloads (5 and 8 had none); frame
        // 9 of series 102 keeps its own.
        {"ResetSeriesDownload", [](C& c) { c.ResetSeriesDownload(101, "/d/101"); },
         "select group_concat(\"fitsfile_id\" || ':' || quote(\"download_status\") || ':' || quote(\"download_report\"), ' ') "
         "from \"fitsfiles\" where \"series_id\" in (101, 102); "
         "select \"download_directory\", quote(\"download_capacity\"), quote(\"download_status\") from \"series\" "
         "where \"series_id\" = 101",
         "5:NULL:NULL 6:NULL:NULL 7:NULL:NULL 8:NULL:NULL 9:1:NULL\n/d/101|NULL|NULL\n", 3},
        {"InsertFitsFile", [](C& c) { EXPECT_EQ(c.InsertFitsFile({0, "/data/raw/a/f13.fits", 0, ""}), 13); },
         "select quote(\"fitsfile_status\"), quote(\"fitsfile_report\"), "
         "coalesce(\"fitsfile_reg_id\", \"fitsfile_reg_name\", \"fitsfile_res_id\", \"fitsfile_res_name\", "
         "\"conffile_id\", \"series_id\", \"download_status\", \"download_report\", 'all null') "
         "from \"fitsfiles\" where \"fitsfile_id\" = 13 and \"fitsfile_origin_file_name\" = '/data/raw/a/f13.fits'",
         "0|NULL|all null\n", 1},
        {"UpdateFitsFileSearch", [](C& c) { c.UpdateFitsFileSearch({2, "/data/raw/a/f2b.fits", 0, ""}); },
         "select \"fitsfile_origin_file_name\", \"fitsfile_status\", quote(\"fitsfile_report\") from \"fitsfiles\" "
         "where \"fitsfile_id\" = 2",
         "/data/raw/a/f2b.fits|0|NULL\n", 1},
        {"UpdateFitsFileSearch with id 0", [](C& c) { c.UpdateFitsFileSearch({0, "/x.fits", 1, "x"}); }, "select 1",
         "1\n", 0},
        {"UpdateFitsFileRegister",
         [](C& c) { c.UpdateFitsFileRegister({1, "/data/raw/a/f1.fits", 5001, "f1.fits", 11, 2, ""}); },
         "select \"fitsfile_reg_id\", \"fitsfile_reg_name\", \"conffile_id\", \"fitsfile_status\", "
         "quote(\"fitsfile_report\") from \"fitsfiles\" where \"fitsfile_id\" = 1",
         "5001|f1.fits|11|2|NULL\n", 1},
        // A failed upload has no registration: its id 0 is written as null.
        {"UpdateFitsFileRegister failed",
         [](C& c) { c.UpdateFitsFileRegister({12, "/data/raw/b/f12.fits", 0, "", 12, 3, "refused"}); },
         "select quote(\"fitsfile_reg_id\"), quote(\"fitsfile_reg_name\"), \"conffile_id\", \"fitsfile_status\", "
         "\"fitsfile_report\" from \"fitsfiles\" where \"fitsfile_id\" = 12",
         "NULL|NULL|12|3|refused\n", 1},
        {"UpdateFitsFileRegister with id 0", [](C& c) { c.UpdateFitsFileRegister({0, "/x", 1, "x", 11, 2, ""}); },
         "select 1", "1\n", 0},
        {"UpdateFitsFilePull",
         [](C& c) { c.UpdateFitsFilePull({5005, "f5.fits", 7005, "r5.fits", 11, 101, 5, ""}); },
         "select \"fitsfile_res_id\", \"fitsfile_res_name\", \"series_id\", \"fitsfile_status\" from \"fitsfiles\" "
         "where \"fitsfile_id\" = 5",
         "7005|r5.fits|101|5\n", 1},
        // Frames 1, 2, 4 and 12 have no registration id; a key of 0 must not reach them.
        {"UpdateFitsFilePull with registration id 0",
         [](C& c) { c.UpdateFitsFilePull({0, "x", 7100, "r", 11, 101, 6, "x"}); }, "select 1", "1\n", 0},
        {"UpdateFitsFileDownload", [](C& c) { c.UpdateFitsFileDownload({7009, "r9.fits", 102, 2, ""}); },
         "select \"download_status\", quote(\"download_report\") from \"fitsfiles\" where \"fitsfile_id\" = 9",
         "2|NULL\n", 1},
        {"UpdateFitsFileDownload with result id 0", [](C& c) { c.UpdateFitsFileDownload({0, "", 102, 3, "x"}); },
         "select 1", "1\n", 0},
    };
    pmtest::ProjectFolder folder;
    // Raised before each use, so the first case works in database 101. These numbers only keep the
    // files of the cases apart and have nothing to do with the series ids of the fixture.
    int64_t projectId = 100;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The project row in each of these files still has id 42, although the client opens them
        // under 101 and up. The cases that write to the project expect that row to change all the
        // same.
        const std::string file = MakeFixture(folder, ++projectId);
        // Takes the rows of all tables as the text of their insert statements, so a change in any
        // column makes a different line. The set keeps them sorted, which the difference below
        // relies on. Reading line by line assumes that no value contains a newline, and none in
        // these cases does.
        auto dumpRows = [&] {
            std::set<std::string> rows;
            std::istringstream in(Sqlite3(file, ".dump"));
            for (std::string line; std::getline(in, line);)
                if (line.rfind("INSERT INTO", 0) == 0) rows.insert(line);
            return rows;
        };
        // Taken before the client opens the database, so a row changed merely by opening it would
        // be counted as well and fail the case.
        const std::set<std::string> before = dumpRows();
        {
            // The client lives only in this block. It is destroyed before the sqlite3 command
            // looks, so the check reads what was left in the file and nothing that the client may
            // still hold.
            TWulDatabaseClient client(projectId);
            c.write(client);
        }
        EXPECT_EQ(Sqlite3(file, c.check), c.expected);
        const std::set<std::string> after = dumpRows();
        std::vector<std::string> changed;
        // Keeps the lines found only in the later dump. An updated row leaves with its old text
        // and arrives with its new one, so it counts once, and so does an inserted row.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(changed));
        EXPECT_EQ(changed.size(), c.changedRows);
        // The name of a case decides the expected growth: a name that begins with "Insert" means
        // one row more, any other name means none. A new case has to be named accordingly. Since
        // the sizes are unsigned, a lost row gives a huge number and fails too.
        EXPECT_EQ(after.size() - before.size(), c.name.rfind("Insert", 0) == 0 ? 1u : 0u);
    }
}

TEST(Operations, NewProjectRow) {
    pmtest::ProjectFolder folder;
    {
        // InsertProject is given no id, so the 77 in the new row has to come from the client.
        TWulDatabaseClient client(77);
        client.InsertProject("Comet watch", lpsOpen, 1001, "");
        // The empty download directory reads back as empty text, although the query below shows
        // that it is stored as null.
        EXPECT_EQ(Show(client.SelectProjectSpec()), "77|Comet watch|0|1001||0|0");
    }
    // Using quote() makes null and empty text look different. The status lpsOpen must be stored as
    // the number 0, while the empty directory must become NULL.
    EXPECT_EQ(Sqlite3(folder.DatabaseFile(77), "select \"project_id\", \"project_name\", quote(\"project_status\"), "
                                                "\"user_id\", quote(\"download_directory\") from \"project\""),
              "77|Comet watch|0|1001|NULL\n");
}

// Quotes and SQL in values are stored as they are and never run.
TEST(Operations, ValuesAreNeverPartOfTheStatement) {
    pmtest::ProjectFolder folder;
    // Pasted into a statement, this would end the string and the value list, drop a table, and
    // turn the rest into a comment.
    const std::string hostile = "'); drop table \"fitsfiles\"; --";
    const std::string obrien = "/data/O'Brien";
    // Names another table than the first text does, so the list of tables below shows whether
    // either drop was carried out.
    const std::string frame = obrien + "/x'); drop table \"series\"; --\".fits";
    // The escapes are the UTF-8 bytes of two letters outside ASCII. A hex escape runs on for as
    // long as hex digits follow, and here it ends properly because the next letters are n and m.
    const std::string unicode = "/data/\xC3\x85ngstr\xC3\xB6m \"q\" ; --";
    {
        TWulDatabaseClient client(3);
        client.InsertProject(hostile, lpsOpen, 1, obrien);
        client.InsertRawSource(TWulEntryRawSource::Make(11, obrien + "/a'.conf", obrien + "/a.conf", obrien));
        client.InsertRawSource(TWulEntryRawSource::Make(12, unicode + "/b.conf", unicode, unicode));
        // The report given here is replaced by the update below, so the later read shows the
        // quoted report and not this text. The returned id is 1, as this is the first frame in the
        // table.
        int64_t id = client.InsertFitsFile({0, frame, 1, hostile});
        client.InsertSeries({7, hostile, 11, 0, "it's done"});
        // Uses the id from the insert as its key and sends quotes through the update path too,
        // both in the registered name and in the report.
        client.UpdateFitsFileRegister({id, frame, 9, "reg'name", 11, 2, "O'Brien's \"report\""});

        EXPECT_EQ(client.SelectProjectSpec().Name, hostile);
        EXPECT_EQ(client.SelectDownloadDirectory(), obrien);
        auto sources = Sorted(Rows<TWulEntryRawSource>([&](H<TWulEntryRawSource> h) { return client.SelectRawSources(h); }));
        EXPECT_EQ(sources, (std::vector<std::string>{"11|" + obrien + "/a'.conf|" + obrien + "/a.conf|" + obrien,
                                                     "12|" + unicode + "/b.conf|" + unicode + "|" + unicode}));
        auto frames = Rows<TWulEntryFitsFileSearch>([&](H<TWulEntryFitsFileSearch> h) { return client.SelectFitsFilesSearch(h); });
        EXPECT_EQ(frames, (std::vector<std::string>{"1|" + frame + "|2|O'Brien's \"report\""}));
        EXPECT_EQ(client.SelectSeriesSpec(7).Name, hostile);
    }
    const std::string file = folder.DatabaseFile(3);
    // Six tables remain, among them "fitsfiles" and "series", which the stored texts try to drop.
    EXPECT_EQ(Sqlite3(file, "select name from sqlite_master where type = 'table' order by name"),
              "fitsfiles\nmain\nproject\nrawsources\nseries\ntaskfiles\n");
    EXPECT_EQ(Sqlite3(file, "select \"project_name\" from \"project\""), hostile + "\n");
    // The order is by bytes, so the directory with the plain letter O comes before the one that
    // starts its name with a byte above 127.
    EXPECT_EQ(Sqlite3(file, "select \"rawsource_directory\" from \"rawsources\" order by 1"), obrien + "\n" + unicode + "\n");
    EXPECT_EQ(Sqlite3(file, "select \"fitsfile_origin_file_name\", \"fitsfile_reg_name\" from \"fitsfiles\""),
              frame + "|reg'name\n");
}

// ---- Generic operations ----

TEST(Generic, RowsValuesAndLastInsertedId) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient client(6);
    // The key is part of the values here, and the id that comes back is that same 31.
    EXPECT_EQ(client.InsertRecord("insert into \"taskfiles\" values (?, ?, ?)", {int64_t{31}, std::string("a"), std::string("b")}), 31);
    // With id 0 the database numbers the frame itself. Counting begins at 1 in this table,
    // regardless of the 31 just used in another.
    EXPECT_EQ(client.InsertFitsFile({0, "/f1", 0, ""}), 1);
    EXPECT_EQ(client.InsertFitsFile({0, "/f2", 1, ""}), 2);
    // A query without a row gives an empty list of values, which differs from a row whose columns
    // are null.
    EXPECT_TRUE(client.SelectRecord("select * from \"series\"", {}).empty());

    // One row with a column of each kind: integer, text, two nulls, a real number, text that
    // begins with a number, and a blob. The checks below use it to pin down how the Field
    // functions convert.
    TWulSqlValues row = client.SelectRecord(
        "select \"fitsfile_id\", \"fitsfile_origin_file_name\", \"fitsfile_reg_id\", \"fitsfile_report\", 2.75, "
        "'  -17 frames', x'41420043' from \"fitsfiles\" where \"fitsfile_id\" = ?",
        {int64_t{2}});
    // Fatal on purpose, because the checks that follow index into the row.
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(FieldInt64(row, 0), 2);
    EXPECT_EQ(FieldText(row, 0), "2");
    EXPECT_EQ(FieldText(row, 1), "/f2");
    EXPECT_EQ(FieldInt64(row, 2), 0);  // null
    EXPECT_EQ(FieldText(row, 3), "");  // null
    // A real number loses its fraction when read as an integer, so 2.75 gives 2, while as text it
    // stays "2.75".
    EXPECT_EQ(FieldInt32(row, 4), 2);
    EXPECT_EQ(FieldText(row, 4), "2.75");
    // Text is read as a number from its start: leading spaces are skipped and reading stops at the
    // first character that does not fit. Text without a number at the start, such as "/f2", gives
    // 0 and raises nothing.
    EXPECT_EQ(FieldInt64(row, 5), -17);
    EXPECT_EQ(FieldInt64(row, 1), 0);
    // The explicit length 4 is needed, since a plain literal would end at the zero byte. The blob
    // must arrive whole, with that byte in the middle.
    EXPECT_EQ(FieldText(row, 6), std::string("AB\0C", 4));
    // The row has columns 0 to 6. Reading past the end raises an error, unlike a null column,
    // which reads as 0 or empty text.
    EXPECT_THROW(FieldText(row, 7), std::out_of_range);

    // Ids beyond 32 bits keep every bit.
    const int64_t big = int64_t{1} << 40;
    // The lower 32 bits of 1 << 40 are all zero, so an id cut to 32 bits would come back as 0, and
    // big + 1 as 1. Two different values also reveal a mix-up of the two columns.
    client.UpdateFitsFileRegister({1, "/f1", big, "r", big + 1, 2, ""});
    // Shows the generic form of a named read: SelectRecords hands over raw values, and the inner
    // handler builds an entry from them for Rows. The descending order is part of the expectation,
    // so the result is not sorted.
    auto frames = Rows<TWulEntryFitsFileRegister>([&](H<TWulEntryFitsFileRegister> h) {
        return client.SelectRecords("select \"fitsfile_id\", \"fitsfile_origin_file_name\", \"fitsfile_reg_id\", "
                                    "\"fitsfile_reg_name\", \"conffile_id\", \"fitsfile_status\", \"fitsfile_report\" "
                                    "from \"fitsfiles\" order by \"fitsfile_id\" desc",
                                    {}, [&](const TWulSqlValues& r) {
                                        // The columns are matched by position. The query's column
                                        // list, these indexes and the order of the entry's fields
                                        // must agree, and they have to be changed together.
                                        h({FieldInt64(r, 0), FieldText(r, 1), FieldInt64(r, 2), FieldText(r, 3),
                                           FieldInt64(r, 4), FieldInt32(r, 5), FieldText(r, 6)});
                                    });
    });
    EXPECT_EQ(frames, (std::vector<std::string>{"2|/f2|0||0|1|", "1|/f1|" + std::to_string(big) + "|r|" +
                                                                      std::to_string(big + 1) + "|2|"}));
}

// Statements are kept between runs: a run sees only its own values, and a statement run
// again from a row handler of the same statement leaves the outer walk whole.
TEST(Generic, KeptStatementsRunAgainAndWithinThemselves) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient client(7);
    // Frames 1 and 3 get status 1, frames 2 and 4 get status 0.
    for (int i = 1; i <= 4; ++i) client.InsertFitsFile({0, "/f" + std::to_string(i), i % 2, ""});
    // The same text is used for all runs of names(); only the bound value changes. That is what
    // makes the kept statement run again.
    const std::string byStatus = "select \"fitsfile_origin_file_name\" from \"fitsfiles\" where \"fitsfile_status\" = ? "
                                 "order by \"fitsfile_id\"";
    auto names = [&](int status) {
        std::string joined;
        client.SelectRecords(byStatus, {int64_t{status}}, [&](const TWulSqlValues& r) { joined += FieldText(r, 0); });
        return joined;
    };
    EXPECT_EQ(names(1), "/f1/f3");
    EXPECT_EQ(names(0), "/f2/f4");
    // A status that no frame has must give nothing. Rows here would mean that a value bound in an
    // earlier run was still in force.
    EXPECT_EQ(names(5), "");

    TWulDatabase& database = client.Database();
    // Run is called on the database itself from here on, so the test takes the lock on its own. It
    // is held to the end of the test, and no client operation is called in that time.
    std::lock_guard<TWulDatabase::TLocker> guard(database.Locker());
    const std::string all = "select \"fitsfile_id\" from \"fitsfiles\" order by \"fitsfile_id\"";
    std::vector<std::string> pairs;
    // The inner run uses the same SQL text while the outer one is still in the middle of its rows.
    // If both walked one shared statement, the inner run would use up or restart the outer. The
    // result of a handler says whether to go on: true asks for the next row, false stops.
    database.Run(all, {}, [&](TWulSqlValues&& outer) {
        database.Run(all, {}, [&](TWulSqlValues&& inner) {
            pairs.push_back(FieldText(outer, 0) + FieldText(inner, 0));
            return true;
        });
        return true;
    });
    // Four outer rows with four inner rows each make 16 pairs. The first and last pair, "11" and
    // "44", show that both walks began at the first frame and reached the last.
    EXPECT_EQ(pairs.size(), 16u);
    EXPECT_EQ(pairs.front(), "11");
    EXPECT_EQ(pairs.back(), "44");
    // A statement stopped early by its handler runs from the start next time.
    int seen = 0;
    // The first row makes seen 1 and goes on; the second makes it 2 and stops, with two frames
    // still unread.
    database.Run(all, {}, [&](TWulSqlValues&&) { return ++seen < 2; });
    std::string first;
    // Continuing from where the last run stopped would give frame 3 here. The expected 1 shows
    // that the walk began anew.
    database.Run(all, {}, [&](TWulSqlValues&& r) {
        first = FieldText(r, 0);
        return false;
    });
    EXPECT_EQ(first, "1");
}

TEST(Generic, FailuresAreLoggedWithTheStatementAndRaised) {
    pmtest::ProjectFolder folder;
    TWulDatabaseClient client(6);
    // Provides the row that the duplicate key case collides with. It is also the single directory
    // expected at the end, which shows that the failed cases neither added a raw source nor
    // dropped the table.
    client.InsertRawSource(TWulEntryRawSource::Make(11, "/r/a.conf", "/a.conf", "/data/a"));
    struct Case {
        std::string name;
        std::function<void()> run;
        std::string errorClass;
        std::string logLine;  // empty: nothing logged
    };
    // A log line holds the client operation, the class of the error, its message and the SQL text,
    // in that order. The operation named is the generic one underneath, so a failing
    // InsertRawSource appears as InsertRecord. The "not null" case works because the empty file
    // name is written as null.
    const std::vector<Case> cases = {
        {"duplicate key", [&] { client.InsertRawSource(TWulEntryRawSource::Make(11, "/r/b.conf", "/b.conf", "/data/b")); },
         "EWulSqlite",
         "TWulDatabaseClient.InsertRecord(), EWulSqlite, UNIQUE constraint failed: rawsources.conffile_id, "
         "insert into \"rawsources\" values (?, ?, ?, ?)"},
        {"not null", [&] { client.InsertTaskFile({5, "", "/t.xml"}); }, "EWulSqlite",
         "TWulDatabaseClient.InsertRecord(), EWulSqlite, NOT NULL constraint failed: taskfiles.taskfile_file_name, "
         "insert into \"taskfiles\" values (?, ?, ?)"},
        {"unknown column", [&] { client.UpdateRecord("update \"series\" set \"nothing\" = ?", {int64_t{1}}); },
         "EWulSqlite",
         "TWulDatabaseClient.UpdateRecord(), EWulSqlite, no such column: nothing, update \"series\" set \"nothing\" = ?"},
        {"too few values", [&] { client.SelectRecord("select ? + ?", {int64_t{1}}); }, "EWulDatabase",
         "TWulDatabaseClient.SelectRecord(), EWulDatabase, The statement takes 2 values, 1 given, select ? + ?"},
        // The second statement is never run.
        {"two statements", [&] { client.SelectRecord("select 1; drop table \"rawsources\"", {}); }, "EWulDatabase",
         "TWulDatabaseClient.SelectRecord(), EWulDatabase, The SQL text holds more than one statement, "
         "select 1; drop table \"rawsources\""},
        {"handler raises",
         [&] { client.SelectRawSources([](const TWulEntryRawSource&) { throw std::runtime_error("stop here"); }); },
         "std::runtime_error", "TWulDatabaseClient.SelectRecords(), std::runtime_error, stop here, select * from \"rawsources\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, as the log goes on growing in the shared folder. Each
        // failure must add exactly one line, so an error logged at two levels would be noticed.
        const size_t logged = folder.LogMessages().size();
        std::string errorClass;
        try {
            c.run();
            // Reached only if the operation raised nothing. The class name then stays empty, so
            // the comparison below fails as well.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            // The error is caught by its base class, so the name has to come from the actual
            // object. This tells the library's own errors from one raised by a handler, which must
            // pass through with its class unchanged.
            errorClass = ExceptionClassName(error);
        }
        EXPECT_EQ(errorClass, c.errorClass);
        std::vector<std::string> lines = folder.LogMessages();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back(), c.logLine);
        // A failure must not leave a transaction open, since the next case runs on the same
        // client.
        EXPECT_FALSE(client.InTransaction());
    }
    // The client goes on working.
    EXPECT_EQ(Rows<std::string>([&](H<std::string> h) { return client.SelectRawSourceDirectories(h); }),
              std::vector<std::string>{"/data/a"});
}

// A statement of UpdateRecords that fails undoes those before it and is the one logged.
TEST(Generic, UpdateRecordsIsOneTransaction) {
    pmtest::ProjectFolder folder;
    const std::string file = MakeFixture(folder, FixtureProject);
    TWulDatabaseClient client(FixtureProject);
    // Kept in a variable because the log line expected at the end must repeat this text exactly.
    const std::string bad = "update \"series\" set \"series_name\" = ? where \"series_id\" = ?";
    // The first statement is valid and takes effect. The second sets a required name to null,
    // which is what an empty TWulSqlValue stands for, and fails. The third is valid again and must
    // leave no trace.
    EXPECT_THROW(client.UpdateRecords({
                     {"update \"project\" set \"download_directory\" = ?", {std::string("/other")}},
                     {bad, {TWulSqlValue(), int64_t{101}}},
                     {"update \"project\" set \"project_status\" = 1", {}},
                 }),
                 EWulSqlite);
    // The old directory shows that the first statement did not last, and status 0 shows that the
    // third did not either.
    EXPECT_EQ(Sqlite3(file, "select \"download_directory\", \"project_status\" from \"project\""), "/data/out|0\n");
    std::vector<std::string> lines = folder.LogMessages();
    ASSERT_FALSE(lines.empty());
    // The failing statement is logged under UpdateRecord, the operation for a single statement,
    // although the caller used UpdateRecords.
    EXPECT_EQ(lines.back(), "TWulDatabaseClient.UpdateRecord(), EWulSqlite, NOT NULL constraint failed: "
                            "series.series_name, " + bad);
}
