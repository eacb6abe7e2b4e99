#pragma once
// A frame's astrometric plate from its reference stars: pairs of a frame object and the
// catalogue star an identification matched to it. The pairs are thinned before the fit
// (by fitting model and signal-to-noise, by distance on the frame, by magnitude), and
// their agreement and the plate's residuals are summarised.
//
// In a pair the first link's index names the frame object, the second link's the
// catalogue star; a pair without two links, or an index outside its list, throws
// std::out_of_range. Angles are degrees, frame positions pixels.
#include <string>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "measure/astrometry/PlateResiduals.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/text/Enums.h"

namespace vastrelMath {

// The direct plate of count constants per list (3, 6, 10 or 21, else VastrelException
// 403) fitted to the stars, with xi's sign turned and every star of weight 1, its centre
// moved onto the sky position of the centre-relative point (X, Y), starting from (ra,
// de). The centre's RA is brought into 0..360. An empty list gives the all-zero plate.
TPlateRec CalcAstroPlates(const std::vector<TStarsRec>& stars, int count, double X, double Y, double ra, double de);
// The same from pairs: each frame object's pixel position made centre-relative on a frame
// of width x height, with its catalogue star's RA and Dec. The plate's reference pixel
// and size are those of the frame.
TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                          const std::vector<TRecCat2>& catalogue, int count, int width, int height, double X, double Y,
                          double ra, double de);
TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecTRI>& objects,
                          const std::vector<TRecTRI>& catalogue, int count, int width, int height, double X, double Y,
                          double ra, double de);
TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                          const std::vector<TRecLabelPervichka_File>& catalogue, int count, int width, int height,
                          double X, double Y, double ra, double de);

// The pairs whose frame object has the fitting model and a peak signal-to-noise ratio
// of at least minSnr, when more than two do; otherwise all pairs.
std::vector<TRepresent> SelectObjVK(const std::vector<TRepresent>& pairs,
                                    const std::vector<TRecLabelPervichka_File>& objects, TTypeBlob model,
                                    double minSnr);

// Rejection: pairs whose difference exceeds the threshold go, but at least k + 2 pairs
// stay while there are so many (those of the smallest differences). The list comes back
// ordered by absolute difference, the smallest first. k below -2 throws VastrelException
// (5).
// By the pixel distance between the frame object and the catalogue star (X_bf, Y_bf).
void OtbracovkaVKXY(std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                    const std::vector<TRecLabelPervichka_File>& catalogue, double threshold, int k);
// By frame object's m minus catalogue star's m; only differences above the threshold
// count as bad (a large negative one does not), but the order is by absolute value.
void OtbracovkaVKm(std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                   const std::vector<TRecLabelPervichka_File>& catalogue, double threshold, int k);

// Agreement of a pair list: the mean sky distance (degrees, RA not scaled by the
// declination, a difference across 0/360 taken the short way) is returned; the spread of
// the sky distances, the mean and spread of the frame distances and of the magnitude
// differences (frame object's minus catalogue star's) come back in the arguments.
double CalcSigmNev(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                   const std::vector<TRecLabelPervichka_File>& catalogue, double& skoSky, double& meanFrame,
                   double& skoFrame, double& meanMag, double& skoMag);

// ResidualsChecker's statistics and report.
AstroResult calcErrors(Residual residual);
void WriteResidualReport(const std::string& title, const AstroResult& result);

}  // namespace vastrelMath
