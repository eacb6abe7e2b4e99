// Super-object and pixel-list utilities: derived fit values, sharing and shifting of
// objects, sums, extremes and boxes, super-object models and their spectra, complex grids.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "measure/correlation/MatchedFilter.h"
#include "measure/correlation/SuperObject.h"

using namespace vastrelMath;

namespace {

constexpr double kPi = 3.141592653589793;

// Memory from fftw_malloc must go back through fftw_free, so the default delete of unique_ptr
// cannot be used. The pointee is the two-double array fftw_complex, and this form of unique_ptr
// has no operator[], so cells are reached as get()[i][0] for the real part and get()[i][1] for the
// imaginary part.
struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using CArray = std::unique_ptr<fftw_complex, FftwFree>;
// The n cells come back uninitialised; a test has to fill them, or pass them to a function that
// does, before reading.
CArray Make(size_t n) {
    return CArray(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)));
}

pixel Px(int x, int y, double a, int bad = 0) {
    pixel p;
    p.x = x;
    p.y = y;
    p.A = a;
    p.bad = bad;
    return p;
}

pixelD PxD(double x, double y, double a) {
    pixelD p;
    p.x = x;
    p.y = y;
    p.A = a;
    return p;
}

// Fields other than the pixels and the peak's SN keep their defaults, and ObjectSums relies on
// Asegm starting at 0.
TFittObject Obj(std::vector<pixel> pixels, double sn = 0) {
    TFittObject o;
    o.Pixels = std::move(pixels);
    o.Peak.SN = sn;
    return o;
}

}  // namespace

TEST(FitResultValues, DerivedValuesAndTheirGuards) {
    struct Case {
        // rmsRelIn is stored in rms_A before the call, so a row whose relative RMS must not be
        // recomputed can be told from one where it is.
        double A, Asegm, Apre, rms, sig, rmsRelIn;
        bool saturated;
        // wantRmsRel is rms / A when A is positive, as 4 / 20 = 0.2 in the saturated row, and
        // rmsRelIn when A is zero or negative.
        double wantA, wantAsegm, wantApre, wantRmsRel, wantSNRa, wantSNRs;
    };
    // Divisor of both signal-to-noise values: A = 8 gives 8 / 4 = 2 and Asegm = 10 gives 10 / 4 =
    // 2.5.
    const double sn = 4.0;
    const Case cases[] = {
        // A = 0 becomes 1 after SNRafit is taken; the relative RMS keeps its value.
        {0, 10, 5, 3, 2, 0.7, false, 1, 10, 5, 0.7, 0, 2.5},
        // Asegm = 0 becomes 1 before its SNR; Apre = 0 becomes 1.
        {8, 0, 0, 2, 1.5, 0, false, 8, 1, 1, 0.25, 2, 0.25},
        // A saturated peak takes the fitted amplitude as Apre.
        {20, 40, 5, 4, 1, 0, true, 20, 40, 20, 0.2, 5, 10},
        // Negative A: relative RMS kept.
        {-4, 8, 2, 1, 1, 0.3, false, -4, 8, 2, 0.3, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.A);
        TFittObject o;
        if (c.saturated) o.Peak.Type = ptPeak1;
        VihodExt r;
        r.A = c.A;
        r.Asegm = c.Asegm;
        r.Apre = c.Apre;
        r.rms = c.rms;
        r.sig = c.sig;
        r.rms_A = c.rmsRelIn;
        // The width is both returned and stored in r, as 2.355 sigma, the full width at half
        // maximum of a Gaussian: sigma 2 gives 4.71. None of the wanted values depends on 31 or
        // 123.0.
        const double fwhm = CalcAndCheckSomeFittParams(o, 31, 123.0, sn, r);
        EXPECT_DOUBLE_EQ(fwhm, 2.355 * c.sig);
        EXPECT_DOUBLE_EQ(r.FWHM, 2.355 * c.sig);
        EXPECT_DOUBLE_EQ(r.A, c.wantA);
        EXPECT_DOUBLE_EQ(r.Asegm, c.wantAsegm);
        EXPECT_DOUBLE_EQ(r.Apre, c.wantApre);
        EXPECT_DOUBLE_EQ(r.rms_A, c.wantRmsRel);
        EXPECT_DOUBLE_EQ(r.SNRafit, c.wantSNRa);
        EXPECT_DOUBLE_EQ(r.SNRasegm, c.wantSNRs);
    }
}

TEST(ObjectSums, SumsAndShares) {
    std::vector<TFittObject> objs = {Obj({Px(0, 0, 1), Px(1, 0, 2)}, 1.0),
                                     Obj({Px(5, 5, -4)}, 3.0)};
    const auto summed = CalcSumBr_multi(objs);
    EXPECT_EQ(summed[0].Asegm, 3.0);
    EXPECT_EQ(summed[1].Asegm, -4.0);
    EXPECT_EQ(objs[0].Asegm, 0.0);  // the caller's list is untouched

    // The total brightness, 10 + 30 = 40, is split in proportion to Peak.SN. With 1 and 3 the
    // shares are 40 * 1/4 = 10 and 40 * 3/4 = 30.
    const std::vector<pixel> total = {Px(0, 0, 10), Px(1, 1, 30)};
    CalcSumBr_multiProporcia(total, objs);
    EXPECT_DOUBLE_EQ(objs[0].Asegm, 10.0);
    EXPECT_DOUBLE_EQ(objs[1].Asegm, 30.0);
    // With SN summing to zero there is no proportion to split by, and each object receives the
    // whole 40.
    objs[0].Peak.SN = objs[1].Peak.SN = 0;
    CalcSumBr_multiProporcia(total, objs);
    EXPECT_EQ(objs[0].Asegm, 40.0);
    EXPECT_EQ(objs[1].Asegm, 40.0);
    // The 7 is a marker: an empty total list must leave Asegm as it was, not set it to zero.
    objs[0].Asegm = 7;
    CalcSumBr_multiProporcia({}, objs);
    EXPECT_EQ(objs[0].Asegm, 7.0);

    TRecLabelPervichka_File row;
    row.X_f = 1.5;
    row.Y_f = 2.5;
    row.A = 99;
    EXPECT_EQ(TBlobFromQVTToTOutIFNM(row), (TOutIFNM{1.5, 2.5, 99}));
}

TEST(ObjectShifts, PixelListAndCommonStrobe) {
    int32_t x1 = 10, y1 = 20, x2 = 14, y2 = 22;
    // The box corners are both input and output. The offset 3.7 is cut to 3, so x = 14 becomes 14
    // - 10 + 3 = 7 and y = 22 becomes 22 - 20 + 3 = 5. The background 100 is taken off each
    // amplitude and the bad mark is kept.
    const auto moved =
        conversionPixelList({Px(10, 20, 105, 1), Px(14, 22, 110)}, 100.0, 3.7, x1, y1, x2, y2);
    EXPECT_EQ(moved[0], Px(3, 3, 5, 1));
    EXPECT_EQ(moved[1], Px(7, 5, 10));
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y1, 3);
    EXPECT_EQ(x2, 7);
    EXPECT_EQ(y2, 5);

    EXPECT_TRUE(conversionObjectList({}, 0, 2).empty());
    std::vector<TFittObject> objs = {Obj({Px(10, 20, 5), Px(12, 21, 6)}), Obj({Px(15, 18, 7)})};
    objs[0].Xw = 11;
    objs[0].Yw = 20.5;
    objs[0].Xc = 12;
    objs[0].Yc = 19;
    objs[1].Peak.X = 15;
    // The border 2.5 is applied in full to the fractional centres but cut to 2 for pixels and
    // bounds. Pixel (10, 20, 5) becomes (10 - 10 + 2, 20 - 18 + 2, 5 - 1) = (2, 4, 4), while Xw =
    // 11 becomes 3.5.
    const auto out = conversionObjectList(objs, 1.0, 2.5);
    // Common box x 10..15, y 18..21.
    EXPECT_DOUBLE_EQ(out[0].Xw, 11 - 10 + 2.5);
    EXPECT_DOUBLE_EQ(out[0].Yw, 20.5 - 18 + 2.5);
    EXPECT_DOUBLE_EQ(out[0].Xc, 12 - 10 + 2.5);
    EXPECT_DOUBLE_EQ(out[0].Yc, 19 - 18 + 2.5);
    // Both objects carry the box common to the list, not the box of their own pixels.
    for (const auto& o : out) EXPECT_EQ(o.Bounds, (TStrobe{2, 2, 7, 5}));
    EXPECT_EQ(out[0].Pixels[0], Px(2, 4, 4));
    EXPECT_EQ(out[1].Pixels[0], Px(7, 2, 6));
    EXPECT_EQ(out[1].Peak.X, 15);  // the peak stays in frame coordinates
}

TEST(ObjectBrightness, MeansAndLargestMean) {
    TObjKontur a, b, empty;
    a.Pixels = {Px(0, 0, 12), Px(1, 0, 14)};
    b.Pixels = {Px(0, 0, 30)};
    // Mean amplitude less the background: (12 + 14) / 2 - 10 = 3. An object without pixels has no
    // mean and yields NaN, which callers must expect.
    EXPECT_DOUBLE_EQ(calculateBrObj(a, 10.0), 3.0);
    EXPECT_TRUE(std::isnan(calculateBrObj(empty, 10.0)));
    TParamNumericallyModel m;
    m.Pixels = {Px(0, 0, 1), Px(0, 1, 3)};
    EXPECT_DOUBLE_EQ(calculateBrObj(m), 2.0);
    EXPECT_TRUE(std::isnan(calculateBrObj(TParamNumericallyModel{})));

    int32_t index = -5;
    // The means above background are 3, NaN and 20; the NaN of the empty object must neither win
    // nor hide the larger value after it.
    EXPECT_DOUBLE_EQ(calculateMaxBrArrObjKontur({a, empty, b}, 10.0, index), 20.0);
    EXPECT_EQ(index, 2);
    // Both means lie below the background (13 - 100 and 30 - 100), so the result stays at 0 with
    // index 0. An index of 0 therefore does not by itself mean that the first object won.
    EXPECT_EQ(calculateMaxBrArrObjKontur({a, b}, 100.0, index), 0.0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(calculateMaxBrArrObjKontur({}, 0.0, index), 0.0);

    TObjKontur n;
    n.Pixels = {Px(0, 0, 3), Px(1, 0, -1)};
    // The divisor is the sum of absolute amplitudes, 3 + 1 = 4, so signs survive and the result
    // need not sum to 1.
    NormirSegment(n);
    EXPECT_DOUBLE_EQ(n.Pixels[0].A, 0.75);
    EXPECT_DOUBLE_EQ(n.Pixels[1].A, -0.25);
    NormirSegment(empty);
    EXPECT_TRUE(empty.Pixels.empty());
}

TEST(PixelLists, SumsNormsExtremesAndBoxes) {
    std::vector<pixel> l = {Px(3, 7, 3), Px(-2, 9, -4), Px(5, 1, 1), Px(-2, 1, 1)};
    EXPECT_EQ(calcSumPixelList(l), 1.0);
    EXPECT_DOUBLE_EQ(calcNormPixelList(l), std::sqrt(27.0));
    // For a pixel list the factor is the sum of absolute amplitudes, 3 + 4 + 1 + 1 = 9, not the
    // signed sum 1 or the root of squares. pNormalizationSuperObject divides by the same 9 below.
    EXPECT_EQ(normalizationFactor(l), 9.0);
    EXPECT_EQ(calcSumPixelList({}), 0.0);
    EXPECT_EQ(calcNormPixelList({}), 0.0);
    EXPECT_EQ(normalizationFactor(std::vector<pixel>{}), 0.0);

    int32_t x1, y1, x2, y2;
    searchMinMaxXY(l, x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{-2, 1, 5, 9}));
    int32_t w, h;
    // Both ends count: 5 - (-2) + 1 = 8 columns and 9 - 1 + 1 = 9 rows. An empty list gives 1 x 1,
    // unlike searchMaxSize, which gives 0 x 0.
    calcSizePixelList(l, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 9);
    calcSizePixelList({}, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(searchMaxVal(l), 3.0);

    // Normalisation works in place, so a copy is used; eject below still needs the original
    // amplitudes.
    auto norm = l;
    pNormalizationSuperObject(norm);
    EXPECT_DOUBLE_EQ(norm[1].A, -4.0 / 9.0);

    const std::vector<pixelD> d = {PxD(1.5, -2, 2), PxD(-0.5, 4, 6), PxD(3, 1, 1)};
    double dx1, dy1, dx2, dy2;
    searchMinMaxXY(d, dx1, dy1, dx2, dy2);
    EXPECT_EQ((std::vector<double>{dx1, dy1, dx2, dy2}), (std::vector<double>{-0.5, -2, 3, 4}));
    EXPECT_EQ(searchMaxVal(d), 6.0);
    EXPECT_EQ(cVectorMin({3, -1, 2}), -1.0);
    EXPECT_EQ(cVectorMax({3, -1, 2}), 3.0);

    // Only the points with |x - 1| < 1.6 count: the one at x = 3 is left out.
    double X = 0, Y = 0;
    calcWeightXY(d, 1.0, 1.6, X, Y);
    // The remaining points are weighted by amplitude, 2 and 6, giving X = 0 and Y = 20 / 8 = 2.5.
    // Only x is tested against the window; the point at y = 4 still counts.
    EXPECT_DOUBLE_EQ(X, (1.5 * 2 + -0.5 * 6) / 8);
    EXPECT_DOUBLE_EQ(Y, (-2 * 2 + 4 * 6) / 8.0);

    // The threshold is strict: the two pixels equal to 1 are dropped along with the -4.
    const auto kept = eject(l, 1.0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], l[0]);
}

TEST(PixelLists, LargestStrobes) {
    int32_t w = -1, h = -1;
    searchMaxSize(std::vector<TObjKontur>{}, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    TObjKontur k1, k2;
    k1.Strob = {0, 0, 4, 1};
    k2.Strob = {10, 10, 11, 19};
    // Width and height are maximised separately, so the pair may fit no single object: 5 comes
    // from k1 (0..4) and 10 from k2 (10..19).
    searchMaxSize(std::vector<TObjKontur>{k1, k2}, w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 10);
    TFittObject o1, o2;
    o1.Bounds = {2, 2, 8, 3};
    o2.Bounds = {0, 0, 1, 6};
    searchMaxSize(std::vector<TFittObject>{o1, o2}, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    searchMaxSize(std::vector<std::vector<TFittObject>>{{o1}, {}, {o2}}, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);

    // The zeros passed in must not take part in the search; otherwise the minima would stay 0
    // instead of 1 and 2.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    searchMinMaxXY(std::vector<TFittObject>{Obj({Px(4, 4, 1)}), Obj({Px(1, 9, 1), Px(6, 2, 1)})},
                   x1, y1, x2, y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{1, 2, 6, 9}));
}

TEST(SuperObjectModels, ShiftSizeAndEdit) {
    TParamNumericallyModel m;
    m.Pixels = {Px(5, 7, 1), Px(6, 9, 100), Px(7, 8, 0.5), Px(8, 7, 2)};
    m.Xc = 6.5;
    m.Yc = 8;
    // The smallest pixel x and y, 5 and 7, are subtracted from the pixels and the centre alike, so
    // Xc goes from 6.5 to 1.5 and their relative position holds.
    shiftSuperObjToZero(m);
    EXPECT_EQ(m.Pixels[0], Px(0, 0, 1));
    EXPECT_EQ(m.Pixels[1], Px(1, 2, 100));
    EXPECT_EQ(m.Xc, 1.5);
    EXPECT_EQ(m.Yc, 1.0);
    int32_t w, h;
    calcSizeSuperObj(m, w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);

    // 0.5 is below 1 % of 100 and is cleared; the rest sums to 1.
    const auto e = editSuperObj(m);
    // A cleared pixel stays in the list with amplitude 0, so the indices of the others do not
    // move. The divisor is 1 + 100 + 2 = 103.
    EXPECT_EQ(e.Pixels[2].A, 0.0);
    EXPECT_DOUBLE_EQ(e.Pixels[1].A, 100.0 / 103.0);
    EXPECT_DOUBLE_EQ(e.Pixels[0].A, 1.0 / 103.0);
    EXPECT_EQ(e.Xc, m.Xc);
    TParamNumericallyModel flat;
    flat.Pixels = {Px(0, 0, 4), Px(1, 0, 4), Px(2, 0, 4)};
    for (const auto& p : editSuperObj(flat).Pixels) EXPECT_DOUBLE_EQ(p.A, 1.0 / 3.0);
}

TEST(SuperObjectModels, TransferFunctionMovesCentreToOrigin) {
    const int R = 6, C = 8;
    TParamNumericallyModel m;
    m.Pixels = {Px(1, 1, 1), Px(2, 1, 3), Px(2, 2, -2), Px(3, 4, 0.5), Px(9, 0, 7)};
    m.Xc = 2.7;
    m.Yc = 1.2;
    auto in = Make(R * C), out = Make(R * C);
    // FFTW takes the slowest dimension first, hence R before C and cells at kr * C + kc, whereas
    // psf2otf takes C first. FFTW_ESTIMATE plans without overwriting the arrays.
    fftw_plan fwd = fftw_plan_dft_2d(R, C, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE);
    psf2otf(m, C, R, fwd, out.get());
    fftw_destroy_plan(fwd);
    // Direct DFT of the model moved by (-2, -1) circularly; the pixel at x = 9 is outside.
    for (int kr = 0; kr < R; ++kr)
        for (int kc = 0; kc < C; ++kc) {
            std::complex<double> s = 0;
            for (const auto& p : m.Pixels) {
                // The skip must come before the wrap: x = 9 would otherwise fold to (9 - 2) % 8 =
                // 7 and add its 7 to a valid column.
                if (p.x >= C) continue;
                // The centre (2.7, 1.2) is cut to (2, 1), not rounded. C++ % keeps the sign, so C
                // is added before a second %: x = 1 gives -1, then 7.
                const int x = ((p.x - 2) % C + C) % C, y = ((p.y - 1) % R + R) % R;
                // The negative exponent matches FFTW_FORWARD, which does not scale, so no 1 / (R
                // C) appears.
                s += p.A * std::polar(1.0, -2 * kPi * (double(kc) * x / C + double(kr) * y / R));
            }
            EXPECT_NEAR(out.get()[kr * C + kc][0], s.real(), 1e-12);
            EXPECT_NEAR(out.get()[kr * C + kc][1], s.imag(), 1e-12);
        }
}

TEST(ComplexGrids, PlacementNormsAndThresholds) {
    const int R = 3, C = 4;
    auto g = Make(R * C);
    // Pixels outside the grid are skipped.
    convertPixelListToComplex2Darray(
        {Px(1, 2, 5), Px(-1, 0, 9), Px(4, 0, 9), Px(0, 3, 9), Px(3, 0, -2)}, C, R, g.get());
    // Make leaves the grid uninitialised, so the zeros wanted here show that the call clears cells
    // no pixel falls on.
    for (int i = 0; i < R * C; ++i) {
        const double want = i == 2 * C + 1 ? 5 : i == 3 ? -2 : 0;
        EXPECT_EQ(g.get()[i][0], want);
        EXPECT_EQ(g.get()[i][1], 0.0);
    }
    EXPECT_EQ(searchMaxVal(g.get(), R, C), 5.0);
    const auto kept = eject(g.get(), R, C, 0.0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], Px(1, 2, 5));

    auto b = Make((R + 2) * (C + 4));
    convertPixelListToComplex2DarrayWithBorder({Px(0, 0, 1), Px(3, 2, 2), Px(4, 0, 3)}, C, R, 2, 1,
                                               b.get());
    // The margins are 2 columns and 1 row on each side, an 8 x 5 grid. The sum 1 + 2 shows that
    // the pixel at x = 4 is dropped, although the border would have room for it.
    double total = 0;
    for (int i = 0; i < (R + 2) * (C + 4); ++i) total += b.get()[i][0];
    EXPECT_EQ(total, 3.0);
    EXPECT_EQ(b.get()[1 * (C + 4) + 2][0], 1.0);
    EXPECT_EQ(b.get()[3 * (C + 4) + 5][0], 2.0);

    // A pixel lands at its position less the origin (10, 20) plus the offset (1, 0): (12, 21) goes
    // to column 3, row 1.
    array1DtoArrayComplex2D({Px(10, 20, 4), Px(12, 21, 6)}, 10, 20, 1, 0, C, R, g.get());
    EXPECT_EQ(g.get()[0 * C + 1][0], 4.0);
    EXPECT_EQ(g.get()[1 * C + 3][0], 6.0);

    Matrix2D<double> mat(2, 3);
    for (int i = 0; i < 6; ++i) mat.data[i] = i - 2.0;
    convertMatrix2DToComplexArray(mat, g.get());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.get()[i][0], i - 2.0);
    // The divisor is again the sum of absolute values, 2 + 1 + 0 + 1 + 2 + 3 = 9.
    pNormalizationSuperObject(g.get(), 2, 3);
    EXPECT_DOUBLE_EQ(g.get()[0][0], -2.0 / 9.0);
    pNormalizationSuperObject(g.get(), 0, 3);  // nothing to do
    EXPECT_DOUBLE_EQ(g.get()[0][0], -2.0 / 9.0);

    g.get()[0][0] = 3;
    g.get()[0][1] = 4;
    g.get()[1][0] = 0;
    g.get()[1][1] = 12;
    // For a complex grid the factor is the root of the summed squared moduli, sqrt(25 + 144) = 13,
    // unlike the absolute sum used for pixel lists.
    EXPECT_DOUBLE_EQ(normalizationFactor(g.get(), 1, 2), 13.0);
    EXPECT_EQ(normalizationFactor(g.get(), 0, 2), 0.0);
    // Only the real parts 3 and 0 enter; the imaginary 4 and 12 are ignored.
    EXPECT_DOUBLE_EQ(MatchedFiltr::calcVariance(g.get(), 2, 1), std::sqrt(9.0 / 2));
}

TEST(ComplexGrids, LocalDeviation) {
    auto mean = Make(4), sq = Make(4);
    // The deviation is sqrt(q - mu^2). Cell 0 gives sqrt(5 - 4) = 1 and the other three have no
    // spread; 1 - 1e-17 rounds to exactly 1 in double.
    const double mu[] = {2, 3, 1, 0}, q[] = {5, 9, 1 - 1e-17, 0};
    for (int i = 0; i < 4; ++i) {
        mean.get()[i][0] = mu[i];
        sq.get()[i][0] = q[i];
        mean.get()[i][1] = sq.get()[i][1] = 7;  // imaginary parts are not read
    }
    double dev[4];
    bool valid[4];
    calcNormImag(mean.get(), sq.get(), 2, 2, dev, valid);
    EXPECT_EQ(dev[0], 1.0);
    EXPECT_TRUE(valid[0]);
    // Where there is no spread the deviation is set to 1 and the flag to false. Cell 0 also holds
    // 1, so only the flag tells a measured value from the substitute.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(dev[i], 1.0);
        EXPECT_FALSE(valid[i]);
    }
    mean.get()[0][0] = 1;
    calcNormImag(mean.get(), sq.get(), 1, 1, dev, valid);
    EXPECT_EQ(dev[0], 2.0);
}
