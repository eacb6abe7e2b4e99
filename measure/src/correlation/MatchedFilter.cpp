// Matched filtering of long and irregular objects in the Fourier domain.
#include "measure/correlation/MatchedFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Signed frequency of index k along an axis of n samples; n / 2 counts as positive.
double Frequency(int64_t k, int64_t n) { return static_cast<double>(k <= n / 2 ? k : k - n); }

// Root mean square of the real parts and the zero-frequency term of a filter spectrum.
void SpectrumFigures(const fftw_complex* s, int R, int C, double& rms, double& dc) {
    // calcVariance takes the columns before the rows, the other way round from this function.
    rms = MatchedFiltr::calcVariance(s, C, R);
    dc = s[0][0];
}

// out = filter of the frame with the spectrum, as a frame of R x C.
void Filter(const Matrix2D<double>& frame, const fftw_complex* spectrum, const fftw_plan& forward,
            const fftw_plan& backward, double* out) {
    // Width and height are all that cMatchedFilter reads of the description.
    TOptImage description;
    description.width = static_cast<int32_t>(frame.cols);
    description.height = static_cast<int32_t>(frame.rows);
    cMatchedFilter(frame.data, spectrum, 0, std::move(description), forward, backward, out);
}

}  // namespace

// Takes no mean off and ignores the imaginary parts: a 1 x 2 grid with real parts 3 and 4 gives
// sqrt(25 / 2) = 3.54. An empty grid gives 0.
double MatchedFiltr::calcVariance(const fftw_complex* grid, int cols, int rows) {
    if (cols <= 0 || rows <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int k = vastrelMath::Ind2DTo1D(j, i, cols, rows);
            sum += grid[k][0] * grid[k][0];
        }
    // Divided in two steps because cols * rows would be an int product and could overflow.
    return std::sqrt(sum / cols / rows);
}

// Transforms the image, multiplies it by the spectrum and transforms back. The spectrum is used as
// given, so a caller wanting a correlation must conjugate it beforehand. The plans must have been
// made for this size and for separate input and output arrays, as FFTW requires when a plan is run
// on new arrays. With no cells, out is left untouched and the returned code is the same.
TFuncRes cMatchedFilter(const double* image, const fftw_complex* spectrum, int,
                        TOptImage description, const fftw_plan& forward,
                        const fftw_plan& backward, double* out) {
    const int R = description.height;
    const int C = description.width;
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells > 0) {
        fftwbuf::Complex a(cells), b(cells);
        doubleArrayToComplex(image, R, C, a.p);
        fftw_execute_dft(forward, a.p, b.p);
        // The product goes back into a, whose pixels are no longer needed, so two buffers are
        // enough for the whole round trip.
        timesMatchedFilter(a.p, b.p, spectrum, R, C);
        fftw_execute_dft(backward, a.p, b.p);
        // FFTW's forward and backward transforms together multiply the data by the number of
        // cells, which this factor takes out again.
        complexArrayToDouble(b.p, R, C, 1.0 / (double(R) * double(C)), out);
    }
    return vastrelUtils::GetErrCode(0, "");
}

// Writes the spectrum of a segment with extents Lx and Ly, blurred by a Gaussian of the given
// sigma, directly in the frequency domain, so no image has to be drawn or transformed. Rows go
// with Ly and rowShift, columns with Lx and colShift.
void SpectrumDisplacement3(fftw_complex* out, double Lx, double Ly, double amplitude,
                           double sigma, double rowShift, double colShift, int R, int C) {
    if (R <= 0 || C <= 0) return;
    const double w = 2.0 * kPi * sigma;
    for (int64_t i = 0; i < R; ++i) {
        // Cycles per pixel, from just above -0.5 to 0.5: with R = 8, row 4 gives 0.5 and row 5
        // gives -3 / 8 = -0.375.
        const double m = Frequency(i, R) / R;
        for (int64_t j = 0; j < C; ++j) {
            const double n = Frequency(j, C) / C;
            const double g = amplitude * sinc(Lx * n + Ly * m) *
                             std::exp(-((w * m) * (w * m) + (w * n) * (w * n)) / 2.0);
            // A shift in the image is a phase that grows linearly with frequency. With both shifts
            // 0 the sine vanishes and the spectrum is real, hence equal to its own conjugate.
            const double phi = -2.0 * kPi * (rowShift * m + colShift * n);
            out[i * C + j][0] = g * std::cos(phi);
            out[i * C + j][1] = g * std::sin(phi);
        }
    }
}

// Copies the part inside the borders to out without gaps between rows. With R = 6, C = 8 and
// borders of 1 row and 2 columns, it writes 4 x 4 values, starting from in[10]. Borders that leave
// nothing write nothing.
void real(double* out, const fftw_complex* in, int R, int C, long borderRows, long borderCols) {
    const int64_t r0 = borderRows, r1 = int64_t(R) - borderRows;
    const int64_t c0 = borderCols, c1 = int64_t(C) - borderCols;
    if (r0 >= r1 || c0 >= c1) return;
    // The scale counts the cells of the full transform, not just the ones copied.
    const double scale = 1.0 / (double(R) * double(C));
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c) *out++ = in[r * C + c][0] * scale;
}

// Filters the frame with a blurred segment of the given length, its angle in degrees from the
// column axis towards higher rows. The spectrum is real, so the multiplication is already a
// correlation and no conj step is needed.
void MatchedFiltr::pRunSoglFiltr(const Matrix2D<double>& frame, double length, double angle,
                                 double sigma, double amplitude, Matrix2D<double>& out,
                                 double& rms, double& dc) {
    const int R = static_cast<int>(frame.rows);
    const int C = static_cast<int>(frame.cols);
    const double theta = angle * kPi / 180.0;
    const double Lx = length * std::cos(theta);
    const double Ly = length * std::sin(theta);
    rms = dc = 0.0;
    // Gives out the frame's shape; the values copied are replaced below.
    out = frame;
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    fftwbuf::Plans plans(C, R, std::nothrow);
    if (!plans.Made()) {
        // Without this the caller would get the unfiltered frame back as if it were the result.
        std::fill(out.data, out.data + out.size(), 0.0);
        return;
    }
    fftwbuf::Complex spectrum(cells);
    SpectrumDisplacement3(spectrum.p, Lx, Ly, amplitude, sigma, 0.0, 0.0, R, C);
    SpectrumFigures(spectrum.p, R, C, rms, dc);
    TOptImage description;
    description.width = C;
    description.height = R;
    description.halfLenX = static_cast<int32_t>(std::fabs(Lx / 2.0));
    description.halfLenY = static_cast<int32_t>(std::fabs(Ly / 2.0));
    cMatchedFilter(frame.data, spectrum.p, 0, std::move(description), plans.forward,
                   plans.backward, out.data);
}

// Draws the model with the builder, transforms it and conjugates the result, which turns the later
// multiplication into a correlation with the model. The model arrives untyped and nothing checks
// it, so it must be of the type the builder casts it to.
void MatchedFiltr::buildOTFMatchedFilter(fftw_complex* out, TBuildModel builder,
                                         const void* model, int R, int C,
                                         const fftw_plan& forward, const fftw_plan&) {
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    fftwbuf::Complex image(cells);
    builder(image.p, model, R, C);
    fftw_execute_dft(forward, image.p, out);
    conj(out, R, C);
}

// Draws a path as the sum of the contributions of its points, whose coordinates count from the
// middle of the grid. A path without points leaves the grid at 0. Sigma must not be 0, as it is
// divided by.
void MatchedFiltr::buildModelLongIrregular(fftw_complex* out, const void* model, int R, int C) {
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    initializationComplexArray(out, R, C);
    const auto& m = *static_cast<const TParamUniformModel*>(model);
    if (m.points.empty()) return;
    double xMin = 0, yMin = 0, aMin = 0, xMax = 0, yMax = 0, aMax = 0;
    searchMinMaxXYA(m.points, xMin, yMin, aMin, xMax, yMax, aMax);
    const double cx = std::floor(C / 2.0);
    const double cy = std::floor(R / 2.0);
    // At ten sigmas a Gaussian has fallen to exp(-50), about 2e-22, so cutting it there loses
    // nothing of weight.
    const double margin = 10.0 * m.sigma;
    const double k = 1.0 / (2.0 * m.sigma * m.sigma);
    // Only the box of the path plus ten sigmas is drawn; the rest stays 0.
    const int64_t i0 = std::max<int64_t>(0, int64_t(std::ceil(yMin - margin + cy)));
    const int64_t i1 = std::min<int64_t>(R - 1, int64_t(std::floor(yMax + margin + cy)));
    // Rounded inwards and clamped to the grid: with C = 100, sigma 1.5 and xMin = -3.2, the first
    // column is ceil(-3.2 - 15 + 50) = 32. For a path wholly off the grid the first index exceeds
    // the last and nothing is drawn.
    const int64_t j0 = std::max<int64_t>(0, int64_t(std::ceil(xMin - margin + cx)));
    const int64_t j1 = std::min<int64_t>(C - 1, int64_t(std::floor(xMax + margin + cx)));
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            double v = 0.0;
            for (const TParmGauss& p : m.points)
                v += vastrelMath::calcPathUniformModel(int32_t(j), int32_t(i), cx, cy, p.A, p.X,
                                                       p.Y, k);
            out[i * C + j][0] = v;
        }
}

// Places the listed pixels on the grid and moves their centre (Xc, Yc) to element 0. Without that
// move every response of the filter would lie off the object by its centre's coordinates.
void MatchedFiltr::buildModelNumericallyIrregular(fftw_complex* out, const void* model, int R,
                                                  int C) {
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    const auto& m = *static_cast<const TParamNumericallyModel*>(model);
    vastrelMath::convertPixelListToComplex2Darray(m.Pixels, C, R, out);
    fftwbuf::Plans plans(C, R, std::nothrow);
    if (!plans.Made()) {
        // An unshifted object would give displaced responses, so a failure clears the grid
        // instead.
        initializationComplexArray(out, R, C);
        return;
    }
    // shifftImage takes the plans over.
    shifftImage(out, -m.Xc, -m.Yc, R, C, plans.forward, plans.backward, out);
}

// pathModel tells what model points to: a TParamUniformModel if true, a TParamNumericallyModel if
// false. A wrong flag makes the builder read the wrong type.
void MatchedFiltr::pRunMatchedFilterIrregularImage(const Matrix2D<double>& frame,
                                                   const void* model, Matrix2D<double>& out,
                                                   double& rms, double& dc, bool pathModel) {
    const int R = static_cast<int>(frame.rows);
    const int C = static_cast<int>(frame.cols);
    rms = dc = 0.0;
    // An out too small for the frame would be written past its end.
    if (out.rows < frame.rows || out.cols < frame.cols || !out.data)
        out = Matrix2D<double>(frame.rows, frame.cols);
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    fftwbuf::Plans plans(C, R, std::nothrow);
    // The filter writes rows of exactly C values, while out may be wider than the frame, so the
    // result is collected here and copied by index. It starts at 0, which is what out receives if
    // the plans can't be made.
    std::vector<double> filtered(cells, 0.0);
    if (plans.Made()) {
        fftwbuf::Complex spectrum(cells);
        buildOTFMatchedFilter(spectrum.p,
                              pathModel ? &MatchedFiltr::buildModelLongIrregular
                                        : &MatchedFiltr::buildModelNumericallyIrregular,
                              model, R, C, plans.forward, plans.backward);
        // Taken after the conjugation, which changes only the signs of imaginary parts and so
        // neither figure.
        SpectrumFigures(spectrum.p, R, C, rms, dc);
        Filter(frame, spectrum.p, plans.forward, plans.backward, filtered.data());
    }
    // Covers the frame's area only; cells of a larger out beyond it keep their old values.
    for (int64_t i = 0; i < R; ++i)
        for (int64_t j = 0; j < C; ++j) out(uint64_t(i), uint64_t(j)) = filtered[i * C + j];
}

// Uses a Gaussian pixel model cut at a thousandth of its peak, and drops the filter's two figures.
void MatchedFiltr::pSetGaussFilter(const Matrix2D<double>& frame, double sigma,
                                   Matrix2D<double>& out) {
    const TParamNumericallyModel model = createGaussSuperObj(sigma, 0.001);
    double rms = 0, dc = 0;
    pRunMatchedFilterIrregularImage(frame, &model, out, rms, dc, false);
}

// Samples a Gaussian on a square ten sigmas wide and keeps its pixels relative to the peak. A
// sigma below 0.1, a NaN or one that is too large gives a model without pixels, so callers must
// expect an empty list.
TParamNumericallyModel MatchedFiltr::createGaussSuperObj(double sigma, double level) {
    TParamNumericallyModel model;
    const double side = 10.0 * sigma;
    // Beyond this side the square would not fit an int index.
    if (!(side >= 1.0) || side > 46339.0) return model;
    // The fraction is cut off: sigma 1.25 gives a side of 12 and the centre at 6.
    const int n = static_cast<int>(side);
    fftwbuf::Complex grid(fftwbuf::Cells(n, n));
    calcPSF(sigma, n, n, grid.p);
    vastrelMath::pNormalizationSuperObject(grid.p, n, n);
    model.Pixels = vastrelMath::eject(grid.p, n, n, level * vastrelMath::searchMaxVal(grid.p, n, n));
    // Set in the grid's coordinates, as the pixels still are, before both are moved to the box's
    // corner.
    model.Xc = model.Yc = std::floor(n / 2.0);
    vastrelMath::shiftSuperObjToZero(model);
    return model;
}

// Correlates the model with itself and returns the result as a new pixel model. The out argument
// must not be the model itself, since it is emptied before the model is read. An empty model or
// failed plans leave it empty with sum and norm 0.
void MatchedFiltr::calcImageAfterMatchedFilter(const TParamNumericallyModel& model,
                                               TParamNumericallyModel& out, double& sum,
                                               double& norm, double level) {
    out = TParamNumericallyModel{};
    sum = norm = 0.0;
    if (model.Pixels.empty()) return;
    // Worked on from its box's corner, so no pixel falls off the grid.
    TParamNumericallyModel m = model;
    vastrelMath::shiftSuperObjToZero(m);
    int32_t W = 1, H = 1;
    vastrelMath::calcSizeSuperObj(m, W, H);
    // An object W wide overlaps itself at 2W - 1 offsets, so twice the size holds them all without
    // wrapping: W = 5 needs 9 of the 10 columns.
    const int R = 2 * H, C = 2 * W;
    const size_t cells = fftwbuf::Cells(R, C);
    fftwbuf::Plans plans(C, R, std::nothrow);
    if (!plans.Made()) return;
    fftwbuf::Complex centred(cells), spectrum(cells), product(cells);
    vastrelMath::convertPixelListToComplex2Darray(m.Pixels, C, R, centred.p);
    // One copy is centred at (W, H), while the filter's copy is centred at element 0, so the
    // correlation is centred at (W, H) as well.
    shifftImage(centred.p, W - m.Xc, H - m.Yc, R, C, centred.p);
    buildOTFMatchedFilter(spectrum.p, &MatchedFiltr::buildModelNumericallyIrregular, &m, R, C,
                          plans.forward, plans.backward);
    fftw_execute_dft(plans.forward, centred.p, product.p);
    timesMatchedFilter(product.p, product.p, spectrum.p, R, C);
    fftw_execute_dft(plans.backward, product.p, centred.p);
    normBDFT(centred.p, R, C);
    vastrelMath::pNormalizationSuperObject(centred.p, R, C);
    const double peak = vastrelMath::searchMaxVal(centred.p, R, C);
    // The sum and norm are taken with a cut at 0, before the level is applied, so they don't
    // depend on how many faint pixels out keeps.
    const std::vector<pixel> positive = vastrelMath::eject(centred.p, R, C, 0.0);
    sum = vastrelMath::calcSumPixelList(positive);
    norm = vastrelMath::calcNormPixelList(positive);
    out.Pixels = vastrelMath::eject(centred.p, R, C, level * peak);
    // The centre set by the shift above, still in grid coordinates until the final move.
    out.Xc = W;
    out.Yc = H;
    vastrelMath::shiftSuperObjToZero(out);
}

TParamNumericallyModel MatchedFiltr::createTriSuperObj(const TParamNumericallyModel& model,
                                                       double level, double& sum,
                                                       double& norm) {
    TParamNumericallyModel out;
    calcImageAfterMatchedFilter(model, out, sum, norm, level);
    return out;
}

// Leaves the outputs unchanged for an empty list, so callers must set them first or check for it.
void MatchedFiltr::searchMinMaxXYA(const std::vector<TParmGauss>& points, double& XMin,
                                   double& YMin, double& AMin, double& XMax, double& YMax,
                                   double& AMax) {
    if (points.empty()) return;
    // Starts from the first point, not from 0, which would wrongly become the minimum of a path
    // lying wholly at positive X.
    XMin = XMax = points[0].X;
    YMin = YMax = points[0].Y;
    AMin = AMax = points[0].A;
    for (const TParmGauss& p : points) {
        XMin = std::min(XMin, p.X);
        XMax = std::max(XMax, p.X);
        YMin = std::min(YMin, p.Y);
        YMax = std::max(YMax, p.Y);
        AMin = std::min(AMin, p.A);
        AMax = std::max(AMax, p.A);
    }
}
