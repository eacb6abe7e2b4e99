// The marks mode of the built mezlar on frames the tests write: stars and a trail on a
// frame with plate constants and the matching TAN WCS, judged against astropy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Mezlar.h"
#include "MezlarRunFolder.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace fs = std::filesystem;
using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

constexpr double kScale = 1.5;  // arcsec per pixel
constexpr double kK0 = 0.9;     // PPM1_1

using mezlartest::ProgramFolder;

// The cell of a row under the column of that name.
std::string Cell(const TMezlarMarksData& d, size_t row, const std::string& name) {
    for (size_t c = 0; c < d.Columns.size(); ++c)
        if (d.Columns[c] == name || d.Columns[c].rfind(name + ":", 0) == 0) return d.Rows.at(row).at(c);
    ADD_FAILURE() << "no column " << name;
    return "";
}
double Num(const TMezlarMarksData& d, size_t row, const std::string& name) {
    return std::stod(Cell(d, row, name));
}

// A linear plate of the system's convention (pixel x right, y down, taken about
// (w/2 + 0.5, h/2 + 0.5), xi growing to the west) and the TAN WCS that describes the same
// sky: reference pixel and CD matrix follow from the plate constants.
orvextest::SynthPlate MatchingPlate(int w, int h, double ra, double de, double rotationDeg) {
    orvextest::SynthPlate p;
    p.ra = ra;
    p.de = de;
    const double s = kScale / 3600 * std::numbers::pi / 180;
    const double c = std::cos(rotationDeg * std::numbers::pi / 180), n = std::sin(rotationDeg * std::numbers::pi / 180);
    p.co1 = {s * c, -s * n, 0.0};
    p.co2 = {s * n, s * c, 0.0};
    const double deg = 180 / std::numbers::pi;
    p.crpix1 = w / 2.0 + 1.5;
    p.crpix2 = h / 2.0 + 0.5;
    p.cd11 = -deg * p.co1[0];
    p.cd12 = deg * p.co1[1];
    p.cd21 = deg * p.co2[0];
    p.cd22 = -deg * p.co2[1];
    return p;
}

orvextest::SynthFrame PlateFrame(int w, int h, double ra, double de) {
    orvextest::SynthFrame f;
    f.width = w;
    f.height = h;
    f.bitpix = -32;
    f.withPlate = true;
    f.plate = MatchingPlate(w, h, ra, de, 10);
    f.SetKey("SIGMBLOB", 1.5);
    f.SetKey("PPM1_1", kK0);
    f.SetKey("PPM1_2", 1.0);
    return f;
}

// Sky positions of 0-based pixel positions by astropy's WCS of the frame.
std::vector<std::pair<double, double>> AstropySky(const TempDir& dir, const std::string& fits,
                                                  const std::vector<std::pair<double, double>>& xy) {
    std::string pts;
    for (const auto& p : xy) pts += Str9(p.first, 6) + "," + Str9(p.second, 6) + ";";
    const std::string script = dir.file("sky.py");
    WriteAll(script,
             "import sys\n"
             "from astropy.io import fits\n"
             "from astropy.wcs import WCS\n"
             "w = WCS(fits.getheader(sys.argv[1]))\n"
             "for p in sys.argv[2].strip(';').split(';'):\n"
             "    x, y = map(float, p.split(','))\n"
             "    ra, de = w.all_pix2world(x, y, 0)\n"
             "    print('%.10f %.10f' % (ra, de))\n");
    const std::string out = dir.file("sky.txt");
    EXPECT_EQ(orvextest::RunTool("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(fits) + " '" + pts +
                                 "' >" + ShellQuote(out)),
              0);
    std::vector<std::pair<double, double>> sky;
    std::istringstream in(ReadAll(out));
    double ra = 0, de = 0;
    while (in >> ra >> de) sky.push_back({ra, de});
    EXPECT_EQ(sky.size(), xy.size());
    return sky;
}

// Right ascension difference a - b in degrees, the short way round.
double RaDiff(double a, double b) { return std::remainder(a - b, 360.0); }

// The mid-exposure instant of the frames written here as MJD: DATE-OBS 21:30:00 and
// EXPTIME 30 s, by astropy.
double FrameMjd(const TempDir& dir) {
    const std::string out = dir.file("mjd.txt");
    EXPECT_EQ(orvextest::RunTool("/usr/bin/python3 -c \"from astropy.time import Time; "
                                 "print('%.10f' % Time('2024-05-06T21:30:15', scale='utc').mjd)\" >" +
                                 ShellQuote(out)),
              0);
    return std::stod(ReadAll(out));
}

// Casts of an object that stands at (ra, de) at time t and moves dra, dde per day.
std::pair<std::string, std::string> CastsThrough(double t, double ra, double de, double dra, double dde) {
    auto text = [](double when, double r, double d) {
        r = std::fmod(r + 360.0, 360.0);
        return Str9(when, 8) + ";" + Str9(r, 8) + ";" + Str9(d, 8);
    };
    return {text(t - 0.5, ra - 0.5 * dra, de - 0.5 * dde), text(t + 0.25, ra + 0.25 * dra, de + 0.25 * dde)};
}

TMezlarMark Forecast(const std::pair<std::string, std::string>& casts) { return {0, 0, casts.first, casts.second}; }

}  // namespace

TEST(MezlarMarks, StarsAndATrailMeasuredWithTheirSkyPositionsMagnitudesAndTime) {
    ProgramFolder s;
    orvextest::SynthFrame f = PlateFrame(512, 512, 150.0, 30.0);
    // Two stars whose fluxes differ tenfold, and a 30-pixel trail at 30 degrees.
    f.stars = {{200.3, 150.7, 2.0e5, 1.5}, {320.6, 260.2, 2.0e4, 1.5}};
    const double angle = 30.0, length = 30.0;
    const double tx1 = 90.0, ty1 = 380.0;
    const double tx2 = tx1 + length * std::cos(angle * std::numbers::pi / 180);
    const double ty2 = ty1 + length * std::sin(angle * std::numbers::pi / 180);
    f.trails = {{tx1, ty1, tx2, ty2, 3.0e5, 1.5}};
    const std::string frame = s.series + "/f01.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);

    const double cx = (tx1 + tx2) / 2, cy = (ty1 + ty2) / 2;
    ASSERT_EQ(s.runMarks(s.marksTask(frame, {{201.1, 150.0, "", ""}, {320.0, 261.0, "", ""}, {cx + 0.6, cy - 0.7, "", ""}})),
              0)
        << ReadAll(s.dir.file("stderr.txt"));
    const auto r = s.results();
    ASSERT_EQ(r.size(), 3u);
    for (const auto& one : r) EXPECT_EQ(one.Code, 0) << one.Description;
    const TMezlarMarksData d = s.rows();
    ASSERT_EQ(d.Rows.size(), 3u) << ReadAll(s.data());

    const auto sky = AstropySky(s.dir, frame, {{200.3, 150.7}, {320.6, 260.2}});
    ASSERT_EQ(sky.size(), 2u);
    const double tolerance = 0.1 * kScale / 3600;  // 0.1 pixel, in degrees
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("star " + std::to_string(i));
        EXPECT_NEAR(Num(d, i, "X_f"), f.stars[i].x, 0.1);
        EXPECT_NEAR(Num(d, i, "Y_f"), f.stars[i].y, 0.1);
        EXPECT_LT(std::fabs(RaDiff(Num(d, i, "RA"), sky[i].first)) * std::cos(sky[i].second * std::numbers::pi / 180),
                  tolerance);
        EXPECT_NEAR(Num(d, i, "DE"), sky[i].second, tolerance);
        EXPECT_EQ(Cell(d, i, "date"), "2024-05-06");
        EXPECT_EQ(Cell(d, i, "time").substr(0, 10), "21:30:15.0");
        EXPECT_EQ(Cell(d, i, "Draw"), "1");
        EXPECT_EQ(Cell(d, i, "Candidates"), "blank");
        const std::string cast = Cell(d, i, "Cast");
        EXPECT_EQ(cast.substr(cast.rfind(';') + 1), "prShort") << cast;
    }
    // Tenfold in flux is 2.5 magnitudes of the instrument, k0 times that on the sky.
    EXPECT_NEAR(Num(d, 1, "m") - Num(d, 0, "m"), 2.5 * kK0, 0.05);

    // The trail: its centre, length and direction.
    const std::string cast = Cell(d, 2, "Cast");
    EXPECT_EQ(cast.substr(cast.rfind(';') + 1), "prLong") << cast;
    EXPECT_NEAR(Num(d, 2, "X_f"), cx, 0.2);
    EXPECT_NEAR(Num(d, 2, "Y_f"), cy, 0.2);
    EXPECT_NEAR(Num(d, 2, "Length"), length, 0.05 * length);
    EXPECT_NEAR(std::remainder(Num(d, 2, "Angle") - angle, 180.0), 0.0, 1.0);

    // Without casts the cast text is the measurement itself: time, RA and DE.
    const double t = FrameMjd(s.dir);
    std::vector<std::string> parts;
    Pars9(Cell(d, 0, "Cast"), parts, ";");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_NEAR(std::stod(parts[0]), t, 1e-6);
    EXPECT_NEAR(std::stod(parts[1]), Num(d, 0, "RA"), 1e-6);
    EXPECT_NEAR(std::stod(parts[2]), Num(d, 0, "DE"), 1e-6);
}

// The outcomes a viewer relies on, mark by mark.
TEST(MezlarMarks, ResultsRowsAndCodesOfEachMark) {
    orvextest::SynthFrame f = PlateFrame(256, 256, 150.0, 30.0);
    // Two bright stars, one beside the left border and one faint star.
    f.stars = {{60.3, 70.6, 5.0e4, 1.5}, {180.7, 150.2, 5.0e4, 1.5}, {7.3, 120.4, 5.0e4, 1.5}, {200.5, 60.5, 1.0e3, 1.5}};

    {
        SCOPED_TRACE("missing frame: one 401, the data file untouched");
        ProgramFolder s;
        WriteAll(s.data(), "keep\n");
        ASSERT_EQ(s.runMarks(s.marksTask(s.series + "/none.fits", {{60, 70, "", ""}, {180, 150, "", ""}})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 401);
        EXPECT_EQ(r[0].Description, s.series + "/none.fits");
        EXPECT_EQ(ReadAll(s.data()), "keep\n");
    }
    {
        SCOPED_TRACE("no marks: the header line alone and no result");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        WriteAll(s.data(), "old\n");
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {})), 0);
        EXPECT_EQ(ReadAll(s.data()), getHeadBlob() + "\n");
        EXPECT_TRUE(s.results().empty());
        EXPECT_EQ(orvextest::RunTool("xmllint --noout " + ShellQuote(s.result())), 0);
    }
    {
        SCOPED_TRACE("codes 0, 406, 0: two rows, the second with the third mark's cast");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        const double t = FrameMjd(s.dir);
        const auto sky = AstropySky(s.dir, frame, {{180.7, 150.2}});
        ASSERT_EQ(sky.size(), 1u);
        const auto casts = CastsThrough(t, sky[0].first, sky[0].second, 0.01, 0.005);
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{60.0, 71.0, "", ""}, {2.0, 100.0, "", ""}, Forecast(casts)})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].Code, 0);
        EXPECT_EQ(r[1].Code, 406);
        EXPECT_EQ(r[1].Description, "x=2.0, it's out of 5...251");
        EXPECT_EQ(r[2].Code, 0);
        const TMezlarMarksData d = s.rows();
        ASSERT_EQ(d.Rows.size(), 2u);
        EXPECT_NEAR(Num(d, 0, "X_f"), 60.3, 0.1);
        EXPECT_NEAR(Num(d, 1, "X_f"), 180.7, 0.1);
        EXPECT_NEAR(Num(d, 1, "Y_f"), 150.2, 0.1);
        // The casts' line passes through the star at the frame's time, so the blend of
        // line and measurement lands on the star too.
        std::vector<std::string> parts;
        Pars9(Cell(d, 1, "Cast"), parts, ";");
        ASSERT_EQ(parts.size(), 4u) << Cell(d, 1, "Cast");
        EXPECT_EQ(parts[0].substr(0, 13), Str9(t, 8).substr(0, 13));
        EXPECT_NEAR(std::stod(parts[1]), sky[0].first, 1e-4);
        EXPECT_NEAR(std::stod(parts[2]), sky[0].second, 1e-4);
        EXPECT_EQ(parts[3], "prShort");
    }
    {
        SCOPED_TRACE("border 5: X = 5.0 is measured, X = 4.99 is not");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{5.0, 120.0, "", ""}, {4.99, 120.0, "", ""}})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].Code, 0);
        EXPECT_EQ(r[1].Code, 406);
        EXPECT_EQ(r[1].Comment, "The measurement coordinates are beyond the frame size");
        EXPECT_EQ(r[1].Description, "x=5.0, it's out of 5...251");
        const TMezlarMarksData d = s.rows();
        ASSERT_EQ(d.Rows.size(), 1u);
        // The star lies inside the zeroed border of the correlation frame (9 pixels for
        // sigma 1.5), so its peak is taken at the border's edge: measured, less well.
        EXPECT_NEAR(Num(d, 0, "X_f"), 7.3, 1.5);
        EXPECT_NEAR(Num(d, 0, "Y_f"), 120.4, 0.2);
    }
    {
        SCOPED_TRACE("LEVELSNR above the faint star's SNR: 405");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        TMezlarMarksTask t = s.marksTask(frame, {{200.0, 61.0, "", ""}});
        ASSERT_EQ(s.runMarks(t), 0);
        ASSERT_EQ(s.results().at(0).Code, 0);
        const double snr = Num(s.rows(), 0, "SNRpeak");
        EXPECT_GT(snr, 5.0);
        EXPECT_LT(snr, 30.0);

        t.LevelSNR = snr + 2;
        ASSERT_EQ(s.runMarks(t), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 405);
        const std::string c = r[0].Description;  // "(a<b)", one decimal each
        ASSERT_GE(c.size(), 7u);
        EXPECT_EQ(c.front(), '(');
        EXPECT_EQ(c.back(), ')');
        const std::string a = c.substr(1, c.find('<') - 1), b = c.substr(c.find('<') + 1, c.size() - c.find('<') - 2);
        EXPECT_EQ(b, Str9(t.LevelSNR, 1));
        EXPECT_EQ(a.size() - a.find('.'), 2u) << c;
        EXPECT_LT(std::stod(a), std::stod(b));
        EXPECT_TRUE(s.rows().Rows.empty());
    }
    {
        SCOPED_TRACE("no user configuration: the run ends with 123 and writes no rows");
        ProgramFolder s;
        fs::remove(s.series + "/vastrel/series.conf");
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        WriteAll(s.data(), "keep\n");
        EXPECT_EQ(s.runMarks(s.marksTask(frame, {{60.0, 71.0, "", ""}, {180.0, 150.0, "", ""}})), 123);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 123);
        EXPECT_EQ(ReadAll(s.data()), "keep\n");
    }
    {
        SCOPED_TRACE("a data file that cannot be written ends the run with 7");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        TMezlarMarksTask t = s.marksTask(frame, {{60.0, 71.0, "", ""}});
        t.Data = s.dir.file("no/such/folder/mezlar.data");
        EXPECT_EQ(s.runMarks(t), 7);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 7);
        EXPECT_EQ(r[0].Description, t.Data);
    }
    {
        SCOPED_TRACE("a frame without plate constants: 403");
        ProgramFolder s;
        orvextest::SynthFrame bare = f;
        bare.withPlate = false;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, bare), 0);
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{60.0, 71.0, "", ""}, Forecast({"60436.5;150.0;30.0", "60437.5;150.1;30.0"})})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].Code, 403);
        EXPECT_EQ(r[1].Code, 403);
        EXPECT_TRUE(s.rows().Rows.empty());
    }
    {
        SCOPED_TRACE("a frame that is not FITS: 950; a mark that is not a number: 406");
        ProgramFolder s;
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        const std::string broken = s.series + "/g.fits";
        WriteAll(broken, "not a FITS file\n");
        ASSERT_EQ(s.runMarks(s.marksTask(broken, {{60.0, 71.0, "", ""}})), 0);
        auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 950);
        EXPECT_EQ(r[0].Description, broken);

        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{std::nan(""), 71.0, "", ""}, {60.0, 71.0, "", ""}})), 0);
        r = s.results();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].Code, 406);
        EXPECT_EQ(r[1].Code, 0);
    }
}

// A forecast mark (X = Y = 0) is measured where its casts put it at the frame's time,
// also when the casts lie on both sides of right ascension 0.
TEST(MezlarMarks, ForecastMarksAreMeasuredWhereTheirCastsPutThem) {
    struct Case {
        const char* name;
        double plateRa;
        double dra;  // degrees per day
    };
    for (const Case& c : {Case{"plain", 150.0, 0.02}, Case{"across 0", 0.0, 1.0}, Case{"across 0, westward", 0.0, -1.0}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder s;
        orvextest::SynthFrame f = PlateFrame(256, 256, c.plateRa, 20.0);
        f.stars = {{140.4, 110.6, 5.0e4, 1.5}};
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        const double t = FrameMjd(s.dir);
        const auto sky = AstropySky(s.dir, frame, {{140.4, 110.6}});
        ASSERT_EQ(sky.size(), 1u);
        const auto casts = CastsThrough(t, sky[0].first, sky[0].second, c.dra, 0.001);
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {Forecast(casts)})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 0) << r[0].Description;
        const TMezlarMarksData d = s.rows();
        ASSERT_EQ(d.Rows.size(), 1u);
        EXPECT_NEAR(Num(d, 0, "X_f"), 140.4, 0.1);
        EXPECT_NEAR(Num(d, 0, "Y_f"), 110.6, 0.1);
        EXPECT_LT(std::fabs(RaDiff(Num(d, 0, "RA"), sky[0].first)), 1e-4);
    }
}

// With "develop-fitting.xml" switching DontCreateTmp off, the run leaves the task copy and
// the overlay of the fitted segments in the series' temporary folder and a copy of the
// data file in "vastrel/Mezlar" when that folder exists; without the file, none of these.
TEST(MezlarMarks, DevelopmentSettingsLeaveCopiesAndTheSegmentOverlay) {
    orvextest::SynthFrame f = PlateFrame(256, 256, 150.0, 30.0);
    f.stars = {{120.3, 80.6, 5.0e4, 1.5}};
    for (const bool develop : {true, false}) {
        for (const bool mezlarFolder : {true, false}) {
            SCOPED_TRACE(std::string(develop ? "develop file" : "no develop file") +
                         (mezlarFolder ? ", vastrel/Mezlar there" : ", no vastrel/Mezlar"));
            ProgramFolder s;
            if (develop)
                WriteAll(s.prog + "/develop-fitting.xml",
                         "<?xml version=\"1.0\"?>\n<root><DontCreateTmp>false</DontCreateTmp>"
                         "<PadCalculation>Average</PadCalculation><ModelType>Pixel</ModelType></root>\n");
            if (mezlarFolder) fs::create_directories(s.series + "/vastrel/Mezlar");
            const std::string frame = s.series + "/f.fits";
            ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
            ASSERT_EQ(s.runMarks(s.marksTask(frame, {{121.0, 80.0, "", ""}})), 0) << ReadAll(s.dir.file("stderr.txt"));
            ASSERT_EQ(s.results().at(0).Code, 0);
            const TMezlarMarksData d = s.rows();
            ASSERT_EQ(d.Rows.size(), 1u);
            EXPECT_NEAR(Num(d, 0, "X_f"), 120.3, 0.1);

            const std::string tmp = s.series + "/vastrel/tmp/";
            EXPECT_EQ(fs::exists(tmp + "mezlar.xml"), develop);
            if (develop) {
                EXPECT_EQ(ReadAll(tmp + "mezlar.xml"), ReadAll(s.task()));
            }
            EXPECT_EQ(fs::exists(tmp + "segment.toc"), develop);
            const std::string copy = s.series + "/vastrel/Mezlar/mezlar.data";
            EXPECT_EQ(fs::exists(copy), develop && mezlarFolder);
            if (fs::exists(copy)) {
                EXPECT_EQ(ReadAll(copy), ReadAll(s.data()));
            }
            if (!develop) continue;

            // The overlay is in frame coordinates: the fitted centre, the peak and the
            // segment's pixels all lie at the star.
            const std::vector<std::string> lines = ReadFromFile(tmp + "segment.toc");
            ASSERT_GE(lines.size(), 3u);
            int nearStar = 0;
            for (size_t i = 1; i < lines.size(); ++i) {
                const std::vector<std::string> cells = split("\t", lines[i], true);
                ASSERT_GE(cells.size(), 3u) << lines[i];
                EXPECT_EQ(cells[0], "f.fits") << lines[i];
                const double x = std::stod(cells[1]), y = std::stod(cells[2]);
                EXPECT_LT(std::hypot(x - 120.3, y - 80.6), 4.5) << lines[i];
                nearStar += std::hypot(x - 120.3, y - 80.6) < 0.1;
            }
            EXPECT_EQ(nearStar, 1) << "the fitted centre";
        }
    }
}

// Mends of the marks mode: magnitudes as calcM gives them, and frames without a star
// sigma measured all the same.
TEST(MezlarMarks, MagnitudesAndFramesWithoutStarSigma) {
    struct Case {
        const char* name;
        bool ppm;
        double k1;
        bool sigma;
    };
    for (const Case& c : {Case{"bright satellite", true, -25.0, true}, Case{"no photometric plate", false, 0, true},
                          Case{"no SIGMBLOB", true, 1.0, false}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder s;
        orvextest::SynthFrame f = PlateFrame(256, 256, 150.0, 30.0);
        f.stars = {{120.3, 80.6, 5.0e4, 1.5}, {60.7, 150.4, 2.0e4, 2.2}};
        if (!c.ppm) {
            f.RemoveKey("PPM1_1");
            f.RemoveKey("PPM1_2");
        } else {
            f.SetKey("PPM1_2", c.k1);
        }
        if (!c.sigma) f.RemoveKey("SIGMBLOB");
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        ASSERT_EQ(s.runMarks(s.marksTask(frame, {{121.0, 80.0, "", ""}, {60.0, 151.0, "", ""}})), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 2u);
        const TMezlarMarksData d = s.rows();
        ASSERT_EQ(d.Rows.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(r[i].Code, 0);
            EXPECT_NEAR(Num(d, i, "X_f"), f.stars[i].x, 0.1) << i;
            EXPECT_NEAR(Num(d, i, "Y_f"), f.stars[i].y, 0.1) << i;
            const double m = Num(d, i, "m");
            if (!c.ppm) {
                EXPECT_EQ(Cell(d, i, "m"), "-1.0000");
            } else {
                const double A = Num(d, i, "A");
                EXPECT_NEAR(m, kK0 * -2.5 * std::log10(A / 1e10) + c.k1, 1e-3);
                if (c.k1 < 0) {
                    EXPECT_LT(m, 0);
                }
            }
        }
        // Without a star sigma the fit finds the width itself.
        if (!c.sigma) {
            EXPECT_NEAR(Num(d, 1, "SigFit"), 2.2, 0.2);
        }
    }
}

TEST(MezlarMarks, ForecastLineAndCastText) {
    auto casts = [](double t1, double ra1, double de1, double t2, double ra2, double de2) {
        return TCasts{TCastPoint{ra1, de1, t1}, TCastPoint{ra2, de2, t2}};
    };
    struct Case {
        const char* name;
        TCasts casts;
        double t, ra, de;
    };
    for (const Case& c : {
             Case{"plain line", casts(10, 100, 20, 12, 102, 19), 11.5, 101.5, 19.25},
             Case{"beyond the second cast", casts(10, 100, 20, 12, 102, 19), 13, 103, 18.5},
             Case{"eastward through 0", casts(10, 359.5, 5, 11, 0.5, 6), 10.5, 360.0, 5.5},
             Case{"eastward past 0", casts(10, 359.5, 5, 11, 0.5, 6), 10.75, 0.25, 5.75},
             Case{"westward through 0", casts(10, 0.5, 5, 11, 359.5, 6), 10.75, 359.75, 5.75},
             Case{"equal times give the first cast", casts(10, 359.5, 5, 10, 0.5, 6), 10.75, 359.5, 5},
         }) {
        SCOPED_TRACE(c.name);
        double ra = -1, de = -1;
        LineProp(c.t, c.casts, ra, de);
        EXPECT_NEAR(ra, c.ra, 1e-9);
        EXPECT_NEAR(de, c.de, 1e-9);
    }

    // The measured position weighs gamma, the casts' line the rest; right ascensions
    // meet the short way round.
    const TCasts still = casts(60000, 359.9, 10, 60001, 359.9, 10);
    EXPECT_EQ(cGammaSmooth(0.8, still, 60000.5, 0.1, 11), "60000.50000000;0.06000000;10.80000000");
    EXPECT_EQ(cGammaSmooth(0.8, casts(60000, 0.1, 10, 60001, 0.1, 10), 60000.5, 359.9, 10),
              "60000.50000000;359.94000000;10.00000000");
    EXPECT_EQ(cGammaSmooth(0.5, casts(60000, 100, 10, 60001, 102, 12), 60000.5, 102, 10),
              "60000.50000000;101.50000000;10.50000000");
    // A cast without a time: the measurement alone.
    EXPECT_EQ(cGammaSmooth(0.8, casts(0, 100, 10, 60001, 102, 12), 60000.5, 102, 10),
              "60000.50000000;102.00000000;10.00000000");
    double a = 0, b = 0;
    GammaSmooth(0.25, 4, 8, 12, 16, a, b);
    EXPECT_DOUBLE_EQ(a, 10);
    EXPECT_DOUBLE_EQ(b, 14);
}

namespace {

// A window of the default hand crop size sees its pixels but for the blank border of
// the correlation frame, 6 kernel sigmas deep (9 pixels for the header's star sigma of
// 1.5, 6 for the kernel of 1.0 without one): a trail whose light goes on there is a piece
// as much as one that goes on beyond the window.
constexpr double kHalfWindow = 50;

enum class Seen { Whole, Piece, Unclear };

// What the window cut around the click (x, y) sees of the trail from (x1, y1) to
// (x2, y2) of that sigma: whole when both ends with 2 sigma of their light lie inside its
// seen area, a piece when an end lies 2 sigma beyond that area, unclear in between.
Seen WindowSees(double x, double y, double x1, double y1, double x2, double y2, double sigma, double blind, int w,
                int h) {
    const double left = std::max(0.0, std::trunc(x - kHalfWindow)), top = std::max(0.0, std::trunc(y - kHalfWindow));
    const double right = std::min(double(w), std::trunc(x + kHalfWindow)) - 1;
    const double bottom = std::min(double(h), std::trunc(y + kHalfWindow)) - 1;
    // Sides at the frame's own edge see nothing beyond, and no trail goes on there.
    const double seenLeft = left + blind, seenTop = top + blind;
    const double seenRight = right - blind, seenBottom = bottom - blind;
    // How far the end lies inside the seen area (negative: outside it).
    auto depth = [&](double ex, double ey) {
        return std::min({ex - seenLeft, seenRight - ex, ey - seenTop, seenBottom - ey});
    };
    const double inside = std::min(depth(x1, y1), depth(x2, y2)), margin = 2 * sigma;
    if (inside >= margin) return Seen::Whole;
    if (inside <= -margin) return Seen::Piece;
    return Seen::Unclear;
}

// The frame direction of a position angle on the sky (north through east), through the
// frame's CD matrix: unit steps in x and y.
std::pair<double, double> FrameDirection(const orvextest::SynthPlate& p, double paDeg) {
    const double pa = paDeg * std::numbers::pi / 180, east = std::sin(pa), north = std::cos(pa);
    const double det = p.cd11 * p.cd22 - p.cd12 * p.cd21;
    const double dx = (p.cd22 * east - p.cd12 * north) / det, dy = (-p.cd21 * east + p.cd11 * north) / det;
    const double n = std::hypot(dx, dy);
    return {dx / n, dy / n};
}

// The header line of a marks run's data file, or its rows.
void AppendMarkRows(const std::string& dataPath, bool header, std::vector<std::string>& lines) {
    bool first = true;
    for (const std::string& line : ReadFromFile(dataPath)) {
        if (line == "v2") continue;
        if (first == header) lines.push_back(line);
        first = false;
        if (header) return;
    }
}

}  // namespace

// A trail reaching a side of the window that lies inside the frame is measured by no
// mark, at any angle or length, on a single frame or over a series: every mark fails
// with the code that says the object leaves the window, no row is written, and a track
// of the series' marks has nothing to fit. A 40-pixel trail at the same angle, which the
// window holds whole, is not refused. The series' frames hold bright trails, faint ones
// (a ridge 2.4 times the noise) and wide ones on frames whose header gives no star sigma
// (the correlation kernel then narrower than the trail), two frames of each; a frame
// holds the trails of every angle of one length, side by side.
TEST(MezlarMarks, TrailsReachingASideOfTheWindowAreNeverMeasuredAsPieces) {
    constexpr int kFrames = 6;
    constexpr double kShortLength = 40, kStep = 3.3, kMargin = 60;
    struct Kind {
        const char* what;
        double fluxPerPixel, sigma;  // total flux per pixel of length; the trail's sigma
        bool starSigma;              // SIGMBLOB in the header
        bool measuredWhole;          // a short trail of this kind is measured whole
    };
    // A faint short trail is not always measured whole: its segment may hold a piece of it.
    const Kind kinds[] = {
        {"bright", 1500, 1.5, true, true}, {"faint", 90, 1.5, true, false}, {"wide", 1500, 2.5, false, true}};
    const double angles[] = {0, 30, 45, 90, 135};
    // Clicks a hand puts on a trail: a fraction of its length from its middle, and a
    // pixel or so along and across it; the short trails are clicked once.
    struct Click {
        const char* what;
        bool onShort;
        double fraction, along, across;
    };
    const Click clicks[] = {{"near the middle", false, 0.1, 0.6, 1.1},
                            {"at a quarter", false, 0.25, 0, -0.9},
                            {"on the short trail", true, 0.1, -0.4, 0.8}};
    const orvextest::SynthPlate plate = MatchingPlate(64, 64, 150.0, 30.0, 0);
    for (const double length : {120.0, 300.0, 600.0}) {
        SCOPED_TRACE(Str9(length, 0) + " px");
        // Each angle's cell is as wide and high as its trails over the series, with room
        // for a window on every side; the short trails go in a row of cells below, on
        // the frames of the shortest long trails.
        const bool withShort = length == 120.0;
        const double span = length + (kFrames - 1) * kStep;
        std::vector<std::pair<double, double>> centres, shortCentres;
        double width = 0, height = 0;
        for (const double angle : angles) {
            const auto [ux, uy] = FrameDirection(plate, angle);
            const double cellWidth = std::fabs(ux) * span + 2 * kMargin;
            centres.push_back({width + cellWidth / 2 - 0.7, 0});
            width += cellWidth;
            height = std::max(height, std::fabs(uy) * span + 2 * kMargin);
        }
        for (auto& [x, y] : centres) {
            y = height / 2 + 0.6;
            shortCentres.push_back({x + 0.4, height + 100.3});
        }
        const int w = int(std::ceil(width)), h = int(std::ceil(height + (withShort ? 200 : 0)));

        ProgramFolder s;
        struct Mark {
            size_t angle;
            const Click* click;
            Seen seen;
            std::vector<std::string> track;  // mark file: the data file's header, the rows
        };
        std::vector<Mark> table;
        for (size_t a = 0; a < std::size(angles); ++a)
            for (const Click& c : clicks)
                if (withShort || !c.onShort) table.push_back({a, &c, Seen::Unclear, {}});
        for (int k = 0; k < kFrames; ++k) {
            const Kind& kind = kinds[k / 2];
            SCOPED_TRACE("frame " + std::to_string(k + 1) + ", " + kind.what + " trails");
            orvextest::SynthFrame f = PlateFrame(w, h, 150.0, 30.0);
            f.bitpix = 16;
            f.plate = MatchingPlate(w, h, 150.0, 30.0, 0);
            f.seed = 777 + uint32_t(k);
            f.SetKey("DATE-OBS", "2024-05-06T21:3" + std::to_string(k) + ":00.000");
            if (!kind.starSigma) f.RemoveKey("SIGMBLOB");
            // The objects move along their trails from frame to frame, by a step that puts
            // each trail at another phase of the pixel grid.
            const double shift = (k - 2.5) * kStep;
            auto trail = [&](std::pair<double, double> centre, double angle, double l) {
                const auto [ux, uy] = FrameDirection(f.plate, angle);
                const double cx = centre.first + shift * ux, cy = centre.second + shift * uy;
                return orvextest::SynthTrail{cx - l / 2 * ux, cy - l / 2 * uy,          cx + l / 2 * ux,
                                             cy + l / 2 * uy, kind.fluxPerPixel * l, kind.sigma};
            };
            std::vector<TMezlarMark> marks;
            std::vector<orvextest::SynthTrail> clicked;
            for (size_t a = 0; a < std::size(angles); ++a) {
                f.trails.push_back(trail(centres[a], angles[a], length));
                if (withShort) f.trails.push_back(trail(shortCentres[a], angles[a], kShortLength));
            }
            for (Mark& m : table) {
                const orvextest::SynthTrail t = m.click->onShort
                                                    ? trail(shortCentres[m.angle], angles[m.angle], kShortLength)
                                                    : trail(centres[m.angle], angles[m.angle], length);
                const auto [ux, uy] = FrameDirection(f.plate, angles[m.angle]);
                const double along = m.click->fraction * std::hypot(t.x2 - t.x1, t.y2 - t.y1) + m.click->along;
                const double x = (t.x1 + t.x2) / 2 + along * ux - m.click->across * uy;
                const double y = (t.y1 + t.y2) / 2 + along * uy + m.click->across * ux;
                marks.push_back({x, y, "", ""});
                clicked.push_back(t);
                const Seen now = WindowSees(x, y, t.x1, t.y1, t.x2, t.y2, kind.sigma, kind.starSigma ? 9 : 6, w, h);
                if (k == 0) m.seen = now;
                // The table holds no click whose answer is open, each click sees the same
                // on every frame, and the short trails are held whole.
                EXPECT_TRUE(now != Seen::Unclear && now == m.seen && (!m.click->onShort || now == Seen::Whole))
                    << "PA " << angles[m.angle] << ", click " << m.click->what << ": not what the table means";
            }
            const std::string frame = s.series + "/STEP-000" + std::to_string(k + 1) + ".fits";
            ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
            ASSERT_EQ(s.runMarks(s.marksTask(frame, marks)), 0) << ReadAll(s.dir.file("stderr.txt"));
            const auto r = s.results();
            ASSERT_EQ(r.size(), marks.size());
            const TMezlarMarksData d = s.rows();
            std::vector<std::string> header, rows;
            AppendMarkRows(s.data(), true, header);
            AppendMarkRows(s.data(), false, rows);
            ASSERT_FALSE(header.empty());
            size_t row = 0;
            for (size_t i = 0; i < table.size(); ++i) {
                Mark& m = table[i];
                SCOPED_TRACE("PA " + Str9(angles[m.angle], 0) + " deg, click " + m.click->what);
                // Each click's rows, frame by frame, make its track's mark file, as the
                // viewer gathers them.
                if (m.track.empty()) m.track.push_back(header.front());
                if (m.seen == Seen::Piece) {
                    EXPECT_EQ(r[i].Code, CodeObjectLeavesWindow) << r[i].Description;
                    EXPECT_EQ(r[i].Comment, "The measured object reaches beyond the measuring window");
                } else {
                    EXPECT_NE(r[i].Code, CodeObjectLeavesWindow) << r[i].Description;
                    if (kind.measuredWhole) {
                        EXPECT_EQ(r[i].Code, 0) << r[i].Description;
                    }
                }
                if (r[i].Code != 0 || row >= d.Rows.size()) continue;
                if (kind.measuredWhole) {
                    const orvextest::SynthTrail& t = clicked[i];
                    EXPECT_NEAR(Num(d, row, "X_f"), (t.x1 + t.x2) / 2, 0.3);
                    EXPECT_NEAR(Num(d, row, "Y_f"), (t.y1 + t.y2) / 2, 0.3);
                    EXPECT_NEAR(Num(d, row, "Length"), kShortLength, 0.05 * kShortLength);
                    const std::string cast = Cell(d, row, "Cast");
                    EXPECT_EQ(cast.substr(cast.rfind(';') + 1), "prLong") << cast;
                }
                if (row < rows.size()) m.track.push_back(rows[row]);
                ++row;
            }
            EXPECT_EQ(d.Rows.size(), row) << ReadAll(s.data());

            if (k != 1 && k != kFrames - 1) continue;
            // The tracks of the two-frame series and of the six-frame one, placed on the
            // first frame: none of a trail past the window, every short trail's.
            SCOPED_TRACE(std::to_string(k + 1) + "-frame series");
            TMezlarTracksTask t = s.tracksTask(s.series + "/STEP-0001.fits");
            for (size_t i = 0; i < table.size(); ++i)
                t.Tracks.push_back({int32_t(i + 1), table[i].click->what, "NORAD", "", table[i].track});
            ASSERT_TRUE(WriteTracksTask(s.task(), t));
            ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
            const auto tr = s.results();
            ASSERT_EQ(tr.size(), table.size());
            for (size_t i = 0; i < table.size(); ++i) {
                SCOPED_TRACE("track of the clicks at PA " + Str9(angles[table[i].angle], 0) + " deg, " +
                             table[i].click->what);
                EXPECT_EQ(tr[i].Code, table[i].seen == Seen::Piece ? 409 : 0) << tr[i].Description;
            }
        }
    }
}

// A settings value the hand fit cannot run with ends the run before any mark with the
// settings code, the description naming the option and the settings member; the data file
// stays as it was.
TEST(MezlarMarks, ASettingsValueOutOfRangeEndsTheRun) {
    ProgramFolder s;
    WriteAll(s.prog + "/develop-fitting.xml",
             "<?xml version=\"1.0\"?>\n<root><BackgroundRejectionLevel>0</BackgroundRejectionLevel>"
             "<PadCalculation>Average</PadCalculation><ModelType>Pixel</ModelType></root>\n");
    orvextest::SynthFrame f = PlateFrame(256, 256, 150.0, 30.0);
    f.stars = {{120.3, 80.6, 5.0e4, 1.5}};
    const std::string frame = s.series + "/f.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    WriteAll(s.data(), "keep\n");
    EXPECT_EQ(s.runMarks(s.marksTask(frame, {{121.0, 80.0, "", ""}, {60.0, 70.0, "", ""}})), 142);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 142);
    EXPECT_EQ(r[0].Comment, GetTextCode(142));
    for (const char* part : {"hand fit options: segments.statistics.sigma = 0: not a number above 0",
                             "(settings Fitt.StatThresh.sigma (BackgroundRejectionLevel))"})
        EXPECT_NE(r[0].Description.find(part), std::string::npos) << r[0].Description;
    EXPECT_EQ(ReadAll(s.data()), "keep\n");
}
