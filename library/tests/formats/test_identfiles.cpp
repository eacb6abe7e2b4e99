/*
 * Checks three tab-separated formats: the link lists written by SaveIndIC and read by LoadIndIC,
 * the reference star list of sRefStars, and the table read by lFisherTable. The tests write small
 * files into a temporary folder, or let the writer do so, and compare exact text or the loaded
 * structures. Failures are reported in two ways: SaveIndIC, LoadIndIC and lFisherTable return a
 * number (4 for a file that cannot be opened, 2 from the readers for one with too little in it),
 * while sRefStars throws a VastrelException. In those failing cases the readers leave the caller's
 * data alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/FisherTable.h"
#include "vastrel/formats/IdentFiles.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Builds one record; a link is given as frame number, a second number and a mark, in the order of
// TIndVK's members.
TRepresent Record(double x, double y, double m, int k, std::vector<TIndVK> links) {
    TRepresent r;
    r.X = x;
    r.Y = y;
    r.mFcat = m;
    r.kFstar = k;
    r.Links = std::move(links);
    return r;
}

// The writer's output must begin with exactly this line, and the reader makes no link of it.
const std::string kTitle = "i\tIC\tj\tframe\tiblob\tkFstar\tpr\tX\tY\tmFcat\n";

TRecLabelPervichka_File Blob(double x, double y, double ra, double de, double m) {
    TRecLabelPervichka_File b;
    b.X_bf = x;
    b.Y_bf = y;
    b.RA = ra;
    b.DE = de;
    b.m = m;
    return b;
}

}  // namespace

// A record without links yields no line, yet still uses up its number: the third record is written
// as 3 although the second left nothing.
TEST(IndexFiles, RecordsWithoutLinksKeepTheirNumbers) {
    TempDir dir;
    const std::string path = dir.file("ic.txt");
    std::vector<TRepresent> list{Record(10.126, 20.5, 12.3456, 7, {{5, 11, vkDm}, {0, 3, vkDx}}),
                                 Record(1, 2, 3, 8, {})};
    ASSERT_EQ(vu::SaveIndIC(path, list), 0);
    // Record and link are counted from 1 and the frame is written plus one, so {5, 11, vkDm}
    // becomes 1, 1, 6, 11. Positions are rounded to two decimals and the magnitude to three:
    // 10.126 to 10.13, 12.3456 to 12.346.
    EXPECT_EQ(ReadAll(path), kTitle + "1\t1\t6\t11\t7\tDm\t10.13\t20.50\t12.346\n"
                                      "1\t2\t1\t3\t7\tDx\t10.13\t20.50\t12.346\n");
    list.push_back(Record(-1, -2, 15, 9, {{2, 4, vkCl}}));
    ASSERT_EQ(vu::SaveIndIC(path, list), 0);
    const auto lines = ReadAll(path);
    EXPECT_NE(lines.find("\n3\t1\t3\t4\t9\tCl\t-1.00\t-2.00\t15.000\n"), std::string::npos) << lines;
}

TEST(IndexFiles, WrittenAndReadBackKeepsEveryLink) {
    TempDir dir;
    const std::string path = dir.file("ic.txt");
    const std::vector<TRepresent> in{Record(10, 20, 12.5, 7, {{5, 11, vkDm}, {0, 3, vkDx}}), Record(1, 2, 3, 8, {}),
                                     Record(0, 0, -1.25, -1, {{-1, 0, vkCl}})};
    ASSERT_EQ(vu::SaveIndIC(path, in), 0);
    // Five old records, more than the file describes, so the reader has to cut the list to the
    // last record number, 3. A linkless record at the very end would be lost, since nothing in the
    // file mentions it.
    std::vector<TRepresent> out{Record(0, 0, 0, 0, {}), Record(0, 0, 0, 0, {}), Record(0, 0, 0, 0, {}),
                                Record(0, 0, 0, 0, {}), Record(0, 0, 0, 0, {})};
    ASSERT_EQ(vu::LoadIndIC(path, out), 0);
    ASSERT_EQ(out.size(), 3u);
    // Positions are not read back; kFstar and the magnitude come with the links.
    EXPECT_EQ(out[0].Links, in[0].Links);
    // The file holds 6; reading takes the one off again.
    EXPECT_EQ(out[0].Links[0].frame, 5);
    EXPECT_EQ(out[0].kFstar, 7);
    EXPECT_EQ(out[0].mFcat, 12.5);
    // No line carries number 2, so this record is there just to keep number 3 in its place.
    EXPECT_TRUE(out[1].Links.empty());
    // Frame -1 is stored as 0 and comes back as -1, so it survives the shift by one.
    EXPECT_EQ(out[2].Links, in[2].Links);
    EXPECT_EQ(out[2].kFstar, -1);
    EXPECT_EQ(out[2].mFcat, -1.25);
}

// A missing file and an empty one keep the old list; a title alone is a valid file of no records
// and clears it.
TEST(IndexFiles, ReaderResultsAndMarks) {
    TempDir dir;
    std::vector<TRepresent> list{Record(1, 1, 1, 1, {{1, 1, vkDx}})};
    const std::vector<TRepresent> before = list;
    EXPECT_EQ(vu::LoadIndIC(dir.file("missing.txt"), list), 4);
    EXPECT_EQ(list, before);
    WriteAll(dir.file("empty.txt"), "");
    EXPECT_EQ(vu::LoadIndIC(dir.file("empty.txt"), list), 2);
    EXPECT_EQ(list, before);
    WriteAll(dir.file("title.txt"), kTitle);
    EXPECT_EQ(vu::LoadIndIC(dir.file("title.txt"), list), 0);
    EXPECT_TRUE(list.empty());

    // Four links of one record that differ in the mark: exact, padded with spaces, in lower case,
    // and unknown.
    WriteAll(dir.file("marks.txt"), kTitle + "1\t1\t1\t0\t0\tDx\t0\t0\t0\n1\t2\t1\t1\t0\t Dm \t0\t0\t0\n"
                                             "1\t3\t1\t2\t0\tdx\t0\t0\t0\n1\t4\t1\t3\t0\tX\t0\t0\t0\r\n");
    ASSERT_EQ(vu::LoadIndIC(dir.file("marks.txt"), list), 0);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].Links.size(), 4u);
    EXPECT_EQ(list[0].Links[0].pr, vkDx);
    EXPECT_EQ(list[0].Links[1].pr, vkDm);
    // Marks are case-sensitive: dx is not taken as Dx, and like the unknown X it falls back to
    // vkCl.
    EXPECT_EQ(list[0].Links[2].pr, vkCl);
    EXPECT_EQ(list[0].Links[3].pr, vkCl);
}

// 99999999999 does not fit in 32 bits, so the number must be rejected as it stands rather than cut
// down to a smaller one.
TEST(IndexFiles, LinesOutsideTheFileAreSkipped) {
    TempDir dir;
    // Seven lines: record numbers 1 to 7 are inside; 0, 8 and a huge one are not, and
    // neither is a line of eight or ten fields.
    WriteAll(dir.file("ic.txt"), kTitle + "0\t1\t1\t1\t1\tCl\t0\t0\t0\n"
                                          "2\t1\t8\t4\t3\tDm\t0\t0\t2.5\n"
                                          "8\t1\t1\t1\t1\tCl\t0\t0\t0\n"
                                          "99999999999\t1\t1\t1\t1\tCl\t0\t0\t0\n"
                                          "1\t1\t1\t1\t1\tCl\t0\t0\n"
                                          "1\t1\t1\t1\t1\tCl\t0\t0\t0\t0\n");
    std::vector<TRepresent> list;
    ASSERT_EQ(vu::LoadIndIC(dir.file("ic.txt"), list), 0);
    // The last line taken numbered record 2.
    ASSERT_EQ(list.size(), 2u);
    // Would hold a link if the line of eight or of ten fields had been accepted, as both are
    // numbered 1.
    EXPECT_TRUE(list[0].Links.empty());
    EXPECT_EQ(list[0].kFstar, -1);
    // Frame 8 in the file is 7 in memory.
    EXPECT_EQ(list[1].Links, (std::vector<TIndVK>{{7, 4, vkDm}}));
    EXPECT_EQ(list[1].kFstar, 3);
    EXPECT_EQ(list[1].mFcat, 2.5);
}

// The writer returns 4 instead of creating the folder.
TEST(IndexFiles, WriterNeedsAnExistingFolder) {
    TempDir dir;
    EXPECT_EQ(vu::SaveIndIC(dir.file("none/ic.txt"), {Record(1, 2, 3, 4, {{1, 2, vkCl}})}), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(RefStars, OnePairALineAndBrokenPairsSkipped) {
    TempDir dir;
    const std::vector<TRecLabelPervichka_File> objects{Blob(10.12345, 20.5, 0, 0, 0), Blob(30, 40, 0, 0, 0)};
    const std::vector<TRecLabelPervichka_File> stars{Blob(11, 21, 150.1234567, -20.5, 12.3456),
                                                     Blob(31.0006, 41, 151, 21, 13)};
    // The first link's second number picks the object and the second link's picks the star, both
    // counted from 0.
    const std::vector<TRepresent> pairs{
        Record(0, 0, 0, 0, {{0, 1, vkCl}, {0, 0, vkCl}}),  // object 1, star 0
        Record(0, 0, 0, 0, {{0, 0, vkCl}}),                // one link
        Record(0, 0, 0, 0, {{0, 2, vkCl}, {0, 0, vkCl}}),  // no object 2
        Record(0, 0, 0, 0, {{0, 0, vkCl}, {0, -1, vkCl}}),  // no star -1
        Record(0, 0, 0, 0, {{0, 0, vkCl}, {0, 1, vkCl}, {0, 9, vkCl}}),
    };
    // Of the five records two give a line: three are dropped for a missing link or an index
    // outside its list. The last has a third link, which is ignored, and its first two form a
    // pair.
    vu::sRefStars(dir.file("ref.txt"), pairs, objects, stars);
    // The blob position comes from the object and the rest of the line from the star. RACat and
    // DECat have six decimals, the other values three: 31.0006 becomes 31.001.
    EXPECT_EQ(ReadAll(dir.file("ref.txt")),
              "xBlob\tyBlob\tRACat\tDECat\txCat\tyCat\tmCat\n"
              "30.000\t40.000\t150.123457\t-20.500000\t11.000\t21.000\t12.346\n"
              "10.123\t20.500\t151.000000\t21.000000\t31.001\t41.000\t13.000\n");
    try {
        vu::sRefStars(dir.file("none/ref.txt"), pairs, objects, stars);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), dir.file("none/ref.txt"));
    }
}

// The first line is a title and the second holds the column keys after one leading field; from the
// third on, a line is an integer row key and its values. Rows may differ in length, as the second
// one does here.
TEST(FisherTableFile, KeysRowsAndTheSelectedColumn) {
    TempDir dir;
    WriteAll(dir.file("f.txt"), "Fisher 5%\nk\t0.9\t0.95\t0\n1\t39.86\t161.45\t0.5\n2\t8.53\t18.51\r\n");
    TFisherTable t;
    ASSERT_EQ(vu::lFisherTable(dir.file("f.txt"), 0.95, t), 0);
    EXPECT_EQ(t.ColumnKeys, (std::vector<double>{0.9, 0.95, 0}));
    EXPECT_EQ(t.RowKeys, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(t.Rows, (std::vector<std::vector<double>>{{39.86, 161.45, 0.5}, {8.53, 18.51}}));
    // The requested 0.95 is the key at index 1.
    EXPECT_EQ(t.SelectedColumn, 1);

    // Blank data lines are no rows; keys that are all zero leave the selection as it was.
    WriteAll(dir.file("g.txt"), "title\nk\t0\tx\n\n3\t1\n   \n4\t2\n");
    // An index outside the new table's two columns, so a change of the selection would show.
    t.SelectedColumn = 5;
    ASSERT_EQ(vu::lFisherTable(dir.file("g.txt"), 0, t), 0);
    EXPECT_EQ(t.RowKeys, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(t.Rows, (std::vector<std::vector<double>>{{1}, {2}}));
    EXPECT_EQ(t.SelectedColumn, 5);
    WriteAll(dir.file("h.txt"), "title\nk\t0.5\tnan\t0\n1\t2\n");
    ASSERT_EQ(vu::lFisherTable(dir.file("h.txt"), 0, t), 0);
    // Asked for 0, the reader selects index 1, the column headed nan, and not index 2, whose key
    // is 0.
    EXPECT_EQ(t.SelectedColumn, 1);
}

TEST(FisherTableFile, MissingOrShortFilesLeaveTheTable) {
    TempDir dir;
    TFisherTable t;
    // Values that neither file below contains, so a partial load would show in the comparison.
    t.ColumnKeys = {1};
    t.RowKeys = {2};
    t.Rows = {{3}};
    t.SelectedColumn = 4;
    const TFisherTable before = t;
    EXPECT_EQ(vu::lFisherTable(dir.file("missing.txt"), 0, t), 4);
    EXPECT_EQ(t, before);
    // A title and a key line with no data line count as too short.
    WriteAll(dir.file("two.txt"), "title\nk\t0.9\n");
    EXPECT_EQ(vu::lFisherTable(dir.file("two.txt"), 0, t), 2);
    EXPECT_EQ(t, before);
}
