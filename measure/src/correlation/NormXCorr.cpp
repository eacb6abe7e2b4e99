// Normalised cross-correlation of a template with a frame by FFT.
#include "measure/correlation/NormXCorr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>

#include "FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/FourierHelpers.h"
#include "measure/correlation/Fragments.h"
#include "measure/correlation/MatchedFilter.h"

namespace {

// Adding n before the second % turns C++'s negative remainder into 0 .. n - 1: Mod(-3, 8) is (-3 +
// 8) % 8 = 5. Needs n > 0.
int64_t Mod(int64_t v, int64_t n) { return ((v % n) + n) % n; }

// The template moved so that its box starts at (0, 0): only the offsets from the centre
// matter, and this way no pixel falls off the grid.
TParamNumericallyModel Anchored(const TParamNumericallyModel& t) {
    TParamNumericallyModel a = t;
    if (!a.Pixels.empty()) vastrelMath::shiftSuperObjToZero(a);
    return a;
}

// Where a template of W x H sits on a frame of R x C: the crop offsets P, Q, the padded grid
// Rp x Cp, and the grid the transforms run on, GR x GC. The transforms use the next size
// without prime factors above 13: for a centre inside the template's box every read of the
// centred template stays within the padded grid or falls on pad cells on both grids, so the
// result is that of the padded grid, only faster.
struct Layout {
    int W = 1, H = 1, P = 0, Q = 0, R = 0, C = 0, Rp = 0, Cp = 0, GR = 0, GC = 0;
    size_t cells = 0;
    double scale = 0;  // 1 / (GR GC), the backward transforms' normalisation
};

// The next even size without prime factors above 13 (real transforms are quickest there).
int FastSize(int n) {
    if (n < 2) return n;
    for (int k = n;; ++k) {
        // PrimeFactors gives the step to the next size that qualifies. An odd size is passed over
        // by ++k and the search goes on: 105 = 3 * 5 * 7 is odd, 106 has the factor 53, so 108
        // comes out.
        k += PrimeFactors(k);
        if (k % 2 == 0) return k;
    }
}

Layout MakeLayout(const TParamNumericallyModel& t, const Matrix2D<double>& frame) {
    Layout l;
    int32_t W = 1, H = 1;
    vastrelMath::calcSizeSuperObj(t, W, H);
    l.W = W;
    l.H = H;
    // The centre cell of the box, rounded down: W = 5 gives P = 2, W = 4 gives P = 1.
    // pCalcSpektrumImage repeats this formula, and the two must agree or normxcorr2fast cuts its
    // result out shifted.
    l.P = static_cast<int>(std::floor((W - 1) * 0.5));
    l.Q = static_cast<int>(std::floor((H - 1) * 0.5));
    l.R = static_cast<int>(frame.rows);
    l.C = static_cast<int>(frame.cols);
    // Columns are passed first, so Cp = C + W - 1 and Rp = R + H - 1: a frame 100 wide with W = 5
    // gives Cp = 104.
    caclOutSize(W, H, l.C, l.R, l.Cp, l.Rp);
    l.GR = FastSize(l.Rp);
    l.GC = FastSize(l.Cp);
    l.cells = fftwbuf::Cells(l.GR, l.GC);
    l.scale = 1.0 / (double(l.GR) * double(l.GC));
    return l;
}

// Grid of rows x cols: the frame (squared when asked) at (Q, P), the pad value (squared
// alike) everywhere else; set(k, value) stores cell k.
template <typename Set>
void PadInto(const Matrix2D<double>& frame, int P, int Q, int rows, int cols, double pad,
             bool square, Set set) {
    const double outside = square ? pad * pad : pad;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t fr = r - Q;
        const bool inRows = fr >= 0 && fr < int64_t(frame.rows);
        const double* src = inRows ? frame.data + fr * int64_t(frame.cols) : nullptr;
        for (int64_t c = 0; c < cols; ++c) {
            const int64_t fc = c - P;
            double v = outside;
            if (inRows && fc >= 0 && fc < int64_t(frame.cols)) {
                v = src[fc];
                if (square) v *= v;
            }
            set(r * cols + c, v);
        }
    }
}

void PadInto(const Matrix2D<double>& frame, int P, int Q, int rows, int cols, double pad,
             bool square, fftw_complex* grid) {
    // The capturing lambda does not convert to a grid pointer, so this call goes to the template
    // above and not back to this overload.
    PadInto(frame, P, Q, rows, cols, pad, square, [grid](int64_t k, double v) {
        grid[k][0] = v;
        grid[k][1] = 0.0;
    });
}

void PadInto(const Matrix2D<double>& frame, int P, int Q, int rows, int cols, double pad,
             bool square, double* grid) {
    PadInto(frame, P, Q, rows, cols, pad, square, [grid](int64_t k, double v) { grid[k] = v; });
}

// Real grid of rows x cols, zero but for value(p) of each template pixel, its centre cell
// moved circularly to (0, 0): the phase ramp of the spectra, done in place.
template <typename Value>
void PlaceCentred(const TParamNumericallyModel& t, int rows, int cols, double* grid, Value value) {
    // The whole grid is cleared on entry, so a buffer still holding an earlier transform's input
    // can be passed in.
    std::fill(grid, grid + fftwbuf::Cells(rows, cols), 0.0);
    const int64_t cx = static_cast<int64_t>(std::floor(t.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(t.Yc));
    for (const pixel& p : t.Pixels) {
        if (p.x < 0 || p.x >= cols || p.y < 0 || p.y >= rows) continue;
        // With Xc = 2.5 and cols = 8, a pixel at x = 1 goes to 1 - 2 = -1, that is column 7. Of
        // several pixels in one cell the last one stays.
        grid[Mod(p.y - cy, rows) * cols + Mod(p.x - cx, cols)] = value(p);
    }
}

// Real-data plans for rows x cols (estimate mode), destroyed with the object; null when
// they cannot be made.
struct RealPlans {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    // Estimate mode leaves the arrays' contents alone while planning. The plans are later run on
    // other arrays, which FFTW allows for equal sizes, equal alignment and separate input and
    // output; hence fftw_malloc in NewReal.
    RealPlans(int rows, int cols, double* real, fftw_complex* spectrum) {
        forward = fftw_plan_dft_r2c_2d(rows, cols, real, spectrum, FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_2d(rows, cols, spectrum, real, FFTW_ESTIMATE);
    }
    bool Made() const { return forward && backward; }
    ~RealPlans() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
    }
    RealPlans(const RealPlans&) = delete;
    RealPlans& operator=(const RealPlans&) = delete;
};

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using RealArray = std::unique_ptr<double[], FftwFree>;

RealArray NewReal(size_t n) {
    // One element is requested even for n = 0, so a null pointer means that the allocation failed.
    // The contents are uninitialised.
    RealArray a(static_cast<double*>(fftw_malloc(sizeof(double) * (n > 0 ? n : 1))));
    if (!a) throw std::bad_alloc();
    return a;
}

// out = a conj(b), element by element; out may be a or b.
void TimesConj(const fftw_complex* a, const fftw_complex* b, fftw_complex* out, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        // The four parts are read before out is written, which is what lets out be a or b.
        const double ar = a[k][0], ai = a[k][1], br = b[k][0], bi = b[k][1];
        out[k][0] = ar * br + ai * bi;
        out[k][1] = ai * br - ar * bi;
    }
}

// What corr2 and correlation2 share: the padded frame's correlation with the zero-mean
// template (and, for corr2, its local mean and mean of squares under the template's mask,
// 1/N on each pixel) on the real transform grid, each times GR GC.
struct PaddedCorrelation {
    // t has to stay declared before l: members are initialised in this order, and MakeLayout reads
    // t.
    TParamNumericallyModel t;
    Layout l;
    bool made = false;
    // Null when made is false; mean and squares are null as well when local is false. Readers must
    // multiply the cells by l.scale.
    RealArray X, mean, squares;

    // One real buffer, work, serves all the forward transforms, so each fill must be transformed
    // before the next fill overwrites it. Products are written over spectra that are no longer
    // needed, while F, the frame's spectrum, has to stay intact until the last product.
    PaddedCorrelation(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject,
                      double pad, bool local)
        : t(Anchored(superObject)), l(MakeLayout(t, frame)) {
        // The spectrum of real data is Hermitian, so FFTW stores GC / 2 + 1 columns per row: 5 for
        // GC = 8.
        const size_t spectrum = fftwbuf::Cells(l.GR, l.GC / 2 + 1);
        RealArray work = NewReal(l.cells);
        fftwbuf::Complex F(spectrum), S(spectrum);
        RealPlans plans(l.GR, l.GC, work.get(), F.p);
        if (!plans.Made()) return;
        made = true;
        const double m = meanA(t);
        PadInto(frame, l.P, l.Q, l.GR, l.GC, pad, false, work.get());
        fftw_execute_dft_r2c(plans.forward, work.get(), F.p);
        PlaceCentred(t, l.GR, l.GC, work.get(), [m](const pixel& p) { return p.A - m; });
        fftw_execute_dft_r2c(plans.forward, work.get(), S.p);
        if (local) {
            fftwbuf::Complex Q(spectrum), M(spectrum);
            PadInto(frame, l.P, l.Q, l.GR, l.GC, pad, true, work.get());
            fftw_execute_dft_r2c(plans.forward, work.get(), Q.p);
            // The weight 1/N makes the correlation with the mask a mean over the template's N
            // pixels instead of a sum, so corr2 can take the variance as mean of squares minus
            // squared mean.
            const double v = 1.0 / static_cast<double>(t.Pixels.size());
            PlaceCentred(t, l.GR, l.GC, work.get(), [v](const pixel&) { return v; });
            fftw_execute_dft_r2c(plans.forward, work.get(), M.p);
            // This product must come before the next one, which overwrites M. F is not used as an
            // output because the product with S still needs it.
            TimesConj(Q.p, M.p, Q.p, spectrum);
            TimesConj(F.p, M.p, M.p, spectrum);
            squares = Back(plans, Q.p);
            mean = Back(plans, M.p);
        }
        TimesConj(F.p, S.p, S.p, spectrum);
        X = Back(plans, S.p);
    }

private:
    // The backward transform (it consumes its input).
    RealArray Back(const RealPlans& plans, fftw_complex* spectrum) const {
        RealArray out = NewReal(l.cells);
        fftw_execute_dft_c2r(plans.backward, spectrum, out.get());
        return out;
    }
};

// conj(FFT(values placed on R x C) x ramp moving the centre to the origin).
void ConjSpectrum(const TParamNumericallyModel& t, double subtract, int C, int R,
                  const fftw_plan& forward, fftw_complex* output) {
    // Works on full complex grids: forward must be a plan for R rows by C columns with separate
    // input and output, and output needs R * C cells. PlaceCentred reaches the same centring by
    // moving cells instead of by a phase ramp.
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return;
    TParamNumericallyModel values = subtract != 0.0 ? subtractionMeanA(t, subtract) : t;
    fftwbuf::Complex grid(cells), spectrum(cells);
    vastrelMath::convertPixelListToComplex2DarrayWithBorder(values.Pixels, C, R, 0, 0, grid.p);
    fftw_execute_dft(forward, grid.p, spectrum.p);
    // The ramp goes in before the conjugation; applied after it, the same ramp would shift the
    // template the other way.
    addingPhaseToImageSpectrum(spectrum.p, -std::floor(t.Xc), -std::floor(t.Yc), R, C, output);
    conj(output, R, C);
}

// Root mean square of the real parts of ConjSpectrum on an R x C grid, without the
// transform: the real part is the transform of the even part e(n) = (t(n) + t(-n)) / 2 of
// the centred values, so the mean of its squares is the sum of e^2.
double SpectrumRms(const TParamNumericallyModel& t, double subtract, int C, int R) {
    if (R <= 0 || C <= 0) return 0.0;
    // Cells without a template pixel are absent, so the cost follows the pixel count and not R *
    // C. Duplicate pixels keep the last value, as in PlaceCentred.
    std::unordered_map<int64_t, double> cells;
    const int64_t cx = static_cast<int64_t>(std::floor(t.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(t.Yc));
    for (const pixel& p : t.Pixels) {
        if (p.x < 0 || p.x >= C || p.y < 0 || p.y >= R) continue;
        cells[Mod(p.y - cy, R) * C + Mod(p.x - cx, C)] = p.A - subtract;
    }
    double sum = 0.0;
    for (const auto& [k, v] : cells) {
        // With R = 4 and C = 5, k = 7 is row 1, column 2; its mirror is row 3, column 3, which is
        // cell 18. Cell 0 is its own mirror.
        const int64_t mirror = Mod(-(k / C), R) * C + Mod(-(k % C), C);
        const auto m = cells.find(mirror);
        if (m == cells.end()) {
            // The mirror cell holds v / 2 of the even part as well.
            sum += 2.0 * (0.5 * v) * (0.5 * v);
        } else {
            // When both cells are occupied the loop reaches each in its own turn, so e^2 is added
            // once for either. A cell that is its own mirror gives e = v.
            const double e = 0.5 * (v + m->second);
            sum += e * e;
        }
    }
    return std::sqrt(sum);
}

// The zero-frequency term of the zero-mean template's spectrum: the sum of its values.
double ZeroMeanSum(const TParamNumericallyModel& t, double mean) {
    double s = 0.0;
    for (const pixel& p : t.Pixels) s += p.A - mean;
    return s;
}

// Fills in the outputs a padded-grid routine has for a frame it cannot work on.
Matrix2D<double> Zeros(const Matrix2D<double>& frame) { return Matrix2D<double>(frame.rows, frame.cols); }

void EnsureSize(Matrix2D<double>& m, const Matrix2D<double>& frame) {
    // A matrix that already fits keeps its old contents, so the caller has to write every cell
    // itself.
    if (m.rows != frame.rows || m.cols != frame.cols || (frame.size() != 0 && !m.data))
        m = Matrix2D<double>(frame.rows, frame.cols);
}

}  // namespace

// ---- Spectra ----

void calcConjSpektrSupObj(TParamNumericallyModel& superObject, int C, int R,
                          const fftw_plan& forward, const fftw_plan&, fftw_complex* output) {
    // The two overloads differ in constness alone: a non-const model lands here and its mean is
    // subtracted, a const one gets the version below, which keeps the mean. Neither changes the
    // model. Adding or dropping const at a call therefore changes the spectrum.
    ConjSpectrum(superObject, meanA(superObject), C, R, forward, output);
}

void calcConjSpektrSupObj(const TParamNumericallyModel& superObject, int C, int R,
                          const fftw_plan& forward, const fftw_plan&, fftw_complex* output) {
    ConjSpectrum(superObject, 0.0, C, R, forward, output);
}

void calcConjSpektrSupObjAndMask(const TParamNumericallyModel& superObject, int C, int R,
                                 const fftw_plan& forward, const fftw_plan&,
                                 fftw_complex* superObjectSpectrum, fftw_complex* maskSpectrum,
                                 double& mean) {
    mean = meanA(superObject);
    ConjSpectrum(superObject, 0.0, C, R, forward, superObjectSpectrum);
    TParamNumericallyModel mask = superObject;
    // The weights add up to 1, so correlating with the mask averages the frame. Without pixels v
    // is infinite, but then there is no pixel to take it.
    const double v = 1.0 / static_cast<double>(mask.Pixels.size());
    for (pixel& p : mask.Pixels) p.A = v;
    ConjSpectrum(mask, 0.0, C, R, forward, maskSpectrum);
}

void pCalcSpektrumImage(const Matrix2D<double>& frame, int W, int H, int gridRows, int gridCols,
                        const fftw_plan& forward, fftw_complex* output, double pad) {
    const size_t cells = fftwbuf::Cells(gridRows, gridCols);
    if (cells == 0) return;
    fftwbuf::Complex grid(cells);
    PadInto(frame, static_cast<int>(std::floor((W - 1) * 0.5)),
            static_cast<int>(std::floor((H - 1) * 0.5)), gridRows, gridCols, pad, false, grid.p);
    fftw_execute_dft(forward, grid.p, output);
}

void calcPow2Image(const fftw_complex* input, int m, int n, fftw_complex* output) {
    vastrelMath::calcPow2Image(input, n, m, output);
}

void calcPow2Image(const Matrix2D<double>& frame, int cols, int rows, fftw_complex* output) {
    // The loop below writes just the real parts where frame and output overlap, so the imaginary
    // parts and the cells beyond the frame depend on this call. A frame larger than rows x cols is
    // cut off.
    initializationComplexArray(output, rows, cols);
    const int64_t r1 = std::min<int64_t>(rows, int64_t(frame.rows));
    const int64_t c1 = std::min<int64_t>(cols, int64_t(frame.cols));
    for (int64_t r = 0; r < r1; ++r)
        for (int64_t c = 0; c < c1; ++c) {
            const double v = frame.data[r * int64_t(frame.cols) + c];
            output[r * cols + c][0] = v * v;
        }
}

Matrix2D<double> calcPow2Image(const Matrix2D<double>& frame) {
    Matrix2D<double> out = frame;
    for (uint64_t k = 0; k < out.size(); ++k) out.data[k] *= out.data[k];
    return out;
}

Matrix2D<double> xcorr2(const fftw_complex* a, const fftw_complex* b, const fftw_plan&,
                        const fftw_plan& backward, int C, int R) {
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return Matrix2D<double>();
    Matrix2D<double> out = Matrix2D<double>::Uninitialised(uint64_t(R), uint64_t(C), Matrix2D<double>::idCounter++);
    fftwbuf::Complex product(cells), back(cells);
    timesMatchedFilter(product.p, a, b, R, C);
    fftw_execute_dft(backward, product.p, back.p);
    // FFTW's backward transform is not normalised; the factor 1 / (R C) brings the values back to
    // scale.
    complexArrayToDouble(back.p, R, C, 1.0 / (double(R) * double(C)), out.data);
    return out;
}

// ---- Sizes and local statistics ----

void caclOutSize(const int& a, const int& b, const int& c, const int& d, int& first,
                 int& second) {
    // The size of a full correlation: c frame cells and a template cells overlap at c + a - 1
    // positions.
    first = c + a - 1;
    second = d + b - 1;
}

Matrix2D<double> cumsum(const Matrix2D<double>& frame, int dimension) {
    Matrix2D<double> out(frame.rows, frame.cols);
    const uint64_t R = frame.rows, C = frame.cols;
    if (out.empty()) return out;
    if (dimension == 1) {
        for (uint64_t c = 0; c < C; ++c) out.data[c] = frame.data[c];
        for (uint64_t r = 1; r < R; ++r)
            for (uint64_t c = 0; c < C; ++c)
                out.data[r * C + c] = out.data[(r - 1) * C + c] + frame.data[r * C + c];
    } else if (dimension == 2) {
        for (uint64_t r = 0; r < R; ++r) {
            double s = 0.0;
            for (uint64_t c = 0; c < C; ++c) out.data[r * C + c] = s += frame.data[r * C + c];
        }
    }
    return out;
}

Matrix2D<double> diff_elements_axis_array(const Matrix2D<double>& frame, int m, int n, int axis) {
    const int64_t R = int64_t(frame.rows), C = int64_t(frame.cols);
    if (axis == 1) {
        // On running sums, the difference of two rows m apart is the sum of the m rows after the
        // upper one. Values 1, 2, 3, 4 have the sums 1, 3, 6, 10; m = 2 leaves 4 - 2 - 1 = 1 row,
        // 6 - 1 = 5 = 2 + 3. The first and last input rows enter no sum, which is why local_sum
        // pads beforehand.
        const int64_t rows = R - m - 1;
        if (rows <= 0 || C <= 0 || m < 0) return Matrix2D<double>();
        Matrix2D<double> out{uint64_t(rows), uint64_t(C)};
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t c = 0; c < C; ++c)
                out.data[r * C + c] = frame.data[(r + m) * C + c] - frame.data[r * C + c];
        return out;
    }
    if (axis == 2) {
        const int64_t cols = C - n - 1;
        if (cols <= 0 || R <= 0 || n < 0) return Matrix2D<double>();
        Matrix2D<double> out{uint64_t(R), uint64_t(cols)};
        for (int64_t r = 0; r < R; ++r)
            for (int64_t c = 0; c < cols; ++c)
                out.data[r * cols + c] = frame.data[r * C + c + n] - frame.data[r * C + c];
        return out;
    }
    return Matrix2D<double>();
}

// Sums over windows of m rows by n columns, at a cost per cell that does not grow with the window.
// normxcorr2fast passes H and W and uses the result's cols as the width of the padded grid, so
// padding and differences must keep yielding that size.
Matrix2D<double> local_sum(const Matrix2D<double>& frame, int m, int n, double pad) {
    if (frame.empty() || m < 1 || n < 1) return Matrix2D<double>();
    // Running sums of the padded frame, then differences m rows and n columns apart.
    const Matrix2D<double> rows =
        diff_elements_axis_array(cumsum(padarray(frame, m, n, pad), 1), m, n, 1);
    return diff_elements_axis_array(cumsum(rows, 2), m, n, 2);
}

Matrix2D<double> diff_local_sums(const Matrix2D<double>& squares, const Matrix2D<double>& sums,
                                 int m, int n, bool* valid) {
    Matrix2D<double> out(sums.rows, sums.cols);
    const double k = 1.0 / (double(m) * double(n));
    const uint64_t cells = std::min(out.size(), squares.size());
    for (uint64_t i = 0; i < cells; ++i) {
        // The sum of squared deviations from the window's mean: values 1, 2, 3, 4 give squares =
        // 30, sums = 10 and k = 1/4, so v = 30 - 25 = 5. A flat window gives zero, or a negative v
        // by rounding; such cells are marked invalid so that callers do not divide by them.
        const double v = squares.data[i] - sums.data[i] * sums.data[i] * k;
        valid[i] = v > 0.0;
        out.data[i] = v > 0.0 ? std::sqrt(v) : 0.0;
    }
    // valid needs room for sums.size() flags; cells without a matching square count as invalid.
    for (uint64_t i = cells; i < out.size(); ++i) valid[i] = false;
    return out;
}

double calc_mean_T(const TParamNumericallyModel& superObject) { return meanA(superObject); }

double calc_denom_T(const TParamNumericallyModel& superObject) {
    if (superObject.Pixels.empty()) return 0.0;
    const double m = meanA(superObject);
    double s = 0.0;
    // The sum is not divided by the number of pixels, which matches the plain sums in
    // diff_local_sums.
    for (const pixel& p : superObject.Pixels) s += (p.A - m) * (p.A - m);
    return std::sqrt(s);
}

Matrix2D<double> calc_numerator(const Matrix2D<double>& correlation, const Matrix2D<double>& sums,
                                const TParamNumericallyModel& superObject) {
    Matrix2D<double> out = correlation;
    const double m = calc_mean_T(superObject);
    const uint64_t cells = std::min(out.size(), sums.size());
    // Since sum f (t - m) = sum f t - m sum f, the zero-mean correlation comes from the plain one
    // without another transform. Cells past the end of sums keep the plain value.
    for (uint64_t i = 0; i < cells; ++i) out.data[i] -= sums.data[i] * m;
    return out;
}

// ---- Correlations ----

Matrix2D<double> normxcorr2(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject) {
    // These zeros are also the answer when the grid is empty or no plan can be made. The
    // transforms run on the frame's own R x C grid without padding, so near an edge the template
    // wraps round to the opposite side.
    Matrix2D<double> result = Zeros(frame);
    const int R = static_cast<int>(frame.rows), C = static_cast<int>(frame.cols);
    const size_t cells = fftwbuf::Cells(R, C);
    if (cells == 0) return result;
    fftwbuf::Plans plans(C, R, std::nothrow);
    if (!plans.Made()) return result;
    const TParamNumericallyModel t = Anchored(superObject);
    // work is scratch throughout, and X first holds the spectrum of the squared frame, later the
    // correlation. F must survive until the product with ST.
    fftwbuf::Complex ST(cells), SM(cells), F(cells), work(cells), mean(cells), squares(cells), X(cells);
    calcConjSpektrSupObjAndMask(t, C, R, plans.forward, plans.backward, ST.p, SM.p);
    convertMatrix2DToComplexArray(frame, work.p);
    fftw_execute_dft(plans.forward, work.p, F.p);
    timesMatchedFilter(work.p, F.p, SM.p, R, C);
    fftw_execute_dft(plans.backward, work.p, mean.p);
    normBDFT(mean.p, R, C);
    calcPow2Image(frame, C, R, work.p);
    fftw_execute_dft(plans.forward, work.p, X.p);
    timesMatchedFilter(work.p, X.p, SM.p, R, C);
    fftw_execute_dft(plans.backward, work.p, squares.p);
    normBDFT(squares.p, R, C);
    fftwbuf::Array<double> deviation(cells);
    fftwbuf::Array<bool> valid(cells);
    vastrelMath::calcNormImag(mean.p, squares.p, R, C, deviation.p, valid.p);
    double sigmaT = 0.0;
    calcNormSupObj(t, sigmaT);
    timesMatchedFilter(work.p, F.p, ST.p, R, C);
    fftw_execute_dft(plans.backward, work.p, X.p);
    normBDFT(X.p, R, C);
    const double invN = 1.0 / static_cast<double>(t.Pixels.size());
    for (size_t k = 0; k < cells; ++k)
        result.data[k] = valid.p[k] ? X.p[k][0] * (1.0 / sigmaT) / deviation.p[k] * invN : 0.0;
    return result;
}

Matrix2D<double> corr2(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject,
                       Matrix2D<double>& raw, double pad, double& spectrumRms, double& spectrumDC,
                       double& inverseDeviation) {
    Matrix2D<double> result = Zeros(frame);
    raw = Zeros(frame);
    // inverseDeviation is not reset here: on the early returns below it keeps the caller's value.
    spectrumRms = spectrumDC = 0.0;
    if (frame.empty()) return result;
    const PaddedCorrelation pc(frame, superObject, pad, true);
    if (!pc.made) return result;
    const Layout& l = pc.l;
    const double m = meanA(pc.t);
    // Computed for the padded grid Rp x Cp, not for the possibly larger GR x GC of the transforms.
    spectrumRms = SpectrumRms(pc.t, m, l.Cp, l.Rp);
    spectrumDC = ZeroMeanSum(pc.t, m);
    double sigmaT = 0.0;
    calcNormSupObj(pc.t, sigmaT);
    inverseDeviation = 1.0 / sigmaT;
    const double factor = (1.0 / static_cast<double>(pc.t.Pixels.size())) * inverseDeviation;
    for (int64_t r = 0; r < l.R; ++r) {
        for (int64_t c = 0; c < l.C; ++c) {
            // Frame cell (r, c) lies at row r + Q, column c + P of the transform grid: with P = Q
            // = 2 and GC = 104, cell (0, 0) is k = 2 * 104 + 2 = 210.
            const int64_t k = (r + l.Q) * l.GC + c + l.P;
            const double mu = pc.mean[k] * l.scale;
            // The variance under the mask: values 1, 2, 3, 4 give mu = 2.5, a mean square of 7.5
            // and v = 7.5 - 6.25 = 1.25. Both terms must be scaled before the subtraction, because
            // mu is squared and a common factor would not cancel.
            const double v = pc.squares[k] * l.scale - mu * mu;
            const double x = pc.X[k] * l.scale;
            raw.data[r * l.C + c] = x;
            result.data[r * l.C + c] = v > 0.0 ? factor * x / std::sqrt(v) : 0.0;
        }
    }
    return result;
}

Matrix2D<double> correlation2(const Matrix2D<double>& frame,
                              const TParamNumericallyModel& superObject, double pad,
                              double& spectrumRms, double& spectrumDC, double&) {
    Matrix2D<double> result = Zeros(frame);
    spectrumRms = spectrumDC = 0.0;
    if (frame.empty()) return result;
    // With local = false the mean and squares are not computed and their arrays are null, so the
    // loop below may read X alone. The result is not divided by a local deviation.
    const PaddedCorrelation pc(frame, superObject, pad, false);
    if (!pc.made) return result;
    const Layout& l = pc.l;
    const double m = meanA(pc.t);
    spectrumRms = SpectrumRms(pc.t, m, l.Cp, l.Rp);
    spectrumDC = ZeroMeanSum(pc.t, m);
    for (int64_t r = 0; r < l.R; ++r)
        for (int64_t c = 0; c < l.C; ++c)
            result.data[r * l.C + c] = pc.X[(r + l.Q) * l.GC + c + l.P] * l.scale;
    return result;
}

Matrix2D<double> normxcorr2fast(const Matrix2D<double>& frame,
                                const TParamNumericallyModel& superObject,
                                Matrix2D<double>& numerator, Matrix2D<double>& denominator,
                                Matrix2D<double>& raw, double pad, double& spectrumRms,
                                double& spectrumDC) {
    Matrix2D<double> result = Zeros(frame);
    // The outputs are sized ahead of the early returns, so they match the frame on those paths
    // too.
    EnsureSize(numerator, frame);
    EnsureSize(denominator, frame);
    EnsureSize(raw, frame);
    spectrumRms = spectrumDC = 0.0;
    if (frame.empty()) return result;
    const TParamNumericallyModel t = Anchored(superObject);
    const Layout l = MakeLayout(t, frame);
    fftwbuf::Plans plans(l.GC, l.GR, std::nothrow);
    if (!plans.Made()) {
        // EnsureSize may have kept old values, so they are cleared here.
        for (Matrix2D<double>* m : {&numerator, &denominator, &raw})
            std::fill(m->data, m->data + m->size(), 0.0);
        return result;
    }
    fftwbuf::Complex S(l.cells), F(l.cells);
    pCalcSpektrumImage(frame, l.W, l.H, l.GR, l.GC, plans.forward, F.p, pad);
    calcConjSpektrSupObj(t, l.GC, l.GR, plans.forward, plans.backward, S.p);
    // t is const, so S keeps the template's mean, and its zero-frequency term is the sum of the
    // template's values rather than of their deviations as in corr2. SpectrumRms gets 0.0 to
    // match.
    spectrumDC = S.p[0][0];
    spectrumRms = SpectrumRms(t, 0.0, l.Cp, l.Rp);
    const Matrix2D<double> X = xcorr2(F.p, S.p, plans.forward, plans.backward, l.GC, l.GR);

    // The window sums see the frame padded as the transform does, squares with pad^2.
    const Matrix2D<double> L1 = local_sum(frame, l.H, l.W, pad);
    const Matrix2D<double> L2 = local_sum(calcPow2Image(frame), l.H, l.W, pad * pad);
    // diff_local_sums writes one flag for each cell of L1.
    const std::unique_ptr<bool[]> validCells(new bool[std::max<uint64_t>(L1.size(), 1)]);
    bool* valid = validCells.get();
    const Matrix2D<double> D = diff_local_sums(L2, L1, l.H, l.W, valid);
    const double denomT = calc_denom_T(t);
    const double meanT = calc_mean_T(t);
    // The numerator on the padded grid, X cut to it.
    const uint64_t Cp = L1.cols;
    for (int64_t r = 0; r < l.R; ++r) {
        for (int64_t c = 0; c < l.C; ++c) {
            // Two strides meet here: X lies on the transform grid, GC wide, L1 and D on the padded
            // one, Cp wide. For C = 101 and W = 5, Cp = 105 and GC = 108, so cell (2, 2) is 218 in
            // X but 212 in L1.
            const int64_t rp = r + l.Q, cp = c + l.P;
            const double x = X.data[rp * l.GC + cp];
            const uint64_t k = uint64_t(rp) * Cp + uint64_t(cp);
            const double num = x - L1.data[k] * meanT;
            const int64_t o = r * l.C + c;
            numerator.data[o] = num;
            denominator.data[o] = denomT * D.data[k];
            raw.data[o] = x;
            result.data[o] = valid[k] ? (1.0 / denomT) * num / D.data[k] : 0.0;
        }
    }
    return result;
}

namespace {

// Runs a padded-grid routine part by part and writes each part's interior back.
template <typename Run>
Matrix2D<double> ByParts(const Matrix2D<double>& frame, const TParamNumericallyModel& t, double pad,
                         int nY, int nX, Matrix2D<double>* raw, Run run) {
    int32_t W = 1, H = 1;
    vastrelMath::calcSizeSuperObj(t, W, H);
    const bool split = nY > 1 || nX > 1;
    // A lone part needs no border, since the padded-grid routines add their own padding. With
    // several parts, the border of 2 H rows and 2 W columns is there to give cells next to a cut
    // their real neighbours instead of pad values.
    const int bY = split ? 2 * H : 0;
    const int bX = split ? 2 * W : 0;
    // The copy supplies the size; addFragment then writes the parts into it.
    Matrix2D<double> result = frame;
    if (raw) *raw = frame;
    for (int i = 0; i < nY; ++i)
        for (int j = 0; j < nX; ++j) {
            const Matrix2D<double> part = vastrelUtils::getFragment(frame, bY, bX, pad, nY, nX, i, j);
            Matrix2D<double> partRaw;
            const Matrix2D<double> out = run(part, partRaw);
            vastrelUtils::addFragment(out, bY, bX, nY, nX, i, j, result);
            if (raw) vastrelUtils::addFragment(partRaw, bY, bX, nY, nX, i, j, *raw);
        }
    return result;
}

}  // namespace

Matrix2D<double> corr2big(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject,
                          Matrix2D<double>& raw, double pad, int fragmentsDown,
                          int fragmentsAcross, double& spectrumRms, double& spectrumDC,
                          double& inverseDeviation) {
    // The parts share the same three references, so spectrumRms, spectrumDC and inverseDeviation
    // end up with what the last part left in them.
    return ByParts(frame, superObject, pad, fragmentsDown, fragmentsAcross, &raw,
                   [&](const Matrix2D<double>& part, Matrix2D<double>& partRaw) {
                       return corr2(part, superObject, partRaw, pad, spectrumRms, spectrumDC,
                                    inverseDeviation);
                   });
}

Matrix2D<double> correlation2big(const Matrix2D<double>& frame,
                                 const TParamNumericallyModel& superObject, double pad,
                                 int fragmentsDown, int fragmentsAcross, double& spectrumRms,
                                 double& spectrumDC, double& /*unused*/) {
    return ByParts(frame, superObject, pad, fragmentsDown, fragmentsAcross, nullptr,
                   [&](const Matrix2D<double>& part, Matrix2D<double>&) {
                       // correlation2 ignores its last reference; a local variable satisfies it,
                       // and the caller's own last argument stays untouched.
                       double notWritten = 0;
                       return correlation2(part, superObject, pad, spectrumRms, spectrumDC, notWritten);
                   });
}
