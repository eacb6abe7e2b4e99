/*
 * Checks the loading of measured and reference satellite tracks and the saving of their residuals.
 * The loaders turn text lines into points with a whole day, a day fraction and coordinates in
 * degrees, and stop at the first damaged line with code 5 and a message that names it. The saver
 * writes one file per track that has points, named after the track's first moment and source
 * paths, and one summary for the whole call. The tests compare names and contents in full, so a
 * change of column, sign or rounding shows at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Residuals.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;
namespace fs = std::filesystem;

namespace {

// Date in columns 28-37, time in 39-51, right ascension in 73-82, declination in 86-95.
const std::string kHeader = "  N  NORAD  TYPE COD       DATE       TIME          MAG   ERR        RA           DE";
// Fields are found by position, so an edit must keep every column in place. kRow2 is one minute
// later, with RA 0.1 degree up and DE 0.1 degree down.
const std::string kRow1 =
    "  1  40001  OBS  C32       2024-03-15 03:25:30.500   1.2345  0.5        150.123456   -12.345678";
const std::string kRow2 =
    "  2  40001  OBS  C32       2024-03-15 03:26:30.500   1.2345  0.5        150.223456   -12.445678";

// A directory is listed in no fixed order, so the names are sorted before they are compared.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Each measured coordinate is followed by its reference, all in degrees, and time is a fraction of
// the day. Fields not set here stay at their defaults and print as 0.
TRecLabelPervichka_File Point(int date, double time, double ra, double raRef, double de, double deRef) {
    TRecLabelPervichka_File p;
    p.date = date;
    p.time = time;
    p.RA = ra;
    p.ra_ref = raRef;
    p.DE = de;
    p.de_ref = deRef;
    return p;
}

}  // namespace

TEST(ResidualsLoad, MeasurementFileByColumns) {
    TempDir dir;
    // Guards the sample row itself: substr counts from 0, so column 28 is index 27. Should an edit
    // shift the row, the test stops here instead of blaming the loader.
    ASSERT_EQ(kRow1.substr(27, 10), "2024-03-15");
    ASSERT_EQ(kRow1.substr(38, 12), "03:25:30.500");
    ASSERT_EQ(kRow1.substr(72, 10), "150.123456");
    ASSERT_EQ(kRow1.substr(85, 10), "-12.345678");
    const std::string path = dir.file("40001_2024-03-15_obs.txt");
    // One row ends in CR LF, the other in LF, and an empty line follows; none of this may add or
    // spoil a point.
    WriteAll(path, kHeader + "\n" + kRow1 + "\r\n" + kRow2 + "\n\n");
    TrackVtorichka track;
    vu::loadAMU(path, track);
    EXPECT_EQ(track.Header.NORAD, "40001");
    EXPECT_EQ(track.Header.SourcePath, path);
    ASSERT_EQ(track.Blobs.size(), 2u);
    // 60384 is the Modified Julian Date of 2024-03-15. The time 03:25:30.5 is 12330.5 seconds of
    // 86400, about 0.142714 of a day.
    EXPECT_EQ(track.Blobs[0].date, 60384);
    EXPECT_NEAR(track.Blobs[0].time, (3 + 25 / 60.0 + 30.5 / 3600) / 24, 1e-12);
    EXPECT_DOUBLE_EQ(track.Blobs[0].RA, 150.123456);
    EXPECT_DOUBLE_EQ(track.Blobs[0].DE, -12.345678);
    EXPECT_DOUBLE_EQ(track.Blobs[1].DE, -12.445678);
}

TEST(ResidualsLoad, HeaderOnlyOrMissingFileSetsNamesOnly) {
    TempDir dir;
    WriteAll(dir.file("777_a.txt"), kHeader + "\n");
    TrackVtorichka a;
    vu::loadAMU(dir.file("777_a.txt"), a);
    EXPECT_EQ(a.Header.NORAD, "777");
    EXPECT_TRUE(a.Blobs.empty());
    TrackVtorichka b;
    // A missing file is no error: the header is filled from the path alone and the track stays
    // empty.
    vu::loadAMU(dir.file("888_none.txt"), b);
    EXPECT_EQ(b.Header.NORAD, "888");
    EXPECT_EQ(b.Header.SourcePath, dir.file("888_none.txt"));
    EXPECT_TRUE(b.Blobs.empty());
}

TEST(ResidualsLoad, DamagedMeasurementLineGivesCodeAndLine) {
    TempDir dir;
    std::string badDate = kRow2;
    // Each replacement is as long as the text it covers, so the other columns stay put and only
    // the named field can fail.
    badDate.replace(27, 10, "2024/03/15");
    std::string badTime = kRow2;
    badTime.replace(38, 12, "03-26-30.500");
    std::string noDe = kRow2;
    noDe.replace(85, 10, "      abc ");
    struct Case {
        const char* what;
        std::string line, why;
    };
    const Case cases[] = {
        {"short", kRow2.substr(0, 85), "line too short"},
        {"date", badDate, "unreadable date"},
        {"time", badTime, "unreadable time"},
        {"declination", noDe, "unreadable declination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("40001_x.txt");
        // The damaged line is the file's third, counting the header. The good row behind it must
        // not be loaded, so one point is left: loading stops at the damage but keeps what came
        // before.
        WriteAll(path, kHeader + "\n" + kRow1 + "\n" + c.line + "\n" + kRow2 + "\n");
        TrackVtorichka track;
        try {
            vu::loadAMU(path, track);
            FAIL() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getComment(), path + ": line 3: " + c.why + ": \"" + c.line + "\"");
        }
        EXPECT_EQ(track.Blobs.size(), 1u);
        EXPECT_EQ(track.Header.NORAD, "40001");
    }
}

TEST(ResidualsLoad, ReferenceFile) {
    TempDir dir;
    // Here the number lies between the underscore and the hyphen, unlike measurement files, whose
    // names begin with it.
    const std::string path = dir.file("radec_1234-5.txt");
    WriteAll(path,
             "2024-03-15T03:25:30.5 10.5 -12.25 extra fields\n# comment line\n\n"
             "2024-03-16T23:59:59.9 0.75 +5.5\n");
    TrackVtorichka track;
    vu::loadEtalonAMU(path, track);
    EXPECT_EQ(track.Header.NORAD, "1234");
    EXPECT_EQ(track.Header.SourcePath, path);
    ASSERT_EQ(track.Blobs.size(), 2u);
    EXPECT_EQ(track.Blobs[0].date, 60384);
    EXPECT_NEAR(track.Blobs[0].time, (3 + 25 / 60.0 + 30.5 / 3600) / 24, 1e-12);
    // Right ascension is given in hours and stored in degrees: 10.5 * 15 = 157.5 and, below, 0.75
    // * 15 = 11.25. Declination is already in degrees.
    EXPECT_DOUBLE_EQ(track.Blobs[0].RA, 157.5);
    EXPECT_DOUBLE_EQ(track.Blobs[0].DE, -12.25);
    EXPECT_EQ(track.Blobs[1].date, 60385);
    EXPECT_DOUBLE_EQ(track.Blobs[1].RA, 11.25);
    EXPECT_DOUBLE_EQ(track.Blobs[1].DE, 5.5);

    // In turn: no declination, no T between date and time, no seconds, and a right ascension that
    // is not a number.
    for (const std::string bad : {"2024-03-15T03:25:30.5 10.5", "2024-03-15 10.5 -12", "2024-03-15T03:25 10.5 -12",
                                  "2024-03-15T03:25:30 ten -12"}) {
        SCOPED_TRACE(bad);
        WriteAll(path, "# head\n2024-03-15T03:25:30.5 10.5 -12.25\n" + bad + "\n");
        TrackVtorichka t;
        try {
            vu::loadEtalonAMU(path, t);
            FAIL() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getComment().rfind(path + ": line 3: ", 0), 0u) << e.getComment();
            EXPECT_NE(e.getComment().find(bad), std::string::npos);
        }
        EXPECT_EQ(t.Blobs.size(), 1u);
    }
}

TEST(ResidualsSave, ResidualFileAndSummary) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks(4);
    for (auto& t : tracks) {
        t.Header.NORAD = "40001";
        t.Header.SourcePath = "/data/radec_40001-1.txt";
        t.Header.ResultPath = "/a/b/c/d/e/run42/x.txt";
    }
    // tracks[0] has no points: no file, no summary line.
    TrackVtorichka& t1 = tracks[1];
    // DispX and DispY end up in the "mean" column, LymX and LymY under "rms".
    t1.Header.DispX() = 0.5;
    t1.Header.LymX() = 0.25;
    t1.Header.DispY() = -0.25;
    t1.Header.LymY() = 1;
    // The offsets are 1 and 2.01 arcseconds. resRA prints 1.00, so the difference is not scaled by
    // the cosine of the declination, which would give 0.98.
    TRecLabelPervichka_File p = Point(60384, 0.5, 150 + 1.0 / 3600, 150, -12.5, -12.5 - 2.01 / 3600);
    p.Angle = 30.5;
    p.Length = 4.25;
    p.X_f = 101.5;
    p.Y_f = 202.25;
    p.X_bf = 100;
    p.Y_bf = 200;
    t1.Blobs.push_back(p);
    t1.Blobs.push_back(Point(60384, 0.75, 10, 10 - 1.5 / 3600, 20, 20));
    tracks[2].Blobs.push_back(Point(60384, 0.25, 1, 1, 2, 2));
    tracks[3].Header.NORAD = "40002";
    // For this path the result part of the name stays empty, while the longer path above yields
    // "run42".
    tracks[3].Header.ResultPath = "short/path";
    // This is 0.000864 s before midnight. The name has whole seconds and rolls over to 2024-03-16
    // 00-00-00, while the row has six decimals and keeps 2024-03-15T23:59:59.999136.
    tracks[3].Blobs.push_back(Point(60384, 0.99999999, 1, 1, 2, 2));  // 23:59:59.999: the name's second rounds up

    vu::SaveResidAMU(dir.str(), "amu", tracks);
    const std::string n1 = "40001 2024-03-15 12-00-00_etalon-radec_40001-1.txt_result-run42_amu.resid";
    const std::string n2 = "40001 2024-03-15 06-00-00_etalon-radec_40001-1.txt_result-run42_amu.resid";
    const std::string n3 = "40002 2024-03-16 00-00-00_etalon-radec_40001-1.txt_result-_amu.resid";
    EXPECT_EQ(Names(dir), (std::vector<std::string>{n2, n1, n3, "amu.result"}));

    // Sexagesimal right ascension is in hours: 150 degrees is 10h, and 1 arcsecond is 1/15 s,
    // hence 10:00:00.067. The mark column has the same width with and without "!".
    EXPECT_EQ(ReadAll(dir.file(n1)),
              "mean\trms\n"
              "RA: 0.50\t0.25\n"
              "DE: -0.25\t1.00\n"
              "dateTtime\tday\tsign\tresRA\tresDE\tfi\tlen\tRAoDec\tDEoDec\tRAo\tDEo\tRAc\tDEc\txo\tyo\txc\tyc\n"
              "2024-03-15T12:00:00.000000\t0.5000000000\t    !    \t1.00\t2.01\t30.50\t4.25\t150.0002777778\t"
              "-12.5000000000\t10:00:00.067\t-12:30:00.00\t10:00:00.000\t-12:30:02.01\t101.5\t202.25\t100\t200\t\n"
              "2024-03-15T18:00:00.000000\t0.7500000000\t         \t1.50\t0.00\t0.00\t0.00\t10.0000000000\t"
              "20.0000000000\t00:40:00.000\t+20:00:00.00\t00:39:59.900\t+20:00:00.00\t0\t0\t0\t0\t\n");
    // Non-zero means carry an explicit sign, zero has none. An empty line separates the tracks of
    // 40001 from those of 40002.
    EXPECT_EQ(ReadAll(dir.file("amu.result")),
              "amu\tmean\trms\n"
              "NObs: 2\tRA\t+0.50\t0.25\tDE\t-0.25\t1.00\t" + n1 + "\n"
              "NObs: 1\tRA\t0.00\t0.00\tDE\t0.00\t0.00\t" + n2 + "\n"
              "\n"
              "NObs: 1\tRA\t0.00\t0.00\tDE\t0.00\t0.00\t" + n3 + "\n");
    EXPECT_NE(ReadAll(dir.file(n3)).find("\n2024-03-15T23:59:59.999136\t0.9999999900\t"), std::string::npos);
}

TEST(ResidualsSave, TimeAtMidnightCarriesIntoTheDate) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks(1);
    tracks[0].Header.NORAD = "1";
    // Less than a tenth of a microsecond before midnight, so even six decimals round up. The day
    // must then advance in the row as well as in the name; otherwise the time would read 24:00:00
    // or fall a day back.
    tracks[0].Blobs.push_back(Point(60384, 1 - 1e-12, 1, 1, 2, 2));
    vu::SaveResidAMU(dir.str(), "n", tracks);
    const std::string name = "1 2024-03-16 00-00-00_etalon-_result-_n.resid";
    ASSERT_TRUE(fs::exists(dir.file(name)));
    EXPECT_NE(ReadAll(dir.file(name)).find("\n2024-03-16T00:00:00.000000\t"), std::string::npos);
}

TEST(ResidualsSave, NamesFromTracksStayInTheFolder) {
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    std::vector<TrackVtorichka> tracks(1);
    // Each slash becomes an underscore, so the number stays a single file name and cannot lead to
    // another folder.
    tracks[0].Header.NORAD = "../../escape";
    tracks[0].Blobs.push_back(Point(60384, 0.5, 1, 1, 2, 2));
    vu::SaveResidAMU(dir.file("out"), "n", tracks);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out"});
    std::vector<std::string> inside;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) inside.push_back(e.path().filename().string());
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{".._.._escape 2024-03-15 12-00-00_etalon-_result-_n.resid", "n.result"}));
}

TEST(ResidualsSave, UnwritableFolderThrowsCode7) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks(1);
    tracks[0].Blobs.push_back(Point(60384, 0.5, 1, 1, 2, 2));
    try {
        vu::SaveResidAMU(dir.file("missing"), "n", tracks);
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
    }
    // The folder is not created on the way to the exception, and no file is left beside it.
    EXPECT_EQ(Names(dir), std::vector<std::string>{});
}
