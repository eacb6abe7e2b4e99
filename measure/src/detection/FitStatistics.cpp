/*
 * Finds the most common sigma among fitted results by zooming a histogram in on its fullest bin,
 * then averages shape and fit figures over the results in that bin. pcHISTO sorts the caller's
 * list in place and hands back positions in it, which pcHISTO_Sig turns into copies, so the list
 * must keep that order while the positions are in use. Separate functions send the figures to the
 * fitting logger and, for a modelling run, dump the fits and their segment pixels as text beside
 * the results file.
 */
#include "measure/detection/FitStatistics.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

#include "vastrel/files/Paths.h"
#include "vastrel/io/Log.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/text/Text.h"

namespace FullBranch {

namespace {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

constexpr int kPasses = 3;
constexpr double kLowestPeakSigma = 0.6;

// Whole part of a value as an int; values no int holds (and NaN) give 0.
int WholePart(double v) {
    // The range test comes before the cast because converting a double that int cannot hold is
    // undefined. Truncation goes towards zero: -3.7 gives -3.
    return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? int(std::trunc(v)) : 0;
}

std::vector<THisto> EmptyBins(double low, double high, int count) {
    std::vector<THisto> bins(static_cast<size_t>(count));
    const double w = (high - low) / count;
    for (int m = 0; m < count; ++m) {
        bins[size_t(m)].low = low + m * w;
        bins[size_t(m)].high = low + m * w + w;
    }
    return bins;
}

void LogBins(const std::string& logPath, int pass, const std::vector<THisto>& bins) {
    std::string counts, lows, highs;
    for (const THisto& b : bins) {
        counts += IntToStr(b.count) + "\t";
        lows += Str9(b.low, 4) + "\t";
        highs += Str9(b.high, 4) + "\t";
    }
    vastrelUtils::slog(logPath, "HISTO" + IntToStr(pass));
    vastrelUtils::slog(logPath, counts);
    vastrelUtils::slog(logPath, lows);
    vastrelUtils::slog(logPath, highs);
}

template <typename Field>
std::vector<double> Column(const std::vector<VihodExt>& results, Field field) {
    std::vector<double> v;
    v.reserve(results.size());
    for (const VihodExt& r : results) v.push_back(r.*field);
    return v;
}

}  // namespace

bool sort_by_Sig(const VihodExt& a, const VihodExt& b) { return a.sig < b.sig; }

// Returns the positions, in the list as sorted here, of the results in the fullest bin; an empty
// list gives an empty pick. Each further pass bins the results anew over a narrower range.
std::vector<int32_t> pcHISTO(const std::string& logPath, std::vector<VihodExt>& results) {
    if (results.empty()) return {};
    std::stable_sort(results.begin(), results.end(), sort_by_Sig);
    double low = results.front().sig, high = results.back().sig;
    // One bin per 50 results, held between 10 and 100: 300 results give 6, raised to 10, and 2000
    // give 40.
    const int d = std::clamp(int(results.size() / 50), 10, 100);

    std::vector<THisto> bins;
    size_t peak = 0;
    for (int pass = 1; pass <= kPasses; ++pass) {
        bins = EmptyBins(low, high, d);
        for (size_t i = 0; i < results.size(); ++i) vastrelMath::PutDataToHisto(results[i].sig, int(i), bins);
        LogBins(logPath, pass, bins);

        // The strict comparison below leaves the lower bin as the peak on a tie. With no filled
        // bin starting at 0.6 or above, peak stays 0 and the first bin is used.
        peak = 0;
        int best = 0, empty = 0;
        for (size_t m = 0; m < bins.size(); ++m) {
            if (bins[m].count > best && bins[m].low >= kLowestPeakSigma) {
                best = bins[m].count;
                peak = m;
            }
            if (bins[m].count == 0) ++empty;
        }
        // With at most two empty bins the range already follows the data, so the remaining passes
        // are skipped.
        if (pass >= kPasses || empty <= 2) break;
        // Keeps the peak bin and two on each side, clamped to the ends: with 10 bins over 0 to 10
        // and the peak at bin 7, the next range is 5 to 10, in bins of 0.5.
        low = bins[peak >= 2 ? peak - 2 : 0].low;
        high = bins[std::min(peak + 2, bins.size() - 1)].high;
    }
    return bins[peak].items;
}

std::vector<VihodExt> pcHISTO_Sig(const std::string& logPath, std::vector<VihodExt>& results, double& fwhm,
                                  double& fwhmSko, double& eccentricity, double& width, double& length,
                                  double& rmsFit, double& rmsFitSko, double& sigma, std::vector<int32_t>& used) {
    used = pcHISTO(logPath, results);
    std::vector<VihodExt> picked;
    picked.reserve(used.size());
    for (int32_t i : used) picked.push_back(results[size_t(i)]);

    using vastrelMath::CalculateAverage;
    using vastrelMath::CalculateSKO;
    length = CalculateAverage(Column(picked, &VihodExt::Length));
    width = CalculateAverage(Column(picked, &VihodExt::Width));
    eccentricity = CalculateAverage(Column(picked, &VihodExt::Exc));
    const std::vector<double> rms = Column(picked, &VihodExt::rms_A);
    rmsFit = CalculateAverage(rms);
    rmsFitSko = CalculateSKO(rms, rmsFit);
    sigma = CalculateAverage(Column(picked, &VihodExt::sig));
    const std::vector<double> f = Column(picked, &VihodExt::FWHM);
    fwhm = CalculateAverage(f);
    fwhmSko = CalculateSKO(f, fwhm);
    return picked;
}

void sloggerStatist(FittingLogger& logger, double fwhm, double fwhmSko, double fwhmSigma, double sigma,
                    double rmsFit, double eccentricity, double width, double length) {
    const std::pair<const char*, double> lines[] = {
        {"FwhmMath: ", fwhm},    {"FwhmSko: ", fwhmSko},         {"Sigm(Fwhm): ", fwhmSigma},
        {"SigmMath: ", sigma},   {"RMSFit: ", rmsFit},           {"Ecentricity: ", eccentricity},
        {"Width: ", width},      {"Length: ", length},
    };
    for (const auto& [label, value] : lines) logger.WriteInfo(label + Str9(value, 6));
}

void sModelingMode(bool modelling, const vastrelMath::TRunFiles& files, const std::vector<VihodExt>& results,
                   const std::vector<TObjKontur>& segments) {
    if (!modelling) return;
    const std::string base = vastrelUtils::ExtractPath(files.results) + "/" + files.frameId;

    // The two files are independent: if this one cannot be opened, the pixel file is still tried.
    std::ofstream param(base + ".fittingparam", std::ios::out | std::ios::trunc);
    if (param) {
        param << "X\tY\tA\tsig\t\n";
        for (const VihodExt& r : results)
            param << Str9(r.X, 4) << '\t' << Str9(r.Y, 4) << '\t' << Str9(r.A, 4) << '\t' << Str9(r.sig, 4) << '\n';
    }

    std::ofstream pix(base + ".fittingpixobj", std::ios::out | std::ios::trunc);
    if (!pix) return;
    pix << IntToStr(int(results.size())) << '\n';
    for (size_t k = 0; k < results.size(); ++k) {
        const VihodExt& r = results[k];
        pix << IntToStr(int(k)) << '\n' << IntToStr(r.KonturIndex) << '\n';
        // KonturIndex is used directly as a position in segments, hence the check; a result
        // without such a segment writes its own peak and no pixel lines.
        const bool known = r.KonturIndex >= 0 && size_t(r.KonturIndex) < segments.size();
        const TRecPeak& peak = known ? segments[size_t(r.KonturIndex)].Peak : r.Peak;
        pix << IntToStr(peak.X) << '\t' << IntToStr(peak.Y) << '\t' << IntToStr(WholePart(peak.Brightness))
            << '\n';
        if (!known) continue;
        for (const pixel& p : segments[size_t(r.KonturIndex)].Pixels)
            pix << IntToStr(p.x) << '\t' << IntToStr(p.y) << '\t' << Str9(p.A, 2) << '\n';
    }
}

void PrintMemoryInfo() {}

}  // namespace FullBranch
