// The streak fit driver over a list of contours: which contours it fits, where each
// result goes, its failure results, its log lines and an error that leaves it early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/streak/NeosKeltrana.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/BlurredSegment.h"
#include "measure/streak/StreakFit.h"
#include "test_streak_support.h"

using namespace streaktest;
using NeosKeltranaAnalytic::fitting_neos_corr;

namespace {

constexpr double kBackground = 1000;
constexpr double kNoise = 10;
constexpr double kSigma = 1.5;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Two trails and a star on a frame with noise, their contours in the order trail, star,
// trail (the star's contour without members).
struct Scene {
    orvextest::SynthFrame synth;
    orvextest::SynthTrail first, second;
    Matrix2D<double> frame;
    Matrix2D<bool> mask;
    std::vector<TObjKontur> contours;

    Scene() {
        synth.background = kBackground;
        synth.noise = kNoise;
        synth.seed = 777;
        first = Trail(60.4, 70.8, 20, 30, kSigma, 30, kNoise);
        second = Trail(180.2, 150.3, 14, 120, kSigma, 30, kNoise);
        synth.trails = {first, second};
        synth.stars.push_back({120.0, 200.0, 3.0e4, kSigma});
        frame = orvextest::RenderFrame(synth);
        mask = Matrix2D<bool>(frame.rows, frame.cols);
        contours = {TrailContour(frame, first, 2.5 * kSigma), DiscContour(frame, 120, 200, 4),
                    TrailContour(frame, second, 2.5 * kSigma)};
    }
};

// A 512 x 512 frame of the background and noise above, to be given its objects.
orvextest::SynthFrame Square512(unsigned seed) {
    orvextest::SynthFrame synth;
    synth.width = synth.height = 512;
    synth.background = kBackground;
    synth.noise = kNoise;
    synth.seed = seed;
    return synth;
}

struct FitRun {
    NeosKeltranaAnalytic::TStreakFitOptions options;
    vastrelMath::TRunFiles files;
};

FitRun Settings(const orvextest::TempDir& dir) {
    FitRun s;
    s.files.log = dir.file("task.log");
    return s;
}

// Results of several threads against those of one, field by field to the bit.
void ExpectSameResults(const std::vector<VihodExt>& many, const std::vector<VihodExt>& one) {
    ASSERT_EQ(many.size(), one.size());
    for (size_t k = 0; k < one.size(); ++k) {
        SCOPED_TRACE("contour " + std::to_string(k));
        EXPECT_EQ(many[k].Code, one[k].Code);
        EXPECT_EQ(many[k].X, one[k].X);
        EXPECT_EQ(many[k].Y, one[k].Y);
        EXPECT_EQ(many[k].A, one[k].A);
        EXPECT_EQ(many[k].Length, one[k].Length);
        EXPECT_EQ(many[k].Angle, one[k].Angle);
        EXPECT_EQ(many[k].rms, one[k].rms);
        EXPECT_EQ(many[k].Iterations, one[k].Iterations);
        EXPECT_EQ(many[k].PixelCount, one[k].PixelCount);
    }
}

void ExpectFitted(const VihodExt& r, const orvextest::SynthTrail& t, int64_t index) {
    EXPECT_EQ(r.Index, index);
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_NEAR(r.X, (t.x1 + t.x2) / 2, 0.15);
    EXPECT_NEAR(r.Y, (t.y1 + t.y2) / 2, 0.15);
    EXPECT_NEAR(r.A / t.flux, 1, 0.05);
    EXPECT_EQ(r.sig, kSigma);
}

void ExpectFailure(const VihodExt& r, const TObjKontur& c, int64_t index, BlobCode code) {
    EXPECT_EQ(r.Index, index);
    EXPECT_EQ(r.Code, code);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_EQ(r.X, double(c.Peak.X));
    EXPECT_EQ(r.Y, double(c.Peak.Y));
    EXPECT_EQ(r.Peak, c.Peak);
    EXPECT_EQ(r.Numbers, c.Numbers);
    EXPECT_EQ(r.A, 1.0);  // zero amplitude made 1 by the derived values
    EXPECT_EQ(r.sig, 0.0);
    EXPECT_EQ(r.rms, 0.0);
    EXPECT_EQ(r.Length, 0.0);
    EXPECT_EQ(r.Angle, 0.0);
    EXPECT_EQ(r.Iterations, 0);
    EXPECT_TRUE(r.Pixels.empty());
}

}  // namespace

TEST(StreakDriver, EmptyContourListOnlyLogs) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    const Scene sc;
    std::vector<VihodExt> results = {Sentinel(), Sentinel()};
    const std::vector<VihodExt> before = results;
    fitting_neos_corr(settings.options, settings.files, {}, sc.frame, sc.mask, kNoise, kBackground, kSigma, results);
    EXPECT_EQ(results, before);
    const auto lines = LogLines(settings.files.log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], " Start fitting_neos_corr")) << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], " End fitting_neos_corr")) << lines[1];
}

TEST(StreakDriver, FitsTheTrailsAndLeavesThePointContourAlone) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    const Scene sc;
    std::vector<VihodExt> results = {Sentinel(), Sentinel(), Sentinel()};
    const VihodExt untouched = results[1];
    fitting_neos_corr(settings.options, settings.files,
                      sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma, results);
    EXPECT_EQ(results[1], untouched);
    ExpectFitted(results[0], sc.first, 0);
    ExpectFitted(results[2], sc.second, 2);
    // The head comes from the contour, the pixels with the background removed.
    EXPECT_EQ(results[2].Peak, sc.contours[2].Peak);
    EXPECT_EQ(results[2].Numbers, sc.contours[2].Numbers);
    ASSERT_EQ(results[2].Pixels.size(), sc.contours[2].Pixels.size());
    EXPECT_EQ(results[2].PixelCount, int32_t(sc.contours[2].Pixels.size()));
    for (size_t j = 0; j < results[2].Pixels.size(); ++j) {
        const double v = sc.contours[2].Pixels[j].A - kBackground;
        EXPECT_EQ(results[2].Pixels[j].A, v > 0 ? v : 0.0);
    }
    double sum = 0;
    for (const pixel& p : results[2].Pixels) sum += p.A;
    EXPECT_DOUBLE_EQ(results[2].Asegm, sum);
    const auto lines = LogLines(settings.files.log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], " Start fitting_neos_corr"));
    EXPECT_TRUE(EndsWith(lines[1], " End fitting_neos_corr"));
}

// Options the fits cannot run with are refused by field, value and rule before any result
// is written; the summary counts what the fits did and says "not run" until they ran.
TEST(StreakDriver, OptionsAreCheckedAndTheSummaryCountsTheFits) {
    struct Bad {
        const char* says;
        void (*set)(NeosKeltranaAnalytic::TStreakFitOptions&);
    } bad[] = {
        {"background.method = 9", [](NeosKeltranaAnalytic::TStreakFitOptions& o) { o.background.method = 9; }},
        {"anomalous.percent = -1", [](NeosKeltranaAnalytic::TStreakFitOptions& o) { o.anomalous.percent = -1; }},
        {"iterationLimit = -1: below 0", [](NeosKeltranaAnalytic::TStreakFitOptions& o) { o.iterationLimit = -1; }},
        {"strobeSide = 0", [](NeosKeltranaAnalytic::TStreakFitOptions& o) { o.strobeSide = 0; }},
    };
    Scene sc;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        NeosKeltranaAnalytic::TStreakFitOptions o;
        b.set(o);
        std::string why;
        EXPECT_FALSE(o.IsValid(&why));
        EXPECT_EQ(why.rfind(b.says, 0), 0u) << why;
        std::vector<VihodExt> results = {Sentinel(), Sentinel(), Sentinel()};
        const std::vector<VihodExt> before = results;
        NeosKeltranaAnalytic::TStreakFitSummary summary;
        for (const int fit : {0, 1, 2}) {
            const int code = orvextest::ThrownCode([&] {
                if (fit == 1)
                    NeosKeltrana::fitting_neos_corr(o, sc.contours, sc.frame, sc.mask, kNoise, kBackground, false,
                                                    results);
                else if (fit == 2)
                    FitLoneTrails(o, sc.contours, {0, 1}, sc.frame, sc.mask, kNoise, kBackground, kSigma, results,
                                  &summary);
                else
                    fitting_neos_corr(o, {}, sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma, results,
                                      &summary);
            });
            EXPECT_EQ(code, 5);
        }
        EXPECT_EQ(results, before);
        EXPECT_FALSE(summary.Fitted());
        EXPECT_EQ(summary.message, "not run");
    }
    EXPECT_TRUE(NeosKeltranaAnalytic::TStreakFitOptions{}.IsValid(nullptr));

    // Both trails fitted, one contour failed by its code; the star's contour is no streak's.
    sc.contours.push_back(sc.contours[0]);
    sc.contours.back().State = bcStar;
    std::vector<VihodExt> results(4);
    NeosKeltranaAnalytic::TStreakFitSummary summary;
    fitting_neos_corr({}, {}, sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma, results, &summary);
    ASSERT_TRUE(summary.Fitted());
    EXPECT_EQ(summary.message, "fitted");
    EXPECT_EQ(summary.objects, 3);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.pieces, 0);
    EXPECT_EQ(summary.converged + summary.iterationLimit, 2);
    EXPECT_EQ(summary.iterations, int64_t(results[0].Iterations) + results[2].Iterations + results[3].Iterations);
    EXPECT_GT(results[0].Iterations, 0);
}

TEST(StreakDriver, ContourCodeGivesAFailureResult) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    Scene sc;
    sc.contours[0].State = bcStar;
    std::vector<VihodExt> results(3);
    fitting_neos_corr(settings.options, settings.files,
                      sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma, results);
    ExpectFailure(results[0], sc.contours[0], 0, bcStar);
    ExpectFitted(results[2], sc.second, 2);
}

TEST(StreakDriver, PlatesWithoutSubtractionFailEveryTrail) {
    struct Case {
        const char* name;
        TTypeCalcUnderGroundBlob method;
        double background;
    } cases[] = {{"NoSubtraction", ugNoSubtraction, kBackground}, {"Average of 0", ugAverage, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        FitRun settings = Settings(dir);
        settings.options.background.method = c.method;
        const Scene sc;
        std::vector<VihodExt> results(3);
        fitting_neos_corr(settings.options, settings.files,
                          sc.contours, sc.frame, sc.mask, kNoise, c.background, kSigma,
                          results);
        ExpectFailure(results[0], sc.contours[0], 0, bcPltEr);
        ExpectFailure(results[2], sc.contours[2], 2, bcPltEr);
    }
}

TEST(StreakDriver, ContoursThatCannotBeFittedGetFailures) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    Scene sc;
    // Below the plate everywhere: a dip in the background.
    TObjKontur dip;
    dip.Peak.X = 200;
    dip.Peak.Y = 40;
    for (int y = 37; y <= 43; ++y)
        for (int x = 195; x <= 205; ++x) {
            sc.frame(uint64_t(y), uint64_t(x)) = kBackground - 20 - (x % 3);
            dip.Pixels.push_back(pixel{x, y, sc.frame(uint64_t(y), uint64_t(x)), 0, 0});
        }
    dip.Numbers = {0};
    // Members but no pixels.
    TObjKontur empty;
    empty.Peak.X = 30;
    empty.Peak.Y = 220;
    empty.Numbers = {0};
    sc.contours = {dip, empty, sc.contours[0]};
    std::vector<VihodExt> results(3);
    fitting_neos_corr(settings.options, settings.files,
                      sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma, results);
    ExpectFailure(results[0], dip, 0, bcPltEr);
    ExpectFailure(results[1], empty, 1, bcOk);
    ExpectFitted(results[2], sc.first, 2);
}

TEST(StreakDriver, AnUnknownSigmaIsFitted) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    const Scene sc;
    for (double given : {-1.0, 0.0}) {
        SCOPED_TRACE(given);
        std::vector<VihodExt> results(3);
        fitting_neos_corr(settings.options, settings.files, sc.contours, sc.frame, sc.mask, kNoise, kBackground, given,
                          results);
        EXPECT_NEAR(results[0].sig / kSigma, 1, 0.1);
        EXPECT_NEAR(results[0].FWHM, 2.355 * results[0].sig, 1e-12);
        EXPECT_NEAR(results[0].X, (sc.first.x1 + sc.first.x2) / 2, 0.15);
    }
}

// A trail with a pixel that is not a number has no usable brightness; the error leaves
// the driver with the results so far, and without the end line.
TEST(StreakDriver, AnErrorLeavesAtOnce) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    Scene sc;
    sc.contours[2].Pixels[3].A = std::numeric_limits<double>::quiet_NaN();
    std::vector<VihodExt> results(3);
    try {
        fitting_neos_corr(settings.options, settings.files, sc.contours, sc.frame, sc.mask, kNoise, kBackground, kSigma,
                          results);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1003);
    }
    ExpectFitted(results[0], sc.first, 0);
    const auto lines = LogLines(settings.files.log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], " Start fitting_neos_corr"));
}

TEST(StreakDriver, StrobePixelsAndHelpers) {
    TFittObject a, b;
    a.Pixels = {pixel{1, 2, 3.5, 9, 0}, pixel{4, 5, 6.5, 9, 0}};
    b.Pixels = {pixel{7, 8, 9.5, 9, 0}};
    const auto strobe = NeosKeltranaAnalytic::GetStrobPixels({a, b});
    EXPECT_EQ(strobe, (std::vector<TXYA>{{1, 2, 3.5, 0}, {4, 5, 6.5, 0}, {7, 8, 9.5, 1}}));

    EXPECT_EQ(NeosKeltranaAnalytic::compare(1, 2), -1);
    EXPECT_EQ(NeosKeltranaAnalytic::compare(2, 1), 1);
    EXPECT_EQ(NeosKeltranaAnalytic::compare(2, 2), 0);

    TObjKontur c1, c2;
    c1.Strob = {10, 10, 14, 12};
    c2.Strob = {0, 0, 2, 8};
    int32_t w = 4, h = 2;
    NeosKeltranaAnalytic::searchMaxSize({&c1, &c2}, w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 9);
    w = 20;
    NeosKeltranaAnalytic::searchMaxSize({&c1, &c2}, w, h);
    EXPECT_EQ(w, 20);

    int32_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    NeosKeltranaAnalytic::SearchMinMax({pixel{5, 7, 0, 0, 0}, pixel{3, 9, 0, 0, 0}, pixel{6, 8, 0, 0, 0}},
                                       x0, y0, x1, y1);
    EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{3, 7, 6, 9}));
}

TEST(StreakDriver, FitOfGivenObjectsTakesTheRoundSettings) {
    const Scene sc;
    FittingNeighbours::TAnomalousPixelOptions settings;
    settings.rounds = 3;
    settings.sigmas = 3.0;
    std::vector<TFittObject> objects = {vastrelMath::ObjKonturToFittObject(sc.contours[0], 0)};
    for (pixel& p : objects[0].Pixels) p.A = std::max(0.0, p.A - kBackground);
    objects = vastrelMath::CalcSumBr_multi(objects);
    const auto records =
        NeosKeltranaAnalytic::pIterations_alm_neos_analytic(settings, objects, 0, 20, kSigma, true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].X, (sc.first.x1 + sc.first.x2) / 2, 0.15);
    EXPECT_NEAR(records[0].Sigma / kSigma, 1, 0.1);
    EXPECT_NE(records[0].Sigma, kSigma);
}

// A trail broken into two streak contours with a gap between them is fitted once, from the
// first, and the second is reported as its part, wherever on the frame the pieces lie
// (within one 64-px stretch or on both sides of a boundary, across or along the rows).
TEST(StreakDriver, PiecesOfATrailJoinWhereverTheyLie) {
    struct Case {
        const char* name;
        double x, y, angle;
    };
    const Case cases[] = {
        {"near the frame's corner", 40.3, 30.6, 10},
        {"across a column boundary", 129.4, 200.3, 20},
        {"across a row boundary", 300.2, 257.4, 90},
        {"diagonal far out", 385.6, 385.2, 45},
    };
    constexpr double kLength = 40, kPiece = 16;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        orvextest::TempDir dir;
        const FitRun settings = Settings(dir);
        orvextest::SynthFrame synth = Square512(4242);
        const orvextest::SynthTrail whole = Trail(k.x, k.y, kLength, k.angle, kSigma, 50, kNoise);
        synth.trails = {whole};
        const Matrix2D<double> frame = orvextest::RenderFrame(synth);
        const Matrix2D<bool> mask(frame.rows, frame.cols);
        // The pieces: the trail's first and last kPiece px.
        const double c = std::cos(k.angle / 180 * kPi), s = std::sin(k.angle / 180 * kPi);
        const double offset = (kLength - kPiece) / 2;
        const orvextest::SynthTrail head = Trail(k.x - offset * c, k.y - offset * s, kPiece, k.angle, kSigma, 50, kNoise);
        const orvextest::SynthTrail tail = Trail(k.x + offset * c, k.y + offset * s, kPiece, k.angle, kSigma, 50, kNoise);
        // Point contours in two corners spread the contours over the frame.
        const std::vector<TObjKontur> contours = {DiscContour(frame, 4, 4, 2), TrailContour(frame, head, 2.5 * kSigma),
                                                  TrailContour(frame, tail, 2.5 * kSigma),
                                                  DiscContour(frame, 506, 506, 2)};
        std::vector<VihodExt> results(contours.size(), Sentinel());
        fitting_neos_corr(settings.options, settings.files,
                          contours, frame, mask, kNoise, kBackground, kSigma, results);
        EXPECT_EQ(results[1].Code, bcOk);
        EXPECT_EQ(results[2].Code, bcPartStroke);
        EXPECT_NEAR(results[1].Length, kLength, 3);
        EXPECT_NEAR(results[1].X, k.x, 0.5);
        EXPECT_NEAR(results[1].Y, k.y, 0.5);
    }
}

// Trails broken into pieces, each piece a streak contour, and a faint trail whose last
// piece, a point contour, is where a second trail across it begins: the first trail takes
// the piece, so the second may not. On any number of threads the results are, to the bit,
// those of one thread fitting the contours in order.
TEST(StreakDriver, ThreadsGiveTheResultsOfOneThread) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    orvextest::SynthFrame synth = Square512(9191);
    struct Broken {
        double x, y, angle;
        int pieces;
    };
    const Broken broken[] = {{100.3, 90.6, 15, 3}, {300.7, 120.2, 100, 3}, {140.5, 330.4, 45, 4},
                             {380.2, 360.8, 160, 3}, {250.6, 250.3, 70, 2},  {60.2, 450.5, 5, 4}};
    constexpr double kPiece = 14, kGap = 7;
    std::vector<orvextest::SynthTrail> pieces;
    for (const Broken& b : broken) {
        const double length = b.pieces * kPiece + (b.pieces - 1) * kGap;
        synth.trails.push_back(Trail(b.x, b.y, length, b.angle, kSigma, 40, kNoise));
        const double c = std::cos(b.angle / 180 * kPi), s = std::sin(b.angle / 180 * kPi);
        for (int i = 0; i < b.pieces; ++i) {
            const double at = -length / 2 + kPiece / 2 + i * (kPiece + kGap);
            pieces.push_back(Trail(b.x + at * c, b.y + at * s, kPiece, b.angle, kSigma, 40, kNoise));
        }
    }
    // A faint trail whose last piece, a point contour, is where a second trail across it
    // begins: the first trail takes the piece, the second may not.
    synth.trails.push_back(Trail(191, 470, 22, 0, kSigma, 40, kNoise));
    const orvextest::SynthTrail first = Trail(187, 470, 14, 0, kSigma, 40, kNoise);
    const orvextest::SynthTrail across = Trail(200, 483, 14, 90, kSigma, 40, kNoise);
    synth.trails.push_back(across);
    const Matrix2D<double> frame = orvextest::RenderFrame(synth);
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    // Every second piece first, then the others: a piece taken by the trail of one listed
    // before it lies beside the next ones.
    std::vector<TObjKontur> contours;
    for (size_t i = 0; i < pieces.size(); i += 2) contours.push_back(TrailContour(frame, pieces[i], 2.5 * kSigma));
    for (size_t i = 1; i < pieces.size(); i += 2) contours.push_back(TrailContour(frame, pieces[i], 2.5 * kSigma));
    contours.push_back(TrailContour(frame, first, 2.5 * kSigma));
    contours.push_back(TrailContour(frame, across, 2.5 * kSigma));
    contours.push_back(DiscContour(frame, 200, 470, 2));

    std::vector<VihodExt> one(contours.size(), Sentinel());
    fitting_neos_corr(settings.options, settings.files, contours, frame, mask, kNoise, kBackground, kSigma, one, 1);
    const auto parts = std::count_if(one.begin(), one.end(), [](const VihodExt& r) { return r.Code == bcPartStroke; });
    EXPECT_GE(parts, 6) << "the fixture should join pieces";

    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<VihodExt> many(contours.size(), Sentinel());
        fitting_neos_corr(settings.options, settings.files,
                          contours, frame, mask, kNoise, kBackground, kSigma, many, threads);
        ExpectSameResults(many, one);
    }
}

// Lone point contours fitted as streaks each on their own: short trails (two of them
// pieces of one trail, so that the later reports a part), stars and pairs, noise, and
// pieces given a line to follow. On any number of threads the results and the contours
// measured are, to the bit, those of one thread.
TEST(StreakDriver, LoneTrailsOnThreadsGiveTheResultsOfOneThread) {
    orvextest::TempDir dir;
    const FitRun settings = Settings(dir);
    orvextest::SynthFrame synth = Square512(4411);
    std::vector<orvextest::SynthTrail> shorts;
    for (int i = 0; i < 12; ++i)
        shorts.push_back(Trail(40 + 37.3 * i, 60 + 29.1 * (i % 5), 14 + 3 * (i % 4), 11.0 + 29 * i, kSigma,
                               8 + 3 * (i % 3), kNoise));
    // Two pieces of one trail, a gap between them.
    const orvextest::SynthTrail whole = Trail(256, 300, 50, 30, kSigma, 12, kNoise);
    const double c = std::cos(30 / 180.0 * kPi), s = std::sin(30 / 180.0 * kPi);
    shorts.push_back(Trail(256 - 14 * c, 300 - 14 * s, 18, 30, kSigma, 12, kNoise));
    shorts.push_back(Trail(256 + 14 * c, 300 + 14 * s, 18, 30, kSigma, 12, kNoise));
    synth.trails.push_back(whole);
    for (size_t i = 0; i + 2 < shorts.size(); ++i) synth.trails.push_back(shorts[i]);
    for (int i = 0; i < 8; ++i) synth.stars.push_back({70.3 + 50 * i, 420.6 + 7 * (i % 3), 2500.0 + 400 * i, kSigma});
    synth.stars.push_back({430.2, 200.4, 3000, kSigma});
    synth.stars.push_back({433.9, 201.1, 2600, kSigma});
    const Matrix2D<double> frame = orvextest::RenderFrame(synth);
    const Matrix2D<bool> mask(frame.rows, frame.cols);

    std::vector<TObjKontur> contours;
    for (const orvextest::SynthTrail& t : shorts) contours.push_back(TrailContour(frame, t, 2.5 * kSigma));
    for (const orvextest::SynthStar& st : synth.stars)
        contours.push_back(DiscContour(frame, int(std::lround(st.x)), int(std::lround(st.y)), 4));
    contours.push_back(DiscContour(frame, 480, 480, 3));  // noise alone
    for (TObjKontur& k : contours) k.Numbers.clear();     // lone contours, none a streak's
    std::vector<size_t> candidates(contours.size());
    for (size_t k = 0; k < candidates.size(); ++k) candidates[k] = k;
    // The first three short trails come with their own lines to follow.
    std::vector<NeosKeltranaAnalytic::TLineStart> starts(candidates.size());
    for (size_t k = 0; k < 3; ++k) {
        const orvextest::SynthTrail& t = shorts[k];
        starts[k] = {(t.x1 + t.x2) / 2, (t.y1 + t.y2) / 2,
                     std::atan2(t.y2 - t.y1, t.x2 - t.x1) * 180 / kPi, std::hypot(t.x2 - t.x1, t.y2 - t.y1)};
    }

    const auto fit = [&](int threads, std::vector<size_t>& measured) {
        std::vector<VihodExt> results(contours.size(), Sentinel());
        NeosKeltranaAnalytic::TStreakFitSummary summary;
        measured = NeosKeltranaAnalytic::FitLoneTrails(settings.options, contours, candidates, frame, mask, kNoise,
                                                       kBackground, kSigma, results, &summary, starts, threads);
        return results;
    };
    std::vector<size_t> measuredOne;
    const std::vector<VihodExt> one = fit(1, measuredOne);
    EXPECT_GE(measuredOne.size(), 8u) << "the fixture should measure trails";
    EXPECT_LT(measuredOne.size(), contours.size()) << "the fixture should leave points alone";
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](const VihodExt& r) { return r.Code == bcPartStroke; }))
        << "the fixture should report a part";

    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<size_t> measured;
        const std::vector<VihodExt> many = fit(threads, measured);
        EXPECT_EQ(measured, measuredOne);
        ExpectSameResults(many, one);
    }
}

// A combined contour that holds only noise mostly ends after its first fit with the code
// bpx, its failure result at the contour's peak (a line through noise may fit above the
// test's threshold); a faint trail (matched-filter SNR 10) and a faint star grouped with
// the noise beside it keep their fits. Over lengths, angles and draws.
TEST(StreakDriver, NoiseGroupedOnALineEndsAfterItsFirstFit) {
    struct Case {
        const char* name;
        double length, angle, snr;  // snr: the trail's matched-filter SNR, 0 noise alone
        double starPeakSnr;         // a star at the line's start grouped with it; 0 none
    };
    const std::vector<Case> cases{
        {"noise, 12 px", 12, 10, 0, 0},           {"noise, 25 px", 25, 75, 0, 0},
        {"noise, 50 px", 50, 140, 0, 0},          {"trail SNR 10, 12 px", 12, 30, 10, 0},
        {"trail SNR 10, 25 px", 25, 100, 10, 0},  {"trail SNR 10, 50 px", 50, 165, 10, 0},
        {"star of peak SNR 3.5 and noise", 20, 60, 0, 3.5},
    };
    int noise = 0, ended = 0;
    for (const Case& k : cases)
        for (unsigned seed = 11; seed < 19; ++seed) {
            SCOPED_TRACE(testing::Message() << k.name << ", seed " << seed);
            orvextest::TempDir dir;
            const FitRun settings = Settings(dir);
            orvextest::SynthFrame synth = Square512(seed);
            const double c = std::cos(k.angle / 180 * kPi), s = std::sin(k.angle / 180 * kPi);
            const double x = 256.3, y = 255.7;
            // The helper's SNR is the trail's peak: the matched filter sums sqrt(pi) L sigma of it.
            const double peak = k.snr / std::sqrt(std::sqrt(kPi) * k.length * kSigma);
            orvextest::SynthTrail line = Trail(x, y, k.length, k.angle, kSigma, peak, kNoise);
            if (k.snr > 0) synth.trails = {line};
            const double sx = x - (k.length / 2 + 4) * c, sy = y - (k.length / 2 + 4) * s;
            if (k.starPeakSnr > 0) synth.stars.push_back({sx, sy, k.starPeakSnr * kNoise * 2 * kPi * kSigma * kSigma, kSigma});
            const Matrix2D<double> frame = orvextest::RenderFrame(synth);
            const Matrix2D<bool> mask(frame.rows, frame.cols);
            TObjKontur contour = TrailContour(frame, line, 2.5 * kSigma);
            if (k.starPeakSnr > 0) {
                // The star's disc and two noise peaks' beside it on a line, as the combining
                // of neighbouring segments groups them.
                contour = DiscContour(frame, int(std::lround(sx)), int(std::lround(sy)), 3);
                for (const double along : {6.0, 11.0}) {
                    const TObjKontur peak =
                        DiscContour(frame, int(std::lround(sx + along * c)), int(std::lround(sy + along * s)), 1.5);
                    contour.Pixels.insert(contour.Pixels.end(), peak.Pixels.begin(), peak.Pixels.end());
                }
                contour.Numbers = {0, 1, 2};
                vastrelMath::calcEccentricityInternal(contour);
            }
            std::vector<VihodExt> results(1, Sentinel());
            fitting_neos_corr(settings.options, settings.files, {contour}, frame, mask, kNoise, kBackground, kSigma,
                              results);
            const VihodExt& r = results[0];
            if (k.snr == 0 && k.starPeakSnr == 0) {
                ++noise;
                if (r.Code != bcBpx) continue;
                ++ended;
                ExpectFailure(r, contour, 0, bcBpx);
                continue;
            }
            EXPECT_NE(r.Code, bcBpx);
            EXPECT_GT(r.Iterations, 0);
            if (k.snr > 0) {
                EXPECT_LT(DistanceToTrail(line, r.X, r.Y), 2 * kSigma);
            }
        }
    EXPECT_GE(3 * ended, noise) << ended << " of " << noise;
}

// A frame without noise, its values unrounded: a fit's SNR is that of the light drawn.
orvextest::SynthFrame Noiseless512() {
    orvextest::SynthFrame synth = Square512(5);
    synth.noise = 0;
    synth.bitpix = -64;
    return synth;
}

// Contour 0 made the combined contour of the members after it, as the combining does, and
// the contours fitted; the summary of the fits.
NeosKeltranaAnalytic::TStreakFitSummary FitMembersCombined(const FitRun& settings, std::vector<TObjKontur>& contours,
                                                            const Matrix2D<double>& frame,
                                                            std::vector<VihodExt>& results) {
    contours[0].Pixels.clear();
    contours[0].Numbers.clear();
    for (size_t i = 1; i < contours.size(); ++i) {
        contours[0].Pixels.insert(contours[0].Pixels.end(), contours[i].Pixels.begin(), contours[i].Pixels.end());
        contours[0].Numbers.push_back(int32_t(i));
    }
    contours[0].Peak = contours[1].Peak;
    vastrelMath::calcEccentricityInternal(contours[0]);
    results.assign(contours.size(), Sentinel());
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    NeosKeltranaAnalytic::TStreakFitSummary summary;
    fitting_neos_corr(settings.options, settings.files, contours, frame, mask, kNoise, kBackground, kSigma, results,
                      &summary);
    return summary;
}

// A combined contour is fitted again from its longest member only where its first fit may
// yet come over the noise test: a faint group ends after one fit with bpx, one a little
// below the test still gets the second start, and a faint trail gets it and its rounds.
// On frames without noise the first fit's SNR is the line's own.
TEST(StreakDriver, OnlyAGroupNearTheNoiseTestIsStartedAlongItsLongestMember) {
    struct Case {
        const char* name;
        double snr;  // the line's matched-filter SNR
        bool ends;   // with bpx
        int64_t fewest, most;  // segment fits
    };
    const std::vector<Case> cases{
        {"SNR 1", 1, true, 1, 1},
        {"SNR 1.6", 1.6, true, 1, 1},
        {"SNR 3", 3, true, 2, 2},
        {"SNR 10", 10, false, 3, 1000},
    };
    for (const Case& k : cases)
        for (const double angle : {20.0, 115.0}) {
            SCOPED_TRACE(testing::Message() << k.name << ", angle " << angle);
            orvextest::TempDir dir;
            const FitRun settings = Settings(dir);
            orvextest::SynthFrame synth = Noiseless512();
            constexpr double length = 30;
            const double x = 256.3, y = 255.7, c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi);
            const double peak = k.snr / std::sqrt(std::sqrt(kPi) * length * kSigma);
            synth.trails = {Trail(x, y, length, angle, kSigma, peak, kNoise)};
            const Matrix2D<double> frame = orvextest::RenderFrame(synth);
            // Two pieces of the line, the longer first, grouped as the combining does.
            std::vector<TObjKontur> contours(3);
            const double pieces[2][2] = {{-15, 3}, {6, 15}};
            for (int i = 0; i < 2; ++i) {
                const double mid = (pieces[i][0] + pieces[i][1]) / 2, len = pieces[i][1] - pieces[i][0];
                contours[size_t(i) + 1] =
                    TrailContour(frame, Trail(x + mid * c, y + mid * s, len, angle, kSigma, 1, kNoise), 2.5 * kSigma);
                contours[size_t(i) + 1].Numbers.clear();
            }
            std::vector<VihodExt> results;
            const NeosKeltranaAnalytic::TStreakFitSummary summary = FitMembersCombined(settings, contours, frame, results);
            ASSERT_EQ(summary.objects, 1);
            EXPECT_EQ(results[0].Code == bcBpx, k.ends) << results[0].Code;
            EXPECT_GE(summary.fits, k.fewest);
            EXPECT_LE(summary.fits, k.most);
        }
}

// A combined contour whose surroundings hold no light above their plate (two faint peaks in
// a dip of the noise) is fitted on its own pixels, where noise gives a streak too: it ends
// there with bpx, before the rounds that follow a trail, unless the light goes on along the
// streak found; the piece of a trail beside the dip keeps its rounds and is measured whole.
TEST(StreakDriver, AGroupWithoutLightAroundItEndsUnlessTheLightGoesOnAlongIt) {
    struct Case {
        const char* name;
        double trailSnr;  // of a trail on from the group's line beyond the dip; 0 for none
        bool ends;        // with bpx
        int64_t most;     // segment fits
    };
    const std::vector<Case> cases{
        {"peaks in a dip", 0, true, 1},
        {"peaks in a dip, a trail of SNR 10 on from them", 10, false, 1000},
        {"peaks in a dip, a trail of SNR 30 on from them", 30, false, 1000},
    };
    for (const Case& k : cases)
        for (const double angle : {0.0, 63.0}) {
            SCOPED_TRACE(testing::Message() << k.name << ", angle " << angle);
            orvextest::TempDir dir;
            const FitRun settings = Settings(dir);
            orvextest::SynthFrame synth = Noiseless512();
            const double c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi);
            const double x = 250.2, y = 251.6;
            // The trail starts past the pixels the first fit reads around the peaks.
            constexpr double length = 30, from = 14;
            if (k.trailSnr > 0)
                synth.trails = {Trail(x + (from + length / 2) * c, y + (from + length / 2) * s, length, angle, kSigma,
                                      k.trailSnr, kNoise)};
            Matrix2D<double> frame = orvextest::RenderFrame(synth);
            const int centres[2][2] = {{int(std::lround(x)), int(std::lround(y))},
                                       {int(std::lround(x + 8 * c)), int(std::lround(y + 8 * s))}};
            // Within 5 px of a peak the frame dips 0.8 noise sigmas; the peaks stand 1.2 above.
            for (int py = int(y) - 20; py <= int(y) + 20; ++py)
                for (int px = int(x) - 20; px <= int(x) + 20; ++px) {
                    double nearest = 1e300;
                    for (const auto& p : centres) nearest = std::min(nearest, std::hypot(px - p[0], py - p[1]));
                    if (nearest <= 2)
                        frame(uint64_t(py), uint64_t(px)) += 1.2 * kNoise;
                    else if (nearest <= 5)
                        frame(uint64_t(py), uint64_t(px)) -= 0.8 * kNoise;
                }
            std::vector<TObjKontur> contours(3);
            for (int i = 0; i < 2; ++i) {
                contours[size_t(i) + 1] = DiscContour(frame, centres[i][0], centres[i][1], 2);
                vastrelMath::calcEccentricityInternal(contours[size_t(i) + 1]);
            }
            std::vector<VihodExt> results;
            const NeosKeltranaAnalytic::TStreakFitSummary summary = FitMembersCombined(settings, contours, frame, results);
            ASSERT_EQ(summary.objects, 1);
            EXPECT_EQ(results[0].Code == bcBpx, k.ends) << results[0].Code;
            EXPECT_LE(summary.fits, k.most);
            if (!k.ends) {
                EXPECT_EQ(results[0].Code, bcOk);
                // Followed onto the trail beyond the dip.
                EXPECT_GT(results[0].Length, 0.8 * length) << results[0].Length;
            }
        }
}
