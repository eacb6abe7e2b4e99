// The fit rounds of the blurred-segment model: recovery of exact trails, fixed and free
// sigma, the rejection marks and when the rounds stop, the residual and model lists with
// their RMS, joint fits, starting values, bounds and scales, and bad input.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "ap.h"
#include "measure/correlation/JointFit.h"
#include "measure/streak/BlurredSegment.h"
#include "test_streak_support.h"
#include "vastrel/core/FuncRes.h"

using namespace NeosKeltranaAnalytic;
using streaktest::AngleGap;

namespace {

constexpr double kPi = std::numbers::pi;

SegmentParams Segment(double A, double s, double x0, double y0, double L, double angle) {
    const double t = angle / 180 * kPi;
    return {A, s, x0, y0, L * std::cos(t), L * std::sin(t)};
}

double DistanceToSegment(const SegmentParams& p, double x, double y) {
    const double L = std::hypot(p.vx, p.vy);
    const double ex = p.vx / L, ey = p.vy / L;
    const double t = std::clamp((x - p.x0) * ex + (y - p.y0) * ey, -L / 2, L / 2);
    return std::hypot(x - (p.x0 + t * ex), y - (p.y0 + t * ey));
}

struct Scene {
    SegmentParams truth;
    TFittObject object;
    std::vector<TXYA> pixels;
};

// The pixels within four blur widths of the segment, with the model's values (plus the
// given additions), and the object a contour of them would give: weighted centre, a
// start length 15 % long and an angle 4 degrees off.
Scene MakeScene(const SegmentParams& truth, int32_t number,
                const std::vector<std::pair<size_t, double>>& additions = {}) {
    Scene sc;
    sc.truth = truth;
    const double L = std::hypot(truth.vx, truth.vy);
    const int r = static_cast<int>(L / 2 + 4 * truth.s) + 1;
    double sw = 0, sx = 0, sy = 0;
    for (int y = int(truth.y0) - r; y <= int(truth.y0) + r; ++y)
        for (int x = int(truth.x0) - r; x <= int(truth.x0) + r; ++x) {
            if (DistanceToSegment(truth, x, y) > 4 * truth.s) continue;
            const double v = BlurredSegmentValue(truth, x, y);
            sc.pixels.push_back(TXYA{x, y, v, 0});
        }
    for (const auto& [index, add] : additions) sc.pixels.at(index).A += add;
    for (const TXYA& p : sc.pixels) {
        sw += p.A;
        sx += p.X * p.A;
        sy += p.Y * p.A;
        sc.object.Pixels.push_back(pixel{p.X, p.Y, p.A, 0, 0});
    }
    sc.object.Number = number;
    sc.object.Asegm = sw;
    sc.object.Xw = sx / sw;
    sc.object.Yw = sy / sw;
    sc.object.Length = L * 1.15;
    sc.object.Angle = std::atan2(truth.vy, truth.vx) * 180 / kPi + 4;
    return sc;
}

void ExpectRecovered(const TfunkkoefBlurr& r, const SegmentParams& truth, double tol) {
    EXPECT_NEAR(r.A / truth.A, 1.0, tol);
    EXPECT_NEAR(r.X, truth.x0, tol);
    EXPECT_NEAR(r.Y, truth.y0, tol);
    EXPECT_NEAR(r.Length / std::hypot(truth.vx, truth.vy), 1.0, tol);
    EXPECT_NEAR(AngleGap(r.Angle, std::atan2(truth.vy, truth.vx) * 180 / kPi), 0.0, tol * 57.3);
}

// Pixels far above the trail's peak, spread over its wings.
std::vector<std::pair<size_t, double>> Outliers(size_t count, size_t pixels, double add) {
    std::vector<std::pair<size_t, double>> out;
    for (size_t i = 0; i < count; ++i) out.push_back({(i * 37 + 5) % pixels, add});
    return out;
}

struct FitRun {
    std::vector<TfunkkoefBlurr> records;
    std::vector<TXYA> pixels;
};

FitRun Fit(const Scene& sc, double s0, int32_t rounds, int32_t percent, double k, int32_t minKept,
        bool fitSigma = false) {
    FitRun run;
    run.pixels = sc.pixels;
    run.records = make_alm_neosAnomalPixel_analytic(run.pixels, 0, 20, {sc.object}, s0, rounds,
                                                    percent, k, minKept, fitSigma);
    return run;
}

const SegmentParams kTruth = Segment(5000, 1.5, 40.3, 35.6, 12.0, 30.0);

}  // namespace

TEST(FitRounds, ExactTrailsAreRecovered) {
    const SegmentParams cases[] = {kTruth, Segment(2000, 1.2, 60.7, 22.2, 25.0, 135.0),
                                   Segment(9000, 2.0, 30.1, 30.9, 6.0, 90.0),
                                   Segment(3000, 1.5, 44.4, 41.1, 18.0, -10.0)};
    for (const SegmentParams& truth : cases) {
        SCOPED_TRACE("angle " + std::to_string(std::atan2(truth.vy, truth.vx) * 180 / kPi));
        const Scene sc = MakeScene(truth, 4);
        const FitRun run = Fit(sc, truth.s, 1, 20, 10.0, 10);
        ASSERT_EQ(run.records.size(), 1u);
        const TfunkkoefBlurr& r = run.records[0];
        ExpectRecovered(r, truth, 1e-6);
        EXPECT_EQ(r.Sigma, truth.s);
        EXPECT_LT(r.rms, 1e-6 * truth.A / (r.Length * truth.s));
        EXPECT_EQ(r.Index, 4);
        EXPECT_EQ(r.Id, sc.object.Peak.Id);
        EXPECT_DOUBLE_EQ(r.Peak, r.A / (2 * std::sqrt(2 * kPi) * r.Length * r.Sigma));
        EXPECT_GT(r.Angle, -180.0);
        EXPECT_LE(r.Angle, 180.0);
    }
}

TEST(FitRounds, FixedSigmaKeepsItsValue) {
    const Scene sc = MakeScene(kTruth, 0);
    for (double s0 : {1.3, 1.5, 2.2}) {
        SCOPED_TRACE(s0);
        const FitRun run = Fit(sc, s0, 2, 20, 10.0, 10);
        EXPECT_EQ(run.records[0].Sigma, s0);
    }
}

// A caller without a star sigma passes one not above 0; the blur is then fitted from 1.
TEST(FitRounds, SigmaIsFittedWhenUnknownOrAsked) {
    const Scene sc = MakeScene(kTruth, 0);
    struct Case {
        double s0;
        bool fitSigma;
    } cases[] = {{-1.0, false}, {0.0, false}, {2.5, true}, {1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("s0 " + std::to_string(c.s0));
        const FitRun run = Fit(sc, c.s0, 1, 20, 10.0, 10, c.fitSigma);
        ExpectRecovered(run.records[0], kTruth, 1e-6);
        EXPECT_NEAR(run.records[0].Sigma, kTruth.s, 1e-6);
    }
}

TEST(FitRounds, OneRoundMarksThePixelsButFitsThemAll) {
    const size_t n = MakeScene(kTruth, 0).pixels.size();
    const Scene sc = MakeScene(kTruth, 0, Outliers(6, n, 600));
    Scene tagged = sc;
    for (TXYA& p : tagged.pixels) p.Bad = 3;  // object tags from the pixel gathering

    const FitRun marked = Fit(tagged, kTruth.s, 1, 20, 3.0, 10);
    const FitRun unmarked = Fit(tagged, kTruth.s, 1, 20, 1e9, 10);
    // The same single run over every pixel, whatever the band.
    EXPECT_EQ(marked.records, unmarked.records);
    EXPECT_GT(std::fabs(marked.records[0].A / kTruth.A - 1), 1e-3);
    for (const auto& [index, add] : Outliers(6, n, 600)) EXPECT_EQ(marked.pixels[index].Bad, 1);
    EXPECT_GE(anomalousPixels::calcNumberBadPix(marked.pixels), 6);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(unmarked.pixels), 0);
}

TEST(FitRounds, LaterRoundsLeaveTheRejectedPixelsOut) {
    const size_t n = MakeScene(kTruth, 0).pixels.size();
    const Scene sc = MakeScene(kTruth, 0, Outliers(6, n, 600));
    const FitRun run = Fit(sc, kTruth.s, 3, 20, 3.0, 10);
    ExpectRecovered(run.records[0], kTruth, 1e-6);
    // Only the outliers stand out of an exact fit to the rest.
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(run.pixels), 6);
}

TEST(FitRounds, RoundsStopAtThePercentageLimit) {
    const size_t n = MakeScene(kTruth, 0).pixels.size();
    Scene sc = MakeScene(kTruth, 0, Outliers(6, n, 600));
    const int32_t rejected = anomalousPixels::calcNumberBadPix(Fit(sc, kTruth.s, 1, 20, 3.0, 10).pixels);
    ASSERT_EQ(rejected, 6);
    // Empty sky far from the trail brings the count to 50 pixels per rejected one, so 2 %
    // of the pixels are exactly the rejected ones.
    for (int i = 0; sc.pixels.size() < size_t(50 * rejected); ++i) sc.pixels.push_back(TXYA{i % 5, i / 5, 0, 0});
    const FitRun first = Fit(sc, kTruth.s, 1, 20, 3.0, 10);
    ASSERT_EQ(anomalousPixels::calcNumberBadPix(first.pixels), rejected);

    const FitRun stopped = Fit(sc, kTruth.s, 5, 2, 3.0, 10);
    EXPECT_EQ(stopped.records, first.records);
    const FitRun going = Fit(sc, kTruth.s, 5, 3, 3.0, 10);
    EXPECT_NE(going.records, first.records);
    ExpectRecovered(going.records[0], kTruth, 1e-6);
}

TEST(FitRounds, RoundsStopWhenTooFewPixelsAreKept) {
    const size_t n = MakeScene(kTruth, 0).pixels.size();
    const Scene sc = MakeScene(kTruth, 0, Outliers(6, n, 600));
    const FitRun first = Fit(sc, kTruth.s, 1, 20, 3.0, 10);
    const auto kept = static_cast<int32_t>(n) - anomalousPixels::calcNumberBadPix(first.pixels);

    const FitRun stopped = Fit(sc, kTruth.s, 5, 50, 3.0, kept);
    EXPECT_EQ(stopped.records, first.records);
    const FitRun going = Fit(sc, kTruth.s, 5, 50, 3.0, kept - 1);
    EXPECT_NE(going.records, first.records);
    ExpectRecovered(going.records[0], kTruth, 1e-6);
}

TEST(FitRounds, ResidualsAreValueMinusModelOverAllStrobePixels) {
    const size_t n = MakeScene(kTruth, 0).pixels.size();
    const Scene sc = MakeScene(kTruth, 0, Outliers(6, n, 600));
    for (int32_t rounds : {1, 3}) {
        SCOPED_TRACE(rounds);
        const FitRun run = Fit(sc, kTruth.s, rounds, 20, 3.0, 10);
        const TfunkkoefBlurr& r = run.records[0];
        ASSERT_EQ(r.Residuals.size(), n);
        ASSERT_EQ(r.Model.size(), n);
        ASSERT_GT(anomalousPixels::calcNumberBadPix(run.pixels), 0);
        const double t = r.Angle / 180 * kPi;
        const SegmentParams fitted{r.A, r.Sigma, r.X, r.Y, r.Length * std::cos(t), r.Length * std::sin(t)};
        double all = 0, kept = 0;
        int keptCount = 0;
        for (size_t j = 0; j < n; ++j) {
            const TXYA& p = run.pixels[j];
            ASSERT_EQ(r.Residuals[j].x, p.X);
            ASSERT_EQ(r.Residuals[j].y, p.Y);
            ASSERT_EQ(r.Model[j].x, p.X);
            ASSERT_EQ(r.Model[j].y, p.Y);
            EXPECT_EQ(r.Residuals[j].A, p.A - r.Model[j].A);
            EXPECT_NEAR(r.Model[j].A, BlurredSegmentValue(fitted, p.X, p.Y), 1e-12 * kTruth.A);
            all += r.Residuals[j].A * r.Residuals[j].A;
            if (p.Bad == 0) {
                kept += r.Residuals[j].A * r.Residuals[j].A;
                ++keptCount;
            }
        }
        EXPECT_DOUBLE_EQ(r.rms, std::sqrt(all / double(n)));
        EXPECT_GT(r.rms, 2 * std::sqrt(kept / keptCount));
    }
}

TEST(FitRounds, JointFitGivesOneRecordPerObject) {
    const SegmentParams a = Segment(4000, 1.5, 30.2, 30.7, 10.0, 20.0);
    const SegmentParams b = Segment(2500, 1.5, 41.6, 38.3, 8.0, 110.0);
    Scene sa = MakeScene(a, 2);
    Scene sb = MakeScene(b, 5);
    // Each object's pixels carry both trails where they overlap.
    for (TXYA& p : sa.pixels) p.A += BlurredSegmentValue(b, p.X, p.Y);
    for (TXYA& p : sb.pixels) p.A += BlurredSegmentValue(a, p.X, p.Y);
    std::vector<TXYA> pixels = sa.pixels;
    pixels.insert(pixels.end(), sb.pixels.begin(), sb.pixels.end());
    const auto records = make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {sa.object, sb.object},
                                                           1.5, 1, 20, 10.0, 10, false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Index, 2);
    EXPECT_EQ(records[1].Index, 5);
    ExpectRecovered(records[0], a, 1e-5);
    ExpectRecovered(records[1], b, 1e-5);
    for (size_t j = 0; j < pixels.size(); ++j)
        EXPECT_NEAR(records[0].Model[j].A,
                    BlurredSegmentValue(a, pixels[j].X, pixels[j].Y) +
                        BlurredSegmentValue(b, pixels[j].X, pixels[j].Y),
                    1e-6 * a.A);
    EXPECT_EQ(records[0].Residuals, records[1].Residuals);
}

TEST(FitRounds, StartBoundsAndScales) {
    struct Case {
        double length;
        double usedLength;
    } cases[] = {{8.0, 8.0}, {0.4, 1.0}, {0.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TFittObject o;
        o.Asegm = 200;
        o.Xw = 10.5;
        o.Yw = 20.25;
        o.Length = c.length;
        o.Angle = 60;
        for (bool fitSigma : {false, true}) {
            TuseParamInLongA use;
            use.fitSig = fitSigma;
            alglib::real_1d_array scale;
            const alglib::real_1d_array x = pMakeInitParamsLongAnalytic(1, {o}, 1.7, use, scale);
            ASSERT_EQ(use.nPar, fitSigma ? 6 : 5);
            ASSERT_EQ(x.length(), use.nPar);
            EXPECT_EQ(x[use.indA], 200);
            EXPECT_EQ(x[use.indX0], 10.5);
            EXPECT_EQ(x[use.indY0], 20.25);
            EXPECT_NEAR(x[use.indVx], c.usedLength * 0.5, 1e-12);
            EXPECT_NEAR(x[use.indVy], c.usedLength * std::sqrt(3.0) / 2, 1e-12);
            if (fitSigma) {
                EXPECT_EQ(x[use.indSig], 1.7);
            }
            TBNDLongA b;
            b.Vmin = -1.5 * StartLength(o);
            b.Vmax = 1.5 * StartLength(o);
            alglib::real_1d_array lo, hi;
            pMake_BNDLong_LUAnalytic(lo, hi, x, 1, b, use, scale);
            EXPECT_EQ(lo[use.indA], 0);
            EXPECT_EQ(hi[use.indA], 1000);
            EXPECT_DOUBLE_EQ(scale[use.indA], 100);
            EXPECT_EQ(lo[use.indX0], 5.5);
            EXPECT_EQ(hi[use.indX0], 15.5);
            EXPECT_EQ(scale[use.indX0], 1);
            EXPECT_EQ(lo[use.indY0], 15.25);
            EXPECT_EQ(hi[use.indY0], 25.25);
            EXPECT_EQ(scale[use.indY0], 1);
            for (int32_t v : {use.indVx, use.indVy}) {
                EXPECT_DOUBLE_EQ(lo[v], -1.5 * c.usedLength);
                EXPECT_DOUBLE_EQ(hi[v], 1.5 * c.usedLength);
                EXPECT_DOUBLE_EQ(scale[v], 0.3 * c.usedLength);
            }
            if (fitSigma) {
                EXPECT_EQ(lo[use.indSig], 0.5);
                EXPECT_EQ(hi[use.indSig], 4);
                EXPECT_DOUBLE_EQ(scale[use.indSig], 0.35);
            }
        }
    }
}

TEST(FitRounds, ParameterVectorLayout) {
    EXPECT_EQ(MakeStrParamLong(2, 3), "[0,0,0,0,0,0]");
    EXPECT_EQ(MakeStrParamLong(0, 5), "[]");
    TuseParamInLongA use;
    use.fitSig = true;
    cIndexLongMeasurParam(use);
    EXPECT_EQ((std::vector<int32_t>{use.indA, use.indSig, use.indX0, use.indY0, use.indVx, use.indVy, use.nPar}),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    use.fitSig = false;
    cIndexLongMeasurParam(use);
    EXPECT_EQ((std::vector<int32_t>{use.indA, use.indSig, use.indX0, use.indY0, use.indVx, use.indVy, use.nPar}),
              (std::vector<int32_t>{0, -1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(GetIndVectorXLong(3, 5, 2), 17);
}

TEST(FitRounds, BadInputIsRefused) {
    const Scene sc = MakeScene(kTruth, 0);
    for (double asegm : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(asegm);
        TFittObject o = sc.object;
        o.Asegm = asegm;
        std::vector<TXYA> pixels = sc.pixels;
        try {
            make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {o}, 1.5, 1, 20, 10.0, 10, false);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 1003);
        }
    }
    std::vector<TXYA> none;
    try {
        make_alm_neosAnomalPixel_analytic(none, 0, 20, {sc.object}, 1.5, 1, 20, 10.0, 10, false);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1003);
    }
    std::vector<TXYA> pixels = sc.pixels;
    EXPECT_TRUE(make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {}, 1.5, 1, 20, 10.0, 10, false).empty());
}

namespace {

// The Cramer-Rao covariance of (A, [s,] x0, y0, vx, vy) over the scene's pixels with white
// noise of sigma `noise` (s free with fitSigma).
std::vector<std::vector<double>> Covariance(const Scene& sc, double noise, bool fitSigma) {
    std::vector<size_t> free{0, 2, 3, 4, 5};
    if (fitSigma) free.insert(free.begin() + 1, 1);
    const size_t n = free.size();
    std::vector<std::vector<double>> F(n, std::vector<double>(n + n, 0.0));
    for (const TXYA& p : sc.pixels) {
        const auto g = BlurredSegmentGradient(sc.truth, p.X, p.Y);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) F[i][j] += g[free[i]] * g[free[j]] / (noise * noise);
    }
    // Gauss-Jordan on [F | I].
    for (size_t i = 0; i < n; ++i) F[i][n + i] = 1;
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(F[r][c]) > std::fabs(F[pivot][c])) pivot = r;
        std::swap(F[c], F[pivot]);
        const double d = F[c][c];
        for (double& v : F[c]) v /= d;
        for (size_t r = 0; r < n; ++r)
            if (r != c) {
                const double f = F[r][c];
                for (size_t k = 0; k < 2 * n; ++k) F[r][k] -= f * F[c][k];
            }
    }
    std::vector<std::vector<double>> C(n, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) C[i][j] = F[i][n + j];
    return C;
}

// Cramer-Rao bounds of the centre (x0, y0) over the scene's pixels with white noise of
// sigma `noise`, A, x0, y0, vx, vy free (and s with fitSigma).
std::array<double, 2> CentreBounds(const Scene& sc, double noise, bool fitSigma) {
    const auto C = Covariance(sc, noise, fitSigma);
    const size_t ix = fitSigma ? 2 : 1;
    return {std::sqrt(C[ix][ix]), std::sqrt(C[ix + 1][ix + 1])};
}

// Cramer-Rao bounds of the length (px) and the angle (degrees), the blur fixed.
std::array<double, 2> TrailBounds(const Scene& sc, double noise) {
    const auto C = Covariance(sc, noise, false);
    const double vx = sc.truth.vx, vy = sc.truth.vy, L = std::hypot(vx, vy);
    const double u[2] = {vx / L, vy / L}, w[2] = {-vy / L, vx / L};
    double length = 0, angle = 0;
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j) {
            length += u[i] * C[3 + i][3 + j] * u[j];
            angle += w[i] * C[3 + i][3 + j] * w[j];
        }
    return {std::sqrt(length), std::sqrt(angle) / L * 180 / kPi};
}

// A trail of the given length and matched-filter SNR at a random place and angle, without
// noise and with white noise of sigma `noise` added.
struct NoisyTrail {
    Scene clean, noisy;
};
NoisyTrail DrawTrail(std::mt19937& gen, std::normal_distribution<double>& gauss,
                     std::uniform_real_distribution<double>& unit, double length, double snr, double noise) {
    SegmentParams truth = Segment(1, 1.5, 40 + unit(gen), 40 + unit(gen), length, 180 * unit(gen));
    double squares = 0;
    for (const TXYA& p : MakeScene(truth, 1).pixels) squares += p.A * p.A;
    truth.A = snr * noise / std::sqrt(squares);
    NoisyTrail t{MakeScene(truth, 1), {}};
    std::vector<std::pair<size_t, double>> additions;
    for (size_t i = 0; i < t.clean.pixels.size(); ++i) additions.push_back({i, gauss(gen)});
    t.noisy = MakeScene(truth, 1, additions);
    return t;
}

std::vector<TfunkkoefBlurr> FitWith(FittingNeighbours::JointOptimiser optimiser, const Scene& sc, int32_t limit,
                                    bool fitSigma, bool quick = false) {
    FittingNeighbours::SetJointOptimiser(optimiser);
    std::vector<TXYA> pixels = sc.pixels;
    auto r = make_alm_neosAnomalPixel_analytic(pixels, 0, limit, {sc.object}, 1.5, 3, 20, 10.0, 10, fitSigma, quick);
    FittingNeighbours::SetJointOptimiser(FittingNeighbours::JointOptimiser::Own);
    return r;
}

// The cells of a table, every length with every SNR, and the noise draws of their trails.
struct Cell {
    double length, snr;
};
std::vector<Cell> Cells(std::initializer_list<double> lengths, std::initializer_list<double> snrs) {
    std::vector<Cell> cells;
    for (const double length : lengths)
        for (const double snr : snrs) cells.push_back({length, snr});
    return cells;
}
struct TrailDraws {
    TrailDraws(unsigned seed, double noise) : gen(seed), gauss(0.0, noise), noise(noise) {}
    NoisyTrail Next(const Cell& c) { return DrawTrail(gen, gauss, unit, c.length, c.snr, noise); }
    std::mt19937 gen;
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    double noise;
};

}  // namespace

// Our bounded Levenberg-Marquardt against ALGLIB's, which fitted the trails before, over
// noise draws of lengths, signal-to-noise ratios and angles: where ours converged, the
// centre lies within a twentieth of its Cramer-Rao bound of ALGLIB's minimum, and the
// scatter about the truth is no worse. Ours runs to its step tolerance here, as ALGLIB's
// does: a fit that ends below the noise in a local minimum of its own counts as converged.
TEST(FitRounds, OwnOptimiserMatchesAlglibWithinABound) {
    SetStopBelowNoise(false);
    struct Cell {
        double length, snr;
        bool fitSigma;
    };
    std::vector<Cell> cells;
    for (const double length : {5.0, 12.0, 25.0, 50.0})
        for (const double snr : {10.0, 30.0, 100.0}) cells.push_back({length, snr, false});
    cells.push_back({12, 30, true});
    cells.push_back({25, 100, true});
    constexpr int kDraws = 16;
    constexpr double kNoise = 10;
    std::mt19937 gen(31);
    std::normal_distribution<double> gauss(0.0, kNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int converged = 0, total = 0;
    double pooledOwn = 0, pooledAlglib = 0;
    std::printf("%6s %5s %5s %10s %16s %9s\n", "length", "snr", "sigma", "shift/CRB", "RMS/CRB own ALGLIB", "converged");
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", SNR " << c.snr << (c.fitSigma ? ", sigma free" : ""));
        double worst = 0, sumOwn = 0, sumAlglib = 0;
        int cellConverged = 0;
        for (int d = 0; d < kDraws; ++d) {
            const NoisyTrail draw = DrawTrail(gen, gauss, unit, c.length, c.snr, kNoise);
            const SegmentParams& truth = draw.clean.truth;
            const Scene& clean = draw.clean;
            const Scene& sc = draw.noisy;
            if (!(sc.object.Asegm > 0)) continue;
            const auto bound = CentreBounds(clean, kNoise, c.fitSigma);
            const auto own = FitWith(FittingNeighbours::JointOptimiser::Own, sc, 20, c.fitSigma);
            const auto alglib = FitWith(FittingNeighbours::JointOptimiser::Alglib, sc, 20, c.fitSigma);
            ASSERT_EQ(own.size(), 1u);
            ASSERT_EQ(alglib.size(), 1u);
            ++total;
            auto square = [&](const TfunkkoefBlurr& r) {
                const double ex = (r.X - truth.x0) / bound[0], ey = (r.Y - truth.y0) / bound[1];
                return 0.5 * (ex * ex + ey * ey);
            };
            sumOwn += square(own[0]);
            sumAlglib += square(alglib[0]);
            // 2 the step fell to the tolerance, 7 no step lowers the sum (a later round
            // started at its minimum).
            if (own[0].Termination != 2 && own[0].Termination != 7) continue;
            ++cellConverged;
            worst = std::max({worst, std::fabs(own[0].X - alglib[0].X) / bound[0],
                              std::fabs(own[0].Y - alglib[0].Y) / bound[1]});
        }
        converged += cellConverged;
        pooledOwn += sumOwn;
        pooledAlglib += sumAlglib;
        std::printf("%6.0f %5.0f %5s %10.4f %8.3f %7.3f %9d\n", c.length, c.snr, c.fitSigma ? "free" : "fixed", worst,
                    std::sqrt(sumOwn / kDraws), std::sqrt(sumAlglib / kDraws), cellConverged);
        EXPECT_LE(worst, 0.05);
    }
    // Over all draws: one that stopped on the limit in another local minimum of a long
    // faint trail moves a cell's figure by a tenth.
    EXPECT_LE(std::sqrt(pooledOwn / total), std::sqrt(pooledAlglib / total) * 1.02);
    // Converging is how our fits end, not the iteration limit.
    EXPECT_GE(converged, total * 9 / 10);
    SetStopBelowNoise(true);
}

// Fits that end once the steps to come lie below the noise, against the same fits run on
// (to the iteration limit of 20 as the processing does, and to 200) over noise draws of
// lengths 5 to 50 px, SNR 10 to 300 and angles: where the fit run on converged, the centre
// lies within a twentieth of the Cramer-Rao bound of its; every fit that converged still
// does; and a round takes fewer steps.
TEST(FitRounds, StoppingBelowTheNoiseKeepsTheMinimumWithinABound) {
    const std::vector<Cell> cells = Cells({5, 12, 25, 50}, {10, 30, 100, 300});
    constexpr int kDraws = 12;
    constexpr double kNoise = 10;
    TrailDraws draws(53, kNoise);
    const auto fit = [](const Scene& sc, int32_t limit, bool stop) {
        SetStopBelowNoise(stop);
        auto r = FitWith(FittingNeighbours::JointOptimiser::Own, sc, limit, false);
        SetStopBelowNoise(true);
        return r;
    };
    const auto converged = [](const TfunkkoefBlurr& r) { return r.Termination == 2 || r.Termination == 7; };
    int stepsStopped = 0, stepsRunOn = 0;
    std::printf("%6s %5s %22s %24s\n", "length", "snr", "shift/CRB to 20 to 200", "steps stopped / run on");
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", SNR " << c.snr);
        double worst20 = 0, worst200 = 0;
        int cellStopped = 0, cellRunOn = 0;
        for (int d = 0; d < kDraws; ++d) {
            const NoisyTrail draw = draws.Next(c);
            const Scene& sc = draw.noisy;
            if (!(sc.object.Asegm > 0)) continue;
            const auto bound = CentreBounds(draw.clean, kNoise, false);
            const auto stopped = fit(sc, 20, true), runOn = fit(sc, 20, false), longer = fit(sc, 200, false);
            ASSERT_EQ(stopped.size(), 1u);
            ASSERT_EQ(runOn.size(), 1u);
            ASSERT_EQ(longer.size(), 1u);
            const auto shift = [&](const TfunkkoefBlurr& a, const TfunkkoefBlurr& b) {
                return std::max(std::fabs(a.X - b.X) / bound[0], std::fabs(a.Y - b.Y) / bound[1]);
            };
            if (converged(runOn[0])) {
                EXPECT_TRUE(converged(stopped[0])) << "draw " << d;
                worst20 = std::max(worst20, shift(stopped[0], runOn[0]));
            }
            if (converged(longer[0])) worst200 = std::max(worst200, shift(stopped[0], longer[0]));
            // The steps of one round (a record holds its last round's).
            const auto steps = [&](bool stop) {
                SetStopBelowNoise(stop);
                std::vector<TXYA> pixels = sc.pixels;
                const auto r = make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {sc.object}, 1.5, 1, 20, 10.0, 10, false);
                SetStopBelowNoise(true);
                return r.at(0).Iterations;
            };
            cellStopped += steps(true);
            cellRunOn += steps(false);
        }
        stepsStopped += cellStopped;
        stepsRunOn += cellRunOn;
        std::printf("%6.0f %5.0f %11.4f %10.4f %12d %11d\n", c.length, c.snr, worst20, worst200, cellStopped, cellRunOn);
        EXPECT_LE(worst20, 0.05);
        EXPECT_LE(worst200, 0.05);
    }
    EXPECT_LT(stepsStopped, stepsRunOn * 9 / 10);
}

// Fits that also end on the Gauss-Newton step's small decrease, against the same fits ending
// only once the steps' sum lies below the noise, over noise draws of lengths 5 to 50 px,
// SNR 10 to 300 and angles, one round and three, the blur fixed and fitted: where the latter
// converged (its first round too), the former did too with the centre, length and angle
// within a twentieth of the Cramer-Rao bound of its, and it takes fewer steps. A quick fit
// (its end decides which fits follow) ends as it did.
TEST(FitRounds, StoppingOnASmallDecreaseKeepsTheMinimumWithinABound) {
    const std::vector<Cell> cells = Cells({5, 12, 25, 50}, {10, 30, 100, 300});
    constexpr int kDraws = 10;
    constexpr double kNoise = 10;
    TrailDraws draws(61, kNoise);
    struct Way {
        int32_t rounds;
        bool fitSigma;
    };
    const auto fit = [](const Scene& sc, const Way& way, bool decrease, bool quick = false) {
        SetStopOnSmallDecrease(decrease);
        std::vector<TXYA> pixels = sc.pixels;
        auto r = make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {sc.object}, 1.5, way.rounds, 20, 10.0, 10, way.fitSigma,
                                                   quick);
        SetStopOnSmallDecrease(true);
        return r;
    };
    const auto converged = [](const TfunkkoefBlurr& r) { return r.Termination == 2 || r.Termination == 7; };
    int stepsOn = 0, stepsOff = 0;
    std::printf("%6s %5s %10s %10s %10s %22s\n", "length", "snr", "centre/CRB", "length/CRB", "angle/CRB",
                "steps on / off");
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", SNR " << c.snr);
        double worstCentre = 0, worstLength = 0, worstAngle = 0;
        int cellOn = 0, cellOff = 0;
        for (int d = 0; d < kDraws; ++d) {
            const NoisyTrail draw = draws.Next(c);
            const Scene& sc = draw.noisy;
            if (!(sc.object.Asegm > 0)) continue;
            const auto bound = CentreBounds(draw.clean, kNoise, false);
            const auto trail = TrailBounds(draw.clean, kNoise);
            // A later round fits the pixels the last one kept: a first round that ran to the
            // limit without the rule keeps others.
            bool firstConverged = true;
            for (const Way way : {Way{1, false}, Way{3, false}, Way{3, true}}) {
                SCOPED_TRACE(testing::Message() << "draw " << d << ", rounds " << way.rounds
                                                << (way.fitSigma ? ", blur fitted" : ""));
                const auto on = fit(sc, way, true), off = fit(sc, way, false);
                ASSERT_EQ(on.size(), 1u);
                ASSERT_EQ(off.size(), 1u);
                if (way.rounds == 1) {
                    cellOn += on[0].Iterations;
                    cellOff += off[0].Iterations;
                    const auto quickOn = fit(sc, way, true, true), quickOff = fit(sc, way, false, true);
                    EXPECT_EQ(quickOn.at(0).X, quickOff.at(0).X);
                    EXPECT_EQ(quickOn.at(0).Y, quickOff.at(0).Y);
                    EXPECT_EQ(quickOn.at(0).Iterations, quickOff.at(0).Iterations);
                }
                if (way.rounds == 1 && !way.fitSigma) firstConverged = converged(off[0]);
                if (!converged(off[0]) || !firstConverged) continue;
                EXPECT_TRUE(converged(on[0]));
                worstCentre = std::max({worstCentre, std::fabs(on[0].X - off[0].X) / bound[0],
                                        std::fabs(on[0].Y - off[0].Y) / bound[1]});
                worstLength = std::max(worstLength, std::fabs(on[0].Length - off[0].Length) / trail[0]);
                // A segment and its reverse are one trail.
                double turn = std::fmod(std::fabs(on[0].Angle - off[0].Angle), 180.0);
                turn = std::min(turn, 180 - turn);
                worstAngle = std::max(worstAngle, turn / trail[1]);
            }
        }
        stepsOn += cellOn;
        stepsOff += cellOff;
        std::printf("%6.0f %5.0f %10.4f %10.4f %10.4f %11d %10d\n", c.length, c.snr, worstCentre, worstLength,
                    worstAngle, cellOn, cellOff);
        EXPECT_LE(worstCentre, 0.05);
        EXPECT_LE(worstLength, 0.05);
        EXPECT_LE(worstAngle, 0.05);
    }
    EXPECT_LT(stepsOn, stepsOff);
}

// The quick fit (damping by each step's gain) against the plain one over noise draws of
// lengths, signal-to-noise ratios and angles: where both converged on a trail of SNR 10 or
// more, the centres lie within a twentieth of the Cramer-Rao bound of each other, and the
// quick fit converges about as often. At SNR 4 (the noise groups that the first fits
// mostly see) the sum of squares has minima of its own that the two may reach apart: the
// row is printed, not held to the bound.
TEST(FitRounds, QuickFitFindsThePlainFitsMinimumWithinABound) {
    const std::vector<Cell> cells = Cells({5, 12, 25, 50}, {4, 10, 30, 100});
    constexpr int kDraws = 16;
    constexpr double kNoise = 10;
    TrailDraws draws(47, kNoise);
    int plainConverged = 0, quickConverged = 0;
    std::printf("%6s %5s %10s %16s\n", "length", "snr", "shift/CRB", "converged plain quick");
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", SNR " << c.snr);
        double worst = 0;
        int cellPlain = 0, cellQuick = 0;
        for (int d = 0; d < kDraws; ++d) {
            const NoisyTrail draw = draws.Next(c);
            const Scene& clean = draw.clean;
            const Scene& sc = draw.noisy;
            if (!(sc.object.Asegm > 0)) continue;
            const auto bound = CentreBounds(clean, kNoise, false);
            const auto plain = FitWith(FittingNeighbours::JointOptimiser::Own, sc, 20, false);
            const auto quick = FitWith(FittingNeighbours::JointOptimiser::Own, sc, 20, false, true);
            ASSERT_EQ(plain.size(), 1u);
            ASSERT_EQ(quick.size(), 1u);
            const auto converged = [](const TfunkkoefBlurr& r) { return r.Termination == 2 || r.Termination == 7; };
            cellPlain += converged(plain[0]);
            cellQuick += converged(quick[0]);
            if (!converged(plain[0]) || !converged(quick[0])) continue;
            worst = std::max({worst, std::fabs(quick[0].X - plain[0].X) / bound[0],
                              std::fabs(quick[0].Y - plain[0].Y) / bound[1]});
        }
        plainConverged += cellPlain;
        quickConverged += cellQuick;
        std::printf("%6.0f %5.0f %10.4f %10d %5d\n", c.length, c.snr, worst, cellPlain, cellQuick);
        if (c.snr >= 10) {
            EXPECT_LE(worst, 0.05);
        }
    }
    EXPECT_GE(quickConverged, plainConverged * 9 / 10);
}


// The model on the quick erf against the same model on the C library's, over noise draws
// of lengths 5 to 50 px, SNR 10 to 300 and angles, one round with the blur fixed and three
// with it fitted: every fit ends as it did, after as many steps, with the centre, length
// and angle within 1e-9 of their Cramer-Rao bounds (a kernel within 5e-15 moves them by
// about 1e-12 of it, one within 1e-8 by 1e-7; the fits may move by 0.05).
TEST(FitRounds, TheQuickErfKeepsEveryFitWithinABound) {
    const std::vector<Cell> cells = Cells({5, 12, 25, 50}, {10, 30, 100, 300});
    constexpr int kDraws = 8;
    constexpr double kNoise = 10;
    TrailDraws draws(83, kNoise);
    const auto fit = [](const Scene& sc, bool fitSigma, bool quick) {
        SetQuickErf(quick);
        std::vector<TXYA> pixels = sc.pixels;
        auto r = make_alm_neosAnomalPixel_analytic(pixels, 0, 20, {sc.object}, 1.5, fitSigma ? 3 : 1, 20, 10.0, 10,
                                                   fitSigma);
        SetQuickErf(true);
        return r;
    };
    double worst = 0;
    std::printf("%6s %5s %12s\n", "length", "snr", "shift/CRB");
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", SNR " << c.snr);
        double cellWorst = 0;
        for (int d = 0; d < kDraws; ++d) {
            const NoisyTrail draw = draws.Next(c);
            const Scene& sc = draw.noisy;
            if (!(sc.object.Asegm > 0)) continue;
            const auto centre = CentreBounds(draw.clean, kNoise, false);
            const auto trail = TrailBounds(draw.clean, kNoise);
            for (const bool fitSigma : {false, true}) {
                SCOPED_TRACE(testing::Message() << "draw " << d << (fitSigma ? ", blur fitted" : ""));
                const auto exact = fit(sc, fitSigma, false), quick = fit(sc, fitSigma, true);
                ASSERT_EQ(exact.size(), 1u);
                ASSERT_EQ(quick.size(), 1u);
                EXPECT_EQ(quick[0].Termination, exact[0].Termination);
                EXPECT_EQ(quick[0].Iterations, exact[0].Iterations);
                double turn = std::fmod(std::fabs(quick[0].Angle - exact[0].Angle), 180.0);
                turn = std::min(turn, 180 - turn);
                cellWorst = std::max({cellWorst, std::fabs(quick[0].X - exact[0].X) / centre[0],
                                      std::fabs(quick[0].Y - exact[0].Y) / centre[1],
                                      std::fabs(quick[0].Length - exact[0].Length) / trail[0], turn / trail[1]});
            }
        }
        std::printf("%6.0f %5.0f %12.3g\n", c.length, c.snr, cellWorst);
        worst = std::max(worst, cellWorst);
    }
    EXPECT_LE(worst, 1e-9);
}
