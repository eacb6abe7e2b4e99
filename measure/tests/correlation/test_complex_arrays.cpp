// Complex and real arrays, conversions and the FFT plan pair.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "measure/correlation/ComplexArray.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Memory from fftw_malloc has to be returned through fftw_free; the default deleter of unique_ptr
// would use delete, which does not match that allocator.
struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using CArray = std::unique_ptr<fftw_complex, FftwFree>;

// Elements start as NaN, which compares unequal to everything, so an element that a tested
// function fails to write makes the later comparison fail. It also lets tests prove that a part
// was left unwritten.
CArray Make(size_t n) {
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    for (size_t i = 0; i < n; ++i) p[i][0] = p[i][1] = std::numeric_limits<double>::quiet_NaN();
    return CArray(p);
}

// The seed fixes the values, so a failure can be repeated with the same input.
CArray Random(size_t n, unsigned seed) {
    CArray a = Make(n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (size_t i = 0; i < n; ++i) {
        a.get()[i][0] = d(gen);
        a.get()[i][1] = d(gen);
    }
    return a;
}

// Direct two-dimensional DFT of a rows x cols row-major grid; sign -1 forward, +1 backward.
std::vector<std::complex<double>> DirectDft(const fftw_complex* in, int rows, int cols, int sign) {
    // Neither direction is scaled, so a forward sum followed by a backward one returns the input
    // times rows x cols. The cost grows with the square of the cell count, which is why the grids
    // tested are tiny.
    std::vector<std::complex<double>> out(size_t(rows) * cols);
    for (int kr = 0; kr < rows; ++kr)
        for (int kc = 0; kc < cols; ++kc) {
            std::complex<double> s = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    const double ang = sign * 2 * kPi * (double(kr) * r / rows + double(kc) * c / cols);
                    s += std::complex<double>(in[r * cols + c][0], in[r * cols + c][1]) *
                         std::polar(1.0, ang);
                }
            out[size_t(kr) * cols + kc] = s;
        }
    return out;
}

TEST(PlanPair, TransformsAgreeWithDirectDftOnRectangularGrids) {
    struct Case {
        int rows, cols;
    };
    // Unequal sides reveal swapped width and height, and the sizes cover a single cell as well as
    // odd and even lengths.
    for (const Case cs : {Case{1, 1}, Case{3, 5}, Case{4, 6}, Case{7, 2}}) {
        SCOPED_TRACE(std::to_string(cs.rows) + "x" + std::to_string(cs.cols));
        fftw_plan fwd = nullptr, bwd = nullptr;
        // Width first, then height.
        const TFuncRes res = setPlanForwardBackward(cs.cols, cs.rows, fwd, bwd);
        ASSERT_EQ(res.code, 0);
        EXPECT_EQ(res.text, "OK");
        ASSERT_NE(fwd, nullptr);
        ASSERT_NE(bwd, nullptr);
        const size_t n = size_t(cs.rows) * cs.cols;
        CArray in = Random(n, 7), spectrum = Make(n), back = Make(n);
        // The plans were requested by size alone, so they are run here on arrays named at
        // execution. FFTW then requires the same alignment as at planning, which is why the
        // buffers come from fftw_malloc.
        fftw_execute_dft(fwd, in.get(), spectrum.get());
        const auto want = DirectDft(in.get(), cs.rows, cs.cols, -1);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(spectrum.get()[k][0], want[k].real(), 1e-12);
            EXPECT_NEAR(spectrum.get()[k][1], want[k].imag(), 1e-12);
        }
        // The backward plan is unnormalised; normBDFT makes it the inverse.
        fftw_execute_dft(bwd, spectrum.get(), back.get());
        const auto wantBack = DirectDft(spectrum.get(), cs.rows, cs.cols, +1);
        // Values here are still rows x cols times the input, up to 24 times on the 4 x 6 grid, so
        // the tolerance is wider than after scaling.
        for (size_t k = 0; k < n; ++k) EXPECT_NEAR(back.get()[k][0], wantBack[k].real(), 1e-11);
        // Divides by the cell count, 24 for the 4 x 6 grid, after which both parts must match the
        // original input.
        normBDFT(back.get(), cs.rows, cs.cols);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(back.get()[k][0], in.get()[k][0], 1e-13);
            EXPECT_NEAR(back.get()[k][1], in.get()[k][1], 1e-13);
        }
        fftw_destroy_plan(fwd);
        fftw_destroy_plan(bwd);
    }
}

TEST(PlanPair, GridWithoutCellsIsReportedAndLeavesPlansAlone) {
    fftw_plan fwd = nullptr, bwd = nullptr;
    // An empty side and a negative one are refused in the same way. The plans stay null, so there
    // is nothing to destroy after the error.
    for (auto [cols, rows] : {std::pair<int64_t, int64_t>{0, 4}, {4, 0}, {-3, 2}}) {
        const TFuncRes res = setPlanForwardBackward(cols, rows, fwd, bwd);
        EXPECT_EQ(res.code, 1000);
        EXPECT_EQ(res.text, "ERROR_ALLOCAT_MEMORY");
        EXPECT_EQ(res.comment, "1");
        EXPECT_EQ(fwd, nullptr);
        EXPECT_EQ(bwd, nullptr);
    }
}

// The calls share the arrays a, r, real and real2, and later checks rely on what earlier ones left
// there. In particular a must keep its imaginary parts until setZeroIm, and real2 holds the halved
// real parts used by the shift and the logarithm.
TEST(ElementWise, ArithmeticConversionsAndSums) {
    const int m = 2, n = 3;
    CArray a = Make(6), b = Make(6), r = Make(6);
    for (int k = 0; k < 6; ++k) {
        a.get()[k][0] = k + 1;
        a.get()[k][1] = -k;
        b.get()[k][0] = 0.5 * k;
        b.get()[k][1] = 2.0;
    }
    // This is the plain complex product; b is not conjugated. For k = 2, (3 - 2i)(1 + 2i) = 7 +
    // 4i.
    timesMatchedFilter(r.get(), a.get(), b.get(), m, n);
    for (int k = 0; k < 6; ++k) {
        const auto want = std::complex<double>(k + 1, -k) * std::complex<double>(0.5 * k, 2.0);
        EXPECT_DOUBLE_EQ(r.get()[k][0], want.real());
        EXPECT_DOUBLE_EQ(r.get()[k][1], want.imag());
    }

    conj(a.get(), m, n, r.get());
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.get()[k][1], double(k));
    // The form without an output array works in place, so this second conjugation brings the signs
    // back to those of a.
    conj(r.get(), m, n);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r.get()[k][1], -double(k));

    // The complex output takes the modulus as its real part and 0 as its imaginary part; the other
    // form writes plain doubles. For k = 3 both give hypot(4, 3) = 5.
    calcAbsSpectrum(a.get(), r.get(), m, n);
    std::vector<double> real(6), real2(6);
    calcAbsSpectrum(a.get(), real.data(), m, n);
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(r.get()[k][0], std::hypot(k + 1.0, k));
        EXPECT_EQ(r.get()[k][1], 0.0);
        EXPECT_DOUBLE_EQ(real[k], std::hypot(k + 1.0, k));
    }

    // Only real parts are added: 1 + 2 + ... + 6 = 21, with the imaginary parts of a left out.
    EXPECT_DOUBLE_EQ(calcSumPixelList(a.get(), m, n), 21.0);
    complexArrayToDouble(a.get(), int64_t(m), int64_t(n), real.data());
    // The extra argument is a factor on each real part, so real2 becomes 0.5, 1, ..., 3.
    complexArrayToDouble(a.get(), m, n, 0.5, real2.data());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(real[k], k + 1.0);
        EXPECT_EQ(real2[k], 0.5 * (k + 1));
    }
    complexArrayImagToDouble(a.get(), m, n, real.data());
    for (int k = 0; k < 6; ++k) EXPECT_EQ(real[k], -double(k));

    doubleArrayToComplex(real2.data(), m, n, r.get());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(r.get()[k][0], real2[k]);
        EXPECT_EQ(r.get()[k][1], 0.0);
    }

    plusVar(real2.data(), m, n, -1.0, real.data());
    // Source and destination are the same array here, so the function must cope with working in
    // place. The shift by -1 makes the first value -0.5, which gives the absolute value something
    // to change.
    calcAbs(real.data(), real.data(), m, n);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(real[k], std::fabs(0.5 * (k + 1) - 1.0));
    logarithm(real2.data(), m, n, real.data());
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(real[k], std::log(0.5 * (k + 1)));

    setZeroIm(a.get(), m, n);
    // Division is by m x n = 6. The imaginary parts were cleared just before, so they stay 0.
    normBDFT(a.get(), m, n);
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(a.get()[k][0], (k + 1) / 6.0);
        EXPECT_EQ(a.get()[k][1], 0.0);
    }

    initializationComplexArrayOnes(a.get(), m, n);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(a.get()[k][0] == 1.0 && a.get()[k][1] == 0.0);
    initializationComplexArray(a.get(), m, n);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(a.get()[k][0] == 0.0 && a.get()[k][1] == 0.0);
    initializationArrayVar(real.data(), m, n, 4.5);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(real[k], 4.5);
}

// A zero or negative count means no cells. The array has only two elements, so a loop that ran
// anyway could overwrite the 5 and 6 set here.
TEST(ElementWise, EmptyCountsTouchNothing) {
    CArray a = Make(2);
    a.get()[0][0] = 5;
    a.get()[0][1] = 6;
    initializationComplexArray(a.get(), 0, 3);
    normBDFT(a.get(), 3, -1);
    conj(a.get(), 0, 0);
    EXPECT_EQ(a.get()[0][0], 5.0);
    EXPECT_EQ(a.get()[0][1], 6.0);
    double lo = -7, hi = 7;
    // With no cells the limits are not reset, so a caller gets back whatever it put in them.
    searchMinMaxVal(a.get(), 0, 5, lo, hi);
    EXPECT_EQ(lo, -7);
    EXPECT_EQ(hi, 7);
}

TEST(ElementWise, MinMaxMaskAndRangeMapping) {
    const std::vector<double> v = {3.0, -2.0, 7.5, 3.0, 0.0, 7.5};
    double lo = 0, hi = 0;
    searchMinMaxVal(v.data(), 2, 3, lo, hi);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, 7.5);
    CArray c = Make(6);
    for (int k = 0; k < 6; ++k) {
        c.get()[k][0] = v[k];
        c.get()[k][1] = 100.0;  // must not count
    }
    searchMinMaxVal(c.get(), 3, 2, lo, hi);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, 7.5);

    // The comparison is strict: a value equal to the threshold is 0.
    std::vector<double> mask(6);
    // The value 3.0 occurs twice and gives 0 both times; only the two entries of 7.5 pass.
    creatBinaryMask(v.data(), 1, 6, 3.0, mask.data());
    EXPECT_EQ(mask, (std::vector<double>{0, 0, 1, 0, 0, 1}));
    CArray cm = Make(6);
    creatBinaryMask(c.get(), 6, 1, 3.0, cm.get());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(cm.get()[k][0], mask[k]);
        EXPECT_TRUE(std::isnan(cm.get()[k][1])) << "imaginary parts are not written";
    }

    // Real to unsigned truncates toward zero and keeps the low 32 bits.
    const std::vector<double> in = {2.9, -0.5, 0.0, 10.0, -3.0, 4294967296.0 + 5.0};
    std::vector<uint32_t> u(in.size(), 99);
    // The source and target ranges are equal, so the linear map changes nothing and only the
    // conversion shows. Values outside the range are not clamped: -3 becomes 4294967296 - 3 =
    // 4294967293, and 4294967296 + 5 becomes 5.
    RangeReductionArray(in.data(), 1, int(in.size()), 0.0, 10.0, 0.0, 10.0, u.data());
    EXPECT_EQ(u, (std::vector<uint32_t>{2, 0, 0, 10, 4294967293u, 5}));
    const std::vector<double> in2 = {2.95, 10.0, 0.04};
    // The target range is ten times wider, and truncation comes after the scaling: 2.95 becomes
    // 29.5 and then 29, while 0.04 becomes 0.4 and then 0.
    RangeReductionArray(in2.data(), 3, 1, 0.0, 10.0, 0.0, 100.0, u.data());
    EXPECT_EQ(u[0], 29u);
    EXPECT_EQ(u[1], 100u);
    EXPECT_EQ(u[2], 0u);

    const std::vector<uint32_t> back = {0, 128, 255};
    std::vector<double> d(3);
    // In this direction the result is real and keeps its fraction: 128 of 255 maps to about 0.0039
    // in the range -1 to 1.
    RangeReductionArray(back.data(), 3, 1, 0.0, 255.0, -1.0, 1.0, d.data());
    EXPECT_DOUBLE_EQ(d[0], -1.0);
    EXPECT_NEAR(d[1], 128.0 / 255.0 * 2 - 1, 1e-15);
    EXPECT_DOUBLE_EQ(d[2], 1.0);

    // The source range spans 9.5, so -2 maps to 0 and 7.5 to 1. Only real parts are written, and
    // the imaginary parts of cm are still the NaN from Make.
    RangeReductionArray(c.get(), 2, 3, -2.0, 7.5, 0.0, 1.0, cm.get());
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cm.get()[k][0], (v[k] + 2.0) / 9.5, 1e-15);
    EXPECT_TRUE(std::isnan(cm.get()[0][1]));
}

// For even lengths the two shifts are the same move; they differ only for odd lengths, so both
// kinds are covered, together with a length of 1.
TEST(Shifts, QuadrantSwapsMatchTheirMappingAndInvertEachOther) {
    for (int R : {1, 4, 5}) {
        for (int C : {1, 2, 5, 6}) {
            SCOPED_TRACE(std::to_string(R) + "x" + std::to_string(C));
            const size_t n = size_t(R) * C;
            CArray in = Random(n, 3), s = Make(n), back = Make(n);
            fftshift(in.get(), s.get(), R, C);
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c) {
                    // Row r moves down by R / 2, rounded down, and wraps. With five rows the step
                    // is 2, so row 3 lands on row 0.
                    const int k = ((r + R / 2) % R) * C + (c + C / 2) % C;
                    EXPECT_EQ(s.get()[k][0], in.get()[r * C + c][0]);
                    EXPECT_EQ(s.get()[k][1], in.get()[r * C + c][1]);
                }
            ifftshift(s.get(), back.get(), R, C);
            for (size_t k = 0; k < n; ++k) {
                EXPECT_EQ(back.get()[k][0], in.get()[k][0]);
                EXPECT_EQ(back.get()[k][1], in.get()[k][1]);
            }
            std::vector<double> rin(n), rs(n), rback(n);
            // Each cell holds its own index, so any cell that lands in a wrong place shows in the
            // comparison.
            for (size_t k = 0; k < n; ++k) rin[k] = double(k);
            fftshift(rin.data(), rs.data(), R, C);
            ifftshift(rs.data(), rback.data(), R, C);
            EXPECT_EQ(rback, rin);
        }
    }
    // Five rows: fftshift moves row 0 to row 2, ifftshift to row 3.
    std::vector<double> col = {0, 1, 2, 3, 4}, out(5);
    fftshift(col.data(), out.data(), 5, 1);
    EXPECT_EQ(out[2], 0.0);
    ifftshift(col.data(), out.data(), 5, 1);
    EXPECT_EQ(out[3], 0.0);
}

TEST(Shifts, CircularShiftWrapsBothWays) {
    const int R = 3, C = 4;
    std::vector<double> in(12), out(12);
    for (int k = 0; k < 12; ++k) in[k] = k;
    struct Case {
        int dr, dc;
    };
    // Shifts may exceed the grid or be negative. On 3 x 4 cells, (5, 9) acts as (2, 1) and (-4, 7)
    // as (2, 3).
    for (const Case cs : {Case{0, 0}, Case{1, 2}, Case{5, 9}, Case{-1, -2}, Case{-4, 7}}) {
        circshift(in.data(), out.data(), R, C, cs.dr, cs.dc);
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                // In C++ the remainder takes the sign of the dividend, so R is added before a
                // second remainder. For r = 0 and a shift of -4 this gives -1 + 3 = 2.
                const int rr = ((r + cs.dr) % R + R) % R;
                const int cc = ((c + cs.dc) % C + C) % C;
                EXPECT_EQ(out[rr * C + cc], in[r * C + c]) << cs.dr << "," << cs.dc;
            }
    }
}

TEST(Conversions, BorderedPlacementAndItsInverse) {
    Matrix2D<double> m(2, 3);
    for (int k = 0; k < 6; ++k) m.data[k] = 10 + k;
    // bx 3, by 1, k 2: grid (2 + 2) x (3 + 6), block at row 1, column 3.
    CArray g = Make(4 * 9);
    // The factor k multiplies both borders, and the block starts at half of each product: row 1 x
    // 2 / 2 = 1 and column 3 x 2 / 2 = 3. Cells around it take the fill value -5.
    convertMatrix2DToComplexArray(m, 3, 1, -5.0, 2, g.get());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 9; ++c) {
            const bool inBlock = r >= 1 && r < 3 && c >= 3 && c < 6;
            const double want = inBlock ? m(r - 1, c - 3) : -5.0;
            EXPECT_EQ(g.get()[r * 9 + c][0], want) << r << "," << c;
            EXPECT_EQ(g.get()[r * 9 + c][1], 0.0);
        }
    Matrix2D<double> back(2, 3);
    // With the grid's width of 9 and the same borders and factor, the block is found again and the
    // fill around it is left out.
    convertComplexArray2Matrix2D(g.get(), 9, 0, 3, 1, 2, back);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back.data[k], m.data[k]);

    // Odd products truncate: bx 1, by 3, k 1 puts the block at row 1, column 0.
    CArray g2 = Make(5 * 4);
    convertMatrix2DToComplexArray(m, 1, 3, 0.0, 1, g2.get());
    // The grid is 5 x 4. The row offset is 3 / 2 = 1 and the column offset 1 / 2 = 0, so the last
    // matrix element, 15, lands at row 2, column 2.
    EXPECT_EQ(g2.get()[1 * 4 + 0][0], 10.0);
    EXPECT_EQ(g2.get()[2 * 4 + 2][0], 15.0);
    EXPECT_EQ(g2.get()[0][0], 0.0);

    CArray plain = Make(6);
    convertMatrix2DToComplexArray(m, plain.get());
    Matrix2D<double> again(2, 3);
    convertComplexArrayToMatrix2D(plain.get(), again);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(again.data[k], m.data[k]);
}

TEST(Conversions, PixelListIntoBorderedGrid) {
    const int cols = 4, rows = 3;
    // The second and third pixels lie just outside the 4 x 3 image and must be dropped; without a
    // bounds check, x = 4 in row 0 would land on the first cell of row 1. The last two share a
    // cell, where the later value 2 replaces the 1 instead of adding to it.
    std::vector<pixel> px = {{1, 2, 5.0, 0}, {4, 0, 9.0, 0}, {0, -1, 9.0, 0},
                             {3, 0, 1.0, 0}, {3, 0, 2.0, 0}};
    CArray g = Make(12);
    convertPixelListToComplex2DarrayWithBorder(px, cols, rows, 0, 0, g.get());
    for (int k = 0; k < 12; ++k) {
        const double want = k == 2 * cols + 1 ? 5.0 : (k == 3 ? 2.0 : 0.0);
        EXPECT_EQ(g.get()[k][0], want) << k;
        EXPECT_EQ(g.get()[k][1], 0.0);
    }
    // With borders the grid grows on both sides and the pixel moves by (bx, by).
    CArray gb = Make(size_t(rows + 4) * (cols + 2));
    convertPixelListToComplex2DarrayWithBorder(px, cols, rows, 1, 2, gb.get());
    EXPECT_EQ(gb.get()[(2 + 2) * (cols + 2) + 1 + 1][0], 5.0);
    // The sum is 5 + 2. The pixel at x = 4 would fit inside the enlarged grid, in its border, but
    // the bounds are those of the image without borders, so it stays out.
    EXPECT_EQ(calcSumPixelList(gb.get(), rows + 4, cols + 2), 7.0);
}

TEST(Conversions, ResizeAndCopyIntoWiderRows) {
    CArray in = Random(6, 11);  // 2 x 3
    CArray out = Make(12);      // 3 x 4
    // Sizes are given as rows, then columns. Each row keeps its place in the grid although the row
    // length changes, and the added cells become 0 in both parts.
    complexArrayResize(in.get(), 2, 3, 3, 4, out.get());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool src = r < 2 && c < 3;
            EXPECT_EQ(out.get()[r * 4 + c][0], src ? in.get()[r * 3 + c][0] : 0.0);
            EXPECT_EQ(out.get()[r * 4 + c][1], src ? in.get()[r * 3 + c][1] : 0.0);
        }
    // A smaller output takes the top-left of the input.
    CArray small = Make(2);
    complexArrayResize(in.get(), 2, 3, 1, 2, small.get());
    EXPECT_EQ(small.get()[1][0], in.get()[1][0]);

    const std::vector<double> src = {1, 2, 3, 4, 5, 6};
    std::vector<double> dst(10, -1);
    // The output row count has no effect: 12345 is passed for an array with room for two rows of
    // five. Unlike the complex resize, the cells beyond each copied row are not cleared and keep
    // their -1.
    ArrayCopyAndResize(src.data(), 2, 3, 12345, 5, dst.data());
    EXPECT_EQ(dst, (std::vector<double>{1, 2, 3, -1, -1, 4, 5, 6, -1, -1}));
}

TEST(Matrices, BorderTilesAndSubtraction) {
    Matrix2D<double> m(2, 3);
    for (int k = 0; k < 6; ++k) m.data[k] = k;
    // The counter is read before any new matrix is made, so a fresh id must be at least this
    // value.
    const int64_t before = Matrix2D<double>::idCounter;

    // The border is added on all four sides: 2 + 2 x 2 = 6 rows and 3 + 2 x 2 = 7 columns.
    const Matrix2D<double> b = addBorderArray(m, 2, 9.0);
    ASSERT_EQ(b.rows, 6u);
    ASSERT_EQ(b.cols, 7u);
    EXPECT_GE(b.id, before);
    for (uint64_t r = 0; r < 6; ++r)
        for (uint64_t c = 0; c < 7; ++c) {
            const bool in = r >= 2 && r < 4 && c >= 2 && c < 5;
            EXPECT_EQ(b(r, c), in ? m(r - 2, c - 2) : 9.0);
        }

    const Matrix2D<double> t = repmat(m, 2, 3);
    ASSERT_EQ(t.rows, 4u);
    ASSERT_EQ(t.cols, 9u);
    EXPECT_NE(t.id, m.id);
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 9; ++c) EXPECT_EQ(t(r, c), m(r % 2, c % 3));

    // The difference keeps the id of its source, whereas the tiled matrix gets one of its own.
    const Matrix2D<double> d = minus(m, 1.5);
    EXPECT_EQ(d.id, m.id);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d.data[k], k - 1.5);
}

TEST(Psf, ClippedAndNormalised) {
    // Only the maximum is at or above 1 % of itself: a single 1.
    CArray in = Make(4), out = Make(4);
    // The limit is 1 % of the maximum, here 0.05, so 0.04 just misses it and the negative value is
    // dropped too. The remaining 5 is divided by the sum of the kept values, itself.
    const double vals[4] = {0.001, 5.0, 0.04, -1.0};
    for (int k = 0; k < 4; ++k) {
        in.get()[k][0] = vals[k];
        in.get()[k][1] = 0.0;
    }
    editPSFComplexArray(in.get(), 2, 2, out.get());
    EXPECT_EQ(out.get()[1][0], 1.0);
    EXPECT_EQ(out.get()[0][0], 0.0);
    EXPECT_EQ(out.get()[2][0], 0.0);
    EXPECT_EQ(out.get()[3][0], 0.0);

    // Values at exactly 1 % stay; the kept ones add up to 1.
    const double v2[4] = {1.0, 100.0, 0.5, 3.0};
    for (int k = 0; k < 4; ++k) in.get()[k][0] = v2[k];
    editPSFComplexArray(in.get(), 1, 4, out.get());
    EXPECT_DOUBLE_EQ(out.get()[0][0], 1.0 / 104.0);
    EXPECT_EQ(out.get()[2][0], 0.0);
    EXPECT_DOUBLE_EQ(out.get()[0][0] + out.get()[1][0] + out.get()[2][0] + out.get()[3][0], 1.0);

    // An all-zero PSF stays zero rather than becoming NaN.
    for (int k = 0; k < 4; ++k) in.get()[k][0] = 0.0;
    // The kept values sum to 0 here, and dividing by that sum would give 0 / 0.
    editPSFComplexArray(in.get(), 2, 2, out.get());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.get()[k][0], 0.0);
}

}  // namespace
