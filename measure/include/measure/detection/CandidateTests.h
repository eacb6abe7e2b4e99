#pragma once
// Cheap tests that end a segment before its full fit when the frame shows no object in it.
// On a frame at the default thresholds most segments are noise peaks: their fits cost much
// of the processing and yield results far from any object. The tests are matched filters
// on the frame itself, in units of its noise: the star's Gaussian at a point candidate,
// and the Gaussian drawn along lines through it.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath {

// Where a segment's light lies: its centre, the angle of its long axis (radians) and the
// length of the line the light is drawn along (0 for a round one).
struct TCandidateLine {
    double x = 0, y = 0, angle = 0, length = 0;
};

// The line of a segment's pixels: their centre and long axis weighted by the light above
// the background, the length that of the pixels along the axis less the PSF's spread at
// either end.
TCandidateLine LineOfPixels(const std::vector<pixel>& pixels, double background, double sigma);

// The matched-filter signal-to-noise ratio of the Gaussian of `sigma` drawn along the part
// of `line` from `from` to `to` (in pixels along it, centre 0), on the frame less
// `background`, in units of `noise` per pixel. A part of no length is a point.
double LineSnr(const Matrix2D<double>& frame, double background, double noise, double sigma,
               const TCandidateLine& line, double from, double to);

// LineSnr where it may reach `floor`, else a bound of it below `floor`: for any threshold from
// `floor` up, a test of the value gives LineSnr's outcome. Most lines of noise are far below
// the tests' thresholds, and a bound made without a special function per pixel ends them.
double LineSnrOrBound(const Matrix2D<double>& frame, double background, double noise, double sigma,
                      const TCandidateLine& line, double from, double to, double floor);

// The thresholds of the tests.
struct TCandidateThresholds {
    double point = 5.5;        // matched-filter sigmas at a point candidate, or along its line
    double neighbours = 12.0;  // pixels: a candidate with another this near is not tested
    double line = 3.0;         // matched-filter sigmas along a line through a candidate
    double lineLength = 16.0;  // pixels of each half of that line
    double lineStart = 2.0;    // PSF sigmas from a candidate's centre where the lines beyond it start
    double ownLight = 2.5;     // matched-filter sigmas at a candidate below which no line keeps it
    double gathered = 4.0;     // sigmas by which a line's far half may pass its near half
    double withLine = 5.0;     // sigmas of a fitted point's light and its line's together
    double bright = 15.0;      // matched-filter sigmas of a neighbour whose wing that line leaves out
    double wingLight = 0.1;    // noise sigmas of the neighbour's Gaussian where its wing ends
    double longLine = 32.0;    // pixels of the long half-lines out of a fitted faint point
    double longLight = 4.0;    // matched-filter sigmas along one of them that keep it
    double fadingLight = 4.6;  // below which that long line keeps it only with
    double withFading = 5.4;   // these sigmas of its light and its short line's together
    double fittedPoint = 6.0;  // matched-filter sigmas of a fitted point below which it needs a line beside it
    // Combined segments:
    double starOverLine = 0.7;  // share of its one object's light that the group's line must pass
    double apart = 0.6;         // share of the fainter of two objects' light midway between two stars
};

// Which segments the tests end: point candidates (no members, not a member) whose light at
// their centre and, for an elongated one, along their line is below `point` matched-filter
// sigmas, and that no line of light runs through. For one on its own (no other segment's
// centre within `neighbours`) it is enough that every line through it (24 half-lines of
// `lineLength` and the 12 whole lines they make) is below `line`: the piece of a faint
// trail found alone has the rest of the trail on such a line. Otherwise every such line
// started `lineStart` PSF sigmas out of its centre, the pixels of the other segments left
// out, must be below `line`: a noise peak's own light does not reach there, and beside a
// star or another noise peak the line towards it would hold their light, while the piece
// of a faint trail has the trail's light between the segments and beyond them. Below
// `ownLight` sigmas at its centre no line keeps a candidate: the piece of a trail holds the
// trail's light there too, a noise peak beside a star's wing or a line of noise need not.
// A line whose far half passes its near half by more than `gathered` sigmas does not count:
// its light is that of an object beyond (a star's wing past its contour), where a trail's
// runs on from its piece.
// Combined segments and their members are left to the fits: the seed of a faint trail may
// show little of it until the fit follows the trail beyond the seed.
std::vector<bool> SegmentsWithoutObject(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                        double background, double noise, double sigma,
                                        const TCandidateThresholds& thresholds = {});

// Which point results (code "ok", a point's model) of the candidates that SegmentsWithoutObject
// kept for a line of light beside them, not for their own light, show no object: the
// fitted point is below `point` matched-filter sigmas (less than any star the tests keep on
// its own light) and it and the strongest of the lines that kept it are below `withLine`
// together. A noise peak beside a line of noise fits as such a point; the piece of a faint
// trail that the trail fits did not take has the trail's light at its centre and along its
// line. The lines count here without the wings of the neighbours of `bright` sigmas or
// more too (their pixels out to where the star's Gaussian falls to `wingLight` noise
// sigmas), where they are fainter so: beside a bright star a noise peak's line runs into
// the star's light past its contour. Where they pass, the light must run on along one of
// 72 half-lines of `longLight` sigmas or more, `longLine` long from where the lines start
// (the other segments and those wings left out): a noise peak's line is the best of many
// short tries and fades over a longer one, a faint trail's goes on past its piece. Where
// the long line holds less than `fadingLight`, the point and its short line must reach
// `withFading` together: the lines of noise points fade to 4.0-4.6 sigmas, the pieces of
// faint trails that do have the light beside them.
// A point result kept for its own light shows no object either where the fitted point is
// below `fittedPoint` with no line beside it: every short line below `line`, every long one
// below `longLight`. Noise peaks of a large frame reach the tests' `point` by the many
// places they are drawn at, a star of peak SNR 3.5 reaches some 9 sigmas, and the piece
// of a faint trail has the trail beside it. Flagged segments (held out of the fits) are
// not judged.
std::vector<bool> PointsOnFaintLines(const std::vector<TObjKontur>& segments, const std::vector<VihodExt>& results,
                                     const Matrix2D<double>& frame, double background, double noise, double sigma,
                                     const TCandidateThresholds& thresholds = {});

// Which combined segments are no line of light, their members better measured each on
// its own (the members that show an object are those the tests above do not end): with
// one object of `point` sigmas or more, those whose line (LineOfPixels, LineSnr) is below
// `starOverLine` of the object's point filter (a star joined with noise peaks beside it:
// a trail's line holds more than any point of it); with two objects or more, those whose
// line is below the brightest's point filter while the two brightest both reach `point`
// and the point filter midway between them is below `apart` of the fainter's (two stars
// side by side: midway along a trail the light stays).
std::vector<bool> GroupsWithoutLine(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                    double background, double noise, double sigma,
                                    const TCandidateThresholds& thresholds = {});

}  // namespace vastrelMath
