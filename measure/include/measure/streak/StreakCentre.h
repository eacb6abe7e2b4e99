#pragma once
// The centre of a trailed super-object from its cross-sections: sections across the
// streak (along Xiaolin Wu lines or as strips of the streak-axis frame), each reduced to
// one centre point by brightness weighting or a Gaussian profile fit; the streak's axis
// fitted through those points (a general straight line with rejection passes, or a line
// or parabola with sigma clipping and an F test); the position along the axis where the
// brightness splits in half, either at the pixel where the running sum passes half the
// total or numerically, with the pixels a trial line crosses split by exact areas; and
// the centre where the axis meets the line across the streak at that position.
//
// Coordinates are frame columns and rows; a pixel treated as an area is the cell
// [x, x + 1] x [y, y + 1]. Angles are degrees. Masks: a true flag rejects a value.
// Optimiser-level pieces (callbacks) are in StreakCentreFits.h, so this header stays free
// of ALGLIB.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/astrometry/Lines.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/core/Matrix2D.h"
#include "measure/correlation/RunFiles.h"

// One cross-section of a streak: its centre (frame pixels), the profile's amplitude (or
// the mean brightness for the weighting estimates) and its sigma (0 when weighted).
struct TSectParam {
    double X = 0;
    double Y = 0;
    double A = 0;
    double Sig = 0;
    bool operator==(const TSectParam&) const = default;
};

// The samples of one profile fit: position along the profile and brightness.
struct TdataFitingSection {
    std::vector<double> Coord;
    std::vector<double> Value;
};

// y = c0 + c1 x + c2 x^2; with swapped set the fit was made with x and y exchanged and
// the curve gives x of y.
struct TMNKcurve {
    double c0 = 0;
    double c1 = 0;
    double c2 = 0;
    bool swapped = false;
    bool operator==(const TMNKcurve&) const = default;
};

// What the numerical median search works on; after a search the pixel marks and the
// start and end of the cross line are those of the last trial.
struct TCalcMedianVolume {
    std::vector<pixel> Pixels;
    double Xc = 0;
    double Yc = 0;
    double XRef = 0;  // (XMin, 0) of the streak-axis frame, in frame coordinates
    double YRef = 0;
    double XMin = 0;
    double YMin = 0;
    double XMax = 0;
    double YMax = 0;
    double Angle = 0;
    double Step = 0;
    std::vector<pixelD> Starts;
    std::vector<pixelD> Ends;
    double Fraction = 0.5;  // wanted on the reference side
    std::string Text;
};

// Line rows of the area split: cx, cy, the border points (x, y, ...), a trailing value.
using TLineRows = std::vector<std::vector<double>>;

namespace vastrelMath {

// ---- Cross-sections ----

// Sections at xFirst, xFirst + step, ... up to xLast of the streak-axis frame, each from
// y' = yStart to y' = yEnd; their ends in frame coordinates replace both lists.
void calcCoordinatesStartEndPointsSections(double xc, double yc, double angle, double step,
                                           double xFirst, double yStart, double xLast, double yEnd,
                                           std::vector<pixelD>& starts, std::vector<pixelD>& ends);
// Sections along Wu lines, x0 - half .. x0 + half (half at least 4), appended. Sections
// with 4 or fewer non-zero steps, and profile fits without a positive maximum or a
// positive sigma0, are left out.
void calcListSectPar(const TParamNumericallyModel& model, double angle, double length,
                     double lengthFactor, double step, double sigma0, bool useProfileFit,
                     double x0, std::vector<TSectParam>& sections);
// At least 4 strips of stripWidth, appended; strips of fewer than 3 points (or profile
// fits as above) are left out.
void calcListSectParStrip(const TParamNumericallyModel& model, double angle, double length,
                          double lengthFactor, double step, int32_t stripWidth, double sigma0,
                          bool useProfileFit, double x0, std::vector<TSectParam>& sections);
// Brightness per Wu step (the cells' pixel values less the level, by their weights) and
// the number of non-zero entries.
void calcBrightnessPixSection(const std::vector<pixel>& pixels, const std::vector<pixelD>& cells,
                              double level, std::vector<double>& brightness, int32_t& count);
void calcCoordPixSectionByEquationLineTwoPoint(const std::vector<int32_t>& steps, double x1,
                                               double y1, double x2, double y2, bool steep,
                                               std::vector<double>& xs, std::vector<double>& ys);
TSectParam estimationSectionWeightBrightnessAndXY(const std::vector<double>& brightness,
                                                  const std::vector<double>& xs,
                                                  const std::vector<double>& ys, double x1,
                                                  double y1, double x2, double y2, bool steep);
// Gaussian profile fits. A profile without a positive maximum or a sigma0 that is not
// positive has no valid box and throws VastrelException 1003; the builders skip them.
TSectParam estimationSectionParametersNitka(const std::vector<double>& brightness,
                                            const std::vector<double>& xs,
                                            const std::vector<double>& ys, double x1, double y1,
                                            double x2, double y2, double sigma0, bool steep,
                                            int32_t maxIterations, double epsG, double epsF,
                                            double epsX);
TSectParam estimationSectionParametersStripWeight(const std::vector<pixelD>& strip, double xc,
                                                  double yc, double xs, double angle);
TSectParam estimationSectionParametersStripFitting(const std::vector<pixelD>& strip, double xc,
                                                   double yc, double xs, double sigma0,
                                                   double angle, int32_t maxIterations,
                                                   double epsG, double epsF, double epsX);
// The same fit, its result left in the streak-axis frame (X = xs, Y = the fitted centre).
TSectParam estimationSectionParametersStripFitting2(const std::vector<pixelD>& strip, double xs,
                                                    double sigma0, int32_t maxIterations,
                                                    double epsG, double epsF, double epsX);
void convertPixelDList2Vector(const std::vector<pixelD>& points, std::vector<double>& x,
                              std::vector<double>& y, std::vector<double>& values);
// Start vectors (centre, amplitude, sigma) from the first largest sample, and scales.
std::vector<double> make_init_params_section_nitka(const std::vector<double>& brightness,
                                                   const std::vector<double>& xs,
                                                   const std::vector<double>& ys, bool steep,
                                                   double sigma0);
std::vector<double> make_init_params_section_strip(const std::vector<double>& values,
                                                   const std::vector<double>& coords,
                                                   double sigma0);
std::vector<double> make_scale_nitka(const std::vector<double>& start);
// The brightest sample of a section (the first of equal maxima); the list must not be
// empty.
TSectParam estimationSectionMaxBrightnessAndXY(const std::vector<double>& brightness,
                                               const std::vector<double>& xs,
                                               const std::vector<double>& ys, double x1,
                                               double y1, double x2, double y2, bool steep);

// ---- Axis fits ----

void convertListSectParam2Vector(const std::vector<TSectParam>& sections, std::vector<double>& x,
                                 std::vector<double>& y);
// General line A x + B y + C = 0 through the section centres with k-sigma passes. It is
// fitted as x on y only when all centres share one x (or there are none).
void calcMeanGeneralEquationLine(const std::vector<TSectParam>& sections, double kSigma,
                                 int32_t iterations, double& A, double& B, double& C);
// Keeps (false) the residuals strictly within kSigma population sigmas of their mean.
std::vector<bool> calcCenzor(const std::vector<double>& residuals, double kSigma);
// The same over the values the mask keeps, applied to every value.
std::vector<bool> calcCenzor(const std::vector<double>& values, double k,
                             const std::vector<bool>& mask);
void getCenzorVector(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<bool>& mask, std::vector<double>& xOut,
                     std::vector<double>& yOut);
std::vector<double> residualNitkaAndMeanGeneralEquationLine(const std::vector<double>& x,
                                                            const std::vector<double>& y,
                                                            const TMNKLine& line);
// Masked least-squares line and parabola; a singular system is retried with x and y
// exchanged (swapped set), three attempts in all.
TMNKcurve calculationLine(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<bool>& mask);
TMNKcurve calculationParabola(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<bool>& mask);
// Residuals of the kept points (0 for rejected ones), along y, or along x for a swapped
// curve.
std::vector<double> residualNitkaAndCurve(const std::vector<double>& x, const std::vector<double>& y,
                                          const TMNKcurve& curve, const std::vector<bool>& mask);
double calcResidualDispersion(const std::vector<double>& x, const std::vector<double>& y,
                              const TMNKcurve& curve, const std::vector<bool>& mask);
// The parabola when the F test at level alpha finds it significantly better than the
// line; the line when fewer than 4 points are kept.
TMNKcurve choiceParameterCurve(const std::vector<double>& x, const std::vector<double>& y,
                               double alpha, const std::vector<bool>& mask);
// Flags the points that are outliers of both the line and the parabola; never clears one.
void sigmaClippingCurve(const std::vector<double>& x, const std::vector<double>& y, double kSigma,
                        int32_t iterations, std::vector<bool>& mask);
// Where the line A x + B y + C = 0 meets the curve (a swapped curve read as x of y). A
// parabola's root must lie in the box widened by 1. No intersection gives (-100, -100)
// and false.
bool calcCoordIntersectionPoint(double A, double B, double C, const TMNKcurve& curve, double xmin,
                                double xmax, double ymin, double ymax, double& x, double& y);
// Two general lines; parallel (or degenerate) lines give false and leave x, y alone.
bool calcCoordIntersectionPoint(double A1, double B1, double C1, double A2, double B2, double C2,
                                double& x, double& y);

// ---- Area split by a line ----

// Crossed cells of the segment's line with the points where the line meets their borders.
TLineRows DDAf_line_subpixel(double x1, double y1, double x2, double y2);
std::vector<std::vector<int32_t>> sortrows(const std::vector<std::vector<int32_t>>& rows);
std::vector<std::vector<double>> sortrows(const std::vector<std::vector<double>>& rows);
std::vector<std::vector<int32_t>> removeDuplicatePoint(const std::vector<std::vector<int32_t>>& rows);
// Points within 1e-6 in both coordinates merge; exact integer coordinates are kept.
std::vector<std::vector<double>> removeDuplicatePoint(const std::vector<std::vector<double>>& rows);
TLineRows findingPointsBelongingPixel(const std::vector<std::vector<int32_t>>& cells,
                                      const std::vector<std::vector<double>>& points);
// Unit vector from (x0, y0) towards the line (NaN for a point on it).
void calculationCoordinatesNormalVector(double A, double B, double C, double x0, double y0,
                                        double& nx, double& ny);
void calculatingAreaPartPixel(double cx, double cy, double xA, double yA, double xB, double yB,
                              double A, double B, double C, double nrx, double nry, double& Sref,
                              double& Sother);
void squarePixelPartSelection2(double nrx, double nry, double A, double B, double C, double cx,
                               double cy, double S1, double S2, bool falling, double& Sref,
                               double& Sother);
void calculatingAreaPartPixelLine(const TLineRows& rows, double A, double B, double C, double nrx,
                                  double nry, double& S1, double& S2);
// Brightness on the side of (xr, yr) (V1) and on the other side (V2) of the line through
// the two points; the pixels' marks tell crossed (bad = 1) and side (mark2 = +1 / -1).
void calcPartVolumeSuperObj(TParamNumericallyModel& model, double x1, double y1, double x2,
                            double y2, double xr, double yr, double& V1, double& V2);
void setPixelLine2SuperObj(TParamNumericallyModel& model, TLineRows& rows);

// ---- Median centre ----

// Index of the first point at which the running sum of values above the threshold reaches
// half their total; 0 when there is none.
int32_t calcIndxMedianA(const std::vector<pixelD>& points, double threshold);
// Median position on the streak axis (axis-frame x) and the line across it there.
void calcLineHalfBrightnesSuperObj(const TParamNumericallyModel& model, double angle, double step,
                                   double threshold, bool useHalfPixel, double& xMed, double& A,
                                   double& B, double& C);
// Balances the brightness on both sides of a cross line within 10 px of x + 0.5.
double calcnNumericallyMedianSuperObjX(double x, TCalcMedianVolume& volume);
// ".nitka" files: folder + name (no separator added); a file that cannot be made is skipped.
void listSekToTxtPlus2(const std::string& folder, const std::string& name,
                       const std::vector<TSectParam>& sections, double A1, double B1, double C1,
                       double A2, double B2, double C2, double A3, double B3, double C3, double x,
                       double y);
void listSekToTxtPlusCurve(const std::string& folder, const std::string& name,
                           const std::vector<TSectParam>& sections, const std::vector<bool>& mask,
                           const TMNKcurve& curve, double A2, double B2, double C2, double A3,
                           double B3, double C3, double x, double y);
// Moves the model's centre to where the streak's axis meets the half-brightness line and
// writes the ".nitka" file into the settings' debug folder. Without a centre (fewer than
// two sections, no intersection, parallel lines) the centre stays and the result is false.
bool pcCalculationNumericallyMedianCenterSuperObjXY(
    TParamNumericallyModel& model, double angle, double length, double sigma0, double step,
    double lengthFactor, int32_t iterations, double kSigma, double alpha, int32_t stripWidth,
    bool useCurve, bool useWuSections, bool useProfileFit, bool useHalfPixel,
    const vastrelMath::TRunFiles& files);
// The first form: Wu sections, weighted centres, the mean general line; the file is named
// from the result file path.
bool pcCalculationNumericallyMedianCenterSuperObjXY_old(TParamNumericallyModel& model,
                                                        double angle, double length, double step,
                                                        double lengthFactor, int32_t iterations,
                                                        double kSigma, bool useHalfPixel,
                                                        const vastrelMath::TRunFiles& files);

// ---- Small geometry and statistics ----

void coordTransXY(double x, double y, double x0, double y0, double angle, double& xr, double& yr);
std::vector<pixelD> coordTransform(const std::vector<pixelD>& points, double x0, double y0,
                                   double angle);
void calcShiftXY(double x0, double y0, double x1, double y1, int& dx, int& dy, double& fx,
                 double& fy);
void cGeneralEquationLine(double x1, double y1, double x2, double y2, double& A, double& B,
                          double& C);
double calcCoordPointByEquationLineTwoPoint(double t, double q1, double t1, double q2, double t2);
double scalarProductVectors(double ax, double ay, double bx, double by);
double rangeReduction(double a, double b, double c, double d, double e);
int ipart(double x);
double fpart(double x);
double rfpart(double x);
void swap(double& a, double& b);
double calcMean(const std::vector<double>& values, const std::vector<bool>& mask);
double calcRms(const std::vector<double>& values, const std::vector<bool>& mask, double mean);
void calcbrac(const std::vector<double>& values, std::vector<bool>& mask, double upper,
              double lower);
void getCenzorVectorTwoCurve(const std::vector<double>& x, const std::vector<double>& y,
                             const std::vector<bool>& mask1, const std::vector<bool>& mask2,
                             std::vector<bool>& out);
int32_t calcNumFalseElementVector(const std::vector<bool>& mask);
double cWeightedMean(const std::vector<double>& w, const std::vector<double>& x);
double calcWeightCoor(std::vector<double> w, std::vector<double> x);
double cSumBrpixelDList(const std::vector<pixelD>& points, double threshold);
double cModel(double x, const TMNKcurve& curve);
std::vector<double> calculationModelCurve(const std::vector<double>& x, const TMNKcurve& curve);
void pixelDList2vector(const std::vector<pixelD>& points, std::vector<double>* x,
                       std::vector<double>* y, std::vector<double>* values);

}  // namespace vastrelMath
