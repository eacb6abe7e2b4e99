/*
 * Fits the straight line that turns an instrumental magnitude into a catalogue magnitude, from
 * pairs of frame objects and catalogue stars. CalcPhotoPlate may first narrow the pairs with
 * SelectObjVK, then fits them, drops pairs whose residual reaches factor times the rms and fits
 * again. The two PC functions go through it, and the second also writes calibrated magnitudes into
 * the measured objects. A plate holds the slope first and the zero point second; an empty plate
 * means there were too few pairs.
 */
#include "measure/astrometry/PhotoPlate.h"

#include "PairLinks.h"
#include "measure/astrometry/AstroPlate.h"
#include "measure/astrometry/SimpleReduction.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/io/Log.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

namespace {

// One fit of the pairs: the plates of A and of SNRpeak, and the residuals of A's.
struct PhotoFit {
    // residuals[i] belongs to entry i of the list given to FitPairs; CalcPhotoPlate relies on that
    // order when it picks pairs by index.
    std::vector<double> plateA, plateB, residuals;
    double rms = 0;
};

PhotoFit FitPairs(const std::vector<TRepresent>& list, const std::vector<TRecLabelPervichka_File>& objects,
                  const std::vector<TRecLabelPervichka_File>& catalogue) {
    std::vector<double> a, b, c;
    for (const TRepresent& pair : list) {
        const TRecLabelPervichka_File& object = pairs::ObjectOf(pair, objects);
        a.push_back(cInstrumentMag(object.A));
        b.push_back(cInstrumentMag(object.SNRpeak));
        c.push_back(pairs::StarOf(pair, catalogue).m);
    }
    // Equal sigmas make all pairs count alike.
    const std::vector<double> sigma(list.size(), 1.0);
    PhotoFit fit;
    fit.plateA = CPhoto(2, a, c, sigma).CO1;
    fit.plateB = CPhoto(2, b, c, sigma).CO1;
    // Fitted minus catalogue magnitude: with plateA {1, 20}, an instrumental magnitude of -10 and
    // a catalogue magnitude of 10.2 leave 10 - 10.2 = -0.2.
    for (std::size_t i = 0; i < a.size(); ++i) fit.residuals.push_back(fit.plateA[0] * a[i] + fit.plateA[1] - c[i]);
    fit.rms = CalculateSKO(fit.residuals, CalculateAverage(fit.residuals));
    return fit;
}

}  // namespace

TPlateRec CPhoto(int count, const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& sigma) {
    const auto fit = SimpleReduction::MakeReductionFit(count);
    int code = -1, iterations = -1;
    TPlateRec plate;
    plate.CO1 = fit->CalculateSimple(&y, &x, code, iterations, &sigma);
    return plate;
}

std::vector<double> CalcPhotoPlate(double minSnr, double factor, TTypeBlob model, const std::vector<TRepresent>& pairs,
                                   const std::vector<TRecLabelPervichka_File>& objects,
                                   const std::vector<TRecLabelPervichka_File>& catalogue,
                                   std::vector<double>& secondPlate, double& rms) {
    const std::vector<TRepresent> base = minSnr != 0 ? SelectObjVK(pairs, objects, model, minSnr) : pairs;
    // A line through two points leaves no scatter to judge, so three pairs are the least accepted.
    // On this return rms keeps the value the caller passed in.
    if (base.size() <= 2) {
        secondPlate.clear();
        return {};
    }
    PhotoFit fit = FitPairs(base, objects, catalogue);
    std::vector<TRepresent> kept;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (fit.residuals[i] < factor * fit.rms) kept.push_back(base[i]);
    }
    // If the cut leaves two pairs or fewer, the whole base is fitted again, so a plate still comes
    // out and rms is that of the first fit.
    fit = FitPairs(kept.size() > 2 ? kept : base, objects, catalogue);
    secondPlate = fit.plateB;
    rms = fit.rms;
    return fit.plateA;
}

std::vector<double> PCPhotoPlate(const TPorogs& /*settings*/, TTypeBlob model, double minSnr, double factor,
                                 const std::vector<TRepresent>& pairs,
                                 const std::vector<TRecLabelPervichka_File>& objects,
                                 const std::vector<TRecLabelPervichka_File>& catalogue,
                                 std::vector<double>& secondPlate, double& rms) {
    return CalcPhotoPlate(minSnr, factor, model, pairs, objects, catalogue, secondPlate, rms);
}

std::vector<double> PCPhotoFromVKAndMagnidute(const TPorogs& settings, TTypeBlob model, double minSnr, double factor,
                                              const std::vector<TRepresent>& pairs,
                                              const std::vector<TRecLabelPervichka_File>& objects,
                                              const std::vector<TRecLabelPervichka_File>& catalogue,
                                              std::vector<TRecLabelPervichka_File>& measured,
                                              std::vector<double>& secondPlate, double& rms) {
    const std::vector<double> plate = CalcPhotoPlate(minSnr, factor, model, pairs, objects, catalogue, secondPlate, rms);
    // Without a plate the measured objects keep their old m, and plate[0] and plate[1] must not be
    // read.
    if (plate.empty()) return plate;
    vastrelUtils::slog(settings.Input.LogPath,
                       "photo plate = " + vastrelUtils::Str9(plate[0], 8) + " " + vastrelUtils::Str9(plate[1], 8));
    for (TRecLabelPervichka_File& object : measured) object.m = vastrelUtils::calcM(object.A, plate);
    return plate;
}

}  // namespace vastrelMath
