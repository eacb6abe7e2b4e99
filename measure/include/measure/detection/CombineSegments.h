#pragma once
// Joining the pieces of one object: a trailed object, or a faint object split by noise,
// falls apart into several segments when contours are grown around single peaks. Segments
// whose pixels come within a radius of each other form a group; groups inside the user's
// bad areas become one merged segment; the other groups lose members that do not lie on
// one straight line and are refused when their brightness differs too much; every group
// that survives adds one combined segment (its member list names the pieces, and each
// piece carries the combined segment's index in id_stroke). The pieces of a faint trail
// that lie apart, with only the noise-dipped trail between them, are joined the same way
// where the light goes on between them.
//
// Fields of TObjKontur used here: Peak (type, x, y, SN), Pixels, id_stroke (combined
// index), Numbers (member list), Flag (in a bad area, removed). A group is a list of
// contour indices; every group handed on has at least two members.
#include <array>
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/SegmentOptions.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

using TSegmentGroups = std::vector<std::vector<int32_t>>;

// The contours followed by one combined segment per surviving group (a caller that needs
// its contours no more moves them in). With files.diagnostics, the groups of each
// step are written as overlays "Segments_Combine_1.toc" ... "Segments_Combine_Result_5.toc"
// to files.debugFolder + files.debugPrefix + name.
std::vector<TObjKontur> CombineSegmentCorr(const TSegmentOptions& options, const TRunFiles& files,
                                           const Matrix2D<double>& frame,
                                           double background, double noise, std::vector<TObjKontur> contours);

// Groups of segments with pixels within `radius` (whole pixels, both axes) of each other,
// transitively, in the order of their first member; single segments form no group.
// Pixels outside the width x height frame are left out.
TSegmentGroups MergeSegments(int32_t width, int32_t height, const std::vector<TObjKontur>& contours, int32_t radius);

// The groups whose first member's peak lies strictly inside a bad area; they are taken
// out of `groups`.
TSegmentGroups getBadAreaGroups(const std::vector<TStrobe>& badAreas, const std::vector<TObjKontur>& contours,
                                TSegmentGroups& groups);

// Every bad-area group becomes one contour: the record of its member with the highest
// peak SNR (the first among equals, and the first member when none is above 0) with the
// pixels of all members. `result` (a copy of `contours`) loses the members and ends with
// the merged contours. False when no group lay in a bad area (nothing changed).
bool removeBadAreaSegments(const std::vector<TStrobe>& badAreas, const std::vector<TObjKontur>& contours,
                           TSegmentGroups& groups, std::vector<TObjKontur>& result);

// Groups of more than two members drop the members farthest from a straight line through
// their peaks, down to max(3, 0.75 x size), while the spread exceeds the tolerance; a
// group still scattered beyond it is dissolved.
void CheckPeaksOnLine(const std::vector<TObjKontur>& contours, double tolerance, TSegmentGroups& groups);

// Root mean square distance of the group's peaks from their least-squares line, measured
// across the line: residuals in y of the line y(x), or in x of the line x(y) when the peaks
// spread more in y than in x, so that steep lines are judged as fairly as flat ones.
// worst = position in the group of the member farthest from the line (first among equals).
double calcResLine(const std::vector<TObjKontur>& contours, const std::vector<int32_t>& group, int32_t& worst);

// Pairs whose brighter peak SNR exceeds `ratio` times the fainter one are not combined.
void Check2PeaksToSameBright(const std::vector<TObjKontur>& contours, double ratio, TSegmentGroups& groups);

// The positions in the group of the first pair of members whose peaks lie farthest apart;
// -1 and -1 when every pair shares one peak position.
void getFarestPeaks(const std::vector<int32_t>& group, const std::vector<TObjKontur>& contours, int32_t& first,
                    int32_t& second);

// In groups of more than two members, the brighter end of the farthest pair leaves the
// group when some other member is more than `ratio` times fainter than it.
void CheckFarestPeakToSameBright(const std::vector<TObjKontur>& contours, double ratio, TSegmentGroups& groups);

// One combined contour per group of two or more members, appended to `contours`: the
// members' pixels without repeats (ordered by row, then column), the peak block of the
// first member (or of the last plateau member), the peak pixel at its geometric centre,
// its shape and segment measures. Members get its index as id_stroke.
void addCombineSegments(int32_t strobeSize, const Matrix2D<double>& frame, double background, double noise,
                        const TSegmentGroups& groups, std::vector<TObjKontur>& contours);

// Drops repeated pixels, orders them by row, then column, and re-reads their values
// from the frame (width x height).
void RemoveSamePixels(const Matrix2D<double>& frame, int32_t width, int32_t height, std::vector<pixel>& pixels);

// The light on the line through two segments' centres (pieces of a faint trail that
// broke where the noise dipped), weighted as a PSF of `sigma` across the line: between
// the two contours, over their own stretch of the line, and beside the gap on both sides.
// Levels are per pixel on the line above `background`; `gap` is the signal-to-noise ratio
// of the light between them, `gapLength` how long that stretch is. Where the gap's ratio is
// below `gapAtLeast` the light on the pieces and beside the gap is not read (left 0).
struct LightBetween {
    double gap = 0, gapLength = 0;
    double gapLevel = 0, piecesLevel = 0, sideLevel = 0;
    double halfLevel[2] = {0, 0};  // the gap's level in its half next to a, and next to b
};
LightBetween LightBetweenSegments(const TObjKontur& a, const TObjKontur& b, const Matrix2D<double>& frame,
                                  double background, double noise, double sigma, double gapAtLeast = -1e300);

// Faint single segments (peak SNR below 8, no member of a group) that are pieces of one
// trail: within max(40, 26 sigma) of each other, one of them drawn out within 30 degrees
// of the line between them, no other segment on that line between them, and light all
// along the gap between them at about the pieces' level (its SNR at least 3.5, its level
// 0.4 to 1.5 times theirs, in either half at least half its own and 0.3 of theirs, and at
// most half of it beside the gap). Pairs sharing a piece form one group when their peaks
// lie on a line within `tolerance`; otherwise the pair with the most light between stands
// alone. Groups in the order of their first member.
TSegmentGroups PiecesOnLines(const Matrix2D<double>& frame, double background, double noise, double sigma,
                             double tolerance, const std::vector<TObjKontur>& contours);

// The pieces' groups added as combined segments (addCombineSegments).
void JoinPiecesOnLines(int32_t strobeSize, double tolerance, const Matrix2D<double>& frame, double background,
                       double noise, double sigma, std::vector<TObjKontur>& contours);

// Takes the combined segments that `split` names (by index) out of the list: their members
// stand on their own again. The indices the segments hold (members, combined index, their
// own) follow their new places. Returns how many were taken out.
size_t SplitCombined(const std::vector<bool>& split, std::vector<TObjKontur>& contours);
// The same after the fits: `results` (one per contour) follow, the combined segments'
// results taken out, their members' results standing on their own.
size_t SplitCombined(const std::vector<bool>& split, std::vector<TObjKontur>& contours,
                     std::vector<VihodExt>& results);

// The thresholds of NoiseGroups, in matched-filter sigmas of the frame's noise.
struct TNoiseGroupThresholds {
    double point = 4.0;        // the star's Gaussian at a member's centre
    double line = 3.5;         // the Gaussian drawn along a half-line from the group's centre
    double lineLength = 24.0;  // pixels of that half-line
};

// Which combined segments (of valid members, state 0) hold only noise: no member's centre
// reaches `point` under the star's Gaussian, and no half-line of `lineLength` from the
// centre of the group's pixels (LineOfPixels), in 36 directions, reaches `line`. The
// combining joins noise peaks that lie near each other, and their streak fits are costly
// and report streaks where there is none; a trail's piece, however faint and whatever
// line its few pixels suggest, has the trail's light along some half-line from it.
std::vector<bool> NoiseGroups(const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                              double background, double noise, double sigma,
                              const TNoiseGroupThresholds& thresholds = {});

// The thresholds of PairsOfStars, in matched-filter sigmas of the frame's noise and shares.
struct TStarPairThresholds {
    double point = 9.0;   // the star's Gaussian at the fainter of the two brightest members
    double midway = 0.9;  // share of the fainter's light midway between the two
    double line = 1.2;    // share of the brighter's light that the group's line must pass
};

// Which combined segments are two stars close together, better measured each on its own:
// the two of its members brightest under the star's Gaussian both reach `point`, the
// light midway between them is below `midway` of the fainter's, and the group's line
// (LineOfPixels, LineSnr) below `line` of the brighter's. Along a trail the light stays
// between its members and its line holds more than any point of it; a faint trail's
// members do not reach `point`.
std::vector<bool> PairsOfStars(const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                               double background, double noise, double sigma,
                               const TStarPairThresholds& thresholds = {});

// A combined segment's fitted streak against its members as points: the residual sums of
// squares (in noise units) over the box of its pixels widened by 2 sigma, of the frame less
// its background against nothing, against the streak's model (results[index]: centre,
// length, angle, blur sigma) and against the star's Gaussian at each member (its fitted
// centre where its point fit is "ok", else its peak), each with free amplitudes.
struct TGroupModels {
    double pixels = 0, none = 0, streak = 0, points = 0;
    std::vector<double> memberSnr;  // each member's amplitude over its error, in the order of Numbers
    double twoPoints = 0;           // against the two members of the highest ratios alone
    double onePoint = 0;            // against the member of the highest ratio alone
    double leftAtCentre = 0;        // sigmas of the star's Gaussian at the streak's centre, the two taken off
    // The streak's length in thirds, each a model of its own: by how many of its errors
    // the end third that holds the less light falls short of the streak's own amplitude
    // (0 for a streak shorter than its sigma). A trail's light is even along it.
    double emptiestEnd = 0;
    double emptiestEndLight = 0;  // that third's own amplitude over its error
};
TGroupModels GroupModels(const TObjKontur& group, const std::vector<TObjKontur>& contours,
                         const std::vector<VihodExt>& results, size_t index, const Matrix2D<double>& frame,
                         double background, double noise, double sigma);

// The thresholds of GroupsAfterFits, in squared noise sigmas (residual sums) and sigmas.
struct TGroupFitThresholds {
    double pointsBetter = 8.0;  // by which the two strongest members as points must pass the streak
    double stars = 8.0;         // sigmas that the two strongest members as points both reach
    // Two fainter stars stand as points where they pass the streak by more: the pieces of a
    // faint trail that reach `fainterStars` as points come near its streak, not that far past it.
    double fainterStars = 7.5;
    double fainterBetter = 16.0;
    double member = 5.5;        // sigmas below which a member set free ends with "bpx"
    double between = 2.0;       // sigmas that the points may leave at the streak's centre
    double streak = 26.0;       // what the streak must explain of the group's light
    // A streak of `thirdsFrom` PSF sigmas or longer whose end third falls short of its
    // light by more than `emptyEnd` errors is no trail: it runs past the light it found.
    double thirdsFrom = 4.0;
    double emptyEnd = 5.0;
    // One that falls short by more than `emptyBeside` errors, its light there under
    // `endLight` errors, is no trail whatever light lies at its centre: a streak drawn from
    // a bright star's wing into the noise (a trail passing the star keeps its light at
    // both ends). Its members stand as their points; a lone one ends with "bpx".
    double emptyBeside = 20.0;
    double endLight = 3.0;
    // A streak shorter than `thirdsFrom` PSF sigmas is a point's image: below `point`
    // sigmas (the bar of a member set free) it is noise.
    double point = 5.5;
    // The strongest member alone, reaching `oneStar`, stands as a point where it explains
    // more than the streak by `onePointBetter`: a faint star with a noise peak beside it
    // (along a faint trail one of its pieces explains less than the streak through all).
    double oneStar = 7.0;
    double onePointBetter = 1.0;
    // What a lone segment's streak must explain: its line and length were chosen among
    // every direction its light might go on along, so noise reaches more there than
    // through a group's members. Unless the light goes on past one of its ends, over
    // `beyond` PSF sigmas along its line or up to `turn` degrees off it, by `onLine`
    // sigmas: a piece of a longer trail.
    double loneStreak = 36.0;
    double beyond = 16.0;
    double turn = 20.0;
    double onLine = 3.0;
    // A lone one whose end third falls short by more than `emptyBeside` errors, whatever its
    // light there, is Noise too where the light past its ends stays below `hollowOnLine`
    // sigmas: a bright star's wing drawn into the noise, its amplitude the star's.
    double hollowOnLine = 1.0;
    // A group's streak below `loneStreak` too ends with "bpx" where under `groupOnLine`
    // sigmas of light go on past its ends: noise peaks that a line joined. A faint trail's
    // piece has the rest of the trail past an end, and a short faint trail measured whole
    // explains more.
    double groupOnLine = 1.5;
};

// What becomes of a combined segment after its fits.
enum class TGroupAfterFits {
    Kept,    // its streak result stands
    Points,  // its members stand on their own, as the points they were measured as
    Noise,   // its streak explains next to nothing: it ends with "bpx"
};

// The thresholds of StarsSideBySide, in PSF sigmas, squared noise sigmas and sigmas.
struct TStarsSideBySideThresholds {
    double longest = 10.0;  // PSF sigmas of the longest streak held against a pair
    double better = 20.0;   // squared noise sigmas the pair must explain more than the streak
    double stars = 7.0;     // sigmas that each of the two stars of the pair reaches
    double candidate = 5.0; // sigmas the second strongest member reaches as measured (GroupModels)
    double apart = 1.5;     // PSF sigmas the two stars lie apart at least
    double closer = 0.33;   // PSF sigmas they may lie closer than the members' centres
    double between = 1.5;   // sigmas the pair may leave at the streak's centre
    double member = 5.5;    // sigmas below which another member set free ends with "bpx"
    // A pair that passes the streak by less, down to `closeBetter`, stands where its stars lie
    // no farther apart than the streak is long and leave below `closeBetween` at its centre:
    // a streak that reaches only one of them, or a third star between the two, is no pair.
    double closeBetter = 11.0;
    double closeBetween = 0.5;
};

// Groups kept as short streaks (`verdicts` Kept, shorter than `longest`) that are two stars
// closer than the combining and the streak fit tell from a trail: two Gaussians of the star's
// sigma, their centres and amplitudes fitted together from the group's two strongest members
// (GroupModels), explain more of the group's light than its streak (over GroupModels' pixels)
// by `better`, each reaching `stars`, at least `apart` from each other and not closer than
// the members' centres by more than `closer`, leaving below `between` at the streak's centre
// (or by `closeBetter`, leaving below `closeBetween`, no farther apart than the streak is long).
// Such a group's verdict becomes Points: its members stand as the points they were measured as
// (each point fit took in its neighbour's wing, so two Gaussians there explain less than the
// streak), another member below `member` sigmas ending with "bpx" (`memberEnds`). Along a
// trail two points explain less than its streak, its light running on between and past them;
// a third star between two draws them towards it and is found by the streak's centre alone.
void StarsSideBySide(const std::vector<TObjKontur>& contours, const std::vector<VihodExt>& results,
                     const Matrix2D<double>& frame, double background, double noise, double sigma,
                     std::vector<TGroupAfterFits>& verdicts, std::vector<bool>& memberEnds,
                     const TStarsSideBySideThresholds& thresholds = {});

// The combined segments whose streak fit is "ok" judged by GroupModels: Points where the
// two strongest members as points, both reaching `stars`, explain more than the streak by
// `pointsBetter` (both reaching `fainterStars`, by `fainterBetter`), or the strongest alone,
// reaching `oneStar`, by `onePointBetter`, and leave below `between` at the streak's centre
// (stars side by side, or a star with the noise beside it: a faint trail's
// pieces do not reach `stars`, and along a brighter trail the streak explains more than
// any points on it; a star between the two is no member); Points too where an end third of
// the streak holds far less light than the streak (noise peaks whose fit reached a star
// beside them); else Noise where the streak explains less than `streak` (noise peaks joined: a
// faint trail of SNR 10 explains about 100, a piece of it 27 or more) or is a point's image
// below `point`. A lone segment's streak (a short trail, or a faint piece followed along a
// line) is Noise where it explains less than `loneStreak` and no light goes on past its
// ends along its line or near it (`beyond`, `turn`, `onLine`), or where an end third falls
// short of it by more than `emptyBeside` with under `hollowOnLine` past its ends (a bright
// star's wing drawn into the noise, whatever light that end holds). `memberEnds` gets, for every
// contour, whether it is a member of a group set free whose own amplitude stays below
// `member` (a noise peak beside the stars). Then StarsSideBySide.
std::vector<TGroupAfterFits> GroupsAfterFits(const std::vector<TObjKontur>& contours,
                                             const std::vector<VihodExt>& results, const Matrix2D<double>& frame,
                                             double background, double noise, double sigma,
                                             std::vector<bool>& memberEnds, const TGroupFitThresholds& thresholds = {});

// A lone segment's streak (results[index] of contours[index]) against the star's Gaussian,
// its centre and amplitude fitted from the segment's peak, over GroupModels' pixels, each
// beside the Gaussians of the other contours whose peaks lie there (amplitudes free): the
// residual sums of squares in noise units, and the point's centre.
struct TLoneStreakModels {
    bool fitted = false;
    double streak = 0, point = 0, x = 0, y = 0;
    int neighbours = 0;
};
TLoneStreakModels LoneStreakModels(const std::vector<TObjKontur>& contours, size_t index, const VihodExt& streak,
                                   const Matrix2D<double>& frame, double background, double noise, double sigma);

// Of the lone segments measured as streaks ("ok"), those a point explains better than the
// streak by `pointBetter` (LoneStreakModels): a faint star whose contour grew into the
// noise or towards a neighbour, the streak drawn from it onto the neighbour's wing. Beside
// its neighbours a trail's streak explains more than any point on it, however its pieces
// fell apart.
std::vector<size_t> LoneStreaksOfStars(const std::vector<TObjKontur>& contours, const std::vector<VihodExt>& results,
                                       const std::vector<size_t>& lone, const Matrix2D<double>& frame,
                                       double background, double noise, double sigma, double pointBetter = 12.0);

}  // namespace vastrelMath
