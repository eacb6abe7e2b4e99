#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/numerics/Background.h"

using namespace vastrelMath;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Matrix2D<double> Frame(uint64_t rows, uint64_t cols, double value) {
    Matrix2D<double> f(rows, cols);
    for (uint64_t i = 0; i < rows * cols; ++i) f.data[i] = value;
    return f;
}

uint64_t CountMasked(const Matrix2D<bool>& mask) {
    uint64_t n = 0;
    for (uint64_t i = 0; i < mask.rows * mask.cols; ++i) n += mask.data[i] ? 1 : 0;
    return n;
}

Segment Rect(uint64_t r0, uint64_t r1, uint64_t c0, uint64_t c1) {
    Segment s;
    s.rowBegin = r0;
    s.rowEnd = r1;
    s.colBegin = c0;
    s.colEnd = c1;
    return s;
}

// Noisy sky with a few bright stars and some zero (missing) pixels, fixed seed.
Matrix2D<double> Sky(uint64_t rows, uint64_t cols, unsigned seed) {
    Matrix2D<double> f(rows, cols);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(1000.0, 12.0);
    for (uint64_t i = 0; i < rows * cols; ++i) f.data[i] = std::round(noise(gen));
    for (int s = 0; s < 6; ++s) {
        const double cx = 20.0 + 25.0 * s, cy = 15.0 + 17.0 * s;
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < cols; ++c) {
                const double d2 = (c - cx) * (c - cx) + (r - cy) * (r - cy);
                f(r, c) += 5000.0 * std::exp(-d2 / (2 * 2.0 * 2.0));
            }
    }
    for (uint64_t r = 0; r < rows; r += 13) f(r, (r * 7) % cols) = 0.0;
    return f;
}

}  // namespace

// Every pixel of the rectangle is 0 (missing): nothing counts.
TEST(SigmaClipping, AllZeroRectangleCountsNothing) {
    for (const int passes : {1, 3}) {
        Matrix2D<double> frame = Frame(20, 20, 7.0);
        for (uint64_t r = 2; r < 18; ++r)
            for (uint64_t c = 2; c < 18; ++c) frame(r, c) = 0.0;
        Matrix2D<bool> mask(20, 20);
        double mean = -5, noise = -5;
        const std::vector<double> list = pcMathSKO(frame, TStatThresh{2, passes, 3.0}, mask, mean, noise, 1.0);
        EXPECT_EQ(list, std::vector<double>{99999.0}) << passes;
        EXPECT_EQ(mean, 0.0);
        EXPECT_EQ(noise, 99999.0);
        // Zeros are clipped whenever a later pass is permitted; the border stays free.
        EXPECT_EQ(CountMasked(mask), passes > 1 ? 16u * 16u : 0u);
        EXPECT_FALSE(mask(1, 1));

        Segment seg = Rect(2, 18, 2, 18);
        Matrix2D<bool> mask2(20, 20);
        pcMathSKOSegment(frame, static_cast<uint64_t>(passes), 3.0, mask2, seg, 1.0);
        EXPECT_EQ(seg.count, 0u);
        EXPECT_EQ(seg.mean, 0.0);
        EXPECT_EQ(seg.sko, 99999.0);
    }
}

TEST(SigmaClipping, ConstantFrameKeepsTheNoNoiseValue) {
    const Matrix2D<double> frame = Frame(30, 40, 5.0);
    Matrix2D<bool> mask(30, 40);
    Segment seg = Rect(0, 30, 0, 40);
    const std::vector<double> list = pcMathSKOSegment(frame, 3, 3.0, mask, seg, 1.0);
    EXPECT_EQ(list, std::vector<double>{99999.0});
    EXPECT_EQ(seg.mean, 5.0);
    EXPECT_EQ(seg.sko, 99999.0);
    EXPECT_EQ(seg.count, 1200u);
    EXPECT_EQ(CountMasked(mask), 0u);
}

TEST(SigmaClipping, BorderSelectsTheInnerRectangle) {
    struct Case {
        int border;
        uint64_t count;
        double mean;
    };
    // Inside rows and columns 10..89 the value is 2 and 4 in a checkerboard; the edge
    // holds values that would spoil the mean if read.
    Matrix2D<double> frame = Frame(100, 100, 1e6);
    for (uint64_t r = 10; r < 90; ++r)
        for (uint64_t c = 10; c < 90; ++c) frame(r, c) = (r + c) % 2 ? 2.0 : 4.0;
    const std::vector<Case> cases = {
        {10, 80 * 80, 3.0}, {49, 2 * 2, 3.0}, {50, 0, 0.0}, {70, 0, 0.0}, {-1, 0, 0.0}};
    for (const Case& c : cases) {
        Matrix2D<bool> mask(100, 100);
        double mean = -1, noise = -1;
        pcMathSKO(frame, TStatThresh{c.border, 1, 3.0}, mask, mean, noise, 1.0);
        EXPECT_DOUBLE_EQ(mean, c.mean) << "border " << c.border;
        EXPECT_DOUBLE_EQ(noise, c.count ? 1.0 : 99999.0) << "border " << c.border;
    }
    // The count of the border-10 run, seen through a segment built the same way.
    Matrix2D<bool> mask(100, 100);
    Segment seg = Rect(10, 90, 10, 90);
    pcMathSKOSegment(frame, 1, 3.0, mask, seg, 1.0);
    EXPECT_EQ(seg.count, 6400u);
}

TEST(SigmaClipping, OnePassNeverMasks) {
    Matrix2D<double> frame = Sky(60, 80, 1);
    Matrix2D<bool> mask(60, 80);
    mask(3, 3) = true;
    const Matrix2D<bool> before = mask;
    double noise = 0, mean = 0;
    const std::vector<double> list = CalcStaticFit(frame, mask, noise, mean, TStatThresh{0, 1, 1.0});
    EXPECT_EQ(list.size(), 1u);
    for (uint64_t i = 0; i < 60 * 80; ++i) ASSERT_EQ(mask.data[i], before.data[i]);
}

TEST(SigmaClipping, BrightPixelIsClippedAfterTheFirstPass) {
    // 10 x 10 of alternating 90/110 (mean 100, noise 10) and one pixel of 10000.
    Matrix2D<double> frame(10, 10);
    for (uint64_t r = 0; r < 10; ++r)
        for (uint64_t c = 0; c < 10; ++c) frame(r, c) = (r + c) % 2 ? 90.0 : 110.0;
    frame(4, 4) = 10000.0;
    double sum = 0, sq = 0;
    for (uint64_t i = 0; i < 100; ++i) sum += frame.data[i];
    const double m1 = sum / 100;
    for (uint64_t i = 0; i < 100; ++i) sq += (frame.data[i] - m1) * (frame.data[i] - m1);
    const double n1 = std::sqrt(sq / 100);
    double sum2 = 0, sq2 = 0;
    for (uint64_t i = 0; i < 100; ++i)
        if (i != 44) sum2 += frame.data[i];
    const double m2 = sum2 / 99;
    for (uint64_t i = 0; i < 100; ++i)
        if (i != 44) sq2 += (frame.data[i] - m2) * (frame.data[i] - m2);
    const double n2 = std::sqrt(sq2 / 99);

    Matrix2D<bool> mask(10, 10);
    Segment seg = Rect(0, 10, 0, 10);
    const std::vector<double> list = pcMathSKOSegment(frame, 5, 3.0, mask, seg, 1e-9);
    ASSERT_GE(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list[0], n1);
    EXPECT_DOUBLE_EQ(list[1], n2);
    EXPECT_TRUE(mask(4, 4));
    EXPECT_EQ(CountMasked(mask), 1u);
    EXPECT_EQ(seg.count, 99u);
    EXPECT_NEAR(seg.mean, m2, 1e-12);
}

TEST(SigmaClipping, SmallNoiseIsFlooredOnlyInTheSegmentForms) {
    Matrix2D<double> frame(4, 5);
    for (uint64_t i = 0; i < 20; ++i) frame.data[i] = i % 2 ? 10.3 : 9.7;
    Matrix2D<bool> mask(4, 5);
    double mean = 0, noise = 0;
    const std::vector<double> list = pcMathSKO(frame, TStatThresh{0, 3, 3.0}, mask, mean, noise, 1.0);
    EXPECT_NEAR(mean, 10.0, 1e-12);
    EXPECT_EQ(noise, 1.0);
    ASSERT_FALSE(list.empty());
    EXPECT_NEAR(list.back(), 0.3, 1e-12);  // the list keeps the unclamped value

    double amean = 0, anoise = 0;
    pcMathSKO(5, 4, frame.data, 3, 3.0, 1.0, amean, anoise);
    EXPECT_NEAR(amean, 10.0, 1e-12);
    EXPECT_NEAR(anoise, 0.3, 1e-12);
}

TEST(SigmaClipping, NegativeToleranceRunsEveryPass) {
    const Matrix2D<double> frame = Sky(50, 50, 2);
    for (const uint64_t passes : {1u, 4u, 7u}) {
        Matrix2D<bool> mask(50, 50);
        Segment seg = Rect(0, 50, 0, 50);
        EXPECT_EQ(pcMathSKOSegment(frame, passes, 3.0, mask, seg, -1.0).size(), passes);
    }
    // Even an empty rectangle goes round every permitted pass.
    Matrix2D<bool> mask(50, 50);
    Segment empty = Rect(5, 5, 0, 50);
    EXPECT_EQ(pcMathSKOSegment(frame, 3, 3.0, mask, empty, -1.0), (std::vector<double>{99999, 99999, 99999}));
}

TEST(SigmaClipping, EntryPointsAgreeWithSwappedOutputs) {
    const Matrix2D<double> frame = Sky(64, 48, 3);
    const TStatThresh t{4, 6, 2.5};
    Matrix2D<bool> m1(64, 48), m2(64, 48);
    double mean1 = 0, noise1 = 0, noise2 = 0, mean2 = 0;
    const auto l1 = pcMathSKO(frame, t, m1, mean1, noise1, 1.0);
    const auto l2 = CalcStaticFit(frame, m2, noise2, mean2, t);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(mean1, mean2);
    EXPECT_EQ(noise1, noise2);
    EXPECT_NE(mean1, noise1);
    for (uint64_t i = 0; i < 64 * 48; ++i) ASSERT_EQ(m1.data[i], m2.data[i]);
    EXPECT_NEAR(mean1, 1000.0, 2.0);
    EXPECT_NEAR(noise1, 12.0, 1.0);
}

TEST(SigmaClipping, UnusableInputsLeaveThingsAsTheyWere) {
    // An empty frame: empty list, outputs untouched.
    Matrix2D<double> none(0, 5);
    Matrix2D<bool> mask(0, 5);
    double mean = 7, noise = 8;
    EXPECT_TRUE(pcMathSKO(none, TStatThresh{0, 3, 3.0}, mask, mean, noise, 1.0).empty());
    EXPECT_TRUE(CalcStaticFit(none, mask, noise, mean, TStatThresh{0, 3, 3.0}).empty());
    EXPECT_EQ(mean, 7);
    EXPECT_EQ(noise, 8);

    // A tolerance that is not finite, or no passes: no work, mean and count kept.
    const Matrix2D<double> frame = Sky(20, 20, 4);
    for (const double eps : {kNaN, std::numeric_limits<double>::infinity(), 1e300}) {
        Matrix2D<bool> m(20, 20);
        Segment seg = Rect(0, 20, 0, 20);
        seg.mean = 3;
        seg.count = 4;
        EXPECT_TRUE(pcMathSKOSegment(frame, 5, 3.0, m, seg, eps).empty());
        EXPECT_EQ(seg.sko, 99999.0);
        EXPECT_EQ(seg.mean, 3);
        EXPECT_EQ(seg.count, 4u);
    }
    // A negative pass count is no pass at all, not an endless run.
    Matrix2D<bool> m(20, 20);
    Segment seg = Rect(0, 20, 0, 20);
    double mn = 0, ns = 0;
    EXPECT_TRUE(pcMathSKO(frame, -3, 3.0, m, mn, ns, -1.0, seg).empty());
    EXPECT_EQ(ns, 99999.0);
    EXPECT_TRUE(pcMathSKO(frame, TStatThresh{0, -1, 3.0}, m, mn, ns, -1.0).empty());

    // A rectangle reaching past the frame is cut to it.
    Segment wide = Rect(10, 1000, 15, 1000);
    pcMathSKOSegment(frame, 2, 3.0, m, wide, 1.0);
    EXPECT_LE(wide.count, 10u * 5u);
    EXPECT_GT(wide.count, 0u);

    // Segment lists are left alone.
    Segment withLists = Rect(0, 20, 0, 20);
    withLists.listA = {1, 2};
    withLists.listB = {3};
    pcMathSKOSegment(frame, 3, 3.0, m, withLists, 1.0);
    EXPECT_EQ(withLists.listA, (std::vector<double>{1, 2}));
    EXPECT_EQ(withLists.listB, (std::vector<double>{3}));
}

TEST(SigmaClipping, NaNPixelsSpoilTheSumsButAreNeverMasked) {
    Matrix2D<double> frame = Frame(5, 5, 10.0);
    frame(2, 2) = kNaN;
    Matrix2D<bool> mask(5, 5);
    Segment seg = Rect(0, 5, 0, 5);
    const auto list = pcMathSKOSegment(frame, 4, 3.0, mask, seg, 1.0);
    EXPECT_EQ(list.size(), 1u);  // a NaN difference ends the loop
    EXPECT_TRUE(std::isnan(seg.mean));
    EXPECT_FALSE(mask(2, 2));

    // On a row that the passes of a large rectangle leave out, only the last pass meets it.
    Matrix2D<double> large = Sky(1100, 1000, 5);
    large(601, 333) = kNaN;
    Matrix2D<bool> largeMask(1100, 1000);
    Segment all = Rect(0, 1100, 0, 1000);
    EXPECT_GT(pcMathSKOSegment(large, 5, 3.0, largeMask, all, 1.0).size(), 1u);
    EXPECT_TRUE(std::isnan(all.mean));
    EXPECT_TRUE(std::isnan(all.sko));
    EXPECT_FALSE(largeMask(601, 333));
}

// The same clipping done independently with numpy over the same frame and rectangle:
// a small one, and large ones clipped on every fourth row (a rectangle that ends inside a
// block of rows, and one of a 16-bit frame whose stars stretch the first pass's noise). The
// large ones may differ by the rows left out: within 0.5 % of the noise, and a few pixels
// at the clips' edges.
struct NumpyCase {
    uint64_t rows, cols, r0, r1, c0, c1;
    bool saturated = false;  // stars up to the 16-bit limit on the Sky frame
};

class SigmaClippingNumpy : public ::testing::TestWithParam<NumpyCase> {};

TEST_P(SigmaClippingNumpy, AgreesWithAnIndependentNumpyRun) {
    const NumpyCase t = GetParam();
    Matrix2D<double> frame = Sky(t.rows, t.cols, 5);
    if (t.saturated) {
        std::mt19937 gen(17);
        std::uniform_int_distribution<uint64_t> at(0, t.rows * t.cols - 1);
        for (int star = 0; star < 3000; ++star) {
            const uint64_t i = at(gen);
            for (uint64_t d = 0; d < 9 && i + d < t.rows * t.cols; ++d) frame.data[i + d] = 65535.0 - 3000.0 * double(d);
        }
    }
    orvextest::TempDir dir;
    const std::string raw = dir.file("frame.f64");
    orvextest::WriteAll(raw, std::string(reinterpret_cast<const char*>(frame.data), t.rows * t.cols * sizeof(double)));
    const std::string script = dir.file("clip.py");
    orvextest::WriteAll(script, R"(import sys, numpy as np
rows, cols, r0, r1, c0, c1 = (int(v) for v in sys.argv[2:8])
f = np.fromfile(sys.argv[1], dtype='<f8').reshape(rows, cols)
passes, k, eps = 6, 2.5, 0.01
mask = np.zeros(f.shape, bool)
prev = 99999.0
sub = f[r0:r1, c0:c1]
for p in range(passes):
    use = ~mask[r0:r1, c0:c1] & (sub != 0)
    n = int(use.sum())
    mean = sub[use].mean() if n else 0.0
    s = np.sqrt(((sub[use] - mean) ** 2).sum() / n) if n else 0.0
    noise = s if (n and s != 0) else prev
    if p < passes - 1:
        clip = (sub < mean - k * noise) | (sub > mean + k * noise) | (sub == 0)
        mask[r0:r1, c0:c1] |= clip
    d = abs(noise - prev)
    if not (d > eps and p + 1 < passes):
        break
    prev = noise
print("%.17g %.17g %d %d %d" % (mean, noise, n, int(mask.sum()), p + 1))
)");
    std::string cmd = "/usr/bin/python3 " + script + " " + raw;
    for (uint64_t v : {t.rows, t.cols, t.r0, t.r1, t.c0, t.c1}) cmd += " " + std::to_string(v);
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[256] = {};
    const bool got = fgets(buf, sizeof buf, pipe) != nullptr;
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(got);
    std::istringstream in(buf);
    in.imbue(std::locale::classic());
    double pyMean = 0, pyNoise = 0;
    uint64_t pyCount = 0, pyMasked = 0;
    size_t pyPasses = 0;
    in >> pyMean >> pyNoise >> pyCount >> pyMasked >> pyPasses;

    Matrix2D<bool> mask(t.rows, t.cols);
    Segment seg = Rect(t.r0, t.r1, t.c0, t.c1);
    const auto list = pcMathSKOSegment(frame, 6, 2.5, mask, seg, 0.01);
    const bool sampled = (t.r1 - t.r0) * (t.c1 - t.c0) >= (uint64_t(1) << 20);
    EXPECT_NEAR(seg.mean, pyMean, sampled ? 5e-3 * pyNoise : 1e-9 * pyMean);
    EXPECT_NEAR(seg.sko, std::max(pyNoise, 1.0), sampled ? 5e-3 * pyNoise : 1e-9 * pyNoise);
    const double pixels = double((t.r1 - t.r0) * (t.c1 - t.c0));
    EXPECT_NEAR(double(seg.count), double(pyCount), sampled ? 5e-3 * double(pyCount) : 0.0);
    EXPECT_NEAR(double(CountMasked(mask)), double(pyMasked), sampled ? 1e-3 * pixels : 0.0);
    EXPECT_EQ(list.size(), pyPasses);
    EXPECT_GT(pyMasked, 50u);  // the stars and the zeros really were clipped
}

INSTANTIATE_TEST_SUITE_P(Frames, SigmaClippingNumpy,
                         ::testing::Values(NumpyCase{70, 90, 3, 66, 5, 85}, NumpyCase{1200, 1000, 3, 1190, 5, 990},
                                           NumpyCase{1100, 1024, 0, 1100, 0, 1024, true}));

// Sums made in blocks of rows, on several threads for a large rectangle, give one answer
// run after run: the mask and every figure are the same each time.
TEST(SigmaClipping, LargeRectanglesGiveTheSameResultEveryRun) {
    const Matrix2D<double> frame = Sky(1500, 800, 9);
    Matrix2D<bool> first(1500, 800);
    Segment a = Rect(0, 1500, 0, 800);
    const auto passes = pcMathSKOSegment(frame, 5, 3.0, first, a, -1.0);
    for (int run = 0; run < 4; ++run) {
        Matrix2D<bool> mask(1500, 800);
        Segment b = Rect(0, 1500, 0, 800);
        EXPECT_EQ(pcMathSKOSegment(frame, 5, 3.0, mask, b, -1.0), passes);
        EXPECT_EQ(b.mean, a.mean);
        EXPECT_EQ(b.count, a.count);
        EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), first.data));
    }
}

// The clipping written plainly in the order its sums are defined in: each block of 64
// rows summed in row order, one block after the other, the blocks' sums added in block
// order. The clipping must give these bits exactly, however it shares the work.
struct PlainClip {
    std::vector<double> noises;
    double mean = 0, sko = 0;
    uint64_t count = 0;
    std::vector<std::pair<double, double>> clips;  // each pass's (low, high), where it clipped
};

PlainClip PlainClipping(const Matrix2D<double>& f, uint64_t passes, double k, Matrix2D<bool>& mask, const Segment& s,
                        double eps) {
    PlainClip out;
    out.sko = 99999.0;
    if (!(1.0 + eps > eps) || passes == 0) return out;
    const uint64_t r0 = s.rowBegin, r1 = std::min({s.rowEnd, f.rows, mask.rows});
    const uint64_t c0 = s.colBegin, c1 = std::min({s.colEnd, f.cols, mask.cols});
    const bool empty = r0 >= r1 || c0 >= c1;
    // term(v, used) gives what a pixel adds and whether it counts.
    const auto sums = [&](auto term, double& total, uint64_t& n) {
        total = 0;
        n = 0;
        for (uint64_t b = r0; b < r1; b += 64) {
            double block = 0;
            for (uint64_t r = b; r < std::min(b + 64, r1); ++r)
                for (uint64_t c = c0; c < c1; ++c) {
                    const auto [add, counts] = term(f(r, c), mask(r, c));
                    block += add;
                    n += counts ? 1 : 0;
                }
            total += block;
        }
    };
    double sum = 0;
    uint64_t n = 0;
    if (!empty)
        sums([](double v, bool& used) { return std::pair{!used && v != 0.0 ? v : 0.0, !used && v != 0.0}; }, sum, n);
    double previous = 99999.0;
    for (uint64_t pass = 0;; ++pass) {
        double noise = previous;
        const double mean = empty || n == 0 ? 0.0 : sum / static_cast<double>(n);
        out.mean = mean;
        out.count = empty ? 0 : n;
        if (!empty && n > 0) {
            double squares = 0;
            uint64_t unused = 0;
            sums(
                [mean](double v, bool& used) {
                    return std::pair{!used && v != 0.0 ? (v - mean) * (v - mean) : 0.0, false};
                },
                squares, unused);
            const double root = std::sqrt(squares / static_cast<double>(n));
            if (root != 0.0) noise = root;
        }
        out.sko = noise;
        out.noises.push_back(noise);
        const bool more = std::fabs(noise - previous) > eps && pass + 1 < passes;
        if (!empty && pass + 1 < passes) {
            const double low = mean - k * noise, high = mean + k * noise;
            out.clips.emplace_back(low, high);
            sums(
                [low, high](double v, bool& used) {
                    used = used || v < low || v > high || v == 0.0;
                    return std::pair{used ? 0.0 : v, !used};
                },
                sum, n);
        }
        if (!more) break;
        previous = noise;
    }
    if (out.sko < 1.0) out.sko = 1.0;
    return out;
}

// Sky whose sums round differently in any other order: non-integer noise around a level,
// bright values spread over many decades, zeros of both signs; a few pixels masked.
Matrix2D<double> RoundingSky(uint64_t rows, uint64_t cols, unsigned seed, Matrix2D<bool>& mask) {
    Matrix2D<double> f(rows, cols);
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> sky(-731.3, 47.1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (uint64_t i = 0; i < rows * cols; ++i) {
        const double pick = u(gen);
        if (pick < 0.01)
            f.data[i] = pick < 0.005 ? 0.0 : -0.0;
        else if (pick < 0.05)
            f.data[i] = (pick < 0.03 ? 1.0 : -1.0) * std::exp(u(gen) * 30.0);
        else
            f.data[i] = sky(gen);
    }
    for (uint64_t i = 0; i < mask.rows * mask.cols; ++i) mask.data[i] = u(gen) < 0.03;
    return f;
}

// The skies a frame's statistics meet. Stars and Outliers are Sky and RoundingSky; the
// others are 1000 e- of sky with 12 e- of noise (rounded to whole counts but in FlatFloat
// and Nebulous) and: a gradient of 10 sigmas across the frame; a crowded field of 4,000
// stars per Mpix, up to 30,000 e- high; a nebula 5 sigmas high and hundreds of pixels wide;
// dead (0) and hot (65535) columns and a masked block. HotRows is a smooth float sky (2 e-
// of noise) whose first, middle and last bands of rows are saturated: a centre taken from
// those rows lies hundreds of its sigmas from the mean. AboutZero is a correlation frame's:
// float noise of 5 about 0, with every 97th pixel exactly 0 (missing), so that the clips'
// range holds 0.
enum class SkyKind { Stars, Outliers, FlatFloat, Gradient, Crowded, Nebulous, BadColumns, HotRows, AboutZero };

Matrix2D<double> SkyOf(SkyKind kind, uint64_t rows, uint64_t cols, unsigned seed, Matrix2D<bool>& mask) {
    if (kind == SkyKind::Stars) return Sky(rows, cols, seed);
    if (kind == SkyKind::Outliers) return RoundingSky(rows, cols, seed, mask);
    Matrix2D<double> f(rows, cols);
    if (kind == SkyKind::AboutZero) {
        std::mt19937_64 gen(seed);
        std::normal_distribution<double> noise(0.0, 5.0);
        for (uint64_t i = 0; i < rows * cols; ++i) f.data[i] = i % 97 == 0 ? 0.0 : noise(gen);
        return f;
    }
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, kind == SkyKind::HotRows ? 2.0 : 12.0);
    const bool whole = kind != SkyKind::FlatFloat && kind != SkyKind::Nebulous && kind != SkyKind::HotRows;
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) {
            double v = 1000.0 + noise(gen);
            if (kind == SkyKind::Gradient) v += 80.0 * double(r) / double(rows) + 40.0 * double(c) / double(cols);
            if (kind == SkyKind::Nebulous) {
                const double dr = double(r) - 0.4 * double(rows), dc = double(c) - 0.6 * double(cols);
                v += 60.0 * std::exp(-(dr * dr + dc * dc) / (2 * 250.0 * 250.0)) +
                     30.0 * std::exp(-(dr - dc) * (dr - dc) / (2 * 40.0 * 40.0));
            }
            if (kind == SkyKind::HotRows && (r < 8 || r + 8 >= rows || (r + 8 >= rows / 2 && r < rows / 2 + 8)))
                v += 59000.0;
            f(r, c) = whole ? std::round(v) : v;
        }
    if (kind == SkyKind::Crowded) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const uint64_t stars = rows * cols * 4000 / 1000000;
        for (uint64_t s = 0; s < stars; ++s) {
            const double x = u(gen) * double(cols), y = u(gen) * double(rows);
            const double peak = 30.0 * std::pow(1000.0, u(gen));
            const int64_t x0 = int64_t(x), y0 = int64_t(y);
            for (int64_t r = std::max<int64_t>(y0 - 5, 0); r <= std::min<int64_t>(y0 + 5, int64_t(rows) - 1); ++r)
                for (int64_t c = std::max<int64_t>(x0 - 5, 0); c <= std::min<int64_t>(x0 + 5, int64_t(cols) - 1);
                     ++c) {
                    const double d2 = (double(c) - x) * (double(c) - x) + (double(r) - y) * (double(r) - y);
                    f(uint64_t(r), uint64_t(c)) += std::round(peak * std::exp(-d2 / (2 * 1.5 * 1.5)));
                }
        }
    }
    if (kind == SkyKind::BadColumns) {
        for (uint64_t r = 0; r < rows; ++r) {
            for (uint64_t c = 7; c < cols; c += 61) f(r, c) = 0.0;
            for (uint64_t c = 30; c < cols; c += 89) f(r, c) = 65535.0;
        }
        for (uint64_t r = 100; r < std::min<uint64_t>(300, mask.rows); ++r)
            for (uint64_t c = 200; c < std::min<uint64_t>(260, mask.cols); ++c) mask(r, c) = true;
    }
    return f;
}

// SkyOf with `hidden` of every 10 columns masked too.
Matrix2D<double> SkyWithColumnsHidden(SkyKind kind, uint64_t rows, uint64_t cols, unsigned seed, uint64_t hidden,
                                      Matrix2D<bool>& mask) {
    Matrix2D<double> frame = SkyOf(kind, rows, cols, seed, mask);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c)
            if (c % 10 < hidden) mask(r, c) = true;
    return frame;
}

TEST(SigmaClipping, SumsInTheDefinedOrderToTheBit) {
    struct Case {
        uint64_t rows, cols;          // the frame
        uint64_t maskRows, maskCols;  // the mask (the rectangle is cut to both)
        uint64_t r0, r1, c0, c1;      // the rectangle
        uint64_t passes;
        double k, eps;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, 1, 0, 1, 0, 1, 4, 3.0, -1.0},
        {70, 1, 70, 1, 0, 70, 0, 1, 5, 2.0, -1.0},          // one column
        {300, 7, 300, 7, 0, 300, 0, 7, 5, 2.5, -1.0},       // narrower than a step of columns
        {300, 9, 300, 9, 0, 300, 0, 9, 5, 2.5, -1.0},       // one step and one column
        {257, 33, 257, 33, 0, 257, 1, 26, 6, 2.0, -1.0},     // unaligned columns, one row past 4 blocks
        {63, 40, 63, 40, 0, 63, 0, 40, 3, 3.0, 1e-9},       // less than a block
        {128, 16, 128, 16, 0, 128, 0, 16, 4, 2.0, -1.0},    // two whole blocks
        {461, 17, 461, 17, 3, 461, 2, 17, 6, 2.0, -1.0},    // 7 whole blocks and a part
        {237, 41, 237, 41, 0, 237, 0, 41, 5, 2.5, -1.0},    // 3 whole blocks and a part (a strip sampled)
        {330, 12, 330, 12, 0, 330, 3, 12, 5, 2.0, -1.0},    // 5 whole blocks and a part
        {200, 24, 200, 24, 0, 200, 0, 24, 5, 2.0, -1.0},    // 3 whole blocks and a part, whole steps
        {520, 50, 520, 50, 5, 515, 5, 45, 5, 3.0, 1.0},     // the automatic processing's settings
        {200, 30, 200, 30, 10, 900, 4, 100, 4, 2.5, -1.0},  // a rectangle past the frame
        {200, 30, 150, 20, 0, 200, 0, 30, 4, 2.5, -1.0},    // a mask smaller than the frame
        {200, 30, 200, 30, 80, 80, 0, 30, 3, 3.0, -1.0},    // no rows
        {1000, 1000, 1000, 1000, 0, 1000, 1, 1000, 5, 3.0, 1.0},  // just under a million pixels: every row
    };
    unsigned seed = 11;
    for (const Case& t : cases) {
        const std::string where = std::to_string(t.rows) + "x" + std::to_string(t.cols) + " rows " +
                                  std::to_string(t.r0) + ".." + std::to_string(t.r1) + " columns " +
                                  std::to_string(t.c0) + ".." + std::to_string(t.c1);
        Matrix2D<bool> plainMask(t.maskRows, t.maskCols);
        const Matrix2D<double> frame = RoundingSky(t.rows, t.cols, ++seed, plainMask);
        Matrix2D<bool> mask = plainMask;
        const Segment seg0 = Rect(t.r0, t.r1, t.c0, t.c1);
        const PlainClip plain = PlainClipping(frame, t.passes, t.k, plainMask, seg0, t.eps);
        Segment seg = seg0;
        const std::vector<double> noises = pcMathSKOSegment(frame, t.passes, t.k, mask, seg, t.eps);

        ASSERT_EQ(noises.size(), plain.noises.size()) << where;
        for (size_t i = 0; i < noises.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(noises[i]), std::bit_cast<uint64_t>(plain.noises[i]))
                << where << " pass " << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(seg.mean), std::bit_cast<uint64_t>(plain.mean)) << where;
        EXPECT_EQ(std::bit_cast<uint64_t>(seg.sko), std::bit_cast<uint64_t>(plain.sko)) << where;
        EXPECT_EQ(seg.count, plain.count) << where;
        EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), plainMask.data)) << where;
        if (t.r0 < t.r1) {
            EXPECT_GT(plain.noises.size(), 1u) << where;  // clipping ran
        }
    }
}

// Large rectangles are clipped on every fourth row, the last pass counting and masking on
// every row: on skies of stars, gradients, nebulae, crowded fields and bad columns, integer
// and float, large and just large enough, and with most of the columns masked (so few of
// the sampled pixels count that every row's figures are summed, or just enough that they
// are not), each pass as the plain sweeps of every row give it within 2 % (the first
// pass's noise, which a few bright pixels make, differs most), the result within 0.5 % of
// the noise (1 % in a crowded field) and the mask but for a few pixels at the clips' edges.
// On sky whose outliers span thirty decades the noise is theirs, and the rows left out move
// it by up to 10 % in a pass, the last one (also on the sampled rows) included.
TEST(SigmaClipping, LargeRectanglesOnSampledRowsGiveThePlainFigures) {
    struct Case {
        const char* name;
        SkyKind kind;
        uint64_t rows, cols;  // the frame
        uint64_t r0, r1, c0, c1, passes;
        double k, eps;
        double masked;        // at least this share of the rectangle is clipped
        uint64_t hidden = 0;  // of every 10 columns, this many masked before the clipping
    } cases[] = {
        {"sky, every pass", SkyKind::Stars, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, -1.0, 0.003},
        {"sky, the processing's settings", SkyKind::Stars, 1100, 1000, 1, 1099, 3, 998, 5, 3.0, 1.0, 0.003},
        {"outliers over decades, every pass", SkyKind::Outliers, 1100, 1000, 0, 1100, 0, 1000, 8, 2.5, -1.0, 0.003},
        {"outliers over decades, two passes", SkyKind::Outliers, 1100, 1000, 2, 1100, 1, 999, 2, 2.0, -1.0, 0.003},
        {"flat float sky", SkyKind::FlatFloat, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.002},
        {"nebula, float", SkyKind::Nebulous, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.002},
        {"bad columns, a masked block", SkyKind::BadColumns, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.02},
        {"crowded field", SkyKind::Crowded, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.01},
        {"a strip's shape, crowded", SkyKind::Crowded, 300, 4096, 10, 290, 0, 4096, 5, 3.0, 1.0, 0.01},
        {"just large enough, gradient", SkyKind::Gradient, 1100, 1100, 30, 1060, 20, 1080, 5, 3.0, 1.0, 0.0},
        {"a frame of 1024 pixels less its border", SkyKind::Stars, 1024, 1024, 5, 1019, 5, 1019, 5, 3.0, 1.0, 0.003},
        {"a million pixels, crowded", SkyKind::Crowded, 1000, 1000, 0, 1000, 0, 1000, 5, 3.0, 1.0, 0.01},
        {"saturated bands of rows", SkyKind::HotRows, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, -1.0, 0.02},
        {"a strip's shape, float", SkyKind::FlatFloat, 300, 4096, 10, 290, 0, 4096, 5, 3.0, 1.0, 0.002},
        {"a correlation frame's sky, about 0", SkyKind::AboutZero, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.01},
        {"few pixels left: every row summed", SkyKind::Stars, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.0002,
         8},
        {"just enough pixels left, gradient", SkyKind::Gradient, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.0,
         7},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Matrix2D<bool> plainMask(t.rows, t.cols);
        const Matrix2D<double> frame = SkyWithColumnsHidden(t.kind, t.rows, t.cols, 7, t.hidden, plainMask);
        Matrix2D<bool> mask = plainMask;
        const uint64_t maskedBefore = CountMasked(plainMask);
        const Segment seg0 = Rect(t.r0, t.r1, t.c0, t.c1);
        const PlainClip plain = PlainClipping(frame, t.passes, t.k, plainMask, seg0, t.eps);
        Segment seg = seg0;
        const std::vector<double> noises = pcMathSKOSegment(frame, t.passes, t.k, mask, seg, t.eps);
        const bool outliers = t.kind == SkyKind::Outliers;
        ASSERT_EQ(noises.size(), plain.noises.size());
        for (size_t i = 0; i < noises.size(); ++i)
            EXPECT_NEAR(noises[i], plain.noises[i], (outliers ? 0.1 : 0.02) * plain.noises[i]) << "pass " << i;
        // A crowded field's star wings below the clip are sampled on a quarter of the rows.
        const double within = outliers ? 0.05 : t.kind == SkyKind::Crowded ? 0.01 : 0.005;
        EXPECT_NEAR(seg.mean, plain.mean, within * plain.sko);
        EXPECT_NEAR(seg.sko, plain.sko, (outliers ? 0.1 : within) * plain.sko);
        const double pixels = double((t.r1 - t.r0) * (t.c1 - t.c0));
        EXPECT_NEAR(double(seg.count), double(plain.count), within * double(plain.count));
        uint64_t differ = 0;
        for (uint64_t i = 0; i < mask.size(); ++i) differ += mask.data[i] != plainMask.data[i];
        EXPECT_LE(double(differ), 1e-3 * pixels);
        EXPECT_GE(CountMasked(plainMask) - maskedBefore, uint64_t(t.masked * pixels));  // the clips took something
    }
}

// A large rectangle's clipping written out in sweeps of its own: the passes on every
// fourth row as PlainClipping makes them, then a sweep of every row counting what the clips
// of those passes leave, and a sweep masking what the last clip takes. The clipping's one
// sweep of every row must give that count and mask exactly; its mean and noise are those of
// the last pass on the sampled rows, whose sweeps sum the squares about a centre near the
// mean, to the rounding of sums of a quarter of a million terms. The figures of every row
// (the mean and noise of what the count counts) stay within 1 % of the noise of them.
TEST(SigmaClipping, LastPassOfASampledClippingIsThatOfSeparateSweeps) {
    struct Case {
        const char* name;
        SkyKind kind;
        uint64_t rows, cols;  // the frame
        uint64_t r0, r1, c0, c1, passes;
        double k, eps;
        double masked;  // more than this share of the rectangle ends masked
    } cases[] = {
        {"sky, the processing's settings", SkyKind::Stars, 1100, 1000, 5, 1095, 5, 995, 5, 3.0, 1.0, 0.003},
        {"sky, the pass limit ends it", SkyKind::Stars, 1100, 1000, 0, 1100, 0, 1000, 3, 3.0, -1.0, 0.003},
        {"sky, converged before the limit", SkyKind::Stars, 1100, 1000, 0, 1061, 2, 1000, 9, 2.5, 0.5, 0.003},
        {"outliers over decades, masked pixels", SkyKind::Outliers, 1100, 1000, 2, 1100, 1, 999, 6, 2.5, -1.0,
         0.003},
        {"outliers over decades, two passes", SkyKind::Outliers, 1100, 1000, 0, 1100, 0, 1000, 2, 2.0, -1.0, 0.003},
        {"outliers over decades, converged", SkyKind::Outliers, 1100, 1000, 0, 1100, 0, 1000, 9, 3.0, 1.0, 0.003},
        {"flat float sky", SkyKind::FlatFloat, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.002},
        {"nebula, float, every pass", SkyKind::Nebulous, 1100, 1000, 0, 1100, 0, 1000, 6, 2.5, -1.0, 0.002},
        {"bad columns, a masked block", SkyKind::BadColumns, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, 1.0, 0.02},
        {"a strip's shape, crowded", SkyKind::Crowded, 300, 4096, 10, 290, 0, 4096, 5, 3.0, 1.0, 0.01},
        {"just large enough, gradient", SkyKind::Gradient, 1100, 1100, 30, 1060, 20, 1080, 5, 3.0, 1.0, 0.0},
        {"a frame of 1024 pixels less its border", SkyKind::Stars, 1024, 1024, 5, 1019, 5, 1019, 5, 3.0, 1.0, 0.003},
        {"a million pixels, gradient", SkyKind::Gradient, 1000, 1000, 0, 1000, 0, 1000, 5, 3.0, 1.0, 0.0},
        {"saturated bands of rows", SkyKind::HotRows, 1100, 1000, 0, 1100, 0, 1000, 5, 3.0, -1.0, 0.02},
        {"about 0, zeros", SkyKind::AboutZero, 1100, 1000, 3, 1097, 1, 999, 5, 3.0, -1.0, 0.01},
        // Seven blocks and a part: the last four blocks have rows of four lanes, then of three.
        {"outliers, blocks of four and three lanes", SkyKind::Outliers, 470, 2300, 1, 469, 1, 2298, 5, 3.0, 1.0,
         0.003},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const uint64_t cols = t.cols;
        Matrix2D<bool> mask(t.rows, t.cols);
        const Matrix2D<double> frame = SkyOf(t.kind, t.rows, t.cols, 23, mask);
        Matrix2D<bool> expectedMask = mask;

        // The passes on rows r0, r0 + 4, ... of the rectangle.
        const uint64_t sampledRows = (t.r1 - t.r0 + 3) / 4;
        Matrix2D<double> rowsOf(sampledRows, cols);
        Matrix2D<bool> rowsMask(sampledRows, cols);
        for (uint64_t i = 0; i < sampledRows; ++i)
            for (uint64_t c = 0; c < cols; ++c) {
                rowsOf(i, c) = frame(t.r0 + 4 * i, c);
                rowsMask(i, c) = mask(t.r0 + 4 * i, c);
            }
        const PlainClip passes =
            PlainClipping(rowsOf, t.passes, t.k, rowsMask, Rect(0, sampledRows, t.c0, t.c1), t.eps);
        ASSERT_GE(passes.noises.size(), 2u);
        // The passes masked what they clipped on their rows; the sweeps of every row see it.
        for (uint64_t i = 0; i < sampledRows; ++i)
            for (uint64_t c = 0; c < cols; ++c) expectedMask(t.r0 + 4 * i, c) = rowsMask(i, c);
        // When the last pass clipped, its clip only masks; the others' common range counts.
        const bool lastClipped = passes.clips.size() == passes.noises.size();
        const size_t counted = passes.clips.size() - (lastClipped ? 1 : 0);
        double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < counted; ++i) {
            low = std::max(low, passes.clips[i].first);
            high = std::min(high, passes.clips[i].second);
        }
        // A sweep of every row: blocks of 64 rows, each summed in row order, the blocks'
        // sums added in block order; term(r, c) gives what a pixel adds.
        const auto sweep = [&](auto&& term) {
            double total = 0;
            for (uint64_t b = t.r0; b < t.r1; b += 64) {
                double block = 0;
                for (uint64_t r = b; r < std::min(b + 64, t.r1); ++r)
                    for (uint64_t c = t.c0; c < t.c1; ++c) block += term(r, c);
                total += block;
            }
            return total;
        };
        uint64_t n = 0;
        const double sum = sweep([&](uint64_t r, uint64_t c) {
            const double v = frame(r, c);
            const bool counts = !expectedMask(r, c) && !(v < low) && !(v > high) && v != 0.0;
            expectedMask(r, c) = !counts;
            n += counts;
            return counts ? v : 0.0;
        });
        ASSERT_GT(n, 0u);
        const double mean = sum / double(n);
        const double squares = sweep([&](uint64_t r, uint64_t c) {
            const double d = frame(r, c) - mean;
            return expectedMask(r, c) ? 0.0 : d * d;
        });
        const double noise = std::max(std::sqrt(squares / double(n)), 1.0);
        if (lastClipped)
            sweep([&](uint64_t r, uint64_t c) {
                const double v = frame(r, c);
                if (v < passes.clips.back().first || v > passes.clips.back().second) expectedMask(r, c) = true;
                return 0.0;
            });

        Segment seg = Rect(t.r0, t.r1, t.c0, t.c1);
        const std::vector<double> noises = pcMathSKOSegment(frame, t.passes, t.k, mask, seg, t.eps);
        ASSERT_EQ(noises.size(), passes.noises.size());
        for (size_t i = 0; i < noises.size(); ++i)
            EXPECT_NEAR(noises[i], passes.noises[i], 1e-10 * passes.noises[i]) << "pass " << i;
        EXPECT_NEAR(seg.mean, passes.mean, 1e-10 * passes.sko);
        EXPECT_NEAR(seg.sko, passes.sko, 1e-10 * passes.sko);
        EXPECT_EQ(noises.back(), seg.sko);
        EXPECT_EQ(seg.count, n);
        // The outliers' noise is theirs, and the rows left out move it (see above).
        const double within = t.kind == SkyKind::Outliers ? 0.05 : 0.01;
        EXPECT_NEAR(seg.mean, mean, within * noise);
        EXPECT_NEAR(seg.sko, noise, within * noise);
        uint64_t differ = 0;
        for (uint64_t i = 0; i < mask.size(); ++i) differ += mask.data[i] != expectedMask.data[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(CountMasked(mask), uint64_t(t.masked * double((t.r1 - t.r0) * (t.c1 - t.c0))));
    }
}

// Rectangles large enough for their blocks to go to several threads, a strip's sampled
// rows among them (five blocks: a run of four and one of one): with 1, 2, 3, 4 and 8
// threads the figures and the mask are the same bits. Those too small to be sampled match
// the plain sums in block order too.
TEST(SigmaClipping, BlocksSharedByAnyNumberOfThreadsGiveTheSameBits) {
    struct Case {
        const char* name;
        uint64_t rows, cols;  // the frame
        uint64_t r0, r1, c0, c1, passes;
        double eps;
        bool nan;          // a NaN pixel in the rectangle
        bool maskedRows;   // rows masked whole
    } cases[] = {
        {"5 blocks and a part, masked rows", 330, 1000, 0, 330, 0, 1000, 6, -1.0, false, true},
        {"9 blocks and a part, unaligned columns", 590, 1500, 1, 589, 3, 1498, 5, 1.0, false, false},
        {"a NaN", 400, 900, 0, 399, 0, 900, 5, -1.0, true, false},
        {"sampled: 5 blocks of sampled rows, 17 of every row", 1100, 1030, 3, 1090, 1, 1029, 5, 1.0, false, true},
        {"sampled, every pass", 1030, 1040, 0, 1030, 0, 1040, 7, -1.0, false, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Matrix2D<bool> startMask(t.rows, t.cols);
        Matrix2D<double> frame = RoundingSky(t.rows, t.cols, 31, startMask);
        if (t.nan) frame((t.r0 + t.r1) / 2, (t.c0 + t.c1) / 2 + 1) = kNaN;
        if (t.maskedRows)
            for (uint64_t r = t.r0 + 70; r < t.r0 + 75; ++r)
                for (uint64_t c = 0; c < t.cols; ++c) startMask(r, c) = true;
        const bool sampled = t.r1 - t.r0 >= 256 && (t.r1 - t.r0) * (t.c1 - t.c0) >= (uint64_t(1) << 20);
        std::vector<double> first;
        Segment one;
        Matrix2D<bool> firstMask;
        for (const int threads : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ForceWorkerThreads(threads);
            Matrix2D<bool> mask = startMask;
            Segment seg = Rect(t.r0, t.r1, t.c0, t.c1);
            const std::vector<double> noises = pcMathSKOSegment(frame, t.passes, 3.0, mask, seg, t.eps);
            ForceWorkerThreads(0);
            if (threads == 1) {
                first = noises;
                one = seg;
                firstMask = mask;
                if (!t.nan) {
                    EXPECT_GT(noises.size(), 1u);  // a NaN noise ends the passes
                }
                if (!sampled) {
                    Matrix2D<bool> plainMask = startMask;
                    const PlainClip plain = PlainClipping(frame, t.passes, 3.0, plainMask, seg, t.eps);
                    ASSERT_EQ(noises.size(), plain.noises.size());
                    for (size_t i = 0; i < noises.size(); ++i)
                        EXPECT_EQ(std::bit_cast<uint64_t>(noises[i]), std::bit_cast<uint64_t>(plain.noises[i]))
                            << "pass " << i;
                    EXPECT_EQ(std::bit_cast<uint64_t>(seg.mean), std::bit_cast<uint64_t>(plain.mean));
                    EXPECT_EQ(seg.count, plain.count);
                    EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), plainMask.data));
                }
                if (t.nan) {
                    EXPECT_TRUE(std::isnan(seg.mean));
                } else {
                    EXPECT_GT(CountMasked(mask), CountMasked(startMask));  // the clips masked
                }
                continue;
            }
            ASSERT_EQ(noises.size(), first.size());
            for (size_t i = 0; i < noises.size(); ++i)
                EXPECT_EQ(std::bit_cast<uint64_t>(noises[i]), std::bit_cast<uint64_t>(first[i])) << "pass " << i;
            EXPECT_EQ(std::bit_cast<uint64_t>(seg.mean), std::bit_cast<uint64_t>(one.mean));
            EXPECT_EQ(std::bit_cast<uint64_t>(seg.sko), std::bit_cast<uint64_t>(one.sko));
            EXPECT_EQ(seg.count, one.count);
            EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), firstMask.data));
        }
    }
}

// A finite frame whose mask the caller drops: the statistics are CalcStaticFit's to the bit,
// and the mask holds only pixels CalcStaticFit's holds. A large rectangle leaves out the
// sweep of every row that ends its sampled passes, whose clips then miss pixels of the rows
// left out; one too small to be sampled, or so masked that every row is summed, is clipped
// as CalcStaticFit clips it, mask and all.
TEST(SigmaClipping, AFiniteFramesFiguresWithoutCompletingTheMask) {
    struct Case {
        const char* name;
        SkyKind kind;
        uint64_t rows, cols;
        TStatThresh thresh;
        uint64_t hidden;     // of every 10 columns, this many masked before the clipping
        bool maskCompleted;  // the mask is CalcStaticFit's
    } cases[] = {
        {"a strip's shape, crowded", SkyKind::Crowded, 300, 4096, {5, 5, 3.0}, 0, false},
        {"stars, the processing's settings", SkyKind::Stars, 1100, 1000, {5, 5, 3.0}, 0, false},
        {"a correlation frame's sky, about 0", SkyKind::AboutZero, 1100, 1000, {5, 5, 3.0}, 0, false},
        {"bad columns, a masked block", SkyKind::BadColumns, 1100, 1000, {5, 5, 3.0}, 0, false},
        {"too small to be sampled", SkyKind::Stars, 250, 1000, {5, 5, 3.0}, 0, true},
        {"few pixels left: every row summed", SkyKind::Stars, 1100, 1000, {5, 5, 3.0}, 8, true},
        {"one pass", SkyKind::Gradient, 1100, 1000, {5, 1, 3.0}, 0, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Matrix2D<bool> startMask(t.rows, t.cols);
        const Matrix2D<double> frame = SkyWithColumnsHidden(t.kind, t.rows, t.cols, 11, t.hidden, startMask);
        Matrix2D<bool> completed = startMask, left = startMask;
        double noise = 0, mean = 0, leftNoise = 0, leftMean = 0;
        const std::vector<double> passes = CalcStaticFit(frame, completed, noise, mean, t.thresh);
        const std::vector<double> leftPasses = CalcStaticFitOfFinite(frame, left, leftNoise, leftMean, t.thresh);
        ASSERT_EQ(leftPasses.size(), passes.size());
        for (size_t i = 0; i < passes.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(leftPasses[i]), std::bit_cast<uint64_t>(passes[i])) << "pass " << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(leftNoise), std::bit_cast<uint64_t>(noise));
        EXPECT_EQ(std::bit_cast<uint64_t>(leftMean), std::bit_cast<uint64_t>(mean));
        uint64_t extra = 0, missed = 0;
        for (uint64_t i = 0; i < left.size(); ++i) {
            extra += left.data[i] && !completed.data[i];
            missed += completed.data[i] && !left.data[i];
        }
        EXPECT_EQ(extra, 0u);
        if (t.maskCompleted)
            EXPECT_EQ(missed, 0u);
        else
            EXPECT_GT(missed, 0u);
    }
}

// CalcStaticFit with its last sweep made a row at a time by the caller: noise, mean and
// passes are CalcStaticFit's from the start, and the mask is after Finish, whichever rows
// the caller made (none, some in any order, all, rows outside the rectangle too) and on
// however many threads. A NaN on a row the sampled passes leave out is found by Finish,
// which gives CalcStaticFit's NaN figures; a rectangle too small to be sampled, or so masked
// that every row is summed, has its figures and mask at once.
TEST(SigmaClipping, TheLastSweepMadeRowByRowGivesCalcStaticFit) {
    struct Case {
        const char* name;
        SkyKind kind;
        uint64_t rows, cols, hidden;
        bool nan, deferred;  // a NaN on an unsampled row; a last sweep left to the rows
    } cases[] = {
        {"a strip's shape, crowded", SkyKind::Crowded, 300, 4096, 0, false, true},
        {"a correlation frame's sky, about 0", SkyKind::AboutZero, 1100, 1000, 0, false, true},
        {"bad columns, a masked block", SkyKind::BadColumns, 1100, 1000, 0, false, true},
        {"a NaN on a row the passes leave out", SkyKind::Stars, 1100, 1000, 0, true, true},
        {"too small to be sampled", SkyKind::Stars, 250, 1000, 0, false, false},
        {"few pixels left: every row summed", SkyKind::Stars, 1100, 1000, 8, false, false},
    };
    const TStatThresh thresh{5, 5, 3.0};
    const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    for (const Case& t : cases) {
        Matrix2D<bool> startMask(t.rows, t.cols);
        Matrix2D<double> frame = SkyWithColumnsHidden(t.kind, t.rows, t.cols, 13, t.hidden, startMask);
        if (t.nan) frame(5 + 4 * 50 + 2, 300) = kNaN;
        Matrix2D<bool> want = startMask;
        double noise = 0, mean = 0;
        const std::vector<double> passes = CalcStaticFit(frame, want, noise, mean, thresh);
        // The rows made before Finish: none, every third backwards with some outside, all
        // on four threads.
        for (int made = 0; made < 3; ++made) {
            SCOPED_TRACE(std::string(t.name) + (made == 0 ? ", no rows" : made == 1 ? ", some rows" : ", all rows"));
            Matrix2D<bool> mask = startMask;
            StaticFitByRows fit(frame, mask, thresh);
            if (!t.nan) {
                EXPECT_TRUE(same(fit.noise, noise) && same(fit.mean, mean));
                ASSERT_EQ(fit.passes.size(), passes.size());
                for (size_t i = 0; i < passes.size(); ++i) EXPECT_TRUE(same(fit.passes[i], passes[i])) << i;
            }
            // The mask waits for its last sweep.
            EXPECT_EQ(std::equal(mask.data, mask.data + mask.size(), want.data), !t.deferred);
            if (made == 1)
                for (int64_t r = int64_t(t.rows) + 2; r >= 0; r -= 3) fit.Row(uint64_t(r));
            if (made == 2) {
                ForceWorkerThreads(4);
                ParallelFor(t.rows, 4, [&](uint64_t r) { fit.Row(r); });
                ForceWorkerThreads(0);
            }
            EXPECT_EQ(fit.Finish(), !t.nan);
            EXPECT_TRUE(same(fit.noise, noise) && same(fit.mean, mean)) << fit.noise << " " << noise;
            ASSERT_EQ(fit.passes.size(), passes.size());
            for (size_t i = 0; i < passes.size(); ++i) EXPECT_TRUE(same(fit.passes[i], passes[i])) << i;
            EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), want.data));
            if (t.nan) {
                EXPECT_TRUE(std::isnan(noise) && std::isnan(mean));
            }
        }
    }
}

TEST(ArrayClipping, EdgeCasesOfThePlainArrayForm) {
    double mean = 5, noise = 5;
    const double values[] = {1, 2, 3, 4};
    pcMathSKO(2, 2, values, 0, 3.0, 1.0, mean, noise);
    EXPECT_EQ(mean, 5);  // not written
    EXPECT_EQ(noise, -1);
    pcMathSKO(2, 2, values, 3, 3.0, 1000.0, mean, noise);
    EXPECT_EQ(mean, 5);
    EXPECT_EQ(noise, -1);
    pcMathSKO(0, 4, values, 3, 3.0, 1.0, mean, noise);
    EXPECT_TRUE(std::isnan(mean));
    EXPECT_TRUE(std::isnan(noise));

    // Zeros count here, and a noise of 0 stays 0.
    const double flat[] = {0, 0, 0};
    pcMathSKO(3, 1, flat, 3, 3.0, 1.0, mean, noise);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(noise, 0);

    const double outlier[] = {10, 11, 9, 10, 10, 11, 9, 10, 10, 500};
    pcMathSKO(10, 1, outlier, 5, 2.0, 1e-6, mean, noise);
    EXPECT_DOUBLE_EQ(mean, 10.0);
    EXPECT_NEAR(noise, std::sqrt(4.0 / 9.0), 1e-12);
}

TEST(ArrayClipping, LowerHalfNoise) {
    struct Case {
        std::vector<double> row;
        double mean, noise;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 2.5, std::sqrt(1.25)},
        {{1, 2, 3, 10}, 4.0, std::sqrt(14.0 / 3.0)},
        {{5, 5, 5}, 5.0, 0.0},  // nothing below the mean
    };
    for (const Case& c : cases) {
        Matrix2D<double> frame(1, c.row.size());
        for (size_t i = 0; i < c.row.size(); ++i) frame.data[i] = c.row[i];
        double noise = -7, mean = -7;
        CalcStaticFit_method2(frame, noise, mean);
        EXPECT_DOUBLE_EQ(mean, c.mean);
        EXPECT_NEAR(noise, c.noise, 1e-12);
    }
    // The clipped noise of the second frame, for contrast.
    Matrix2D<double> frame(1, 4);
    const double v[] = {1, 2, 3, 10};
    for (int i = 0; i < 4; ++i) frame.data[i] = v[i];
    Matrix2D<bool> mask(1, 4);
    double mean = 0, noise = 0;
    pcMathSKO(frame, TStatThresh{0, 5, 3.0}, mask, mean, noise, 1.0);
    EXPECT_NEAR(noise, std::sqrt(12.5), 1e-12);
}

TEST(ArrayClipping, MaskedHelpersAndBlanking) {
    const double v[] = {1, 2, 3, 100};
    bool mask[] = {false, false, false, true};
    uint64_t count = 0;
    EXPECT_DOUBLE_EQ(CalculateAverage(4, v, mask, count), 2.0);
    EXPECT_EQ(count, 3u);
    EXPECT_DOUBLE_EQ(CalculateSKO(4, v, mask, count, 2.0), std::sqrt(2.0 / 3.0));
    bool all[] = {true, true, true, true};
    EXPECT_TRUE(std::isnan(CalculateAverage(4, v, all, count)));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::isnan(CalculateAverage(0, v, mask, count)));

    bool m[] = {false, true, false, false};
    BlankARR(4, v, m, 2, 3);
    EXPECT_TRUE(m[0]);
    EXPECT_TRUE(m[1]);  // kept, never cleared
    EXPECT_FALSE(m[2]);
    EXPECT_TRUE(m[3]);

    Matrix2D<double> frame(2, 2);
    frame.data[0] = -1;
    frame.data[1] = 0;
    frame.data[2] = 5;
    frame.data[3] = 9;
    BlankMin(frame, 0, 42);
    EXPECT_EQ(frame.data[0], 42);
    EXPECT_EQ(frame.data[1], 0);
    BlankMax(frame, 5, -3);
    EXPECT_EQ(frame.data[2], 5);
    EXPECT_EQ(frame.data[3], -3);
    EXPECT_EQ(frame.data[0], -3);  // 42 is above 5 now
}
