#include "measure/correlation/CorrFrame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "FftwBuffers.h"
#include "FragmentWindow.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/DirectSums.h"
#include "measure/correlation/Fragments.h"
#include "measure/correlation/PlanStore.h"
#include "measure/correlation/FourierHelpers.h"
#include "measure/correlation/MatchedFilter.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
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

// Destroys the pair however the correlation ends. FFTW is not reset (no fftw_cleanup): the
// plans of other callers stay valid, and the planner's memory makes the next plans cheap.
struct PlanPair {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    PlanPair() = default;
    PlanPair(const PlanPair&) = delete;
    PlanPair& operator=(const PlanPair&) = delete;
    ~PlanPair() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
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

// What both forms of the correlation need before the first fragment: the super-object
// shifted to the origin (its values zeroed when they do not vary), 1/N, 1/sigma_S and the
// grid of the frame.
struct Setup {
    double invN = 0.0;
    Grid grid;
};

Setup Prepare(const Matrix2D<double>& frame, TParamNumericallyModel& superObject, int partSize,
              double& inverseDeviation) {
    if (superObject.Pixels.empty())
        vastrelUtils::ThrowErrCode(kBadSuperObject, "super-object without pixels");

    // Only the offsets from the centre matter; this places every pixel inside the fragments.
    vastrelMath::shiftSuperObjToZero(superObject);
    Setup setup;
    setup.invN = 1.0 / static_cast<double>(superObject.Pixels.size());
    double sigmaS = 0.0;
    calcNormSupObj(superObject, sigmaS);
    // A super-object that does not vary has no deviations from its mean: it correlates to
    // 0 everywhere instead of dividing by a zero deviation.
    const bool varies = std::isfinite(sigmaS) && sigmaS > 0.0;
    if (!varies)
        for (auto& p : superObject.Pixels) p.A = 0.0;
    inverseDeviation = varies ? 1.0 / sigmaS : 0.0;
    if (frame.empty()) return setup;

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
    setup.grid = MakeGrid(frameSize, TSize{W, H}, partSize);
    return setup;
}

// The correlation on complex fragments with a plan pair of its own (the plain form, kept
// for comparison): every intermediate has its own array.
Matrix2D<double> CorrelateComplex(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                                  Matrix2D<double>& unnormalised, double fill, int partSize,
                                  double& noise, double& zeroFrequency, double& inverseDeviation) {
    const Setup setup = Prepare(frame, superObject, partSize, inverseDeviation);
    unnormalised = frame;
    Matrix2D<double> result = frame;
    noise = 0.0;
    zeroFrequency = 0.0;
    if (frame.empty()) return result;
    const Grid& g = setup.grid;
    const int Fx = g.F.X;
    const int Fy = g.F.Y;
    const size_t cells = static_cast<size_t>(Fx) * static_cast<size_t>(Fy);

    FftwBuffer<fftw_complex> sup(cells), mask(cells);
    PlanPair plans;
    const TFuncRes res = setPlanForwardBackward(Fx, Fy, plans.forward, plans.backward);
    if (res.code != 0 || !plans.forward || !plans.backward) throw std::bad_alloc();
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
            vastrelMath::saveFrameCorr(result, corr.p, valid.p, deviation.p, write, g.F, setup.invN,
                                       inverseDeviation);
        }
    }
    return result;
}

// A work array: frame-sized ones come from the store of large blocks and go back to it, so
// that the masks and maps made after the correlation have their pages rather than fresh
// ones; smaller ones from FFTW's allocator.
class WorkArray {
public:
    explicit WorkArray(size_t cells) : bytes_(sizeof(fftw_complex) * (cells > 0 ? cells : 1)) {
        p_ = bytes_ >= vastrelMath::kLargeBlockBytes ? vastrelMath::TakeLargeBlock(bytes_, false) : fftw_malloc(bytes_);
        if (!p_) throw std::bad_alloc();
    }
    ~WorkArray() {
        if (bytes_ >= vastrelMath::kLargeBlockBytes)
            vastrelMath::GiveLargeBlock(p_, bytes_);
        else
            fftw_free(p_);
    }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    fftw_complex* get() const { return static_cast<fftw_complex*>(p_); }

private:
    size_t bytes_;
    void* p_;
};

// Work arrays of the real-data correlation, kept for the thread's next call: the fragments
// of a frame share one size, and so mostly do the frames of a run. Each array holds Fy rows
// of Fx / 2 + 1 complex values, the layout of an in-place real transform: as real data its
// rows are 2 (Fx / 2 + 1) values long. Arrays above kKeepBytes in all (frames cut into
// unusually large parts) are freed at the end of their call.
class Workspace {
public:
    static constexpr size_t kKeepBytes = size_t(192) << 20;

    fftw_complex* frag = nullptr;  // the fragment, its spectrum, then its local mean
    fftw_complex* sq = nullptr;    // its squares, their spectrum, then their local mean
    fftw_complex* corr = nullptr;  // the correlation's spectrum, then the correlation
    fftw_complex* sup = nullptr;   // conjugate spectrum of the mean-free super-object
    fftw_complex* mask = nullptr;  // conjugate spectrum of the mask

    // The super-object and fragment size sup and mask were made for, with the noise factor
    // and zero-frequency term of that spectrum; a call with the same ones reuses them.
    struct Spectra {
        bool valid = false;
        std::vector<pixel> pixels;
        double Xc = 0, Yc = 0;
        int Fx = 0, Fy = 0;
        double noise = 0, zeroFrequency = 0;
        bool Matches(const TParamNumericallyModel& so, int fx, int fy) const {
            return valid && Fx == fx && Fy == fy && Xc == so.Xc && Yc == so.Yc &&
                   pixels == so.Pixels;
        }
    } spectra;

    // The noise factor and zero-frequency term of a super-object's spectrum on an Fx x Fy
    // grid: all the direct sums take of the transforms. Kept with the spectra, for the
    // strips of a pass and their two fragment sizes; per plan folder, whose wisdom may
    // choose another transform.
    struct Factors {
        std::vector<pixel> pixels;
        double Xc = 0, Yc = 0;
        int Fx = 0, Fy = 0;
        std::string planFolder;
        double noise = 0, zeroFrequency = 0;
    };
    const Factors* FindFactors(const TParamNumericallyModel& so, int fx, int fy, const std::string& folder) const {
        for (const Factors& f : factors_)
            if (f.Fx == fx && f.Fy == fy && f.Xc == so.Xc && f.Yc == so.Yc && f.planFolder == folder &&
                f.pixels == so.Pixels)
                return &f;
        return nullptr;
    }
    const Factors& AddFactors(Factors f) {
        if (factors_.size() >= kMostFactors) factors_.erase(factors_.begin());
        factors_.push_back(std::move(f));
        return factors_.back();
    }

    void Reserve(size_t cells) {
        try {
            if (cells > capacity_) {
                ReleaseWork();
                for (auto* a : {&frag, &sq, &corr}) *a = Take(work_, cells);
                capacity_ = cells;
            }
            if (cells > spectraCapacity_) {
                ReleaseSpectra();
                for (auto* a : {&sup, &mask}) *a = Take(spectra_, cells);
                spectraCapacity_ = cells;
            }
        } catch (...) {
            Release();
            throw;
        }
    }
    // With keepSpectra the super-object's spectra stay for the next frame of the same
    // super-object and fragment size (the strips of one pass).
    void Drop(bool keepSpectra) {
        if (keepSpectra)
            ReleaseWork();
        else
            Release();
    }
    void ReleaseIfLarge() {
        if ((3 * capacity_ + 2 * spectraCapacity_) * sizeof(fftw_complex) > kKeepBytes) Release();
    }
    ~Workspace() { Release(); }

private:
    static fftw_complex* Take(std::vector<std::unique_ptr<WorkArray>>& owned, size_t cells) {
        owned.push_back(std::make_unique<WorkArray>(cells));
        return owned.back()->get();
    }
    void ReleaseWork() {
        work_.clear();
        frag = sq = corr = nullptr;
        capacity_ = 0;
    }
    void ReleaseSpectra() {
        factors_.clear();
        spectra.valid = false;
        spectra_.clear();
        sup = mask = nullptr;
        spectraCapacity_ = 0;
    }
    void Release() {
        ReleaseWork();
        ReleaseSpectra();
    }

    static constexpr size_t kMostFactors = 8;
    std::vector<std::unique_ptr<WorkArray>> work_, spectra_;
    size_t capacity_ = 0, spectraCapacity_ = 0;
    std::vector<Factors> factors_;
};

Workspace& ThreadWorkspace() {
    thread_local Workspace workspace;
    return workspace;
}

// Work arrays of a helper thread of one correlation frame.
struct HelperArrays {
    size_t cells;
    fftwbuf::Complex frag, sq, corr;
    explicit HelperArrays(size_t n) : cells(n), frag(n), sq(n), corr(n) {}
};

// Helper arrays kept between correlation frames, like the calling thread's workspace and
// within the same bound, so that the next frame finds its pages already mapped.
class HelperArrayPool {
public:
    std::unique_ptr<HelperArrays> Take(size_t cells) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            while (!kept_.empty()) {
                std::unique_ptr<HelperArrays> a = std::move(kept_.back());
                kept_.pop_back();
                if (a->cells >= cells) return a;
            }
        }
        return std::make_unique<HelperArrays>(cells);
    }
    void Clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        kept_.clear();
    }
    void Give(std::vector<std::unique_ptr<HelperArrays>>& arrays) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::unique_ptr<HelperArrays>& a : arrays) {
            size_t bytes = 0;
            for (const auto& k : kept_) bytes += Bytes(*k);
            if (bytes + Bytes(*a) <= Workspace::kKeepBytes) kept_.push_back(std::move(a));
        }
        arrays.clear();
    }

private:
    static size_t Bytes(const HelperArrays& a) { return 3 * a.cells * sizeof(fftw_complex); }
    std::mutex mutex_;
    std::vector<std::unique_ptr<HelperArrays>> kept_;
};

HelperArrayPool& Helpers() {
    static HelperArrayPool pool;
    return pool;
}

// Frees a large workspace however the call ends.
struct WorkspaceTrim {
    Workspace& ws;
    ~WorkspaceTrim() { ws.ReleaseIfLarge(); }
};

double* Real(fftw_complex* a) { return reinterpret_cast<double*>(a); }

// Places values of the super-object's pixels into a zeroed real grid of Fy rows (row
// length stride) with its centre cell moved circularly to (0, 0); pixels beyond Fx x Fy are
// left out.
template <typename Value>
void PlaceCentred(const TParamNumericallyModel& so, int Fx, int Fy, int64_t stride, double* grid,
                  Value value) {
    std::fill(grid, grid + size_t(stride) * size_t(Fy), 0.0);
    const int64_t cx = static_cast<int64_t>(std::floor(so.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(so.Yc));
    auto wrap = [](int64_t v, int64_t n) { return ((v % n) + n) % n; };
    for (const pixel& p : so.Pixels) {
        if (p.x < 0 || p.x >= Fx || p.y < 0 || p.y >= Fy) continue;
        grid[wrap(p.y - cy, Fy) * stride + wrap(p.x - cx, Fx)] = value(p);
    }
}

// Offsets from the centre cell (inclusive) of a super-object that fills its bounding
// rectangle once, as the Gaussian's square does; invalid for any other shape. The mask's
// correlation is then a plain box sum.
struct BoxOffsets {
    bool valid = false;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

BoxOffsets BoxOf(const TParamNumericallyModel& so, int Fx, int Fy) {
    BoxOffsets b;
    if (so.Pixels.empty()) return b;
    int64_t xmin = so.Pixels.front().x, xmax = xmin, ymin = so.Pixels.front().y, ymax = ymin;
    for (const pixel& p : so.Pixels) {
        xmin = std::min<int64_t>(xmin, p.x);
        xmax = std::max<int64_t>(xmax, p.x);
        ymin = std::min<int64_t>(ymin, p.y);
        ymax = std::max<int64_t>(ymax, p.y);
    }
    if (xmin < 0 || ymin < 0 || xmax >= Fx || ymax >= Fy) return b;
    const int64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
    if (uint64_t(w) * uint64_t(h) != so.Pixels.size()) return b;
    std::vector<bool> seen(size_t(w * h), false);
    for (const pixel& p : so.Pixels) {
        const size_t at = size_t((p.y - ymin) * w + (p.x - xmin));
        if (seen[at]) return b;
        seen[at] = true;
    }
    const int64_t cx = static_cast<int64_t>(std::floor(so.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(so.Yc));
    b = BoxOffsets{true, xmin - cx, xmax - cx, ymin - cy, ymax - cy};
    return b;
}

// Local mean and mean of squares over a box of offsets `box` (1/N each) of the fragment
// `f` (Fy rows of row length stride, circular as the transforms are), for the cells of
// rows [r0, r1) and columns [c0, c1), into `mean` and `squares` at the same places.
void BoxMeans(const double* f, int Fx, int Fy, int64_t stride, const BoxOffsets& box, double invN, int64_t r0,
              int64_t r1, int64_t c0, int64_t c1, double* mean, double* squares) {
    const int64_t width = c1 - c0;
    if (width <= 0 || r1 <= r0) return;
    auto wrap = [](int64_t v, int64_t n) { return ((v % n) + n) % n; };
    // Sums along each row that the boxes reach, then down the columns.
    const int64_t rows = (r1 - r0) + (box.y1 - box.y0);
    const int64_t reachX = box.x1 - box.x0;
    // Scratch kept by the thread: a fragment's worth, every cell written before it is read,
    // so that no fragment pays for fresh zeroed pages.
    struct Scratch {
        std::unique_ptr<double[]> data;
        size_t size = 0;
        double* Get(size_t n) {
            if (n > size) {
                data.reset(new double[n]);
                size = n;
            }
            return data.get();
        }
    };
    thread_local Scratch scratch;
    thread_local std::vector<int64_t> columns;
    const size_t lineSize = size_t(width + reachX);
    double* const hs = scratch.Get(2 * size_t(rows * width) + lineSize);
    double* const hq = hs + rows * width;
    double* const line = hq + rows * width;
    // Each row's cells that the boxes reach, gathered once (circularly) into a line.
    columns.resize(lineSize);
    for (int64_t j = 0; j < width + reachX; ++j) columns[size_t(j)] = wrap(c0 + box.x0 + j, Fx);
    for (int64_t i = 0; i < rows; ++i) {
        const double* row = f + wrap(r0 + box.y0 + i, Fy) * stride;
        for (size_t j = 0; j < lineSize; ++j) line[j] = row[columns[j]];
        double* s = hs + i * width;
        double* q = hq + i * width;
        for (int64_t c = 0; c < width; ++c) {
            const double* v = line + c;
            double a = 0.0, b = 0.0;
            for (int64_t k = 0; k <= reachX; ++k) {
                a += v[k];
                b += v[k] * v[k];
            }
            s[c] = a;
            q[c] = b;
        }
    }
    const int64_t span = box.y1 - box.y0 + 1;
    for (int64_t r = r0; r < r1; ++r) {
        double* m = mean + r * stride + c0;
        double* q2 = squares + r * stride + c0;
        std::fill(m, m + width, 0.0);
        std::fill(q2, q2 + width, 0.0);
        for (int64_t k = 0; k < span; ++k) {
            const double* a = hs + (r - r0 + k) * width;
            const double* b = hq + (r - r0 + k) * width;
            for (int64_t c = 0; c < width; ++c) {
                m[c] += a[c];
                q2[c] += b[c];
            }
        }
        for (int64_t c = 0; c < width; ++c) {
            m[c] *= invN;
            q2[c] *= invN;
        }
    }
}

// A box super-object whose values are a product A(x, y) = g(x) h(y) to rounding, as a
// sampled round Gaussian's are: its correlation is then two passes of one row or column
// of taps each. g and h run over the box's offsets x0..x1 and y0..y1.
struct Separable {
    bool valid = false;
    std::vector<double> g, h;
};

Separable SeparableOf(const TParamNumericallyModel& so, const BoxOffsets& box) {
    Separable s;
    if (!box.valid) return s;
    const int64_t w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    const int64_t cx = static_cast<int64_t>(std::floor(so.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(so.Yc));
    std::vector<double> a(size_t(w * h));
    for (const pixel& p : so.Pixels) a[size_t((p.y - cy - box.y0) * w + (p.x - cx - box.x0))] = p.A;
    size_t pivot = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        if (!std::isfinite(a[k])) return s;
        if (std::fabs(a[k]) > std::fabs(a[pivot])) pivot = k;
    }
    const double ap = a[pivot];
    if (ap == 0.0) return s;
    const int64_t px = int64_t(pivot) % w, py = int64_t(pivot) / w;
    s.g.resize(size_t(w));
    s.h.resize(size_t(h));
    for (int64_t x = 0; x < w; ++x) s.g[size_t(x)] = a[size_t(py * w + x)];
    for (int64_t y = 0; y < h; ++y) s.h[size_t(y)] = a[size_t(y * w + px)] / ap;
    // Each cell against the product of its row's and column's cells through the pivot: a
    // few roundings apart at most, far below what the frames are compared to.
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const double lhs = a[size_t(y * w + x)] * ap;
            const double rhs = a[size_t(py * w + x)] * a[size_t(y * w + px)];
            if (!(std::fabs(lhs - rhs) <= 1e-14 * std::max(std::fabs(lhs), std::fabs(rhs)))) return s;
        }
    }
    s.valid = true;
    return s;
}

// Columns of a part whose sums are made together (see DirectPart).
constexpr int64_t kStrip = 64;
// Rows of a strip read ahead of the one summed (see DirectPart).
constexpr int64_t kAhead = 4;
// Rows of a part summed in one strip before the next strip (see DirectPart).
constexpr int64_t kBlockRows = 64;

// Asks for the cache lines of n doubles from p, to be read or written soon.
[[gnu::always_inline]] inline void PrefetchLines(const double* p, int64_t n, bool write) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p + n);
    for (uintptr_t a = first; a < end; a += 64) {
        if (write)
            __builtin_prefetch(reinterpret_cast<const void*>(a), 1, 3);
        else
            __builtin_prefetch(reinterpret_cast<const void*>(a), 0, 3);
    }
}

// One fragment's part of both frames for a separable super-object, summed directly. The
// fragment is the one the transforms would see: the read window's frame cells about the
// fill value, 0 elsewhere, circular over Fy x Fx; only the rows and columns the part's
// boxes reach are made, a row of a strip at a time. Local mean and mean of squares are
// summed as BoxMeans sums them; the correlation is sum g h v - mean(A) sum v over the box.
struct DirectPart {
    const Matrix2D<double>& frame;
    double fill;
    int Fx, Fy;
    const BoxOffsets& box;
    const Separable& sep;
    double meanA, invN, factor;
    Matrix2D<double>& unnormalised;
    // The normalised frame, or null where it is computed later at the cells asked for.
    double* result;
    // Set where a value read is not finite: it would spread over its whole fragment through
    // the transforms, which the sums do not reproduce, so the frame goes through them.
    std::atomic<bool>& notFinite;
    // Each frame row's largest value, raised to what the part's lines read of it; null
    // where it is not wanted.
    std::atomic<double>* rowLargest;

    void operator()(const TParamReadWriteFrag& read, const fragwindow::Span& in,
                    const TParamReadWriteFrag& write, const fragwindow::Span& out) const {
        const int64_t R0 = write.SrcY + out.r0, R1 = write.SrcY + out.r1;
        const int64_t C0 = write.SrcX + out.c0, C1 = write.SrcX + out.c1;
        if (C1 <= C0 || R1 <= R0) return;
        auto wrap = [](int64_t v, int64_t n) { return ((v % n) + n) % n; };
        const int64_t taps = box.x1 - box.x0 + 1;
        const int64_t span = box.y1 - box.y0 + 1;
        const int64_t cols = int64_t(frame.cols);

        const int64_t rows = (R1 - R0) + span - 1;
        const double* const g = sep.g.data();
        const double* const h = sep.h.data();
        const vastrelMath::directsums::Kernels& sums = vastrelMath::directsums::Best();

        // Per thread, reused: every cell is written before it is read.
        thread_local std::vector<double> scratch;
        thread_local std::vector<std::pair<int64_t, int64_t>> runs;
        thread_local std::vector<size_t> runsOf;
        thread_local std::vector<const double*> rowSums;
        thread_local std::vector<double> lineLargest;
        rowSums.resize(size_t(span + 1));
        if (rowLargest) lineLargest.assign(size_t(rows), -std::numeric_limits<double>::infinity());
        // Strips of columns narrow enough that the rows of sums of a strip stay in the
        // first-level cache while its column sums read them, each with rows of sums of its
        // own (span + 1 rows, for two rows of cells at a time; 3 kinds each), carried from
        // one block of rows to the next.
        const int64_t strips = (C1 - C0 + kStrip - 1) / kStrip;
        const int64_t slots = span + 1;
        const int64_t ringSize = 3 * slots * kStrip;
        scratch.resize(size_t(strips * ringSize + kStrip + taps - 1));
        double* const line = scratch.data() + strips * ringSize;
        // A strip's line's cells in runs that are either consecutive frame columns or none
        // (the fill's 0): {first cell, frame column of the first or -1}, closed by {lineSize}.
        runs.clear();
        runsOf.assign(1, 0);
        for (int64_t s0 = C0; s0 < C1; s0 += kStrip) {
            const int64_t lineSize = std::min(kStrip, C1 - s0) + taps - 1;
            const size_t from = runs.size();
            for (int64_t j = 0; j < lineSize; ++j) {
                const int64_t c = wrap(s0 + box.x0 + j, Fx) - read.DstX;
                const int64_t col = (c >= in.c0 && c < in.c1) ? read.SrcX + c : -1;
                const bool continues =
                    runs.size() > from &&
                    (runs.back().second < 0 ? col < 0 : col == runs.back().second + (j - runs.back().first));
                if (!continues) runs.emplace_back(j, col);
            }
            runs.emplace_back(lineSize, -1);
            runsOf.push_back(runs.size());
        }
        // The frame row a line reads, or null where the line is all fill. Its row mostly
        // lies on the fragment without wrapping round, which takes no division.
        const auto source = [&](int64_t i) -> const double* {
            const int64_t v = R0 + box.y0 + i;
            const int64_t w = (v >= 0 && v < Fy ? v : wrap(v, Fy)) - read.DstY;
            return w >= in.r0 && w < in.r1 && in.c0 < in.c1 ? frame.data + (read.SrcY + w) * cols : nullptr;
        };
        // A strip's lines lie a frame row apart, each a few cache lines on a page of its own:
        // the strips go side by side a block of rows at a time, so that the block's pages and
        // the lines strips share are still at hand for the next strip.
        for (int64_t b0 = 0; b0 < rows && !notFinite.load(std::memory_order_relaxed); b0 += kBlockRows) {
            const int64_t b1 = std::min(rows, b0 + kBlockRows);
            for (int64_t k = 0; k < strips; ++k) {
                const int64_t s0 = C0 + k * kStrip;
                const int64_t width = std::min(kStrip, C1 - s0);
                const int64_t lineSize = width + taps - 1;
                double* const ring = scratch.data() + k * ringSize;
                const std::pair<int64_t, int64_t>* const run = runs.data() + runsOf[size_t(k)];
                const size_t runCount = runsOf[size_t(k) + 1] - runsOf[size_t(k)];
                // Where the strip's cells of the part's row `first` lie in both frames.
                const auto written = [&](int64_t first) {
                    return (write.DstY + (R0 + first - write.SrcY)) * cols + write.DstX + out.c0 + (s0 - C0);
                };
                // The hardware does not fetch a strip's lines ahead: the lines kAhead rows on,
                // and the cells their row will write, are asked for while this row is summed.
                // Inlined, as PrefetchLines is: a call that changes nothing the compiler sees
                // is left out.
                const auto fetchAhead = [&](int64_t i) __attribute__((always_inline)) {
                    if (i >= b1) return;
                    if (const double* const src = source(i))
                        for (size_t r = 0; r + 1 < runCount; ++r)
                            if (run[r].second >= 0)
                                PrefetchLines(src + run[r].second, run[r + 1].first - run[r].first, false);
                    if (i < span - 1) return;
                    const int64_t d0 = written(i - (span - 1));
                    PrefetchLines(unnormalised.data + d0, width, true);
                    if (result) PrefetchLines(result + d0, width, true);
                };
                for (int64_t i = b0; i < b0 + kAhead; ++i) fetchAhead(i);
                // The slot of row i's sums, i % slots, kept as i goes.
                for (int64_t i = b0, slot = b0 % slots; i < b1; ++i, slot = slot + 1 == slots ? 0 : slot + 1) {
                    fetchAhead(i + kAhead);
                    if (const double* const src = source(i)) {
                        for (size_t r = 0; r + 1 < runCount; ++r) {
                            double* const dst = line + run[r].first;
                            const int64_t n = run[r + 1].first - run[r].first;
                            if (run[r].second < 0) {
                                std::fill(dst, dst + n, 0.0);
                            } else if (!(rowLargest ? sums.lessFillLargest(dst, src + run[r].second, n, fill,
                                                                           &lineLargest[size_t(i)])
                                                    : sums.lessFill(dst, src + run[r].second, n, fill))) {
                                notFinite.store(true, std::memory_order_relaxed);
                            }
                        }
                    } else {
                        std::fill(line, line + lineSize, 0.0);
                    }
                    // Without the normalised frame, neither its sums of squares nor its values.
                    double* const rowSum = ring + slot * 3 * width;
                    if (result)
                        sums.rowSums(line, g, taps, width, rowSum);
                    else
                        sums.rowSumsWithoutSquares(line, g, taps, width, rowSum);
                    if (i < span - 1) continue;

                    // Row i - (span - 1) of the part has the box's rows all summed along. The
                    // unnormalised frame alone goes two rows at a time, a row's sums loaded
                    // once for both: at each odd row, and at a last even one alone.
                    const int64_t last = i - (span - 1);
                    const int64_t first = result || last % 2 == 0 ? last : last - 1;
                    if (!result && last % 2 == 0 && i + 1 < rows) continue;
                    const int64_t back = slot - (i - first);
                    for (int64_t m = 0, at = back < 0 ? back + slots : back; m <= i - first;
                         ++m, at = at + 1 == slots ? 0 : at + 1)
                        rowSums[size_t(m)] = ring + at * 3 * width;
                    const int64_t d0 = written(first);
                    if (result)
                        sums.emitRow(rowSums.data(), h, span, width, invN, meanA, factor, unnormalised.data + d0,
                                     result + d0);
                    else if (first < last)
                        sums.emitUnnormalisedPair(rowSums.data(), h, span, width, meanA, unnormalised.data + d0,
                                                  unnormalised.data + written(last));
                    else
                        sums.emitUnnormalised(rowSums.data(), h, span, width, meanA, unnormalised.data + d0);
                }
            }
        }
        if (!rowLargest || notFinite.load(std::memory_order_relaxed)) return;
        // Parts side by side read the same rows: each raises the rows' largest values once.
        for (int64_t i = 0; i < rows; ++i) {
            const double* const src = source(i);
            const double m = lineLargest[size_t(i)];
            if (!src) continue;
            std::atomic<double>& to = rowLargest[(src - frame.data) / cols];
            for (double seen = to.load(std::memory_order_relaxed);
                 m > seen && !to.compare_exchange_weak(seen, m, std::memory_order_relaxed);) {
            }
        }
    }
};

// Conjugate spectra of the mean-free super-object and of the mask (1/N on its pixels) into
// the workspace, with the 1/(Fx Fy) of the backward transforms taken in, and the noise
// factor and zero-frequency term of the first.
// The spectrum of the mean-free super-object into sup (Fy rows of Fx / 2 + 1), with its
// noise factor and zero-frequency term.
Workspace::Factors SuperObjectSpectrum(const TParamNumericallyModel& so, int Fx, int Fy, const fftw_plan& forward,
                                       fftw_complex* sup) {
    const int64_t halfX = Fx / 2 + 1;
    const int64_t stride = 2 * halfX;
    const double m = meanA(so);
    PlaceCentred(so, Fx, Fy, stride, Real(sup), [m](const pixel& p) { return p.A - m; });
    fftw_execute_dft_r2c(forward, Real(sup), sup);
    // The half spectrum holds every column but the first (and the middle one of an even
    // width) for itself and its mirror image.
    double sum = 0.0;
    for (int64_t r = 0; r < Fy; ++r) {
        for (int64_t c = 0; c < halfX; ++c) {
            const double re = sup[r * halfX + c][0];
            const bool single = c == 0 || (Fx % 2 == 0 && c == Fx / 2);
            sum += (single ? 1.0 : 2.0) * re * re;
        }
    }
    Workspace::Factors f;
    f.noise = std::sqrt(sum / double(Fx) / double(Fy));
    f.zeroFrequency = sup[0][0];
    return f;
}

// The same factors without the transform, for a box symmetric about its centre cell (the
// Gaussian's): its spectrum is then real, and the sum of its squares is, by Parseval's
// theorem, Fx Fy times that of the mean-free values, whatever the grid. False for any other
// super-object.
bool SymmetricFactors(const TParamNumericallyModel& so, const BoxOffsets& box, Workspace::Factors& f) {
    if (!box.valid || box.x0 != -box.x1 || box.y0 != -box.y1) return false;
    const int64_t w = box.x1 - box.x0 + 1;
    const int64_t cx = static_cast<int64_t>(std::floor(so.Xc));
    const int64_t cy = static_cast<int64_t>(std::floor(so.Yc));
    std::vector<double> a(so.Pixels.size());
    for (const pixel& p : so.Pixels) a[size_t((p.y - cy - box.y0) * w + (p.x - cx - box.x0))] = p.A;
    for (size_t k = 0; k < a.size(); ++k)
        if (!(a[k] == a[a.size() - 1 - k])) return false;
    const double m = meanA(so);
    double sum = 0.0, squares = 0.0;
    for (const pixel& p : so.Pixels) {
        sum += p.A - m;
        squares += (p.A - m) * (p.A - m);
    }
    f.noise = std::sqrt(squares);
    f.zeroFrequency = sum;
    return true;
}

void MakeSpectra(Workspace& ws, const TParamNumericallyModel& so, int Fx, int Fy,
                 const fftw_plan& forward) {
    ws.spectra.valid = false;
    const int64_t halfX = Fx / 2 + 1;
    const int64_t stride = 2 * halfX;
    const size_t spectrum = size_t(halfX) * size_t(Fy);
    const double v = 1.0 / static_cast<double>(so.Pixels.size());
    const Workspace::Factors f = SuperObjectSpectrum(so, Fx, Fy, forward, ws.sup);
    PlaceCentred(so, Fx, Fy, stride, Real(ws.mask), [v](const pixel&) { return v; });
    fftw_execute_dft_r2c(forward, Real(ws.mask), ws.mask);
    ws.spectra.noise = f.noise;
    ws.spectra.zeroFrequency = f.zeroFrequency;
    const double scale = 1.0 / (double(Fx) * double(Fy));
    for (size_t k = 0; k < spectrum; ++k) {
        ws.sup[k][0] *= scale;
        ws.sup[k][1] *= -scale;
        ws.mask[k][0] *= scale;
        ws.mask[k][1] *= -scale;
    }
    ws.spectra.pixels = so.Pixels;
    ws.spectra.Xc = so.Xc;
    ws.spectra.Yc = so.Yc;
    ws.spectra.Fx = Fx;
    ws.spectra.Fy = Fy;
    ws.spectra.valid = true;
}

// The correlation on real fragments with in-place transforms: two forward and three
// backward per fragment, the spectra's products in one pass, and only the part's own
// cells turned into frame values.
// With `direct` given, a normalised frame that would be summed directly is not made: its
// sums are left in `direct` for TNormalisedCorr, and an empty frame is returned.
// With `trySums`, a separable super-object is summed directly as long as the frame's values
// read are finite; where one is not, `notFinite` is set and the frames are not finished.
Matrix2D<double> CorrelateRealOnce(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                                   Matrix2D<double>& unnormalised, double fill, int partSize, double& noise,
                                   double& zeroFrequency, double& inverseDeviation, const std::string& planFolder,
                                   vastrelMath::TNormalisedCorr::Direct* direct, bool trySums,
                                   std::atomic<bool>& notFinite) {
    const Setup setup = Prepare(frame, superObject, partSize, inverseDeviation);
    noise = 0.0;
    zeroFrequency = 0.0;
    if (frame.empty()) {
        unnormalised = frame;
        return frame;
    }
    // Every cell of both frames is written by exactly one part below.
    if (unnormalised.rows != frame.rows || unnormalised.cols != frame.cols || !unnormalised.data)
        unnormalised = Matrix2D<double>::Uninitialised(frame.rows, frame.cols, frame.id);
    unnormalised.id = frame.id;

    const Grid& g = setup.grid;
    const int Fx = g.F.X;
    const int Fy = g.F.Y;
    const int64_t halfX = Fx / 2 + 1;
    const int64_t stride = 2 * halfX;  // row length of the real data
    const size_t spectrum = size_t(halfX) * size_t(Fy);

    const BoxOffsets box = BoxOf(superObject, Fx, Fy);
    // A separable box (the Gaussian) is summed directly, in far fewer operations than the
    // transforms take; the fill and the frame must be finite for the sums to give what the
    // transforms give (the sums test the frame's values as they read them).
    const Separable separable = trySums && std::isfinite(fill) ? SeparableOf(superObject, box) : Separable{};
    const bool summed = separable.valid;

    Workspace& ws = ThreadWorkspace();
    WorkspaceTrim trim{ws};
    PlanPair plans;
    if (summed) {
        // The sums take only the spectrum's noise factor: no fragment arrays, no mask, and
        // the spectrum's array goes back to the store at once for the frames made next.
        const Workspace::Factors* f = ws.FindFactors(superObject, Fx, Fy, planFolder);
        if (!f) {
            Workspace::Factors made;
            if (!SymmetricFactors(superObject, box, made)) {
                WorkArray sup(spectrum);
                vastrelMath::setPlanFFTWReal(planFolder, Fx, Fy, Real(sup.get()), sup.get(), plans.forward,
                                             plans.backward);
                if (!plans.forward || !plans.backward) throw std::bad_alloc();
                made = SuperObjectSpectrum(superObject, Fx, Fy, plans.forward, sup.get());
            }
            made.pixels = superObject.Pixels;
            made.Xc = superObject.Xc;
            made.Yc = superObject.Yc;
            made.Fx = Fx;
            made.Fy = Fy;
            made.planFolder = planFolder;
            f = &ws.AddFactors(std::move(made));
        }
        noise = f->noise;
        zeroFrequency = f->zeroFrequency;
    } else {
        ws.Reserve(spectrum);
        vastrelMath::setPlanFFTWReal(planFolder, Fx, Fy, Real(ws.frag), ws.frag, plans.forward,
                                     plans.backward);
        if (!plans.forward || !plans.backward) throw std::bad_alloc();
        if (!ws.spectra.Matches(superObject, Fx, Fy))
            MakeSpectra(ws, superObject, Fx, Fy, plans.forward);
        noise = ws.spectra.noise;
        zeroFrequency = ws.spectra.zeroFrequency;
    }

    // Both frames ignore a constant added to the frame; working about the fill value (the
    // callers' background) keeps the local variance from cancelling away.
    const bool shift = fill != 0.0;
    const double outside = shift ? fill - fill : fill;
    const double factor = setup.invN * inverseDeviation;
    const fftw_complex* const supSpec = ws.sup;
    const fftw_complex* const maskSpec = ws.mask;
    Matrix2D<double> result;
    if (summed && direct)
        *direct = {&frame, fill, separable.g, separable.h, box.x0, box.x1, box.y0, box.y1,
                   setup.invN, meanA(superObject), factor, {}};
    else
        result = Matrix2D<double>::Uninitialised(frame.rows, frame.cols, frame.id);
    // The rows' largest values come with the sums that read them: the segments' scan then
    // needs the frame only where a row reaches the plateau threshold.
    std::vector<std::atomic<double>> largest(summed && direct ? frame.rows : 0);
    for (std::atomic<double>& m : largest) m.store(-std::numeric_limits<double>::infinity());
    const DirectPart directPart{frame, fill, Fx, Fy, box, separable, meanA(superObject), setup.invN, factor,
                                unnormalised, result.data, notFinite, largest.empty() ? nullptr : largest.data()};
    const auto keepLargest = [&] {
        if (largest.empty() || notFinite.load()) return;
        direct->rowLargest.resize(largest.size());
        for (size_t r = 0; r < largest.size(); ++r) direct->rowLargest[r] = largest[r].load();
    };

    // One fragment on the three work arrays given: every fragment writes only its part's
    // own cells of both frames, so fragments may run on several threads at once.
    const auto correlate = [&](int i, int j, fftw_complex* fragSpec, fftw_complex* sqSpec,
                               fftw_complex* corrSpec) {
        double* const frag = Real(fragSpec);
        double* const sq = Real(sqSpec);
        const double* const corr = Real(corrSpec);
        const int variant = vastrelUtils::calcVariant(g.n.Y, g.n.X, i, j);
        TParamReadWriteFrag read, write;
        vastrelUtils::setParamFragment(variant, i, j, g.P, g.L, g.B1, g.B2, read, write);

        // The fragment: the read window's frame cells, the fill value everywhere else.
        fragwindow::Span in;
        if (read.SizeX >= 1 && read.SizeY >= 1)
            in = fragwindow::Clip(read, int64_t(frame.rows), int64_t(frame.cols), Fy, Fx);
        const bool own = write.SizeX >= 1 && write.SizeY >= 1;
        const fragwindow::Span out =
            own ? fragwindow::Clip(write, Fy, Fx, int64_t(frame.rows), int64_t(frame.cols)) : fragwindow::Span{};
        if (summed) {
            if (own) directPart(read, in, write, out);
            return;
        }
        for (int64_t r = 0; r < Fy; ++r) {
            double* f = frag + r * stride;
            double* q = sq + r * stride;
            const int64_t w = r - read.DstY;
            int64_t c1 = 0;
            if (w >= in.r0 && w < in.r1 && in.c0 < in.c1) {
                const int64_t c0 = read.DstX + in.c0;
                c1 = read.DstX + in.c1;
                for (int64_t c = 0; c < c0; ++c) f[c] = outside;
                const double* src = frame.data + (read.SrcY + w) * int64_t(frame.cols) +
                                    read.SrcX + in.c0;
                double* dst = f + c0;
                if (shift)
                    for (int64_t c = 0; c < c1 - c0; ++c) dst[c] = src[c] - fill;
                else
                    for (int64_t c = 0; c < c1 - c0; ++c) dst[c] = src[c];
            }
            for (int64_t c = c1; c < Fx; ++c) f[c] = outside;
            if (!box.valid)
                for (int64_t c = 0; c < Fx; ++c) q[c] = f[c] * f[c];
        }
        // The part's own cells from the local mean, mean of squares and correlation: a cell
        // whose local variance is not positive has no correlation coefficient (0).
        const auto emit = [&](const double* mean, const double* squares, const double* correlation) {
            for (int64_t r = out.r0; r < out.r1; ++r) {
                const int64_t k0 = (write.SrcY + r) * stride + write.SrcX;
                const int64_t d0 = (write.DstY + r) * int64_t(frame.cols) + write.DstX;
                for (int64_t c = out.c0; c < out.c1; ++c) {
                    const double mu = mean[k0 + c];
                    const double var = squares[k0 + c] - mu * mu;
                    const double cv = correlation[k0 + c];
                    unnormalised.data[d0 + c] = cv;
                    result.data[d0 + c] = var <= 0.0 ? 0.0 : factor * cv / std::sqrt(var);
                }
            }
        };
        if (box.valid) {
            // The local mean and mean of squares summed directly into the second and third
            // arrays, the correlation alone through the transforms (in the first).
            if (own)
                BoxMeans(frag, Fx, Fy, stride, box, setup.invN, write.SrcY + out.r0, write.SrcY + out.r1,
                         write.SrcX + out.c0, write.SrcX + out.c1, sq, Real(corrSpec));
            fftw_execute_dft_r2c(plans.forward, frag, fragSpec);
            for (size_t k = 0; k < spectrum; ++k) {
                const double fr = fragSpec[k][0], fi = fragSpec[k][1];
                const double sr = supSpec[k][0], si = supSpec[k][1];
                fragSpec[k][0] = fr * sr - fi * si;
                fragSpec[k][1] = fr * si + fi * sr;
            }
            fftw_execute_dft_c2r(plans.backward, fragSpec, frag);
            if (own) emit(sq, Real(corrSpec), frag);
            return;
        }
        fftw_execute_dft_r2c(plans.forward, frag, fragSpec);
        fftw_execute_dft_r2c(plans.forward, sq, sqSpec);

        // Correlation, local mean and local mean of squares in the frequency domain.
        for (size_t k = 0; k < spectrum; ++k) {
            const double fr = fragSpec[k][0], fi = fragSpec[k][1];
            const double qr = sqSpec[k][0], qi = sqSpec[k][1];
            const double sr = supSpec[k][0], si = supSpec[k][1];
            const double mr = maskSpec[k][0], mi = maskSpec[k][1];
            corrSpec[k][0] = fr * sr - fi * si;
            corrSpec[k][1] = fr * si + fi * sr;
            fragSpec[k][0] = fr * mr - fi * mi;
            fragSpec[k][1] = fr * mi + fi * mr;
            sqSpec[k][0] = qr * mr - qi * mi;
            sqSpec[k][1] = qr * mi + qi * mr;
        }
        fftw_execute_dft_c2r(plans.backward, fragSpec, frag);
        fftw_execute_dft_c2r(plans.backward, sqSpec, sq);
        fftw_execute_dft_c2r(plans.backward, corrSpec, Real(corrSpec));

        if (own) emit(frag, sq, corr);
    };

    // Fragments are handed out in grid order to the calling thread and its helpers; each
    // fragment's arithmetic is the same on every thread (one plan, arrays of one alignment),
    // so the frames do not depend on how many threads there are.
    const int fragments = g.n.X * g.n.Y;
    const int helpers = std::min(vastrelMath::WorkerThreads(), std::max(fragments, 1)) - 1;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&](fftw_complex* a, fftw_complex* b, fftw_complex* c) {
        for (int n = next++; n < fragments && !failed && !notFinite.load(std::memory_order_relaxed); n = next++)
            correlate(n / g.n.X, n % g.n.X, a, b, c);
    };
    if (helpers <= 0) {
        work(ws.frag, ws.sq, ws.corr);
        keepLargest();
        return result;
    }
    std::vector<std::unique_ptr<HelperArrays>> arrays;
    // The direct sums need no arrays of a fragment's size.
    if (!summed)
        for (int h = 0; h < helpers; ++h) arrays.push_back(Helpers().Take(spectrum));
    // The arrays go back to the pool however the work ends; ones it cannot take are freed.
    struct GiveBack {
        std::vector<std::unique_ptr<HelperArrays>>& arrays;
        ~GiveBack() {
            try {
                Helpers().Give(arrays);
            } catch (...) {
            }
        }
    } giveBack{arrays};
    // One worker per set of arrays: the workspace's and each helper's.
    vastrelMath::ParallelFor(uint64_t(helpers) + 1, helpers + 1, [&](uint64_t slot) {
        try {
            if (slot == 0) {
                work(ws.frag, ws.sq, ws.corr);
            } else if (summed) {
                work(nullptr, nullptr, nullptr);
            } else {
                HelperArrays& x = *arrays[slot - 1];
                work(x.frag.p, x.sq.p, x.corr.p);
            }
        } catch (...) {
            failed = true;
            throw;
        }
    });
    keepLargest();
    return result;
}

// Both frames of a super-object on a frame, through the sums where they give what the
// transforms give, else through the transforms. A frame is tested for values that are not
// finite as the sums read it rather than in a pass of its own: one that has any (rare) is
// made again without them.
Matrix2D<double> CorrelateReal(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                               Matrix2D<double>& unnormalised, double fill, int partSize,
                               double& noise, double& zeroFrequency, double& inverseDeviation,
                               const std::string& planFolder,
                               vastrelMath::TNormalisedCorr::Direct* direct = nullptr) {
    std::atomic<bool> notFinite{false};
    Matrix2D<double> result = CorrelateRealOnce(frame, superObject, unnormalised, fill, partSize, noise, zeroFrequency,
                                                inverseDeviation, planFolder, direct, true, notFinite);
    if (!notFinite.load()) return result;
    if (direct) *direct = {};
    result = {};
    std::atomic<bool> never{false};
    return CorrelateRealOnce(frame, std::move(superObject), unnormalised, fill, partSize, noise, zeroFrequency,
                             inverseDeviation, planFolder, direct, false, never);
}

}  // namespace

namespace vastrelMath {

bool TCorrelationOptions::IsValid(std::string* why) const {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (!(kernelSideSigmas > 0) || !std::isfinite(kernelSideSigmas))
        return fail("kernelSideSigmas = " + vastrelUtils::Str9(kernelSideSigmas, 3) + ": not a number above 0");
    if (fragmentSide < 1)
        return fail("fragmentSide = " + std::to_string(fragmentSide) + ": not a whole number of pixels above 0");
    return true;
}

uint64_t CorrFrameBorder(const TCorrelationOptions& options, double sigma, uint64_t rows, uint64_t cols) {
    const double wide = std::trunc(options.kernelSideSigmas * sigma);
    // Clamped to the frame, so any sigma stays in range.
    const double limit = static_cast<double>(std::max(rows, cols));
    return static_cast<uint64_t>(std::max(3.0, std::isfinite(wide) ? std::min(wide, limit) : limit));
}

namespace {

void BlankBorder(const TCorrelationOptions& options, double sigma, Matrix2D<double>& unnormalised) {
    const uint64_t rows = unnormalised.rows;
    const uint64_t cols = unnormalised.cols;
    const uint64_t b = CorrFrameBorder(options, sigma, rows, cols);
    const uint64_t side = std::min(b, cols);
    for (uint64_t r = 0; r < rows; ++r) {
        double* row = unnormalised.data + r * cols;
        if (r < b || r + b >= rows) {
            std::fill(row, row + cols, 0.0);
        } else {
            std::fill(row, row + side, 0.0);
            std::fill(row + cols - side, row + cols, 0.0);
        }
    }
}

// The cells [r0, r1] x [c0, c1] of the normalised frame through the direct sums' own
// kernels: the lines of the frame about the fill (0 beyond its edges) that the cells'
// boxes cover, their row sums, then the cells as a part's rows are emitted. The greatest
// value, from 0.
double DirectMax(const TNormalisedCorr::Direct& d, int64_t r0, int64_t r1, int64_t c0, int64_t c1) {
    const Matrix2D<double>& f = *d.frame;
    const int64_t rows = int64_t(f.rows), cols = int64_t(f.cols);
    const int64_t width = c1 - c0 + 1;
    const int64_t taps = d.x1 - d.x0 + 1, span = d.y1 - d.y0 + 1;
    const int64_t lineSize = width + taps - 1, lines = (r1 - r0 + 1) + span - 1;
    thread_local std::vector<double> line, sums, unnormalised, result;
    thread_local std::vector<const double*> rowSums;
    line.resize(size_t(lineSize));
    sums.resize(size_t(3 * width * lines));
    unnormalised.resize(size_t(width));
    result.resize(size_t(width));
    rowSums.resize(size_t(span));
    const directsums::Kernels& kernels = directsums::Best();
    // Cells [lo, hi) of line i lie on the frame's columns, when its row is the frame's.
    const int64_t x0 = c0 + d.x0;
    const auto within = [&](int64_t i) {
        const int64_t y = r0 + d.y0 + i;
        const int64_t lo = y >= 0 && y < rows ? std::clamp<int64_t>(-x0, 0, lineSize) : lineSize;
        const int64_t hi = y >= 0 && y < rows ? std::clamp<int64_t>(cols - x0, lo, lineSize) : lineSize;
        return std::pair{lo, hi};
    };
    // The lines lie a frame row apart, rarely in the cache: all of them are asked for at
    // once rather than missed one after the other.
    for (int64_t i = 0; i < lines; ++i) {
        const auto [lo, hi] = within(i);
        if (hi > lo) PrefetchLines(f.data + (r0 + d.y0 + i) * cols + x0 + lo, hi - lo, false);
    }
    for (int64_t i = 0; i < lines; ++i) {
        const int64_t y = r0 + d.y0 + i;
        const auto [lo, hi] = within(i);
        std::fill(line.begin(), line.begin() + lo, 0.0);
        if (hi > lo) kernels.lessFill(line.data() + lo, f.data + y * cols + x0 + lo, hi - lo, d.fill);
        std::fill(line.begin() + hi, line.end(), 0.0);
        kernels.rowSums(line.data(), d.g.data(), taps, width, sums.data() + i * 3 * width);
    }
    double best = 0;
    for (int64_t k = 0; k + span <= lines; ++k) {
        for (int64_t m = 0; m < span; ++m) rowSums[size_t(m)] = sums.data() + (k + m) * 3 * width;
        kernels.emitRow(rowSums.data(), d.h.data(), span, width, d.invN, d.meanA, d.factor, unnormalised.data(),
                        result.data());
        for (int64_t c = 0; c < width; ++c) best = std::max(best, result[size_t(c)]);
    }
    return best;
}

}  // namespace

TNormalisedCorr TNormalisedCorr::Owning(Matrix2D<double> frame) {
    TNormalisedCorr t;
    t.own_ = std::move(frame);
    return t;
}

TNormalisedCorr TNormalisedCorr::Viewing(const Matrix2D<double>& frame) {
    TNormalisedCorr t;
    t.view_ = &frame;
    return t;
}

TNormalisedCorr TNormalisedCorr::Computed(Direct direct) {
    TNormalisedCorr t;
    t.direct_ = std::move(direct);
    return t;
}

uint64_t TNormalisedCorr::rows() const {
    return direct_.frame ? direct_.frame->rows : view_ ? view_->rows : own_.rows;
}

uint64_t TNormalisedCorr::cols() const {
    return direct_.frame ? direct_.frame->cols : view_ ? view_->cols : own_.cols;
}

double TNormalisedCorr::MaxAround(int64_t row, int64_t col, int64_t half) const {
    const int64_t r0 = std::max<int64_t>(row - half, 0), r1 = std::min<int64_t>(row + half, int64_t(rows()) - 1);
    const int64_t c0 = std::max<int64_t>(col - half, 0), c1 = std::min<int64_t>(col + half, int64_t(cols()) - 1);
    if (r1 < r0 || c1 < c0) return 0;
    if (direct_.frame) return DirectMax(direct_, r0, r1, c0, c1);
    const Matrix2D<double>& f = view_ ? *view_ : own_;
    double best = 0;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) best = std::max(best, f(uint64_t(r), uint64_t(c)));
    return best;
}

namespace {

void CheckOptions(const TCorrelationOptions& options) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(kBadSuperObject, "correlation options: " + why);
}

// Both frames of the Gaussian of the given blob sigma, the unnormalised one's border
// zeroed; with `direct` given, as CorrelateReal makes them with it.
Matrix2D<double> GaussCorrelation(const TCorrelationOptions& options, const TRunFiles& files,
                                  const Matrix2D<double>& frame, double sigma, double fill,
                                  Matrix2D<double>& unnormalised, double& noise, TNormalisedCorr::Direct* direct,
                                  TCorrelationSummary* summary) {
    vastrelUtils::slog(files.log, "Start getCorrFrame");
    CheckOptions(options);
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        vastrelUtils::ThrowErrCode(kBadSuperObject, "blob sigma is not positive");
    double zeroFrequency = 0.0, inverseDeviation = 0.0;
    TParamNumericallyModel kernel = createGaussSuperObj2(sigma, options.kernelSideSigmas);
    const auto side = int32_t(2 * kernel.Xc + 1);
    Matrix2D<double> result = CorrelateReal(frame, std::move(kernel), unnormalised, fill, options.fragmentSide, noise,
                                            zeroFrequency, inverseDeviation, files.planFolder, direct);
    BlankBorder(options, sigma, unnormalised);
    vastrelUtils::slog(files.log, "End getCorrFrame");
    if (summary) {
        summary->state = TCorrelationSummary::State::Made;
        summary->message = "made";
        summary->kernelSide = side;
        summary->border = CorrFrameBorder(options, sigma, unnormalised.rows, unnormalised.cols);
        summary->summedDirectly = direct && direct->frame;
        summary->noiseFactor = noise;
    }
    return result;
}

}  // namespace

Matrix2D<double> GetCorrFrame(const TCorrelationOptions& options, const TRunFiles& files,
                              const Matrix2D<double>& frame, const double sigma, const double fill,
                              Matrix2D<double>& unnormalised, double& noise, TCorrelationSummary* summary) {
    return GaussCorrelation(options, files, frame, sigma, fill, unnormalised, noise, nullptr, summary);
}

TNormalisedCorr GetCorrFrames(const TCorrelationOptions& options, const TRunFiles& files,
                              const Matrix2D<double>& frame, double sigma, double fill,
                              Matrix2D<double>& unnormalised, double& noise, TCorrelationSummary* summary) {
    TNormalisedCorr::Direct direct;
    Matrix2D<double> result =
        GaussCorrelation(options, files, frame, sigma, fill, unnormalised, noise, &direct, summary);
    return direct.frame ? TNormalisedCorr::Computed(std::move(direct)) : TNormalisedCorr::Owning(std::move(result));
}

Matrix2D<double> GetCorrFrame(const TCorrelationOptions& options, const TRunFiles& files,
                              const TParamNumericallyModel& superObject,
                              const Matrix2D<double>& frame, const double sigma, const double fill,
                              Matrix2D<double>& unnormalised, double& noise, double& zeroFrequency,
                              bool blankBorder) {
    CheckOptions(options);
    double inverseDeviation = 0.0;
    Matrix2D<double> result =
        fastCorr2big(frame, superObject, unnormalised, fill, options.fragmentSide, noise,
                     zeroFrequency, inverseDeviation, files.planFolder);
    if (blankBorder) BlankBorder(options, sigma, unnormalised);
    return result;
}

Matrix2D<double> fastCorr2big(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                              Matrix2D<double>& unnormalised, const double fill, const int partSize,
                              double& noise, double& zeroFrequency, double& inverseDeviation,
                              const std::string& planFolder) {
    return CorrelateReal(frame, std::move(superObject), unnormalised, fill, partSize, noise,
                         zeroFrequency, inverseDeviation, planFolder);
}

Matrix2D<double> fastCorr2big_test(const Matrix2D<double>& frame,
                                   TParamNumericallyModel superObject,
                                   Matrix2D<double>& unnormalised, const double fill,
                                   const int partSize, double& noise, double& zeroFrequency,
                                   double& inverseDeviation) {
    return CorrelateComplex(frame, std::move(superObject), unnormalised, fill, partSize, noise,
                            zeroFrequency, inverseDeviation);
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

void ReleaseCorrFrameWork(bool keepSpectra) {
    ThreadWorkspace().Drop(keepSpectra);
    Helpers().Clear();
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
