#pragma once
// A short trail whose contour did not fall apart is one segment with no members, and the
// point fit measures it as a star, its centre far from where the trail's light puts it.
// The light of such a segment lies along a line: drawn along the segment's line, the
// star's Gaussian gathers more of it than at the best point of that line. Those segments
// are tried with the streak fit before the point fits.
#include <cstddef>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath {

// The thresholds of the test. A star's matched filter is largest at a point; two stars in
// one contour, or a star with noise beside it, gain little along their line.
struct TTrailCandidateThresholds {
    double length = 2.5;   // PSF sigmas of the segment's line (its pixels' span less the PSF's)
    double ratio = 1.05;   // matched-filter SNR along the line over the best point's on it
    double gain = 9.0;     // and the difference of their squares (twice the log-likelihood)
    // A segment whose best point is below `faintPoint` matched-filter sigmas passes as well
    // where its line drawn `extension` PSF sigmas past one end or both passes the ratio and
    // the gain: a faint trail's piece, the rest of the trail on its line. A star of peak
    // SNR 3 is at about 8 sigmas.
    double faintPoint = 7.0;
    double extension = 6.0;
    // A faint piece too short for a line of its own (a trail at SNR 10 leaves pieces of a
    // few pixels): from `searchPoint` matched-filter sigmas up to below `searchTop`, the
    // rest of the trail is looked for all round it, as far as the longest of `reaches` PSF
    // sigmas; the line found passes where it gains `searchGain` over the point. Noise
    // pieces gain little along any line; the gain is larger than `gain` since many lines
    // are tried. A star's line gains where a brighter object lies on it: that one is
    // left out (FaintPiecesOnLines).
    double searchPoint = 3.5;
    double searchTop = 8.0;
    double searchGain = 10.0;
    double reaches[3] = {4.0, 8.0, 12.0};
};

// A lone faint piece and the line through it along which the rest of its trail lies:
// centre, angle (radians) and length in pixels, the piece's place on it at 0.
struct TPieceLine {
    size_t index = 0;
    double x = 0, y = 0, angle = 0, from = 0, to = 0;
    double along = 0, point = 0;  // matched-filter SNR along the line and at the piece
};

// A segment's line against its best point: the line's length (its pixels' span less the
// PSF's), the matched-filter SNR along it, the largest at a point on it (pixel steps) and
// the largest along it drawn `extension` PSF sigmas past one end or both.
struct TLineAgainstPoint {
    double length = 0, along = 0, point = 0, extended = 0;
};
TLineAgainstPoint LineAgainstPoint(const std::vector<pixel>& pixels, const Matrix2D<double>& frame, double background,
                                   double noise, double sigma, double extension);

// The segments the test takes for trails: no members, not a member, no plateau, code ok,
// not flagged (held out of the fits), whose line, or a faint one's drawn on, passes the
// thresholds; in index order.
std::vector<size_t> ElongatedPoints(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                    double background, double noise, double sigma,
                                    const TTrailCandidateThresholds& thresholds = {});

// The faint lone segments (as ElongatedPoints takes them, less those in `taken`, sorted)
// whose light goes on along a line through them: the line found for each, in index order.
std::vector<TPieceLine> FaintPiecesOnLines(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                           double background, double noise, double sigma,
                                           const std::vector<size_t>& taken,
                                           const TTrailCandidateThresholds& thresholds = {});

}  // namespace vastrelMath
