// Correlation frame of whole frames (blob sigma 2, default part size): pixels per second,
// and the time per pixel against n log n growth between frame sizes. Its reference is the
// same normalised correlation written the plain way on FFTW, on the next power of two.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/Fragments.h"
#include "measure/correlation/SuperObject.h"

namespace {

// Times GetCorrFrame and GetCorrFrames on generated noise and sets GetCorrFrame beside a plain
// FFTW correlation of the same frame and kernel. The reference first has to agree with
// GetCorrFrame inside the border, otherwise it reports an error and no time. Frames, kernel and
// FFTW plans are prepared before the timed loops, so the figures cover the correlation itself.
constexpr double kSigma = 2.0;
// Both the mean level of the noise and the fill value handed to the correlation.
constexpr double kFill = 1000.0;

Matrix2D<double> NoiseFrame(uint64_t side) {
    Matrix2D<double> frame(side, side);
    // The fixed seed gives GetCorrFrame and its reference the same pixels at each size.
    std::mt19937_64 gen(1);
    std::normal_distribution<double> noise(kFill, 10.0);
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = noise(gen);
    return frame;
}

void BM_GetCorrFrame(benchmark::State& state) {
    const uint64_t side = static_cast<uint64_t>(state.range(0));
    const Matrix2D<double> frame = NoiseFrame(side);
    vastrelMath::TRunFiles in;
    vastrelMath::TCorrelationOptions dev;
    // The callers hand over an unnormalised frame of the frame's size.
    Matrix2D<double> unnorm(side, side);
    for (auto _ : state) {
        double noiseFactor = 0;
        Matrix2D<double> norm =
            vastrelMath::GetCorrFrame(dev, in, frame, kSigma, kFill, unnorm, noiseFactor);
        benchmark::DoNotOptimize(norm.data);
    }
    const double pixels = static_cast<double>(side * side);
    state.counters["pixels/s"] =
        benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
    // N is the number of pixels, not the side, so the n log n fit is per pixel of the frame.
    state.SetComplexityN(static_cast<int64_t>(side * side));
}

// The frames the detection asks for in a strip of a large frame (rows x 4096, the star's
// sigma 1.5): the unnormalised one whole, the normalised one at the cells read later.
void BM_GetCorrFrames(benchmark::State& state) {
    const uint64_t rows = static_cast<uint64_t>(state.range(0)), cols = 4096;
    Matrix2D<double> frame(rows, cols);
    std::mt19937_64 gen(2);
    std::normal_distribution<double> noise(kFill, 10.0);
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = noise(gen);
    vastrelMath::TRunFiles in;
    vastrelMath::TCorrelationOptions dev;
    for (auto _ : state) {
        // Declared inside the loop, so each pass starts with an empty frame and any allocation for
        // it is part of the time.
        Matrix2D<double> unnorm;
        double noiseFactor = 0;
        const vastrelMath::TNormalisedCorr norm =
            vastrelMath::GetCorrFrames(dev, in, frame, 1.5, kFill, unnorm, noiseFactor);
        benchmark::DoNotOptimize(unnorm.data);
        benchmark::DoNotOptimize(norm.rows());
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(frame.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Memory from fftw_malloc has to go back through fftw_free; the default deleter of unique_ptr
// would call delete[].
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using Spectrum = std::unique_ptr<fftw_complex[], FftwFree>;

// fftw_malloc gives every buffer the alignment FFTW wants. That matters here because plans made on
// one buffer are executed on the others.
Spectrum Alloc(size_t n) {
    Spectrum s(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)));
    if (!s) throw std::bad_alloc();
    return s;
}

// Smallest power of two not below n.
int NextPowerOfTwo(int n) {
    int m = 1;
    while (m < n) m *= 2;
    return m;
}

// Normalised correlation through one padded, circular FFT grid. The constructor prepares the
// spectra of the kernel and of its averaging mask; Run then needs three inverse transforms: local
// mean, local mean square and the correlation sum. Results within Reach() of the border may mix in
// cells from the opposite side.
class DirectCorrelation {
public:
    // The super-object needs pixels that are not all equal, because their count and standard
    // deviation are divisors. Its centre is taken from Xc for both axes. Buffers come first, then
    // the plans, then Place, which runs the forward plan.
    DirectCorrelation(int side, const TParamNumericallyModel& so)
        : side_(side), reach_(int(std::floor(so.Xc))) {
        M_ = NextPowerOfTwo(side);
        // A real transform keeps M/2 + 1 complex columns: 513 for M = 1024, so each row holds 1026
        // doubles, of which the last two are padding.
        half_ = M_ / 2 + 1;
        cells_ = size_t(M_) * size_t(half_);
        for (auto* a : {&frame_, &squares_, &corr_, &sup_, &mask_}) *a = Alloc(cells_);
        // Input and output are the same memory, so each later execution with another buffer must
        // be in place too.
        forward_ = fftw_plan_dft_r2c_2d(M_, M_, Real(frame_), frame_.get(), FFTW_ESTIMATE);
        backward_ = fftw_plan_dft_c2r_2d(M_, M_, frame_.get(), Real(frame_), FFTW_ESTIMATE);
        const double n = double(so.Pixels.size());
        double mean = 0;
        for (const auto& p : so.Pixels) mean += p.A / n;
        double var = 0;
        for (const auto& p : so.Pixels) var += (p.A - mean) * (p.A - mean) / n;
        factor_ = 1.0 / n / std::sqrt(var);
        // With its mean removed the kernel sums to zero, so a constant level under it adds nothing
        // to the correlation.
        Place(so, sup_, [&](const pixel& p) { return p.A - mean; });
        // Weights of 1/n turn a correlation with the mask into the mean over the kernel's
        // footprint.
        Place(so, mask_, [&](const pixel&) { return 1.0 / n; });
        // FFTW does not normalise, so a forward and a backward transform multiply by M * M.
        // Dividing the fixed spectra once spares Run that step.
        const double scale = 1.0 / (double(M_) * double(M_));
        for (size_t k = 0; k < cells_; ++k) {
            sup_[k][0] *= scale;
            // The sign flip conjugates the spectrum, which makes the product in Run a correlation;
            // without it the kernel would be mirrored.
            sup_[k][1] *= -scale;
            mask_[k][0] *= scale;
            mask_[k][1] *= -scale;
        }
    }
    ~DirectCorrelation() {
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(backward_);
    }

    // Both outputs must already have the frame's size, and the frame must be square with the side
    // given to the constructor. The work buffers are members, so one object cannot serve two calls
    // at once.
    void Run(const Matrix2D<double>& frame, double fill, Matrix2D<double>& norm,
             Matrix2D<double>& unnorm) {
        const int64_t stride = 2 * half_;
        double* a = Real(frame_);
        double* b = Real(squares_);
        // Only the padding is zeroed; the frame's cells are all written.
        std::fill(a + int64_t(side_) * stride, a + 2 * cells_, 0.0);
        for (int y = 0; y < side_; ++y) {
            const double* src = frame.data + int64_t(y) * side_;
            double* dst = a + int64_t(y) * stride;
            // Taking the fill level off makes the zero padding stand for that level beyond the
            // frame.
            for (int x = 0; x < side_; ++x) dst[x] = src[x] - fill;
            std::fill(dst + side_, dst + stride, 0.0);
        }
        // Must come before the transforms, since the first of them overwrites the pixels in a with
        // their spectrum.
        for (size_t k = 0; k < 2 * cells_; ++k) b[k] = a[k] * a[k];
        fftw_execute_dft_r2c(forward_, a, frame_.get());
        fftw_execute_dft_r2c(forward_, b, squares_.get());
        for (size_t k = 0; k < cells_; ++k) {
            // Copies are needed because frame_ and squares_ receive their own products below,
            // while the frame's spectrum is used twice.
            const double fr = frame_[k][0], fi = frame_[k][1];
            const double qr = squares_[k][0], qi = squares_[k][1];
            corr_[k][0] = fr * sup_[k][0] - fi * sup_[k][1];
            corr_[k][1] = fr * sup_[k][1] + fi * sup_[k][0];
            frame_[k][0] = fr * mask_[k][0] - fi * mask_[k][1];
            frame_[k][1] = fr * mask_[k][1] + fi * mask_[k][0];
            squares_[k][0] = qr * mask_[k][0] - qi * mask_[k][1];
            squares_[k][1] = qr * mask_[k][1] + qi * mask_[k][0];
        }
        fftw_execute_dft_c2r(backward_, frame_.get(), a);
        fftw_execute_dft_c2r(backward_, squares_.get(), b);
        fftw_execute_dft_c2r(backward_, corr_.get(), Real(corr_));
        const double* c = Real(corr_);
        for (int y = 0; y < side_; ++y) {
            for (int x = 0; x < side_; ++x) {
                // Grid rows are stride doubles long but output rows only side_, hence the two
                // separate indices.
                const int64_t k = int64_t(y) * stride + x;
                // Mean square minus squared mean. On flat areas rounding can leave zero or
                // slightly less, and the result is then set to 0 instead of dividing by it.
                const double var = b[k] - a[k] * a[k];
                unnorm.data[int64_t(y) * side_ + x] = c[k];
                norm.data[int64_t(y) * side_ + x] = var <= 0 ? 0 : factor_ * c[k] / std::sqrt(var);
            }
        }
    }

    int Reach() const { return reach_; }

private:
    static double* Real(const Spectrum& s) { return reinterpret_cast<double*>(s.get()); }

    // The super-object's values with its centre at (0, 0), circularly, and their spectrum.
    template <typename Value>
    void Place(const TParamNumericallyModel& so, Spectrum& out, Value value) {
        double* grid = Real(out);
        std::fill(grid, grid + 2 * cells_, 0.0);
        const int c = reach_;
        // Adding M_ keeps the remainder non-negative: with c = 6 and M_ = 1024, x = 6 lands in
        // column 0 and x = 0 in column 1018.
        for (const auto& p : so.Pixels)
            grid[int64_t((p.y - c + M_) % M_) * 2 * half_ + (p.x - c + M_) % M_] = value(p);
        fftw_execute_dft_r2c(forward_, grid, out.get());
    }

    int side_, reach_, M_ = 0, half_ = 0;
    size_t cells_ = 0;
    double factor_ = 0;
    // The first three are scratch that each Run overwrites; sup_ and mask_ stay fixed after
    // construction.
    Spectrum frame_, squares_, corr_, sup_, mask_;
    fftw_plan forward_ = nullptr, backward_ = nullptr;
};

void BM_GetCorrFrame_Reference(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const Matrix2D<double> frame = NoiseFrame(uint64_t(side));
    // Same sigma and default kernel width as the GetCorrFrame call below; with another kernel the
    // comparison would fail.
    const TParamNumericallyModel so =
        vastrelMath::createGaussSuperObj2(kSigma, vastrelMath::TCorrelationOptions{}.kernelSideSigmas);
    DirectCorrelation direct(side, so);
    Matrix2D<double> norm(frame.rows, frame.cols), unnorm(frame.rows, frame.cols);
    // It must compute what GetCorrFrame does away from the border it wraps round.
    {
        direct.Run(frame, kFill, norm, unnorm);
        Matrix2D<double> u(frame.rows, frame.cols);
        double noise = 0;
        const Matrix2D<double> n =
            vastrelMath::GetCorrFrame({}, {}, frame, kSigma, kFill, u, noise);
        double worst = 0;
        // Cells nearer the border are left out, because there the circular grid can wrap round.
        const int reach = direct.Reach();
        for (int y = reach; y < side - reach; ++y)
            for (int x = reach; x < side - reach; ++x) {
                const uint64_t k = uint64_t(y) * uint64_t(side) + uint64_t(x);
                worst = std::max(worst, std::fabs(n.data[k] - norm.data[k]));
            }
        if (worst > 1e-9) {
            state.SkipWithError("the direct correlation differs from GetCorrFrame");
            return;
        }
    }
    for (auto _ : state) {
        direct.Run(frame, kFill, norm, unnorm);
        benchmark::DoNotOptimize(norm.data);
    }
    state.counters["pixels/s"] = benchmark::Counter(
        double(side) * side * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// CPU time of the whole process, so that helper threads count.
BENCHMARK(BM_GetCorrFrame)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Complexity(benchmark::oNLogN);
// Sizes and clocks match BM_GetCorrFrame, so the rows can be compared directly. All three sides
// are powers of two, so the reference grid has no extra rows here.
BENCHMARK(BM_GetCorrFrame_Reference)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_GetCorrFrames)->Arg(947)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
