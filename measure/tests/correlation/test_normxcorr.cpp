// Normalised cross-correlation: against skimage.feature.match_template and direct sums, the
// local-sum building blocks, and the part-by-part forms against the one-grid result.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/NormXCorr.h"

namespace {

// Builds frames and pixel-list templates from fixed seeds, runs the correlation functions on them
// and compares the output with references worked out from the same data. One reference comes from
// a Python process, which gets the frame and the dense template as files of doubles and returns
// its match map and spectrum figures in one file. Others are loops over the template's pixels,
// reading the frame through a padded or wrapped index. The variables rms, dc and inv are reused
// between calls, so a check on them must directly follow the call it concerns. The spectrum tests
// make their FFTW plans first and destroy them last.
Matrix2D<double> RandomFrame(uint64_t rows, uint64_t cols, unsigned seed, double lo = 0,
                             double hi = 200) {
    Matrix2D<double> m(rows, cols);
    std::mt19937_64 gen(seed);
    // The standard fixes the engine's sequence but not how this distribution maps it to doubles,
    // so one seed can give other values with another standard library. Expected results are
    // therefore calculated from the frame, not written down as constants.
    std::uniform_real_distribution<double> d(lo, hi);
    for (uint64_t k = 0; k < m.size(); ++k) m.data[k] = d(gen);
    return m;
}

// A W x H template of random values; skip(x, y) leaves holes.
template <typename Skip>
TParamNumericallyModel Template(int W, int H, double cx, double cy, unsigned seed, Skip skip) {
    TParamNumericallyModel t;
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-3, 12);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The value is drawn before the hole test, so a pixel's value depends on the seed and
            // its position only, not on which other pixels are left out.
            const double v = d(gen);
            if (skip(x, y)) continue;
            pixel p;
            p.x = x;
            p.y = y;
            p.A = v;
            t.Pixels.push_back(p);
        }
    t.Xc = cx;
    t.Yc = cy;
    return t;
}

// The centre comes from integer division, so it is a whole number for even sides too: side 5 gives
// 2, side 4 gives 1 and side 2 gives 0.
TParamNumericallyModel Full(int W, int H, unsigned seed) {
    return Template(W, H, (W - 1) / 2, (H - 1) / 2, seed, [](int, int) { return false; });
}

// Spreads the pixel list over a dense row-major grid of H rows and W columns, where holes stay 0.
// Pixel coordinates must lie inside W x H, because they index the vector directly.
std::vector<double> Box(const TParamNumericallyModel& t, int W, int H) {
    std::vector<double> b(W * H, 0.0);
    for (const pixel& p : t.Pixels) b[p.y * W + p.x] = p.A;
    return b;
}

// match_template with the padded input and the pad value, and the root mean square of the
// real parts of the template's spectrum (as it is and with its mean taken off) on the
// (R + H - 1) x (C + W - 1) grid, its centre moved to the origin.
const char* kMatch = R"PY(
import sys, numpy as np
from skimage.feature import match_template
R, C, H, W, cy, cx = (int(v) for v in sys.argv[1:7])
pad = float(sys.argv[7])
f = np.fromfile(sys.argv[8]).reshape(R, C)
t = np.fromfile(sys.argv[9]).reshape(H, W)
m = match_template(f, t, pad_input=True, mode='constant', constant_values=pad)
def rms(v):
    g = np.zeros((R + H - 1, C + W - 1))
    g[:H, :W] = v
    g = np.roll(g, (-cy, -cx), axis=(0, 1))
    return np.sqrt(np.mean(np.fft.fft2(g).real ** 2))
np.concatenate([m.ravel(), [rms(t), rms(t - t.mean())]]).tofile(sys.argv[10])
)PY";

// The reference figures of one MatchTemplate call. The match map is row-major with one value per
// frame pixel; it stays empty when the script's output has the wrong length, and the size check in
// Worst then fails too.
struct Skimage {
    std::vector<double> match;
    double rmsPlain = 0, rmsZeroMean = 0;
};

Skimage MatchTemplate(const Matrix2D<double>& f, const TParamNumericallyModel& t, int W, int H,
                      double pad) {
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("f.bin"), std::vector<double>(f.data, f.data + f.size()));
    orvextest::WriteDoubles(dir.file("t.bin"), Box(t, W, H));
    const int rc = orvextest::RunPython(
        {"-W", "ignore", "-c", kMatch, std::to_string(f.rows), std::to_string(f.cols),
         std::to_string(H), std::to_string(W), std::to_string(int(t.Yc)), std::to_string(int(t.Xc)),
         std::to_string(pad), dir.file("f.bin"), dir.file("t.bin"), dir.file("out.bin")});
    EXPECT_EQ(rc, 0);
    std::vector<double> all = orvextest::ReadDoubles(dir.file("out.bin"));
    Skimage s;
    // The script writes one value per frame pixel and two root mean squares: a 21 x 26 frame gives
    // 546 + 2 = 548. EXPECT_EQ on the exit code does not stop the function, so this test also
    // keeps the reads from the end off a short vector.
    if (all.size() != f.size() + 2) {
        ADD_FAILURE() << "skimage gave " << all.size() << " values";
        return s;
    }
    // The two figures are taken off from the back, so they come out in the reverse of the order
    // the script wrote them: zero-mean first, then plain. What is left is the match map alone.
    s.rmsZeroMean = all.back();
    all.pop_back();
    s.rmsPlain = all.back();
    all.pop_back();
    s.match = std::move(all);
    return s;
}

// Largest absolute difference over the elements both have. A size mismatch is recorded as a
// failure without stopping the test, and the loop then covers only the shorter length, so it
// cannot read past either end.
double Worst(const std::vector<double>& a, const Matrix2D<double>& b) {
    EXPECT_EQ(a.size(), b.size());
    double w = 0;
    for (size_t k = 0; k < std::min<size_t>(a.size(), b.size()); ++k) w = std::max(w, std::fabs(a[k] - b.data[k]));
    return w;
}

double Worst(const Matrix2D<double>& a, const Matrix2D<double>& b) {
    return Worst(std::vector<double>(a.data, a.data + a.size()), b);
}

// Frame value with the pad value outside.
double At(const Matrix2D<double>& f, int64_t r, int64_t c, double pad) {
    // Row and column are signed so that windows reaching over the top or left edge can ask for -1
    // and below. The frame's unsigned sizes are cast to keep the comparison signed.
    if (r < 0 || c < 0 || r >= int64_t(f.rows) || c >= int64_t(f.cols)) return pad;
    return f(uint64_t(r), uint64_t(c));
}

}  // namespace

TEST(NormXCorr, TemplateOnAFlatBackgroundGivesOneUnderItsCentre) {
    const TParamNumericallyModel t = Full(5, 5, 3);
    Matrix2D<double> frame(30, 34);
    for (uint64_t k = 0; k < frame.size(); ++k) frame.data[k] = 40;
    const int r0 = 9, c0 = 13;
    // The template is laid on the background with its corner at (9, 13), which puts its centre
    // pixel (2, 2) at row 11, column 15. The window there is the template plus a constant, and a
    // constant does not change the coefficient, so 1 is expected.
    for (const pixel& p : t.Pixels) frame(r0 + p.y, c0 + p.x) = 40 + p.A;
    Matrix2D<double> raw;
    double rms = 0, dc = 0, inv = 0;
    const Matrix2D<double> a = normxcorr2(frame, t);
    // The pad equals the background, so the border continues the flat area and adds no edge of its
    // own.
    const Matrix2D<double> b = corr2(frame, t, raw, 40, rms, dc, inv);
    EXPECT_NEAR(a(r0 + 2, c0 + 2), 1.0, 1e-9);
    EXPECT_NEAR(b(r0 + 2, c0 + 2), 1.0, 1e-9);
    // One pixel off the centre must already score lower. This catches a peak that is shifted, or a
    // map that is near 1 all over.
    EXPECT_LT(a(r0 + 3, c0 + 2), 0.99);
    EXPECT_LT(b(r0 + 2, c0 + 1), 0.99);
}

TEST(NormXCorr, Corr2AndFastFormEqualMatchTemplate) {
    struct Case {
        const char* name;
        int W, H, R, C;
        double pad;
    };
    // All sides here are odd, so the centre Full picks is the exact middle of the template. Most
    // shapes have unequal sides, so that swapped width and height would show.
    const std::vector<Case> cases = {
        {"3x3 pad 0", 3, 3, 21, 26, 0},   {"5x7 pad 0", 5, 7, 33, 24, 0},
        {"3x3 pad 100", 3, 3, 21, 26, 100}, {"7x5 pad 150", 7, 5, 29, 31, 150},
        {"1x5 pad 30", 1, 5, 18, 19, 30},   {"9x9 pad 60", 9, 9, 40, 45, 60},
    };
    unsigned seed = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Matrix2D<double> frame = RandomFrame(k.R, k.C, ++seed);
        const TParamNumericallyModel t = Full(k.W, k.H, ++seed);
        const Skimage sk = MatchTemplate(frame, t, k.W, k.H, k.pad);

        Matrix2D<double> raw;
        double rms = 0, dc = 0, inv = 0;
        const Matrix2D<double> c2 = corr2(frame, t, raw, k.pad, rms, dc, inv);
        EXPECT_LT(Worst(sk.match, c2), 1e-9);
        // The tolerance is relative because the root mean square grows with the template's values
        // and size. corr2 takes the mean off the template first, hence the zero-mean figure here
        // and a dc of 0 below.
        EXPECT_NEAR(rms, sk.rmsZeroMean, 1e-9 * sk.rmsZeroMean);
        EXPECT_NEAR(dc, 0.0, 1e-9);
        double sigma = 0;
        calcNormSupObj(t, sigma);
        EXPECT_DOUBLE_EQ(inv, 1 / sigma);

        // These three are handed over already at the frame's size, while corr2 above was given a
        // default-constructed raw.
        Matrix2D<double> num(frame.rows, frame.cols), den(frame.rows, frame.cols), raw2(frame.rows, frame.cols);
        const Matrix2D<double> fast = normxcorr2fast(frame, t, num, den, raw2, k.pad, rms, dc);
        EXPECT_LT(Worst(sk.match, fast), 1e-9);
        // The fast form transforms the template with its mean left in, so its root mean square
        // matches the plain figure and its dc is the sum of the pixel values.
        EXPECT_NEAR(rms, sk.rmsPlain, 1e-9 * sk.rmsPlain);
        EXPECT_NEAR(dc, vastrelMath::calcSumPixelList(t.Pixels), 1e-9);
        // The pad value goes into the window sums, so the edges stay within [-1, 1] too.
        for (uint64_t i = 0; i < fast.size(); ++i) {
            ASSERT_LE(std::fabs(fast.data[i]), 1 + 1e-12) << i;
            // The quotient is only defined where the denominator is above 0; elsewhere the result
            // is held to the bound alone.
            if (den.data[i] > 0) {
                ASSERT_NEAR(num.data[i] / den.data[i], fast.data[i], 1e-12);
            }
        }

        // The raw outputs are direct sums: with the zero-mean template for corr2, as it is
        // for the fast form.
        const double mean = vastrelMath::calcSumPixelList(t.Pixels) / t.Pixels.size();
        double worstRaw = 0, worstRaw2 = 0;
        for (int r = 0; r < k.R; ++r)
            for (int c = 0; c < k.C; ++c) {
                double s = 0, s2 = 0;
                for (const pixel& p : t.Pixels) {
                    // Output (r, c) belongs to the template's centre, so a pixel reads the frame
                    // at its offset from that centre. With the 5 x 7 template, centre column 2 and
                    // row 3, output (0, 0) and pixel (0, 0) read row -3, column -2, which is the
                    // pad value.
                    const double v = At(frame, r + p.y - int(t.Yc), c + p.x - int(t.Xc), k.pad);
                    s += (p.A - mean) * v;
                    s2 += p.A * v;
                }
                worstRaw = std::max(worstRaw, std::fabs(s - raw(r, c)));
                worstRaw2 = std::max(worstRaw2, std::fabs(s2 - raw2(r, c)));
            }
        // The raw sums are not normalised: one product can reach about 12 x 200 = 2400, and 81 of
        // them are added for the 9 x 9 template. The limit is therefore wider than for the
        // coefficients.
        EXPECT_LT(worstRaw, 1e-8);
        EXPECT_LT(worstRaw2, 1e-8);
    }
}

// correlation2 is the direct sum of the zero-mean template over the frame padded with the pad
// value, also for templates with holes, off-centre centres and even sides (whose spare grid
// row and column hold the pad value).
TEST(NormXCorr, Correlation2IsTheDirectSum) {
    struct Case {
        const char* name;
        int W, H;
        double cx, cy, pad;
        bool holes;
    };
    // The centres 5.5 and 3.9 are floored to 5 and 3, the last column and row of the 6 x 4
    // template, so the whole template lies above and to the left of the output pixel.
    const std::vector<Case> cases = {
        {"5x5 holes", 5, 5, 2, 2, 7, true},      {"3x7 holes", 3, 7, 1, 3, -4, true},
        {"4x6 even", 4, 6, 1, 2, 25, false},     {"6x4 even, centre at the end", 6, 4, 5.5, 3.9, 3, true},
        {"5x3 corner centre", 5, 3, 0, 0, 12, false},
    };
    unsigned seed = 50;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Matrix2D<double> frame = RandomFrame(19, 23, ++seed, -50, 80);
        // Leaves out the pixels where 3x + y gives remainder 1 when divided by 4. In the 5 x 5
        // case these are six, such as (0, 1) and (3, 0), and 19 remain.
        const TParamNumericallyModel t = Template(k.W, k.H, k.cx, k.cy, ++seed, [&](int x, int y) {
            return k.holes && (x * 3 + y) % 4 == 1;
        });
        // The -7 is a marker: correlation2 has no normalisation to report and must leave its last
        // argument as it was.
        double rms = 0, dc = 0, unused = -7;
        const Matrix2D<double> out = correlation2(frame, t, k.pad, rms, dc, unused);
        EXPECT_EQ(unused, -7);
        // The mean is taken over the listed pixels, not over W x H. A hole is no pixel of value 0:
        // it takes no part in the mean or the sum.
        const double mean = vastrelMath::calcSumPixelList(t.Pixels) / t.Pixels.size();
        double worst = 0;
        for (int r = 0; r < 19; ++r)
            for (int c = 0; c < 23; ++c) {
                double s = 0;
                for (const pixel& p : t.Pixels)
                    s += (p.A - mean) *
                         At(frame, r + p.y - int(std::floor(t.Yc)), c + p.x - int(std::floor(t.Xc)), k.pad);
                worst = std::max(worst, std::fabs(s - out(r, c)));
            }
        EXPECT_LT(worst, 1e-9);
        EXPECT_NEAR(dc, 0, 1e-9);

        // The same numbers from corr2's raw output.
        Matrix2D<double> raw;
        double inv = 0;
        corr2(frame, t, raw, k.pad, rms, dc, inv);
        EXPECT_LT(Worst(out, raw), 1e-9);
    }
}

// normxcorr2 is the Pearson coefficient on the frame taken circularly.
TEST(NormXCorr, CircularFormIsThePearsonCoefficientOnTheWrappedFrame) {
    const Matrix2D<double> frame = RandomFrame(17, 22, 77);
    // The holes on the diagonal leave 16 of the 20 pixels, so the window's mean and variance must
    // be taken over the template's own shape and not over its rectangle.
    const TParamNumericallyModel t = Template(5, 4, 1, 2, 78, [](int x, int y) { return x == y; });
    const Matrix2D<double> out = normxcorr2(frame, t);
    const double n = double(t.Pixels.size());
    double mt = 0;
    for (const pixel& p : t.Pixels) mt += p.A / n;
    double st = 0;
    for (const pixel& p : t.Pixels) st += (p.A - mt) * (p.A - mt) / n;
    double worst = 0;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 22; ++c) {
            double mi = 0, mii = 0, cross = 0;
            for (const pixel& p : t.Pixels) {
                // The 2 and 1 are the template's centre row and column. The frame's size is added
                // before the remainder because % keeps the sign of a negative number: row 0 with
                // p.y = 0 gives -2 + 17 = 15, the second row from the bottom.
                const double v = frame(uint64_t((r + p.y - 2 + 17) % 17), uint64_t((c + p.x - 1 + 22) % 22));
                mi += v / n;
                mii += v * v / n;
                // The window's mean need not be subtracted here: the template's deviations add up
                // to 0, so any constant in the window cancels.
                cross += (p.A - mt) * v / n;
            }
            // Both variances are divided by n, as is the cross term, so the factors of n cancel.
            // The window's variance is the mean of the squares less the square of the mean.
            const double pearson = cross / std::sqrt(st) / std::sqrt(mii - mi * mi);
            worst = std::max(worst, std::fabs(pearson - out(r, c)));
        }
    EXPECT_LT(worst, 1e-9);
}

TEST(NormXCorr, PartByPartEqualsTheOneGridResult) {
    // 61 rows do not divide by 2 or 3, nor 74 columns by 5, so those splits cannot be made of
    // equal whole parts.
    const Matrix2D<double> frame = RandomFrame(61, 74, 5);
    const TParamNumericallyModel t = Full(5, 3, 6);
    const double pad = 90;
    Matrix2D<double> raw;
    double rms = 0, dc = 0, inv = 0, unused = 0;
    const Matrix2D<double> whole = corr2(frame, t, raw, pad, rms, dc, inv);
    const Matrix2D<double> wholeRaw = correlation2(frame, t, pad, rms, dc, unused);
    for (auto [down, across] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 5}}) {
        SCOPED_TRACE(std::to_string(down) + " x " + std::to_string(across));
        Matrix2D<double> bigRaw;
        const Matrix2D<double> big = corr2big(frame, t, bigRaw, pad, down, across, rms, dc, inv);
        EXPECT_EQ(big.id, frame.id);
        // A split result may differ from the whole one by rounding, hence a tolerance here, while
        // the single-part calls below must agree exactly.
        EXPECT_LT(Worst(whole, big), 1e-9);
        EXPECT_LT(Worst(raw, bigRaw), 1e-9);
        const Matrix2D<double> c2 = correlation2big(frame, t, pad, down, across, rms, dc, unused);
        EXPECT_LT(Worst(wholeRaw, c2), 1e-9);
    }
    // One part is the frame itself, without a border: exactly the one-grid result.
    Matrix2D<double> oneRaw;
    const Matrix2D<double> one = corr2big(frame, t, oneRaw, pad, 1, 1, rms, dc, inv);
    EXPECT_EQ(Worst(whole, one), 0.0);
    EXPECT_EQ(Worst(raw, oneRaw), 0.0);
    EXPECT_EQ(Worst(wholeRaw, correlation2big(frame, t, pad, 1, 1, rms, dc, unused)), 0.0);
}

TEST(LocalSums, OnesInTwoByTwoWindows) {
    Matrix2D<double> ones(4, 5);
    for (uint64_t k = 0; k < ones.size(); ++k) ones.data[k] = 1;
    const Matrix2D<double> s = local_sum(ones, 2, 2, 0);
    ASSERT_EQ(s.rows, 5u);
    ASSERT_EQ(s.cols, 6u);
    for (uint64_t r = 0; r < 5; ++r)
        for (uint64_t c = 0; c < 6; ++c) {
            // Counts whether the cell lies on an outer row and on an outer column. A 2 x 2 window
            // covers one frame cell at a corner (2), two along an edge (1) and four inside (0);
            // the pad of 0 adds nothing.
            const int edges = (r == 0 || r == 4) + (c == 0 || c == 5);
            EXPECT_DOUBLE_EQ(s(r, c), edges == 2 ? 1 : edges == 1 ? 2 : 4) << r << "," << c;
        }
}

TEST(LocalSums, AreWindowSumsWithThePadValueOutside) {
    const Matrix2D<double> f = RandomFrame(6, 9, 8);
    // The last window, 7 x 10, is larger than the 6 x 9 frame, so every one of its sums includes
    // pad cells.
    for (auto [m, n, pad] : {std::tuple{3, 2, 5.0}, std::tuple{1, 4, -1.0}, std::tuple{7, 10, 2.5}}) {
        SCOPED_TRACE(std::to_string(m) + "," + std::to_string(n));
        const Matrix2D<double> s = local_sum(f, m, n, pad);
        ASSERT_EQ(s.rows, uint64_t(6 + m - 1));
        ASSERT_EQ(s.cols, uint64_t(9 + n - 1));
        for (int64_t r = 0; r < int64_t(s.rows); ++r)
            for (int64_t c = 0; c < int64_t(s.cols); ++c) {
                double want = 0;
                // An output cell is the window's last row and column, not its centre. With m = 3,
                // output row 0 adds rows -2, -1 and 0, of which the first two are padding.
                for (int64_t i = r - m + 1; i <= r; ++i)
                    for (int64_t j = c - n + 1; j <= c; ++j) want += At(f, i, j, pad);
                ASSERT_NEAR(s(r, c), want, 1e-10) << r << "," << c;
            }
    }
}

TEST(LocalSums, CumsumAndDifferences) {
    Matrix2D<double> f(4, 3);
    for (uint64_t k = 0; k < f.size(); ++k) f.data[k] = double(k * k);
    // Axis 1 adds up down the rows and axis 2 along the columns; another axis gives zeros of the
    // input's size. The inputs are small whole numbers, so the sums are exact and are compared
    // with EXPECT_EQ.
    const Matrix2D<double> down = cumsum(f, 1), along = cumsum(f, 2), none = cumsum(f, 3);
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 3; ++c) {
            double d = 0, a = 0;
            for (uint64_t i = 0; i <= r; ++i) d += f(i, c);
            for (uint64_t j = 0; j <= c; ++j) a += f(r, j);
            EXPECT_EQ(down(r, c), d);
            EXPECT_EQ(along(r, c), a);
            EXPECT_EQ(none(r, c), 0);
        }
    ASSERT_EQ(none.rows, 4u);
    ASSERT_EQ(none.cols, 3u);

    // With axis 1 only the row lag counts, and the 99 given for columns is ignored. The result has
    // rows - lag - 1 rows, one fewer than there are pairs: 4 rows at lag 1 have three pairs, and
    // two come back.
    const Matrix2D<double> d1 = diff_elements_axis_array(f, 1, 99, 1);
    ASSERT_EQ(d1.rows, 2u);
    ASSERT_EQ(d1.cols, 3u);
    for (uint64_t r = 0; r < 2; ++r)
        for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(d1(r, c), f(r + 1, c) - f(r, c));
    Matrix2D<double> wide(2, 6);
    for (uint64_t k = 0; k < wide.size(); ++k) wide.data[k] = double(k * k);
    // The same rule along columns, with the row lag ignored: 6 columns at lag 2 give 6 - 2 - 1 =
    // 3.
    const Matrix2D<double> d2 = diff_elements_axis_array(wide, 99, 2, 2);
    ASSERT_EQ(d2.rows, 2u);
    ASSERT_EQ(d2.cols, 3u);
    for (uint64_t r = 0; r < 2; ++r)
        for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(d2(r, c), wide(r, c + 2) - wide(r, c));
    const Matrix2D<double> d3 = diff_elements_axis_array(f, 1, 1, 3);
    EXPECT_EQ(d3.rows, 0u);
    EXPECT_EQ(d3.cols, 0u);
    // A lag of 3 on 4 rows leaves 4 - 3 - 1 = 0 rows, an empty result instead of a wrapped-around
    // unsigned size.
    EXPECT_EQ(diff_elements_axis_array(f, 3, 0, 1).rows, 0u);
}

TEST(LocalSums, DeviationsNumeratorAndTemplateFigures) {
    Matrix2D<double> sums(1, 3), squares(1, 3);
    sums.data[0] = 4, squares.data[0] = 8;   // 8 - 16 / 4 = 4
    sums.data[1] = 2, squares.data[1] = 1;   // 1 - 1 = 0
    sums.data[2] = 6, squares.data[2] = 5;   // negative
    // Each flag starts at the opposite of what is expected, so the check shows that the function
    // writes both true and false.
    bool valid[3] = {false, true, true};
    // The deviation is the square root of squares - sums² / (2 x 2). The first cell gives √4 = 2;
    // the last gives 5 - 36 / 4 = -4, which becomes 0 and not NaN. Cells without a positive
    // deviation are marked invalid.
    const Matrix2D<double> d = diff_local_sums(squares, sums, 2, 2, valid);
    EXPECT_EQ(d.data[0], 2);
    EXPECT_EQ(d.data[1], 0);
    EXPECT_EQ(d.data[2], 0);
    EXPECT_TRUE(valid[0]);
    EXPECT_FALSE(valid[1]);
    EXPECT_FALSE(valid[2]);

    TParamNumericallyModel t = Full(2, 2, 1);
    t.Pixels[0].A = 1, t.Pixels[1].A = 2, t.Pixels[2].A = 3, t.Pixels[3].A = 6;
    EXPECT_DOUBLE_EQ(calc_mean_T(t), 3);
    // The deviations from the mean 3 are -2, -1, 0 and 3. Their squares add up to 14, and the root
    // is taken without dividing by the pixel count.
    EXPECT_DOUBLE_EQ(calc_denom_T(t), std::sqrt(4 + 1 + 0 + 9.0));
    // Without pixels the mean is NaN, while the denominator is an empty sum, 0.
    EXPECT_TRUE(std::isnan(calc_mean_T(TParamNumericallyModel{})));
    EXPECT_EQ(calc_denom_T(TParamNumericallyModel{}), 0);
    Matrix2D<double> corr(1, 3);
    corr.data[0] = 10, corr.data[1] = 20, corr.data[2] = 30;
    // The numerator is the correlation less the window sum times the template's mean of 3: 10 - 4
    // x 3 = -2, 20 - 2 x 3 = 14 and 30 - 6 x 3 = 12.
    const Matrix2D<double> num = calc_numerator(corr, sums, t);
    EXPECT_EQ(num.id, corr.id);
    EXPECT_EQ(std::vector<double>(num.data, num.data + 3), (std::vector<double>{-2, 14, 12}));
}

TEST(Spectra, SquaresCrossCorrelationAndSizes) {
    int first = 0, second = 0;
    caclOutSize(3, 3, 40, 30, first, second);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 32);

    Matrix2D<double> f(2, 3);
    for (uint64_t k = 0; k < 6; ++k) f.data[k] = double(k) - 2;
    const Matrix2D<double> sq = calcPow2Image(f);
    EXPECT_EQ(sq.id, f.id);
    std::vector<fftw_complex> g(4 * 5), h(4 * 5);
    calcPow2Image(f, 5, 4, g.data());
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 5; ++c) {
            const double want = r < 2 && c < 3 ? sq(r, c) : 0.0;
            EXPECT_EQ(g[r * 5 + c][0], want);
            EXPECT_EQ(g[r * 5 + c][1], 0);
        }
    // Squaring takes the real part only: 3 + 4i gives 9 and 0, neither the squared modulus 25 nor
    // the complex square.
    for (auto& e : h) e[0] = 3, e[1] = 4;
    calcPow2Image(h.data(), 4, 5, g.data());
    for (auto& e : g) {
        EXPECT_EQ(e[0], 9);
        EXPECT_EQ(e[1], 0);
    }

    // xcorr2 of a frame's spectrum with the conjugate spectrum of a unit template centred at
    // (1, 2) moves the frame by that much.
    const int R = 6, C = 8;
    fftw_plan fwd = nullptr, bwd = nullptr;
    // Mind the argument order: the plans and xcorr2 take columns before rows, pCalcSpektrumImage
    // rows before columns.
    ASSERT_EQ(setPlanForwardBackward(C, R, fwd, bwd).code, 0);
    const Matrix2D<double> frame = RandomFrame(R, C, 4);
    std::vector<fftw_complex> F(R * C), S(R * C), grid(R * C);
    pCalcSpektrumImage(frame, 1, 1, R, C, fwd, F.data(), 0);
    TParamNumericallyModel unit;
    unit.Pixels.resize(1);
    unit.Pixels[0].x = 3, unit.Pixels[0].y = 1, unit.Pixels[0].A = 1;
    // The centre is floored to (2, 0), so the pixel at (3, 1) sits one column and one row from it.
    // Each output then reads the frame one row down and one column right, wrapping at the edges.
    unit.Xc = 2.7, unit.Yc = 0.2;  // offset (1, 1)
    // The const reference selects the overload that keeps the template's mean. The same call on
    // the non-const object further down selects the zero-mean form.
    const TParamNumericallyModel& plain = unit;
    calcConjSpektrSupObj(plain, C, R, fwd, bwd, S.data());
    // FFTW's transforms are unscaled, and the result is compared with plain frame values, so
    // xcorr2 has to divide by the grid size itself.
    const Matrix2D<double> x = xcorr2(F.data(), S.data(), fwd, bwd, C, R);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) EXPECT_NEAR(x(r, c), frame((r + 1) % R, (c + 1) % C), 1e-12);
    // The zero-mean form of a one-pixel template is all zeros.
    calcConjSpektrSupObj(unit, C, R, fwd, bwd, S.data());
    for (auto& e : S) EXPECT_NEAR(std::hypot(e[0], e[1]), 0, 1e-15);
    // And the template with its mask: the mask of one pixel is the pixel itself.
    double mean = 0;
    std::vector<fftw_complex> M(R * C);
    calcConjSpektrSupObjAndMask(plain, C, R, fwd, bwd, S.data(), M.data(), mean);
    // plain still refers to unit, so a mean of 1 also shows that the zero-mean call left the
    // pixel's value unchanged. Template and mask have equal spectra only because that value is 1.
    EXPECT_EQ(mean, 1);
    for (int k = 0; k < R * C; ++k) {
        EXPECT_NEAR(S[k][0], M[k][0], 1e-15);
        EXPECT_NEAR(S[k][1], M[k][1], 1e-15);
    }
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(bwd);
}

// An even template leaves the padded frame a row and a column short of the grid; they hold the
// pad value like the rest of the border.
TEST(Spectra, PaddedFrameSpectrumFillsTheSpareRowAndColumnWithThePadValue) {
    const Matrix2D<double> frame = RandomFrame(3, 4, 12);
    const int W = 4, H = 2;  // P = 1, Q = 0
    int cols = 0, rows = 0;
    caclOutSize(W, H, 4, 3, cols, rows);
    ASSERT_EQ(rows, 4);
    ASSERT_EQ(cols, 7);
    fftw_plan fwd = nullptr, bwd = nullptr;
    ASSERT_EQ(setPlanForwardBackward(cols, rows, fwd, bwd).code, 0);
    std::vector<fftw_complex> F(rows * cols), back(rows * cols);
    // The pad of -9 lies outside the frame's range of 0 to 200, so a border cell cannot be taken
    // for a frame value.
    pCalcSpektrumImage(frame, W, H, rows, cols, fwd, F.data(), -9);
    fftw_execute_dft(bwd, F.data(), back.data());
    // The backward transform returns values multiplied by the number of cells, here 4 x 7 = 28,
    // and this scales them back.
    normBDFT(back.data(), rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The frame starts at column 1 and row 0. One border column on either side makes 6 of
            // the 7 columns, so column 6 and row 3 are the spare ones.
            const double want = r < 3 && c >= 1 && c < 5 ? frame(r, c - 1) : -9.0;
            EXPECT_NEAR(back[r * cols + c][0], want, 1e-12) << r << "," << c;
        }
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(bwd);
}
