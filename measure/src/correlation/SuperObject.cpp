/*
 * Measures, shifts, clips and normalises sparse pixel lists, along with the fitted objects,
 * contours and numerical models that carry them, and moves such lists to and from dense FFTW
 * grids. A grid is stored row by row with cell (x, y) at y * C + x, and its image value sits in
 * the real part. The functions share no state and hand results back by return value or reference
 * argument. The box searches supply the origin for the shifting functions; psf2otf drops pixels at
 * negative coordinates, so a model with such pixels has to go through shiftSuperObjToZero first.
 */
#include "measure/correlation/SuperObject.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/Statistics.h"

namespace {

// The 64-bit parameters widen int sizes before they are multiplied, so 50000 x 50000 gives
// 2500000000 instead of overflowing. A zero or negative side counts as no cells.
int64_t Count(int64_t m, int64_t n) { return (m <= 0 || n <= 0) ? 0 : m * n; }

// fftw_malloc'ed grid freed on every way out.
struct Grid {
    fftw_complex* p = nullptr;
    explicit Grid(int64_t n) {
        // At least one element is requested, so a null pointer can be read as a failed allocation.
        // The memory comes back unset and has to be filled before it is read.
        p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size_t(n > 0 ? n : 1)));
        if (!p) throw std::bad_alloc();
    }
    ~Grid() { fftw_free(p); }
    // A copy would hold the same pointer, and both destructors would free it.
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
};

// The bounds must already hold the coordinates of a real pixel; starting from 0 would pull the box
// toward the origin.
template <class Pixel, class T>
void WidenBox(const Pixel& p, T& minX, T& minY, T& maxX, T& maxY) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
}

// 0 for no pixels.
template <class Pixel>
double MaxAmplitude(const std::vector<Pixel>& pixels) {
    if (pixels.empty()) return 0.0;
    // Starting from the first pixel instead of 0 lets a list of negative amplitudes return its
    // true maximum.
    double m = pixels[0].A;
    for (const auto& p : pixels)
        if (p.A > m) m = p.A;
    return m;
}

}  // namespace

namespace vastrelMath {

// Fills the derived fit values in r, and the order matters. SNRafit is taken before a zero A is
// replaced by 1, so an object without amplitude gets 0 there, while a zero Asegm becomes 1 before
// its ratio is taken. rms_A keeps its earlier value unless A is positive, and Apre is overwritten
// for ptPeak1 alone. sigmaNoise must not be zero.
double CalcAndCheckSomeFittParams(const TFittObject& object, int32_t, double, double sigmaNoise,
                                  VihodExt& r) {
    if (object.Peak.Type == ptPeak1) r.Apre = r.A;
    if (r.Apre == 0.0) r.Apre = 1.0;
    if (r.A > 0.0) r.rms_A = r.rms / r.A;
    if (r.Asegm == 0.0) r.Asegm = 1.0;
    r.SNRafit = r.A / sigmaNoise;
    r.SNRasegm = r.Asegm / sigmaNoise;
    if (r.A == 0.0) r.A = 1.0;
    r.FWHM = 2.355 * r.sig;
    return r.FWHM;
}

// The list is taken by value, so the caller's objects keep their old Asegm and the sums are found
// in the returned copy.
std::vector<TFittObject> CalcSumBr_multi(std::vector<TFittObject> objects) {
    for (auto& o : objects) o.Asegm = calcSumPixelList(o.Pixels);
    return objects;
}

// Splits the total of the pixel list among the objects in proportion to Peak.SN: a total of 100
// with SN values 1 and 3 gives 25 and 75. If the SN values do not add up to more than 0, each
// object receives the full total. An empty pixel list leaves the objects unchanged.
void CalcSumBr_multiProporcia(const std::vector<pixel>& pixels,
                              std::vector<TFittObject>& objects) {
    if (pixels.empty()) return;
    const double S = calcSumPixelList(pixels);
    double T = 0.0;
    for (const auto& o : objects) T += o.Peak.SN;
    for (auto& o : objects) o.Asegm = T > 0.0 ? o.Peak.SN / T * S : S;
}

TOutIFNM TBlobFromQVTToTOutIFNM(const TRecLabelPervichka_File& row) {
    return TOutIFNM{row.X_f, row.Y_f, row.A};
}

// Moves the corner (x1, y1) to (b, b), where b is the border cut to a whole number, and subtracts
// the background. The box comes from the caller and is updated along with the pixels: with x1 =
// 10, x2 = 14 and border 2, a pixel at 12 moves to 4 and the box becomes 2 to 6.
std::vector<pixel> conversionPixelList(const std::vector<pixel>& pixels, double background,
                                       double border, int32_t& x1, int32_t& y1, int32_t& x2,
                                       int32_t& y2) {
    const int32_t b = static_cast<int32_t>(border);
    std::vector<pixel> out = pixels;
    for (auto& p : out) {
        p.x = p.x + b - x1;
        p.y = p.y + b - y1;
        p.A -= background;
    }
    // The far corner needs the old x1 and y1, so it has to be moved before they are overwritten.
    x2 += b - x1;
    y2 += b - y1;
    x1 = y1 = b;
    return out;
}

std::vector<TFittObject> conversionObjectList(const std::vector<TFittObject>& objects,
                                              double background, double border) {
    std::vector<TFittObject> out = objects;
    // The box search starts from the first pixel of the first object. Without one it would leave
    // the four corners below unset, so the copy is returned unconverted.
    if (out.empty() || out.front().Pixels.empty()) return out;
    int32_t x1, y1, x2, y2;
    searchMinMaxXY(out, x1, y1, x2, y2);
    const int32_t b = static_cast<int32_t>(border);
    for (auto& o : out) {
        o.Xw = o.Xw - x1 + border;
        o.Yw = o.Yw - y1 + border;
        o.Xc = o.Xc - x1 + border;
        o.Yc = o.Yc - y1 + border;
        // Each object gets the same bounds, the joint box of the whole list, and not a box of its
        // own.
        o.Bounds = TStrobe{b, b, x2 - x1 + b, y2 - y1 + b};
        for (auto& p : o.Pixels) {
            p.A -= background;
            p.x = p.x + b - x1;
            p.y = p.y + b - y1;
        }
    }
    return out;
}

// Mean amplitude above the background. A contour without pixels yields 0 / 0, which is NaN.
double calculateBrObj(const TObjKontur& contour, double background) {
    double sum = 0.0;
    for (const auto& p : contour.Pixels) sum += p.A - background;
    return sum / static_cast<double>(contour.Pixels.size());
}

double calculateBrObj(const TParamNumericallyModel& model) {
    return calcSumPixelList(model.Pixels) / static_cast<double>(model.Pixels.size());
}

double calculateMaxBrArrObjKontur(const std::vector<TObjKontur>& contours, double background,
                                  int32_t& index) {
    double best = 0.0;
    index = 0;
    for (size_t i = 0; i < contours.size(); ++i) {
        const double m = calculateBrObj(contours[i], background);
        // The comparison is false for the NaN of an empty contour, so such contours are passed
        // over, and on a tie the earlier one stays. If no mean is above 0 the result is 0 with
        // index 0, so index 0 alone does not prove that a contour won.
        if (m > best) {
            best = m;
            index = static_cast<int32_t>(i);
        }
    }
    return best;
}

// Scales the amplitudes so that their absolute values add up to 1: 1, -1, 2 has the factor 4 and
// becomes 0.25, -0.25, 0.5. The amplitudes must not all be zero.
void NormirSegment(TObjKontur& contour) {
    if (contour.Pixels.empty()) return;
    const double s = normalizationFactor(contour.Pixels);
    for (auto& p : contour.Pixels) p.A /= s;
}

double calcSumPixelList(const std::vector<pixel>& pixels) {
    double s = 0.0;
    for (const auto& p : pixels) s += p.A;
    return s;
}

// Euclidean length, so amplitudes 3 and 4 give 5, where normalizationFactor gives 7 for the same
// list.
double calcNormPixelList(const std::vector<pixel>& pixels) {
    double s = 0.0;
    for (const auto& p : pixels) s += p.A * p.A;
    return std::sqrt(s);
}

double normalizationFactor(const std::vector<pixel>& pixels) {
    double s = 0.0;
    for (const auto& p : pixels) s += std::fabs(p.A);
    return s;
}

void pNormalizationSuperObject(std::vector<pixel>& pixels) {
    if (pixels.empty()) return;
    const double s = normalizationFactor(pixels);
    for (auto& p : pixels) p.A /= s;
}

// For an empty list the four outputs keep their old values, so callers must set them or rule out
// that case beforehand.
void searchMinMaxXY(const std::vector<pixel>& pixels, int32_t& minX, int32_t& minY,
                    int32_t& maxX, int32_t& maxY) {
    if (pixels.empty()) return;
    minX = maxX = pixels[0].x;
    minY = maxY = pixels[0].y;
    for (const auto& p : pixels) WidenBox(p, minX, minY, maxX, maxY);
}

// Gives the joint box of all objects. The outputs also stay untouched when the first object has no
// pixels, even if later ones do.
void searchMinMaxXY(const std::vector<TFittObject>& objects, int32_t& minX, int32_t& minY,
                    int32_t& maxX, int32_t& maxY) {
    if (objects.empty() || objects[0].Pixels.empty()) return;
    minX = maxX = objects[0].Pixels[0].x;
    minY = maxY = objects[0].Pixels[0].y;
    for (const auto& o : objects)
        for (const auto& p : o.Pixels) WidenBox(p, minX, minY, maxX, maxY);
}

void searchMinMaxXY(const std::vector<pixelD>& pixels, double& minX, double& minY, double& maxX,
                    double& maxY) {
    if (pixels.empty()) return;
    minX = maxX = pixels[0].x;
    minY = maxY = pixels[0].y;
    for (const auto& p : pixels) WidenBox(p, minX, minY, maxX, maxY);
}

double searchMaxVal(const std::vector<pixel>& pixels) { return MaxAmplitude(pixels); }

double searchMaxVal(const std::vector<pixelD>& pixels) { return MaxAmplitude(pixels); }

double cVectorMin(const std::vector<double>& values) { return FindMin(values); }

double cVectorMax(const std::vector<double>& values) { return FindMax(values); }

// Both ends of the box count, so columns 3 to 7 give a width of 5 and a single pixel gives 1 x 1.
// An empty list is reported as 1 x 1 too.
void calcSizePixelList(const std::vector<pixel>& pixels, int32_t& width, int32_t& height) {
    width = height = 1;
    if (pixels.empty()) return;
    int32_t x1, y1, x2, y2;
    searchMinMaxXY(pixels, x1, y1, x2, y2);
    width = x2 - x1 + 1;
    height = y2 - y1 + 1;
}

// Width and height are maximised separately and may come from different contours: 5 x 2 and 3 x 4
// give 5 x 4. An empty list gives 0 x 0.
void searchMaxSize(const std::vector<TObjKontur>& contours, int32_t& width, int32_t& height) {
    width = height = 0;
    for (const auto& c : contours) {
        const int32_t w = c.Strob.xmax - c.Strob.xmin + 1;
        const int32_t h = c.Strob.ymax - c.Strob.ymin + 1;
        if (w > width) width = w;
        if (h > height) height = h;
    }
}

void searchMaxSize(const std::vector<TFittObject>& objects, int32_t& width, int32_t& height) {
    width = height = 0;
    for (const auto& o : objects) {
        const int32_t w = o.Bounds.xmax - o.Bounds.xmin + 1;
        const int32_t h = o.Bounds.ymax - o.Bounds.ymin + 1;
        if (w > width) width = w;
        if (h > height) height = h;
    }
}

void searchMaxSize(const std::vector<std::vector<TFittObject>>& groups, int32_t& width,
                   int32_t& height) {
    width = height = 0;
    for (const auto& g : groups) {
        int32_t w = 0, h = 0;
        searchMaxSize(g, w, h);
        if (w > width) width = w;
        if (h > height) height = h;
    }
}

void calcWeightXY(const std::vector<pixelD>& pixels, double x0, double halfWidth, double& X,
                  double& Y) {
    std::vector<pixelD> inside;
    // The window limits x alone and leaves out its ends; pixels at any y inside it are kept.
    for (const auto& p : pixels)
        if (std::fabs(p.x - x0) < halfWidth) inside.push_back(p);
    cWeightXY(inside, X, Y);
}

std::vector<pixel> eject(const std::vector<pixel>& pixels, double threshold) {
    std::vector<pixel> out;
    for (const auto& p : pixels)
        if (p.A > threshold) out.push_back(p);
    return out;
}

// Value at (ix, iy) of a round Gaussian centred on (X + x0, Y + y0). k multiplies the squared
// distance, so a larger k makes it narrower; one cell from the centre with k = 0.5 the value is
// about 0.607 * A.
double calcPathUniformModel(int32_t ix, int32_t iy, double x0, double y0, double A, double X,
                            double Y, double k) {
    const double dx = ix - (X + x0);
    const double dy = iy - (Y + y0);
    return A * std::exp(-(dx * dx + dy * dy) * k);
}

void shiftSuperObjToZero(TParamNumericallyModel& model) {
    if (model.Pixels.empty()) return;
    int32_t x1, y1, x2, y2;
    searchMinMaxXY(model.Pixels, x1, y1, x2, y2);
    for (auto& p : model.Pixels) {
        p.x -= x1;
        p.y -= y1;
    }
    // The centre moves by the same amount as the pixels and so keeps its place relative to them.
    model.Xc -= x1;
    model.Yc -= y1;
}

void calcSizeSuperObj(TParamNumericallyModel model, int32_t& width, int32_t& height) {
    calcSizePixelList(model.Pixels, width, height);
}

TParamNumericallyModel editSuperObj(const TParamNumericallyModel& model) {
    TParamNumericallyModel out = model;
    if (out.Pixels.empty()) return out;
    // Values below a hundredth of the maximum are set to 0 but stay in the list, and the rest is
    // scaled to a sum of 1. Amplitudes 200, 1, 50 have the limit 2 and end as 0.8, 0, 0.2.
    const double t = searchMaxVal(out.Pixels) / 100.0;
    for (auto& p : out.Pixels)
        if (p.A < t) p.A = 0.0;
    const double s = calcSumPixelList(out.Pixels);
    for (auto& p : out.Pixels) p.A /= s;
    return out;
}

// Puts the model on an R x C grid, transforms it and applies a phase for the negated, rounded-down
// centre. The plan must have been made for this grid size, and output must hold R * C cells.
void psf2otf(const TParamNumericallyModel& model, int C, int R, const fftw_plan& forward,
             fftw_complex* output) {
    const int64_t n = Count(R, C);
    if (n == 0) return;
    Grid a(n), b(n);
    initializationComplexArray(a.p, R, C);
    // Pixels outside the grid are left out. Values are assigned and not added, so if two pixels
    // share a cell the later one counts.
    for (const auto& p : model.Pixels)
        if (p.x >= 0 && p.x < C && p.y >= 0 && p.y < R) a.p[int64_t(p.y) * C + p.x][0] = p.A;
    fftw_execute_dft(forward, a.p, b.p);
    addingPhaseToImageSpectrum(b.p, -std::floor(model.Xc), -std::floor(model.Yc), R, C, output);
}

// Only the real parts are summed and scaled; the imaginary parts stay as they were.
void pNormalizationSuperObject(fftw_complex* grid, int m, int n) {
    const int64_t k = Count(m, n);
    if (k == 0) return;
    double s = 0.0;
    for (int64_t i = 0; i < k; ++i) s += std::fabs(grid[i][0]);
    for (int64_t i = 0; i < k; ++i) grid[i][0] /= s;
}

// Unlike the overload for pixel lists, which adds absolute values, this one returns the root of
// the summed squares of what calcAbsSpectrum delivers.
double normalizationFactor(const fftw_complex* grid, int m, int n) {
    const int64_t k = Count(m, n);
    if (k == 0) return 0.0;
    std::vector<double> mag(static_cast<size_t>(k));
    calcAbsSpectrum(grid, mag.data(), m, n);
    double s = 0.0;
    for (double v : mag) s += v * v;
    return std::sqrt(s);
}

double searchMaxVal(const fftw_complex* grid, int m, int n) {
    const int64_t k = Count(m, n);
    if (k == 0) return 0.0;
    double best = grid[0][0];
    for (int64_t i = 0; i < k; ++i)
        if (grid[i][0] > best) best = grid[i][0];
    return best;
}

void convertPixelListToComplex2Darray(const std::vector<pixel>& pixels, int C, int R,
                                      fftw_complex* grid) {
    ::convertPixelListToComplex2DarrayWithBorder(pixels, C, R, 0, 0, grid);
}

// The leading :: selects the function of the same name in the global namespace; without it this
// function would call itself.
void convertPixelListToComplex2DarrayWithBorder(const std::vector<pixel>& pixels, int C, int R,
                                                int bx, int by, fftw_complex* grid) {
    ::convertPixelListToComplex2DarrayWithBorder(pixels, C, R, bx, by, grid);
}

// Moves the point (x0, y0) to (dx, dy): with x0 = 10 and dx = 2 a pixel at x = 13 lands in column
// 5. There is no range test, so each shifted pixel must fall inside the C x R grid.
void array1DtoArrayComplex2D(const std::vector<pixel>& pixels, int x0, int y0, int dx, int dy,
                             int C, int R, fftw_complex* grid) {
    initializationComplexArray(grid, R, C);
    for (const auto& p : pixels)
        grid[(int64_t(p.y) - y0 + dy) * C + (int64_t(p.x) - x0 + dx)][0] = p.A;
}

void convertMatrix2DToComplexArray(const Matrix2D<double>& m, fftw_complex* grid) {
    const uint64_t n = m.rows * m.cols;
    for (uint64_t i = 0; i < n; ++i) {
        grid[i][0] = m.data[i];
        grid[i][1] = 0.0;
    }
}

// Collects the cells whose real part is strictly above the threshold, row by row, with the column
// as x and the row as y.
std::vector<pixel> eject(const fftw_complex* grid, int R, int C, double threshold) {
    std::vector<pixel> out;
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
            const double v = grid[int64_t(y) * C + x][0];
            if (v > threshold) {
                pixel p;
                p.x = x;
                p.y = y;
                p.A = v;
                out.push_back(p);
            }
        }
    return out;
}

// Takes the variance as the mean of the squares minus the square of the mean: a mean of 3 with a
// mean square of 13 gives 4 and a deviation of 2.
void calcNormImag(const fftw_complex* means, const fftw_complex* squares, int m, int n,
                  double* deviation, bool* valid) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) {
        const double mu = means[i][0];
        const double c = squares[i][0] - mu * mu;
        // Over a flat area the difference is 0, or slightly negative from rounding. A deviation of
        // 1 keeps a later division finite, and the flag tells callers not to use the cell.
        if (c <= 0.0) {
            deviation[i] = 1.0;
            valid[i] = false;
        } else {
            deviation[i] = std::sqrt(c);
            valid[i] = true;
        }
    }
}

}  // namespace vastrelMath
