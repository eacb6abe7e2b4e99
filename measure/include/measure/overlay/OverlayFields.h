#pragma once
// Which record members the overlays draw. The records keep the names of their owners;
// these small readers give them the meaning the overlays use, in one place.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/Neighbours.h"

namespace PeerLuxWriter {

// Contour: position and kind come from the peak it grew from; its plateau mark is the
// segment state; its parts are the linked contours of a combined segment.
inline int32_t ContourX(const TObjKontur& k) { return k.Peak.X; }
inline int32_t ContourY(const TObjKontur& k) { return k.Peak.Y; }
inline double ContourPeakRadius(const TObjKontur& k) { return k.Peak.Radius; }
inline int32_t ContourPlateauMark(const TObjKontur& k) { return k.State; }
inline const std::vector<int32_t>& ContourParts(const TObjKontur& k) { return k.Numbers; }
inline int32_t ContourCombinedIndex(const TObjKontur& k) { return k.id_stroke; }
inline const std::string& ContourFramePath(const TObjKontur& k) { return k.Text; }
inline int32_t ContourIdent1(const TObjKontur& k) { return k.Peak.AuxIndex; }
inline int32_t ContourIdent2(const TObjKontur& k) { return k.Peak.Id; }

// Frame header: the path the overlays name a frame by, and the frame's name text (the
// header's first text).
inline const std::string& HeadFramePath(const TFitHead& h) { return h.FrameName; }
inline const std::string& HeadFrameName(const TFitHead& h) { return h.FileName; }

// Blob: the position of its identification in a list of identifications (negative for
// none), its kind, and the blobs of the same frame that are the parts of a stroke.
inline int32_t BlobIdentLink(const TRecLabelPervichka_File& b) { return b.id_ic; }
inline int32_t BlobKind(const TRecLabelPervichka_File& b) { return b.fitting_model; }
inline const std::vector<int32_t>& BlobParts(const TRecLabelPervichka_File& b) { return b.Links; }

// Fit result: the size and the marks carried over from the fitted object.
inline double ResultObjSize(const VihodExt& v) { return v.Radius; }
inline int32_t ResultObjectMark(const VihodExt& v) { return static_cast<int32_t>(v.Peak.Type); }
inline int32_t ResultAuxCode(const VihodExt& v) { return v.State; }
inline const std::vector<int32_t>& ResultAuxList(const VihodExt& v) { return v.Numbers; }

// Fit result in its file form.
inline double ResultObjSize(const VihodFullBranch_file& v) { return v.Radius; }
inline int32_t ResultObjectMark(const VihodFullBranch_file& v) { return v.PeakType; }

// Object prepared for fitting: its two sizes.
inline double ObjectObjSize(const TFittObject& o) { return o.Radius; }
inline double ObjectWinSize(const TFittObject& o) { return o.Width; }
// The "A2" of an object: its segment amplitude.
inline double ObjectA2(const TFittObject& o) { return o.Asegm; }

// The figure of a fitted object: a combined one is a square, or a diagonal cross with
// ",<>0" after its label when it is flagged; a single one a circle.
void writeObjectFigureColor(std::ostream& os, const std::string& frame, double x, double y, double size,
                            bool combined, bool flagged, const std::string& label, const std::string& color);

// A contour at (x, y): its object figure (above) sized by its peak radius, a triangle
// when its plateau mark is 1, then its pixels as points labelled ".".
void writeContourFiguresColor(std::ostream& os, const std::string& frame, double x, double y, const TObjKontur& k,
                              const std::string& label, const std::string& color);

}  // namespace PeerLuxWriter
