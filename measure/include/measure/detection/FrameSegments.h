#pragma once
// Every object of a frame as a segment, for the automatic processing of a frame:
// saturated stars (plateaus), point-like objects and the pieces of trailed objects, the
// pieces combined into one segment per object (CombineSegments.h). Segments beside a
// saturated star, and long combined segments lying in a row along a saturated column or
// row, get the error code 3 ("nearplato") in State.
//
// Three frames of equal size take part: the frame itself (background: frame mean and
// frame noise), its unnormalised correlation frame (correlation mean and noise) and the
// normalised one (`third`), which only the peak detection reads. Log lines go to
// files.log; with files.diagnostics the stages are written as overlays
// "0_BuildContour_PlatoPeaks.toc" ... "4_BuildContour_TotalSegmentsCorr.toc" into
// files.debugFolder.
#include <cstdint>
#include <vector>

#include "measure/astrometry/FrameRanges.h"
#include "measure/correlation/CorrFrame.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/SegmentOptions.h"
#include "vastrel/records/RecPeak.h"

// Faintest peak first; for std::stable_sort (sortRecPeakBySNR, brightest first, is in
// measure/overlay/PeerLuxWriter.h).
bool sortRecPeakMinBySNR(const TRecPeak& a, const TRecPeak& b);

namespace vastrelMath {

// The segments of the frame. The blank mask gets the user's rectangles and the pixels the
// correlation frame's background statistics reject; the segment mask is cleared (what it
// held is never read) and ends holding the user's rectangles and every segment pixel.
// With preselect (the pre-fitting pass) only the strongest peaks of a 4 x 4 grid are
// grown; without it the frame mean and noise are measured again with the segments masked
// and written back. `coefficient` is only logged. Options that are not valid throw VastrelException with code 5 before any
// work; *summary, when given, gets what was found.
std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, const Matrix2D<double>& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary = nullptr);
// The same taking the third frame, which it frees once its peaks are read: the plateaus
// and contours then have its memory, and the caller holds no more than the frame, the
// unnormalised correlation frame and the masks.
std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, Matrix2D<double>&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary = nullptr);
// The same with the third frame as GetCorrFrames gives it (no frame of its own where it is
// computed; `frame` must then be the one it was made of).
std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, TNormalisedCorr&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary = nullptr);
// What the caller reads of the segment mask after the segments: Dropped (nothing) leaves
// out the work that only completes it, and it then ends holding the user's rectangles, every
// segment pixel and perhaps some other pixels.
enum class SegmentMaskAfter { Read, Dropped };

// The same taking the correlation frame too, which it frees once the contours are grown on
// it (`corr` is left empty): the merging of the contours then has its memory.
std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            Matrix2D<double>&& corr, TNormalisedCorr&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary = nullptr,
                                            SegmentMaskAfter maskAfter = SegmentMaskAfter::Read);

// Plateau contours grown on the frame, correlation contours grown on the correlation
// frame (faintest peak first, so that it keeps the pixels two peaks compete for) and
// combined, and the near-plateau check. The search mask keeps peaks out of the plateaus
// and the user's rectangles; the contour mask gets every contour pixel.
std::vector<TObjKontur> BuildContourCorrCombine(const TSegmentOptions& options, const TRunFiles& files,
                                                const Matrix2D<double>& frame,
                                                const Matrix2D<double>& corr, const Matrix2D<double>& third,
                                                double thirdThreshold, double corrNoise, double corrMean,
                                                double sigma, double uphillTolerance, bool preselect,
                                                bool withPlateau, Matrix2D<bool>& contourMask,
                                                Matrix2D<bool>& searchMask, double& frameNoise, double& frameMean);

// The preselection of the pre-fitting pass: brightest first, only the peaks whose SNR
// exceeds minSnr (all of them when none does), then GetNumPeaks with 4 cells per side.
void PreselectPeaks(double minSnr, int32_t quota, int32_t width, int32_t height, std::vector<TRecPeak>& peaks);

// Keeps at most quota / (cells x cells) peaks per grid cell, the strongest (ties in list
// order), cells column by column; peaks past the last full cell column or row go.
void GetNumPeaks(int32_t quota, int32_t cells, int32_t width, int32_t height, std::vector<TRecPeak>& peaks);

// Gauss radius of every peak: where a Gaussian of the sigma and the peak's height above
// the background falls to 2 x noise; 1 when it never rises that high.
void pcGaussRadius(std::vector<TRecPeak>& peaks, double sigma, double noise, double background,
                   const Matrix2D<double>& frame);

// Code 3 for the segments whose peak lies within 2 radii of a plateau's peak and whose
// normalised correlation (Peak.Corr) is below 0.6.
void pCheckBadSegmentNearPlato(std::vector<TObjKontur>& contours);
void CheckBadSegmentNearPlato(int32_t index, std::vector<TObjKontur>& contours, const TMUK& grid,
                              double distanceFactor, double limit);

// Code 3 for long combined segments (length 50 or more, within 3 degrees of a frame axis)
// when three or more lie in one row or column (within 5 pixels), and for their members.
void pCheckPlatoLineSegment(std::vector<TObjKontur>& contours);
void CheckPlatoLineSegment(int32_t index, std::vector<TObjKontur>& contours, double tolerance);

}  // namespace vastrelMath
