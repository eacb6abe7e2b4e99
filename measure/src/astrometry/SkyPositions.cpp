#include "measure/astrometry/SkyPositions.h"

#include <string>

#include "ap.h"
#include "measure/astrometry/PlateInverse.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"
#include "vastrel/text/Text.h"
#include "measure/astrometry/PlateConstants.h"

namespace vastrelUtils {

namespace {

// The plate of a record whose lists both hold count constants.
SkyPlate PlateOf(const TPlateRec& plate, int count) {
    if (count < 0 || plate.CO1.size() != static_cast<std::size_t>(count) ||
        plate.CO2.size() != static_cast<std::size_t>(count)) {
        ThrowErrCode(403, "plate of " + std::to_string(plate.CO1.size()) + " and " +
                              std::to_string(plate.CO2.size()) + " constants used as a plate of " +
                              std::to_string(count));
    }
    return SkyPlate(plate.CO1, plate.CO2, plate.RA, plate.DE);
}

int PlateCount(const TPlateRec& plate) { return static_cast<int>(plate.CO1.size()); }

// The same plate with pixels about the frame's reference point, the point CalcRaDe
// and cRADE take pixels from: the constants were fitted about it, so the way back must
// use it too. The record's CRPIX1, CRPIX2 are the header's WCS reference, which counts
// from 1 (and is missing from many frames); taken as the origin they put sky positions
// a pixel or more away from where CalcRaDe found them.
SkyPlate PixelPlateOf(const TPlateRec& plate, int count) {
    SkyPlate sky = PlateOf(plate, count);
    sky.AboutFrame(static_cast<int32_t>(plate.NAXIS1), static_cast<int32_t>(plate.NAXIS2));
    return sky;
}

// Solves one position; false (after logging it) when the equations were not met. A
// sky position that is not a number gets NaN; linear terms without a solution end the
// conversion with ALGLIB's error, as the equation solver raises it.
bool SolveOne(const SkyPlate& sky, double ra, double de, std::size_t index, double& x, double& y,
              TPlateSolveReport* report) {
    const TPlateSolveResult r = sky.SkyToRelative(ra, de, x, y);
    if (r.solved) return true;
    if (r.singular) throw alglib::ap_error("plate equations: the linear terms of the plate have no solution");
    Plates::ReportUnsolved(report ? report->logPath : std::string(),
                           "Plate equations not solved for RA " + FloatToStr(ra) + " DE " + FloatToStr(de) +
                               " (position " + std::to_string(index) + ", iterations " +
                               std::to_string(r.iterations) + ", miss " + FloatToStr(r.miss) + ")");
    if (report) report->unsolved.push_back(index);
    return false;
}

}  // namespace

bool CalcXY(double ra, double de, const TPlateRec& plate, int count, double& x, double& y,
            TPlateSolveReport* report) {
    return SolveOne(PlateOf(plate, count), ra, de, 0, x, y, report);
}

bool CalcXY(double ra, double de, const TPlateRec& plate, double& x, double& y, TPlateSolveReport* report) {
    const SkyPlate sky = PixelPlateOf(plate, PlateCount(plate));
    double xc = 0, yc = 0;
    const bool ok = SolveOne(sky, ra, de, 0, xc, yc, report);
    sky.ToPixel(xc, yc, x, y);
    return ok;
}

bool CalcXY(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count, TPlateSolveReport* report) {
    if (stars.empty()) return true;
    const SkyPlate sky = PlateOf(plate, count);
    bool ok = true;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        if (!SolveOne(sky, stars[i].RA, stars[i].DE, i, stars[i].X, stars[i].Y, report)) ok = false;
    }
    return ok;
}

namespace {
template <typename Rec>
bool CalcXYPixels(std::vector<Rec>& recs, const TPlateRec& plate, int count, TPlateSolveReport* report,
                  double Rec::*xField, double Rec::*yField) {
    if (recs.empty()) return true;
    const SkyPlate sky = PixelPlateOf(plate, count);
    bool ok = true;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        double xc = 0, yc = 0;
        if (!SolveOne(sky, recs[i].RA, recs[i].DE, i, xc, yc, report)) ok = false;
        sky.ToPixel(xc, yc, recs[i].*xField, recs[i].*yField);
    }
    return ok;
}
}  // namespace

bool CalcXY(std::vector<TRecTRI>& stars, TPlateRec plate, int count, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, count, report, &TRecTRI::X, &TRecTRI::Y);
}

bool CalcXY(std::vector<TRecCat2>& stars, TPlateRec plate, int count, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, count, report, &TRecCat2::X, &TRecCat2::Y);
}

bool CalcXY(std::vector<TRecCatLight>& stars, const TPlateRec& plate, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, PlateCount(plate), report, &TRecCatLight::X, &TRecCatLight::Y);
}

bool CalcXY(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate, TPlateSolveReport* report) {
    return CalcXYPixels(blobs, plate, PlateCount(plate), report, &TRecLabelPervichka_File::X_bf,
                        &TRecLabelPervichka_File::Y_bf);
}

void CalcRaDe(double x, double y, const TPlateRec& plate, double& ra, double& de) {
    SkyPlate sky = PlateOf(plate, PlateCount(plate));
    sky.AboutFrame(static_cast<int32_t>(plate.NAXIS1), static_cast<int32_t>(plate.NAXIS2));
    sky.PixelToSky(x, y, ra, de);
}

void CalcRaDe(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count) {
    if (stars.empty()) return;
    const SkyPlate sky = PlateOf(plate, count);
    for (auto& s : stars) {
        sky.RelativeToSky(s.X, s.Y, s.RA, s.DE);
        CheckRA360_1(s.RA);
    }
}

namespace {
template <typename Rec>
void CalcRaDePixels(std::vector<Rec>& recs, const TPlateRec& plate, int count, int width, int height,
                    double Rec::*xField, double Rec::*yField) {
    if (recs.empty()) return;
    SkyPlate sky = PlateOf(plate, count);
    sky.AboutFrame(width, height);
    for (auto& r : recs) sky.PixelToSky(r.*xField, r.*yField, r.RA, r.DE);
}
}  // namespace

void CalcRaDe(std::vector<TRecTRI>& stars, const TPlateRec& plate, int count, int width, int height) {
    CalcRaDePixels(stars, plate, count, width, height, &TRecTRI::X, &TRecTRI::Y);
}

void CalcRaDe(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate, int count, int width,
              int height) {
    CalcRaDePixels(blobs, plate, count, width, height, &TRecLabelPervichka_File::X_bf,
                   &TRecLabelPervichka_File::Y_bf);
}

}  // namespace vastrelUtils
