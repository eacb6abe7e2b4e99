#pragma once
// Contours around peaks: for every peak in list order the segment of pixels above
// background + factor x noise is grown (unless the peak lies in an earlier contour,
// which keeps its pixels), and measured: segment sum and SNR, strobe sums.
//
// Fields of TObjKontur written here: Peak, Border, Pixels, KonturIndex (the index of
// the peak the contour grew from), Radius, Asegm (segment sum: sum of value -
// background), SN2 (segment SNR: Asegm / noise), Apre (strobe sum: the positive
// value - background over the strobe window, 1 when that is 0) and Astrob (raw strobe
// sum: the positive values over the window). The strobe window is the square of side
// s, half side trunc((s - 1) / 2), centred on the peak; a window starting above row 0
// or left of column 0 gives raw sum 0 (strobe sum 1), and the part of a window past the
// last row or column is left out of the sums.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/SegmentOptions.h"
#include "vastrel/records/RecPeak.h"

namespace vastrelMath {

// One contour per peak that no earlier contour holds, in peak order; the mask (of the
// frame's size) is set at every segment pixel of the result. Every peak must lie
// inside the frame (VastrelException 1401 for a mask of another size, 5 for a peak
// outside).
std::vector<TObjKontur> pContourNew(const std::vector<TRecPeak>& peaks, const Matrix2D<double>& frame,
                                    double background, double noise, double uphillTolerance, int32_t maxPasses,
                                    double levelFactor, int32_t growthLimit, int32_t initialHalfSize, int32_t step,
                                    int32_t strobeSize, Matrix2D<bool>& mask);
// The same on up to `threads` threads (the one above takes them from WorkerThreads for
// many peaks): the same contours on any number.
std::vector<TObjKontur> pContourNew(const std::vector<TRecPeak>& peaks, const Matrix2D<double>& frame,
                                    double background, double noise, double uphillTolerance, int32_t maxPasses,
                                    double levelFactor, int32_t growthLimit, int32_t initialHalfSize, int32_t step,
                                    int32_t strobeSize, Matrix2D<bool>& mask, int threads);

// The contour of the peak chosen at a hand mark: SN of each peak becomes
// (Brightness - background) / noise, the contours are grown on `growth` (4 passes,
// BrightnessDifference as uphill tolerance, ContourStep as initial half size, step 40)
// and measured on `values` (same size as `growth`, VastrelException 1401 otherwise).
// `contours` is replaced, `peaks` emptied; counts and time go to files.log.
void BuildContourOnSelectedPeaks(const TSegmentOptions& options, const TRunFiles& files, const Matrix2D<double>& growth,
                                 const Matrix2D<double>& values, std::vector<TObjKontur>& contours,
                                 std::vector<TRecPeak>& peaks, double& noise, double& background,
                                 double levelFactor);

// Segment sum and SNR and both strobe sums of the contour from the frame; the segment
// pixels must carry their values.
void calcAsegment(const Matrix2D<double>& frame, int32_t strobeSize, double background, double noise,
                  TObjKontur& contour);

// Sum of (value - level) where positive over the square window of the given side
// centred on (x, y).
double CalcSumBrStrob(double level, int32_t side, int32_t x, int32_t y, const Matrix2D<double>& frame);

}  // namespace vastrelMath
