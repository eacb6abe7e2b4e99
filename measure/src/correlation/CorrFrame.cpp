#include "measure/correlation/CorrFrame.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/Fragments.h"
#include "measure/correlation/PlanStore.h"
#include "measure/correlation/FourierHelpers.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/io/Log.h"

namespace {

// Code given for a blob sigma or super-object that cannot make a correlation frame.
constexpr int kBadSuperObject = 5;

template <typename T>
struct FftwBuffer {
    T* p = nullptr;
    explicit FftwBuffer(size_t n) {
        p = static_cast<T*>(fftw_malloc(sizeof(T) * (n > 0 ? n : 1)));
        if (!p) throw std::bad_alloc();
    }
    ~FftwBuffer() { fftw_free(p); }
    FftwBuffer(const FftwBuffer&) = delete;
    FftwBuffer& operator=(const FftwBuffer&) = delete;
};

// Destroys the pair and resets FFTW however the correlation ends.
struct PlansAndCleanup {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    ~PlansAndCleanup() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
        fftw_cleanup();
    }
};

struct Grid {
    TSize n, P, L, F;
    TBorder B1, B2;
};

Grid MakeGrid(const TSize& frame, const TSize& W, int partSize) {
    Grid g;
    g.n = calcNumFrag(frame, partSize);
    for (;;) {
        calcSizePart(g.n, frame, g.P, g.L);
        calcSizeFrag(g.L, W, g.F);
        calcBorder(g.P, g.L, g.F, g.B1, g.B2);
        // A part narrower than the border its neighbour reads into it would send the read
        // windows outside the frame; such grids get fewer, wider parts.
        bool fits = true;
        if (g.n.X > 1 && g.B1.Left > g.P.X) {
            --g.n.X;
            fits = false;
        }
        if (g.n.Y > 1 && g.B1.Top > g.P.Y) {
            --g.n.Y;
            fits = false;
        }
        if (fits) return g;
    }
}

Matrix2D<double> Correlate(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                           Matrix2D<double>& unnormalised, double fill, int partSize, double& noise,
                           double& zeroFrequency, double& inverseDeviation,
                           const std::string* planFolder) {
    if (superObject.Pixels.empty())
        vastrelUtils::ThrowErrCode(kBadSuperObject, "super-object without pixels");

    // Only the offsets from the centre matter; this places every pixel inside the fragments.
    vastrelMath::shiftSuperObjToZero(superObject);
    const double invN = 1.0 / static_cast<double>(superObject.Pixels.size());
    double sigmaS = 0.0;
    calcNormSupObj(superObject, sigmaS);
    // A super-object that does not vary has no deviations from its mean: it correlates to
    // 0 everywhere instead of dividing by a zero deviation.
    const bool varies = std::isfinite(sigmaS) && sigmaS > 0.0;
    if (!varies)
        for (auto& p : superObject.Pixels) p.A = 0.0;
    inverseDeviation = varies ? 1.0 / sigmaS : 0.0;

    unnormalised = frame;
    Matrix2D<double> result = frame;
    noise = 0.0;
    zeroFrequency = 0.0;
    if (frame.empty()) return result;

    // The borders must cover the super-object's reach from its centre on both sides; for a
    // super-object centred in its box (the Gaussian) this is just the box.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    vastrelMath::searchMinMaxXY(superObject.Pixels, x1, y1, x2, y2);
    const double cx = std::floor(superObject.Xc), cy = std::floor(superObject.Yc);
    const double reachX = std::max(std::fabs(cx - x1), std::fabs(x2 - cx));
    const double reachY = std::max(std::fabs(cy - y1), std::fabs(y2 - cy));
    if (!(reachX < 1e6 && reachY < 1e6))
        vastrelUtils::ThrowErrCode(kBadSuperObject, "super-object centre out of reach");
    const int32_t W = std::max(x2 - x1 + 1, static_cast<int32_t>(2 * reachX + 1));
    const int32_t H = std::max(y2 - y1 + 1, static_cast<int32_t>(2 * reachY + 1));
    const TSize frameSize{static_cast<int32_t>(frame.cols), static_cast<int32_t>(frame.rows)};
    const Grid g = MakeGrid(frameSize, TSize{W, H}, partSize);
    const int Fx = g.F.X;
    const int Fy = g.F.Y;
    const size_t cells = static_cast<size_t>(Fx) * static_cast<size_t>(Fy);

    FftwBuffer<fftw_complex> sup(cells), mask(cells);
    PlansAndCleanup plans;
    if (planFolder) {
        vastrelMath::setPlanFFTW(*planFolder, Fx, Fy, sup.p, mask.p, plans.forward, plans.backward);
    } else {
        const TFuncRes res = setPlanForwardBackward(Fx, Fy, plans.forward, plans.backward);
        if (res.code != 0) throw std::bad_alloc();
    }
    if (!plans.forward || !plans.backward) throw std::bad_alloc();
    calcConjSpektrSupObjAndMask(superObject, Fx, Fy, plans.forward, plans.backward, sup.p, mask.p);

    FftwBuffer<fftw_complex> frag(cells), fragSpec(cells), product(cells), localMean(cells),
        corr(cells);
    FftwBuffer<double> deviation(cells);
    FftwBuffer<bool> valid(cells);

    noise = MatchedFiltr::calcVariance(sup.p, Fx, Fy);
    zeroFrequency = sup.p[0][0];

    for (int i = 0; i < g.n.Y; ++i) {
        for (int j = 0; j < g.n.X; ++j) {
            const int variant = vastrelUtils::calcVariant(g.n.Y, g.n.X, i, j);
            TParamReadWriteFrag read, write;
            vastrelUtils::setParamFragment(variant, i, j, g.P, g.L, g.B1, g.B2, read, write);
            // Where the grid is fine-grained next to the super-object a read window can
            // reach past the frame; the cells it then misses are neither read nor bordered,
            // so every cell starts at the fill value rather than at stale memory.
            for (size_t k = 0; k < cells; ++k) {
                frag.p[k][0] = fill;
                frag.p[k][1] = 0.0;
            }
            vastrelMath::readFrame(frame, read, g.F, frag.p);
            vastrelMath::addBorder(frag.p, fill, variant, g.B1, g.B2, g.F);
            // Both frames ignore a constant added to the frame; working about the fill value
            // (the callers' background) keeps the local variance from cancelling away.
            if (fill != 0.0)
                for (size_t k = 0; k < cells; ++k) frag.p[k][0] -= fill;
            fftw_execute_dft(plans.forward, frag.p, fragSpec.p);

            timesMatchedFilter(product.p, fragSpec.p, mask.p, Fy, Fx);
            fftw_execute_dft(plans.backward, product.p, localMean.p);
            normBDFT(localMean.p, Fy, Fx);

            timesMatchedFilter(product.p, fragSpec.p, sup.p, Fy, Fx);
            fftw_execute_dft(plans.backward, product.p, corr.p);
            normBDFT(corr.p, Fy, Fx);

            // Local mean of squares; the fragment is free to hold it now.
            vastrelMath::calcPow2Image(frag.p, Fx, Fy, product.p);
            fftw_execute_dft(plans.forward, product.p, fragSpec.p);
            timesMatchedFilter(product.p, fragSpec.p, mask.p, Fy, Fx);
            fftw_execute_dft(plans.backward, product.p, frag.p);
            normBDFT(frag.p, Fy, Fx);

            vastrelMath::calcNormImag(localMean.p, frag.p, Fy, Fx, deviation.p, valid.p);
            vastrelMath::saveFrame(unnormalised, corr.p, write, g.F);
            vastrelMath::saveFrameCorr(result, corr.p, valid.p, deviation.p, write, g.F, invN,
                                       inverseDeviation);
        }
    }
    return result;
}

}  // namespace

namespace vastrelMath {

Matrix2D<double> GetCorrFrame(const TInput& input, const TDevFitting& dev,
                              const Matrix2D<double>& frame, const double sigma, const double fill,
                              Matrix2D<double>& unnormalised, double& noise) {
    vastrelUtils::slog(input.LogPath, "Start getCorrFrame");
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        vastrelUtils::ThrowErrCode(kBadSuperObject, "blob sigma is not positive");
    const TParamNumericallyModel superObject = createGaussSuperObj2(sigma, dev.CorrSigmaFactor);
    double zeroFrequency = 0.0;
    Matrix2D<double> result = GetCorrFrame(input, dev, superObject, frame, sigma, fill,
                                           unnormalised, noise, zeroFrequency, true);
    vastrelUtils::slog(input.LogPath, "End getCorrFrame");
    return result;
}

Matrix2D<double> GetCorrFrame(const TInput& input, const TDevFitting& dev,
                              const TParamNumericallyModel& superObject,
                              const Matrix2D<double>& frame, const double sigma, const double fill,
                              Matrix2D<double>& unnormalised, double& noise, double& zeroFrequency,
                              bool blankBorder) {
    double inverseDeviation = 0.0;
    Matrix2D<double> result =
        fastCorr2big(frame, superObject, unnormalised, fill, dev.segment_corrframe, noise,
                     zeroFrequency, inverseDeviation, input.WorkFolder);
    if (blankBorder) {
        const uint64_t rows = unnormalised.rows;
        const uint64_t cols = unnormalised.cols;
        const double wide = std::trunc(dev.CorrSigmaFactor * sigma);
        // Clamped to the frame, so any sigma stays in range.
        const double limit = static_cast<double>(std::max(rows, cols));
        const uint64_t b = static_cast<uint64_t>(
            std::max(3.0, std::isfinite(wide) ? std::min(wide, limit) : limit));
        for (uint64_t r = 0; r < rows; ++r) {
            const bool wholeRow = r < b || r + b >= rows;
            for (uint64_t c = 0; c < cols; ++c)
                if (wholeRow || c < b || c + b >= cols) unnormalised(r, c) = 0.0;
        }
    }
    return result;
}

Matrix2D<double> fastCorr2big(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                              Matrix2D<double>& unnormalised, const double fill, const int partSize,
                              double& noise, double& zeroFrequency, double& inverseDeviation,
                              const std::string& planFolder) {
    return Correlate(frame, std::move(superObject), unnormalised, fill, partSize, noise,
                     zeroFrequency, inverseDeviation, &planFolder);
}

Matrix2D<double> fastCorr2big_test(const Matrix2D<double>& frame,
                                   TParamNumericallyModel superObject,
                                   Matrix2D<double>& unnormalised, const double fill,
                                   const int partSize, double& noise, double& zeroFrequency,
                                   double& inverseDeviation) {
    return Correlate(frame, std::move(superObject), unnormalised, fill, partSize, noise,
                     zeroFrequency, inverseDeviation, nullptr);
}

TParamNumericallyModel createGaussSuperObj2(const double sigma, const double factor) {
    TParamNumericallyModel model;
    const double side = std::trunc(sigma * factor);
    // Beyond this side the square would not fit an int index; sigma <= 0 has no Gaussian.
    if (!(sigma > 0.0) || !std::isfinite(sigma) || !(side >= 0.0) || side > 46339.0) return model;
    int n = static_cast<int>(side);
    if (n % 2 == 0) ++n;
    const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    FftwBuffer<fftw_complex> grid(cells);
    calcPSF(sigma, n, n, grid.p);
    model.Pixels = eject(grid.p, n, n, 0.0);
    model.Xc = model.Yc = std::floor(n * 0.5);
    shiftSuperObjToZero(model);
    return model;
}

void BlankByUser2(const std::vector<TStrobe>& strobes, double value, int cols, int rows,
                  double* data) {
    for (const TStrobe& s : strobes) {
        // Cells left of or above the frame are skipped like those beyond it.
        for (int64_t y = std::max<int64_t>(s.ymin, 0); y < s.ymax; ++y) {
            if (y >= rows) break;
            for (int64_t x = std::max<int64_t>(s.xmin, 0); x < s.xmax; ++x) {
                if (x >= cols) break;
                data[y * cols + x] = value;
            }
        }
    }
}

}  // namespace vastrelMath

void calcConjSpektrSupObjAndMask(const TParamNumericallyModel& superObject, int Fx, int Fy,
                                 const fftw_plan& forward, const fftw_plan&,
                                 fftw_complex* superObjectSpectrum, fftw_complex* maskSpectrum) {
    createMask(superObject, Fx, Fy, maskSpectrum);
    const TParamNumericallyModel centred = subtractionMeanA(superObject, meanA(superObject));
    vastrelMath::convertPixelListToComplex2DarrayWithBorder(centred.Pixels, Fx, Fy, 0, 0,
                                                            superObjectSpectrum);
    const size_t cells = static_cast<size_t>(Fx) * static_cast<size_t>(Fy);
    FftwBuffer<fftw_complex> supTmp(cells), maskTmp(cells);
    fftw_execute_dft(forward, superObjectSpectrum, supTmp.p);
    fftw_execute_dft(forward, maskSpectrum, maskTmp.p);
    const double dx = -std::floor(superObject.Xc);
    const double dy = -std::floor(superObject.Yc);
    addingPhaseToImageSpectrum(supTmp.p, dx, dy, Fy, Fx, superObjectSpectrum);
    addingPhaseToImageSpectrum(maskTmp.p, dx, dy, Fy, Fx, maskSpectrum);
    conj(superObjectSpectrum, Fy, Fx);
    conj(maskSpectrum, Fy, Fx);
}

void calcNormSupObj(const TParamNumericallyModel& superObject, double& deviation) {
    const double m = meanA(superObject);
    double sum = 0.0;
    for (const auto& p : superObject.Pixels) sum += (p.A - m) * (p.A - m);
    deviation = std::sqrt(sum / static_cast<double>(superObject.Pixels.size()));
}

void createMask(const TParamNumericallyModel& superObject, int Fx, int Fy, fftw_complex* mask) {
    initializationComplexArray(mask, Fy, Fx);
    const double v = 1.0 / static_cast<double>(superObject.Pixels.size());
    for (const auto& p : superObject.Pixels)
        if (p.x >= 0 && p.x < Fx && p.y >= 0 && p.y < Fy) mask[int64_t(p.y) * Fx + p.x][0] = v;
}

double meanA(const TParamNumericallyModel& superObject) {
    return vastrelMath::calcSumPixelList(superObject.Pixels) /
           static_cast<double>(superObject.Pixels.size());
}

TParamNumericallyModel subtractionMeanA(TParamNumericallyModel superObject, double value) {
    for (auto& p : superObject.Pixels) p.A -= value;
    return superObject;
}
