#pragma once
// Inspection overlays of the detection, identification and fitting stages: peaks and
// their groups, blobs with their fit outcomes, catalogue stars, identification pairs,
// check stars, segment grids and correlation or stacked contours. Like every overlay
// writer they keep no state, write their whole file and report nothing. An index in an
// input list that names no element (a link, a part, a group member, a frame or a
// partner) leaves out the figure that would need it; the rest is drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/records/Segment.h"

// Parameters of local astrometry; the overlays read only the frame paths, one per frame
// of the star lists, in their order.
struct TLocalAstroParam {
    std::vector<std::string> FramePaths;
};

// A position on the base frame and on a given frame, with the pair's total value.
struct TVenochek {
    double XBase = 0;
    double YBase = 0;
    double X = 0;
    double Y = 0;
    double Total = 0;
};

// Pixel sets of local photometry on one frame.
struct TPixelsSet {
    std::vector<pixel> FrameNoise;                // noise pixels of the frame
    std::vector<pixel> FrameObjects;              // object pixels of the frame
    std::vector<std::vector<pixel>> ObjectNoise;  // noise pixels of each object
    std::vector<std::vector<pixel>> Objects;      // pixels of each object
};

// A point tied to a member of a contour group.
struct TXYSN3 {
    int32_t id1 = 0;
    int32_t id2 = 0;
    int32_t X = 0;
    int32_t Y = 0;
    double SN3 = 0;
};

namespace PeerLuxWriter {

// Peaks, blobs and catalogue stars.
void PeaksToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& first,
                const std::vector<TRecPeak>& second);
// The figure tells the size of a peak's group (1 Pixel, 2-5 Circle, 6-100 Square,
// more Cross), the colour tells the groups apart (sixteen colours, then again).
void GropusPeaksToTOC(const std::string& path, const std::string& frame,
                      const std::vector<std::vector<TRecPeak>>& groups);
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& first,
                  const std::vector<TRecLabelPervichka_File>& second);
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs,
                  const std::vector<TRecCat2>& stars);
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecTRI>& first,
                  const std::vector<TRecTRI>& second);
void BlobCatToTOC_all(const std::string& path, const std::string& frame, const std::vector<TRepresent>& idents,
                      const std::vector<TRecLabelPervichka_File>& identified,
                      const std::vector<TRecLabelPervichka_File>& targets);
void BlobToTOC(const std::string& path, const std::vector<std::string>& frames,
               const std::vector<std::vector<TRecLabelPervichka_File>>& blobs);
void BlobToTOC(const std::string& path, const std::vector<std::vector<TRecLabelPervichka_File>>& blobs,
               const std::vector<TFitHead>& heads);
void FCatToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
               const std::vector<std::vector<TRecCatLight>>& stars);
// Check stars numbered from 1 on each frame.
void sCheckStarForTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& stars,
                      const TLocalAstroParam& param);
void DoubleContoursToc(const std::string& path, const std::string& frame,
                       const std::vector<std::vector<int32_t>>& groups, const std::vector<VihodExt>& results);
void sTVenochek(const std::string& path, const std::vector<TVenochek>& pairs, const std::string& frame);

// Pixels, contours and segments.
void sCombineSegmentsTOC(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& segments,
                         const std::vector<TObjKontur>& combined, const std::vector<std::vector<int32_t>>& members,
                         int minMembers);
// One square per segment of the grid, labelled with its mean and standard deviation.
void ExportSegmentsForViewer(const std::string& path, const std::string& frame, const Matrix2D<Segment>& grid);
void sHotTOC(const std::string& path, const std::vector<THeadBlobs>& frames, const std::vector<pixel>& pixels);
// Pixels given as (row, column): X is the pixel's y.
void sContoursTOC(const std::string& path, const std::vector<TFitHead>& heads, const std::vector<pixel>& pixels);
void sArrHotPixTOC(const std::string& path, const std::vector<THeadBlobs>& frames,
                   const std::vector<std::vector<pixel>>& pixels);
void sContoursTOC3(const std::string& path, const std::string& frame, const std::vector<pixel>& a,
                   const std::vector<pixel>& b, const std::vector<pixel>& c, const std::vector<pixel>& d,
                   const std::vector<pixel>& e);
void BlankPixels(const std::string& path, const std::string& frame, const Matrix2D<bool>& mask);
void psPixObjNoiseTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& frames,
                      const std::vector<TPixelsSet>& sets);
void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<std::vector<pixel>>& contours);
void sContoursGroupeTOC(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours,
                        const std::vector<std::vector<int32_t>>& groups);
void sRes_NeighObject(const std::string& path, const std::string& frame,
                      const std::vector<std::vector<TFittObject>>& groups);

// Contour lists of several frames, centre marks and stacking.
void sContoursTOC(const std::string& path, const std::vector<std::string>& frames,
                  const std::vector<std::vector<TObjKontur>>& contours);
void sContoursTOC_2(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours);
void sContoursTOCcar(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours);
// An empty frame path draws every contour on its own frame.
void sContoursStackingTOC(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame);
void sContoursStackingTOC2(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame);

// Blobs: fit outcomes, strokes and their parts, plateaus.
void BlobCode0ToTOC(const std::string& path, const std::vector<THeadBlobs>& frames);
void BlobToTOC(const std::string& path, const std::vector<THeadBlobs>& frames);
void BlobToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs);
// Blob i on frame i of the list.
void BlobToTOC(const std::string& path, const std::vector<std::string>& frames,
               const std::vector<TRecLabelPervichka_File>& blobs);
void BlobFromQVTToTOC(const std::string& path, const std::vector<THeadBlobs>& frames);
void BlobFromQVTToTOC(const std::string& path, const std::string& frame, const THeadBlobs& blobs);
void BlobPlatoToTOC(const std::string& path, const std::string& frame,
                    const std::vector<TRecLabelPervichka_File>& blobs);
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs,
                  const std::vector<TRecCatLight>& stars);

// Catalogue stars and identifications of reference stars.
void IndVK_To_TOC(const std::string& path, const std::vector<TRepresent>& idents,
                  const std::vector<std::vector<TRecLabelPervichka_File>>& blobs, const std::vector<TFitHead>& heads);
void IndVK2_To_TOC(const std::string& path, const std::vector<TRepresent>& idents,
                   const std::vector<THeadBlobs>& frames);
void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCatLight>& stars);
// Only the stars strictly brighter than the limit; labels keep counting all stars.
void CatLimitToTOC(const std::string& path, const std::string& frame, double limit,
                   const std::vector<TRecCatLight>& stars);
void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecTRI>& stars, int32_t size);
void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCat2>& stars, int32_t size);
void RecCat2ToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCat2>& stars);

// Identification pairs, check stars and the blobs of a series. Sky distances are in
// arcseconds, without the cosine of the declination.
void sBlobIdentCorrTOC(const std::string& path, const std::string& frame,
                       const std::vector<TRecLabelPervichka_File>& blobs);
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                  const std::vector<TRecTRI>& first, const std::vector<TRecTRI>& second);
void ICBlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                    const std::vector<TRecLabelPervichka_File>& first,
                    const std::vector<TRecLabelPervichka_File>& second);
void ICBlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRepresent>& pairs,
                    const std::vector<TRecLabelPervichka_File>& blobs, const std::vector<TRecCat2>& stars);
// The target and the check stars of the first list, all on the target's frame.
void sCheckStarForTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& checks,
                      const std::vector<TLocPhotoBlob>& target);
void pBlob_ASToToc(const std::string& path, const std::vector<std::vector<TRecLabelPervichka_File>>& blobs,
                   const std::vector<TFitHead>& heads, const std::vector<std::vector<std::vector<int32_t>>>& groups);

// Correlation contours with the distance and velocity of their centre, contour groups,
// stacked contours and contour pairs.
void sContoursCorrTOC(const std::string& path, int w, int h, double c1, double c2, double c3, double c4,
                      const std::vector<std::string>& frames, const std::vector<std::vector<TObjKontur>>& groups);
void sContoursCorrTOC(const std::string& path, int w, int h, double c1, double c2, double c3, double c4,
                      const std::vector<std::string>& frames, const std::vector<TObjKontur>& contours);
void sContoursGroupePerepadTOC(const std::string& path, const std::string& frame,
                               const std::vector<TObjKontur>& contours, const std::vector<std::vector<int32_t>>& groups,
                               const std::vector<std::vector<TXYSN3>>& points);
void sArrContoursStackingTOC2(const std::string& path, const std::vector<std::vector<TObjKontur>>& frames,
                              const std::vector<double>& shiftX, const std::vector<double>& shiftY,
                              const std::vector<std::vector<TRepresent>>& idents);
void ComaPairToTOC_all(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& first,
                       const std::vector<TObjKontur>& second, const std::vector<double>& values);

}  // namespace PeerLuxWriter
