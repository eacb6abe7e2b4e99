#pragma once
// Centre, size and shape of an object measured from its pixels: plain and weighted
// centres, mean and smallest brightness, second moments with eccentricity and
// orientation, the length of a pixel set, and all of these stored into a contour.
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"

// Shape of a contour, as calcEccentricityInternal returns it and cMoments fills it.
struct strob_params {
    double Lead1 = 0;  // not filled by the library
    double Lead2 = 0;  // not filled by the library
    double Length = 0;
    double Width = 0;
    double Xw = 0;  // brightness-weighted centre
    double Yw = 0;
    double Xc = 0;  // plain centre
    double Yc = 0;
    double Xbox = 0;  // centre of the bounding box
    double Ybox = 0;
    double Mxy = 0;  // second moments (not divided by the weight sum)
    double Mxx = 0;
    double Myy = 0;
    double Angle = 0;  // degrees
    double Exc = 0;
    double Spare = 0;
    std::vector<pixel> Points;  // stays empty

    bool operator==(const strob_params&) const = default;
};

namespace vastrelMath {

// Weighted centre with weights A - background, and the plain mean of the positions.
void cMathAndWeightXY(const std::vector<pixelD>& pixels, double background, double& x, double& y, double& meanX,
                      double& meanY);
// The same, with a weight of 0 or below replaced by 1.
void cMathAndWeightXY(const std::vector<pixel>& pixels, double background, double& x, double& y, double& meanX,
                      double& meanY);
// Centre weighted by A itself.
void cWeightXY(const std::vector<pixelD>& pixels, double& x, double& y);
// Mean of A; 0 for an empty list.
double cMathBr(const std::vector<pixelD>& pixels);
double cMathBr(const std::vector<pixel>& pixels);
// Smallest A; 0 for an empty list.
double cMinC(const std::vector<pixel>& pixels);
// Second moments about (xc, yc) with the faintest pixel weighing 1, eccentricity and
// angle; fewer than two pixels leave s unchanged, and a round moment matrix (Mxx = Myy,
// Mxy = 0) keeps s.Angle.
void cMoments(const std::vector<pixel>& pixels, double xc, double yc, strob_params& s);

// Orders for calcLength: the larger coordinate first.
bool sortpixelX(const pixel& a, const pixel& b);
bool sortpixelY(const pixel& a, const pixel& b);
// Length of the pixel set: the larger of the distances between the extreme pixels in x
// and in y. Leaves the list sorted by descending y (ties in descending x order).
double calcLength(std::vector<pixel>& pixels);

// Computes the centres, moments, length, width and bounding-box centre of a contour,
// writes its shape members and returns the record. Sorts the contour's pixel list.
strob_params calcEccentricityInternal(TObjKontur& contour);
// Numbers the contours by their list position, gives a contour of radius 0 its peak's
// radius and computes every contour's shape.
void CalcEccentricity(std::vector<TObjKontur>& contours);

}  // namespace vastrelMath
