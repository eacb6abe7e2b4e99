// Edge tapering: frames that must come back unchanged, the range of the output, the
// single-pixel PSF's border, the reduced zone, the weights of an all-zero PSF, and the
// registration of the array PSF's blur.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/EdgeTaper.h"
#include "measure/correlation/FourierHelpers.h"

using namespace vastrelMath;

namespace {

using Grid = std::vector<fftw_complex>;

Grid Frame(int R, int C, const std::vector<double>& values) {
    Grid g(std::size_t(R) * C);
    for (std::size_t i = 0; i < g.size(); ++i) g[i][0] = values[i], g[i][1] = 0;
    return g;
}

std::vector<double> Random(int R, int C, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(10.0, 50.0);
    std::vector<double> v(std::size_t(R) * C);
    for (double& x : v) x = d(gen);
    return v;
}

// Sampled Gaussian of Rp x Cp around (Cp/2, Rp/2) with unit sum, as pixels and as an array.
TParamNumericallyModel GaussModel(int Cp, int Rp, double sigma) {
    TParamNumericallyModel m;
    double sum = 0;
    for (int y = 0; y < Rp; ++y)
        for (int x = 0; x < Cp; ++x) {
            pixel p;
            p.x = x, p.y = y;
            p.A = std::exp(-((x - Cp / 2) * (x - Cp / 2) + (y - Rp / 2) * (y - Rp / 2)) / (2 * sigma * sigma));
            m.Pixels.push_back(p);
            sum += p.A;
        }
    for (auto& p : m.Pixels) p.A /= sum;
    m.Xc = Cp / 2, m.Yc = Rp / 2;
    return m;
}

Grid ModelArray(const TParamNumericallyModel& m, int Cp, int Rp) {
    Grid g(std::size_t(Rp) * Cp);
    convertPixelListToComplex2Darray(m.Pixels, Cp, Rp, g.data());
    return g;
}

// Transfer function of an Rp x Cp PSF whose centre (Cp/2, Rp/2) goes to (0, 0).
Grid Otf(const Grid& psf, int Cp, int Rp, int C, int R) {
    Grid padded(std::size_t(R) * C), otf(padded.size());
    complexArrayResize(psf.data(), Rp, Cp, R, C, padded.data());
    fftw_plan forward = nullptr, backward = nullptr;
    EXPECT_EQ(setPlanForwardBackward(C, R, forward, backward).code, 0);
    psf2otf(padded.data(), Cp / 2, Rp / 2, C, R, forward, otf.data());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    return otf;
}

std::vector<double> Real(const Grid& g) {
    std::vector<double> v(g.size());
    for (std::size_t i = 0; i < g.size(); ++i) v[i] = g[i][0];
    return v;
}

// The three forms on one frame and a Gaussian PSF of Cp x Rp.
struct Forms {
    std::vector<double> first, reduced1, array;
};

Forms AllForms(const std::vector<double>& values, int R, int C, int Cp, int Rp, double sigma) {
    const TParamNumericallyModel model = GaussModel(Cp, Rp, sigma);
    const Grid psf = ModelArray(model, Cp, Rp);
    const Grid otf = Otf(psf, Cp, Rp, C, R);
    const Grid I = Frame(R, C, values);
    Grid J(I.size());
    Forms f;
    edgetaper(model, I.data(), otf.data(), C, R, Cp, Rp, "", J.data());
    f.first = Real(J);
    edgetaper(model, I.data(), otf.data(), C, R, Cp, Rp, 1, "", J.data());
    f.reduced1 = Real(J);
    edgetaper(psf.data(), I.data(), Cp, Rp, C, R, "", J.data());
    f.array = Real(J);
    return f;
}

}  // namespace

TEST(EdgeTaper, ConstantFrameUnchangedAndOutputWithinRange) {
    const int R = 24, C = 30;
    const Forms constant = AllForms(std::vector<double>(R * C, 17.25), R, C, 7, 5, 1.5);
    for (const auto* v : {&constant.first, &constant.reduced1, &constant.array})
        for (double x : *v) ASSERT_EQ(x, 17.25);

    const std::vector<double> values = Random(R, C, 3);
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const Forms random = AllForms(values, R, C, 7, 5, 1.5);
    for (const auto* v : {&random.first, &random.reduced1, &random.array})
        for (double x : *v) {
            ASSERT_GE(x, *lo);
            ASSERT_LE(x, *hi);
        }
    EXPECT_GT(std::fabs(random.first[0] - values[0]), 1e-3) << "the corner takes the blurred value";

    // A sharpening PSF overshoots the frame's range; the output is held inside it.
    const Grid sharpen = Frame(3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0});
    Grid I = Frame(R, C, values), J(I.size());
    edgetaper(sharpen.data(), I.data(), 3, 3, C, R, "", J.data());
    int clamped = 0;
    for (std::size_t i = 0; i < J.size(); ++i) {
        ASSERT_GE(J[i][0], *lo);
        ASSERT_LE(J[i][0], *hi);
        clamped += J[i][0] == *lo || J[i][0] == *hi;
    }
    EXPECT_GT(clamped, 2);
}

// A single-pixel PSF: only the outermost rows and columns change, to the blurred value
// (here a 3 x 3 box blur handed over as the transfer function).
TEST(EdgeTaper, SinglePixelPsfChangesOnlyTheBorder) {
    const int R = 12, C = 15;
    const std::vector<double> values = Random(R, C, 8);
    TParamNumericallyModel one;
    one.Pixels.push_back(pixel{0, 0, 1.0, 0, 0});
    const Grid box = Frame(3, 3, std::vector<double>(9, 1.0 / 9));
    const Grid otf = Otf(box, 3, 3, C, R);
    const Grid I = Frame(R, C, values);
    Grid J(I.size());
    edgetaper(one, I.data(), otf.data(), C, R, 1, 1, "unused", J.data());
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            double want = values[r * C + c];
            if (r == 0 || c == 0 || r == R - 1 || c == C - 1) {
                want = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) want += values[((r + dr + R) % R) * C + (c + dc + C) % C] / 9;
            }
            EXPECT_NEAR(J[r * C + c][0], want, 1e-10);
        }
}

// k = 0 is the first form on the cleaned PSF; with k = 1 the frame outside the zone is the
// blurred frame.
TEST(EdgeTaper, ReducedZone) {
    const int R = 26, C = 32, Cp = 7, Rp = 5;
    const std::vector<double> values = Random(R, C, 5);
    TParamNumericallyModel model = GaussModel(Cp, Rp, 2.5);
    model.Pixels[3].A = 0.0001;  // below 1 % of the peak: the cleaning clears it
    const Grid otf = Otf(ModelArray(model, Cp, Rp), Cp, Rp, C, R);
    const Grid I = Frame(R, C, values);
    Grid reduced(I.size()), first(I.size());
    edgetaper(model, I.data(), otf.data(), C, R, Cp, Rp, 0, "", reduced.data());
    edgetaper(editSuperObj(model), I.data(), otf.data(), C, R, Cp, Rp, "", first.data());
    for (std::size_t i = 0; i < I.size(); ++i) ASSERT_NEAR(reduced[i][0], first[i][0], 1e-10) << i;
    Grid other(I.size());
    edgetaper(model, I.data(), otf.data(), C, R, Cp, Rp, "", other.data());
    double differs = 0;
    for (std::size_t i = 0; i < I.size(); ++i) differs = std::max(differs, std::fabs(other[i][0] - first[i][0]));
    EXPECT_GT(differs, 1e-6) << "the cleaning changes the weights";

    // k = 1: the zone starts at column 3, row 2 (floor(7 * 0.5), floor(0.5 * 5)).
    Grid blurred(I.size()), zone(I.size());
    fftw_plan forward = nullptr, backward = nullptr;
    ASSERT_EQ(setPlanForwardBackward(C, R, forward, backward).code, 0);
    blurImage(I.data(), otf.data(), R, C, forward, backward, blurred.data());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    edgetaper(model, I.data(), otf.data(), C, R, Cp, Rp, 1, "", zone.data());
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const bool inside = r >= 2 && r < 2 + R - Rp && c >= 3 && c < 3 + C - Cp;
            if (!inside) {
                ASSERT_NEAR(zone[r * C + c][0], blurred[r * C + c][0], 1e-10) << r << ", " << c;
            }
        }
}

// A PSF that is zero everywhere gives the frame back (its weights would be 0/0).
TEST(EdgeTaper, AllZeroPsfGivesTheFrameBack) {
    const int R = 10, C = 12, Cp = 3, Rp = 3;
    const std::vector<double> values = Random(R, C, 2);
    const Grid I = Frame(R, C, values), zero = Frame(Rp, Cp, std::vector<double>(9, 0.0));
    const Grid otf = Otf(Frame(Rp, Cp, {0, 0, 0, 0, 1, 0, 0, 0, 0}), Cp, Rp, C, R);
    TParamNumericallyModel empty = GaussModel(Cp, Rp, 1);
    for (auto& p : empty.Pixels) p.A = 0;
    Grid J(I.size());
    edgetaper(zero.data(), I.data(), Cp, Rp, C, R, "", J.data());
    EXPECT_EQ(Real(J), values);
    edgetaper(empty, I.data(), otf.data(), C, R, Cp, Rp, "", J.data());
    EXPECT_EQ(Real(J), values);
    std::vector<double> weight(C);
    Grid projection(C - 1);
    for (auto& v : projection) v[0] = v[1] = 0;
    calculateWeightFactorAutocorrelationProjection(projection.data(), C, weight.data());
    for (double w : weight) EXPECT_EQ(w, 0.0);
}

// The array PSF's blur stays registered with the frame: with a symmetric PSF a point near
// an edge, where the blurred frame dominates, keeps its centroid along that edge.
TEST(EdgeTaper, ArrayPsfKeepsAPointInPlace) {
    const int R = 40, C = 36, Cp = 9, Rp = 7;
    const Grid psf = ModelArray(GaussModel(Cp, Rp, 1.8), Cp, Rp);
    struct Point {
        int row, col;
        bool alongRows;  // the centroid checked runs along the rows (point at a side edge)
    };
    for (const Point p : {Point{20, 1, true}, Point{1, 17, false}, Point{13, 34, true}}) {
        SCOPED_TRACE(testing::Message() << "point at row " << p.row << " column " << p.col);
        std::vector<double> values(R * C, 0.0);
        values[p.row * C + p.col] = 5;
        const Grid I = Frame(R, C, values);
        Grid J(I.size());
        edgetaper(psf.data(), I.data(), Cp, Rp, C, R, "", J.data());
        EXPECT_LT(J[p.row * C + p.col][0], 4.0) << "the blurred frame takes part";
        double sum = 0, moment = 0;
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                sum += J[r * C + c][0];
                moment += J[r * C + c][0] * (p.alongRows ? r : c);
            }
        // The weights are symmetric about the frame's middle, not the point, which moves
        // the centroid by a few 1e-7 px; a blur off its centre would move it by pixels.
        EXPECT_NEAR(moment / sum, p.alongRows ? p.row : p.col, 1e-5);
    }
}

TEST(EdgeTaper, RefusesAPsfAsLargeAsTheZone) {
    const int R = 8, C = 8;
    const Grid I = Frame(R, C, std::vector<double>(64, 1.0)), psf = Frame(8, 3, std::vector<double>(24, 1.0));
    Grid J(I.size());
    for (auto& v : J) v[0] = v[1] = -1;
    EXPECT_THROW(edgetaper(psf.data(), I.data(), 3, 8, C, R, "", J.data()), VastrelException);
    const TParamNumericallyModel model = GaussModel(3, 3, 1);
    EXPECT_THROW(edgetaper(model, I.data(), I.data(), C, R, 3, 3, 2, "", J.data()), VastrelException);
    for (auto& v : J) EXPECT_EQ(v[0], -1);
}
