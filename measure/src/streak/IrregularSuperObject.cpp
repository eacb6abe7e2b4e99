/*
 * Builds one representative image, the super-object, from many contours of similar shape. Each
 * contour in turn acts as the reference; the others are aligned to it by Fourier cross-correlation
 * and merged cell by cell with a median. The reference with the highest total correlation decides
 * the ranking, and the top part of the ranked list gives the final image. Strobes must be computed
 * before any alignment, because pixel positions are taken relative to them. The caller's contour
 * list is changed along the way: background removed, values normalised, order sorted by
 * correlation.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "FftwGrid.h"
#include <numeric>

#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/StrobeMatrix.h"
#include "measure/streak/IrregularFitting.h"
#include "vastrel/formats/Dumps.h"
#include "vastrel/numerics/Sort.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/text/Text.h"

namespace {

using streakfit::ComplexBuffer;
using streakfit::NewGrid;

// Destroys only the plans this code made: fftw_cleanup would leave every plan made
// elsewhere in the process undefined.
struct PlanPair {
    // Null until planning succeeds, so the destructor also copes with a half-made pair. Keep one
    // instance per pair: a copy would destroy the same plans again.
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    ~PlanPair() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
    }
};

// Number of contours combined into the final super-object.
size_t SelectedCount(size_t n) {
    // Half of the list, capped at 10, but small lists are used whole: 30 gives 10, 20 gives 10, 5
    // gives 2 and 3 gives 3.
    if (n > 20) return 10;
    if (n >= 4) return static_cast<size_t>(double(n) * 0.5);
    return n;
}

bool HasSignal(const TObjKontur& contour, double background) {
    // One pixel that differs from the background is enough; an empty contour has no signal.
    return std::any_of(contour.Pixels.begin(), contour.Pixels.end(),
                       [background](const pixel& p) { return p.A - background != 0.0; });
}

void DumpStrobe(const std::string& folder, const std::string& name,
                const std::vector<pixel>& pixels) {
    if (pixels.empty()) return;
    int32_t x0 = 0;
    int32_t y0 = 0;
    vastrelUtils::arrayToTxt(folder, name, 5, vastrelMath::ListToStrob(pixels, x0, y0, 1.0));
}

}  // namespace

TParamNumericallyModel IrregularFitting::pCreateSuperObject(std::vector<TObjKontur>& contours,
                                                            double background,
                                                            const std::string& folder,
                                                            bool noFiles,
                                                            const std::string& prefix) {
    TParamNumericallyModel model;
    if (contours.empty()) return model;
    for (auto& c : contours) {
        // The strobe corner has to be known before the contours are correlated, since the grids
        // are filled relative to it.
        BlobSeparator::calcStrob(c);
        for (auto& p : c.Pixels) p.A -= background;
    }
    cNormirSegments(contours);
    // The background is passed as 0.0 because the loop above has already taken it out of the
    // pixels.
    pIterationCreateSuperObject(contours, 0.0, noFiles, folder, prefix, model.Xc,
                                model.Yc, model.Pixels);
    // An image whose factor is 0, such as an empty one, is left as it is, since it cannot be
    // scaled.
    if (vastrelMath::normalizationFactor(model.Pixels) != 0.0)
        vastrelMath::pNormalizationSuperObject(model.Pixels);
    return model;
}

void IrregularFitting::pIterationCreateSuperObject(std::vector<TObjKontur>& contours,
                                                   double background, bool noFiles,
                                                   const std::string& folder,
                                                   const std::string& prefix, double& xc,
                                                   double& yc, std::vector<pixel>& pixels) {
    pixels.clear();
    xc = yc = 0;
    const size_t n = contours.size();
    if (n == 0) return;
    const size_t selected = SelectedCount(n);

    Matrix2D<double> matrix;
    std::vector<TParametrsCorrelation> correlation;
    TObjKontur K;
    TObjKontur bad;
    TObjKontur best;
    bool haveBad = false;
    bool haveBest = false;
    // With these limits a total must be above 0 to count as best. If none is, the first contour
    // stays the reference and no best image is written.
    double lowest = 1e8;
    double highest = 0;
    int32_t bestIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        // Every contour is tried as reference and correlated with the whole list, so the work
        // grows with the square of the number of contours.
        pSuperObject(contours, background, int32_t(i), false, matrix, xc, yc, pixels, K,
                     correlation);
        double sum = 0;
        for (const auto& c : correlation) sum += c.Corr;
        // Strict comparisons: among equal totals the earliest contour wins, both here and for the
        // best one.
        if (sum < lowest) {
            bad = K;
            haveBad = true;
            lowest = sum;
        }
        if (sum > highest) {
            best = K;
            haveBest = true;
            bestIndex = int32_t(i);
            highest = sum;
        }
    }

    // Repeated for the winner, because the shared outputs still hold the result of the last
    // contour tried, and the sort below needs the correlations with the best reference.
    pSuperObject(contours, background, bestIndex, false, matrix, xc, yc, pixels, K,
                 correlation);
    // Highest correlation first; a stable order keeps equal correlations in list order.
    std::vector<size_t> order(n);
    // Indices are sorted rather than contours, because the correlations are stored by the old
    // positions, which moving the contours would break.
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&correlation](size_t a, size_t b) {
        return correlation[a].Corr > correlation[b].Corr;
    });
    std::vector<TObjKontur> sorted;
    sorted.reserve(n);
    for (size_t i : order) sorted.push_back(std::move(contours[i]));
    contours = std::move(sorted);

    const std::vector<TObjKontur> chosen(contours.begin(),
                                         contours.begin() + std::ptrdiff_t(selected));
    // The final image uses only the chosen contours. Index 0 is now the one with the highest
    // correlation, so it defines the size and origin of the result.
    pSuperObject(chosen, background, 0, false, matrix, xc, yc, pixels, K, correlation);

    // The results are complete at this point; what follows only writes files.
    if (noFiles || pixels.empty()) return;
    if (haveBad) DumpStrobe(folder, prefix + "_Bad_" + ".txt", bad.Pixels);
    if (haveBest) DumpStrobe(folder, prefix + "_Best_" + ".txt", best.Pixels);
    for (size_t k = 0; k < chosen.size(); ++k)
        DumpStrobe(folder, prefix + "_Stroke_" + vastrelUtils::IntToStr(int(k)) + ".txt",
                   chosen[k].Pixels);
    vastrelUtils::arrayToTxt(folder, prefix + "_SuperStroke2.txt", 5, matrix);
}

void IrregularFitting::pSuperObject(const std::vector<TObjKontur>& contours, double background,
                                    int32_t reference, bool useMean, Matrix2D<double>& matrix,
                                    double& xc, double& yc, std::vector<pixel>& pixels,
                                    TObjKontur& K, std::vector<TParametrsCorrelation>& correlation) {
    pixels.clear();
    // The shifts must come from the same list and the same reference as the merge, because they
    // are matched by index.
    correlation = estimationShiftBetweenObjects(contours, background, reference);
    SuperObject(contours, reference, correlation, useMean, matrix);
    K.Pixels.clear();
    std::vector<double> columns;
    std::vector<double> rows;
    for (uint64_t r = 0; r < matrix.rows; ++r) {
        for (uint64_t c = 0; c < matrix.cols; ++c) {
            const double v = matrix(r, c);
            if (v == 0.0) continue;  // NaN counts as a value
            // Coordinates are cells of the merged matrix, counted from the reference's corner, not
            // positions in the frame.
            const pixel p{int32_t(c), int32_t(r), v, 0, 0};
            pixels.push_back(p);
            K.Pixels.push_back(p);
            columns.push_back(double(c));
            rows.push_back(double(r));
        }
    }
    // A plain mean of the occupied cells, not weighted by brightness: columns 0, 1, 1 and 4 give
    // 1.5.
    xc = columns.empty() ? 0.0 : vastrelMath::CalculateAverage(columns);
    yc = rows.empty() ? 0.0 : vastrelMath::CalculateAverage(rows);
}

void IrregularFitting::SuperObject(const std::vector<TObjKontur>& contours, int32_t reference,
                                   const std::vector<TParametrsCorrelation>& correlation,
                                   bool useMean, Matrix2D<double>& matrix) {
    if (reference < 0 || size_t(reference) >= contours.size()) {
        matrix = Matrix2D<double>(0, 0);
        return;
    }
    int32_t x0 = 0;
    int32_t y0 = 0;
    // Called for its dimensions: the reference sets the size of the result, and its values are
    // cleared before the contours are added.
    matrix = vastrelMath::ListToStrob(contours[size_t(reference)].Pixels, x0, y0, 1.0);
    const uint64_t rows = matrix.rows;
    const uint64_t cols = matrix.cols;
    const uint64_t cells = rows * cols;
    if (cells == 0) return;
    std::fill(matrix.data, matrix.data + cells, 0.0);

    // One plane per contour: a contour places at most one value in a cell.
    std::vector<std::vector<double>> stack(contours.size(), std::vector<double>(cells, 0.0));
    std::vector<int32_t> counts(cells, 0);
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& c = contours[i];
        // A contour without a correlation entry is placed unshifted.
        const double dx = i < correlation.size() ? correlation[i].P1 : 0.0;
        const double dy = i < correlation.size() ? correlation[i].P2 : 0.0;
        for (const pixel& p : c.Pixels) {
            // Subtracting the measured shift brings the contour onto the reference: a pixel at x
            // 107 with xmin 100 and a shift of 2 lands in column 5.
            const auto col = static_cast<int64_t>(double(p.x - c.Strob.xmin) - dx);
            const auto row = static_cast<int64_t>(double(p.y - c.Strob.ymin) - dy);
            // Parts that stick out beyond the reference's box are cut off, as the result never
            // grows.
            if (col < 0 || row < 0 || uint64_t(col) >= cols || uint64_t(row) >= rows) continue;
            const uint64_t k = uint64_t(row) * cols + uint64_t(col);
            matrix.data[k] += p.A;
            ++counts[k];
            stack[i][k] = p.A;
        }
    }

    std::vector<double> values;
    for (uint64_t k = 0; k < cells; ++k) {
        values.clear();
        // Zero means that the contour does not cover this cell, so it is left out rather than
        // pulling the result down: 0, 3, 5 and 4 are merged as 3, 5 and 4, with median 4.
        for (const auto& plane : stack)
            if (plane[k] != 0.0) values.push_back(plane[k]);
        if (useMean)
            matrix.data[k] = values.empty() ? 0.0 : vastrelMath::CalculateAverage(values);
        else
            matrix.data[k] = cMedian2(values);
    }
}

std::vector<TParametrsCorrelation> IrregularFitting::estimationShiftBetweenObjects(
    const std::vector<TObjKontur>& contours, double background, int32_t reference) {
    std::vector<TParametrsCorrelation> result(contours.size());
    if (reference < 0 || size_t(reference) >= contours.size()) return result;
    const TObjKontur& ref = contours[size_t(reference)];
    // A reference equal to the background everywhere has an empty spectrum, so no shift can be
    // measured and the entries keep their defaults.
    if (!HasSignal(ref, background)) return result;

    int32_t W = 0;
    int32_t H = 0;
    // One grid size for the whole list, so a single pair of plans and one reference spectrum serve
    // all contours.
    vastrelMath::searchMaxSize(contours, W, H);
    if (W <= 0 || H <= 0) return result;
    const int64_t n = int64_t(W) * H;

    PlanPair plans;
    if (setPlanForwardBackward(int64_t(W), int64_t(H), plans.forward, plans.backward).code != 0)
        throw std::bad_alloc();

    // The plans are out of place: every transform reads one buffer and writes another.
    ComplexBuffer refSpectrum = NewGrid(n);
    ComplexBuffer image = NewGrid(n);
    ComplexBuffer spectrum = NewGrid(n);
    ComplexBuffer shifted = NewGrid(n);

    array1DtoArrayComplex2D(ref, background, W, H, image.get());
    fftw_execute_dft(plans.forward, image.get(), refSpectrum.get());
    // Without this, the overall brightness would add a constant to the correlation and blur the
    // differences between shifts.
    refSpectrum[0][0] = 0;  // the mean of the content
    const double nR = vastrelMath::normalizationFactor(refSpectrum.get(), H, W);
    // Multiplying by the conjugate of the reference gives a correlation instead of a convolution.
    // It is done once, before the loop uses the spectrum.
    conj(refSpectrum.get(), H, W);

    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& c = contours[i];
        if (c.Pixels.empty()) continue;
        array1DtoArrayComplex2D(c, background, W, H, image.get());
        fftw_execute_dft(plans.forward, image.get(), spectrum.get());
        spectrum[0][0] = 0;
        const double nC = vastrelMath::normalizationFactor(spectrum.get(), H, W);
        // The peak is divided by both norms, so a zero norm has to be skipped; the negated form
        // skips NaN too.
        if (!(nC > 0.0) || !(nR > 0.0)) continue;
        timesMatchedFilter(spectrum.get(), spectrum.get(), refSpectrum.get(), H, W);
        fftw_execute_dft(plans.backward, spectrum.get(), image.get());
        // Moves zero shift from the corner to the middle of the grid, so that negative shifts
        // appear left of or above the centre.
        fftshift(image.get(), shifted.get(), H, W);
        int32_t row = 0;
        int32_t col = 0;
        double peak = 0;
        searchIndexMaxVal(shifted.get(), nR, nC, H, W, row, col, peak);
        result[i].Corr = peak;
        result[i].P2 = double(row - int32_t(std::floor(H * 0.5)));
        // Distance of the peak from the centre cell: with W = 9 the centre is floor(4.5) = 4, so a
        // peak in column 6 means a shift of 2.
        result[i].P1 = double(col - int32_t(std::floor(W * 0.5)));
    }
    return result;
}

void IrregularFitting::array1DtoArrayComplex2D(const TObjKontur& contour, double background,
                                               int32_t W, int32_t H, fftw_complex* grid) {
    // The grid is reused from contour to contour, so cells this one does not cover must be set
    // back to 0.
    initializationComplexArray(grid, H, W);
    for (const pixel& p : contour.Pixels) {
        // There is no range test here: the strobe corner must not lie beyond any pixel, and W and
        // H must cover the contour's extent.
        const int64_t k =
            int64_t(p.y - contour.Strob.ymin) * W + int64_t(p.x - contour.Strob.xmin);
        grid[k][0] = p.A - background;
    }
}

void IrregularFitting::searchIndexMaxVal(const fftw_complex* grid, double a, double b,
                                         int32_t rows, int32_t cols, int32_t& row, int32_t& col,
                                         double& value) {
    row = col = 0;
    value = 0;
    if (rows <= 0 || cols <= 0) return;
    double largest = grid[0][0];
    double smallest = grid[0][0];
    int32_t rMax = 0, cMax = 0, rMin = 0, cMin = 0;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const double v = grid[int64_t(r) * cols + c][0];
            if (v > largest) {
                largest = v;
                rMax = r;
                cMax = c;
            }
            if (v < smallest) {
                smallest = v;
                rMin = r;
                cMin = c;
            }
        }
    }
    // The extreme with the larger magnitude wins, so a strong inverse match is found as well. The
    // value keeps its sign: extremes of 3 and -5 return -5 divided by a and b. On equal magnitudes
    // the positive one is taken.
    const bool negative = std::fabs(smallest) > std::fabs(largest);
    row = negative ? rMin : rMax;
    col = negative ? cMin : cMax;
    value = (negative ? smallest : largest) / a / b;
}

void IrregularFitting::cNormirSegments(std::vector<TObjKontur>& contours) {
    // A contour with factor 0 cannot be scaled and stays unchanged, but remains in the list so
    // that indices still match.
    for (auto& c : contours)
        if (vastrelMath::normalizationFactor(c.Pixels) != 0.0) vastrelMath::NormirSegment(c);
}

double IrregularFitting::cMedian2(std::vector<double> values) {
    const size_t m = values.size();
    if (m == 0) return 0.0;
    // One or two values need no sort; the first in the given order is returned.
    if (m <= 2) return values[0];
    values = vastrelUtils::QuickSort1(values);
    size_t index = static_cast<size_t>(double(m) * 0.5);
    // An even count takes the lower of the two middle values instead of their mean, so the result
    // is a value that really occurred: 4 values use index 1, 5 values use index 2.
    if (m % 2 == 0) --index;
    return values[index];
}

void IrregularFitting::convertTObjKontur2pixelList(const TObjKontur& contour, double background,
                                                   std::vector<pixel>& pixels, double& xc,
                                                   double& yc) {
    // The output gets the contour's length, so entry i of both lists is the same pixel; the
    // contour itself is not changed.
    pixels.resize(contour.Pixels.size());
    for (size_t i = 0; i < contour.Pixels.size(); ++i) {
        pixels[i].x = contour.Pixels[i].x;
        pixels[i].y = contour.Pixels[i].y;
        pixels[i].A = contour.Pixels[i].A - background;
    }
    xc = contour.Xc;
    yc = contour.Yc;
}
