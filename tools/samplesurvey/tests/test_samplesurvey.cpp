// samplesurvey FOLDER: the frames, the configuration, the program folder and truth.txt
// it writes, and what it refuses to write over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "TruthFile.h"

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
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

TEST(SampleSurvey, WritesSixFramesOfARealObservationWithTheirTruth) {
    orvextest::TempDir top;
    const std::string folder = top.file("sample");
    ASSERT_EQ(RunSampleSurvey(folder, top), 0) << ReadAll(top.file("stderr.txt"));
    const std::vector<Row> truth = truthtest::ReadTruth(folder + "/truth.txt");
    ASSERT_EQ(truth.size(), 12u);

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
        if (previousStart != 0) {
            EXPECT_NEAR(start - previousStart, 180, 1e-6);
        }
        previousStart = start;
        for (const Row& r : truth) {
            if (r.file == file) {
                EXPECT_NEAR(truthtest::IsoSeconds(r.midTime) - start, 15, 1e-6);
            }
        }
        for (const char* key : {"TELESCOP", "FILTER", "SITELAT", "SITELONG", "OBSERVER"})
            EXPECT_FALSE(TextKey(path, key).empty()) << key;
        for (const char* key : {"SIGMBLOB", "PPM1_1", "PPM1_2", "LAT-OBS", "LONG-OBS", "RA", "DEC", "CO1_1", "CO1_2",
                                "CO1_3", "CO2_1", "CO2_2", "CO2_3", "CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2", "CD1_1",
                                "CD1_2", "CD2_1", "CD2_2"})
            EXPECT_TRUE(std::isfinite(NumberKey(path, key))) << key;
        // One plate for the series: its tangent point is the pointing.
        EXPECT_EQ(NumberKey(path, "CRVAL1"), NumberKey(path, "RA"));
        EXPECT_EQ(NumberKey(path, "CRVAL2"), NumberKey(path, "DEC"));
    }

    {
        SCOPED_TRACE("a few hundred stars: bright local peaks of the first frame");
        const Matrix2D<double> m = orvextest::ReadImageDirect(folder + "/" + *files.begin());
        ASSERT_EQ(m.rows, 1024u);
        int peaks = 0;
        for (uint64_t y = 2; y + 2 < m.rows; ++y)
            for (uint64_t x = 2; x + 2 < m.cols; ++x) {
                const double v = m(y, x);
                if (v < 800 + 10 * 12) continue;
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
        const double minutes = (truthtest::IsoSeconds(a5.midTime) - truthtest::IsoSeconds(a0.midTime)) / 60;
        EXPECT_NEAR(truthtest::Separation(a0.ra, a0.de, a5.ra, a5.de) / minutes, 3.0, 0.5);
        // A straight line on the frame: every position on the line from the first to the last.
        for (const Row& r : asteroid) {
            const double cross = (a5.x - a0.x) * (r.y - a0.y) - (a5.y - a0.y) * (r.x - a0.x);
            EXPECT_LT(std::fabs(cross) / std::hypot(a5.x - a0.x, a5.y - a0.y), 0.01) << r.frame;
        }
        for (size_t i = 1; i < satellite.size(); ++i) {
            // Three minutes from one middle to the next hold six exposures' trails.
            const double trail = std::hypot(satellite[i].x - satellite[i - 1].x, satellite[i].y - satellite[i - 1].y) / 6;
            EXPECT_GE(trail, 30) << i;
            EXPECT_LE(trail, 40) << i;
        }
        for (const Row& r : truth) {
            EXPECT_LE(std::hypot(r.clickX - r.x, r.clickY - r.y), 1.5) << r.object << " " << r.frame;
            EXPECT_GT(r.x, 50);
            EXPECT_LT(r.x, 974);
            EXPECT_GT(r.y, 50);
            EXPECT_LT(r.y, 974);
        }
    }

    {
        SCOPED_TRACE("the user configuration passes orvexconfigcli --validate");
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
        EXPECT_EQ(RunSampleSurvey(folder, top), 1);
        EXPECT_NE(ReadAll(top.file("stderr.txt")).find("is there already"), std::string::npos);
        EXPECT_EQ(ReadAll(folder + "/truth.txt"), before);
        // No folder is no folder: never the current one.
        EXPECT_EQ(RunSampleSurvey("", top), 2);
        EXPECT_EQ(orvextest::RunTool(ShellQuote(kProgram) + " 2>/dev/null"), 2);
    }
}
