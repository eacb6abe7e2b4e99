#include "measure/streak/StreakFit.h"

#include <algorithm>

#include "StreakContours.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/BlurredSegment.h"
#include "vastrel/io/Log.h"

namespace NeosKeltranaAnalytic {

void fitting_neos_corr(const TPorogs& settings, const std::vector<TObjKontur>& contours,
                       const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise,
                       double background, double sigma, std::vector<VihodExt>& results) {
    const TDevFitting& dev = settings.DevFitting;
    const int32_t strobeSize = settings.Fitt.A3StrobeSize;
    vastrelUtils::slog(settings.Input.LogPath, "Start fitting_neos_corr");
    for (size_t k = 0; k < contours.size(); ++k) {
        const TObjKontur& contour = contours[k];
        if (contour.Numbers.empty()) continue;
        // An entry the caller did not provide is not written.
        if (k >= results.size()) continue;
        VihodExt& result = results[k];
        streakfit::PreparedContour prepared = streakfit::PrepareContour(
            settings, contour, static_cast<int32_t>(k), frame, mask, noise, background);
        std::vector<TFittObject>& objects = prepared.objects;
        if (!prepared.ready) {
            result = SetFailNeos(objects.front(), strobeSize, background, noise, prepared.failure);
            continue;
        }
        std::vector<TXYA> pixels = GetStrobPixels(objects);
        const std::vector<TfunkkoefBlurr> fits = make_alm_neosAnomalPixel_analytic(
            pixels, 0, dev.alm_iter_long, objects, sigma, dev.numIterAP, dev.percentAP,
            dev.nSkoAP, dev.minCountPixAP, false);
        result = TfunkkoefBlurr_To_VihodExt(fits.front(), objects.front(), strobeSize, background,
                                            noise, bcOk);
    }
    vastrelUtils::slog(settings.Input.LogPath, "End fitting_neos_corr");
}

VihodExt TfunkkoefBlurr_To_VihodExt(const TfunkkoefBlurr& record, const TFittObject& object,
                                    int32_t strobeSize, double background, double noise,
                                    BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.X = record.X;
    r.Y = record.Y;
    r.A = record.A;
    r.sig = record.Sigma;
    r.rms = record.rms;
    r.Iterations = record.Iterations;
    r.Termination = record.Termination;
    r.Angle = record.Angle;
    r.Length = record.Length;
    r.PixelCount = static_cast<int32_t>(object.Pixels.size());
    r.Pixels = object.Pixels;
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

VihodExt SetFailNeos(const TFittObject& object, int32_t strobeSize, double background,
                     double noise, BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.X = object.Peak.X;
    r.Y = object.Peak.Y;
    // Angle and length are the fit's; a failed fit has none.
    r.Angle = 0;
    r.Length = 0;
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

std::vector<TXYA> GetStrobPixels(const std::vector<TFittObject>& objects) {
    return streakfit::StrobPixels(objects);
}

std::vector<TfunkkoefBlurr> pIterations_alm_neos_analytic(const TPorogs& settings,
                                                          const std::vector<TFittObject>& objects,
                                                          double unused, int32_t iterLimit,
                                                          double sigma, bool fitSigma) {
    const TDevFitting& dev = settings.DevFitting;
    std::vector<TXYA> pixels = GetStrobPixels(objects);
    return make_alm_neosAnomalPixel_analytic(pixels, unused, iterLimit, objects, sigma,
                                             dev.numIterAP, dev.percentAP, dev.nSkoAP,
                                             dev.minCountPixAP, fitSigma);
}

int compare(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}

void searchMaxSize(const std::vector<const TObjKontur*>& contours, int32_t& width,
                   int32_t& height) {
    for (const TObjKontur* c : contours) {
        if (c == nullptr) continue;
        width = std::max(width, c->Strob.xmax - c->Strob.xmin + 1);
        height = std::max(height, c->Strob.ymax - c->Strob.ymin + 1);
    }
}

void SearchMinMax(const std::vector<pixel>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax,
                  int32_t& ymax) {
    vastrelMath::searchMinMaxXY(pixels, xmin, ymin, xmax, ymax);
}

}  // namespace NeosKeltranaAnalytic
