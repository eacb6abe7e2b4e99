#pragma once
// The typical star image of a frame from its fitted point objects: the objects whose
// fitted sigma lies in the most populated part of the sigma histogram (refined up to three
// times), their mean FWHM, shape, fit RMS and sigma, the log lines of these statistics,
// and the modelling output (the fits and their segment pixels as two text files).
#include <cstdint>
#include <string>
#include <vector>

#include "measure/detection/FittingLog.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/RunFiles.h"

namespace FullBranch {

// Ascending sigma.
bool sort_by_Sig(const VihodExt& a, const VihodExt& b);

// Sorts the results by sigma (stable) and returns the indices, into the sorted list, of
// those in the peak bin of the sigma histogram: trunc(n / 50) bins, 10 to 100, over the
// range of the sigmas; a bin below 0.6 is never the peak, and of equal bins the lower one
// wins. While three or more bins stay empty (at most three passes), the range narrows to
// the five bins around the peak. Each pass writes its bins to the log. Empty when every
// sigma is the same, or for no results.
std::vector<int32_t> pcHISTO(const std::string& logPath, std::vector<VihodExt>& results);

// pcHISTO, then the means over the picked results (0 for an empty pick) and the copies
// of the picked results, in index order. `used` gets the indices. The fit RMS is rms_A.
std::vector<VihodExt> pcHISTO_Sig(const std::string& logPath, std::vector<VihodExt>& results, double& fwhm,
                                  double& fwhmSko, double& eccentricity, double& width, double& length,
                                  double& rmsFit, double& rmsFitSko, double& sigma, std::vector<int32_t>& used);

// Eight lines "FwhmMath: ", "FwhmSko: ", "Sigm(Fwhm): ", "SigmMath: ", "RMSFit: ",
// "Ecentricity: ", "Width: ", "Length: ", each with its value as "%f".
void sloggerStatist(FittingLogger& logger, double fwhm, double fwhmSko, double fwhmSigma, double sigma,
                    double rmsFit, double eccentricity, double width, double length);

// With the developers' modelling mode on: <folder of files.results>/<files.frameId>
// .fittingparam (X, Y, A and sigma of every result) and .fittingpixobj (per result its
// number, its segment index, the segment's peak and pixels). A result whose segment index
// names no segment gets its own peak and no pixels. A file that can't be created is left
// out.
void sModelingMode(bool modelling, const vastrelMath::TRunFiles& files, const std::vector<VihodExt>& results,
                   const std::vector<TObjKontur>& segments);

// Does nothing.
void PrintMemoryInfo();

}  // namespace FullBranch
