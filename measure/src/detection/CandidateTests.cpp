#include "measure/detection/CandidateTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/numerics/FrameOps.h"
#include "vastrel/numerics/VectorMath.h"

#include "CandidateSums.h"
#include "CellLists.h"

namespace vastrelMath {

namespace {

// Half the window a model is summed over, in PSF sigmas: the Gaussian is below 1e-3 there.
constexpr double kReach = 3.7;
// Squared distances from a line, in 2 sigma^2, past which the Gaussian across it (exp(-8),
// 3.4e-4) is below half the least weight a line keeps (1e-3).
constexpr double kFar = 8;
// Segments below which the tests are not worth sharing between threads.
constexpr size_t kThreadedSegments = 256;

// The Gaussian drawn along half-lines from a pixel's centre, in 24 directions: a faint
// trail's piece found on its own has the rest of the trail on one side or both.
constexpr int kDirections = 24;

struct Weight {
    int32_t dx, dy;
    double w;
};

struct HalfLines {
    std::vector<Weight> weights[kDirections];
    double squares[kDirections] = {};   // sum of the squared weights
    double across[kDirections / 2] = {};  // sum of the products of opposite half-lines
    int reach = 0;
};

HalfLines MakeHalfLines(double sigma, double length) {
    HalfLines h;
    const int reach = h.reach = int(std::ceil(length + kReach * sigma));
    const double a = 1 / (2 * sigma * sigma), e = 1 / (std::sqrt(2.0) * sigma);
    std::vector<double> grid[kDirections];
    const size_t side = size_t(2 * reach + 1);
    for (int k = 0; k < kDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kDirections, c = std::cos(t), s = std::sin(t);
        grid[k].assign(side * side, 0.0);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                // The along factor is at most 1: a pixel whose across factor is at most the
                // least weight kept (exp(-8) is a third of it) has none, the grid's 0.
                if (v * v * a > kFar) continue;
                const double m = 0.5 * (std::erf((length - u) * e) - std::erf(-u * e)) * std::exp(-v * v * a);
                grid[k][size_t(dy + reach) * side + size_t(dx + reach)] = m;
                if (m > 1e-3) {
                    h.weights[k].push_back({dx, dy, m});
                    h.squares[k] += m * m;
                }
            }
    }
    for (int k = 0; k < kDirections / 2; ++k)
        for (size_t i = 0; i < side * side; ++i)
            if (grid[k][i] > 1e-3 && grid[k + kDirections / 2][i] > 1e-3) h.across[k] += grid[k][i] * grid[k + kDirections / 2][i];
    return h;
}

// A set of lines' weights laid out four lines abreast, so that one vector of four sums
// runs along four lines at once: row j holds the j-th weight of each (each line's in the
// order of its own sum, so every lane's sum is the one a line alone would make), a line
// shorter than the others points past its end at a pixel that is always 0.
struct LineQuad {
    int lines[4] = {};
    std::vector<int32_t> at;  // 4 a row: the pixel's place in the window
    std::vector<double> w;    // 4 a row: the weight, 0 past a line's end
    // For lines whose pixels may be left out: the places they read, a bit each, and their
    // squared weights' sums with every place of the window counted (none without them).
    std::vector<uint64_t> reads;
    double allOpen[4] = {};
};

// The window of the lines' reach about a candidate, row by row, with one more place
// that is always 0.
struct Window {
    int reach = 0;
    int64_t side = 0;
    int32_t Place(int32_t dx, int32_t dy) const { return int32_t((dy + reach) * side + dx + reach); }
    int32_t Zero() const { return int32_t(side * side); }
};

std::vector<LineQuad> MakeQuads(const std::vector<Weight>* weights, const std::vector<std::vector<int>>& groups,
                                const Window& window) {
    std::vector<LineQuad> quads;
    for (const std::vector<int>& group : groups) {
        LineQuad q;
        size_t rows = 0;
        for (size_t lane = 0; lane < 4; ++lane) {
            q.lines[lane] = group[lane];
            rows = std::max(rows, weights[group[lane]].size());
        }
        q.at.assign(4 * rows, window.Zero());
        q.w.assign(4 * rows, 0.0);
        for (size_t lane = 0; lane < 4; ++lane) {
            const std::vector<Weight>& line = weights[group[lane]];
            for (size_t j = 0; j < line.size(); ++j) {
                q.at[4 * j + lane] = window.Place(line[j].dx, line[j].dy);
                q.w[4 * j + lane] = line[j].w;
            }
        }
        quads.push_back(std::move(q));
    }
    return quads;
}

// The four lanes' sums of light x weight and, with `open` (1 where a pixel counts, else 0),
// of the squared weights of the pixels that count. Products are not fused into the sums:
// each lane rounds as the plain sum along its line does.
void QuadSumsPlain(const LineQuad& q, const double* light, const float* open, double* signal, double* norm) {
    double s[4] = {}, n[4] = {};
    const size_t rows = q.w.size() / 4;
    for (size_t j = 0; j < rows; ++j)
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t at = size_t(q.at[4 * j + lane]);
            const double product = light[at] * q.w[4 * j + lane];
            s[lane] += product;
            if (open) {
                const double squared = q.w[4 * j + lane] * q.w[4 * j + lane];
                const double counted = squared * double(open[at]);
                n[lane] += counted;
            }
        }
    for (size_t lane = 0; lane < 4; ++lane) {
        signal[lane] = s[lane];
        if (open) norm[lane] = n[lane];
    }
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// Four of the window's values at four places, by single loads: the gather instruction makes
// the same loads in about twice the time on the processors this runs on.
inline __m256d Load4(const double* base, const int32_t* at) {
    const __m128d lo = _mm_loadh_pd(_mm_load_sd(base + at[0]), base + at[1]);
    const __m128d hi = _mm_loadh_pd(_mm_load_sd(base + at[2]), base + at[3]);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
}

// The same of a window of 0 and 1 held as floats, made doubles.
inline __m256d Load4(const float* base, const int32_t* at) {
    __m128 v = _mm_load_ss(base + at[0]);
    v = _mm_insert_ps(v, _mm_load_ss(base + at[1]), 0x10);
    v = _mm_insert_ps(v, _mm_load_ss(base + at[2]), 0x20);
    v = _mm_insert_ps(v, _mm_load_ss(base + at[3]), 0x30);
    return _mm256_cvtps_pd(v);
}

void QuadSumsAvx2(const LineQuad& q, const double* light, const float* open, double* signal, double* norm) {
    __m256d s = _mm256_setzero_pd(), n = _mm256_setzero_pd();
    const size_t rows = q.w.size() / 4;
    const int32_t* at = q.at.data();
    const double* w = q.w.data();
    if (open) {
        for (size_t j = 0; j < rows; ++j) {
            const __m256d weight = _mm256_loadu_pd(w + 4 * j);
            s = _mm256_add_pd(s, _mm256_mul_pd(Load4(light, at + 4 * j), weight));
            n = _mm256_add_pd(n, _mm256_mul_pd(_mm256_mul_pd(weight, weight), Load4(open, at + 4 * j)));
        }
        _mm256_storeu_pd(norm, n);
    } else {
        for (size_t j = 0; j < rows; ++j) {
            s = _mm256_add_pd(s, _mm256_mul_pd(Load4(light, at + 4 * j), _mm256_loadu_pd(w + 4 * j)));
        }
    }
    _mm256_storeu_pd(signal, s);
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
constexpr auto QuadSumsAvx2 = QuadSumsPlain;
constexpr bool kAvx2 = false;
#endif

void QuadSums(const LineQuad& q, const double* light, const float* open, double* signal, double* norm) {
    if (kAvx2)
        QuadSumsAvx2(q, light, open, signal, norm);
    else
        QuadSumsPlain(q, light, open, signal, norm);
}

// The half-lines through a candidate, each beside its opposite: a quad holds k, k + 12,
// k + 1 and k + 13, so that its whole lines are judged as soon as it is summed.
std::vector<std::vector<int>> OppositePairs() {
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < kDirections / 2; k += 2) groups.push_back({k, k + kDirections / 2, k + 1, k + 1 + kDirections / 2});
    return groups;
}

std::vector<std::vector<int>> InFours(int lines) {
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < lines; k += 4) groups.push_back({k, k + 1, k + 2, k + 3});
    return groups;
}

// The places of a window that count: `open` 1 where a pixel does, else 0, and those that
// do not as bits, where every one of them is known so (none off the frame).
struct OpenPlaces {
    std::vector<float> open;
    std::vector<uint64_t> closed;
    bool named = false;
};

size_t PlaceWords(const Window& window) { return size_t(window.Zero()) / 64 + 1; }

// The places each quad reads and its norms with the whole window open, so that a quad that
// reads no place left out takes its norms as made here: with every place it reads open, its
// sums with `open` are these to the bit.
void KeepAllOpen(std::vector<LineQuad>& quads, const Window& window) {
    std::vector<float> open(size_t(window.Zero()) + 1, 1.0f);
    std::vector<double> light(open.size(), 0.0);
    open.back() = 0;
    for (LineQuad& q : quads) {
        q.reads.assign(PlaceWords(window), 0);
        for (int32_t at : q.at)
            if (at != window.Zero()) q.reads[size_t(at) / 64] |= uint64_t(1) << (size_t(at) % 64);
        double signal[4];
        QuadSums(q, light.data(), open.data(), signal, q.allOpen);
    }
}

// Whether the quad may read a place that `p` leaves out (any, where its places are not named).
bool ReadsLeftOut(const LineQuad& q, const OpenPlaces& p) {
    bool meets = !p.named || q.reads.empty() || q.reads.size() != p.closed.size();
    for (size_t k = 0; k < q.reads.size() && !meets; ++k) meets = (q.reads[k] & p.closed[k]) != 0;
    return meets;
}

// QuadSums with the places of `p`: where the quad reads none left out, its signal alone and
// the norms kept with it (each place it reads open, the same numbers). True for those.
bool OpenSums(const LineQuad& q, const double* light, const OpenPlaces& p, double* signal, double* norm) {
    if (ReadsLeftOut(q, p)) {
        QuadSums(q, light, p.open.data(), signal, norm);
        return false;
    }
    QuadSums(q, light, nullptr, signal, nullptr);
    std::copy(q.allOpen, q.allOpen + 4, norm);
    return true;
}

// Whether the matched-filter SNR of some half-line or whole line through the window's
// centre reaches `threshold` (`light`: the frame less its background, 0 off the frame).
bool LineThroughReaches(const HalfLines& h, const std::vector<LineQuad>& quads, const double* light, double noise,
                        double threshold) {
    // best / noise >= threshold of the largest ratio holds where it holds of some ratio:
    // a rounded quotient grows with its dividend.
    for (const LineQuad& q : quads) {
        double signal[4];
        QuadSums(q, light, nullptr, signal, nullptr);
        for (int lane = 0; lane < 4; ++lane)
            if (signal[lane] / std::sqrt(h.squares[q.lines[lane]]) / noise >= threshold) return true;
        for (int lane = 0; lane < 4; lane += 2) {
            const int k = q.lines[lane];
            const double norm = std::sqrt(h.squares[k] + h.squares[k + kDirections / 2] + 2 * h.across[k]);
            if ((signal[lane] + signal[lane + 1]) / norm / noise >= threshold) return true;
        }
    }
    return false;
}

// The Gaussian drawn along lines that start `from` pixels out of a candidate's centre, in
// the kDirections directions, and the whole lines that opposite ones make: the light of a
// trail beyond the candidate's own, which a noise peak's own light does not reach.
struct LinesBeyond {
    std::vector<Weight> half[kDirections], whole[kDirections / 2];
    int reach = 0;
};

LinesBeyond MakeLinesBeyond(double sigma, double from, double length) {
    LinesBeyond l;
    l.reach = int(std::ceil(from + length + kReach * sigma));
    const double a = 1 / (2 * sigma * sigma), e = 1 / (std::sqrt(2.0) * sigma);
    for (int k = 0; k < kDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kDirections, c = std::cos(t), s = std::sin(t);
        for (int dy = -l.reach; dy <= l.reach; ++dy)
            for (int dx = -l.reach; dx <= l.reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                // Each along factor is at most 1: where the across one is below half the
                // least weight kept, so is a whole line's pair of them.
                if (v * v * a > kFar) continue;
                const double across = std::exp(-v * v * a);
                const double ahead = 0.5 * (std::erf((from + length - u) * e) - std::erf((from - u) * e)) * across;
                if (ahead > 1e-3) l.half[k].push_back({dx, dy, ahead});
                if (k < kDirections / 2) {
                    const double behind = 0.5 * (std::erf((from + length + u) * e) - std::erf((from + u) * e)) * across;
                    if (ahead + behind > 1e-3) l.whole[k].push_back({dx, dy, ahead + behind});
                }
            }
    }
    return l;
}

// Whether some line beyond the window's centre reaches `threshold` matched-filter sigmas
// with only the pixels of `open` counted (0 for the pixels of other segments and those off
// the frame; `light` 0 there too). A noise peak beside a star or beside another peak has
// their light on the line towards them; a trail's piece has the trail's own light between
// the segments and beyond them.
// A line whose far half (`farQuads`, lane by lane as `quads`) holds more than `gathered`
// sigmas over its near half (`nearQuads`) does not count: that light is of an object
// beyond, a star's wing past its contour, where a trail's runs on from the candidate.
bool LightBeyond(const std::vector<LineQuad>& quads, const std::vector<LineQuad>& nearQuads,
                 const std::vector<LineQuad>& farQuads, const double* light, const OpenPlaces& open, double noise,
                 double threshold, double gathered) {
    const auto snr = [&](const double* signal, const double* norm, int lane) {
        return norm[lane] > 0 ? signal[lane] / (noise * std::sqrt(norm[lane])) : 0.0;
    };
    for (size_t i = 0; i < quads.size(); ++i) {
        double signal[4], norm[4];
        OpenSums(quads[i], light, open, signal, norm);
        bool some = false;
        for (int lane = 0; lane < 4; ++lane) some |= snr(signal, norm, lane) >= threshold;
        if (!some) continue;
        double nearSignal[4], nearNorm[4], farSignal[4], farNorm[4];
        OpenSums(nearQuads[i], light, open, nearSignal, nearNorm);
        OpenSums(farQuads[i], light, open, farSignal, farNorm);
        for (int lane = 0; lane < 4; ++lane)
            if (snr(signal, norm, lane) >= threshold &&
                !(snr(farSignal, farNorm, lane) - snr(nearSignal, nearNorm, lane) > gathered))
                return true;
    }
    return false;
}

// The strongest line that LightBeyond counts, in matched-filter sigmas (0 for none).
double StrongestLineBeyond(const std::vector<LineQuad>& quads, const std::vector<LineQuad>& nearQuads,
                           const std::vector<LineQuad>& farQuads, const double* light, const OpenPlaces& open,
                           double noise, double gathered) {
    const auto snr = [&](const double* signal, const double* norm, int lane) {
        return norm[lane] > 0 ? signal[lane] / (noise * std::sqrt(norm[lane])) : 0.0;
    };
    double best = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
        double signal[4], norm[4], nearSignal[4], nearNorm[4], farSignal[4], farNorm[4];
        OpenSums(quads[i], light, open, signal, norm);
        // A line no stronger than the best so far leaves it as it is, whatever its halves.
        bool stronger = false;
        for (int lane = 0; lane < 4; ++lane) stronger |= best < snr(signal, norm, lane);
        if (!stronger) continue;
        OpenSums(nearQuads[i], light, open, nearSignal, nearNorm);
        OpenSums(farQuads[i], light, open, farSignal, farNorm);
        for (int lane = 0; lane < 4; ++lane)
            if (!(snr(farSignal, farNorm, lane) - snr(nearSignal, nearNorm, lane) > gathered))
                best = std::max(best, snr(signal, norm, lane));
    }
    return best;
}

// A line's weights as runs along the window's rows, each run padded with zeros to whole
// vectors of four places: summed from contiguous loads in another order than the line's own
// sum, which it is near enough to decide most comparisons of that sum with a threshold.
struct RunLine {
    std::vector<int32_t> at;  // each vector's first place
    std::vector<double> w;    // 4 a vector
    double weights = 0;       // the sum of the weights
    double terms = 0;         // the places summed, the padding's too
};

// Places past the window's last that a run may read (0 in the window's buffers).
constexpr size_t kRunSlack = 4;

RunLine MakeRunLine(const std::vector<Weight>& line, const Window& window) {
    RunLine r;
    // The weights come row by row, each row's left to right.
    for (size_t j = 0; j < line.size();) {
        size_t end = j;
        int32_t x0 = line[j].dx, x1 = line[j].dx;
        for (; end < line.size() && line[end].dy == line[j].dy; ++end) {
            x0 = std::min(x0, line[end].dx);
            x1 = std::max(x1, line[end].dx);
        }
        const size_t first = r.w.size(), vectors = size_t(x1 - x0 + 4) / 4;
        r.w.resize(first + 4 * vectors, 0.0);
        for (size_t k = j; k < end; ++k) {
            r.w[first + size_t(line[k].dx - x0)] = line[k].w;
            r.weights += line[k].w;
        }
        for (size_t v = 0; v < vectors; ++v) r.at.push_back(window.Place(x0 + int32_t(4 * v), line[j].dy));
        j = end;
    }
    r.terms = double(r.w.size());
    return r;
}

std::vector<RunLine> MakeRunLines(const std::vector<Weight>* lines, int count, const Window& window) {
    std::vector<RunLine> runs;
    for (int k = 0; k < count; ++k) runs.push_back(MakeRunLine(lines[k], window));
    return runs;
}

// A run line's sum of light x weight and how far it may be from the line's own sum: any
// order of summing n products is within n u of the sum of their sizes of the exact sum, that
// sum at most the weights' times the largest light (`most`), u the unit roundoff.
struct RunSum {
    double sum, off;
};

constexpr double kRoundoff = 1.12e-16;

double RunOff(const RunLine& l, double most) { return 2.01 * l.terms * kRoundoff * l.weights * most + 1e-300; }

double RunSumPlain(const RunLine& l, const double* light) {
    double s = 0;
    for (size_t v = 0; v < l.at.size(); ++v)
        for (size_t k = 0; k < 4; ++k) s += light[size_t(l.at[v]) + k] * l.w[4 * v + k];
    return s;
}

// The same of the squared weights of the places that count (`open`, each 0 or 1).
double RunNormPlain(const RunLine& l, const float* open) {
    double s = 0;
    for (size_t v = 0; v < l.at.size(); ++v)
        for (size_t k = 0; k < 4; ++k) s += l.w[4 * v + k] * l.w[4 * v + k] * double(open[size_t(l.at[v]) + k]);
    return s;
}

// `out` the row less the background, and the largest size of its values (infinite where
// one is not finite).
double LessBackgroundPlain(const double* row, double background, double* out, size_t n) {
    double most = 0;
    for (size_t c = 0; c < n; ++c) {
        out[c] = row[c] - background;
        if (!(std::fabs(out[c]) <= most)) most = std::isnan(out[c]) ? HUGE_VAL : std::fabs(out[c]);
    }
    return most;
}

// LessBackground over `side` rows of `side` values `stride` apart, into rows one after the
// other.
double WindowLessBackgroundPlain(const double* first, int64_t stride, size_t side, double background, double* out) {
    double most = 0;
    for (size_t r = 0; r < side; ++r)
        most = std::max(most, LessBackgroundPlain(first + int64_t(r) * stride, background, out + r * side, side));
    return most;
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
inline double SumOf(__m256d v) {
    const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
}

double RunSumAvx2(const RunLine& l, const double* light) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0;
    const int32_t* at = l.at.data();
    const double* w = l.w.data();
    const size_t n = l.at.size();
    size_t v = 0;
    for (; v + 2 <= n; v += 2) {
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(light + at[v]), _mm256_loadu_pd(w + 4 * v)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_loadu_pd(light + at[v + 1]), _mm256_loadu_pd(w + 4 * v + 4)));
    }
    if (v < n) s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(light + at[v]), _mm256_loadu_pd(w + 4 * v)));
    return SumOf(_mm256_add_pd(s0, s1));
}

double RunNormAvx2(const RunLine& l, const float* open) {
    __m256d s = _mm256_setzero_pd();
    const double* w = l.w.data();
    for (size_t v = 0; v < l.at.size(); ++v) {
        const __m256d weight = _mm256_loadu_pd(w + 4 * v);
        s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_mul_pd(weight, weight), _mm256_cvtps_pd(_mm_loadu_ps(open + l.at[v]))));
    }
    return SumOf(s);
}

// One vector of a row less the background into `to`, its values' sizes raising `most`: as
// integers, a NaN's bits are above infinity's, and both above any other's.
inline void LessBackgroundStep(const double* from, __m256d background, double* to, __m256i& most) {
    const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(from), background);
    _mm256_storeu_pd(to, d);
    const __m256i bits = _mm256_and_si256(_mm256_castpd_si256(d), _mm256_set1_epi64x(0x7fffffffffffffff));
    most = _mm256_blendv_epi8(most, bits, _mm256_cmpgt_epi64(bits, most));
}

// The largest of `m` and the sizes in `most`'s lanes, infinite for a NaN's.
inline double MostOf(__m256i most, double m) {
    int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), most);
    for (const int64_t bits : lanes) {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!(v <= m)) m = std::isnan(v) ? HUGE_VAL : v;
    }
    return m;
}

double LessBackgroundAvx2(const double* row, double background, double* out, size_t n) {
    const __m256d b = _mm256_set1_pd(background);
    __m256i most = _mm256_setzero_si256();
    size_t c = 0;
    for (; c + 4 <= n; c += 4) LessBackgroundStep(row + c, b, out + c, most);
    return MostOf(most, LessBackgroundPlain(row + c, background, out + c, n - c));
}

// A row's last vector overlaps the one before where the side is no multiple of four.
double WindowLessBackgroundAvx2(const double* first, int64_t stride, size_t side, double background, double* out) {
    if (side < 4) return WindowLessBackgroundPlain(first, stride, side, background, out);
    const __m256d b = _mm256_set1_pd(background);
    __m256i most = _mm256_setzero_si256();
    for (size_t r = 0; r < side; ++r) {
        const double* row = first + int64_t(r) * stride;
        double* to = out + r * side;
        size_t c = 0;
        for (; c + 4 <= side; c += 4) LessBackgroundStep(row + c, b, to + c, most);
        if (c < side) LessBackgroundStep(row + side - 4, b, to + side - 4, most);
    }
    return MostOf(most, 0);
}
ORVEX_TARGET_END
#endif

#if !defined(__x86_64__)
constexpr auto RunSumAvx2 = RunSumPlain;
constexpr auto RunNormAvx2 = RunNormPlain;
constexpr auto LessBackgroundAvx2 = LessBackgroundPlain;
constexpr auto WindowLessBackgroundAvx2 = WindowLessBackgroundPlain;
#endif

RunSum SumAlong(const RunLine& l, const double* light, double most) {
    return {kAvx2 ? RunSumAvx2(l, light) : RunSumPlain(l, light), RunOff(l, most)};
}

double NormAlong(const RunLine& l, const float* open) { return kAvx2 ? RunNormAvx2(l, open) : RunNormPlain(l, open); }

double LessBackground(const double* row, double background, double* out, size_t n) {
    return kAvx2 ? LessBackgroundAvx2(row, background, out, n) : LessBackgroundPlain(row, background, out, n);
}

double WindowLessBackground(const double* first, int64_t stride, size_t side, double background, double* out) {
    return kAvx2 ? WindowLessBackgroundAvx2(first, stride, side, background, out)
                 : WindowLessBackgroundPlain(first, stride, side, background, out);
}

// Where a sum within `off` of `sum` stands against `bar` > 0 once divided by a positive
// number whose product with the threshold `bar` is: below (-1), at or above (1), or too near
// to tell (0). The quotients round by a few units in the last place; 1e-12 is far more.
int Against(double sum, double off, double bar) {
    if (!std::isfinite(sum) || !std::isfinite(off)) return 0;
    if (sum + off < bar * (1 - 1e-12)) return -1;
    if (sum - off > bar * (1 + 1e-12)) return 1;
    return 0;
}

// Where the thresholds leave no bound to take (not above 0), or the light is not finite,
// the lines are summed in full.
bool Boundable(double most, double noise, double threshold) {
    // Noises and thresholds of no frame's, whose products with the norms could leave the
    // doubles' normal range, are left to the full sums too.
    return most <= std::numeric_limits<double>::max() && noise > 1e-100 && noise < 1e100 && threshold > 1e-100 &&
           threshold < 1e100;
}

// Every line of the tests, over the window of their reach.
struct Lines {
    HalfLines halfLines;
    Window window;
    std::vector<LineQuad> through, beyond, nearer, farther;  // beyond's near and far halves, lane by lane
    // The half-lines through and the lines beyond (lane by lane of `beyond`) as row runs.
    std::vector<RunLine> throughRuns, beyondRuns;
};

Lines MakeLines(double sigma, const TCandidateThresholds& thresholds) {
    Lines l;
    l.halfLines = MakeHalfLines(sigma, thresholds.lineLength);
    const double from = thresholds.lineStart * sigma, half = thresholds.lineLength / 2;
    const LinesBeyond beyond = MakeLinesBeyond(sigma, from, thresholds.lineLength);
    l.window.reach = std::max(l.halfLines.reach, beyond.reach);
    l.window.side = 2 * int64_t(l.window.reach) + 1;
    l.through = MakeQuads(l.halfLines.weights, OppositePairs(), l.window);
    const auto quads = [&](const LinesBeyond& lines) {
        std::vector<LineQuad> all = MakeQuads(lines.half, InFours(kDirections), l.window);
        for (LineQuad& q : MakeQuads(lines.whole, InFours(kDirections / 2), l.window)) all.push_back(std::move(q));
        return all;
    };
    l.beyond = quads(beyond);
    l.throughRuns = MakeRunLines(l.halfLines.weights, kDirections, l.window);
    l.beyondRuns = MakeRunLines(beyond.half, kDirections, l.window);
    for (RunLine& r : MakeRunLines(beyond.whole, kDirections / 2, l.window)) l.beyondRuns.push_back(std::move(r));
    l.nearer = quads(MakeLinesBeyond(sigma, from, half));
    l.farther = quads(MakeLinesBeyond(sigma, from + half, half));
    // Many of a candidate's lines beyond it meet no other segment's pixel.
    for (std::vector<LineQuad>* q : {&l.beyond, &l.nearer, &l.farther}) KeepAllOpen(*q, l.window);
    return l;
}

// LineThroughReaches told from the run lines where they can tell it: -1 no line reaches
// `threshold`, 1 one does, 0 too near to tell (`most`: the largest size of `light`).
int QuickLineThrough(const Lines& l, const double* light, double most, double noise, double threshold) {
    if (!Boundable(most, noise, threshold)) return 0;
    const HalfLines& h = l.halfLines;
    RunSum sums[kDirections];
    int outcome = -1;
    for (int k = 0; k < kDirections; ++k) {
        sums[k] = SumAlong(l.throughRuns[size_t(k)], light, most);
        const int half = Against(sums[k].sum, sums[k].off, std::sqrt(h.squares[k]) * noise * threshold);
        if (half > 0) return 1;
        outcome = std::max(outcome, half);
    }
    for (int k = 0; k < kDirections / 2; ++k) {
        const RunSum &a = sums[k], &b = sums[k + kDirections / 2];
        const double norm = std::sqrt(h.squares[k] + h.squares[k + kDirections / 2] + 2 * h.across[k]);
        // The two halves' sum rounds once more.
        const double off = (a.off + b.off) * (1 + 1e-15) + 2 * kRoundoff * (std::fabs(a.sum) + std::fabs(b.sum));
        const int whole = Against(a.sum + b.sum, off, norm * noise * threshold);
        if (whole > 0) return 1;
        outcome = std::max(outcome, whole);
    }
    return outcome;
}

// Whether LightBeyond is surely false: every line beyond is below `threshold` by the run
// lines' sums, their norms those kept for a window all open where the quad reads no place
// left out, else their run sums too, within theirs of the line's own.
bool QuickNoLightBeyond(const Lines& l, const double* light, const OpenPlaces& open, double most, double noise,
                        double threshold) {
    if (!Boundable(most, noise, threshold)) return false;
    for (size_t i = 0; i < l.beyond.size(); ++i) {
        const LineQuad& q = l.beyond[i];
        const bool leftOut = ReadsLeftOut(q, open);
        for (size_t lane = 0; lane < 4; ++lane) {
            const RunLine& r = l.beyondRuns[4 * i + lane];
            const RunSum signal = SumAlong(r, light, most);
            // A line of no light above the background is below any threshold above 0,
            // whatever its norm (0 where it has none).
            if (signal.sum + signal.off <= 0) continue;
            double norm = q.allOpen[lane];
            if (leftOut) {
                norm = NormAlong(r, open.open.data()) - 2.01 * r.terms * kRoundoff * q.allOpen[lane] - 1e-300;
                if (!(norm > 0)) return false;
            }
            if (!(norm > 0) || Against(signal.sum, signal.off, std::sqrt(norm) * noise * threshold) >= 0) return false;
        }
    }
    return true;
}

// What was made last for a star width and a line's length and start, kept for the process
// (statics of each kind made).
template <class T, class Make>
std::shared_ptr<const T> KeptLast(double sigma, double length, double start, const Make& make) {
    static std::mutex guard;
    static std::shared_ptr<const T> last;
    static double lastSigma = 0, lastLength = 0, lastStart = 0;
    const std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<const T> kept = last;
    if (!kept || lastSigma != sigma || lastLength != length || lastStart != start) {
        kept = std::make_shared<const T>(make());
        last = kept;
        lastSigma = sigma;
        lastLength = length;
        lastStart = start;
    }
    return kept;
}

// The lines of the last star width and thresholds asked for, kept for the process: a
// frame's strips and passes make some ten judges of one star width, and building the lines
// (their erf sums) anew for each cost more than the fits beside them (0.8 MB kept).
std::shared_ptr<const Lines> SharedLines(double sigma, const TCandidateThresholds& thresholds) {
    return KeptLast<Lines>(sigma, thresholds.lineLength, thresholds.lineStart,
                           [&] { return MakeLines(sigma, thresholds); });
}

// Half-lines twice as long as the tests' out of a fitted faint point, in finer steps of
// direction: a faint trail's light runs on along one of them, while the strongest of a
// noise peak's 36 short lines is the luck of many tries and fades over a longer one.
constexpr int kLongDirections = 72;

struct LongLines {
    Window window;
    std::vector<LineQuad> quads;
};

LongLines MakeLongLines(double sigma, double from, double length) {
    LongLines l;
    l.window.reach = int(std::ceil(from + length + kReach * sigma));
    l.window.side = 2 * int64_t(l.window.reach) + 1;
    const int reach = l.window.reach;
    const double a = 1 / (2 * sigma * sigma), e = 1 / (std::sqrt(2.0) * sigma);
    std::vector<Weight> half[kLongDirections];
    for (int k = 0; k < kLongDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kLongDirections, c = std::cos(t), s = std::sin(t);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                if (v * v * a > kFar) continue;
                const double m = 0.5 * (std::erf((from + length - u) * e) - std::erf((from - u) * e)) * std::exp(-v * v * a);
                if (m > 1e-3) half[k].push_back({dx, dy, m});
            }
    }
    l.quads = MakeQuads(half, InFours(kLongDirections), l.window);
    return l;
}

// The long lines of the last star width and lengths asked for, kept as the tests' lines are.
std::shared_ptr<const LongLines> SharedLongLines(double sigma, const TCandidateThresholds& thresholds) {
    return KeptLast<LongLines>(sigma, thresholds.longLine, thresholds.lineStart,
                               [&] { return MakeLongLines(sigma, thresholds.lineStart * sigma, thresholds.longLine); });
}

// The segments' pixel boxes on a grid of square cells: the segments whose pixels may lie
// near a point.
class SegmentCells {
public:
    SegmentCells(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame)
        : columns_(int64_t(frame.cols) / kCell + 1), rows_(int64_t(frame.rows) / kCell + 1),
          cells_(size_t(columns_ * rows_), Entries(segments)) {}

    // f(place) for each pixel of every segment but `own` in the window of `reach` about
    // (x, y), its place counted row by row (once or more).
    template <typename F>
    void OthersNear(const std::vector<TObjKontur>& segments, size_t own, int64_t x, int64_t y, int reach,
                    const F& f) const {
        const int64_t side = 2 * int64_t(reach) + 1;
        ForCells(x - reach, y - reach, x + reach, y + reach, [&](size_t cell) {
            for (const Box* b = cells_.begin(cell); b != cells_.end(cell); ++b) {
                // Most segments of a cell lie beside the window: their pixels are not read.
                if (size_t(b->segment) == own || b->x1 < x - reach || b->x0 > x + reach || b->y1 < y - reach ||
                    b->y0 > y + reach)
                    continue;
                for (const pixel& p : segments[size_t(b->segment)].Pixels) {
                    const int64_t dx = p.x - x, dy = p.y - y;
                    if (std::abs(dx) <= reach && std::abs(dy) <= reach) f(size_t((dy + reach) * side + dx + reach));
                }
            }
        });
    }

    // f(j) for every segment j whose pixels may lie in the window of `reach` about (x, y),
    // once each but for `own`.
    template <typename F>
    void SegmentsNear(size_t own, int64_t x, int64_t y, int reach, const F& f) const {
        thread_local std::vector<int32_t> seen;
        seen.clear();
        ForCells(x - reach, y - reach, x + reach, y + reach, [&](size_t cell) {
            for (const Box* b = cells_.begin(cell); b != cells_.end(cell); ++b)
                if (size_t(b->segment) != own) seen.push_back(b->segment);
        });
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (int32_t j : seen) f(size_t(j));
    }

private:
    static constexpr int64_t kCell = 32;

    // A segment and its pixels' box.
    struct Box {
        int32_t segment, x0, y0, x1, y1;
    };

    // The cells that the box [x0, x1] x [y0, y1] meets, in the frame.
    template <typename F>
    void ForCells(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const F& f) const {
        const auto cell = [](int64_t v) { return v < 0 ? int64_t(-1) : v / kCell; };
        for (int64_t r = std::max<int64_t>(cell(y0), 0); r <= std::min(cell(y1), rows_ - 1); ++r)
            for (int64_t c = std::max<int64_t>(cell(x0), 0); c <= std::min(cell(x1), columns_ - 1); ++c)
                f(size_t(r * columns_ + c));
    }

    // Each segment's box in every cell it meets, the segments in order.
    std::vector<std::pair<uint32_t, Box>> Entries(const std::vector<TObjKontur>& segments) const {
        std::vector<std::pair<uint32_t, Box>> entries;
        for (size_t i = 0; i < segments.size(); ++i) {
            // A combined segment's pixels are its members'.
            const TObjKontur& k = segments[i];
            if (!k.Numbers.empty() || k.Pixels.empty()) continue;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            SearchMM(k.Pixels, x0, y0, x1, y1);
            ForCells(x0, y0, x1, y1,
                     [&](size_t cell) { entries.push_back({uint32_t(cell), Box{int32_t(i), x0, y0, x1, y1}}); });
        }
        return entries;
    }

    int64_t columns_, rows_;
    CellLists<Box> cells_;
};

// The frame's columns and rows, first and last, of the box a line's filter is summed over:
// the line's ends and the Gaussian's reach about them.
struct FilterBox {
    int64_t c0, c1, r0, r1;
};

FilterBox BoxOf(const Matrix2D<double>& frame, const TCandidateLine& line, double c, double s, double from, double to,
                double sigma) {
    const double reach = kReach * sigma;
    const double x0 = line.x + from * c, y0 = line.y + from * s, x1 = line.x + to * c, y1 = line.y + to * s;
    const auto clampRow = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.rows) - 1)); };
    const auto clampCol = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.cols) - 1)); };
    const int64_t c0 = clampCol(std::floor(std::min(x0, x1) - reach)), c1 = clampCol(std::ceil(std::max(x0, x1) + reach));
    const int64_t r0 = clampRow(std::floor(std::min(y0, y1) - reach)), r1 = clampRow(std::ceil(std::max(y0, y1) + reach));
    return {c0, c1, r0, r1};
}

}  // namespace

TCandidateLine LineOfPixels(const std::vector<pixel>& pixels, double background, double sigma) {
    TCandidateLine line;
    if (pixels.empty()) return line;
    double w = 0, sx = 0, sy = 0;
    for (const pixel& p : pixels) {
        const double a = std::max(p.A - background, 0.0);
        w += a;
        sx += a * p.x;
        sy += a * p.y;
    }
    // A segment with no light above the background (a hole) is taken with equal weights.
    const bool flat = !(w > 0);
    const auto weight = [&](const pixel& p) { return flat ? 1.0 : std::max(p.A - background, 0.0); };
    if (flat) {
        w = double(pixels.size());
        sx = sy = 0;
        for (const pixel& p : pixels) {
            sx += p.x;
            sy += p.y;
        }
    }
    line.x = sx / w;
    line.y = sy / w;
    double xx = 0, yy = 0, xy = 0;
    for (const pixel& p : pixels) {
        const double a = weight(p), dx = p.x - line.x, dy = p.y - line.y;
        xx += a * dx * dx;
        yy += a * dy * dy;
        xy += a * dx * dy;
    }
    line.angle = 0.5 * std::atan2(2 * xy, xx - yy);
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    double lo = 0, hi = 0;
    for (const pixel& p : pixels) {
        const double u = (p.x - line.x) * c + (p.y - line.y) * s;
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // The pixels reach past the line's ends by about where the PSF falls to the contour's
    // threshold; the centre is that of the span, the light's weight pulls it to one end.
    line.length = std::max(hi - lo - 3 * sigma, 0.0);
    const double mid = 0.5 * (lo + hi);
    line.x += mid * c;
    line.y += mid * s;
    return line;
}

double LineSnr(const Matrix2D<double>& frame, double background, double noise, double sigma,
               const TCandidateLine& line, double from, double to) {
    if (frame.empty() || !(sigma > 0) || !(noise > 0) || !std::isfinite(line.x) || !std::isfinite(line.y)) return 0;
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    const auto [c0, c1, r0, r1] = BoxOf(frame, line, c, s, from, to, sigma);
    const double across = 1 / (2 * sigma * sigma), edge = 1 / (std::sqrt(2.0) * sigma);
    const bool point = !(to > from);
    double signal = 0, norm = 0;
    if (c == 1 && s == 0) {
        // Along a row (a point's filter is taken so) the model is a column's factor times a
        // row's, the same numbers as the sum below makes pixel by pixel.
        thread_local std::vector<double> columns, rows;
        columns.resize(size_t(c1 - c0 + 1));
        rows.resize(size_t(r1 - r0 + 1));
        for (int64_t col = c0; col <= c1; ++col) {
            const double u = double(col) - line.x;
            columns[size_t(col - c0)] = point ? -(u - from) * (u - from) * across
                                              : 0.5 * (std::erf((to - u) * edge) - std::erf((from - u) * edge));
        }
        if (point) vecmath::Exp(columns.data(), columns.data(), columns.size());
        for (int64_t r = r0; r <= r1; ++r) {
            const double v = double(r) - line.y;
            rows[size_t(r - r0)] = -v * v * across;
        }
        vecmath::Exp(rows.data(), rows.data(), rows.size());
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t col = c0; col <= c1; ++col) {
                const double m = columns[size_t(col - c0)] * rows[size_t(r - r0)];
                signal += (frame(uint64_t(r), uint64_t(col)) - background) * m;
                norm += m * m;
            }
        return norm > 0 ? signal / (noise * std::sqrt(norm)) : 0;
    }
    // A row's factors at once, exp and erf over arrays (the C library's to the bit), then
    // summed pixel by pixel in the order of the row.
    const size_t n = size_t(c1 - c0 + 1);
    thread_local std::vector<double> ahead, behind, across2;
    thread_local std::unique_ptr<bool[]> plain;
    thread_local size_t plainSize = 0;
    ahead.resize(n);
    behind.resize(n);
    across2.resize(n);
    if (plainSize < n) {
        plain = std::make_unique<bool[]>(n);  // false: erf, not erfc
        plainSize = n;
    }
    for (int64_t r = r0; r <= r1; ++r) {
        for (size_t j = 0; j < n; ++j) {
            const double dx = double(c0 + int64_t(j)) - line.x, dy = double(r) - line.y;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            if (point) {
                ahead[j] = -(u - from) * (u - from) * across;
            } else {
                ahead[j] = (to - u) * edge;
                behind[j] = (from - u) * edge;
            }
            across2[j] = -v * v * across;
        }
        if (point) {
            vecmath::Exp(ahead.data(), ahead.data(), n);
        } else {
            vecmath::ErfOrErfc(ahead.data(), plain.get(), ahead.data(), n);
            vecmath::ErfOrErfc(behind.data(), plain.get(), behind.data(), n);
        }
        vecmath::Exp(across2.data(), across2.data(), n);
        const double* pixels = &frame(uint64_t(r), uint64_t(c0));
        for (size_t j = 0; j < n; ++j) {
            const double along = point ? ahead[j] : 0.5 * (ahead[j] - behind[j]);
            const double m = along * across2[j];
            signal += (pixels[j] - background) * m;
            norm += m * m;
        }
    }
    return norm > 0 ? signal / (noise * std::sqrt(norm)) : 0;
}

namespace {

// erf and exp(-w) by linear interpolation between tabulated values, 1/64 apart: off the true
// values by at most h^2/8 times the largest second derivative (0.968 for erf, 1 for exp(-w)
// with w >= 0), 2.95e-5 and 3.05e-5, the tables' own rounding aside.
constexpr double kTableStep = 1.0 / 64;
constexpr double kErfEnd = 6;   // 1 - erf(6) is 2.2e-17
constexpr double kExpEnd = 40;  // exp(-40) is 4.2e-18
constexpr double kErfOff = 2.96e-5, kExpOff = 3.06e-5;

struct Tables {
    std::vector<double> erf, exp;
};

const Tables& FilterTables() {
    static const Tables tables = [] {
        Tables t;
        const auto steps = [](double span) { return size_t(std::lround(span / kTableStep)); };
        for (size_t k = 0; k <= steps(kErfEnd) + 1; ++k) t.erf.push_back(std::erf(double(k) * kTableStep));
        for (size_t k = 0; k <= steps(kExpEnd) + 1; ++k) t.exp.push_back(std::exp(-double(k) * kTableStep));
        return t;
    }();
    return tables;
}

// At `at` of 0 or more, past the table's end its last value (both tables' ends are their
// functions' limits within far less than the interpolation's error).
inline double Interpolated(const std::vector<double>& table, double at) {
    const double end = double(table.size() - 2), scaled = at * (1 / kTableStep);
    const double p = scaled < end ? scaled : end;
    const auto k = size_t(p);  // p >= 0: truncated, not std::floor, which is a call on baseline x86-64
    return table[k] + (p - double(k)) * (table[k + 1] - table[k]);
}

inline double TableErf(const Tables& t, double x) {
    return x < 0 ? -Interpolated(t.erf, -x) : Interpolated(t.erf, x);
}

inline double TableExp(const Tables& t, double w) { return Interpolated(t.exp, w); }

// A line's model and the frame about it, as LineSnr draws them, and the sums the bound is
// made of: light x model, model squared, and the light's and the model's sizes.
struct BoundLine {
    double x, y, c, s, from, to, edge, across, background;
};

struct BoundSums {
    double signal = 0, norm = 0, light = 0, model = 0;
};

void BoundRowPlain(const Tables& t, const BoundLine& l, const double* pixels, int64_t c0, int64_t c1, double dy,
                   BoundSums& sums) {
    for (int64_t col = c0; col <= c1; ++col) {
        const double dx = double(col) - l.x;
        const double u = dx * l.c + dy * l.s, v = -dx * l.s + dy * l.c;
        const double along = 0.5 * (TableErf(t, (l.to - u) * l.edge) - TableErf(t, (l.from - u) * l.edge));
        const double m = along * TableExp(t, v * v * l.across);
        const double d = pixels[col] - l.background;
        sums.signal += d * m;
        sums.norm += m * m;
        sums.light += std::fabs(d);
        sums.model += std::fabs(m);
    }
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// Interpolated at four places of 0 or more.
inline __m256d Interpolated4(const std::vector<double>& table, __m256d at) {
    const __m256d scaled = _mm256_mul_pd(at, _mm256_set1_pd(1 / kTableStep));
    const __m256d p = _mm256_min_pd(scaled, _mm256_set1_pd(double(table.size() - 2)));
    const __m128i k = _mm256_cvttpd_epi32(p);
    // The masked gather with every lane on is the plain one; GCC takes the plain one's
    // unset source for a read of uninitialised memory.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d lo = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table.data(), k, all, 8);
    const __m256d hi = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table.data() + 1, k, all, 8);
    return _mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(p, _mm256_cvtepi32_pd(k)), _mm256_sub_pd(hi, lo)));
}

void BoundRowAvx2(const Tables& t, const BoundLine& l, const double* pixels, int64_t c0, int64_t c1, double dy,
                  BoundSums& sums) {
    const __m256d sign = _mm256_set1_pd(-0.0), c = _mm256_set1_pd(l.c), s = _mm256_set1_pd(l.s);
    const __m256d dyS = _mm256_set1_pd(dy * l.s), dyC = _mm256_set1_pd(dy * l.c), edge = _mm256_set1_pd(l.edge);
    const __m256d to = _mm256_set1_pd(l.to), from = _mm256_set1_pd(l.from), across = _mm256_set1_pd(l.across);
    const __m256d background = _mm256_set1_pd(l.background), half = _mm256_set1_pd(0.5);
    const auto erf4 = [&](__m256d x) {
        const __m256d size = _mm256_andnot_pd(sign, x);
        return _mm256_or_pd(Interpolated4(t.erf, size), _mm256_and_pd(sign, x));
    };
    __m256d signal = _mm256_setzero_pd(), norm = signal, light = signal, model = signal;
    int64_t col = c0;
    for (; col + 3 <= c1; col += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(double(col)), _mm256_setr_pd(0, 1, 2, 3)),
                                         _mm256_set1_pd(l.x));
        const __m256d u = _mm256_add_pd(_mm256_mul_pd(dx, c), dyS);
        const __m256d v = _mm256_sub_pd(dyC, _mm256_mul_pd(dx, s));
        const __m256d along = _mm256_mul_pd(half, _mm256_sub_pd(erf4(_mm256_mul_pd(_mm256_sub_pd(to, u), edge)),
                                                                erf4(_mm256_mul_pd(_mm256_sub_pd(from, u), edge))));
        const __m256d m = _mm256_mul_pd(along, Interpolated4(t.exp, _mm256_mul_pd(_mm256_mul_pd(v, v), across)));
        const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(pixels + col), background);
        signal = _mm256_add_pd(signal, _mm256_mul_pd(d, m));
        norm = _mm256_add_pd(norm, _mm256_mul_pd(m, m));
        light = _mm256_add_pd(light, _mm256_andnot_pd(sign, d));
        model = _mm256_add_pd(model, _mm256_andnot_pd(sign, m));
    }
    double lanes[4][4];
    _mm256_storeu_pd(lanes[0], signal);
    _mm256_storeu_pd(lanes[1], norm);
    _mm256_storeu_pd(lanes[2], light);
    _mm256_storeu_pd(lanes[3], model);
    for (int k = 0; k < 4; ++k) {
        sums.signal += lanes[0][k];
        sums.norm += lanes[1][k];
        sums.light += lanes[2][k];
        sums.model += lanes[3][k];
    }
    BoundRowPlain(t, l, pixels, col, c1, dy, sums);
}
ORVEX_TARGET_END
#else
constexpr auto BoundRowAvx2 = BoundRowPlain;
#endif

}  // namespace

double LineSnrOrBound(const Matrix2D<double>& frame, double background, double noise, double sigma,
                      const TCandidateLine& line, double from, double to, double floor) {
    const auto exact = [&] { return LineSnr(frame, background, noise, sigma, line, from, to); };
    if (!(to > from) || frame.empty() || !(sigma > 0) || !(noise > 0) || !std::isfinite(line.x) ||
        !std::isfinite(line.y) || !std::isfinite(line.angle) || !std::isfinite(from) || !std::isfinite(to) ||
        !std::isfinite(floor))
        return exact();
    // LineSnr's box and its pixels' places on the line, the model from the tables: each
    // pixel's model off LineSnr's by at most `off`, which bounds how far the sums may be off.
    const Tables& tables = FilterTables();
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    const auto [c0, c1, r0, r1] = BoxOf(frame, line, c, s, from, to, sigma);
    const double across = 1 / (2 * sigma * sigma), edge = 1 / (std::sqrt(2.0) * sigma);
    const BoundLine l{line.x, line.y, c, s, from, to, edge, across, background};
    BoundSums sums;
    for (int64_t r = r0; r <= r1; ++r) {
        const double* pixels = &frame(uint64_t(r), 0);
        if (kAvx2)
            BoundRowAvx2(tables, l, pixels, c0, c1, double(r) - line.y, sums);
        else
            BoundRowPlain(tables, l, pixels, c0, c1, double(r) - line.y, sums);
    }
    const double signal = sums.signal, norm = sums.norm, light = sums.light, model = sums.model;
    // Each of LineSnr's factors is within a few units in the last place of the true one, the
    // model at most 1; both sums of n terms round by at most n units of their terms' sizes.
    const double n = double((r1 - r0 + 1) * (c1 - c0 + 1));
    const double off = kErfOff + (1 + kErfOff) * kExpOff + 1e-14, rounding = 4 * n * 1.12e-16;
    const double signalOff = (off + rounding) * light;
    const double normOff = off * (2 * model + n * off) + rounding * (norm + n);
    const double most = signal + signalOff;
    const double bound = most >= 0 ? (norm > normOff ? most / (noise * std::sqrt(norm - normOff)) * (1 + 1e-12) : HUGE_VAL)
                                    : most / (noise * std::sqrt(norm + normOff)) * (1 - 1e-12);
    return bound < floor ? bound : exact();
}

namespace {

// The window's light and the pixels that count in it, the thread's buffers.
thread_local std::vector<double> tLight;
thread_local OpenPlaces tOpen;
// The same over the long lines' window.
thread_local std::vector<double> tLongLight;
thread_local OpenPlaces tLongOpen;

// The tests of the segments of one frame.
class CandidateJudge {
public:
    CandidateJudge(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame, double background,
                   double noise, double sigma, const TCandidateThresholds& thresholds)
        : segments_(segments), frame_(frame), background_(background), noise_(noise), sigma_(sigma),
          thresholds_(thresholds), lines_(SharedLines(sigma, thresholds)), halfLines_(lines_->halfLines),
          window_(lines_->window) {}

    // Whether segment i is a point's kind of segment that the tests may end: saturated and
    // plateau segments go their own ways.
    bool Testable(size_t i) const {
        const TObjKontur& k = segments_[i];
        return k.Numbers.empty() && k.Peak.Type != ptPeak1 && k.State == 0 && !k.Pixels.empty();
    }

    // The matched filter of the star's Gaussian at (x, y).
    double PointSnr(double x, double y) const { return LineSnr(frame_, background_, noise_, sigma_, {x, y, 0, 0}, 0, 0); }

    // Whether the frame shows no object in the testable segment i.
    bool NoObject(size_t i) const { return NoObject(i, PointSnr(segments_[i].Xw, segments_[i].Yw)); }

    // NoObject with the matched filter at its centre, `point`, taken already.
    bool NoObject(size_t i, double point) const {
        const TObjKontur& k = segments_[i];
        if (point >= thresholds_.point) return false;
        // An elongated segment (a short trail that did not fall apart) along its line.
        const TCandidateLine line = LineOfPixels(k.Pixels, background_, sigma_);
        if (line.length >= 2 * sigma_ && LineSnrOrBound(frame_, background_, noise_, sigma_, line, -line.length / 2,
                                                        line.length / 2, thresholds_.point) >= thresholds_.point)
            return false;
        // A piece of a trail holds the trail's light at its centre too; a noise dip with
        // light beside it does not.
        if (!(point >= thresholds_.ownLight)) return true;
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        std::vector<double>& light = tLight;
        OpenPlaces& open = tOpen;
        // Most lines of noise are told from sums in another order than their own, bounded.
        const double most = WindowLight(x, y, window_, light);
        // A piece of a trail on its own: the light goes on along some line through it.
        if (!Lonely(i) || ThroughReaches(light.data(), most, thresholds_.line)) {
            // Beside other segments (or with light on a line through it) the light must go
            // on beyond its own and theirs: their pixels do not count.
            LeaveOutOthers(i, x, y, window_, light, open);
            if (!QuickNoLightBeyond(*lines_, light.data(), open, most, noise_, thresholds_.line) &&
                LightBeyond(lines_->beyond, lines_->nearer, lines_->farther, light.data(), open, noise_, thresholds_.line,
                            thresholds_.gathered))
                return false;
        }
        return true;
    }

    // The frame's rows of segment i's window into the caches. The window's rows lie far apart
    // in the frame, each a few cache lines: too short a run for the processor to fetch ahead
    // by itself, they came in row after row while the lines waited.
    void FetchWindow(size_t i) const {
        const TObjKontur& k = segments_[i];
        const double cols = double(frame_.cols), rows = double(frame_.rows), reach = window_.reach;
        if (!(k.Xw > -reach && k.Xw < cols + reach && k.Yw > -reach && k.Yw < rows + reach)) return;
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        const int64_t c0 = std::max<int64_t>(x - window_.reach, 0), c1 = std::min(x + window_.reach, int64_t(cols) - 1);
        const int64_t r0 = std::max<int64_t>(y - window_.reach, 0), r1 = std::min(y + window_.reach, int64_t(rows) - 1);
        if (c0 > c1) return;
        for (int64_t r = r0; r <= r1; ++r) {
            const auto first = reinterpret_cast<uintptr_t>(&frame_(uint64_t(r), uint64_t(c0)));
            const auto last = reinterpret_cast<uintptr_t>(&frame_(uint64_t(r), uint64_t(c1)));
            for (uintptr_t a = first & ~uintptr_t(63); a <= last; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
        }
    }

    // Whether segment i was kept for its light along a line (NoObject's lines) rather than
    // its own: the testable candidate is below `point` at its centre and along its line.
    bool KeptByLine(size_t i) const {
        const TObjKontur& k = segments_[i];
        if (!(PointSnr(k.Xw, k.Yw) < thresholds_.point)) return false;
        const TCandidateLine line = LineOfPixels(k.Pixels, background_, sigma_);
        return !(line.length >= 2 * sigma_ && LineSnrOrBound(frame_, background_, noise_, sigma_, line, -line.length / 2,
                                                             line.length / 2, thresholds_.point) >= thresholds_.point);
    }

    // The strongest line beyond segment i's centre that NoObject counts, in matched-filter
    // sigmas: the light that may be a trail's beside it. With `wings` the light of bright
    // neighbours beyond their pixels is left out too.
    double StrongestLine(size_t i, bool wings) const {
        const OpenPlaces& open = LightLeftOut(i, wings);
        return StrongestLineBeyond(lines_->beyond, lines_->nearer, lines_->farther, tLight.data(), open, noise_,
                                   thresholds_.gathered);
    }

    // CompareLines' count for segment i.
    void CompareLines(size_t i, bool wings, candidatesums::TLineSums& count) const {
        const auto differ = [&](const double* a, const double* b) {
            if (std::memcmp(a, b, 4 * sizeof(double)) != 0) ++count.differ;
        };
        const TObjKontur& k = segments_[i];
        WindowLight(int64_t(std::lround(k.Xw)), int64_t(std::lround(k.Yw)), window_, tLight);
        for (const LineQuad& q : lines_->through) {
            double signal[4], plainSignal[4];
            QuadSums(q, tLight.data(), nullptr, signal, nullptr);
            QuadSumsPlain(q, tLight.data(), nullptr, plainSignal, nullptr);
            ++count.summed;
            differ(signal, plainSignal);
        }
        const OpenPlaces& open = LightLeftOut(i, wings);
        for (const std::vector<LineQuad>* quads : {&lines_->beyond, &lines_->nearer, &lines_->farther})
            for (const LineQuad& q : *quads) {
                double signal[4], norm[4], plainSignal[4], plainNorm[4];
                const bool kept = OpenSums(q, tLight.data(), open, signal, norm);
                QuadSumsPlain(q, tLight.data(), open.open.data(), plainSignal, plainNorm);
                ++(kept ? count.kept : count.summed);
                differ(signal, plainSignal);
                differ(norm, plainNorm);
            }
    }

    // CompareQuick's count for segment i: the thresholds at its strongest lines, a little
    // either side and far from them.
    void CompareQuick(size_t i, candidatesums::TQuickOutcomes& count) const {
        const TObjKontur& k = segments_[i];
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        const double most = WindowLight(x, y, window_, tLight);
        const double* light = tLight.data();
        const auto near = [](double strongest) {
            return std::vector<double>{strongest,
                                       std::nextafter(strongest, 0.0),
                                       std::nextafter(strongest, HUGE_VAL),
                                       strongest * (1 - 1e-13),
                                       strongest * (1 + 1e-13)};
        };
        const HalfLines& h = halfLines_;
        double through = 0;
        for (const LineQuad& q : lines_->through) {
            double signal[4];
            QuadSums(q, light, nullptr, signal, nullptr);
            for (int lane = 0; lane < 4; ++lane) {
                through = std::max(through, signal[lane] / std::sqrt(h.squares[q.lines[lane]]) / noise_);
                if (lane % 2 == 0) {
                    const int d = q.lines[lane];
                    const double norm = std::sqrt(h.squares[d] + h.squares[d + kDirections / 2] + 2 * h.across[d]);
                    through = std::max(through, (signal[lane] + signal[lane + 1]) / norm / noise_);
                }
            }
        }
        const auto tell = [&](int quick, bool plain, bool far) {
            if (quick == 0) {
                ++count.untold;
                if (far) ++count.farUntold;
                return;
            }
            ++count.told;
            if ((quick > 0) != plain) ++count.differ;
        };
        std::vector<double> thresholds = near(through);
        for (const double t : {through * (1 - 1e-6), through * (1 + 1e-6), thresholds_.line}) thresholds.push_back(t);
        for (const double t : thresholds)
            if (t > 0)
                tell(QuickLineThrough(*lines_, light, most, noise_, t),
                     LineThroughReaches(h, lines_->through, light, noise_, t),
                     std::fabs(t - through) > 0.5e-6 * through);
        LeaveOutOthers(i, x, y, window_, tLight, tOpen);
        double beyond = 0;
        for (const LineQuad& q : lines_->beyond) {
            double signal[4], norm[4];
            OpenSums(q, light, tOpen, signal, norm);
            for (int lane = 0; lane < 4; ++lane)
                if (norm[lane] > 0) beyond = std::max(beyond, signal[lane] / (noise_ * std::sqrt(norm[lane])));
        }
        // The quick test tells only that no line reaches a threshold.
        const auto plainBeyond = [&](double t) {
            return LightBeyond(lines_->beyond, lines_->nearer, lines_->farther, light, tOpen, noise_, t,
                               thresholds_.gathered);
        };
        thresholds = near(beyond);
        thresholds.push_back(beyond * (1 + 1e-6));
        for (const double t : thresholds)
            if (t > 0)
                tell(QuickNoLightBeyond(*lines_, light, tOpen, most, noise_, t) ? -1 : 0, plainBeyond(t),
                     t > beyond * (1 + 0.5e-6));
    }

    // The strongest of the long half-lines beyond segment i's centre, in matched-filter
    // sigmas, the other segments' pixels and the wings of bright neighbours left out.
    double StrongestLongLine(size_t i) const {
        const TObjKontur& k = segments_[i];
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        std::call_once(longOnce_, [&] { longLines_ = SharedLongLines(sigma_, thresholds_); });
        const Window& window = longLines_->window;
        std::vector<double>& light = tLongLight;
        OpenPlaces& open = tLongOpen;
        WindowLight(x, y, window, light);
        LeaveOutOthers(i, x, y, window, light, open);
        LeaveOutWings(i, x, y, window, light, open);
        double best = 0;
        for (const LineQuad& q : longLines_->quads) {
            double signal[4], norm[4];
            QuadSums(q, light.data(), open.open.data(), signal, norm);
            for (int lane = 0; lane < 4; ++lane)
                if (norm[lane] > 0) best = std::max(best, signal[lane] / (noise_ * std::sqrt(norm[lane])));
        }
        return best;
    }

private:
    // LineThroughReaches, from the run lines where they tell it.
    bool ThroughReaches(const double* light, double most, double threshold) const {
        const int quick = QuickLineThrough(*lines_, light, most, noise_, threshold);
        return quick != 0 ? quick > 0 : LineThroughReaches(halfLines_, lines_->through, light, noise_, threshold);
    }

    // The window's light about segment i's centre in the thread's buffer (tLight), the other
    // segments' pixels left out and with `wings` the bright neighbours' wings too.
    const OpenPlaces& LightLeftOut(size_t i, bool wings) const {
        const TObjKontur& k = segments_[i];
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        WindowLight(x, y, window_, tLight);
        LeaveOutOthers(i, x, y, window_, tLight, tOpen);
        if (wings) LeaveOutWings(i, x, y, window_, tLight, tOpen);
        return tOpen;
    }

    // The frame less the background over the window about (x, y), 0 off the frame, with
    // one more place that is always 0; the window's pixels are made once for every line.
    // Gives the largest size of that light (infinite where some is not finite).
    double WindowLight(int64_t x, int64_t y, const Window& window, std::vector<double>& light) const {
        const size_t places = size_t(window.Zero()) + 1;
        if (light.size() < places + kRunSlack) light.resize(places + kRunSlack, 0.0);
        const int64_t x0 = x - window.reach, y0 = y - window.reach;
        if (x0 >= 0 && y0 >= 0 && x0 + window.side <= int64_t(frame_.cols) && y0 + window.side <= int64_t(frame_.rows)) {
            // Most windows lie on the frame: their rows at once.
            const double most = WindowLessBackground(&frame_(uint64_t(y0), uint64_t(x0)), int64_t(frame_.cols),
                                                     size_t(window.side), background_, light.data());
            light[places - 1] = 0;
            return most;
        }
        double most = 0;
        ForWindowRows(window, x0, y0, [&](size_t place, size_t n, const double* row) {
            if (row)
                most = std::max(most, LessBackground(row, background_, light.data() + place, n));
            else
                std::fill_n(light.begin() + int64_t(place), n, 0.0);
        });
        light[places - 1] = 0;
        return most;
    }

    // The places of the window about (x, y) that count (on the frame, not another
    // segment's), and `light` 0 where they do not (WindowLight's, 0 off the frame already).
    void LeaveOutOthers(size_t i, int64_t x, int64_t y, const Window& window, std::vector<double>& light,
                        OpenPlaces& p) const {
        const size_t places = size_t(window.Zero()) + 1;
        std::vector<float>& open = p.open;
        if (open.size() < places + kRunSlack) open.resize(places + kRunSlack, 0.0f);
        p.closed.assign(PlaceWords(window), 0);
        p.named = true;
        // At once over the whole window, then the runs off the frame: most windows have none.
        std::fill_n(open.begin(), places - 1, 1.0f);
        ForWindowRows(window, x - window.reach, y - window.reach, [&](size_t place, size_t n, const double* row) {
            if (row) return;
            std::fill_n(open.begin() + int64_t(place), n, 0.0f);
            p.named = false;
        });
        open[places - 1] = 0;
        Neighbours().near.OthersNear(segments_, i, x, y, window.reach, [&](size_t place) {
            open[place] = 0;
            light[place] = 0;
            p.closed[place / 64] |= uint64_t(1) << (place % 64);
        });
    }

    // `open` and `light` 0 in `window` about (x, y) within the wing of every other segment
    // of `bright` matched-filter sigmas or more: out to where its star's Gaussian falls to
    // `wingLight` noise sigmas. A star's light reaches past its contour by a few pixels, and
    // a bright one's there, gathered along a line towards it, passes for a faint trail's.
    void LeaveOutWings(size_t i, int64_t x, int64_t y, const Window& window, std::vector<double>& light,
                       OpenPlaces& p) const {
        const int64_t reach = window.reach, side = window.side;
        Neighbours().near.SegmentsNear(i, x, y, window.reach, [&](size_t j) {
            const TObjKontur& o = segments_[j];
            const double snr = PointSnr(o.Xw, o.Yw);
            if (!(snr >= thresholds_.bright)) return;
            // The height of the Gaussian whose matched filter that is, in noise sigmas.
            const double height = snr / (std::sqrt(3.14159265358979323846) * sigma_);
            if (!(height > thresholds_.wingLight)) return;
            const double r2 = 2 * sigma_ * sigma_ * std::log(height / thresholds_.wingLight), r = std::sqrt(r2);
            const int64_t dx0 = std::max(int64_t(std::floor(o.Xw - r)) - x, -reach);
            const int64_t dx1 = std::min(int64_t(std::ceil(o.Xw + r)) - x, reach);
            const int64_t dy0 = std::max(int64_t(std::floor(o.Yw - r)) - y, -reach);
            const int64_t dy1 = std::min(int64_t(std::ceil(o.Yw + r)) - y, reach);
            for (int64_t dy = dy0; dy <= dy1; ++dy)
                for (int64_t dx = dx0; dx <= dx1; ++dx) {
                    const double ex = double(x + dx) - o.Xw, ey = double(y + dy) - o.Yw;
                    if (ex * ex + ey * ey > r2) continue;
                    const size_t at = size_t((dy + reach) * side + dx + reach);
                    p.open[at] = 0;
                    light[at] = 0;
                    p.closed[at / 64] |= uint64_t(1) << (at % 64);
                }
        });
    }

    // f(place, n, row) for the runs of the window about (x0 + reach, y0 + reach) in each of
    // its rows, in order: the frame's pixels of a run on the frame (row), null for one off it.
    template <typename F>
    void ForWindowRows(const Window& window, int64_t x0, int64_t y0, const F& f) const {
        const int64_t side = window.side, cols = int64_t(frame_.cols), rows = int64_t(frame_.rows);
        const int64_t first = std::clamp<int64_t>(-x0, 0, side), last = std::clamp<int64_t>(cols - x0, first, side);
        for (int64_t r = 0; r < side; ++r) {
            const size_t place = size_t(r * side);
            const int64_t fr = y0 + r;
            if (fr < 0 || fr >= rows) {
                f(place, size_t(side), nullptr);
                continue;
            }
            if (first > 0) f(place, size_t(first), nullptr);
            if (last > first) f(place + size_t(first), size_t(last - first), &frame_(uint64_t(fr), uint64_t(x0 + first)));
            if (side > last) f(place + size_t(last), size_t(side - last), nullptr);
        }
    }

    // The segments' centres on a grid of cells as wide as the neighbourhood, for the
    // neighbours of each (the pieces of a faint trail lie a few pixels apart on its line,
    // each too faint alone), and their pixels' boxes on the grid of SegmentCells. A centre
    // off the frame is in the nearest cell of a border of cells about it: any two centres
    // within the neighbourhood are still in the same cell or in cells side by side.
    struct Near {
        int64_t columns, rows;
        std::vector<uint32_t> cell;  // each segment's
        CellLists<uint32_t> segments;
        SegmentCells near;
    };

    // The cell of a centre's coordinate on a grid of `cells` cells of `width`.
    static int64_t CellOf(double v, double width, int64_t cells) {
        const double c = std::floor(v / width) + 1;
        return c > 0 ? (c < double(cells - 1) ? int64_t(c) : cells - 1) : 0;  // NaN too in cell 0
    }

    // Made at the first test that asks, on whichever thread: most judges of a frame's
    // candidates end nearly all of them on their light alone.
    const Near& Neighbours() const {
        std::call_once(nearOnce_, [&] {
            // Cells wider than the neighbourhood find the same neighbours: at most some million
            // cells, whatever the threshold.
            const double width = std::max(thresholds_.neighbours > 0 ? thresholds_.neighbours : HUGE_VAL,
                                          std::sqrt(double(frame_.cols) * double(frame_.rows) / 1e6));
            const auto cells = [&](uint64_t side) { return int64_t(std::ceil(double(side) / width)) + 2; };
            const int64_t columns = cells(frame_.cols), rows = cells(frame_.rows);
            std::vector<uint32_t> cell(segments_.size());
            std::vector<std::pair<uint32_t, uint32_t>> entries(segments_.size());
            for (size_t i = 0; i < segments_.size(); ++i) {
                cell[i] = uint32_t(CellOf(segments_[i].Yw, width, rows) * columns + CellOf(segments_[i].Xw, width, columns));
                entries[i] = {cell[i], uint32_t(i)};
            }
            CellLists<uint32_t> lists(size_t(columns * rows), entries);
            neighbours_ = std::make_unique<Near>(
                Near{columns, rows, std::move(cell), std::move(lists), SegmentCells(segments_, frame_)});
        });
        return *neighbours_;
    }

    bool Lonely(size_t i) const {
        const TObjKontur& k = segments_[i];
        const Near& n = Neighbours();
        const int64_t row = int64_t(n.cell[i]) / n.columns, column = int64_t(n.cell[i]) % n.columns;
        for (int64_t r = std::max<int64_t>(row - 1, 0); r <= std::min(row + 1, n.rows - 1); ++r)
            for (int64_t c = std::max<int64_t>(column - 1, 0); c <= std::min(column + 1, n.columns - 1); ++c) {
                const size_t at = size_t(r * n.columns + c);
                for (const uint32_t* j = n.segments.begin(at); j != n.segments.end(at); ++j)
                    if (*j != i && std::hypot(segments_[*j].Xw - k.Xw, segments_[*j].Yw - k.Yw) <= thresholds_.neighbours)
                        return false;
            }
        return true;
    }

    const std::vector<TObjKontur>& segments_;
    const Matrix2D<double>& frame_;
    double background_, noise_, sigma_;
    TCandidateThresholds thresholds_;
    std::shared_ptr<const Lines> lines_;
    const HalfLines& halfLines_;
    const Window& window_;
    mutable std::once_flag nearOnce_;
    mutable std::unique_ptr<const Near> neighbours_;
    mutable std::once_flag longOnce_;
    mutable std::shared_ptr<const LongLines> longLines_;
};

// Columns of the frame by which the candidates are visited: block by block, each from the top
// down, so that the frame's rows of one candidate's window are still in the caches for the
// next: the frame's rows lie far apart in memory.
constexpr double kVisitColumns = 256;

// The segments in the order they are judged in; each one's outcome is its own whatever the
// order.
std::vector<size_t> VisitOrder(const std::vector<TObjKontur>& segments) {
    // (block, row) in one number, the segment's index after it where two meet.
    std::vector<std::pair<uint64_t, size_t>> keys(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const TObjKontur& k = segments[i];
        const auto part = [](double v) { return v >= 0 && v < 4e9 ? uint64_t(v) : uint64_t(0); };
        keys[i] = {part(k.Xw / kVisitColumns) << 32 | part(k.Yw), i};
    }
    std::sort(keys.begin(), keys.end());
    std::vector<size_t> order(keys.size());
    for (size_t j = 0; j < keys.size(); ++j) order[j] = keys[j].second;
    return order;
}

// `test(judge, i)` for every segment, on the frame's threads where there are many; false
// for all without a noise or a star width to judge by. `ahead(judge, i)` is told of the
// segment a thread is likely to judge next, before the test of this one.
template <class Test, class Ahead = void (*)(const CandidateJudge&, size_t)>
std::vector<bool> JudgeEach(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame, double background,
                            double noise, double sigma, const TCandidateThresholds& thresholds, Test test,
                            Ahead ahead = [](const CandidateJudge&, size_t) {}) {
    std::vector<bool> marked(segments.size());
    if (!(sigma > 0) || !(noise > 0) || segments.empty()) return marked;
    const CandidateJudge judge(segments, frame, background, noise, sigma, thresholds);
    std::vector<char> result(segments.size(), 0);  // vector<bool> cannot be written from threads
    const int threads = segments.size() >= kThreadedSegments ? WorkerThreads() : 1;
    const std::vector<size_t> order = VisitOrder(segments);
    ParallelFor(order.size(), threads, [&](uint64_t j) {
        // The items are taken in turn by the threads.
        if (j + uint64_t(threads) < order.size()) ahead(judge, order[size_t(j) + size_t(threads)]);
        const size_t i = order[size_t(j)];
        result[i] = test(judge, i) ? 1 : 0;
    });
    for (size_t i = 0; i < marked.size(); ++i) marked[i] = result[i] != 0;
    return marked;
}

}  // namespace


std::vector<bool> SegmentsWithoutObject(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                        double background, double noise, double sigma,
                                        const TCandidateThresholds& thresholds) {
    return JudgeEach(segments, frame, background, noise, sigma, thresholds,
                     [&](const CandidateJudge& judge, size_t i) {
                         // Members of combined segments are the streak fits'.
                         return segments[i].id_stroke == -1 && judge.Testable(i) && judge.NoObject(i);
                     },
                     [&](const CandidateJudge& judge, size_t i) {
                         if (segments[i].id_stroke == -1 && judge.Testable(i)) judge.FetchWindow(i);
                     });
}

std::vector<bool> PointsOnFaintLines(const std::vector<TObjKontur>& segments, const std::vector<VihodExt>& results,
                                     const Matrix2D<double>& frame, double background, double noise, double sigma,
                                     const TCandidateThresholds& thresholds) {
    return JudgeEach(segments, frame, background, noise, sigma, thresholds, [&](const CandidateJudge& judge, size_t i) {
        if (i >= results.size()) return false;
        const VihodExt& r = results[i];
        // A flagged segment was held out of the fits: its result is no fit.
        if (r.Code != bcOk || r.Model != prShort || segments[i].id_stroke != -1 || segments[i].Flag ||
            !judge.Testable(i))
            return false;
        const double point = judge.PointSnr(r.X, r.Y);
        // Kept on its own light: a faint fit needs a line of light beside it.
        if (!(point < thresholds.point) || !judge.KeptByLine(i))
            return point < thresholds.fittedPoint && judge.StrongestLine(i, false) < thresholds.line &&
                   judge.StrongestLongLine(i) < thresholds.longLight;
        // The point's light and the line's, each its own matched filter over pixels apart:
        // together the filter of both is their sum over the square root of two. The line is
        // taken without bright neighbours' wings too, and the fainter of the two counts: a
        // noise peak beside a bright star had the star's wing on its line.
        const double open = (point + judge.StrongestLine(i, false)) / std::sqrt(2.0);
        if (open < thresholds.withLine) return true;
        const double near = std::min(open, (point + judge.StrongestLine(i, true)) / std::sqrt(2.0));
        if (near < thresholds.withLine) return true;
        // A trail's light runs on along the longer line too.
        const double longLine = judge.StrongestLongLine(i);
        return longLine < thresholds.longLight || (longLine < thresholds.fadingLight && near < thresholds.withFading);
    });
}

std::vector<bool> GroupsWithoutLine(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                    double background, double noise, double sigma,
                                    const TCandidateThresholds& thresholds) {
    return JudgeEach(segments, frame, background, noise, sigma, thresholds, [&](const CandidateJudge& judge, size_t i) {
        const TObjKontur& k = segments[i];
        if (k.Numbers.empty() || k.Pixels.empty() ||
            !std::all_of(k.Numbers.begin(), k.Numbers.end(),
                         [&](int32_t m) { return m >= 0 && size_t(m) < segments.size(); }))
            return false;
        // The members that show an object of their own, the brightest first, with the
        // light at the centre of each. One of `point` sigmas or more at its centre always
        // does; the fainter ones' lines are drawn only where they decide: beside a single
        // bright one, where a second object keeps the group whole.
        std::vector<std::pair<double, const TObjKontur*>> objects;
        std::vector<std::pair<size_t, double>> faint;
        for (int32_t m : k.Numbers) {
            const TObjKontur& member = segments[size_t(m)];
            const double point = judge.PointSnr(member.Xw, member.Yw);
            if (point >= thresholds.point)
                objects.emplace_back(point, &member);
            else
                faint.emplace_back(size_t(m), point);
        }
        // A group of noise peaks alone is left to the fits: splitting those moves the fits of
        // faint trails near them.
        if (objects.empty()) return false;
        std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // The group's line, asked only whether it stays below `threshold`.
        const auto along = [&](double threshold) {
            const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
            return LineSnrOrBound(frame, background, noise, sigma, line, -line.length / 2, line.length / 2, threshold);
        };
        if (objects.size() == 1) {
            const double threshold = thresholds.starOverLine * objects.front().first;
            if (!(along(threshold) < threshold)) return false;
            return std::all_of(faint.begin(), faint.end(), [&](const std::pair<size_t, double>& f) {
                return judge.Testable(f.first) && judge.NoObject(f.first, f.second);
            });
        }
        const TObjKontur &a = *objects[0].second, &b = *objects[1].second;
        return judge.PointSnr((a.Xw + b.Xw) / 2, (a.Yw + b.Yw) / 2) < thresholds.apart * objects[1].first &&
               along(objects.front().first) < objects.front().first;
    });
}

candidatesums::TQuickOutcomes candidatesums::CompareQuick(const std::vector<TObjKontur>& segments,
                                                          const Matrix2D<double>& frame, double background,
                                                          double noise, double sigma) {
    TQuickOutcomes count;
    if (!(sigma > 0) || !(noise > 0)) return count;
    const CandidateJudge judge(segments, frame, background, noise, sigma, {});
    for (size_t i = 0; i < segments.size(); ++i)
        if (judge.Testable(i)) judge.CompareQuick(i, count);
    return count;
}

candidatesums::TLineSums candidatesums::CompareLines(const std::vector<TObjKontur>& segments,
                                                     const Matrix2D<double>& frame, double background, double noise,
                                                     double sigma, bool wings) {
    TLineSums count;
    if (!(sigma > 0) || !(noise > 0)) return count;
    const CandidateJudge judge(segments, frame, background, noise, sigma, {});
    for (size_t i = 0; i < segments.size(); ++i)
        if (judge.Testable(i)) judge.CompareLines(i, wings, count);
    return count;
}

}  // namespace vastrelMath
