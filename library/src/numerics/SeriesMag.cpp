/*
 * Helpers for series of frames: splitting a series in time, linking blobs to representatives,
 * magnitudes, small geometric and photometric formulas, and sorting a star catalogue together with
 * its side tables. Frame times are a whole day plus a fraction, and the splitting works on the
 * gaps between neighbouring frames in minutes. Most functions stand alone; those that update
 * frames, tracks or the catalogue do so in place.
 */
#include "vastrel/numerics/SeriesMag.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "vastrel/numerics/Sort.h"

namespace vastrelMath {
namespace {

double FrameMoment(const THeadBlobs& f) { return f.Head.MJDDay + f.Head.DayFraction; }

}  // namespace

// Minutes from frame j to frame i, positive when i is later; half a day gives 720. An index out of
// range, negative ones included, makes at() throw.
double cdeltaMin(int i, int j, const std::vector<THeadBlobs>& frames) {
    const THeadBlobs& a = frames.at(static_cast<size_t>(i));
    const THeadBlobs& b = frames.at(static_cast<size_t>(j));
    return (FrameMoment(a) - FrameMoment(b)) * 1440;
}

// Writes inclusive first and last frame indices, one pair per subseries. From four frames up, each
// subseries has at least three. Frames are expected in time order, since the gaps are signed
// differences.
void SetSubSeries2(double ratio, const std::vector<THeadBlobs>& frames, bool resplit, std::vector<int>& starts,
                   std::vector<int>& ends) {
    const int n = static_cast<int>(frames.size());
    starts.assign(1, 0);
    ends.assign(1, 0);
    if (n < 4) {
        // One subseries takes everything; with no frames its end is -1.
        ends[0] = n - 1;
        return;
    }
    ends[0] = 2;  // frames 0, 1 and 2 always form the first subseries
    auto gap = [&](int g) { return cdeltaMin(g, g - 1, frames); };
    for (int g = 3; g < n; ++g) {
        // The last two frames join the current subseries, so a new one can start at n - 3 at the
        // latest and still gets three frames. This also keeps gap(g + 1) inside the list.
        if (g >= n - 2) {
            ends.back() = g;
            continue;
        }
        // A cut needs a gap that is large against the previous one and followed by a smaller one.
        // With ratio 3 and gaps 1, 1, 10, 1, 1 the cut falls before frame 3, giving 0-2 and 3-5.
        const bool nextNotSmaller = gap(g + 1) >= gap(g);
        const bool shortRun = ends.back() - starts.back() + 1 <= 2;
        const bool notLarge = gap(g) < ratio * gap(g - 1);
        if (nextNotSmaller || shortRun || notLarge) {
            ends.back() = g;
        } else {
            starts.push_back(g);
            ends.push_back(g);
        }
    }
    if (resplit && starts.size() == 1 && n >= 21) {
        // An undivided long series is cut into tens and the last part takes the remainder: 25
        // frames give 0-9 and 10-24.
        const int parts = n / 10;
        starts.clear();
        ends.clear();
        for (int k = 0; k < parts; ++k) {
            starts.push_back(10 * k);
            ends.push_back(10 * k + 9);
        }
        ends.back() = n - 1;
    }
}

// Each linked blob gets the index of its representative. If several representatives link to one
// blob, the last one wins; blobs without a link keep their old id_ic.
void iICtoBlob(const std::vector<TRepresent>& representatives, std::vector<THeadBlobs>& frames) {
    for (size_t i = 0; i < representatives.size(); ++i) {
        for (const TIndVK& link : representatives[i].Links) {
            for (THeadBlobs& f : frames) {
                if (f.Head.IC_POS != link.frame) continue;
                // The first frame with that IC_POS; a position outside its list names no blob.
                if (link.iblob >= 0 && static_cast<size_t>(link.iblob) < f.Blobs.size())
                    f.Blobs[static_cast<size_t>(link.iblob)].id_ic = static_cast<int32_t>(i);
                break;
            }
        }
    }
}

void CalcInstrMagnitude(std::vector<TrackVtorichka>& tracks, double R) {
    for (TrackVtorichka& t : tracks) {
        const bool ranged = !t.Header.NORAD.empty();
        for (TRecLabelPervichka_File& b : t.Blobs) {
            b.mInstr = cInstrumentMag(b.A);
            // Builds on mInstr from the line above; tracks with an empty NORAD keep whatever
            // mInstr1000 they had.
            if (ranged) b.mInstr1000 = b.mInstr + cInstrumentMag_addbyrange(b.Range, R);
        }
    }
}

double cSN3(double value, double background, double noise) {
    return noise > 0 ? (value - background) / noise : 0;
}

// Angle in degrees from 0 to 180 between the line through the points and the y axis. The sign
// switch makes swapped points agree: (0, 0) to (1, 1) and back both give 135. Vertical lines
// differ, 0 one way and 180 the other. Coinciding points divide 0 by 0 and give NaN.
double cAngleBetweenPoints(double x1, double y1, double x2, double y2, int /*sizeX*/, int /*sizeY*/) {
    // Moving both points into frame-centred coordinates would not change the direction.
    const double dx = x2 - x1;
    const double dy = dx > 0 ? y1 - y2 : y2 - y1;
    return std::acos(dy / std::sqrt(dx * dx + dy * dy)) * 57.29577951308232;
}

void cDistAndVelo(int columns, int rows, double c, double d, double e, double f, double x, double y,
                  double& range, double& velocity) {
    range = c * (rows - y) * f;
    // Zero at column floor(columns / 2), which is 128 for 256 columns. The constant is the speed
    // of light in m/s, so the result is in m/s when e and d share a unit.
    velocity = -(x - std::floor(columns / 2.0)) * e * 299792458 / (2 * d);
}

double RaDelta(double ra1, double ra2, double dec) {
    return std::cos(dec * 3.141592653589793 / 180) * (ra1 - ra2) * 3600;
}

double DeDelta(double de1, double de2) { return (de1 - de2) * 3600; }

// Volume under a round two-dimensional Gaussian; amplitude 100 with sigma 2 gives about 2513.
double calcPSFbrightness(const double& sigma, const double& amplitude) {
    return 2 * 3.141592653589793 * amplitude * sigma * sigma;
}

double calcGaussRadius(const double& sigma, const double& amplitude, const double& level) {
    return std::sqrt((std::log(amplitude) - std::log(level)) * 2 * sigma * sigma);
}

// Returns the key's position in the map's sorted order, or -1 if absent. Inserting a smaller key
// later shifts the position.
int GetMapCount(const std::map<std::string, int>& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end()) return -1;
    return static_cast<int>(std::distance(map.begin(), it));
}

int CalcDeltaUTC(double longitude) {
    // Casting NaN or a value beyond int would be undefined, so such input gives 0. Otherwise both
    // steps round towards zero: 44.9 gives 2 and -20 gives -1.
    if (!std::isfinite(longitude) || std::fabs(longitude) >= 2147483647.0) return 0;
    return static_cast<int>(std::trunc(longitude)) / 15;
}

// Stars, identifiers and both matrices must be permuted by the same idx, or rows would stop
// belonging to their stars.
void pSortBlobsBy_m(TAdvanceCat& catalogue) {
    const size_t n = catalogue.Stars.size();
    if (n == 0) return;
    std::vector<double> m(n);
    for (size_t k = 0; k < n; ++k) m[k] = catalogue.Stars[k].m;
    std::vector<size_t> idx;
    vastrelUtils::QuickSort(m, idx);

    std::vector<TRecCatLight> stars(n);
    for (size_t k = 0; k < n; ++k) stars[k] = catalogue.Stars[idx[k]];

    // Identifiers follow their stars; a list of another length has no star order to follow.
    if (catalogue.IDs.size() == n) {
        std::vector<std::string> ids(n);
        for (size_t k = 0; k < n; ++k) ids[k] = catalogue.IDs[idx[k]];
        catalogue.IDs = std::move(ids);
    }

    const uint64_t bands = catalogue.Bands.size();
    auto rebuild = [&](const Matrix2D<double>& old) {
        Matrix2D<double> fresh(n, bands);
        if (fresh.empty() || old.empty()) return fresh;
        // Copies only the columns that both the old matrix and the band list have; the new matrix
        // is always as wide as the band list.
        const uint64_t width = std::min<uint64_t>(bands, old.cols);
        for (size_t k = 0; k < n; ++k) {
            if (idx[k] >= old.rows) continue;  // a star without a row keeps zeros
            for (uint64_t b = 0; b < width; ++b) fresh(k, b) = old(idx[k], b);
        }
        return fresh;
    };
    Matrix2D<double> mag = rebuild(catalogue.Mag);
    Matrix2D<double> magErr = rebuild(catalogue.MagErr);
    catalogue.Stars = std::move(stars);
    catalogue.Mag = std::move(mag);
    catalogue.MagErr = std::move(magErr);
}

}  // namespace vastrelMath
