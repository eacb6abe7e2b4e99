// The example of an outside processing module (measure/examples/processing_module.cpp),
// run as a module runs: a process of its own on a frame, its output and files read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/text/Enums.h"

namespace fs = std::filesystem;

namespace {

struct ExampleRun {
    int status = -1;
    std::string out, err;
};

ExampleRun RunExample(const orvextest::TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = orvextest::ShellQuote(ORVEX_BINARY_DIR "/tests/processing_module_example");
    for (const std::string& a : args) cmd += " " + orvextest::ShellQuote(a);
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    ExampleRun r;
    r.status = orvextest::RunTool(cmd + " >" + orvextest::ShellQuote(out) + " 2>" + orvextest::ShellQuote(err));
    r.out = orvextest::ReadAll(out);
    r.err = orvextest::ReadAll(err);
    return r;
}

struct Star {
    double x, y;
    std::string kind = "";  // as the listing names it; empty for a drawn star
};

// 36 stars of peak SNR about 60 on a grid 36 pixels apart, off the pixel centres.
std::vector<Star> GridStars() {
    std::vector<Star> stars;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) stars.push_back({38.3 + 36 * i + 0.1 * j, 37.6 + 36 * j + 0.07 * i});
    return stars;
}

constexpr double kSigma = 1.5, kNoise = 10.0;

orvextest::SynthFrame Frame(const std::vector<Star>& stars) {
    orvextest::SynthFrame f;
    f.noise = kNoise;
    f.seed = 4242;
    const double flux = 60 * 2 * std::numbers::pi * kSigma * kSigma * kNoise;
    for (const Star& s : stars) f.stars.push_back({s.x, s.y, flux, kSigma});
    return f;
}

// A trail between two rows of the grid, 18 pixels from its stars, in three pieces of 20
// pixels with gaps of 4: one object made of three segments.
constexpr double kTrailY = 199.6, kTrailX0 = 50, kTrailX1 = 118;
std::vector<orvextest::SynthTrail> TrailPieces() {
    std::vector<orvextest::SynthTrail> pieces;
    for (double x = kTrailX0; x < kTrailX1; x += 24) pieces.push_back({x, kTrailY, x + 20, kTrailY, 2.0e4, kSigma});
    return pieces;
}

std::vector<Star> ObjectLines(const std::string& out, size_t* records) {
    std::vector<Star> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        double x = 0, y = 0, snr = 0;
        char kind[32] = "";
        size_t n = 0;
        int m = 0;
        if (std::sscanf(line.c_str(), "object %lf %lf snr %lf %31s", &x, &y, &snr, kind) == 4)
            objects.push_back({x, y, kind});
        if (std::sscanf(line.c_str(), "records %zu objects %d", &n, &m) == 2) {
            *records = n;
            EXPECT_EQ(size_t(m), objects.size()) << line;
        }
    }
    return objects;
}

TEST(ProcessingModuleExample, MeasuresEveryStarAndWritesTheFilesItIsGiven) {
    orvextest::TempDir dir;
    const std::string frame = dir.file("frame.fits");
    const std::vector<Star> stars = GridStars();
    orvextest::SynthFrame drawn = Frame(stars);
    drawn.trails = TrailPieces();
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, drawn), 0);

    const ExampleRun r = RunExample(dir, {frame, dir.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 7), "code 0\n");
    EXPECT_EQ(r.err, "");
    size_t listed = 0;
    const std::vector<Star> objects = ObjectLines(r.out, &listed);

    // The listing is the result file's: the same records, each star measured once.
    const std::vector<VihodFullBranch_file> records = vastrelUtils::lVihodFullBranch_file(dir.file("results.blob"));
    EXPECT_EQ(listed, records.size());
    for (const Star& s : stars) {
        SCOPED_TRACE("star at " + std::to_string(s.x) + ", " + std::to_string(s.y));
        int near = 0;
        for (const Star& o : objects) near += std::hypot(o.x - s.x, o.y - s.y) < 0.3 && o.kind == "prShort";
        EXPECT_EQ(near, 1);
    }
    // The trail is one object, a streak, whatever pieces its segment was combined from.
    int onTrail = 0;
    for (const Star& o : objects)
        onTrail += o.kind == "prLong" && std::fabs(o.y - kTrailY) < 3 && o.x > kTrailX0 && o.x < kTrailX1;
    EXPECT_EQ(onTrail, 1);
    std::vector<TObjKontur> segments;
    EXPECT_EQ(vastrelUtils::LoadPixelObj(dir.file("segments.pixobj"), segments), 0);
    EXPECT_EQ(segments.size(), records.size());
    // The frame's statistics go into its own header: the star sigma it was drawn with.
    bool found = false;
    const double sigma = std::stod(orvextest::ReadKeyDirect(frame, "SIGMBLOB", &found));
    EXPECT_TRUE(found);
    EXPECT_NEAR(sigma, kSigma, 0.15);
    EXPECT_NE(orvextest::ReadAll(dir.file("processing.log")).find("End Diurnal execute successfuly"),
              std::string::npos);
    // Nothing else: no diagnostic files by default.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame.fits", "processing.log", "results.blob", "segments.pixobj",
                                               "stderr.txt", "stdout.txt"}));
}

struct BadFrame {
    std::string name;
    int code;
    // Writes the frame into the folder and gives its path.
    std::string (*make)(const orvextest::TempDir&);
};

TEST(ProcessingModuleExample, AFrameThatCannotBeProcessedGivesItsCodeAndNoResults) {
    const BadFrame cases[] = {
        {"missing", 1, [](const orvextest::TempDir& d) { return d.file("none.fits"); }},
        {"not FITS", 950,
         [](const orvextest::TempDir& d) {
             orvextest::WriteAll(d.file("text.fits"), "SIMPLE? no, a note\n");
             return d.file("text.fits");
         }},
        {"axis sizes beyond the file", 952,
         [](const orvextest::TempDir& d) {
             fs::copy_file(ORVEX_SOURCE_DIR "/library/tests/data/bad-inputs/bignaxis.fits", d.file("big.fits"));
             return d.file("big.fits");
         }},
        {"three stars on a flat sky", 1003,
         [](const orvextest::TempDir& d) {
             orvextest::SynthFrame f = Frame({{60.2, 70.4}, {150.6, 120.3}, {200.1, 40.8}});
             f.noise = 0;
             EXPECT_EQ(orvextest::WriteSyntheticFrame(d.file("empty.fits"), f), 0);
             return d.file("empty.fits");
         }},
    };
    for (const BadFrame& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        const ExampleRun r = RunExample(dir, {c.make(dir), dir.str()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find(':')), "code " + std::to_string(c.code)) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("results.blob")));
    }
}

TEST(ProcessingModuleExample, WrongArgumentsGiveTheUsage) {
    orvextest::TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.fits"}, {"a.fits", "b", "c"}}) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        const ExampleRun r = RunExample(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: processing_module_example FRAME FOLDER\n");
    }
}

}  // namespace
