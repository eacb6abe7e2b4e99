#pragma once
// The correlation with a separable box super-object (values g(x) h(y), the Gaussian) summed
// directly, a row of cells at a time: sums of the fragment along a row, then down the
// columns of those sums, then the two frames' values. There is a form for every processor
// and wider ones for processors with wider vector registers; all give the same bits, since
// each cell's sums run through the taps in the same order with the same roundings (no
// fused multiply-add).
#include <cstdint>
#include <vector>

namespace vastrelMath::directsums {

struct Kernels {
    const char* name;
    // From each of the first `width` cells of `line` (width + taps - 1 long), the sums over
    // `taps` cells along it, each from 0 in the order of the taps: plain, of squares and
    // weighted by g, into sums[0, width), [width, 2 width) and [2 width, 3 width).
    void (*rowSums)(const double* line, const double* g, int64_t taps, int64_t width, double* sums);
    // The same without the sums of squares: sums[width, 2 width) is left as it is.
    void (*rowSumsWithoutSquares)(const double* line, const double* g, int64_t taps, int64_t width, double* sums);
    // One row of both frames from the row sums (laid out as rowSums writes them) of the
    // `span` rows its boxes cover, in order: s, q, t summed down from 0 (t weighted by h),
    // mu = s invN, var = q invN - mu mu, unnormalised = t - meanA s, and
    // result = 0 where var <= 0, else factor unnormalised / sqrt(var).
    void (*emitRow)(const double* const* rows, const double* h, int64_t span, int64_t width, double invN,
                    double meanA, double factor, double* unnormalised, double* result);
    // emitRow's unnormalised row alone, the same bits, from row sums without the squares:
    // for a caller that makes the normalised values later, at the cells it reads.
    void (*emitUnnormalised)(const double* const* rows, const double* h, int64_t span, int64_t width, double meanA,
                             double* unnormalised);
    // emitUnnormalised's rows of two boxes a row apart at once, the same bits: rows[0, span)
    // are the upper row's sums, rows[1, span] the lower's.
    void (*emitUnnormalisedPair)(const double* const* rows, const double* h, int64_t span, int64_t width,
                                 double meanA, double* upper, double* lower);
    // to[j] = from[j] - fill for j < n: a fragment's line about the fill value. Returns
    // whether every from[j] was finite: the sums stand only for a frame that is.
    bool (*lessFill)(double* to, const double* from, int64_t n, double fill);
    // lessFill, which also raises *largest to the largest from[j] (of a line that is finite;
    // a largest 0 of either sign).
    bool (*lessFillLargest)(double* to, const double* from, int64_t n, double fill, double* largest);
};

// The forms this processor can run, the one for every processor first.
std::vector<const Kernels*> Available();
// The widest of them, chosen once.
const Kernels& Best();

}  // namespace vastrelMath::directsums
