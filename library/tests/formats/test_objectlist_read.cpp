/*
 * Pins down how vu::lListTrack turns TAB-separated lines into tracks. The input is an optional
 * version line, a head naming and typing the columns, then rows cut into tracks by "---". Most
 * tests pass the lines directly; the last one goes through files in a temporary directory. A bad
 * row is checked in both forms of the call: one throws an ObjectListError that carries the tracks
 * read so far, the other returns those tracks and fills a TFuncRes. The tests share only the
 * constant head and a row-counting helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/ObjectList.h"

using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

using Lines = std::vector<std::string>;

// Cells of a head are name:Type with an optional unit. All three columns here are numeric, so a
// row lacking its last cell is an error, unlike one that lacks only trailing text cells.
const std::string kHead = "N:Int\tRA:Float:deg\tDE:Float:deg";

// Comparing this vector checks the number of tracks and their lengths at once: {} means no track
// at all, {0} means one track without rows.
std::vector<size_t> RowsPerTrack(const std::vector<TrackVtorichka>& tracks) {
    std::vector<size_t> out;
    for (const auto& t : tracks) out.push_back(t.Blobs.size());
    return out;
}

}  // namespace

// A separator closes a track even when no row came before it, while the end of the input closes
// one only if rows are pending. So a head alone gives {}, a head with "---" gives {0}, and a blank
// line after the last "---" adds nothing.
TEST(ObjectListRead, TracksAreCutAtSeparators) {
    struct Case {
        const char* what;
        Lines lines;
        std::vector<size_t> rows;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"version line only", {"v2"}, {}},
        {"head, no rows", {"v2", kHead}, {}},
        {"one separator, no rows", {"v2", kHead, "---"}, {0}},
        {"no version line", {kHead, "1\t1\t1", "---"}, {1}},
        {"two tracks", {"v2", kHead, "1\t1\t1", "1\t2\t2", "---", "2\t3\t3", "---"}, {2, 1}},
        // A list cut short keeps the rows of its last track.
        {"last separator missing", {"v2", kHead, "1\t1\t1", "1\t2\t2", "---", "2\t3\t3"}, {2, 1}},
        {"no separator at all", {"v2", kHead, "1\t1\t1", "1\t2\t2"}, {2}},
        {"two separators in a row", {"v2", kHead, "1\t1\t1", "---", "---"}, {1, 0}},
        {"blank lines are no rows", {"v2", kHead, "", "1\t1\t1", "   ", "---", ""}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tracks = vu::lListTrack(c.lines);
        EXPECT_EQ(RowsPerTrack(tracks), c.rows);
        for (const auto& t : tracks) {
            // Row count and MPCData must stay in step with Blobs, for an empty track too, since
            // MPCData is matched to Blobs by index.
            EXPECT_EQ(t.Header.RowCount, static_cast<int>(t.Blobs.size()));
            EXPECT_EQ(t.MPCData.size(), t.Blobs.size());
            EXPECT_TRUE(t.Candidates.empty());
            EXPECT_TRUE(t.Cast.empty());
        }
    }
    // Two separators in a row leave a track with a default head.
    const auto tracks = vu::lListTrack(Lines{"v2", kHead, "7\t1\t1", "---", "---"});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].Header.N, 7);
    EXPECT_EQ(tracks[1].Header.N, 0);
    // The default here is 999.0, not zero, so an empty track can't be recognised by an all-zero
    // head.
    EXPECT_EQ(tracks[1].Header.FindOrb, 999.0);
}

TEST(ObjectListRead, CellsGoToTheirFieldsByName) {
    const Lines lines = {
        "v2",
        "QVTName:Text\tName:Text\tnoradid:Text\tNORAD:Text\tmRA:Float\tV_ra:Float\tV_de:Float\tmDE:Float\t"
        "iF:Int\tiB:Int\tdate:Date\ttime:Time\tmjd:Float:day\tTrMade:Text\tm_MPC:Float\tUnknown:Float\t"
        "filtr:Text\tDraw:Bool",
        "Q1\tN1\t111\t222\t1.5\t2.5\t3.5\t4.5\t3\t9\t2020-01-01\t12:00:00.0000000\t58849.5\tMOSKH\t14.25\tzz\t"
        "B\t1",
        "#Q2\tN2\t111\t222\t1.5\t2.5\t3.5\t4.5\t3\t9\t2020-01-01\t06:00:00\t58849.5\tnothing\t14.25\tzz\t\t1",
        "---",
    };
    // Competing columns hold different values, so each result shows which one won. The winning
    // column comes first in some pairs and last in others, which rules out a simple first-wins or
    // last-wins reading of the row.
    const auto tracks = vu::lListTrack(lines);
    ASSERT_EQ(tracks.size(), 1u);
    const auto& t = tracks[0];
    ASSERT_EQ(t.Blobs.size(), 2u);
    // Of two columns feeding one field the later rule wins, whatever the column order;
    // head values come from the last row.
    EXPECT_EQ(t.Header.ObjectName, "#Q2");
    // The noradid cell 111 beats the NORAD cell 222, although NORAD stands further right.
    EXPECT_EQ(t.Header.NORAD, "111");
    EXPECT_EQ(t.Header.V_ra(), 1.5);
    EXPECT_EQ(t.Header.V_de(), 4.5);
    // The first row says MOSKH, but the last row's unrecognised word decides and gives hmUNKNO.
    EXPECT_EQ(t.Header.TrMade, hmUNKNO);
    const auto& b = t.Blobs[0];
    // The one cell 3 is expected twice: unchanged here and one lower, as 2, in the field checked
    // next.
    EXPECT_EQ(b.FrameNo, 3);
    EXPECT_EQ(b.iF, 2);
    EXPECT_EQ(b.iB, 9);
    // Dates become whole Modified Julian Days and times fractions of a day: 2020-01-01 is 58849,
    // 12:00 is 0.5 and 06:00:00 is 0.25.
    EXPECT_EQ(b.date, 58849);
    EXPECT_EQ(b.time, 0.5);
    EXPECT_EQ(b.mjdText, "58849.5");
    EXPECT_EQ(b.filtr, "B");
    EXPECT_EQ(t.Blobs[1].time, 0.25);
    // An empty cell overwrites the default with an empty string; the default "R" stays only where
    // the row has no such cell.
    EXPECT_EQ(t.Blobs[1].filtr, "");
    EXPECT_EQ(t.MPCData[0].m_MPC, 14.25);
    // Fields without a column keep their defaults.
    EXPECT_EQ(b.RA, 0.0);
    EXPECT_EQ(b.MTYPE, "DIF");
    EXPECT_EQ(b.id_stroke, -1);

    const auto moskh = vu::lListTrack(Lines{"TrMade:Text", "MOSKH"});
    ASSERT_EQ(moskh.size(), 1u);
    EXPECT_EQ(moskh[0].Header.TrMade, hmMOSKH);
}

TEST(ObjectListRead, NumberCellsTakeBlanksSignsAndExtraCells) {
    // Blanks around a number, a leading plus and exponents are accepted, and cells beyond the last
    // column are ignored: " -1.5e2" reads as -150.
    const auto tracks = vu::lListTrack(Lines{kHead, " +12 \t -1.5e2\t+0.25\textra\t", "-3\tnan\t1E-3"});
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].Blobs.size(), 2u);
    EXPECT_EQ(tracks[0].Blobs[0].RA, -150.0);
    EXPECT_EQ(tracks[0].Blobs[0].DE, 0.25);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this cell.
    EXPECT_TRUE(std::isnan(tracks[0].Blobs[1].RA));
    EXPECT_EQ(tracks[0].Blobs[1].DE, 0.001);
    EXPECT_EQ(tracks[0].Header.N, -3);
}

TEST(ObjectListRead, EmptyTextCellsAtTheEndOfARowMayBeMissing) {
    // Line readers drop trailing TABs, so empty text cells at the end of a row vanish.
    const auto tracks = vu::lListTrack(Lines{"RA:Float\tQVTID:Text\tCast:Text", "1.5", "2.5\tq"});
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].Blobs.size(), 2u);
    EXPECT_EQ(tracks[0].Blobs[0].QVTID, "");
    EXPECT_EQ(tracks[0].Blobs[1].QVTID, "q");
}

TEST(ObjectListRead, BadRowsStopWithTheirLineAndKeepEarlierRows) {
    struct Case {
        const char* what;
        Lines lines;
        // Counted from 1 over all input lines, with version line, head and separators included.
        int line;
        std::vector<size_t> rows;  // tracks kept
        std::string says;
    };
    const Case cases[] = {
        {"short row", {"v2", kHead, "1\t1\t1", "---", "2\t1\t1", "2\t12"}, 6, {1, 1},
         "line 6: the row has 2 cells and ends before column \"DE\" (column 3 of 3)"},
        {"word for a number", {"v2", kHead, "1\t1\t1", "1\tabc\t2", "1\t2\t2", "---"}, 4, {1},
         "line 4: column \"RA\" holds \"abc\", which is not a number"},
        {"number with a tail", {kHead, "1\t12abc\t2"}, 2, {}, "column \"RA\" holds \"12abc\""},
        {"empty number", {kHead, "1\t\t2"}, 2, {}, "column \"RA\" holds \"\""},
        {"comma decimal", {kHead, "1\t1,5\t2"}, 2, {}, "\"1,5\", which is not a number"},
        {"integer with a fraction", {kHead, "1.5\t1\t2"}, 2, {}, "column \"N\" holds \"1.5\", which is not an integer"},
        {"first row of a new track", {kHead, "1\t1\t1", "---", "x\t1\t1"}, 4, {1}, "column \"N\""},
        {"date with other separators", {"date:Date\tRA:Float", "2020/01/01\t1"}, 2, {}, "not a date YYYY-MM-DD"},
        {"impossible month", {"date:Date", "2020-13-01"}, 2, {}, "not a date"},
        {"time of two fields", {"time:Time", "12:00"}, 2, {}, "column \"time\" holds \"12:00\", which is not a time"},
        {"time with letters", {"time:Time", "12:0x:00"}, 2, {}, "not a time"},
        {"bad row after a \"#\" row", {kHead, "1\t1\t1", "#Note>clouds", "1\tx\t1"}, 4, {2}, "line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFuncRes res;
        const auto kept = vu::lListTrack(c.lines, res);
        EXPECT_EQ(res.code, 5);
        EXPECT_NE(res.comment.find("line " + std::to_string(c.line) + ":"), std::string::npos) << res.comment;
        EXPECT_NE(res.comment.find(c.says), std::string::npos) << res.comment;
        EXPECT_EQ(RowsPerTrack(kept), c.rows);
        try {
            vu::lListTrack(c.lines);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception";
        } catch (const vu::ObjectListError& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.getComment(), res.comment);
            EXPECT_EQ(RowsPerTrack(e.tracks()), c.rows);
        }
    }
    // The rows kept hold their values.
    TFuncRes res;
    const auto kept = vu::lListTrack(Lines{"v2", kHead, "1\t10.5\t20.5", "1\t11\tbad"}, res);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0].Blobs.size(), 1u);
    EXPECT_EQ(kept[0].Blobs[0].RA, 10.5);
    EXPECT_EQ(kept[0].Header.RowCount, 1);
}

// A line beginning with "#" among the rows is read as a row, as every row is; it never
// ends the read, so the tracks after it are kept.
TEST(ObjectListRead, HashLinesAreRowsThatNeverEndTheRead) {
    const Lines lines = {"v2",
                         "N:Int\tRA:Float:deg\tDE:Float:deg\tdate:Date\ttime:Time\tfiltr:Text\tiF:Int",
                         "1\t10.5\t20.5\t2020-01-01\t12:00:00\tV\t1",
                         "#Note>clouds",
                         "#4\t12abc\t-3.5\t2020-01-01\t06:00:00\tB\t2x",
                         "#\t\tx\t1/2/3\t25h\t\t",
                         "1\t11\t21\t2020-01-02\t00:00:00\tV\t5",
                         "---",
                         "2\t12\t22\t2020-01-03\t01:00:00\tV\t1",
                         "---"};
    // An ordinary row with a cell such as "12abc" ends the read with code 5; behind a leading "#"
    // the same cell must leave the code at 0.
    TFuncRes res;
    const auto tracks = vu::lListTrack(lines, res);
    EXPECT_EQ(res.code, 0) << res.comment;
    EXPECT_EQ(vu::lListTrack(lines).size(), 2u);  // the throwing form does not throw
    // Three "#" rows and two ordinary ones make the 5. ASSERT stops the test here if the count is
    // wrong, before rows is indexed up to 4.
    ASSERT_EQ(RowsPerTrack(tracks), (std::vector<size_t>{5, 1}));
    const auto& rows = tracks[0].Blobs;

    // A note: no cell but the first, which holds no number; the rest keep their defaults.
    EXPECT_EQ(rows[1].RA, 0.0);
    EXPECT_EQ(rows[1].date, 0);
    // A missing cell leaves the default 0.0, whereas an unreadable one, like "25h" two rows
    // further on, gives -1.
    EXPECT_EQ(rows[1].time, 0.0);
    EXPECT_EQ(rows[1].filtr, "R");
    EXPECT_EQ(rows[1].FrameNo, 0);

    // A row set aside: cells read as far as they hold a number.
    EXPECT_EQ(rows[2].RA, 12.0);
    EXPECT_EQ(rows[2].DE, -3.5);
    EXPECT_EQ(rows[2].date, 58849);
    EXPECT_EQ(rows[2].time, 0.25);
    EXPECT_EQ(rows[2].filtr, "B");
    EXPECT_EQ(rows[2].FrameNo, 2);

    // Cells that hold nothing of their kind: 0, a date 0, a time -1, text as it is.
    EXPECT_EQ(rows[3].RA, 0.0);
    EXPECT_EQ(rows[3].DE, 0.0);
    EXPECT_EQ(rows[3].date, 0);
    EXPECT_EQ(rows[3].time, -1.0);
    EXPECT_EQ(rows[3].filtr, "");
    EXPECT_EQ(rows[3].FrameNo, 0);

    // Head cells are taken from every row; the track's last row is an ordinary one.
    EXPECT_EQ(tracks[0].Header.N, 1);
    EXPECT_EQ(rows[4].RA, 11.0);
    EXPECT_EQ(tracks[1].Header.N, 2);
    EXPECT_EQ(tracks[1].Blobs[0].DE, 22.0);
}

TEST(ObjectListRead, FromAFile) {
    TempDir dir;
    const std::string p = dir.file("obj.txt");
    // CR LF line ends read as LF ones.
    WriteAll(p, "v2\r\n" + kHead + "\r\n1\t10\t20\t\r\n---\r\n2\t11\t21\r\n");
    const auto tracks = vu::lListTrack(p);
    ASSERT_EQ(tracks.size(), 2u);
    // Reading by path also stamps that path on every track.
    for (const auto& t : tracks) EXPECT_EQ(t.Header.ResultPath, p);
    EXPECT_EQ(tracks[1].Blobs[0].DE, 21.0);

    TFuncRes res;
    // A file that does not exist counts as a list without tracks, not as an error: the code stays
    // 0 and the throwing form returns normally.
    EXPECT_TRUE(vu::lListTrack(dir.file("none.txt"), res).empty());
    EXPECT_EQ(res.code, 0);
    EXPECT_TRUE(vu::lListTrack(dir.file("none.txt")).empty());

    WriteAll(p, "v2\n" + kHead + "\n1\t10\t20\n2\t11\n");
    try {
        vu::lListTrack(p);
        FAIL() << "no exception";
    } catch (const vu::ObjectListError& e) {
        EXPECT_EQ(e.line(), 4);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the file form puts the path before the line number.
        EXPECT_EQ(e.getComment().rfind(p + ": line 4: ", 0), 0u) << e.getComment();
        ASSERT_EQ(e.tracks().size(), 1u);
        EXPECT_EQ(e.tracks()[0].Header.ResultPath, p);
    }
    // The same res still holds 0 from the absent file, so the 5 must come from this call.
    const auto kept = vu::lListTrack(p, res);
    EXPECT_EQ(res.code, 5);
    EXPECT_EQ(res.text, "Failed to read parameter");
    EXPECT_EQ(RowsPerTrack(kept), std::vector<size_t>{1});
}
