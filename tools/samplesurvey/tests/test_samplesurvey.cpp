// samplesurvey FOLDER: the frames, the configuration, the program folder and truth.txt
// it writes, and what it refuses to write over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "TruthFile.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using truthtest::Row;

namespace {

const std::string kProgram = std::string(ORVEX_BINARY_DIR) + "/bin/samplesurvey";

int RunSampleSurvey(const std::string& folder, const orvextest::TempDir& logs) {
    return orvextest::RunTool(ShellQuote(kProgram) + " " + ShellQuote(folder) + " >" +
                              ShellQuote(logs.file("stdout.txt")) + " 2>" + ShellQuote(logs.file("stderr.txt")));
}

// A missing key is recorded as a failure and the test goes on. NAN then fails whatever comparison
// the caller makes, so no check can pass on a made-up number. Text that is not a number makes stod
// throw.
double NumberKey(const std::string& path, const std::string& key) {
    bool found = false;
    const std::string text = orvextest::ReadKeyDirect(path, key, &found);
    EXPECT_TRUE(found) << key;
    return found ? std::stod(text) : NAN;
}

std::string TextKey(const std::string& path, const std::string& key) {
    bool found = false;
    std::string text = orvextest::ReadKeyDirect(path, key, &found);
    EXPECT_TRUE(found) << key;
    // The quotes go first, because the padding blanks of a FITS string stand inside the closing
    // quote: "'QVT     '" becomes "QVT     " and then "QVT".
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The plate keys the viewer reads.
struct PlateKeys {
    // Tangent point in degrees, the sign applied to xi, and the constants of the two axes in key
    // order, CO1_1 at index 0. Both lists have the same length, since ReadPlate adds to them
    // together.
    double ra0 = 0, de0 = 0;
    int dircpl = 0;
    std::vector<double> co1, co2;
};

PlateKeys ReadPlate(const std::string& path) {
    PlateKeys p;
    // The tangent point is CRVAL less the size of CDELT, whatever the sign of CDELT. Without the
    // subtraction the positions computed from this plate would be shifted by about that step.
    p.ra0 = NumberKey(path, "CRVAL1") - std::fabs(NumberKey(path, "CDELT1"));
    p.de0 = NumberKey(path, "CRVAL2") - std::fabs(NumberKey(path, "CDELT2"));
    p.dircpl = int(NumberKey(path, "DIRCPL"));
    for (int n = 1; n <= 10; ++n) {
        bool found1 = false, found2 = false;
        const std::string a = orvextest::ReadKeyDirect(path, "CO1_" + std::to_string(n), &found1);
        const std::string b = orvextest::ReadKeyDirect(path, "CO2_" + std::to_string(n), &found2);
        // Reading ends at the first number missing from either list. A shorter plate is thus
        // returned without a failure, and a caller has to check for ten constants before using
        // ViewerPixelToSky.
        if (!found1 || !found2) break;
        p.co1.push_back(std::stod(a));
        p.co2.push_back(std::stod(b));
    }
    return p;
}

// The viewer's pixel to sky, written here from its description: the plate coordinates
// about the frame's reference point with Y up, the ten terms, the sign of xi.
void ViewerPixelToSky(const PlateKeys& p, int w, int h, double x, double y, double& ra, double& de) {
    // On a frame of 1024 by 1024 this is X = x - 512.5 and Y = 511.5 - y, so pixel (512.5, 511.5)
    // is the reference point and the top row, y = 0, has Y = 511.5.
    const double X = x - (w * 0.5 + 0.5), Y = (h - y) - (h * 0.5 + 0.5);
    // The order of the terms is that of the header's constants; exchanging two of them would pair
    // constants with the wrong powers. The first three alone are the linear plate.
    const double terms[10] = {X, Y, 1, X * Y, X * X, Y * Y, X * X * X, Y * Y * Y, X * Y * Y, X * X * Y};
    double xi = 0, eta = 0;
    for (int k = 0; k < 10; ++k) {
        xi += p.co1[size_t(k)] * terms[k];
        eta += p.co2[size_t(k)] * terms[k];
    }
    const double d0 = p.de0 * std::numbers::pi / 180;
    // The inverse gnomonic projection. For xi = eta = 0 it gives back the tangent point: atan2(0,
    // cos d0) is 0 and asin(sin d0) is d0. The right ascension is not folded into 0 to 360;
    // Offsets allows for a turn between the two values it compares.
    ra = p.ra0 + std::atan2(p.dircpl * xi, std::cos(d0) - eta * std::sin(d0)) * 180 / std::numbers::pi;
    de = std::asin((eta * std::cos(d0) + std::sin(d0)) / std::sqrt(xi * xi + 1 + eta * eta)) * 180 / std::numbers::pi;
}

// The rows of an object list by column name.
std::vector<std::map<std::string, std::string>> ListRows(const std::string& path, std::vector<std::string>& columns) {
    std::vector<std::map<std::string, std::string>> rows;
    const std::vector<std::string> lines = truthtest::Split(ReadAll(path), '\n');
    // A list needs its version line and its column line. With fewer lines there are no rows, and
    // `columns` stays as the caller passed it.
    if (lines.size() < 2) return rows;
    columns.clear();
    // A column's cell may carry more after a colon, which is cut off; a cell without a colon is
    // kept whole.
    for (const std::string& c : truthtest::Split(lines[1], '\t')) columns.push_back(c.substr(0, c.find(':')));
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] == "---") continue;
        const std::vector<std::string> cells = truthtest::Split(lines[i], '\t');
        std::map<std::string, std::string> row;
        // A row with fewer cells than there are columns simply lacks the last names in its map, so
        // a reader has to ask whether a column is there.
        for (size_t k = 0; k < cells.size() && k < columns.size(); ++k) row[columns[k]] = cells[k];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// One sample is written and then examined block by block: headers and plates of the frames, stars,
// movers, star tables, object lists, configuration and program folder. The second run comes last,
// because it checks that the finished sample is left as it was.
TEST(SampleSurvey, WritesSixFramesOfARealObservationWithTheirTruth) {
    orvextest::TempDir top;
    const std::string folder = top.file("sample");
    ASSERT_EQ(RunSampleSurvey(folder, top), 0) << ReadAll(top.file("stderr.txt"));
    const std::vector<Row> truth = truthtest::ReadTruth(folder + "/truth.txt");
    // Six frames with two objects on each.
    ASSERT_EQ(truth.size(), 12u);

    // The set removes the second mention of a frame and sorts the names. Their numbers are padded
    // with zeros, so the order by name is the order in time, which the check of the 180-second
    // steps below relies on.
    std::set<std::string> files;
    for (const Row& r : truth) files.insert(r.file);
    ASSERT_EQ(files.size(), 6u);
    double previousStart = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string path = folder + "/" + file;
        std::string report;
        EXPECT_TRUE(orvextest::FitsVerifyOk(path, &report)) << report;
        EXPECT_EQ(NumberKey(path, "NAXIS1"), 1024);
        EXPECT_EQ(NumberKey(path, "NAXIS2"), 1024);
        EXPECT_EQ(NumberKey(path, "BITPIX"), 16);
        EXPECT_EQ(NumberKey(path, "EXPTIME"), 30);
        // 30-second exposures, started 3 minutes apart; truth gives their middles.
        const double start = truthtest::IsoSeconds(TextKey(path, "DATE-OBS"));
        // Zero stands for no earlier frame, so the first one has nothing to be compared with.
        if (previousStart != 0) {
            EXPECT_NEAR(start - previousStart, 180, 1e-6);
        }
        previousStart = start;
        for (const Row& r : truth) {
            if (r.file == file) {
                // The middle of a 30-second exposure is 15 seconds after its start.
                EXPECT_NEAR(truthtest::IsoSeconds(r.midTime) - start, 15, 1e-6);
            }
        }
        for (const char* key : {"TELESCOP", "FILTER", "SITELAT", "SITELONG", "OBSERVER"})
            EXPECT_FALSE(TextKey(path, key).empty()) << key;
        for (const char* key : {"SIGMBLOB", "PPM1_1", "PPM1_2", "LAT-OBS", "LONG-OBS", "RA", "DEC", "CRPIX1", "CRPIX2",
                                "CRVAL1", "CRVAL2", "CD1_1", "CD1_2", "CD2_1", "CD2_2", "CDELT1", "CDELT2", "DIRCPL",
                                "RMS_RA_S", "RMS_DE_S"})
            EXPECT_TRUE(std::isfinite(NumberKey(path, key))) << key;
        EXPECT_EQ(TextKey(path, "TYPPLATE"), "QVT");
        // The last nine characters of "STEP-0001.fits" are "0001.fits", and the first four of them
        // are the frame's number.
        EXPECT_EQ(TextKey(path, "QVTID"), file.substr(file.size() - 9, 4));
        // The photometric plate puts the stars at their catalogue magnitudes, the frames
        // giving magnitude 28 to a flux of 1 ADU, whose mInstr = -2.5 log10(A / 1e10) is 25.
        EXPECT_NEAR(NumberKey(path, "PPM1_1"), 1.0, 0.02);
        // The slope and the constant are checked together at mInstr 25, where a slope of 1 needs a
        // constant of 3. The slope's own tolerance of 0.02 would move the magnitude by 0.5 there,
        // ten times what is allowed here.
        EXPECT_NEAR(NumberKey(path, "PPM1_1") * 25 + NumberKey(path, "PPM1_2"), 28, 0.05);
        // The plate of the processing: all ten constants of each list, fitted, so no plain
        // copy of the linear plate the frames were drawn with.
        PlateKeys plate = ReadPlate(path);
        // ViewerPixelToSky reads ten constants from both lists without checking, so the test must
        // stop here when the header holds fewer.
        ASSERT_EQ(plate.co1.size(), 10u);
        double cubic = 0;
        // Indexes 3 to 9 are the terms of second and third order. Their absolute values are added
        // so that constants of opposite sign cannot cancel to zero.
        for (size_t k = 3; k < 10; ++k) cubic += std::fabs(plate.co1[k]) + std::fabs(plate.co2[k]);
        EXPECT_GT(cubic, 0);
        EXPECT_LT(NumberKey(path, "RMS_RA_S"), 0.2);
        EXPECT_LT(NumberKey(path, "RMS_DE_S"), 0.2);
        for (const Row& r : truth) {
            if (r.file != file) continue;
            SCOPED_TRACE(r.object);
            double ra = 0, de = 0;
            // The true pixel goes through the header's plate and must land on the true sky
            // position. The 0.1 arcseconds allowed are a fifteenth of a pixel, so a plate shifted
            // by a single pixel, or with an axis reversed, would fail.
            ViewerPixelToSky(plate, 1024, 1024, r.x, r.y, ra, de);
            double dra = 0, dde = 0;
            truthtest::Offsets(r.ra, r.de, ra, de, dra, dde);
            EXPECT_LE(std::hypot(dra, dde), 0.1) << dra << " " << dde;
        }
        // One plate for the series: its tangent point is the pointing.
        EXPECT_EQ(NumberKey(path, "CRVAL1"), NumberKey(path, "RA"));
        EXPECT_EQ(NumberKey(path, "CRVAL2"), NumberKey(path, "DEC"));
    }

    {
        SCOPED_TRACE("a few hundred stars: bright local peaks of the first frame");
        const Matrix2D<double> m = orvextest::ReadImageDirect(folder + "/" + *files.begin());
        ASSERT_EQ(m.rows, 1024u);
        int peaks = 0;
        // The margin of two pixels keeps the 5 by 5 neighbourhood inside the frame. Adding 2 on
        // the left, rather than subtracting it from rows, avoids wrapping round in unsigned
        // arithmetic.
        for (uint64_t y = 2; y + 2 < m.rows; ++y)
            for (uint64_t x = 2; x + 2 < m.cols; ++x) {
                const double v = m(y, x);
                // Pixels below 800 + 10 * 12 = 920 are not considered, which keeps small
                // fluctuations from being counted as stars.
                if (v < 800 + 10 * 12) continue;
                // A peak must be higher than all 24 pixels around it; the centre is skipped
                // because it equals itself. Two equal brightest pixels side by side rule each
                // other out, so such a star is not counted. Inside the loop this name hides the
                // temporary folder's.
                bool top = true;
                for (int dy = -2; dy <= 2 && top; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if ((dx || dy) && m(y + dy, x + dx) >= v) top = false;
                if (top) ++peaks;
            }
        EXPECT_GE(peaks, 200);
        EXPECT_LE(peaks, 400);
    }

    {
        SCOPED_TRACE("the movers: an asteroid at about 3\" a minute and a satellite trailing 30 to 40 pixels");
        const std::vector<Row> asteroid = truthtest::RowsOf(truth, "asteroid");
        const std::vector<Row> satellite = truthtest::RowsOf(truth, "satellite");
        ASSERT_EQ(asteroid.size(), 6u);
        ASSERT_EQ(satellite.size(), 6u);
        const Row &a0 = asteroid.front(), &a5 = asteroid.back();
        // Five steps of three minutes, 15 minutes in all, in which 3 arcseconds a minute make 45
        // arcseconds.
        const double minutes = (truthtest::IsoSeconds(a5.midTime) - truthtest::IsoSeconds(a0.midTime)) / 60;
        EXPECT_NEAR(truthtest::Separation(a0.ra, a0.de, a5.ra, a5.de) / minutes, 3.0, 0.5);
        // A straight line on the frame: every position on the line from the first to the last.
        for (const Row& r : asteroid) {
            // The cross product divided by the length of the path is the distance from the line in
            // pixels. For a path from (0, 0) to (10, 0) and a point (4, 0.02) it is 10 * 0.02 =
            // 0.2, and 0.2 / 10 = 0.02 pixel, which would fail.
            const double cross = (a5.x - a0.x) * (r.y - a0.y) - (a5.y - a0.y) * (r.x - a0.x);
            EXPECT_LT(std::fabs(cross) / std::hypot(a5.x - a0.x, a5.y - a0.y), 0.01) << r.frame;
        }
        for (size_t i = 1; i < satellite.size(); ++i) {
            // Three minutes from one middle to the next hold six exposures' trails.
            const double trail = std::hypot(satellite[i].x - satellite[i - 1].x, satellite[i].y - satellite[i - 1].y) / 6;
            // From one frame to the next the satellite therefore moves 180 to 240 pixels, and at
            // least about 900 over the series.
            EXPECT_GE(trail, 30) << i;
            EXPECT_LE(trail, 40) << i;
        }
        for (const Row& r : truth) {
            EXPECT_LE(std::hypot(r.clickX - r.x, r.clickY - r.y), 1.5) << r.object << " " << r.frame;
            // Margins of 50 pixels on all sides (1024 - 50 = 974). Half a satellite trail is at
            // most about 20 pixels, so a whole trail stays on the frame.
            EXPECT_GT(r.x, 50);
            EXPECT_LT(r.x, 974);
            EXPECT_GT(r.y, 50);
            EXPECT_LT(r.y, 974);
        }
    }

    {
        SCOPED_TRACE("per frame its star table where the statistics read it, with the stars measured");
        const std::string script = top.file("tables.py");
        // For each table the script writes its name, the number of columns, rows and reference
        // stars, and the largest distance of a star from its catalogue place in arcseconds. No row
        // is filtered out, so a star without a usable catalogue place would show up as a huge
        // distance.
        orvextest::WriteAll(script,
                            "import sys, glob, numpy as np\n"
                            "from astropy.io import fits\n"
                            "out = []\n"
                            "for f in sorted(glob.glob(sys.argv[1] + '/vastrel/dataPO/*/*.tableblob')):\n"
                            "    t = fits.getdata(f, 1)\n"
                            "    d = np.hypot((t['ra'] - t['ra_photocat']) * np.cos(np.radians(t['de'])), t['de'] - t['de_photocat'])\n"
                            "    out.append('%s %d %d %d %.4f' % (f.split('/')[-1], len(t.columns), len(t),\n"
                            "               int(t['astrometric_star'].sum()), np.max(d) * 3600))\n"
                            "open(sys.argv[2], 'w').write('\\n'.join(out))\n");
        ASSERT_EQ(orvextest::RunTool("/usr/bin/python3 " + ShellQuote(script) + " " +
                                     ShellQuote(folder + "/survey/series1") + " " + ShellQuote(top.file("tables.txt"))),
                  0);
        const std::vector<std::string> tables = truthtest::Split(ReadAll(top.file("tables.txt")), '\n');
        ASSERT_EQ(tables.size(), 6u);
        for (size_t k = 0; k < tables.size(); ++k) {
            char name[64] = "";
            int columns = 0, rows = 0, reference = 0;
            double worst = 0;
            ASSERT_EQ(std::sscanf(tables[k].c_str(), "%63s %d %d %d %lf", name, &columns, &rows, &reference, &worst), 5);
            char want[32];
            // The script sorts the paths, so table k must be that of frame k + 1: the first one is
            // "0001.tableblob".
            std::snprintf(want, sizeof want, "%04zu.tableblob", k + 1);
            EXPECT_EQ(std::string(name), want);
            EXPECT_EQ(columns, 43);
            EXPECT_GE(rows, 150);
            // At least nine tenths of the stars are reference stars, in whole numbers: of 155
            // rows, 1395 / 10 = 139 are enough.
            EXPECT_GE(reference, rows * 9 / 10);
            // One pixel, at 1.5 arcseconds per pixel, for the worst star of the table.
            EXPECT_LT(worst, 1.5);
        }
    }

    {
        SCOPED_TRACE("the lists of the objects found, in the viewer's columns, at their true places");
        for (const char* kind : {"asteroid", "satellite"}) {
            SCOPED_TRACE(kind);
            const std::string list =
                folder + "/survey/series1/vastrel/data/obj-" + std::string(kind) + "s-qvt.txt";
            std::vector<std::string> columns;
            const auto rows = ListRows(list, columns);
            EXPECT_EQ(ReadAll(list).substr(0, 3), "v2\n");
            for (const char* c : {"N", "NBl", "QVTName", "date", "time", "RA", "DE", "AccurRaDe", "m", "m_m", "NORAD",
                                  "MPCChecker", "NEORatio", "TrMade", "MPC_RMS", "Draw"})
                EXPECT_NE(std::find(columns.begin(), columns.end(), c), columns.end()) << c;
            const std::vector<Row> want = truthtest::RowsOf(truth, kind);
            // Rows and truth are paired by index below, so the counts must agree first, and the
            // list has to be in frame order.
            ASSERT_EQ(rows.size(), want.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                // A column missing from a row gives an empty text instead of an exception from
                // at(), so that the comparisons of text fail with a readable message.
                auto cell = [&](const char* c) { return rows[i].count(c) ? rows[i].at(c) : std::string(); };
                // The two kinds keep their identifier in different columns: the asteroid's
                // designation under MPCChecker, the satellite's number under NORAD.
                EXPECT_EQ(cell(std::string(kind) == "asteroid" ? "MPCChecker" : "NORAD"), want[i].id);
                EXPECT_EQ(cell("N"), "1");
                // The list holds date and time in two cells; joined with a "T" they have the form
                // IsoSeconds reads.
                EXPECT_NEAR(truthtest::IsoSeconds(cell("date") + "T" + cell("time")),
                            truthtest::IsoSeconds(want[i].midTime), 1e-3);
                double dra = 0, dde = 0;
                truthtest::Offsets(want[i].ra, want[i].de, std::stod(cell("RA")), std::stod(cell("DE")), dra, dde);
                EXPECT_LE(std::hypot(dra, dde), 0.5) << i;
                EXPECT_NEAR(std::stod(cell("m")), std::string(kind) == "asteroid" ? 16.0 : 12.5, 0.3) << i;
            }
        }
    }

    {
        SCOPED_TRACE("the user configuration passes orvexconfigcli --validate");
        // The validator and the schema are taken from the sample's own program folder, so this
        // also shows that the folder works as a place to run the programs from.
        const std::string bin = folder + "/bin";
        EXPECT_EQ(orvextest::RunTool(ShellQuote(bin + "/orvexconfigcli") + " --validate -xsd " +
                                     ShellQuote(bin + "/orvex/default/schema-userconf.xsd") + " -xml " +
                                     ShellQuote(folder + "/survey/series1/vastrel/survey.conf") + " >" +
                                     ShellQuote(top.file("validate.txt"))),
                  0)
            << ReadAll(top.file("validate.txt"));
        const std::string conf = ReadAll(folder + "/survey/series1/vastrel/survey.conf");
        EXPECT_NE(conf.find("<MPCcode>000</MPCcode>"), std::string::npos);
        EXPECT_NE(conf.find("<Service>satellites</Service>"), std::string::npos);
    }

    {
        SCOPED_TRACE("the program folder: the built programs, the shared profile and logs");
        for (const char* program : {"mezlar", "quessel", "zembra", "orvexconfigcli"}) {
            const fs::path link = fs::path(folder) / "bin" / program;
            // is_symlink looks at the link itself, so a copy of the program would fail here;
            // equivalent follows the link and compares the files it leads to.
            ASSERT_TRUE(fs::is_symlink(link)) << program;
            EXPECT_TRUE(fs::equivalent(link, fs::path(ORVEX_BINARY_DIR) / "bin" / program)) << program;
        }
        EXPECT_TRUE(fs::is_regular_file(folder + "/bin/orvex/orvex.xml"));
        EXPECT_TRUE(fs::is_directory(folder + "/bin/orvex/logs"));
        EXPECT_TRUE(fs::is_directory(folder + "/survey/series1/vastrel/logs"));
        EXPECT_TRUE(fs::is_directory(folder + "/survey/series1/vastrel/data"));
    }

    {
        SCOPED_TRACE("a second run writes over nothing");
        const std::string before = ReadAll(folder + "/truth.txt");
        // Status 1 is the refusal of a folder that already holds a sample. An empty folder name
        // and a missing argument, below, are errors of the command line and give 2.
        EXPECT_EQ(RunSampleSurvey(folder, top), 1);
        EXPECT_NE(ReadAll(top.file("stderr.txt")).find("is there already"), std::string::npos);
        // Comparing the whole text shows that the truth was not written anew before the refusal.
        EXPECT_EQ(ReadAll(folder + "/truth.txt"), before);
        // No folder is no folder: never the current one.
        EXPECT_EQ(RunSampleSurvey("", top), 2);
        EXPECT_EQ(orvextest::RunTool(ShellQuote(kProgram) + " 2>/dev/null"), 2);
    }
}

// The one input of its own, the product folder's default configuration beside the
// program, of every kind it cannot use: exit status 1, standard error naming the file,
// and no frame or truth written.
TEST(SampleSurvey, ADefaultConfigurationItCannotUseStopsItNamingTheFile) {
    orvextest::TempDir top;
    // The case run without privileges acts as a different user, who must be able to enter this
    // folder and create the sample and the error file in it.
    fs::permissions(top.str(), fs::perms::all);
    // The program is found where it runs from: a copy of its own beside a product folder.
    const std::string programs = top.file("programs");
    fs::create_directories(programs + "/orvex/default");
    // This has to be a copy. The program finds its folder through /proc/self/exe, which resolves
    // symbolic links, so a link would lead it back to the build's product folder and the broken
    // configuration here would not be read.
    fs::copy_file(kProgram, programs + "/samplesurvey");
    fs::copy_file(ORVEX_BINARY_DIR "/bin/orvex/orvex.xml", programs + "/orvex/orvex.xml");
    for (const std::string& folder : {programs, programs + "/orvex", programs + "/orvex/default"})
        fs::permissions(folder, fs::perms::all);
    const std::string conf = programs + "/orvex/default/satellites-default.conf";
    const std::string good = ReadAll(ORVEX_BINARY_DIR "/bin/orvex/default/satellites-default.conf");
    // The cases below cut this text, so it must be a real configuration; half of an empty one
    // would only repeat the "empty" case.
    ASSERT_GT(good.size(), 1000u);
    // Everything from the report settings on is dropped and the root closed again. Unlike the file
    // cut in half, this one can be read, and so the message expected for it is a different one.
    const std::string noMpc = good.substr(0, good.find("<ReportSettings")) + "</root>\n";
    // `make` puts the configuration into the state to be tested, starting from no file at all, and
    // `said` is the part of the message that tells this state from the others.
    struct Case {
        const char* kind;
        std::function<void()> make;
        std::string said;  // on standard error, besides the file
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"empty", [&] { orvextest::WriteAll(conf, ""); }, "cannot read the default configuration"},
        {"garbage", [&] { orvextest::WriteAll(conf, "not a configuration\n"); }, "cannot read the default configuration"},
        {"cut short", [&] { orvextest::WriteAll(conf, good.substr(0, good.size() / 2)); },
         "cannot read the default configuration"},
        {"a FITS frame",
         [&] {
             orvextest::SynthFrame f;
             f.width = 8;
             f.height = 8;
             // Within a lambda ASSERT_EQ returns from the lambda only, so after a failure here the
             // loop still runs the program for this case.
             ASSERT_EQ(orvextest::WriteSyntheticFrame(conf, f), 0);
         },
         "cannot read the default configuration"},
        {"a configuration without the MPC report", [&] { orvextest::WriteAll(conf, noMpc); },
         "no ReportSettings/MPCReport in"},
        {"a folder", [&] { fs::create_directory(conf); }, "cannot read the default configuration"},
        {"missing", [] {}, "no product folder with orvex.xml and default/satellites-default.conf in"},
        {"unreadable",
         [&] {
             // The contents are valid, so nothing but the missing permission can be the reason for
             // the refusal. A privileged user could read the file regardless, hence the last
             // field.
             orvextest::WriteAll(conf, good);
             fs::permissions(conf, fs::perms::none);
         },
         "cannot read the default configuration", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clears whatever the case before left, be it a file, a folder or nothing. A file without
        // permissions can go too, since removing it depends on the rights of its folder.
        fs::remove_all(conf);
        c.make();
        // A new sample folder for every case, so that a refusal cannot come from the remains of an
        // earlier one. The number is raised after the error file's name is made, so both names
        // carry the same number.
        const std::string folder = top.file("sample" + std::to_string(n));
        const std::string err = top.file("stderr" + std::to_string(n++) + ".txt");
        const std::string command = ShellQuote(programs + "/samplesurvey") + " " + ShellQuote(folder) +
                                    " >/dev/null 2>" + ShellQuote(err);
        // The redirection is part of the command, so in the unprivileged case the error file is
        // also created by that user.
        const int status = c.unprivileged ? orvextest::RunUnprivileged([&] { return orvextest::RunTool(command); })
                                          : orvextest::RunTool(command);
        EXPECT_EQ(status, 1);
        const std::string said = ReadAll(err);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // When the configuration is missing, the message names the product folder it was looked
        // for in; otherwise it must name the file itself. rfind with position 0 asks whether the
        // text begins with these words.
        const std::string named = c.said.rfind("no product folder", 0) == 0 ? programs + "/orvex" : conf;
        EXPECT_NE(said.find(named), std::string::npos) << said;
        // Neither the truth nor the first frame exists, so the program stopped before it wrote
        // either of them.
        EXPECT_FALSE(fs::exists(folder + "/truth.txt"));
        EXPECT_FALSE(fs::exists(folder + "/survey/series1/STEP-0001.fits"));
    }
}
