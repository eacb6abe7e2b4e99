// The numerical streak fit over a frame's contours: which contours it fits, the chain
// lengths it tries and the one it keeps, its failure results, the log file and the
// matrix files each candidate leaves in the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/streak/NeosKeltrana.h"
#include "test_streak_support.h"

using namespace streaktest;
using NeosKeltrana::fitting_neos_corr;

namespace {

constexpr double kBackground = 1000;
constexpr double kNoise = 10;
constexpr double kSigma = 1.5;

// Runs in a fresh folder as the working directory, for the files the fit writes there.
class InTempDir {
public:
    // The old directory is saved before the switch, and the destructor body returns to it before
    // dir_ is destroyed. The working directory belongs to the whole process, so two of these must
    // not be alive in parallel threads.
    InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~InTempDir() { std::filesystem::current_path(old_); }
    const orvextest::TempDir& dir() const { return dir_; }
    // The directory is listed in no particular order, so callers compare a single name, a count or
    // sets.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    orvextest::TempDir dir_;
    std::filesystem::path old_;
};

// A trail and a star on a noisy frame; contours trail (linked), star (no links).
struct Scene {
    orvextest::SynthTrail trail;
    Matrix2D<double> frame;
    Matrix2D<bool> mask;
    std::vector<TObjKontur> contours;

    // The order of the contours matters to the tests: index 0 is the linked trail, index 1 the
    // star. The star's Numbers stay empty, which is what keeps the fit away from it. The fixed
    // seed makes each run see the same noise.
    Scene() {
        orvextest::SynthFrame synth;
        synth.background = kBackground;
        synth.noise = kNoise;
        synth.seed = 4242;
        trail = Trail(60.4, 70.8, 20, 30, kSigma, 30, kNoise);
        synth.trails = {trail};
        synth.stars.push_back({120.0, 200.0, 3.0e4, kSigma});
        frame = orvextest::RenderFrame(synth);
        mask = Matrix2D<bool>(frame.rows, frame.cols);
        TObjKontur star;
        star.Peak.X = 120;
        star.Peak.Y = 200;
        // A block of 9 x 9 raw frame values, background included; the frame is indexed by row
        // first, then column.
        for (int y = 196; y <= 204; ++y)
            for (int x = 116; x <= 124; ++x) star.Pixels.push_back(pixel{x, y, frame(uint64_t(y), uint64_t(x)), 0, 0});
        contours = {TrailContour(frame, trail, 2.5 * kSigma), star};
    }
};

// A failed contour falls back to its peak position and keeps Index 0, even when it is not the
// first in the list. The code may still be bcOk, so a spot count of 0 is what tells a failure from
// a fit.
void ExpectFailure(const VihodExt& r, const TObjKontur& c, BlobCode code) {
    EXPECT_EQ(r.Index, 0);
    EXPECT_EQ(r.Code, code);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_EQ(r.X, double(c.Peak.X));
    EXPECT_EQ(r.Y, double(c.Peak.Y));
    EXPECT_EQ(r.Peak, c.Peak);
    EXPECT_EQ(r.Numbers, c.Numbers);
    EXPECT_EQ(r.sig, 0.0);
    EXPECT_EQ(r.rms, 0.0);
    EXPECT_EQ(NeosKeltrana::StreakSpots(r), 0);
    EXPECT_TRUE(r.Pixels.empty());
}

}  // namespace

TEST(NeosDriver, ChainLengthsTried) {
    struct Case {
        double L, s;
        int nLow, nHigh;
    };
    // The lower end is exclusive and the upper inclusive. With L / s = 10 the range is 3 to 8, so
    // N runs over 8, 7, 6, 5, 4; with 9 it is 2 to 7. The quotients 2.5, 0 and NaN all end at 2 to
    // 3, which leaves the single candidate N = 3.
    for (const Case c : {Case{20, 2, 3, 8}, Case{5, 2, 2, 3}, Case{18, 2, 2, 7}, Case{0, 1.5, 2, 3},
                         Case{std::nan(""), 2, 2, 3}}) {
        SCOPED_TRACE("L " + std::to_string(c.L) + " s " + std::to_string(c.s));
        // Starting from -1, a value no case expects, shows up an output that was never set.
        int32_t lo = -1, hi = -1;
        NeosKeltrana::CandidateRange(c.L, c.s, lo, hi);
        EXPECT_EQ(lo, c.nLow);
        EXPECT_EQ(hi, c.nHigh);
    }
}

TEST(NeosDriver, SmallestResidualWinsAndTheLargerNOnATie) {
    // N counts down from 8 along the list, in the driver's order from long chains to short. The
    // first of two equal residuals therefore has the larger N: for 3, 2, 2, 5 index 1 wins with N
    // = 7 over index 2 with N = 6.
    auto candidates = [](std::vector<double> residuals) {
        std::vector<std::vector<NeosKeltrana::TfunkkoefBlurr>> list;
        int32_t N = 8;
        for (const double r : residuals) {
            NeosKeltrana::TfunkkoefBlurr rec;
            rec.Residual = r;
            rec.N = N--;
            list.push_back({rec});
        }
        return list;
    };
    EXPECT_EQ(NeosKeltrana::BestCandidate(candidates({3, 2, 2, 5})), 1u);
    EXPECT_EQ(NeosKeltrana::BestCandidate(candidates({1, 1, 1})), 0u);
    EXPECT_EQ(NeosKeltrana::BestCandidate(candidates({4, 3, 2, 1})), 3u);
    // The 0 for an empty list is not a valid index, so a caller has to rule out an empty list
    // before using it.
    EXPECT_EQ(NeosKeltrana::BestCandidate({}), 0u);
}

TEST(NeosDriver, WithoutLinkedContoursOnlyTheCountIsLogged) {
    InTempDir cwd;
    Scene sc;
    // Now neither contour has links. Both are still counted in the log, but their results must
    // remain exactly as passed in.
    sc.contours[0].Numbers.clear();
    std::vector<VihodExt> results = {Sentinel(), Sentinel()};
    const std::vector<VihodExt> before = results;
    fitting_neos_corr({}, sc.contours, sc.frame, sc.mask, kNoise, kBackground, true, results);
    EXPECT_EQ(results, before);
    EXPECT_EQ(orvextest::ReadAll(cwd.dir().file("fittingBlurr_out.txt")), "2\n");
    EXPECT_EQ(cwd.Files(), std::vector<std::string>{"fittingBlurr_out.txt"});
}

TEST(NeosDriver, FitsTheTrailLogsItAndLeavesThePointContourAlone) {
    InTempDir cwd;
    const Scene sc;
    std::vector<VihodExt> results = {Sentinel(), Sentinel()};
    const VihodExt untouched = results[1];
    fitting_neos_corr({}, sc.contours, sc.frame, sc.mask, kNoise, kBackground, true, results);
    EXPECT_EQ(results[1], untouched);

    const VihodExt& r = results[0];
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_EQ(r.Index, 0);
    EXPECT_NEAR(r.X, (sc.trail.x1 + sc.trail.x2) / 2, 0.15);
    EXPECT_NEAR(r.Y, (sc.trail.y1 + sc.trail.y2) / 2, 0.15);
    EXPECT_LT(AngleGap(NeosKeltrana::StreakAngle(r), 30), 1.0);
    EXPECT_NEAR(r.A / sc.trail.flux, 1, 0.2);
    EXPECT_NEAR(r.sig / kSigma, 1, 0.25);
    const int32_t N = NeosKeltrana::StreakSpots(r);
    // N spots have N - 1 gaps of one sigma each, so 8 spots at sigma 1.5 would span 10.5 pixels.
    EXPECT_DOUBLE_EQ(NeosKeltrana::StreakChainLength(r), (N - 1) * r.sig);
    EXPECT_EQ(r.Peak, sc.contours[0].Peak);
    EXPECT_EQ(r.PixelCount, int32_t(sc.contours[0].Pixels.size()));

    // The log: the contour count, then the trail's input and output blocks.
    const auto lines = LogLines(cwd.dir().file("fittingBlurr_out.txt"));
    // Stops the test here if the log is too short, since fixed line numbers up to 10 are read
    // below.
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], "START WORK WITH OBJECTS");
    EXPECT_EQ(lines[2], "BEGIN INPUT");
    EXPECT_EQ(lines[3], "Id: 0");
    // Finding the label at position 0 is a prefix test, and the label's six characters are then
    // skipped. This is the starting sigma that set the range of N, not the fitted r.sig, so it has
    // to be read from the log to rebuild that range.
    ASSERT_EQ(lines[8].rfind("Sig0: ", 0), 0u);
    const double sigma0 = std::stod(lines[8].substr(6));
    EXPECT_EQ(lines[10], "END INPUT");
    EXPECT_EQ(lines[lines.size() - 2], "STOP WORK WITH BLOB");
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Fiting N: " + std::to_string(N)), 1);

    // Every candidate N left its two matrices, named by the contour index, N and its
    // residual; the kept N is one of them.
    int32_t lo = 0, hi = 0;
    NeosKeltrana::CandidateRange(sc.contours[0].Length, sigma0, lo, hi);
    std::set<int32_t> models, observed;
    const std::regex name("Obj_0_N_([0-9]+)_Res_[0-9]+\\.[0-9]_(Model|Pixels)\\.txt");
    for (const std::string& f : cwd.Files()) {
        if (f == "fittingBlurr_out.txt") continue;
        std::smatch m;
        // The conditional picks which of the two sets receives N, so a candidate lacking one of
        // its files makes the sets differ.
        ASSERT_TRUE(std::regex_match(f, m, name)) << f;
        (m[2] == "Model" ? models : observed).insert(std::stoi(m[1]));
    }
    std::set<int32_t> tried;
    // The loop repeats the driver's range, with lo itself left out; hi - lo is 5 here, hence five
    // candidates.
    for (int32_t n = hi; n > lo; --n) tried.insert(n);
    EXPECT_EQ(tried.size(), 5u);
    EXPECT_EQ(models, tried);
    EXPECT_EQ(observed, tried);
    EXPECT_TRUE(tried.count(N));
}

TEST(NeosDriver, AContourWithACodeIsNeverFitted) {
    InTempDir cwd;
    Scene sc;
    // The contour keeps its links, so State alone stops the fit. Unlike a contour without links,
    // it does get a result, with the state passed on as its code, but no block in the log and no
    // matrix files.
    sc.contours[0].State = 3;
    std::vector<VihodExt> results(2);
    fitting_neos_corr({}, sc.contours, sc.frame, sc.mask, kNoise, kBackground, true, results);
    ExpectFailure(results[0], sc.contours[0], BlobCode(3));
    EXPECT_EQ(orvextest::ReadAll(cwd.dir().file("fittingBlurr_out.txt")), "2\n");
    EXPECT_EQ(cwd.Files().size(), 1u);
}

TEST(NeosDriver, ContoursThatCannotBeFittedGetFailures) {
    Scene sc;
    TObjKontur empty;
    empty.Peak.X = 30;
    empty.Peak.Y = 220;
    // The link is needed to reach the failure path; without it the contour would be skipped and
    // its result left untouched.
    empty.Numbers = {0};
    // A pixel that is not a number leaves no usable flux to start from.
    TObjKontur spoiled = sc.contours[0];
    spoiled.Pixels[3].A = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TObjKontur> contours = {empty, spoiled, sc.contours[0]};
    std::vector<VihodExt> results(3);
    fitting_neos_corr({}, contours, sc.frame, sc.mask, kNoise, kBackground, false, results);
    ExpectFailure(results[0], empty, bcOk);
    ExpectFailure(results[1], spoiled, bcOk);
    EXPECT_EQ(results[2].Code, bcOk);
    // A fitted contour reports its own place in the list, and the two failures before it do not
    // stop it from being fitted.
    EXPECT_EQ(results[2].Index, 2);
    EXPECT_GT(NeosKeltrana::StreakSpots(results[2]), 0);

    // A plate that fails: no subtraction, or an average background of 0.
    struct Case {
        const char* name;
        TTypeCalcUnderGroundBlob method;
        double background;
    };
    for (const Case c : {Case{"NoSubtraction", ugNoSubtraction, kBackground}, Case{"Average of 0", ugAverage, 0.0}}) {
        SCOPED_TRACE(c.name);
        NeosKeltranaAnalytic::TStreakFitOptions settings;
        settings.background.method = c.method;
        std::vector<VihodExt> failed(1);
        // The same trail fits under the default settings above, so the background choice alone
        // causes these failures, and they carry bcPltEr instead of bcOk.
        fitting_neos_corr(settings, {sc.contours[0]}, sc.frame, sc.mask, kNoise, c.background, false, failed);
        ExpectFailure(failed[0], sc.contours[0], bcPltEr);
    }
}

TEST(NeosDriver, WithoutAUsablePieceTheBlurStaysOne) {
    // Every pixel lies on a piece boundary (columns 4 apart from the first, the axis along
    // x through a centre on the binary grid), so no piece counts and the blur is not fitted.
    const Scene sc;
    TObjKontur c;
    c.Numbers = {0};
    // Both 60.5 and 70.25 are exact in binary, so the offsets along the axis, -8.5, -4.5, -0.5,
    // 3.5 and 7.5, are exact too. A centre such as 60.4 could round a column off its boundary and
    // into a piece.
    c.Xw = c.Xc = 60.5;
    c.Yw = c.Yc = 70.25;
    c.Angle = 0;
    c.Length = 16;
    for (int x = 52; x <= 68; x += 4)
        for (int y = 68; y <= 72; ++y) c.Pixels.push_back(pixel{x, y, kBackground + 300 * std::exp(-0.5 * (y - 70.25) * (y - 70.25)), 0, 0});
    c.Peak.X = 60;
    c.Peak.Y = 70;
    std::vector<VihodExt> results(1);
    fitting_neos_corr({}, {c}, sc.frame, sc.mask, kNoise, kBackground, false, results);
    EXPECT_EQ(results[0].Code, bcOk);
    // Exact equality is meant: 1 is the value used when no blur was fitted, not an estimate that
    // came out near 1.
    EXPECT_EQ(results[0].sig, 1.0);
    // Sigma 1 on a length of 16: N from 14 down to 10.
    EXPECT_GE(NeosKeltrana::StreakSpots(results[0]), 10);
    EXPECT_LE(NeosKeltrana::StreakSpots(results[0]), 14);
    EXPECT_NEAR(results[0].Y, 70.25, 0.1);
}
