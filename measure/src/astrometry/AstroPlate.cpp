/*
 * Fits the constants of an astrometric plate to pairs of measured objects and catalogue stars, and
 * prunes and measures such pairs. The pair-based CalcAstroPlates overloads go through PairsPlate,
 * which turns pairs into star records and hands them to the star-based overload, where the plate
 * model does the fit. SelectObjVK returns a narrower copy of a pair list, while the two Otbracovka
 * functions shorten the caller's list in place through Reject. Pairs are resolved against the
 * object and catalogue lists passed along with them, so those must be the lists the pairs refer
 * to.
 */
#include "measure/astrometry/AstroPlate.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "PairLinks.h"
#include "PlateModelOf.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/Sort.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/sky/Sky.h"

namespace vastrelMath {

namespace {

using pairs::ObjectOf;
using pairs::StarOf;

// Uses the base positions; X_f and Y_f play no part. Offsets of 3 and 4 give 5.
double FrameDistance(const TRecLabelPervichka_File& a, const TRecLabelPervichka_File& b) {
    const double dx = a.X_bf - b.X_bf, dy = a.Y_bf - b.Y_bf;
    return std::sqrt(dx * dx + dy * dy);
}

// Iterations of the plate centre.
constexpr int kCentrePasses = 10;

// These two overloads let PairsPlate read either object type: blob records give their base
// position, TRecTRI records their X and Y. Another object type needs an overload of its own.
void FramePosition(const TRecLabelPervichka_File& r, double& x, double& y) {
    x = r.X_bf;
    y = r.Y_bf;
}
void FramePosition(const TRecTRI& r, double& x, double& y) {
    x = r.X;
    y = r.Y;
}

// Asks of the catalogue type no more than RA and DE, so one body serves all three public pair
// overloads. With no pairs the plate comes back unfitted, yet still with its frame size set.
template <typename Obj, typename Cat>
TPlateRec PairsPlate(const std::vector<TRepresent>& pairs, const std::vector<Obj>& objects,
                     const std::vector<Cat>& catalogue, int count, int width, int height, double X, double Y,
                     double ra, double de) {
    std::vector<TStarsRec> stars;
    stars.reserve(pairs.size());
    for (const TRepresent& pair : pairs) {
        const Cat& star = StarOf(pair, catalogue);
        double x = 0, y = 0;
        FramePosition(ObjectOf(pair, objects), x, y);
        TStarsRec s;
        vastrelUtils::cXYCenter(width, height, x, y, s.X, s.Y);
        s.RA = star.RA;
        s.DE = star.DE;
        stars.push_back(s);
    }
    TPlateRec plate = CalcAstroPlates(stars, count, X, Y, ra, de);
    // Has to follow the fit, whose result replaces the whole record; header values set earlier
    // would be lost.
    vastrelUtils::cXYCenterFrame(width, height, plate.CRPIX1, plate.CRPIX2);
    plate.NAXIS1 = static_cast<uint32_t>(width);
    plate.NAXIS2 = static_cast<uint32_t>(height);
    return plate;
}

// Keeps the pairs of the smallest absolute differences: those above the threshold go,
// unless fewer than k + 2 would stay, when the list is cut to k + 2.
void Reject(std::vector<TRepresent>& pairs, const std::vector<double>& differences, double threshold, int k) {
    // With k = -2 the floor k + 2 is 0, so the threshold alone decides and the list may end up
    // empty. A smaller k would make the floor negative.
    if (k < -2) vastrelUtils::ThrowErrCode(5, "base count " + std::to_string(k) + " of a rejection; at least -2");
    const long n = static_cast<long>(pairs.size());
    long bad = 0;
    for (double d : differences) {
        if (d > threshold) ++bad;
    }
    const long keepAtLeast = static_cast<long>(k) + 2;
    // With n = 10 and k = 3 the floor is 5: 4 bad pairs leave 6, so 4 go; 7 bad pairs would leave
    // 3, so 5 go and 5 stay, two of them above the threshold.
    long remove = n - bad >= keepAtLeast ? bad : n - keepAtLeast;
    // A list already shorter than the floor is kept whole: n = 4 with a floor of 5 gives -1, which
    // becomes 0.
    if (remove < 0) remove = 0;
    // The order refers to positions in the differences, so entry i must belong to pair i. Both
    // callers build the differences in pair order.
    const std::vector<std::size_t> order = vastrelUtils::SortByResMNK(differences);
    std::vector<TRepresent> kept;
    kept.reserve(static_cast<std::size_t>(n - remove));
    // The survivors are stored in the order of the sort, so callers can't rely on the list keeping
    // its former order.
    for (long i = 0; i < n - remove; ++i) kept.push_back(pairs[order[static_cast<std::size_t>(i)]]);
    pairs = std::move(kept);
}

}  // namespace

TPlateRec CalcAstroPlates(const std::vector<TStarsRec>& stars, int count, double X, double Y, double ra, double de) {
    TPlateRec plate;
    // Without stars there is nothing to fit, and the caller gets a default plate rather than an
    // error.
    if (stars.empty()) return plate;
    const auto model = Plates::MakePlateModelOf(count, true);
    // The fit's completion is not judged here; the residual reports do that.
    int code = -1, iterations = -1, passes = -1;
    plate = model->calculateConstPlates(stars, count, X, Y, ra, de, kCentrePasses, code, iterations, passes, true,
                                        false);
    // Brings the fitted centre back by one turn at most: 361.5 becomes 1.5 and -0.25 becomes
    // 359.75, while exactly 360 stays as it is.
    if (plate.RA > 360) plate.RA -= 360;
    if (plate.RA < 0) plate.RA += 360;
    return plate;
}

TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                          const std::vector<TRecCat2>& catalogue, int count, int width, int height, double X, double Y,
                          double ra, double de) {
    return PairsPlate(pairs, objects, catalogue, count, width, height, X, Y, ra, de);
}

TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecTRI>& objects,
                          const std::vector<TRecTRI>& catalogue, int count, int width, int height, double X, double Y,
                          double ra, double de) {
    return PairsPlate(pairs, objects, catalogue, count, width, height, X, Y, ra, de);
}

TPlateRec CalcAstroPlates(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                          const std::vector<TRecLabelPervichka_File>& catalogue, int count, int width, int height,
                          double X, double Y, double ra, double de) {
    return PairsPlate(pairs, objects, catalogue, count, width, height, X, Y, ra, de);
}

// Falls back to the full, unfiltered list when fewer than three pairs pass. If 2 of 10 pass, all
// 10 are returned, so a caller can't assume that the result meets the model and ratio conditions.
std::vector<TRepresent> SelectObjVK(const std::vector<TRepresent>& pairs,
                                    const std::vector<TRecLabelPervichka_File>& objects, TTypeBlob model,
                                    double minSnr) {
    std::vector<TRepresent> selected;
    for (const TRepresent& pair : pairs) {
        const TRecLabelPervichka_File& object = ObjectOf(pair, objects);
        // Written as "not below" so that a ratio that is not a number is left out.
        if (object.fitting_model == model && object.SNRpeak >= minSnr) selected.push_back(pair);
    }
    return selected.size() > 2 ? selected : pairs;
}

// The threshold is in the units of the base positions. Distances are collected first and the list
// is changed last, so pairs and distances stay in step until Reject has run.
void OtbracovkaVKXY(std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                    const std::vector<TRecLabelPervichka_File>& catalogue, double threshold, int k) {
    std::vector<double> distances;
    distances.reserve(pairs.size());
    for (const TRepresent& pair : pairs) {
        distances.push_back(FrameDistance(ObjectOf(pair, objects), StarOf(pair, catalogue)));
    }
    Reject(pairs, distances, threshold, k);
}

void OtbracovkaVKm(std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                   const std::vector<TRecLabelPervichka_File>& catalogue, double threshold, int k) {
    std::vector<double> differences;
    differences.reserve(pairs.size());
    for (const TRepresent& pair : pairs) differences.push_back(ObjectOf(pair, objects).m - StarOf(pair, catalogue).m);
    Reject(pairs, differences, threshold, k);
}

// Returns the mean sky separation and gives the other five figures through the references. The sky
// separation is in the units of RA and DE, the frame one in those of the base positions.
double CalcSigmNev(const std::vector<TRepresent>& pairs, const std::vector<TRecLabelPervichka_File>& objects,
                   const std::vector<TRecLabelPervichka_File>& catalogue, double& skoSky, double& meanFrame,
                   double& skoFrame, double& meanMag, double& skoMag) {
    std::vector<double> sky, frame, mag;
    for (const TRepresent& pair : pairs) {
        const TRecLabelPervichka_File& object = ObjectOf(pair, objects);
        const TRecLabelPervichka_File& star = StarOf(pair, catalogue);
        double dRa = object.RA - star.RA;
        // Handles pairs on either side of RA 0: 359.9 against 0.1 differs by 359.8, which becomes
        // -0.2. The sign of the original difference is lost, but only the square is used.
        if (std::fabs(dRa) > 300) dRa = std::fabs(dRa) - 360;
        const double dDe = object.DE - star.DE;
        sky.push_back(std::sqrt(dRa * dRa + dDe * dDe));
        frame.push_back(FrameDistance(object, star));
        mag.push_back(object.m - star.m);
    }
    // Each mean is needed before its spread, because CalculateSKO takes it as an argument.
    const double meanSky = CalculateAverage(sky);
    skoSky = CalculateSKO(sky, meanSky);
    meanFrame = CalculateAverage(frame);
    skoFrame = CalculateSKO(frame, meanFrame);
    meanMag = CalculateAverage(mag);
    skoMag = CalculateSKO(mag, meanMag);
    return meanSky;
}

AstroResult calcErrors(Residual residual) { return ResidualsChecker().calcErrors(std::move(residual)); }

void WriteResidualReport(const std::string& title, const AstroResult& result) {
    ResidualsChecker().WriteResidualReport(title, result);
}

}  // namespace vastrelMath
