/*
 * Runs the streak fit over a list of contours and writes one result entry per contour. For each
 * contour it prepares the objects and pixels, estimates a start sigma with its bounds, and tries a
 * range of spot counts N, because N is a whole number the least-squares fit cannot vary itself.
 * The trial with the smallest residual becomes the result. Contours that cannot be prepared or
 * have no positive flux get a failure record instead. One text log is shared by the whole run and
 * is written only on request.
 */
#include <cmath>
#include <fstream>
#include <locale>

#include "StreakContours.h"
#include "measure/streak/InitialSigma.h"
#include "measure/streak/NeosKeltrana.h"
#include "vastrel/core/FuncRes.h"

namespace NeosKeltrana {

namespace {

constexpr int kPieceLength = 4;
// Chain lengths are counted in int32; a longer object is no frame's.
constexpr double kMostSigmas = 1e8;

// The negated comparisons send NaN into the first branch, giving the lower limit. Both limits are
// applied before the cast, since converting a double outside the int32 range is undefined.
int32_t TruncatedSigmas(double value) {
    if (!(value > -kMostSigmas)) return -static_cast<int32_t>(kMostSigmas);
    if (!(value < kMostSigmas)) return static_cast<int32_t>(kMostSigmas);
    return static_cast<int32_t>(value);
}

}  // namespace

// Spots lie one sigma apart, so length / sigma is roughly their number. The loop in pMake_alm_neos
// leaves nLow out: length 40 and sigma 2 give nLow 13 and nHigh 18, thus trials with 18 down to 14
// spots. For a short streak of length 6 the floors 2 and 3 leave the single trial N = 3.
void CandidateRange(double length, double sigma, int32_t& nLow, int32_t& nHigh) {
    const double L = std::isnan(length) ? 0.0 : length;
    nLow = std::max(2, TruncatedSigmas((L - 7 * sigma) / sigma));
    nHigh = std::max(3, TruncatedSigmas((L - 2 * sigma) / sigma));
}

// Compares the residual of the first record of each trial. An equal residual does not replace the
// earlier trial, so 5.0, 4.2, 4.2 gives index 1; as trials are stored with N falling, a tie goes
// to the longer chain. An empty list also gives 0, so the caller must not index with it then.
size_t BestCandidate(const std::vector<std::vector<TfunkkoefBlurr>>& candidates) {
    size_t best = 0;
    for (size_t k = 1; k < candidates.size(); ++k) {
        if (candidates[k].empty() || candidates[best].empty()) continue;
        if (candidates[k].front().Residual < candidates[best].front().Residual) best = k;
    }
    return best;
}

std::vector<TfunkkoefBlurr> pIterations_alm_neos(const FittingNeighbours::TAnomalousPixelOptions& anomalous,
                                                 int32_t contourIndex,
                                                 std::vector<TFittObject>& objects,
                                                 int32_t iterLimit, int32_t N, double sigma0,
                                                 double sigmaLow, double sigmaHigh,
                                                 bool writeFiles, const std::string& folder,
                                                 bool fitSigma, double angleOffset) {
    // The pixel list is built anew for every N, because the fit takes it by reference and uses it
    // to keep track of anomalous pixels; a shared list would carry one trial's marks into the
    // next.
    std::vector<TXYA> pixels = GetStrobPixels(objects);
    return make_alm_neosAnomalPixel(contourIndex, pixels, iterLimit, objects, N, sigma0, sigmaLow,
                                    sigmaHigh, folder, fitSigma, angleOffset, writeFiles,
                                    anomalous.rounds, anomalous.percent, anomalous.sigmas, anomalous.minimumPixels);
}

// The stream must be passed in any case, but it is written to only when log is set; the same flag
// makes the trials write their model and pixel files.
std::vector<TfunkkoefBlurr> pMake_alm_neos(const FittingNeighbours::TAnomalousPixelOptions& anomalous, std::ostream& out,
                                           int32_t contourIndex,
                                           std::vector<TFittObject> objects,
                                           PlateCalc::plate plate, int32_t iterLimit,
                                           double sigma0, double sigmaLow, double sigmaHigh,
                                           bool log, const std::string& folder, bool fitSigma,
                                           double angleOffset) {
    if (objects.empty()) return {};
    int32_t nLow = 0;
    int32_t nHigh = 0;
    CandidateRange(objects.front().Length, sigma0, nLow, nHigh);
    if (log) pInPutTo_ofstream(out, objects.front(), sigma0, angleOffset);

    std::vector<std::vector<TfunkkoefBlurr>> candidates;
    for (int32_t N = nHigh; N > nLow; --N)
        candidates.push_back(pIterations_alm_neos(anomalous, contourIndex, objects, iterLimit, N,
                                                  sigma0, sigmaLow, sigmaHigh, log, folder,
                                                  fitSigma, angleOffset));
    // This refers into candidates, which lives until the return has copied the records.
    const std::vector<TfunkkoefBlurr>& best = candidates[BestCandidate(candidates)];
    if (log && !best.empty()) pOutPutTo_ofstream(out, objects.front(), plate, best.front());
    return best;
}

void fitting_neos_corr(const NeosKeltranaAnalytic::TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                       const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise,
                       double background, bool log, std::vector<VihodExt>& results) {
    std::string why;
    // Options are checked before any output or result is touched, so a refusal leaves results
    // unchanged and no log file behind.
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "streak fit options: " + why);
    const int32_t strobeSize = options.strobeSide;
    std::ofstream out;
    // The classic locale keeps the decimal point in the log whatever the global locale is.
    out.imbue(std::locale::classic());
    if (log) {
        out.open("fittingBlurr_out.txt", std::ios::out | std::ios::trunc);
        out << contours.size() << '\n' << std::flush;
    }
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& contour = contours[i];
        // Nothing is written for such a contour, so its entry in results keeps what the caller put
        // there.
        if (contour.Numbers.empty()) continue;
        // An entry the caller did not provide is not written.
        if (i >= results.size()) continue;
        VihodExt& result = results[i];
        const auto index = static_cast<int32_t>(i);
        streakfit::PreparedContour prepared = streakfit::PrepareContour(
            options.background, contour, index, frame, mask, noise, background);
        // The first object is read even when preparation failed, so PrepareContour has to deliver
        // at least one in every case.
        const std::vector<TFittObject>& objects = prepared.objects;
        if (!prepared.ready) {
            result = SetFailNeos(objects.front(), strobeSize, background, noise, prepared.failure);
            continue;
        }
        // No positive flux is left to start the amplitude from.
        if (!(objects.front().Asegm > 0)) {
            result = SetFailNeos(objects.front(), strobeSize, background, noise, bcOk);
            continue;
        }
        double sigma0 = 0;
        double sigmaLow = 0;
        double sigmaHigh = 0;
        vastrelMath::initialApproximationSIG(objects.front(), kPieceLength, sigma0, sigmaLow,
                                             sigmaHigh);
        // Without a usable piece the bounds are turned round (1e11, -1e11): the blur then
        // keeps its start value 1.
        const bool fitSigma = sigmaLow <= sigmaHigh;
        const std::vector<TfunkkoefBlurr> best =
            pMake_alm_neos(options.anomalous, out, index, objects, prepared.plate, options.iterationLimit, sigma0,
                           sigmaLow, sigmaHigh, log, "", fitSigma, 0);
        result = TfunkkoefBlurr_To_VihodExt(best.front(), objects.front(), strobeSize, background,
                                            noise, bcOk);
    }
    if (out.is_open()) out.close();
}

}  // namespace NeosKeltrana
