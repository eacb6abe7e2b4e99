/*
 * Measures blur widths of streaks and builds models of them as rows of Gaussian spots with one
 * common sigma and separate heights. Sections are fitted along a streak's angle, and the median of
 * their Sig values gives its width; a second median over contours gives one width for a whole set.
 * The full model chains its steps: the median angle and a first sigma lead to sections, which
 * start the final estimate. Two more methods cut a model's pixels into strips and measure how far
 * pixels depart from a model.
 */
#include <cmath>

#include "measure/streak/InitialSigma.h"
#include "measure/streak/IrregularFitting.h"
#include "measure/streak/IrregularModel.h"
#include "measure/streak/ModelTextFiles.h"
#include "measure/streak/StreakAxis.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/Statistics.h"

namespace {

// The median keeps one badly fitted section from pulling the width: 2, 2.1 and 9 give 2.1, where a
// mean would give about 4.4.
double MedianWidth(const std::vector<TSectParam>& sections) {
    std::vector<double> widths;
    widths.reserve(sections.size());
    for (const auto& s : sections) widths.push_back(s.Sig);
    return vastrelMath::Median(widths);
}

}  // namespace

// Returns one width per contour, in the order of contours, and stores the same value in the
// contour's Width, so the list passed in is changed.
std::vector<double> IrregularFitting::calcPrecisionSigmaObj(std::vector<TObjKontur>& contours,
                                                            double s, double angle,
                                                            double background,
                                                            int32_t iterations) {
    std::vector<double> widths(contours.size(), 0.0);
    for (size_t i = 0; i < contours.size(); ++i) {
        TObjKontur& c = contours[i];
        std::vector<pixel> working = c.Pixels;
        // The background comes off a copy; taking it off c.Pixels would subtract it again on the
        // next call.
        for (auto& p : working) p.A -= background;
        const auto sections = vastrelMath::initialApproximationParametersIrregularModel(
            working, c.Xc, c.Yc, angle, s / 30.0, iterations, 0.0);
        widths[i] = MedianWidth(sections);
        c.Width = widths[i];
    }
    return widths;
}

double IrregularFitting::pcalcPrecisionSigmaObj(std::vector<TObjKontur>& contours, double s,
                                                double angle, double background) {
    std::vector<double> widths = calcPrecisionSigmaObj(contours, s, angle, background, 100);
    return vastrelMath::Median(widths);
}

double IrregularFitting::calcMedianaFi(const std::vector<TObjKontur>& contours) {
    std::vector<double> angles;
    angles.reserve(contours.size());
    for (const auto& c : contours) angles.push_back(c.Angle);
    return vastrelMath::Median(angles);
}

// The direction is shared: phi is the median over all the contours, while the pixels are those of
// one object around xc, yc.
TParamUniformModel IrregularFitting::calcParametersIrregularModel(
    const std::vector<TObjKontur>& contours, const std::vector<pixel>& pixels, double xc,
    double yc, double /*unused*/, int32_t iterations) {
    const double phi = calcMedianaFi(contours);
    // The sigma estimate works on its own copy, and the two later steps read the caller's pixels.
    // Of its three results only sigma0 is used further on.
    std::vector<pixel> copy = pixels;
    double sigma0 = 0, smallest = 0, largest = 0;
    vastrelMath::estimationSigmaObj(copy, xc, yc, phi, 0.0, 3, sigma0, smallest, largest);
    const auto sections = vastrelMath::initialApproximationParametersIrregularModel(
        pixels, xc, yc, phi, sigma0, iterations, 0.0);
    const double w = MedianWidth(sections);
    TParamUniformModel model = vastrelMath::estimationIrregularModelParameters(
        pixels, sections, w, xc, yc, 200, 0.0, 0.0, 0.0, 0.0);
    vastrelMath::deleteZeroElements(model);
    return model;
}

std::vector<TSectParam> IrregularFitting::calcSectionWeightXY(const TParamNumericallyModel& model,
                                                              double stripWidth, double angle) {
    std::vector<TSectParam> result;
    const std::vector<pixelD> points =
        vastrelMath::coordTransform(model.Pixels, model.Xc, model.Yc, angle);
    double lo = 0, hi = 0;
    vastrelMath::minmaxXzeroY(points, lo, hi);
    const double strips = (hi - lo) / stripWidth;
    // A zero stripWidth gives an infinity or NaN here and a negative one a negative count; both
    // must be refused before the cast to an integer, which is undefined for non-finite values.
    if (!std::isfinite(strips) || strips < 0) return result;
    int64_t count = static_cast<int64_t>(strips);
    // A span shorter than one strip still gets a strip: a span of 3 with width 4 gives 0.75, cut
    // to 0 and raised to 1.
    if (count == 0) count = 1;
    for (int64_t j = 0; j < count; ++j) {
        const double a = lo + double(j) * stripWidth;
        const std::vector<pixelD> strip = vastrelMath::getPartPixels(points, a, a + stripWidth);
        // Sparse strips are left out, so the result can hold fewer entries than count and its
        // index is not the strip number.
        if (strip.size() < 4) continue;
        double u = 0, w = 0;
        vastrelMath::cWeightXY(strip, u, w);
        TSectParam s;
        vastrelMath::coordTransXYInvers(u, w, model.Xc, model.Yc, angle, s.X, s.Y);
        double sum = 0;
        for (const auto& p : strip) sum += p.A;
        s.A = sum / double(strip.size());
        result.push_back(s);
    }
    return result;
}

// Root mean square of brightness minus background minus the sum of all spots; residuals of 3 and 4
// give sqrt(25 / 2), about 3.54. The sigma of the model must not be zero, because k divides by its
// square.
double IrregularFitting::calcStandardDeviation(const std::vector<pixel>& pixels,
                                               const TParamUniformModel& model, double x0,
                                               double y0, double background) {
    if (pixels.empty()) return 0.0;
    const double k = 1.0 / (2.0 * model.sigma * model.sigma);
    double sum = 0;
    for (const auto& p : pixels) {
        double m = 0;
        for (const auto& g : model.points)
            m += vastrelMath::calcPathUniformModel(p.x, p.y, x0, y0, g.A, g.X, g.Y, k);
        const double r = p.A - background - m;
        sum += r * r;
    }
    return std::sqrt(sum / double(pixels.size()));
}
