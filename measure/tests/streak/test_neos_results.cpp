// Records of a streak fit, their fit results, the log blocks and the list utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "measure/streak/NeosKeltranaModel.h"
#include "optimization.h"
#include "vastrel/text/Text.h"

using namespace NeosKeltrana;

namespace {

// Follows a finished fit from its parameter vector to what is reported. pGetResALM combines the
// vector, the slots and the defaults into one record per object, and calcResidual recomputes a
// model and its rms from such records. A record and its object then become a fit result or a log
// block. The expected values come from hand-worked numbers or from ChainSum, and the list and box
// helpers are checked on small pixel sets.
constexpr double kPi = 3.141592653589793;

// X and Y are fitted in every case here. The slots are filled in before the flags are handed out,
// because the vector is read through them.
TuseParamInLong Use(bool fi, bool a, bool sig) {
    TuseParamInLong u{fi, a, sig, true, true};
    cIndexLongMeasurParam(u);
    return u;
}

alglib::minlmreport Report(int iterations, int termination) {
    alglib::minlmreport r;
    r.iterationscount = iterations;
    r.terminationtype = termination;
    return r;
}

// The flux of 321 is a marker: it appears in a record only when the amplitude was not fitted.
TFittObject Object(int number, double exc) {
    TFittObject o;
    o.Number = number;
    o.Exc = exc;
    o.Asegm = 321;
    return o;
}

}  // namespace

TEST(NeosResults, RecordOfOneObject) {
    // a = 2, N = 5, Sig = 1.5: the flux is N a^2 2 pi Sig^2 = 90 pi and the chain 6 long.
    const std::vector<TFittObject> objects = {Object(7, 0.4)};
    // The second pixel carries a rejection mark, yet it counts in the rms and in both pixel lists
    // below.
    const std::vector<TXYA> pixels = {{10, 10, 5, 0}, {11, 10, 3, 1}};
    // Angle and sigma differ from those in the vector, so a value taken from the wrong source is
    // noticed.
    const TDefaultsLong defaults = {{-3, 321, 2.5, 0, 0}};
    alglib::real_1d_array x("[12,2,1.5,10,10]");
    auto r = pGetResALM(x, Use(true, true, true), defaults, 5, Report(6, 2), pixels, objects);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].A, 90 * kPi, 1e-12);
    EXPECT_DOUBLE_EQ(r[0].LengthPath, 6);
    EXPECT_EQ(r[0].AmpParam, 2);
    EXPECT_EQ(r[0].Fi, 12);
    EXPECT_EQ(r[0].Sig, 1.5);
    EXPECT_EQ(r[0].X, 10);
    EXPECT_EQ(r[0].Y, 10);
    EXPECT_EQ(r[0].N, 5);
    EXPECT_EQ(r[0].Id, 7);
    EXPECT_EQ(r[0].PeakId, objects[0].Peak.Id);
    EXPECT_EQ(r[0].Exc, 0.4);
    EXPECT_EQ(r[0].Iterations, 6);
    EXPECT_EQ(r[0].TypeEndIter, 2);
    // The model is a squared, here 4, times the chain sum, with the chain turned by the fitted 12
    // degrees.
    const double m0 = 4 * ChainSum(10, 10, 10, 10, 12, 1.5, 5), m1 = 4 * ChainSum(11, 10, 10, 10, 12, 1.5, 5);
    EXPECT_NEAR(r[0].Residual, std::sqrt(((5 - m0) * (5 - m0) + (3 - m1) * (3 - m1)) / 2), 1e-12);
    EXPECT_EQ(r[0].ModelPixels[1].x, 11);
    EXPECT_NEAR(r[0].ModelPixels[1].A, m1, 1e-12);
    EXPECT_NEAR(r[0].ResidualPixels[0].A, 5 - m0, 1e-12);

    // Parameters not fitted come from the defaults row: angle 0, sigma 2; an amplitude not
    // fitted gives A = Asegm and AmpParam 0 (and so no model).
    x = alglib::real_1d_array("[2,10,10]");
    // Only amplitude, X and Y are in the vector now, so X has moved from slot 3 to slot 1.
    r = pGetResALM(x, Use(false, true, false), defaults, 5, Report(1, 1), pixels, objects);
    EXPECT_EQ(r[0].Fi, -3);
    EXPECT_EQ(r[0].Sig, 2.5);
    // The length follows the sigma actually used: 4 * 2.5 = 10.
    EXPECT_DOUBLE_EQ(r[0].LengthPath, 10);
    x = alglib::real_1d_array("[12,10,10]");
    r = pGetResALM(x, Use(true, false, false), defaults, 5, Report(1, 1), pixels, objects);
    EXPECT_EQ(r[0].A, 321);
    EXPECT_EQ(r[0].AmpParam, 0);
    // Without a model the residuals are the observed 5 and 3 themselves, so the rms is sqrt(17).
    EXPECT_NEAR(r[0].Residual, std::sqrt((25 + 9) / 2.0), 1e-12);
}

TEST(NeosResults, RecordsOfTwoObjectsAddUp) {
    const std::vector<TFittObject> objects = {Object(0, 0), Object(1, 0)};
    std::vector<TXYA> pixels;
    for (int x = 0; x < 30; ++x) pixels.push_back(TXYA{x, 5, 1.0, 0});
    // The vector is two blocks of five, one for each object in list order.
    alglib::real_1d_array x("[0,1,1,5,5, 90,2,1,25,5]");
    const auto r = pGetResALM(x, Use(true, true, true), {{0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}}, 3, Report(1, 1),
                              pixels, objects);
    ASSERT_EQ(r.size(), 2u);
    for (size_t k = 0; k < pixels.size(); ++k) {
        const double m0 = ChainSum(k, 5, 5, 5, 0, 1, 3), m1 = 4 * ChainSum(k, 5, 25, 5, 90, 1, 3);
        EXPECT_NEAR(r[0].ModelPixels[k].A, m0, 1e-12);
        // The model lists are running sums: each record adds its own chain to those of the records
        // before it, so only the last one describes the whole fit.
        EXPECT_NEAR(r[1].ModelPixels[k].A, m0 + m1, 1e-12);
    }
    std::vector<pixel> res, model;
    // Recomputing from the full list must give the last record's rms, and from the first record
    // alone the first one's. The comparison is exact, so both ways have to add in the same manner.
    EXPECT_EQ(r[1].Residual, calcResidual(objects, r, pixels, res, model));
    EXPECT_EQ(r[0].Residual, calcResidual(objects, {r[0]}, pixels, res, model));
}

TEST(NeosResults, ResidualsOfRecords) {
    const std::vector<TFittObject> objects = {Object(0, 0)};
    const std::vector<TXYA> pixels = {{3, 4, 2, 0}, {5, 4, -1, 0}};
    TfunkkoefBlurr rec;
    rec.AmpParam = 1.5;
    rec.X = 4;
    rec.Y = 4;
    rec.Sig = 1;
    rec.N = 2;
    // Output lists are resized; the marks already in them stay.
    std::vector<pixel> res = {pixel{0, 0, 0, 7, 0}}, model;
    const double rms = calcResidual(objects, {rec}, pixels, res, model);
    // The spots lie at 3.5 and 4.5, so the pixel at 3 gets 2.25 * (exp(-0.125) + exp(-1.125)),
    // about 2.72.
    const double m = 2.25 * ChainSum(3, 4, 4, 4, 0, 1, 2);
    EXPECT_NEAR(rms, std::sqrt(((2 - m) * (2 - m) + (-1 - m) * (-1 - m)) / 2), 1e-12);
    ASSERT_EQ(res.size(), 2u);
    // Callers that reuse a list for another purpose must clear the marks themselves.
    EXPECT_EQ(res[0].bad, 7);
    EXPECT_EQ(res[1].x, 5);
    EXPECT_NEAR(model[1].A, m, 1e-12);  // symmetric about the centre

    // No spots, or a record past the object count, adds nothing.
    TfunkkoefBlurr none = rec;
    none.N = 0;
    // With nothing added, the observed 2 and -1 remain: sqrt((4 + 1) / 2).
    EXPECT_NEAR(calcResidual(objects, {none}, pixels, res, model), std::sqrt(2.5), 1e-12);
    EXPECT_NEAR(calcResidual({}, {rec}, pixels, res, model), std::sqrt(2.5), 1e-12);
    // No pixels gives an rms of 0 instead of 0 / 0, and the old entries are dropped from the
    // output list.
    EXPECT_EQ(calcResidual(objects, {rec}, {}, res, model), 0);
    EXPECT_TRUE(res.empty());
}

TEST(NeosResults, FitResultAndFailure) {
    TFittObject o = Object(12, 0.8);
    o.Peak.X = 31;
    o.Peak.Y = 44;
    o.Peak.SN = 17;
    o.Numbers = {3, 4};
    o.Angle = 33;
    o.Length = 21;
    o.Asegm = 500;
    o.Pixels = {pixel{30, 44, 9, 0, 0}, pixel{31, 44, 12, 0, 0}};
    TfunkkoefBlurr rec;
    rec.X = 30.6;
    rec.Y = 44.2;
    rec.A = 480;
    rec.Sig = 1.6;
    rec.Residual = 2.4;
    rec.Iterations = 9;
    rec.TypeEndIter = 5;
    rec.Exc = 0.8;
    rec.Fi = 34.5;
    rec.LengthPath = 19.2;
    rec.N = 13;
    // The 8 is the divisor of both signal-to-noise ratios: 480 / 8 = 60 for the fitted flux and
    // 500 / 8 = 62.5 for the segment's.
    const VihodExt r = TfunkkoefBlurr_To_VihodExt(rec, o, 5, 1000, 8, bcOk);
    EXPECT_EQ(r.Index, 12);
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_EQ(r.Peak, o.Peak);
    EXPECT_EQ(r.Numbers, o.Numbers);
    EXPECT_EQ(r.Angle, 33);  // the segment's own measures stay
    EXPECT_EQ(r.Length, 21);
    EXPECT_EQ(r.X, 30.6);
    EXPECT_EQ(r.Y, 44.2);
    EXPECT_EQ(r.A, 480);
    EXPECT_EQ(r.sig, 1.6);
    EXPECT_EQ(r.rms, 2.4);
    EXPECT_EQ(r.Iterations, 9);
    EXPECT_EQ(r.Termination, 5);
    EXPECT_EQ(r.FitStat1, 0.8);
    // The fitted angle of 34.5 is read through its own accessor, as Angle still holds the
    // segment's 33. Length and the chain length of 19.2 are kept apart in the same way.
    EXPECT_EQ(StreakAngle(r), 34.5);
    EXPECT_EQ(StreakChainLength(r), 19.2);
    EXPECT_EQ(StreakSpots(r), 13);
    EXPECT_EQ(r.PixelCount, 2);
    EXPECT_EQ(r.Pixels, o.Pixels);
    // For a Gaussian the full width at half maximum is about 2.355 sigma, here 3.768.
    EXPECT_DOUBLE_EQ(r.FWHM, 2.355 * 1.6);
    EXPECT_DOUBLE_EQ(r.SNRafit, 480 / 8.0);
    EXPECT_DOUBLE_EQ(r.SNRasegm, 500 / 8.0);
    EXPECT_DOUBLE_EQ(r.rms_A, 2.4 / 480);
    rec.A = 0;
    // A fitted flux of 0 is reported as 1, the same value a failed fit carries.
    EXPECT_EQ(TfunkkoefBlurr_To_VihodExt(rec, o, 5, 1000, 8, bcOk).A, 1);

    // A failed fit is placed at the peak, since there is no fitted centre. Its index is 0 and not
    // the object's 12, so failures cannot be matched to objects by index; the peak and the numbers
    // are still there for that.
    const VihodExt f = SetFailNeos(o, 5, 1000, 8, bcNearPlato);
    EXPECT_EQ(f.Index, 0);
    EXPECT_EQ(f.Code, bcNearPlato);
    EXPECT_EQ(f.Model, prLong);
    EXPECT_EQ(f.X, 31);
    EXPECT_EQ(f.Y, 44);
    EXPECT_EQ(f.Peak, o.Peak);
    EXPECT_EQ(f.Numbers, o.Numbers);
    EXPECT_EQ(f.Angle, 33);
    EXPECT_EQ(f.sig, 0);
    EXPECT_EQ(f.rms, 0);
    EXPECT_EQ(f.FitStatN, 0);
    EXPECT_EQ(f.A, 1);
    EXPECT_TRUE(f.Pixels.empty());
    EXPECT_EQ(f.PixelCount, 0);
}

TEST(NeosResults, LogBlocks) {
    TFittObject o = Object(3, 0);
    o.Asegm = 1234.5;
    o.Xw = 10.25;
    o.Yw = 9.5;
    o.Angle = 30;
    // Both values are exact in binary, so their fifteen decimals can be written out literally.
    o.Pixels = {pixel{10, 10, 5, 0, 0}, pixel{12, 9, -0.125, 0, 0}};
    std::ostringstream in;
    // The last argument is added to the object's angle, 30 + 0.5. The header numbers use the
    // stream's usual six significant digits, which cuts sigma to 1.41421, while the pixel rows
    // have fixed decimals.
    pInPutTo_ofstream(in, o, 1.4142135, 0.5);
    const std::string peak = std::to_string(o.Peak.Id);
    EXPECT_EQ(in.str(), "START WORK WITH OBJECTS\nBEGIN INPUT\nId: 3\nPeakId: " + peak +
                            "\nA0: 1234.5\nXWeight: 10.25\nYWeight: 9.5\nSig0: 1.41421\nFi0: 30.5\nEND INPUT\n"
                            "Start observation X\tY\tA\n"
                            "10.000000000\t10.000000000\t5.000000000000000\n"
                            "12.000000000\t9.000000000\t-0.125000000000000\n"
                            "End observation X\tY\tA\n");

    // The model of a pixel is a^2 times the chain sum: 4 (1 + 2 e^-1/2) at the centre.
    TfunkkoefBlurr rec;
    rec.Id = 3;
    // The block must show the record's peak id, so it is set to a number of its own.
    rec.PeakId = 77;
    rec.AmpParam = 2;
    rec.A = 3 * 4 * 2 * kPi;
    rec.X = 10;
    rec.Y = 10;
    rec.Sig = 1;
    rec.Fi = 0;
    rec.N = 3;
    rec.LengthPath = 2;
    rec.Iterations = 14;
    rec.TypeEndIter = 2;
    rec.Residual = 0.0123456789;
    // Six significant digits turn 1000.125 into 1000.12 in the log, so the plate constants cannot
    // be recovered from it in full.
    PlateCalc::plate plate{0.5, -0.25, 1000.125, false};
    std::ostringstream out;
    pOutPutTo_ofstream(out, o, plate, rec);
    const std::string m0 = vastrelUtils::Str9(4 * (1 + 2 * std::exp(-0.5)), 15);
    const std::string m1 = vastrelUtils::Str9(4 * ChainSum(12, 9, 10, 10, 0, 1, 3), 15);
    // The text is compared whole, so the labels have to stay exactly as they are spelled here, as
    // must the blank line that ends the block.
    EXPECT_EQ(out.str(), "Start model X\tY\tA\n10.000000000\t10.000000000\t" + m0 +
                             "\n12.000000000\t9.000000000\t" + m1 +
                             "\nEnd model X\tY\tA\nBEGIN OUTPUT\nId: 3\nPeakId: 77\n"
                             "Fiting A: 75.3982\nFiting X: 10\nFiting Y: 10\nFiting Sig: 1\nFiting Fi: 0\n"
                             "Fiting N: 3\nFiting LengthPath: 2\nIterations: 14\nType end iter: 2\n"
                             "Residual: 0.0123457\nPlate A: 0.5\nPlate B: -0.25\nPlate C: 1000.12\n"
                             "END OUTPUT\nSTOP WORK WITH BLOB\n\n");
}

TEST(NeosResults, ListToStrob) {
    // (5, 7), (6, 7), (5, 9): rows 7..9, columns 5..6, zeros at (8, 5), (8, 6), (9, 6).
    const int64_t before = Matrix2D<double>::idCounter;
    // Rows are y and columns are x, both counted from the smallest value in the list; pixels
    // missing from the box become 0.
    const Matrix2D<double> m = ListToStrob(std::vector<pixel>{{5, 7, 1, 0, 0}, {6, 7, 2, 0, 0}, {5, 9, 3, 0, 0}});
    // The matrix takes the counter's value from before the call, so no other matrix of this type
    // may draw a number first.
    EXPECT_EQ(m.id, before);
    ASSERT_EQ(m.rows, 3u);
    ASSERT_EQ(m.cols, 2u);
    EXPECT_EQ(std::vector<double>(m.data, m.data + 6), (std::vector<double>{1, 2, 0, 0, 3, 0}));
    // The TXYA form is the same; a later pixel overwrites an earlier one.
    const Matrix2D<double> t = ListToStrob(std::vector<TXYA>{{-2, 4, 1, 0}, {-1, 4, 2, 0}, {-2, 4, 9, 1}});
    ASSERT_EQ(t.rows, 1u);
    ASSERT_EQ(t.cols, 2u);
    // The pixel (-2, 4) comes twice, first with 1 and then with 9. Negative coordinates work
    // because the minimum is subtracted.
    EXPECT_EQ(t(0, 0), 9);
    EXPECT_EQ(t(0, 1), 2);
    const Matrix2D<double> e = ListToStrob(std::vector<pixel>{});
    // An empty list gives a single zero cell, so callers cannot tell it by its size from a list of
    // one pixel.
    ASSERT_EQ(e.rows, 1u);
    ASSERT_EQ(e.cols, 1u);
    EXPECT_EQ(e(0, 0), 0);
}

TEST(NeosResults, BoxesAndComparison) {
    int32_t x0 = -9, y0 = -9, x1 = -9, y1 = -9;
    SearchMinMax(std::vector<pixel>{}, x0, y0, x1, y1);
    // An empty list leaves the caller's value in place, so the outputs need a sensible start if
    // the list may be empty.
    EXPECT_EQ(x0, -9);
    SearchMinMax(std::vector<pixel>{{4, 8, 0, 0, 0}, {2, 9, 0, 0, 0}, {7, 1, 0, 0, 0}}, x0, y0, x1, y1);
    EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{2, 1, 7, 9}));
    SearchMinMax(std::vector<TXYA>{{-4, 8, 0, 0}, {2, -9, 0, 0}}, x0, y0, x1, y1);
    // The earlier box is replaced, not widened: its right edge of 7 does not survive.
    EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{-4, -9, 2, 8}));

    TObjKontur a, b;
    // Both edges belong to the box, hence 14 - 10 + 1 = 5 columns and 30 - 10 + 1 = 21 rows.
    a.Rect = TStrobe{10, 10, 14, 30};  // 5 x 21
    b.Rect = TStrobe{0, 0, 20, 3};     // 21 x 4
    b.Strob = TStrobe{0, 0, 99, 99};   // not the box
    int32_t w = 22, h = 1;
    // The null entry is skipped. Width and height are maximised separately and may come from
    // different objects; the incoming width of 22 beats both boxes, 5 and 21.
    searchMaxSize({&a, nullptr, &b}, w, h);
    EXPECT_EQ(w, 22);  // not reset first
    EXPECT_EQ(h, 21);

    std::vector<double> v = {3, -1, 2.5, 0, -7};
    std::qsort(v.data(), v.size(), sizeof(double), compare);
    EXPECT_EQ(v, (std::vector<double>{-7, -1, 0, 2.5, 3}));
    const double one = 1, nan = std::nan("");
    // NaN gives 0 on either side. As it then ties with numbers that differ from each other, a list
    // containing one has no consistent order for qsort, so NaN must be kept out before sorting.
    EXPECT_EQ(compare(&one, &nan), 0);
    EXPECT_EQ(compare(&nan, &one), 0);
}
