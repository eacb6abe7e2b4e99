// Sub-pixel shifts and stacking against numpy and scipy.ndimage, the square kernel's
// spreading, and the negative of a frame.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/SubPixelShift.h"

using namespace vastrelMath;

namespace {

// A caller's plan pair and two work arrays for an R x C grid.
struct CallerPlans {
    fftw_plan forward = nullptr, backward = nullptr;
    fftw_complex* work1 = nullptr;
    fftw_complex* work2 = nullptr;
    CallerPlans(int R, int C) {
        EXPECT_EQ(setPlanForwardBackward(C, R, forward, backward).code, 0);
        work1 = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * R * C));
        work2 = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * R * C));
    }
    ~CallerPlans() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(work1);
        fftw_free(work2);
    }
};

std::vector<double> RandomFrame(int R, int C, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-5.0, 20.0);
    std::vector<double> f(std::size_t(R) * C);
    for (double& v : f) v = d(gen);
    return f;
}

struct Offset {
    double dx, dy;
};

const std::vector<Offset> kOffsets = {{1, 0}, {0, 1}, {0.5, 0}, {0.25, -0.75}, {-1.3, 2.6}, {3.5, 0.5}};
const std::vector<Offset> kFractions = {{0.5, 0}, {0, 0.5}, {0.3, 0.8}, {0.99, 0.01}, {0.5, 0.5}};

// For every offset: numpy.roll for whole offsets and scipy.ndimage.fourier_shift, the real
// part of the inverse; then for every fraction scipy.ndimage.shift (order 1, zero beyond the
// grid) sampling at (x + fx, y + fy).
const char* kScipyShifts = R"PY(
import sys, numpy as np
from scipy import ndimage
R, C = int(sys.argv[1]), int(sys.argv[2])
frame = np.fromfile(sys.argv[3]).reshape(R, C)
offsets = np.fromfile(sys.argv[4]).reshape(-1, 2)
fractions = np.fromfile(sys.argv[5]).reshape(-1, 2)
out = []
for dx, dy in offsets:
    out.append(np.real(np.fft.ifft2(ndimage.fourier_shift(np.fft.fft2(frame), (dy, dx)))).ravel())
out.append(np.roll(frame, 1, axis=1).ravel())
for fx, fy in fractions:
    out.append(ndimage.shift(frame, (-fy, -fx), order=1, mode='grid-constant', cval=0.0).ravel())
np.concatenate(out).tofile(sys.argv[6])
)PY";

std::vector<double> Flat(const std::vector<Offset>& offsets) {
    std::vector<double> v;
    for (const Offset& o : offsets) v.insert(v.end(), {o.dx, o.dy});
    return v;
}

void ExpectNear(const std::vector<double>& got, const double* want, double tol) {
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tol) << "element " << i;
}

// Zero frame with a single 9.
std::vector<double> Spike(int R, int C, int row, int col) {
    std::vector<double> f(std::size_t(R) * C, 0.0);
    f[std::size_t(row) * C + col] = 9.0;
    return f;
}

}  // namespace

// Odd and even sizes: the spectral shift is scipy's Fourier shift (dx = 1 is numpy.roll by
// one column), the given-plans form with halves C/2, R/2 and scale 1/(R C) is the own-plans
// form on plans and work arrays used for every offset, and bilinear interpolation is
// scipy's order-1 shift with zeros beyond the grid.
TEST(SubPixelShift, AgreesWithScipy) {
    struct Size {
        int R, C;
    };
    for (const Size sz : {Size{8, 10}, Size{7, 9}, Size{12, 5}}) {
        const int R = sz.R, C = sz.C;
        const std::size_t n = std::size_t(R) * C;
        SCOPED_TRACE(testing::Message() << R << " rows x " << C << " columns");
        const std::vector<double> frame = RandomFrame(R, C, R * 100 + C);
        orvextest::TempDir dir;
        orvextest::WriteDoubles(dir.file("frame.bin"), frame);
        orvextest::WriteDoubles(dir.file("offsets.bin"), Flat(kOffsets));
        orvextest::WriteDoubles(dir.file("fractions.bin"), Flat(kFractions));
        ASSERT_EQ(orvextest::RunPython({"-c", kScipyShifts, std::to_string(R), std::to_string(C), dir.file("frame.bin"),
                                        dir.file("offsets.bin"), dir.file("fractions.bin"), dir.file("out.bin")}),
                  0);
        const std::vector<double> ref = orvextest::ReadDoubles(dir.file("out.bin"));
        ASSERT_EQ(ref.size(), (kOffsets.size() + 1 + kFractions.size()) * n);

        CallerPlans plans(R, C);
        for (std::size_t k = 0; k < kOffsets.size(); ++k) {
            const Offset o = kOffsets[k];
            SCOPED_TRACE(testing::Message() << "spectral shift " << o.dx << ", " << o.dy);
            std::vector<double> own(n, NAN), given(n, NAN);
            ShiftFourierFrac(frame.data(), C, R, o.dx, o.dy, own.data());
            ExpectNear(own, ref.data() + k * n, 1e-12 * 20);
            ShiftFourierFrac(frame.data(), C, R, o.dx, o.dy, C / 2, R / 2, 1.0 / (R * C), given.data(), plans.forward,
                             plans.backward, plans.work1, plans.work2);
            ExpectNear(given, own.data(), 1e-13 * 20);
            if (o.dx == 1 && o.dy == 0) ExpectNear(own, ref.data() + kOffsets.size() * n, 1e-12 * 20);
        }
        const double* bilinear = ref.data() + (kOffsets.size() + 1) * n;
        for (std::size_t k = 0; k < kFractions.size(); ++k) {
            const Offset o = kFractions[k];
            SCOPED_TRACE(testing::Message() << "bilinear " << o.dx << ", " << o.dy);
            std::vector<double> out(n, NAN);
            BiLiShFracArray(frame.data(), C, R, o.dx, o.dy, out.data());
            ExpectNear(out, bilinear + k * n, 1e-12 * 20);
        }
    }
}

TEST(SubPixelShift, BilinearWholeOffsets) {
    const int R = 5, C = 6;
    const std::vector<double> frame = RandomFrame(R, C, 9);
    std::vector<double> out(R * C, NAN);
    BiLiShFracArray(frame.data(), C, R, 0.0, 0.0, out.data());
    EXPECT_EQ(out, frame);
    BiLiShFracArray(frame.data(), C, R, 1.0, 0.0, out.data());
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) EXPECT_EQ(out[y * C + x], x + 1 < C ? frame[y * C + x + 1] : 0.0) << y << ", " << x;
}

// The stacking forms add the moved frame to what the accumulator holds.
TEST(SubPixelShift, StackingAdds) {
    const int R = 6, C = 8;
    const std::size_t n = R * C;
    const std::vector<double> frame = RandomFrame(R, C, 4), base = RandomFrame(R, C, 5);
    std::vector<double> moved(n), acc = base, shifted(n, NAN);
    ShiftFourierFrac(frame.data(), C, R, 0.4, -1.2, moved.data());
    StackFourierFrac(frame.data(), C, R, 0.4, -1.2, acc.data());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(acc[i], base[i] + moved[i], 1e-12);
    CallerPlans plans(R, C);
    acc = base;
    StackFourierFrac(frame.data(), shifted.data(), C, R, 0.4, -1.2, C / 2, R / 2, 1.0 / n, plans.forward, plans.backward,
                     plans.work1, plans.work2, acc.data());
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(shifted[i], moved[i], 1e-12);
        EXPECT_NEAR(acc[i], base[i] + moved[i], 1e-12);
    }
    BiLiShFracArray(frame.data(), C, R, 0.3, 0.6, moved.data());
    acc = base;
    StackBiLiFrac(frame.data(), C, R, 0.3, 0.6, acc.data());
    for (std::size_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(acc[i], base[i] + moved[i]);
}

TEST(SubPixelShift, InvertImage) {
    Matrix2D<double> negative(2, 3);
    for (int i = 0; i < 6; ++i) negative.data[i] = -1.5 - i;
    EXPECT_EQ(InvertImage(negative), 0.0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(negative.data[i], 1.5 + i);
    Matrix2D<double> mixed(1, 3);
    mixed.data[0] = -2, mixed.data[1] = 7, mixed.data[2] = 3;
    EXPECT_EQ(InvertImage(mixed), 7.0);
    EXPECT_EQ(mixed.data[0], 9.0);
    EXPECT_EQ(mixed.data[1], 0.0);
    EXPECT_EQ(mixed.data[2], 4.0);
    Matrix2D<double> empty;
    EXPECT_EQ(InvertImage(empty), 0.0);
}

// A single 9 with no offset leaves the kernel around it (centre 1); kernel cells reach
// only columns 2 .. C - 2 and rows 2 .. R - 2; dx = 0.5 splits every cell equally between
// its column and the one to the left.
TEST(SquareKernel, SinglePixel) {
    const int R = 9, C = 10;
    const double K[3][3] = {{0.25, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.25}};
    std::vector<double> acc(R * C, 0.0);
    StackSquareFrac(Spike(R, C, 4, 5).data(), C, R, 0, 0, acc.data());
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
            const bool near = std::abs(y - 4) <= 1 && std::abs(x - 5) <= 1;
            EXPECT_DOUBLE_EQ(acc[y * C + x], near ? K[y - 3][x - 4] : 0.0) << y << ", " << x;
        }

    // Pixels on the frame's border: what lands outside rows and columns 2 .. R-2, C-2 is dropped.
    std::vector<double> ones(R * C, 1.0), edge(R * C, 0.0);
    StackSquareFrac(ones.data(), C, R, 0, 0, edge.data());
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
            const bool inside = y >= 2 && y <= R - 2 && x >= 2 && x <= C - 2;
            if (inside) {
                EXPECT_GT(edge[y * C + x], 0.0) << y << ", " << x;
            } else {
                EXPECT_EQ(edge[y * C + x], 0.0) << y << ", " << x;
            }
        }

    std::vector<double> half(R * C, 0.0);
    StackSquareFrac(Spike(R, C, 4, 5).data(), C, R, 0.5, 0, half.data());
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
            double want = 0;
            if (std::abs(y - 4) <= 1) {
                if (std::abs(x - 5) <= 1) want += 0.5 * K[y - 3][x - 4];
                if (std::abs(x + 1 - 5) <= 1) want += 0.5 * K[y - 3][x + 1 - 4];
            }
            EXPECT_DOUBLE_EQ(half[y * C + x], want) << y << ", " << x;
        }
}

// Stacking several frames: each call adds its own contribution divided by 9 and keeps
// what the accumulator held.
TEST(SquareKernel, KeepsWhatTheAccumulatorHeld) {
    const int R = 12, C = 12;
    const std::vector<double> base = RandomFrame(R, C, 11);
    const std::vector<double> frame = Spike(R, C, 6, 6);
    std::vector<double> alone(R * C, 0.0), acc = base;
    StackSquareFrac(frame.data(), C, R, 0.3, 0.7, alone.data());
    StackSquareFrac(frame.data(), C, R, 0.3, 0.7, acc.data());
    StackSquareFrac(frame.data(), C, R, 0.3, 0.7, acc.data());
    for (int i = 0; i < R * C; ++i) EXPECT_NEAR(acc[i], base[i] + 2 * alone[i], 1e-12) << i;
}

// For offsets of either sign the content lands around (x - dx, y - dy) and keeps its sum.
TEST(SquareKernel, ContentLandsAtTheOffsetForEverySign) {
    const int R = 20, C = 20;
    for (const Offset o : std::vector<Offset>{{0.3, 0}, {-0.3, 0}, {0, -0.6}, {1.7, -2.25}, {-1.7, 2.25},
                                              {-3.5, -0.1}, {2, -3}}) {
        SCOPED_TRACE(testing::Message() << "offset " << o.dx << ", " << o.dy);
        std::vector<double> acc(R * C, 0.0);
        StackSquareFrac(Spike(R, C, 9, 10).data(), C, R, o.dx, o.dy, acc.data());
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < R; ++y)
            for (int x = 0; x < C; ++x) {
                const double v = acc[y * C + x];
                EXPECT_GE(v, 0.0);
                sum += v, sx += v * x, sy += v * y;
            }
        EXPECT_NEAR(sum, 4.0, 1e-12);
        EXPECT_NEAR(sx / sum, 10 - o.dx, 1e-12);
        EXPECT_NEAR(sy / sum, 9 - o.dy, 1e-12);
    }
}
