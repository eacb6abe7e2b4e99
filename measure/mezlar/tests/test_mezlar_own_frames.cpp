// The marks mode on frames as observers bring them, written by astropy: the time from a
// FITS date with its time, a WCS without plate constants, trails longer than the window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "AstropyFrame.h"
#include "Mezlar.h"
#include "MezlarRunFolder.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/astrometry/SkyPositions.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/records/Convert.h"

namespace fs = std::filesystem;
using namespace vastrelUtils;
using mezlartest::AstropyFrame;
using mezlartest::ProgramFolder;
using orvextest::ReadAll;
using orvextest::WriteAll;

namespace {

// The header keys of the default configuration: a time only from TIME-OBS or UT.
const char* kOwnConf =
    "<?xml version=\"1.0\"?>\n<root>\n<Version>1</Version>\n"
    "<HeaderSettings><headerKeys>"
    "<RA><string>CRVAL1</string></RA><DE><string>CRVAL2</string></DE>"
    "<ObservationDate><string>DATE-OBS</string></ObservationDate>"
    "<ObservationTime><string>TIME-OBS</string><string>UT</string></ObservationTime>"
    "<ExposureTime><string>EXPTIME</string><string>EXPOSURE</string></ExposureTime>"
    "<Filter><string>FILTER</string></Filter>"
    "</headerKeys></HeaderSettings>\n</root>\n";

std::string Cell(const TMezlarMarksData& d, size_t row, const std::string& name) {
    for (size_t c = 0; c < d.Columns.size(); ++c)
        if (d.Columns[c].rfind(name + ":", 0) == 0) return d.Rows.at(row).at(c);
    ADD_FAILURE() << "no column " << name;
    return "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The mark file of a track of three marks from (x, y), placed on the sky by `plate`, a
// hundredth of the day `date` apart from `time` on.
std::vector<std::string> ThreeMarks(const TPlateRec& plate, double x, double y, int date, double time,
                                    const std::string& file) {
    TrackVtorichka t;
    for (int i = 0; i < 3; ++i) {
        TRecLabelPervichka_File b;
        CalcRaDe(x + 10 * i, y + 5 * i, plate, b.RA, b.DE);
        b.date = date;
        b.time = time + 0.01 * i;
        b.A = 1000;
        t.Blobs.push_back(b);
        t.Candidates.push_back("blank");
        t.Cast.push_back("blank");
    }
    sHeadTrack(file, false, getHeadTrack());
    sTrack(file, "", "", "", 1, false, t, "T1", getHeadTrack());
    return ReadFromFile(file);
}

}  // namespace

// A frame whose DATE-OBS holds the date and the time, with no time key configured, is
// measured at its mid-exposure instant; a frame whose header gives no time is not
// measured at all, and the result names the keys that were tried.
TEST(MezlarOwnFrames, TimeFromAFitsDateOrACodeThatNamesTheKeysTried) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        int code;
        std::vector<std::string> says;  // in the description of a failure
    } cases[] = {
        {"a FITS date with its time", {{"DATE-OBS", "'2026-12-15T02:13:27.350'"}}, 0, {}},
        {"a date without a time",
         {{"DATE-OBS", "'2026-12-15'"}},
         CodeNoObservationTime,
         {"no observation time in", "TIME-OBS, UT", "DATE-OBS"}},
        {"a time without a date",
         {{"TIME-OBS", "'02:13:27.350'"}},
         CodeNoObservationTime,
         {"no observation date in", "DATE-OBS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder s(false);
        WriteAll(s.series + "/vastrel/series.conf", kOwnConf);
        // A series of the user's own has no log folder yet.
        fs::remove_all(s.series + "/vastrel/logs");
        AstropyFrame f;
        f.plate = true;
        f.stars = {{200.3, 150.7, 2.0e5, 1.6}};
        f.keys = c.keys;
        f.keys.push_back({"EXPTIME", "60.0"});
        const std::string frame = s.series + "/own.fits";
        ASSERT_TRUE(mezlartest::WriteAstropyFrame(frame, f));

        // A clicked mark and a forecast mark, whose place needs the time as well.
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{200.0, 151.0, "", ""},
                                                 {0, 0, "61389.0;150.0;30.0", "61390.0;150.01;30.0"}})),
                  0)
            << ReadAll(s.dir.file("stderr.txt"));
        const auto r = s.results();
        ASSERT_EQ(r.size(), 2u);
        const TMezlarMarksData d = s.rows();
        EXPECT_TRUE(fs::is_regular_file(s.frameLog()));
        if (c.code == 0) {
            EXPECT_EQ(r[0].Code, 0) << r[0].Description;
            ASSERT_GE(d.Rows.size(), 1u);
            // The middle of the minute's exposure.
            EXPECT_EQ(Cell(d, 0, "date"), "2026-12-15");
            EXPECT_EQ(Cell(d, 0, "time").substr(0, 12), "02:13:57.350") << Cell(d, 0, "time");
            continue;
        }
        for (const auto& one : r) {
            EXPECT_EQ(one.Code, c.code) << one.Description;
            EXPECT_EQ(one.Comment, "The frame header gives no time of observation");
            for (const std::string& part : c.says) EXPECT_TRUE(Has(one.Description, part)) << one.Description;
            EXPECT_TRUE(Has(one.Description, frame)) << one.Description;
        }
        EXPECT_TRUE(d.Rows.empty()) << ReadAll(s.data());
    }
}

// A frame as a plate solver leaves it, with a WCS and no plate constants: its stars are
// measured at astropy's positions of their fitted pixels, and the log holds the plate
// taken with its worst miss. A WCS that gives no plate, or none at all, fails the mark
// with 403 and a description that says what was found.
TEST(MezlarOwnFrames, AWcsWithoutPlateConstantsIsTheFramesPlate) {
    ProgramFolder s(false);
    WriteAll(s.series + "/vastrel/series.conf", kOwnConf);
    AstropyFrame f;
    f.stars = {{200.3, 150.7, 2.0e5, 1.6}, {381.6, 402.2, 1.5e5, 1.6}};
    f.keys = {{"DATE-OBS", "'2026-12-15T02:13:27.350'"}, {"EXPTIME", "60.0"}, {"RA", "'10 00 06.93'"},
              {"DEC", "'+30 01 30.0'"}};
    const std::string frame = s.series + "/wcs.fits";
    ASSERT_TRUE(mezlartest::WriteAstropyFrame(frame, f));
    ASSERT_EQ(s.runMarks(s.marksTask(frame, {{200.0, 151.0, "", ""}, {381.0, 402.0, "", ""}})), 0);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& one : r) EXPECT_EQ(one.Code, 0) << one.Description;
    const TMezlarMarksData d = s.rows();
    ASSERT_EQ(d.Rows.size(), 2u);
    std::string pixels;
    for (size_t i = 0; i < 2; ++i) pixels += Cell(d, i, "X_f") + " " + Cell(d, i, "Y_f") + " ";
    orvextest::TempDir py;
    WriteAll(py.file("wcs.py"), R"(
import sys, warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
warnings.simplefilter('ignore')
w = WCS(fits.getheader(sys.argv[1]))
xy = np.array([float(v) for v in sys.argv[3:]]).reshape(-1, 2)
np.asarray(w.all_pix2world(xy, 0), dtype=np.float64).tofile(sys.argv[2])
)");
    std::vector<std::string> args{py.file("wcs.py"), frame, py.file("sky.bin")};
    for (size_t i = 0; i < 2; ++i) {
        args.push_back(Cell(d, i, "X_f"));
        args.push_back(Cell(d, i, "Y_f"));
    }
    ASSERT_EQ(orvextest::RunPython(args), 0);
    const std::vector<double> sky = orvextest::ReadDoubles(py.file("sky.bin"));
    ASSERT_EQ(sky.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(pixels);
        const double ra = std::stod(Cell(d, i, "RA")), de = std::stod(Cell(d, i, "DE"));
        const double dra = std::remainder(ra - sky[2 * i], 360.0) * std::cos(de * std::numbers::pi / 180);
        EXPECT_LE(std::hypot(dra, de - sky[2 * i + 1]) * 3600, 0.01) << ra << " " << de;
    }
    EXPECT_TRUE(Has(ReadAll(s.frameLog()), "plate: linear plate of the WCS (RA---TAN, DEC--TAN) about CRVAL "
                                           "150.0000000 30.0000000: worst miss 0.0000 arcsec over the frame"))
        << ReadAll(s.frameLog());

    // Tracks placed on such a frame: the program's log holds its plate as well.
    TMezlarTracksTask task = s.tracksTask(frame);
    task.Tracks.push_back(
        {1, "T1", "NORAD", "40001", ThreeMarks(FitHeadToPlate(lHeadInf(frame)), 100, 120, 61389, 0.1, s.dir.file("m"))});
    ASSERT_TRUE(WriteTracksTask(s.task(), task));
    ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
    ASSERT_EQ(s.results().size(), 1u);
    EXPECT_EQ(s.results()[0].Code, 0) << s.results()[0].Description;
    EXPECT_TRUE(Has(ReadAll(s.log), "plate: linear plate of the WCS (RA---TAN, DEC--TAN) about CRVAL "
                                    "150.0000000 30.0000000: worst miss 0.0000 arcsec over the frame"))
        << ReadAll(s.log);

    struct Refused {
        const char* what;
        bool wcs;
        double scale;  // arcseconds a pixel; 0 makes the CD matrix singular
        std::vector<std::string> says;
    } refused[] = {
        {"a singular CD matrix", true, 0.0, {"its WCS gives no plate: ", "CTYPE1 = 'RA---TAN'", "matrix is singular"}},
        {"no WCS", false, 0.93, {"neither plate constants CO1_1, CO1_2, CO1_3", "RA and DE", "nor a celestial WCS"}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        AstropyFrame bad = f;
        bad.wcs = c.wcs;
        bad.scale = c.scale;
        const std::string path = s.series + "/bad.fits";
        ASSERT_TRUE(mezlartest::WriteAstropyFrame(path, bad));
        ASSERT_EQ(s.runMarks(s.marksTask(path, {{200.0, 151.0, "", ""}})), 0);
        const auto one = s.results();
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].Code, 403);
        for (const std::string& part : c.says) EXPECT_TRUE(Has(one[0].Description, part)) << one[0].Description;
        EXPECT_TRUE(Has(one[0].Description, path)) << one[0].Description;
        EXPECT_TRUE(s.rows().Rows.empty());
    }
}

// A trail longer than the 100 x 100 window: wherever it is clicked, the window holds a
// piece of it, so the mark fails with a code that says so instead of giving the piece's
// position and brightness. A trail inside the window is measured whole.
TEST(MezlarOwnFrames, ATrailLongerThanTheWindowIsNotMeasuredAsAPiece) {
    ProgramFolder s(false);
    WriteAll(s.series + "/vastrel/series.conf", kOwnConf);
    AstropyFrame f;
    f.width = 640;
    f.height = 480;
    f.plate = true;
    f.keys = {{"DATE-OBS", "'2026-12-15T02:13:27.350'"}, {"EXPTIME", "60.0"}};
    const double a = 17 * std::numbers::pi / 180;
    const double lx = 300, ly = 150, longLength = 323, shortLength = 64;
    f.trails = {{lx - longLength / 2 * std::cos(a), ly - longLength / 2 * std::sin(a), lx + longLength / 2 * std::cos(a),
                 ly + longLength / 2 * std::sin(a), 4.0e5, 1.6},
                {400 - shortLength / 2 * std::cos(a), 350 - shortLength / 2 * std::sin(a),
                 400 + shortLength / 2 * std::cos(a), 350 + shortLength / 2 * std::sin(a), 1.2e5, 1.6}};
    const std::string frame = s.series + "/trails.fits";
    ASSERT_TRUE(mezlartest::WriteAstropyFrame(frame, f));
    const double qx = lx + longLength / 4 * std::cos(a), qy = ly + longLength / 4 * std::sin(a);
    ASSERT_EQ(s.runMarks(s.marksTask(frame, {{lx + 0.4, ly - 0.3, "", ""}, {qx, qy, "", ""}, {400.3, 350.4, "", ""}})),
              0)
        << ReadAll(s.dir.file("stderr.txt"));
    const auto r = s.results();
    ASSERT_EQ(r.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("the long trail, mark " + std::to_string(i));
        EXPECT_EQ(r[i].Code, CodeObjectLeavesWindow) << r[i].Description;
        EXPECT_EQ(r[i].Comment, "The measured object reaches beyond the measuring window");
        EXPECT_TRUE(Has(r[i].Description, "reaches the edge of the 100 x 100 window")) << r[i].Description;
    }
    EXPECT_EQ(r[2].Code, 0) << r[2].Description;
    const TMezlarMarksData d = s.rows();
    ASSERT_EQ(d.Rows.size(), 1u);
    EXPECT_NEAR(std::stod(Cell(d, 0, "X_f")), 400, 0.3);
    EXPECT_NEAR(std::stod(Cell(d, 0, "Y_f")), 350, 0.3);
    EXPECT_NEAR(std::stod(Cell(d, 0, "Length")), shortLength, 0.05 * shortLength);
    const std::string cast = Cell(d, 0, "Cast");
    EXPECT_EQ(cast.substr(cast.rfind(';') + 1), "prLong") << cast;
}

// Plate constants are fitted about the centre that the configuration's RA and DE keys
// give: a frame whose header gives none (no key, or a value that is no angle) has no
// plate, and every mark and track on it fails with 403 naming the keys tried, instead
// of positions about the unknown marker -100.
TEST(MezlarOwnFrames, PlateConstantsWithoutACentreAreNoPlate) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> centre;  // keys added, raw values
        std::vector<std::string> says;                            // empty: the plate is whole
    } cases[] = {
        {"no centre key", {}, {"RA keys tried: CRVAL1", "DE keys tried: CRVAL2"}},
        {"a right ascension that is no angle",
         {{"CRVAL1", "'abc'"}, {"CRVAL2", "30.0"}},
         {"RA keys tried: CRVAL1"}},
        {"no declination", {{"CRVAL1", "150.0"}}, {"DE keys tried: CRVAL2"}},
        {"both", {{"CRVAL1", "150.0"}, {"CRVAL2", "30.0"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder s;
        orvextest::SynthFrame f;
        f.bitpix = -32;
        f.withPlate = true;
        f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
        f.plate.wcs = false;
        f.SetKey("SIGMBLOB", 1.5);
        f.stars = {{100.3, 80.7, 5.0e4, 1.5}};
        for (const auto& [key, value] : c.centre) f.SetRawKey(key, value);
        const std::string frame = s.series + "/STEP-0001.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);

        // A clicked mark and a forecast one.
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{100.0, 81.0, "", ""},
                                                 {0, 0, "60436.8958;150.0;30.0", "60436.9;150.001;30.0"}})),
                  0)
            << ReadAll(s.dir.file("stderr.txt"));
        const auto marks = s.results();
        ASSERT_EQ(marks.size(), 2u);
        if (c.says.empty()) {
            EXPECT_EQ(marks[0].Code, 0) << marks[0].Description;
            const TMezlarMarksData d = s.rows();
            ASSERT_EQ(d.Rows.size(), 1u);
            EXPECT_NEAR(std::stod(Cell(d, 0, "RA")), 150.0, 0.1);
            EXPECT_NEAR(std::stod(Cell(d, 0, "DE")), 30.0, 0.1);
        } else {
            for (const auto& one : marks) {
                EXPECT_EQ(one.Code, 403) << one.Description;
                EXPECT_TRUE(Has(one.Description, frame)) << one.Description;
                for (const std::string& part : c.says) EXPECT_TRUE(Has(one.Description, part)) << one.Description;
            }
            EXPECT_TRUE(s.rows().Rows.empty()) << ReadAll(s.data());
        }

        // A track of three marks given on the sky, placed on the frame by its plate.
        // The marks' sky positions come from the plate with its true centre.
        TPlateRec known = FitHeadToPlate(lHeadInf(frame));
        known.RA = 150.0;
        known.DE = 30.0;
        TMezlarTracksTask task = s.tracksTask(frame);
        task.Tracks.push_back({1, "T1", "NORAD", "40001", ThreeMarks(known, 60, 70, 60436, 0.9, s.dir.file("m"))});
        ASSERT_TRUE(WriteTracksTask(s.task(), task));
        // A base frame without a plate ends the run (the low eight bits of 403).
        const int status = s.run({s.task(), "tracks"});
        const auto tracks = s.results();
        ASSERT_EQ(tracks.size(), 1u);
        if (c.says.empty()) {
            EXPECT_EQ(status, 0) << ReadAll(s.dir.file("stderr.txt"));
            EXPECT_EQ(tracks[0].Code, 0) << tracks[0].Description;
            EXPECT_EQ(lListTrack(s.data()).size(), 1u);
            continue;
        }
        EXPECT_EQ(status, 403 & 255);
        EXPECT_EQ(tracks[0].Code, 403) << tracks[0].Description;
        for (const std::string& part : c.says) EXPECT_TRUE(Has(tracks[0].Description, part)) << tracks[0].Description;
        EXPECT_TRUE(Has(ReadAll(s.dir.file("stderr.txt")), "no plate centre in " + frame))
            << ReadAll(s.dir.file("stderr.txt"));
        EXPECT_TRUE(lListTrack(s.data()).empty());
    }
}
