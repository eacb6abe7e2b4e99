/*
 * Finds the centre of a streak as the crossing of two lines. One is the median line, which runs
 * across the streak and splits its brightness in half; the other is a straight line or curve
 * fitted along the streak through section points. The median comes first, because its position
 * feeds the section search. It is taken from a running sum over rotated pixels and, unless
 * half-pixel mode is on, refined by an ALGLIB search that balances the volumes on both sides. Both
 * public entry points pack their arguments into one option set, run the same routine and leave a
 * ".nitka" text file with the lines, centre and sections.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

#include "measure/streak/StreakAxis.h"
#include "measure/streak/StreakCentre.h"
#include "measure/streak/StreakCentreFits.h"
#include "optimization.h"
#include "vastrel/files/Paths.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/RecordSorts.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

namespace {

constexpr double kPi = 3.141592653589793;
// Reach of the median search on each side of its starting point, measured along the rotated x.
constexpr double kSearchHalfWidth = 10;
// Crossings within 1e-6 of a corner merge into it, so a difference step of that size
// sees no change where a trial line runs through cell corners (every line through pixel
// centres at 45 degrees) and the search would stop at its start.
constexpr double kMedianDiffStep = 1e-4;

// Along the axis, how far a pixel's cell centre (x + 0.5, y + 0.5) lies from the pixel's
// own position: the numerical search balances cells, the rest of the centre works on
// positions.
double CellCentreOffset(double angle) {
    // The angle is in degrees and the shift is signed: 0 and 90 both give 0.5, 45 gives about
    // 0.707, 180 gives -0.5.
    const double phi = angle / 180 * kPi;
    return 0.5 * (std::cos(phi) + std::sin(phi));
}

// Nearer the vertical than the horizontal: fits of y on x cannot follow such an axis.
bool SteepAxis(double angle) {
    // Absolute values make an angle and its opposite agree: 60 and 240 are both steep (0.87
    // against 0.5), while 170 is not (0.17 against 0.98).
    const double phi = angle / 180 * kPi;
    return std::fabs(std::sin(phi)) > std::fabs(std::cos(phi));
}

void WriteLine(std::ofstream& out, double a, double b, double c, const std::string& last) {
    out << vastrelUtils::FloatToStr(a) << '\t' << vastrelUtils::FloatToStr(b) << '\t'
        << vastrelUtils::FloatToStr(c) << '\t' << last << '\n';
}

// The four header lines of a ".nitka" file; false when it cannot be made.
bool OpenNitka(std::ofstream& out, const std::string& folder, const std::string& name,
               const double (&l1)[3], const double (&l2)[3], const double (&l3)[3], double x, double y) {
    // The two strings are joined as they stand, so the folder must bring its own trailing
    // separator. An existing file of that name is overwritten.
    out.open(folder + name, std::ios::out | std::ios::trunc);
    if (!out) return false;
    WriteLine(out, l1[0], l1[1], l1[2], "0");
    WriteLine(out, l2[0], l2[1], l2[2], "0");
    WriteLine(out, l3[0], l3[1], l3[2], "0");
    // The centre has only two numbers; the 0 fills the third column so that every row keeps four.
    WriteLine(out, x, y, 0, "0");
    return true;
}

std::string NitkaName(const std::string& path) {
    // The directory part is dropped because the folder is supplied separately when the file is
    // opened.
    return vastrelUtils::ExtractFileName(vastrelUtils::ChangeFileExt(path, ".nitka"), "/");
}

// Filled by position in both entry points, so the field order is part of the contract: two
// exchanged doubles or flags would still compile and silently change the calculation.
struct CentreOptions {
    double angle, length, sigma0, step, lengthFactor;
    int32_t iterations;
    double kSigma, alpha;
    int32_t stripWidth;
    bool useCurve, useWuSections, useProfileFit, useHalfPixel;
};

// Returns true only when the two lines cross at a usable point. Otherwise the model keeps the
// centre it came with, and the debug file is written all the same, showing that old centre. A
// debug file that cannot be opened does not affect the result.
bool MedianCentre(TParamNumericallyModel& model, const CentreOptions& o, const std::string& folder,
                  const std::string& name) {
    double xMed = 0, A2 = 0, B2 = 0, C2 = 0;
    calcLineHalfBrightnesSuperObj(model, o.angle, o.step, 0, o.useHalfPixel, xMed, A2, B2, C2);
    std::vector<TSectParam> sections;
    if (o.useWuSections)
        calcListSectPar(model, o.angle, o.length, o.lengthFactor, o.step, o.sigma0, o.useProfileFit, xMed, sections);
    else
        calcListSectParStrip(model, o.angle, o.length, o.lengthFactor, o.step, o.stripWidth, o.sigma0,
                             o.useProfileFit, xMed, sections);
    // True marks a section as rejected; all start as kept.
    std::vector<bool> mask(sections.size(), false);
    double x = 0, y = 0;
    bool found = false;
    // One point gives no axis.
    const bool axis = sections.size() >= 2;
    if (o.useCurve) {
        std::vector<double> xs, ys;
        convertListSectParam2Vector(sections, xs, ys);
        TMNKcurve curve;
        // With fewer than two sections the curve stays as constructed, and the minimum and maximum
        // below are never taken from an empty list.
        if (axis) {
            // y of x cannot follow a streak nearer the vertical: there the curve is fitted
            // as x of y (swapped), as the fits do themselves for a singular system.
            const bool steep = SteepAxis(o.angle);
            const std::vector<double>& u = steep ? ys : xs;
            const std::vector<double>& w = steep ? xs : ys;
            // Clipping has to run before the curve is chosen, since the choice reads the mask it
            // leaves.
            sigmaClippingCurve(u, w, o.kSigma, o.iterations, mask);
            curve = choiceParameterCurve(u, w, o.alpha, mask);
            // Toggled rather than set: the fit may already have swapped its own inputs, and two
            // exchanges cancel out, leaving y of x again.
            if (steep) curve.swapped = !curve.swapped;
            // The limits span all sections, rejected ones included, and are rounded to whole
            // positions, so 12.4 to 80.6 becomes 12 to 81.
            const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
            const auto [ylo, yhi] = std::minmax_element(ys.begin(), ys.end());
            // At least two sections must survive the clipping; otherwise the crossing is not even
            // attempted.
            found = calcNumFalseElementVector(mask) >= 2 &&
                    calcCoordIntersectionPoint(A2, B2, C2, curve, std::round(*xlo), std::round(*xhi),
                                               std::round(*ylo), std::round(*yhi), x, y);
        }
        if (found) {
            model.Xc = x;
            model.Yc = y;
        }
        listSekToTxtPlusCurve(folder, name, sections, mask, curve, A2, B2, C2, 0, 0, 0, model.Xc, model.Yc);
        return found;
    }
    double A1 = 0, B1 = 0, C1 = 0;
    if (SteepAxis(o.angle)) {
        // As for the curve: a near-vertical axis is fitted as x of y, the line's
        // coefficients exchanged back.
        std::vector<TSectParam> exchanged = sections;
        // Done on a copy, because the sections are written to the debug file later with their true
        // coordinates.
        for (TSectParam& s : exchanged) std::swap(s.X, s.Y);
        // B1 and A1 trade places because the fit sees y as its first coordinate. For points on x =
        // 2y + 3 it finds a line such as 2u - w + 3 = 0 with u = y and w = x, which gives B1 = 2,
        // A1 = -1, C1 = 3.
        calcMeanGeneralEquationLine(exchanged, o.kSigma, o.iterations, B1, A1, C1);
    } else {
        calcMeanGeneralEquationLine(sections, o.kSigma, o.iterations, A1, B1, C1);
    }
    // The fit above runs for any number of sections; the axis test keeps its line from being used
    // when there are fewer than two.
    found = axis && calcCoordIntersectionPoint(A1, B1, C1, A2, B2, C2, x, y);
    if (found) {
        model.Xc = x;
        model.Yc = y;
    }
    listSekToTxtPlus2(folder, name, sections, A1, B1, C1, A2, B2, C2, 0, 0, 0, model.Xc, model.Yc);
    return found;
}

}  // namespace

// Index of the first point at which the running sum of A reaches half the total. The points must
// already be sorted along the axis. With A = 1, 5, 2, 4 and a total of 12, the sums go 1, 6, so
// the index is 1. An empty list also yields 0, so callers must check for that before indexing.
int32_t calcIndxMedianA(const std::vector<pixelD>& points, double threshold) {
    const double half = 0.5 * cSumBrpixelDList(points, threshold);
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].A > threshold) sum += points[i].A;
        if (sum >= half) return int32_t(i);
    }
    return 0;
}

// Objective for the search: p[0] is the rotated x of a trial line drawn from YMin to YMax, and the
// target is zero when V1 is the wanted fraction of V1 + V2. With Fraction 0.25, V1 = 10 and V2 =
// 30 give 7.5 - 7.5 = 0. At 0.5 it does not matter which side is V1.
void DiffPartVolumeSuperObj(const alglib::real_1d_array& p, double& target, void* data) {
    auto* volume = static_cast<TCalcMedianVolume*>(data);
    // Work happens on a copy that replaces the original only at the end, so an exception on the
    // way leaves the caller's volume intact.
    TCalcMedianVolume work = *volume;
    calcCoordinatesStartEndPointsSections(work.Xc, work.Yc, work.Angle, work.Step, p[0], work.YMin, p[0], work.YMax,
                                          work.Starts, work.Ends);
    TParamNumericallyModel cells{std::move(work.Pixels), work.Xc, work.Yc};
    double V1 = 0, V2 = 0;
    calcPartVolumeSuperObj(cells, work.Starts[0].x, work.Starts[0].y, work.Ends[0].x, work.Ends[0].y, work.XRef,
                           work.YRef, V1, V2);
    // The pixels were moved into the temporary model and must come back, or the next evaluation
    // would find none.
    work.Pixels = std::move(cells.Pixels);
    target = std::fabs((1 - work.Fraction) * V1 - work.Fraction * V2);
    *volume = std::move(work);
}

double calcnNumericallyMedianSuperObjX(double x, TCalcMedianVolume& volume) {
    const double offset = CellCentreOffset(volume.Angle);
    alglib::real_1d_array p("[0]"), lower("[0]"), upper("[0]");
    p[0] = x + offset;
    lower[0] = p[0] - kSearchHalfWidth;
    upper[0] = p[0] + kSearchHalfWidth;
    alglib::minbleicstate state;
    alglib::minbleicreport report;
    // This form of the optimizer takes no gradient; it estimates one by differences of the given
    // step.
    alglib::minbleiccreatef(p, kMedianDiffStep, state);
    alglib::minbleicsetbc(state, lower, upper);
    alglibAdapter::BleicConditions conditions(state);
    conditions.minbleicsetinnercond(0, 0, 0);
    conditions.minbleicsetoutercond(1e-4, 1e-4);
    conditions.minbleicsetmaxits(200);
    // The volume travels as an untyped pointer that the callback casts back, so it must be exactly
    // this type.
    alglib::minbleicoptimize(state, DiffPartVolumeSuperObj, nullptr, &volume);
    alglib::minbleicresults(state, p, report);
    return p[0] - offset;
}

void calcLineHalfBrightnesSuperObj(const TParamNumericallyModel& model, double angle, double step,
                                   double threshold, bool useHalfPixel, double& xMed, double& A,
                                   double& B, double& C) {
    std::vector<pixelD> rotated = coordTransform(model.Pixels, model.Xc, model.Yc, angle);
    // The running sum in calcIndxMedianA is a median only if the points come in order of x.
    vastrelUtils::SortPixByX(rotated);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    searchMinMaxXY(rotated, xmin, ymin, xmax, ymax);
    xMed = 0;
    if (!rotated.empty()) {
        const double xg = rotated[size_t(calcIndxMedianA(rotated, threshold))].x;
        // Half-pixel mode takes the median pixel's own position; otherwise that position is only
        // the start of the search.
        if (useHalfPixel) {
            xMed = xg;
        } else {
            TCalcMedianVolume volume;
            // The pixels are copied because the model is const and the search moves them in and
            // out of its volume.
            volume.Pixels = model.Pixels;
            volume.Xc = model.Xc;
            volume.Yc = model.Yc;
            // The reference point is the low-x end of the rotated pixels at y = 0, turned back
            // into frame coordinates.
            coordTransXYInvers(xmin, 0, model.Xc, model.Yc, angle, volume.XRef, volume.YRef);
            volume.XMin = xmin;
            volume.YMin = ymin;
            volume.XMax = xmax;
            volume.YMax = ymax;
            volume.Angle = angle;
            volume.Step = step;
            volume.Fraction = 0.5;
            xMed = calcnNumericallyMedianSuperObjX(xg, volume);
        }
    }
    std::vector<pixelD> starts, ends;
    // Two points with the same rotated x define the median line, so it stands across the streak.
    // With no pixels, xMed is still 0 here.
    calcCoordinatesStartEndPointsSections(model.Xc, model.Yc, angle, 1, xMed, ymin, xMed, ymax, starts, ends);
    cGeneralEquationLine(starts[0].x, starts[0].y, ends[0].x, ends[0].y, A, B, C);
}

void listSekToTxtPlus2(const std::string& folder, const std::string& name,
                       const std::vector<TSectParam>& sections, double A1, double B1, double C1,
                       double A2, double B2, double C2, double A3, double B3, double C3, double x,
                       double y) {
    std::ofstream out;
    if (!OpenNitka(out, folder, name, {A1, B1, C1}, {A2, B2, C2}, {A3, B3, C3}, x, y)) return;
    // The last column is 1 in every row, whereas in the curve variant it tells rejected sections
    // from kept ones.
    for (const TSectParam& s : sections) WriteLine(out, s.X, s.Y, s.A, vastrelUtils::IntToStr(1));
}

void listSekToTxtPlusCurve(const std::string& folder, const std::string& name,
                           const std::vector<TSectParam>& sections, const std::vector<bool>& mask,
                           const TMNKcurve& curve, double A2, double B2, double C2, double A3,
                           double B3, double C3, double x, double y) {
    std::ofstream out;
    if (!OpenNitka(out, folder, name, {curve.c0, curve.c1, curve.c2}, {A2, B2, C2}, {A3, B3, C3}, x, y)) return;
    for (size_t i = 0; i < sections.size(); ++i) {
        // A mask shorter than the section list is allowed: sections beyond its end count as kept.
        const bool rejected = i < mask.size() && mask[i];
        WriteLine(out, sections[i].X, sections[i].Y, sections[i].A, vastrelUtils::IntToStr(rejected ? 1 : 0));
    }
}

bool pcCalculationNumericallyMedianCenterSuperObjXY(
    TParamNumericallyModel& model, double angle, double length, double sigma0, double step,
    double lengthFactor, int32_t iterations, double kSigma, double alpha, int32_t stripWidth,
    bool useCurve, bool useWuSections, bool useProfileFit, bool useHalfPixel,
    const TRunFiles& files) {
    const CentreOptions o{angle,  length,     sigma0,   step,          lengthFactor, iterations, kSigma,
                          alpha, stripWidth, useCurve, useWuSections, useProfileFit, useHalfPixel};
    // The debug file is named after the results file in curve mode and after the frame otherwise.
    const std::string& path = useCurve ? files.results : files.frame;
    return MedianCentre(model, o, files.debugFolder, NitkaName(path));
}

bool pcCalculationNumericallyMedianCenterSuperObjXY_old(TParamNumericallyModel& model,
                                                        double angle, double length, double step,
                                                        double lengthFactor, int32_t iterations,
                                                        double kSigma, bool useHalfPixel,
                                                        const TRunFiles& files) {
    // Fixed choices: sigma0 of 1, a straight-line axis, Wu sections and no profile fit. With these
    // flags the alpha of 0.05 and the strip width of 1 are never read.
    const CentreOptions o{angle, length, 1, step, lengthFactor, iterations, kSigma, 0.05, 1,
                          false, true,   false, useHalfPixel};
    return MedianCentre(model, o, files.debugFolder, NitkaName(files.results));
}

}  // namespace vastrelMath
