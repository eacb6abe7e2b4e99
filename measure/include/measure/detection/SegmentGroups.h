#pragma once
// Groups of segments: lists of indices (of contours or fit results) in which -1 marks an
// entry already used up. Groups from a label map (-1 free, else a segment index), merging
// of groups that share a member, splitting a group of fitted objects into the biggest and
// the objects touching it, and grouping orientation angles (degrees) modulo 180.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

using TSegmentGroup = std::vector<int32_t>;
using TSegmentGroups = std::vector<TSegmentGroup>;

namespace vastrelMath {

// True when an entry of a other than -1 occurs in b.
bool CheckGroupsWithSameSegments(const TSegmentGroup& a, const TSegmentGroup& b);
// Appends the index unless the group holds it.
void AddSegmentToGroup(int32_t index, TSegmentGroup& group);
// When j differs from i and from -1 and segment i has a group g: j joins g (once) and its
// group-of entry becomes g; true. Otherwise nothing changes; false.
bool TryAddSegmentToGroup(int32_t i, int32_t j, TSegmentGroups& groups, std::vector<int32_t>& groupOf);
// Appends the group [index]; its position.
int32_t CreateNewGroupSegment(int32_t index, TSegmentGroups& groups);
// Moves b's entries, in order, into a (skipping those a holds); b is left empty.
void pAddSegmentToGroup(TSegmentGroup& a, TSegmentGroup& b);
// The first entry of a held by any group decides: all of a is appended to that group and a
// emptied; true. False when no entry is held anywhere.
bool addToGroup(TSegmentGroup& a, TSegmentGroups& groups);
// Merges each group with the later groups that share a member with it (as it grows); the
// non-empty groups, and the number of merges in count.
TSegmentGroups DeleteDoublePair(TSegmentGroups groups, int32_t& count);
// Groups of the segments 0 .. n - 1 that come within the radius of each other on the label
// map. The map is read only inside its 2-element margin; labels outside 0 .. n - 1 count
// as free.
TSegmentGroups GetPairSegment(int32_t n, int32_t radius, const Matrix2D<int32_t>& map);
// Appends to a's pixels every pixel of b whose x and y a does not have yet.
void InOneSegments(TObjKontur& a, const TObjKontur& b);
// False when a listed pixel has the pixel's x and y.
bool CheckNewInPixObj(const std::vector<pixel>& pixels, const pixel& p);
// Position in the group of the entry (not -1) whose result has the most pixels, the first
// among equals; -1 when there is none.
int32_t FindMoreBigSegment(const TSegmentGroup& group, const std::vector<VihodExt>& results);
// True when a pixel of result a and one of result b are at most 1 apart in x and in y.
bool CheckSegmentForAddedToSegmet(int32_t a, int32_t b, const std::vector<VihodExt>& results);
// group[p] and the entries whose results touch it directly; those entries and group[p]
// become -1 in the group.
TSegmentGroup FindSegmentWhichAddedToBiggest(int32_t position, TSegmentGroup& group,
                                             const std::vector<VihodExt>& results);
// Repeatedly the biggest remaining entry with the entries touching it.
TSegmentGroups DividedGroup(TSegmentGroup group, const std::vector<VihodExt>& results);
TSegmentGroups pDividedGroup(const TSegmentGroups& groups, const std::vector<VihodExt>& results);
// Angles within the tolerance of a group's first angle (or of it plus or minus 180) join
// that group; one group per angle, empty ones at the end. Per group its mean (members
// taken within the tolerance of the first, 180 off when that brings them there) and spread,
// and the largest group's member count and position.
TSegmentGroups cGistoAngles(const std::vector<double>& angles, double tolerance,
                            std::vector<double>& means, std::vector<double>& spreads,
                            int32_t& largestCount, int32_t& largestPosition);

}  // namespace vastrelMath
