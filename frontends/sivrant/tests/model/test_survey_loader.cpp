// Reading a survey: object lists in their header forms, the columns, the companions'
// reference positions, the site texts of a series, conversion errors, and rescans.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SivrantSurvey.h"
#include "SurveyLoader.h"

namespace fs = std::filesystem;
using orvextest::TempDir;
using orvextest::WriteAll;
using sivranttest::Survey;

namespace {

// Checks the survey loader from a single object list up to a whole folder tree: ReadObjectList on
// texts written by hand, LoadSeriesList, which joins companion positions and site texts to a list,
// then LoadSurvey, RescanSurvey and UpdateSeriesList. The tests write their files into temporary
// folders, change some of them between calls and compare what the loader returns. The helpers keep
// expectations short: Names turns tracks into "name/point count" texts such as "A/2", and SeriesOf
// finds a series by its path, so a look-up does not depend on the order in which folders were
// visited.
std::vector<std::string> Names(const TListOfTracks& tracks) {
    std::vector<std::string> names;
    for (const auto& t : tracks) names.push_back(t.Name + "/" + std::to_string(t.Points.size()));
    return names;
}

// A path that is not in the survey fails the test but still yields an empty series, so the
// caller's next check reads a valid object. The reference points into the survey and must not be
// kept across a rescan, which may move or erase the elements.
const TSeriaTrackOrvex& SeriesOf(const TSurveyTrackOrvex& survey, const std::string& path) {
    const auto it = std::find_if(survey.begin(), survey.end(), [&](const auto& s) { return s.Path == path; });
    EXPECT_NE(it, survey.end()) << path;
    static const TSeriaTrackOrvex kNone;
    return it == survey.end() ? kNone : *it;
}

// The "---" lines alone divide objects; a change of N or Name does not. So row1 and row3 without a
// line between them make one object of two points, and the name of its last row stands: "B/2".
TEST(ObjectList, HeaderFormsAndObjectBoundaries) {
    const std::string row1 = "1\tA\t2021-03-14\t20:00:00.0\t150.5\n";
    const std::string row2 = "1\tA\t2021-03-14\t20:01:00.0\t150.6\n";
    const std::string row3 = "2\tB\t2021-03-14\t20:02:00.0\t151.0\n";
    const std::string plain = "N\tName\tdate\ttime\tRA\n";
    const std::string typed = "N:Int\tName:Text\tdate:Date\ttime:Time\tRA:Float:deg\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> tracks;
    };
    // Rows after the last "---" count only when the file has no such line at all: then the whole
    // file is one object, otherwise the tail is dropped. An object without rows stays in the list
    // as "/0", so the objects after it keep their index.
    const std::vector<Case> cases = {
        {"v2 and typed fields", "v2\n" + typed + row1 + row2 + "---\n" + row3 + "---\n", {"A/2", "B/1"}},
        {"plain header", plain + row1 + "---\n" + row3 + "---\n", {"A/1", "B/1"}},
        {"typed header without v2", typed + row1 + row3 + "---\n", {"B/2"}},
        {"no --- at all: one object", "v2\n" + typed + row1 + row2 + row3, {"B/3"}},
        {"rows after the last --- dropped", "v2\n" + typed + row1 + "---\n" + row3, {"A/1"}},
        {"only a header", "v2\n" + typed, {}},
        {"only v2", "v2\n", {}},
        {"empty file", "", {}},
        {"DOS line ends and a blank line", "v2\r\n" + typed + "\r\n" + row1 + "\r\n---\r\n", {"A/1"}},
        {"an object without rows keeps its place", "v2\n" + typed + "---\n" + row3 + "---\n", {"/0", "B/1"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("obj-x-qvt.txt");
        WriteAll(path, c.text);
        EXPECT_EQ(Names(ReadObjectList(path)), c.tracks);
    }
    // A missing file reads like an empty one: no tracks and no exception.
    EXPECT_TRUE(ReadObjectList(dir.file("missing.txt")).empty());
}

TEST(ObjectList, ColumnsGoToTheirFields) {
    TempDir dir;
    const std::string path = dir.file("obj-x-qvt.txt");
    // Columns that compete for one field hold different values here, so the checks below show
    // which one was taken. The last column has a name the reader does not know, and its cell must
    // do no harm.
    WriteAll(path,
             "v2\nN:Int\tName:Text\tQVTName:Text\tNORAD:Text\tnoradid:Text\tMPCChecker:Text\tdate:Date\ttime:Time\t"
             "mjd:Float\tRA:Float:deg\tDE:Float:deg\tm:Float\tmInstr\tmInstr1000\tmEnsemble\tmInstrComp\tm_m\tm_rms\t"
             "m_MPC\tV_ra\tmRA\tV_de\tFWHM\tLength_rms\tfiltr\tQVTID\tiF:Int\tiB:Int\tTrMade:Text\tUnknown\n"
             "7\tplain\tqvt name\t111\t222\tK20X\t2021-03-14\t12:30:15.5\t59287.52101\t150.25\t-12.5\t11.5\t6.5\t8.5\t"
             "11.55\t11.52\t11.4\t0.05\t11.3\t1.5\t2.5\t3.5\t2.25\t0.75\tR\tQ-1\t3\t9\tMANUA\tignored\n"
             "---\n");
    const TListOfTracks tracks = ReadObjectList(path);
    ASSERT_EQ(tracks.size(), 1u);
    const TrackOrvex& t = tracks[0];
    EXPECT_EQ(t.N, 7);
    EXPECT_EQ(t.Name, "qvt name") << "QVTName wins over Name";
    EXPECT_EQ(t.Norad, "222") << "noradid wins over NORAD";
    EXPECT_EQ(t.MpcChecker, "K20X");
    EXPECT_EQ(t.m_m, 11.4);
    EXPECT_EQ(t.m_rms, 0.05);
    EXPECT_EQ(t.V_ra, 2.5) << "mRA wins over V_ra";
    EXPECT_EQ(t.V_de, 3.5);
    EXPECT_EQ(t.Length_rms, 0.75);
    EXPECT_EQ(t.Filter, "R");
    EXPECT_EQ(t.TrMade, 7);
    EXPECT_EQ(t.PointCount, 1);
    ASSERT_EQ(t.Points.size(), 1u);
    // Refs runs parallel to Points, one entry for each point, and takes the reference values such
    // as m_MPC.
    ASSERT_EQ(t.Refs.size(), 1u);
    const auto& p = t.Points[0];
    EXPECT_EQ(p.date, 59287);
    // The time comes from the time column, not from mjd: 12:30:15.5 is 45015.5 s, and 45015.5 /
    // 86400 = 0.52101273..., while the mjd cell has only five decimals. That cell is kept as text,
    // just as it was written.
    EXPECT_EQ(p.time, 0.5210127314814815);
    EXPECT_EQ(p.mjdText, "59287.52101");
    EXPECT_EQ(p.RA, 150.25);
    EXPECT_EQ(p.DE, -12.5);
    EXPECT_EQ(p.m, 11.5);
    EXPECT_EQ(p.mInstr, 6.5);
    EXPECT_EQ(p.mInstr1000, 8.5);
    EXPECT_EQ(p.mEnsemble, 11.55);
    EXPECT_EQ(p.mInstrComp, 11.52);
    EXPECT_EQ(p.FWHM, 2.25);
    EXPECT_EQ(p.QVTID, "Q-1");
    EXPECT_EQ(p.FrameNo, 3);
    EXPECT_EQ(p.iF, 2) << "the frame index counts from 0";
    EXPECT_EQ(p.iB, 9);
    // A freshly read point counts as kept; the window clears this mark when a point is removed.
    EXPECT_EQ(p.Kept, 1);
    EXPECT_EQ(t.Refs[0].m_MPC, 11.3);
    // Zero stands for "no reference position": this list has no companion beside it.
    EXPECT_EQ(t.Refs[0].CatRa, 0);
}

TEST(ObjectList, TimesAndColumnLookup) {
    // Two kinds of bad time are told apart: a wrong number of parts gives -1, while three parts
    // with one that is no number throw EConvertError. Midnight is a plain 0, so a test for "no
    // time" has to look for -1.
    EXPECT_EQ(TimeTextToDayFraction("12:30:15.5", ":"), 0.5210127314814815);
    EXPECT_EQ(TimeTextToDayFraction("12:30", ":"), -1);
    EXPECT_EQ(TimeTextToDayFraction("12:30:15:5", ":"), -1);
    EXPECT_EQ(TimeTextToDayFraction("00:00:00", ":"), 0);
    EXPECT_THROW(TimeTextToDayFraction("12:3x:15", ":"), EConvertError);
    EXPECT_EQ(DayFraction(6, 0, 0), 0.25);

    // With a repeated column name the first one is taken. A name that is not found gives -2 and an
    // empty header gives -1, so callers must treat any negative result as absent.
    EXPECT_EQ(IndexOfColumn({"N", "RA", "RA"}, "RA"), 1);
    EXPECT_EQ(IndexOfColumn({"N", "RA"}, "ra"), -2) << "letter case counts";
    EXPECT_EQ(IndexOfColumn({}, "RA"), -1);

    // A time without three parts leaves the point at -1 of the day.
    TempDir dir;
    WriteAll(dir.file("l.txt"), "time\tRA\n12:30\t1.5\n---\n");
    const auto tracks = ReadObjectList(dir.file("l.txt"));
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Points[0].time, -1);
}

// One unreadable cell gives up the whole list, even when good objects came before it, and the
// message has to lead a person to the cell: the path, together with the column, the line or the
// cell's text.
TEST(ObjectList, CellsThatDoNotReadAbortTheList) {
    struct Case {
        const char* what;
        std::string rows;
        std::string inMessage;
    };
    const std::vector<Case> cases = {
        {"a number with a comma", "1\t2021-03-14\t20:00:00\t150,5\t1\n", "\"150,5\" is an invalid float"},
        {"an empty number", "1\t2021-03-14\t20:00:00\t\t1\n", "column \"RA\""},
        {"a short row", "1\t2021-03-14\t20:00:00\n", "column \"RA\""},
        {"an integer with a point", "1.5\t2021-03-14\t20:00:00\t150.5\t1\n", "column \"N\""},
        {"a date that is none", "1\t2021-02-30\t20:00:00\t150.5\t1\n", "not a valid date"},
        {"a time part that is no number", "1\t2021-03-14\t20:xx:00\t150.5\t1\n", "column \"time\""},
        {"the bad row after good ones", "1\t2021-03-14\t20:00:00\t150.5\t1\n---\n1\t2021-03-14\t20:00:00\tnan\t1\n",
         "line 5"},
    };
    TempDir dir;
    const std::string path = dir.file("obj-x-qvt.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, "v2\nN:Int\tdate:Date\ttime:Time\tRA:Float\tiF:Int\n" + c.rows);
        // EXPECT_THROW would not give access to the message, hence the explicit catch; without
        // ADD_FAILURE a list that reads without error would pass unnoticed.
        try {
            ReadObjectList(path);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        }
    }
}

// The two companions follow different rules. Catalogue rows are matched by NORAD text and may lie
// up to about a millisecond away; MPC rows are matched by the checker name and need the same time.
TEST(Companions, CatalogueWithinAMillisecondMpcAtTheSameTime) {
    Survey s;
    const TSeriaTrackOrvex sat = LoadSeriesList(s.n1List);
    ASSERT_EQ(sat.Tracks.size(), 3u);
    const auto& a = sat.Tracks[0].Refs;
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].CatRa, 150.0001) << "0.0005 s apart matches";
    EXPECT_EQ(a[0].CatDe, 30.0002);
    // The point lies 864 s after the start and its companion row at 864.002 s, so the row is left
    // out and the position stays 0.
    EXPECT_EQ(a[1].CatRa, 0) << "0.002 s apart does not";
    EXPECT_EQ(a[2].CatRa, 150.0252);
    EXPECT_EQ(a[3].CatRa, 0);
    for (const auto& r : sat.Tracks[1].Refs) EXPECT_EQ(r.CatRa, 0) << "another NORAD text";
    // The satellites have a catalogue companion but no MPC one, so the MPC fields stay 0; the
    // asteroid list below is the reverse case.
    for (const auto& r : a) EXPECT_EQ(r.MpcRa, 0);

    const TSeriaTrackOrvex ast = LoadSeriesList(s.n2List);
    ASSERT_EQ(ast.Tracks.size(), 1u);
    const auto& m = ast.Tracks[0].Refs;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].MpcRa, 200.0003) << "the same time of day";
    EXPECT_EQ(m[0].MpcDe, 20.0004);
    // The point is at 600 s and the MPC row at 600.0005 s. The same half millisecond is accepted
    // for the catalogue above, so the two tolerances must not be merged.
    EXPECT_EQ(m[1].MpcRa, 0) << "0.0005 s apart is not the same time";
    EXPECT_EQ(m[0].CatRa, 0);
}

TEST(SiteTexts, ConfigurationFrameAndTheirAbsence) {
    // The survey's n1 folder has both a configuration and a frame, n2 has neither, so the two
    // lists cover both ends before the frame is changed.
    Survey s;
    // The frame's TELESCOP wins over the configuration's telescope; its FILTER is the filter.
    for (const auto& t : LoadSeriesList(s.n1List).Tracks) {
        EXPECT_EQ(t.Telescope, "Test-250");
        EXPECT_EQ(t.Observatory, "Obs-conf");
        EXPECT_EQ(t.Filter, "V");
    }
    // No ".conf" and no frame.
    for (const auto& t : LoadSeriesList(s.n2List).Tracks) {
        EXPECT_EQ(t.Telescope, "");
        EXPECT_EQ(t.Observatory, "");
        // "filtr" is the text that stands in when no filter is known; the telescope and the
        // observatory stay empty instead.
        EXPECT_EQ(t.Filter, "filtr");
    }
    // A frame without TELESCOP and filter keys leaves the configuration's telescope and "filtr".
    orvextest::SynthFrame bare;
    bare.width = bare.height = 16;
    // The keys are removed explicitly because the synthetic frame carries them by default.
    bare.RemoveKey("TELESCOP");
    bare.RemoveKey("FILTER");
    // This replaces the frame on disk. The next LoadSeriesList must see the new one, so site texts
    // may not be remembered from one load to the next.
    ASSERT_EQ(orvextest::WriteSyntheticFrame(s.survey + "/n1/frames/f001.fits", bare), 0);
    for (const auto& t : LoadSeriesList(s.n1List).Tracks) {
        EXPECT_EQ(t.Telescope, "T-conf");
        EXPECT_EQ(t.Filter, "filtr");
    }
    // A frame that is no FITS file reads as nothing.
    WriteAll(s.survey + "/n1/frames/f001.fits", "not a frame");
    for (const auto& t : LoadSeriesList(s.n1List).Tracks) {
        EXPECT_EQ(t.Telescope, "T-conf");
        EXPECT_EQ(t.Filter, "filtr");
    }
}

TEST(Survey, LoadsEveryListWithTracks) {
    Survey s;
    // A list without tracks is no series; companions do not match the search.
    fs::create_directories(s.survey + "/n3/vastrel/data");
    WriteAll(s.survey + "/n3/vastrel/data/obj-satellites-qvt.txt", "v2\nN:Int\tRA:Float\n");
    std::vector<std::pair<int, bool>> progress;
    // The callback gets the number of series kept so far and whether this list added one. If the
    // empty list came last, the calls would be (1, true), (2, true), (2, false).
    const TSurveyTrackOrvex survey =
        LoadSurvey(s.survey, [&](int32_t kept, bool added) { progress.emplace_back(kept, added); });
    ASSERT_EQ(survey.size(), 2u);
    EXPECT_EQ(SeriesOf(survey, s.n1List).Tracks.size(), 3u);
    EXPECT_EQ(SeriesOf(survey, s.n2List).Tracks.size(), 1u);
    EXPECT_EQ(progress.size(), 3u) << "once per list found";
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& p) { return p.second; }), 2);
    EXPECT_EQ(progress.back().first, 2);
    // Each loaded series must have its Age filled in.
    for (const auto& series : survey) EXPECT_NE(series.Age, -1);
    // A folder that does not exist gives an empty survey, not an exception.
    EXPECT_TRUE(LoadSurvey(s.root + "/nowhere").empty());
}

// What the log says of a folder without series: the name searched for and the lists
// that were found empty; nothing when some list holds an object.
TEST(Survey, WhyAFolderGaveNoSeries) {
    Survey s;
    // The messages are compared word for word, so a change of wording in the loader has to be made
    // here too.
    const std::string looked =
        "object lists are the files named *obj-*-qvt*.txt below it (a series keeps them as "
        "vastrel/data/obj-asteroids-qvt.txt and vastrel/data/obj-satellites-qvt.txt)";
    EXPECT_TRUE(NoSeriesReasons(s.survey).empty());

    // Frames and companions, but no list of our own.
    const std::string bare = s.root + "/bare";
    fs::create_directories(bare + "/n1/vastrel/data");
    // A companion list does not count as an object list, because its name lacks the "-qvt" part;
    // the folder is still reported as having none.
    WriteAll(bare + "/n1/vastrel/data/obj-satellites-cat.txt", "N\n");
    EXPECT_EQ(NoSeriesReasons(bare),
              (Tmy1ArrayStr{"No series in " + bare + ": no object list found; " + looked}));
    EXPECT_EQ(NoSeriesReasons(s.root + "/nowhere"),
              (Tmy1ArrayStr{"No series in " + s.root + "/nowhere: no object list found; " + looked}));

    const std::string list = bare + "/n1/vastrel/data/obj-asteroids-qvt.txt";
    WriteAll(list, "v2\nN:Int\tRA:Float\n");
    // Once a list is found but holds no object, the first line gives the count and a second,
    // indented line names the file.
    EXPECT_EQ(NoSeriesReasons(bare), (Tmy1ArrayStr{"No series in " + bare + ": 1 object list holds no object; " +
                                                       looked,
                                                   "  " + list + ": no object"}));
}

// RescanSurvey compares the survey in memory with the folder, updates it in place and returns
// whether anything changed.
TEST(Survey, RescanFollowsTheListsOnDisk) {
    Survey s;
    TSurveyTrackOrvex survey = LoadSurvey(s.survey);
    ASSERT_EQ(survey.size(), 2u);
    EXPECT_FALSE(RescanSurvey(s.survey, survey)) << "nothing changed";

    // A point removed in the window comes back when its list is rewritten and reloaded,
    // also within the same second.
    for (auto& series : survey)
        if (series.Path == s.n1List) series.Tracks[0].Points[0].Kept = 0;
    auto tracks = sivranttest::SatelliteTracks();
    // Dropping SAT-C leaves two tracks instead of three, so the count below proves that the new
    // content was read.
    tracks.pop_back();
    sivranttest::WriteList(s.n1List, tracks);
    EXPECT_TRUE(RescanSurvey(s.survey, survey));
    ASSERT_EQ(survey.size(), 2u);
    EXPECT_EQ(SeriesOf(survey, s.n1List).Tracks.size(), 2u) << "reloaded in place";
    EXPECT_EQ(SeriesOf(survey, s.n1List).Tracks[0].Points[0].Kept, 1);

    // A new list is appended; a deleted one disappears.
    fs::create_directories(s.survey + "/n4/vastrel/data");
    const std::string n4 = s.survey + "/n4/vastrel/data/obj-asteroids-qvt.txt";
    sivranttest::WriteList(n4, sivranttest::AsteroidTracks());
    EXPECT_TRUE(RescanSurvey(s.survey, survey));
    ASSERT_EQ(survey.size(), 3u);
    // New series go to the end, so those already there keep their order.
    EXPECT_EQ(survey.back().Path, n4);
    fs::remove(s.n2List);
    EXPECT_TRUE(RescanSurvey(s.survey, survey));
    ASSERT_EQ(survey.size(), 2u);
    EXPECT_EQ(std::count_if(survey.begin(), survey.end(), [&](const auto& x) { return x.Path == s.n2List; }), 0);

    // A list emptied to its header keeps its place without tracks; a new empty one is not added.
    WriteAll(n4, "v2\n" + sivranttest::ListHeader() + "\n");
    EXPECT_TRUE(UpdateSeriesList(n4, survey));
    // SeriesOf also fails when the series is missing, so this tells a series without tracks from
    // one that was removed.
    EXPECT_TRUE(SeriesOf(survey, n4).Tracks.empty());
    const std::string n5 = s.survey + "/n1/vastrel/data/obj-other-qvt.txt";
    WriteAll(n5, "v2\n" + sivranttest::ListHeader() + "\n");
    // False means the survey was left alone: an empty list matters only when its series is already
    // there.
    EXPECT_FALSE(UpdateSeriesList(n5, survey));
    EXPECT_EQ(survey.size(), 2u);
}

TEST(Survey, ABadListLeavesTheSurveyAsItWas) {
    Survey s;
    TSurveyTrackOrvex survey = LoadSurvey(s.survey);
    // A full copy, so the comparisons below cover the whole survey and not just its size.
    const TSurveyTrackOrvex before = survey;
    fs::create_directories(s.survey + "/n9/vastrel/data");
    const std::string bad = s.survey + "/n9/vastrel/data/obj-satellites-qvt.txt";
    // The RA cell holds the letter O in place of a zero, which makes it no number.
    WriteAll(bad, "v2\nN:Int\tRA:Float\n1\t15O.5\n---\n");
    // Loading a whole survey does not skip a bad list: the error reaches the caller, even though
    // the other lists are good.
    EXPECT_THROW(LoadSurvey(s.survey), EConvertError);
    EXPECT_THROW(UpdateSeriesList(bad, survey), EConvertError);
    EXPECT_EQ(survey, before);
    // A list that turns bad keeps its last good reading.
    WriteAll(s.n2List, "v2\nN:Int\tRA:Float\n1\tx\n---\n");
    // The earlier failure concerned a list not yet in the survey; this one is already there, and
    // its old tracks must survive the failed reading.
    EXPECT_THROW(UpdateSeriesList(s.n2List, survey), EConvertError);
    EXPECT_EQ(survey, before);
}

TEST(Survey, PointIndicesAgreeWithTheLibraryReader) {
    // The indices the window sends to quessel as removed points are quessel's indices too.
    TempDir dir;
    const std::string path = dir.file("obj-x-qvt.txt");
    // Two places could shift the indices: the blank line between the first two rows must not count
    // as a point, and the doubled "---" must count as an object without points. Both readers
    // should see 2, 0 and 1 points.
    WriteAll(path, "v2\nN:Int\tdate:Date\ttime:Time\tRA:Float\n"
                   "1\t2021-03-14\t20:00:00\t1.5\n\n1\t2021-03-14\t20:01:00\t2.5\n---\n---\n"
                   "3\t2021-03-14\t20:02:00\t3.5\n---\n");
    const TListOfTracks ours = ReadObjectList(path);
    const auto library = vastrelUtils::lListTrack(path);
    ASSERT_EQ(ours.size(), library.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // The sizes are asserted first because the inner loop uses one index for both lists.
        ASSERT_EQ(ours[i].Points.size(), library[i].Blobs.size()) << i;
        for (size_t k = 0; k < ours[i].Points.size(); ++k) EXPECT_EQ(ours[i].Points[k].RA, library[i].Blobs[k].RA);
    }
}

}  // namespace
