/*
 * Estimates the width of a streak by turning its pixels into the streak's own axis frame, cutting
 * its length into pieces and fitting a sigma to each piece. The mean, smallest and largest sigma
 * come back through references. The entry that takes raw pixels removes the background first,
 * because the piecewise estimate is given no background.
 */
#include "measure/streak/InitialSigma.h"

#include <cmath>

#include "measure/correlation/ProfileSigma.h"
#include "measure/streak/StreakAxis.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelMath {

namespace {

constexpr int kBadInput = 1003;
constexpr int32_t kPieceIterations = 200;
constexpr size_t kLeastPiecePoints = 4;
// Piece starts are whole int products; no object of a frame is longer than this.
constexpr double kLongestAxis = 1e9;

}  // namespace

void minmaxXzeroY(const std::vector<pixelD>& points, double& minAxis, double& maxAxis) {
    minAxis = 1e16;
    maxAxis = -1e16;
    size_t counted = 0;
    for (const pixelD& p : points) {
        if (!(-1 < p.y && p.y < 1)) continue;
        if (p.x < minAxis) minAxis = p.x;
        if (p.x > maxAxis) maxAxis = p.x;
        ++counted;
    }
    // With no pixel within one unit of the axis the range becomes 0 to 1, which the caller turns
    // into a single piece.
    if (counted == 0) {
        minAxis = 0;
        maxAxis = 1;
    }
}

void initialApproximationSIG(TFittObject object, int step, double& meanSigma, double& minSigma,
                             double& maxSigma) {
    if (step < 1) vastrelUtils::ThrowErrCode(kBadInput, "piece length below one pixel");
    const std::vector<pixelD> rotated =
        coordTransform(object.Pixels, object.Xw, object.Yw, object.Angle);
    double minAxis = 0;
    double maxAxis = 0;
    minmaxXzeroY(rotated, minAxis, maxAxis);
    // The negated test also rejects NaN, and it keeps the cast to int below in range.
    if (!(maxAxis - minAxis <= kLongestAxis))
        vastrelUtils::ThrowErrCode(kBadInput, "object too long to cut into pieces");
    // Truncation drops a tail shorter than one step: length 10.4 with step 4 gives two pieces and
    // leaves 2.4 unmeasured.
    int n = static_cast<int>((maxAxis - minAxis) / step);
    if (n == 0) n = 1;

    meanSigma = 0;
    minSigma = 1e11;
    maxSigma = -1e11;
    if (n < 0) {
        meanSigma = 1.0;
        return;
    }
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const double a = minAxis + i * step;
        const double b = a + step;
        const std::vector<pixelD> piece = getPartPixels(rotated, a, b);
        if (piece.size() < kLeastPiecePoints) continue;
        const double s = pcalcSigmaPart(piece, kPieceIterations);
        meanSigma += s;
        if (s > maxSigma) maxSigma = s;
        if (s < minSigma) minSigma = s;
        ++counted;
    }
    // If no piece had enough pixels, the mean is 1.0 while the minimum and maximum keep 1e11 and
    // -1e11.
    meanSigma = counted > 0 ? meanSigma / counted : 1.0;
}

void estimationSigmaObj(std::vector<pixel>& pixels, double x, double y, double angle,
                        double background, int step, double& meanSigma, double& minSigma,
                        double& maxSigma) {
    TFittObject object;
    object.Pixels = pixels;
    object.Xw = x;
    object.Yw = y;
    object.Angle = angle;
    // Only the object's copy changes, so the caller's list keeps its background.
    for (pixel& p : object.Pixels) p.A -= background;
    initialApproximationSIG(std::move(object), step, meanSigma, minSigma, maxSigma);
}

}  // namespace vastrelMath
