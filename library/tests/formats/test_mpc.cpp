/*
 * Checks the writing and reading of MPC observation reports, plain text with header lines and
 * observations of 80 columns. Small builders make tracks in memory; the tests turn them into lines
 * or files and compare exact columns, or read them back with lMPC and compare values within half
 * of the last printed digit. So that a mistake shared by writer and reader cannot go unnoticed,
 * one test hands the report to a Python script that uses nothing of the library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "vastrel/time/Dates.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Mpc.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::RunPython;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

TRecLabelPervichka_File Blob(int date, double time, double ra, double de, double m, const std::string& band = "R") {
    TRecLabelPervichka_File b;
    b.date = date;
    b.time = time;
    b.RA = ra;
    b.DE = de;
    b.m = m;
    b.filtr = band;
    return b;
}

// With an empty checker the report writer falls back to name as the designation. cod goes into the
// track's own header, which supplies the code at the end of its observation lines.
TrackVtorichka Track(const std::string& name, const std::string& checker, std::vector<TRecLabelPervichka_File> blobs,
                     const std::string& cod = "500") {
    TrackVtorichka t;
    t.Header.ObjectName = name;
    t.Header.MPCChecker = checker;
    t.Header.MPCHeader.COD = cod;
    t.Blobs = std::move(blobs);
    return t;
}

// Reads an MPC report by fixed columns alone, checks the separators and the sexagesimal
// ranges, and writes per observation line: designation, MJD, RA and DE in degrees,
// magnitude text, band and code.
const char* kFixedColumnReader = R"PY(
import sys, datetime
out = open(sys.argv[2], "w")
for raw in open(sys.argv[1], newline=""):
    assert raw.endswith("\n") and not raw.endswith("\r\n")
    line = raw[:-1]
    if len(line) != 80:
        assert line[:3] in ("COD","CON","OBS","MEA","COM","TEL","ACK","AC2","NET") and line[3] == " ", line
        continue
    des = line[0:12].strip()
    assert line[12:15] == "  C", line
    assert line[19] == " " and line[22] == " " and line[25] == "." and line[31] == " ", line
    y, mo, d = int(line[15:19]), int(line[20:22]), int(line[23:25])
    frac = float("0" + line[25:31])
    mjd = (datetime.date(y, mo, d) - datetime.date(1858, 11, 17)).days + frac
    assert line[34] == " " and line[37] == " " and line[40] == "." and line[43] == " ", line
    rh, rm, rs = int(line[32:34]), int(line[35:37]), float(line[38:43])
    assert 0 <= rh < 24 and rm < 60 and rs < 60, line
    assert line[44] in "+-" and line[47] == " " and line[50] == " " and line[53] == ".", line
    dd, dm, ds = int(line[45:47]), int(line[48:50]), float(line[51:55])
    assert dm < 60 and ds < 60, line
    sign = -1 if line[44] == "-" else 1
    assert line[55:65] == " " * 10 and line[69] == " ", line
    mag = line[65:69].strip() or "blank"
    band = line[70:77].strip() or "-"
    ra = 15 * (rh + rm / 60 + rs / 3600)
    de = sign * (dd + dm / 60 + ds / 3600)
    out.write("%s %.9f %.9f %.9f %s %s %s\n" % (des or "-", mjd, ra, de, mag, band, line[77:80]))
)PY";

// One line of the script's output. The script puts - for a blank designation or band and the word
// blank for a missing magnitude, because an empty text would make the whitespace-separated read
// slip by one field.
struct Parsed {
    std::string des, mag, band, code;
    double mjd = 0, ra = 0, de = 0;
};

// Runs the script on the report and loads what it printed. A failed assertion in the script gives
// a non-zero exit, noted with EXPECT because the fatal ASSERT macros need a function returning
// void. The caller still gets whatever rows could be read and must check their number.
std::vector<Parsed> ParseIndependently(const TempDir& dir, const std::string& report) {
    WriteAll(dir.file("reader.py"), kFixedColumnReader);
    const std::string out = dir.file("parsed.txt");
    EXPECT_EQ(RunPython({dir.file("reader.py"), report, out}), 0);
    std::istringstream in(ReadAll(out));
    // The script prints a decimal point, and the classic locale makes the stream expect just that,
    // whatever global locale is set.
    in.imbue(std::locale::classic());
    std::vector<Parsed> rows;
    Parsed p;
    while (in >> p.des >> p.mjd >> p.ra >> p.de >> p.mag >> p.band >> p.code) rows.push_back(p);
    return rows;
}

// Distance on the circle, never above 180: 359.9999 against 0.0001 gives 359.9998, and the smaller
// of that and 360 minus it is 0.0002. A plain difference would fail where the writer rounds
// 359.99999999 up to 0 hours.
double RaDiff(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

}  // namespace

// A header line appears for a text that is not empty, in a fixed order that does not depend on the
// order of assignment: NET is set second here but comes out last. The two flags add no line.
TEST(MpcHeader, LinesInKeywordOrderOnlyForTexts) {
    TMPCReportHeader h;
    EXPECT_EQ(vu::GetListHeadMPC(h), std::vector<std::string>{"COD 500"});
    h.COD = "C32";
    h.NET = "Gaia DR3";
    h.CON = "A. Observer, Somewhere";
    h.COM = "Long exposure";
    h.TEL = "0.5-m f/3 reflector + CCD";
    h.IsMagnitudeValueToReport = false;
    h.IsImprovedAccuracy = true;
    EXPECT_EQ(vu::GetListHeadMPC(h),
              (std::vector<std::string>{"COD C32", "CON A. Observer, Somewhere", "COM Long exposure",
                                        "TEL 0.5-m f/3 reflector + CCD", "NET Gaia DR3"}));
    h.COD.clear();
    EXPECT_EQ(vu::GetListHeadMPC(h).front(), "CON A. Observer, Somewhere");
}

// Follows one observation through the columns: day fraction 0.25 becomes 15.25000, RA 150 / 15
// gives 10 hours, -12.5 degrees gives -12 30 00.0, and 17.26 rounds to 17.3.
TEST(MpcLine, FieldsAtTheirColumns) {
    // 2024-03-15 is MJD 60384.
    const std::string line = vu::GetStringMPC("K24E01A", "C32", Blob(60384, 0.25, 150.0, -12.5, 17.26, "V"));
    EXPECT_EQ(line, "     K24E01A  C2024 03 15.25000 10 00 00.00 -12 30 00.0          17.3 V      C32");
    ASSERT_EQ(line.size(), 80u);
}

// The all-digit 12345 starts at column 1, while the other designations end at column 12: K24E01A
// has 7 characters and gets 5 blanks in front. Magnitudes take four columns with a leading zero,
// so 9.46 is 09.5 and 9.96 rounds up to 10.0. Values that do not fit, -1 and 100, leave the
// columns blank.
TEST(MpcLine, DesignationMagnitudeBandAndCodeColumns) {
    struct Case {
        std::string designation;
        double m;
        std::string band, code;
        std::string cols1to12, cols66to69, cols71to80;
    };
    const Case cases[] = {
        {"12345", 9.46, "R", "500", "12345       ", "09.5", "R      500"},
        {"K24E01A", 9.96, "V", "C32", "     K24E01A", "10.0", "V      C32"},
        {"", 15.04, "", "500", "            ", "15.0", "       500"},
        {"2024 AB12", 0.0, "Rc", "500", "   2024 AB12", "00.0", "Rc     500"},
        // The columns cannot hold more: the line keeps its 80 columns.
        {"AVeryLongObjectName", 23.0, "LongBand9", "5000", "AVeryLongObj", "23.0", "LongBan500"},
        {"X", -1.0, "R", "5", "           X", "    ", "R      5  "},
        {"X", 100.0, "R", "500", "           X", "    ", "R      500"},
    };
    for (const Case& c : cases) {
        const std::string line = vu::GetStringMPC(c.designation, c.code, Blob(60384, 0.5, 10, 10, c.m, c.band));
        SCOPED_TRACE(line);
        ASSERT_EQ(line.size(), 80u);
        EXPECT_EQ(line.substr(0, 12), c.cols1to12);
        EXPECT_EQ(line.substr(65, 4), c.cols66to69);
        EXPECT_EQ(line.substr(70, 10), c.cols71to80);
    }
}

// Rounding has to come before the split into fields, or 60 seconds would be printed. For example
// 59.996 s at two decimals becomes 60.00, which carries through 59 minutes to 02 00 00.00, and
// 0.999996 day becomes 1.00000, which moves March 15 to March 16.
TEST(MpcLine, RoundingCarriesIntoDateAndSexagesimalFields) {
    struct Case {
        const char* what;
        int date;
        double time, ra, de;
        std::string cols16to31, ra33to43, de45to55;
    };
    const double s = 1.0 / 3600;
    // RA is brought into one turn, so -15 reads as 345 degrees or 23 hours, and 360 - 1e-7 rounds
    // to 24 hours and shows as 0. A declination of -0.5 has no whole degrees, so its minus must
    // come from the value and not from the degree number.
    const Case cases[] = {
        {"end of day", 60384, 0.999996, 0, 0, "2024 03 16.00000", "00 00 00.00", "+00 00 00.0"},
        {"end of year", 60675, 0.9999951, 0, 0, "2025 01 01.00000", "00 00 00.00", "+00 00 00.0"},
        {"fraction above one", 60384, 1.25, 0, 0, "2024 03 16.25000", "00 00 00.00", "+00 00 00.0"},
        {"RA seconds", 60384, 0.1, 15 * (1 + 59.0 / 60 + 59.996 * s), 0, "2024 03 15.10000", "02 00 00.00",
         "+00 00 00.0"},
        {"RA end of circle", 60384, 0.1, 360 - 1e-7, 0, "2024 03 15.10000", "00 00 00.00", "+00 00 00.0"},
        {"negative RA", 60384, 0.1, -15, 0, "2024 03 15.10000", "23 00 00.00", "+00 00 00.0"},
        {"DE seconds", 60384, 0.1, 0, 10 + 59.0 / 60 + 59.96 * s, "2024 03 15.10000", "00 00 00.00",
         "+11 00 00.0"},
        {"DE negative carry", 60384, 0.1, 0, -(59.0 / 60 + 59.97 * s), "2024 03 15.10000", "00 00 00.00",
         "-01 00 00.0"},
        {"small negative DE", 60384, 0.1, 0, -0.5, "2024 03 15.10000", "00 00 00.00", "-00 30 00.0"},
        // No position to show keeps the columns: the unknown -100 and values that are no number.
        {"unknown DE", 60384, 0.1, 15, -100, "2024 03 15.10000", "01 00 00.00", "           "},
        {"DE not a number", 60384, 0.1, 15, std::nan(""), "2024 03 15.10000", "01 00 00.00", "           "},
        {"RA not a number", 60384, 0.1, std::nan(""), 1, "2024 03 15.10000", "           ", "+01 00 00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = vu::GetStringMPC("1", "500", Blob(c.date, c.time, c.ra, c.de, 15));
        ASSERT_EQ(line.size(), 80u);
        EXPECT_EQ(line.substr(15, 16), c.cols16to31);
        EXPECT_EQ(line.substr(32, 11), c.ra33to43);
        EXPECT_EQ(line.substr(44, 11), c.de45to55);
    }
}

// Writes six tracks of 42 observations and reads them with the script. The limits are half of the
// last digit written: 0.5e-5 day, 0.005 s of RA times 15 / 3600 for degrees, 0.05 arcsecond / 3600
// and 0.05 magnitude. The extra 1e-9 absorbs floating-point noise and the nine decimals the script
// prints.
TEST(MpcReport, IndependentFixedColumnReadGivesTheTrackBack) {
    TempDir dir;
    std::mt19937 rng(20240315);
    // The magnitudes stay where the four-column form can show them; a blank one would come back as
    // a word that stod rejects.
    std::uniform_real_distribution<double> ra(0, 360), de(-89.99, 89.99), frac(0, 1), mag(5, 21.99);
    std::uniform_int_distribution<int> day(40000, 80000);
    const std::string bands[] = {"R", "V", "G", "Rc", "clear"};
    std::vector<TrackVtorichka> tracks;
    for (int t = 0; t < 6; ++t) {
        std::vector<TRecLabelPervichka_File> blobs;
        for (int i = 0; i < 40; ++i)
            blobs.push_back(Blob(day(rng), frac(rng), ra(rng), de(rng), mag(rng), bands[(t + i) % 5]));
        // Values on the edges of the rounding.
        blobs.push_back(Blob(60000, 0.99999951, 359.99999999, 89.999999, 9.96));
        blobs.push_back(Blob(60000, 0.0, 0.0, -0.00001, 9.94));
        // Tracks with an odd index also have an object name, so the checker is seen to win over
        // it. The code of track 3 differs from the first track's and must show up in its own
        // lines.
        tracks.push_back(Track(t % 2 ? "name" + std::to_string(t) : "", "K24A0" + std::to_string(t) + "B", blobs,
                               t == 3 ? "C32" : "500"));
    }
    tracks[1].Header.MPCChecker.clear();  // falls back to the object name
    const std::string path = dir.file("rpt-asteroids-mpc-obs.txt");
    vu::sMPC(path, tracks);

    const std::vector<Parsed> rows = ParseIndependently(dir, path);
    // Runs on across the tracks, because the report has no mark between them: rows must come in
    // the order of tracks and blobs. After the loops it must equal the number of rows, which rules
    // out surplus lines.
    size_t k = 0;
    for (const TrackVtorichka& t : tracks) {
        for (const TRecLabelPervichka_File& b : t.Blobs) {
            ASSERT_LT(k, rows.size());
            const Parsed& p = rows[k++];
            SCOPED_TRACE(k);
            EXPECT_EQ(p.des, t.Header.MPCChecker.empty() ? t.Header.ObjectName : t.Header.MPCChecker);
            EXPECT_LE(std::fabs(p.mjd - (b.date + b.time)), 0.5e-5 + 1e-9);
            EXPECT_LE(RaDiff(p.ra, b.RA), 0.005 * 15 / 3600 + 1e-9);
            EXPECT_LE(std::fabs(p.de - b.DE), 0.05 / 3600 + 1e-9);
            EXPECT_LE(std::fabs(std::stod(p.mag) - b.m), 0.05 + 1e-9);
            EXPECT_EQ(p.band, b.filtr);
            EXPECT_EQ(p.code, t.Header.MPCHeader.COD);
        }
    }
    EXPECT_EQ(k, rows.size());
}

// The report has one header, so the second track's OBS is dropped, while columns 78 to 80 follow
// each track's own code. Five lines are two of header and three observations; a second OBS line
// would change the count.
TEST(MpcReport, HeaderFromFirstTrackCodeFromEachTrack) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks{Track("a", "00433", {Blob(60384, 0.1, 10, 10, 12)}, "C32"),
                                       Track("b", "", {Blob(60384, 0.2, 11, 11, 13), Blob(60384, 0.3, 12, 12, 14)},
                                             "Y00")};
    tracks[0].Header.MPCHeader.OBS = "A. Observer";
    tracks[1].Header.MPCHeader.OBS = "Someone Else";
    const std::string path = dir.file("r.txt");
    vu::sMPC(path, tracks);
    const std::vector<std::string> lines = vu::ReadFromFile(path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "COD C32");
    EXPECT_EQ(lines[1], "OBS A. Observer");
    EXPECT_EQ(lines[2].substr(0, 12), "00433       ");
    EXPECT_EQ(lines[2].substr(77), "C32");
    EXPECT_EQ(lines[3].substr(0, 12), "           b");
    EXPECT_EQ(lines[3].substr(77), "Y00");
    EXPECT_EQ(lines[4].substr(77), "Y00");
    EXPECT_EQ(ReadAll(path).back(), '\n');
}

// Writing an empty list does nothing: it neither creates the file nor clears an old one, and the
// comparison writer also leaves the old text in place.
TEST(MpcReport, EmptyListLeavesFileAloneAndUnwritablePathThrows) {
    TempDir dir;
    const std::string path = dir.file("r.txt");
    vu::sMPC(path, {});
    EXPECT_FALSE(std::filesystem::exists(path));
    WriteAll(path, "old\n");
    vu::sMPC(path, {});
    vu::sMPCAndHorRes(path, {}, {});
    EXPECT_EQ(ReadAll(path), "old\n");
    try {
        // The folder does not exist and is not created for the caller, so the writer throws, with
        // code 7 and the path as the comment.
        vu::sMPC(dir.file("missing/r.txt"), {Track("a", "", {Blob(60384, 0.1, 1, 1, 1)})});
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), dir.file("missing/r.txt"));
    }
}

// Tracks are ordered by the first line of their designation, and a later line joins its track even
// when another came between: B, A, B gives B with two blobs and A with one. The header text shows
// up in both tracks.
TEST(MpcRead, GroupsLinesIntoTracksByDesignation) {
    const std::string b1 = vu::GetStringMPC("B", "500", Blob(60384, 0.1, 10, 1, 15.1, "V"));
    const std::string a = vu::GetStringMPC("A", "500", Blob(60384, 0.2, 20, 2, 16.2, "R"));
    const std::string b2 = vu::GetStringMPC("B", "500", Blob(60385, 0.3, 30, -3, 17.3, "G"));
    const std::vector<TrackVtorichka> tracks = vu::lMPC(std::vector<std::string>{"CON x", b1, a, b2});
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].Header.MPCChecker, "B");
    EXPECT_EQ(tracks[1].Header.MPCChecker, "A");
    ASSERT_EQ(tracks[0].Blobs.size(), 2u);
    ASSERT_EQ(tracks[1].Blobs.size(), 1u);
    EXPECT_EQ(tracks[0].Blobs[1].date, 60385);
    EXPECT_NEAR(tracks[0].Blobs[1].time, 0.3, 1e-12);
    EXPECT_NEAR(tracks[0].Blobs[1].DE, -3, 1e-9);
    EXPECT_EQ(tracks[0].Blobs[1].filtr, "G");
    EXPECT_EQ(tracks[0].Header.MPCHeader.CON, "x");
    EXPECT_EQ(tracks[1].Header.MPCHeader.CON, "x");
    EXPECT_EQ(tracks[1].Header.MPCHeader.COD, "500");
}

// A designation comes back in MPCChecker even if it was written from ObjectName, as with Ceres,
// because the file does not tell the two apart.
TEST(MpcRead, ReadsBackWhatTheWriterWrote) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks{
        Track("Ceres", "", {Blob(60384, 0.123456, 83.123456, -23.45678, 9.46, "V"), Blob(60384, 0.9999996, 84, -0.2, 9.96)}),
        Track("x", "K24E01A", {Blob(59000, 0.5, 359.9999999, 45.5, 21.04, "Rc")}),
    };
    tracks[0].Header.MPCHeader.OBS = "A. Observer";
    tracks[0].Header.MPCHeader.COM = "comment text";
    tracks[0].Header.MPCHeader.IsImprovedAccuracy = true;  // not in the file: comes back false
    const std::string path = dir.file("r.txt");
    vu::sMPC(path, tracks);
    TFuncRes res;
    const std::vector<TrackVtorichka> back = vu::lMPC(path, res);
    EXPECT_EQ(res.code, 0) << res.comment;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Header.MPCChecker, "Ceres");
    EXPECT_EQ(back[1].Header.MPCChecker, "K24E01A");
    TMPCReportHeader expected;
    expected.OBS = "A. Observer";
    expected.COM = "comment text";
    for (const auto& t : back) EXPECT_EQ(t.Header.MPCHeader, expected);
    for (size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(back[t].Blobs.size(), tracks[t].Blobs.size());
        for (size_t i = 0; i < back[t].Blobs.size(); ++i) {
            const auto& w = tracks[t].Blobs[i];
            const auto& r = back[t].Blobs[i];
            // The sum is compared since rounding may move a moment to the next day: 60384 +
            // 0.9999996 returns as 60385 + 0.
            EXPECT_NEAR(r.date + r.time, w.date + w.time, 0.5e-5 + 1e-9);
            EXPECT_LE(RaDiff(r.RA, w.RA), 0.005 * 15 / 3600 + 1e-9);
            EXPECT_NEAR(r.DE, w.DE, 0.05 / 3600 + 1e-9);
            EXPECT_NEAR(r.m, w.m, 0.05 + 1e-9);
            EXPECT_EQ(r.filtr, w.filtr);
        }
    }
    EXPECT_EQ(back[0].Blobs[1].date, 60385);  // carried into the next day
    EXPECT_EQ(back[0].Blobs[1].time, 0);
}

// The reader must take a number from the whole width of its field, with more digits than the
// writer gives or with blanks after fewer: 15.123456 as well as 15.5 followed by blanks.
TEST(MpcRead, SixDecimalDatesAndHandWrittenLines) {
    // Lines as other software writes them: six decimals of the day, RA to 3 decimals.
    const std::string blanks9(9, ' ');
    const std::vector<std::string> lines{
        "COD 309",
        //  1-12          13-15  16-32                 33-44            45-56                  66-70     71-77
        "     K24E01A" "  C" "2024 03 15.123456" "10 20 30.123" "-05 06 07.89" + blanks9 + "18.2 " "V      " "309",
        "00433       " "  C" "2024 03 15.5     " "10 20 30.1  " "+05 06 07.8 " + blanks9 + "17   " "R      " "309",
    };
    ASSERT_EQ(lines[1].size(), 80u);
    ASSERT_EQ(lines[2].size(), 80u);
    TFuncRes res;
    const auto tracks = vu::lMPC(lines, res);
    EXPECT_EQ(res.code, 0) << res.comment;
    ASSERT_EQ(tracks.size(), 2u);
    const auto& a = tracks[0].Blobs.at(0);
    EXPECT_EQ(a.date, 60384);
    EXPECT_NEAR(a.time, 0.123456, 1e-12);
    EXPECT_NEAR(a.RA, 15 * (10 + 20 / 60.0 + 30.123 / 3600), 1e-9);
    EXPECT_NEAR(a.DE, -(5 + 6 / 60.0 + 7.89 / 3600), 1e-9);
    EXPECT_NEAR(a.m, 18.2, 1e-12);
    const auto& b = tracks[1].Blobs.at(0);
    EXPECT_EQ(tracks[1].Header.MPCChecker, "00433");
    EXPECT_NEAR(b.time, 0.5, 1e-12);
    EXPECT_NEAR(b.m, 17, 1e-12);
    EXPECT_EQ(tracks[1].Header.MPCHeader.COD, "309");
}

// The header is gathered over the whole input: TEL and the second COD follow the first observation
// and still appear in its track. A keyword with nothing after it gives an empty text and does not
// break up the track.
TEST(MpcRead, HeaderLinesAnywhereAndBareKeywordsKeepTheTracks) {
    const std::string obs = vu::GetStringMPC("A", "500", Blob(60384, 0.1, 10, 1, 15));
    const std::vector<std::string> lines{"COD C32", "COM", obs, "OBS", "TEL 1-m\r", "COD 568", obs, "NET "};
    const auto tracks = vu::lMPC(lines);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Blobs.size(), 2u);
    const TMPCReportHeader& h = tracks[0].Header.MPCHeader;
    EXPECT_EQ(h.COD, "568");  // a keyword seen again overwrites
    EXPECT_EQ(h.COM, "");
    EXPECT_EQ(h.OBS, "");
    EXPECT_EQ(h.NET, "");
    EXPECT_EQ(h.TEL, "1-m\r");  // the line form takes lines as given
}

// Unlike the form that takes lines, the file form strips the carriage return and the TAB at the
// line end; left in place they would make the observations wider than 80 columns.
TEST(MpcRead, FileFormTrimsLineEndsAndMissingFileIsEmpty) {
    TempDir dir;
    const std::string obs = vu::GetStringMPC("A", "500", Blob(60384, 0.1, 10, 1, 15));
    WriteAll(dir.file("crlf.txt"), "COD 500\r\nCOM\r\n" + obs + "\r\n" + obs + "\t\r\n");
    TFuncRes res;
    const auto tracks = vu::lMPC(dir.file("crlf.txt"), res);
    EXPECT_EQ(res.code, 0) << res.comment;
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].Blobs.size(), 2u);
    EXPECT_EQ(tracks[0].Header.MPCHeader.COD, "500");

    // A missing file gives an empty list from both forms and no exception; the form with a result
    // also reports code 4.
    EXPECT_TRUE(vu::lMPC(dir.file("none.txt")).empty());
    EXPECT_TRUE(vu::lMPC(dir.file("none.txt"), res).empty());
    EXPECT_EQ(res.code, 4);
}

// A damaged line is skipped and the lines around it are kept, so each case ends with one track of
// two blobs. The result has code 5 and a comment that begins with the first fault; the later fault
// in the bad date case must not take its place.
TEST(MpcRead, DamagedLinesAreReportedAndTheRestKept) {
    const std::string good = vu::GetStringMPC("A", "500", Blob(60384, 0.1, 10, 1, 15));
    std::string badDate = good;
    badDate.replace(15, 4, "20x4");
    std::string badRa = good;
    badRa.replace(32, 2, "ab");
    // Sixty columns still hold a full date and position, and yet the width alone rejects the line.
    const std::string cut = good.substr(0, 60);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string firstFault;
    };
    const Case cases[] = {
        {"short line", {"COD 500", good, cut, good}, "line 3: not 80 columns"},
        {"bad date", {good, badDate, good, cut}, "line 2: unreadable date"},
        {"bad RA", {"", "BND R", good, badRa, good}, "line 4: unreadable right ascension"},
        // The writer leaves an unknown declination blank; reading such a line back says so.
        {"unknown DE", {good, vu::GetStringMPC("A", "500", Blob(60384, 0.2, 10, -100, 15)), good},
         "line 2: unreadable declination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFuncRes res;
        const auto tracks = vu::lMPC(c.lines, res);
        EXPECT_EQ(res.code, 5);
        EXPECT_EQ(res.comment.rfind(c.firstFault, 0), 0u) << res.comment;
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].Blobs.size(), 2u);
        EXPECT_EQ(vu::lMPC(c.lines)[0].Blobs.size(), 2u);
    }
    TFuncRes res;
    vu::lMPC(std::vector<std::string>{"", "   ", "BND R", "NUM 2", good}, res);
    EXPECT_EQ(res.code, 0) << "blank lines and other header keywords are no damage";
}

// The single-line parser does not insist on 80 columns: a line that ends after the declination is
// accepted with magnitude 0. The sign of -00 30 00.0 has to be taken from the text, as the whole
// number -0 would lose it.
TEST(MpcRead, ParseOneLine) {
    const TMPCMea m =
        vu::ParsMPCMea("     K24E01A  C2024 03 15.25000 10 00 00.00 -12 30 00.0          17.3 V      C32");
    EXPECT_EQ(m.Designation, "K24E01A");
    EXPECT_EQ(m.Tail, "V");
    EXPECT_EQ(m.MJDDay, 60384);
    EXPECT_DOUBLE_EQ(m.DayFraction, 0.25);
    EXPECT_NEAR(m.RA, 150, 1e-9);
    EXPECT_NEAR(m.DE, -12.5, 1e-9);
    EXPECT_DOUBLE_EQ(m.Mag, 17.3);
    const TMPCMea blank = vu::ParsMPCMea("     K24E01A  C2024 03 15.25000 10 00 00.00 -00 30 00.0");
    EXPECT_EQ(blank.Mag, 0);
    EXPECT_NEAR(blank.DE, -0.5, 1e-12);
}

TEST(MpcComparison, FlagsNumbersAndMissingPoints) {
    TempDir dir;
    // The point lies 1/240 degree from the measured one, which is one second of RA, so it prints
    // as 10 00 01.00. The three arguments are independent of that distance, which shows that the
    // writer prints the stored differences and does not work them out from the positions.
    auto hp = [](double rac, double dec, double mc) {
        TRecLabelPervichka_File p = Blob(60384, 0.7, 150.0 + 1.0 / 240, -12.5, 17.256);
        p.ra_ref = rac;
        p.de_ref = dec;
        p.m_ref = mc;
        return p;
    };
    std::vector<TrackVtorichka> measured{
        Track("name", "", {Blob(60384, 0.5, 150, -12.5, 17.3), Blob(60384, 0.5, 150, -12.5, 17.3),
                           Blob(60384, 0.5, 150, -12.5, 17.3), Blob(60384, 0.5, 150, -12.5, 17.3),
                           Blob(60384, 0.5, 150, -12.5, 17.3), Blob(60384, 0.5, 150, -12.5, 17.3)}),
        Track("", "K24E01A", {Blob(60384, 0.25, 150, -12.5, 17.3)}),
        Track("", "K24E01B", {Blob(60384, 0.25, 150, -12.5, 17.3)}),
    };
    std::vector<TrackVtorichka> horizons{
        Track("", "", {hp(1.5, 0.2, 0.1), hp(-2.01, 0, 0), hp(1, 0, 0), hp(2, -2, 0), hp(0.5, -1.25, -0.25)}),
        Track("", "", {}),
    };
    const std::string path = dir.file("r.txt");
    vu::sMPCAndHorRes(path, measured, horizons);
    const std::vector<std::string> lines = vu::ReadFromFile(path);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1].substr(0, 12), "            ");  // MPCChecker alone
    // The time is that of the measurement, 0.5 day or 12:00; the point's own 0.7 day would read
    // 16:48. The point's magnitude 17.256 is given with two decimals.
    const std::string tail = "      (10 00 01.00 -12 30 00.0 17.26 12:00:00.000)";
    EXPECT_EQ(lines[1].substr(80), "    !    1.50  0.20  0.10" + tail);
    EXPECT_EQ(lines[2].substr(80), "   !!   -2.01  0.00  0.00" + tail);
    EXPECT_EQ(lines[3].substr(80), "         1.00  0.00  0.00" + tail);
    EXPECT_EQ(lines[4].substr(80), "    !    2.00 -2.00  0.00" + tail);
    EXPECT_EQ(lines[5].substr(80), "    !    0.50 -1.25 -0.25" + tail);
    EXPECT_EQ(lines[6].substr(80), "???");  // no sixth point
    EXPECT_EQ(lines[7].substr(0, 12), "     K24E01A");
    EXPECT_EQ(lines[7].substr(80), "???");  // Horizons track without points
    EXPECT_EQ(lines[8].substr(80), "???");  // no Horizons track
}
