#pragma once
// Peaks and plateaus of a frame fragment. The detectors scan a rectangle pixel by
// pixel, accept pixels that pass a fixed chain of tests, and set each accepted pixel in
// the caller's blank mask so that no second peak is taken next to it. The plateau search
// finds the flat tops of saturated stars and blanks a wide square around them, so that a
// peak search on the same mask afterwards sees nothing there.
//
// Frames are Matrix2D (row, column); peaks carry X = column and Y = row. Records made
// here draw their Id from TRecPeak::idCounter. Frames and mask of one call must have
// equal sizes (VastrelException 1401 otherwise).
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/SegmentOptions.h"
#include "vastrel/records/RecPeak.h"

// Whether any mask element of the 3 x 3 square around (row, column) is set.
bool pCheckPixOnBlank(int32_t row, int32_t column, const Matrix2D<bool>& mask);

// A peak of the correlation frame before the mask's test: (row r, column c) and what the
// frames alone give it (see GetPeakSN3CorrNotNormCorr).
struct CorrPeakCandidate {
    int64_t r, c;
    double brightness, corrSnr, snr, thirdMax;
};

// The pixels of an image strictly above a level that a sweep reading it for another test
// found on its way, in scan order: the plateau search takes these rather than sweep the
// same rows again. Rows [r0, r1) and columns [c0, c1) of `image` were swept.
struct PixelsAbove {
    const double* image = nullptr;
    uint64_t rows = 0, cols = 0;
    double level = 0;
    int64_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    std::vector<std::pair<int64_t, int64_t>> pixels;  // (row, column)
};

class PeakDetector {
public:
    PeakDetector() = default;
    ~PeakDetector() = default;

    // The frame's maximum as the plateau threshold takes it (the first value when that is
    // not a number, else the first of the largest numbers).
    double FrameMaximum(const Matrix2D<double>& image) const;
    // The maximum of `image`, taken by the caller, for this detector's later searches on it
    // while it is not changed: a frame's searches need it more than once, and it costs a
    // sweep of the frame.
    // With each of its rows' largest value too (rows of them), the scan of the correlation
    // frame reads only the image rows that reach the plateau threshold.
    void KnowFrameMaximum(const Matrix2D<double>& image, double maximum, const double* rowLargest = nullptr);
    // Work for the scan of a correlation frame (ScanCorrCandidates) to do on each of its rows
    // as it reads it, while the row is at hand: the rows of the scan's range, each once, on
    // the scan's threads.
    void AlongTheScan(std::function<void(int64_t row)> work) { along_ = std::move(work); }

    // Peaks of a correlation frame with the brightness of the image beside them. A peak
    // is a finite local maximum of `corr` (or any finite pixel when testLocalMaximum is
    // false; flat tops with at most equalLimit - 1 equal neighbours when allowFlatTops
    // and equalLimit >= 2) that passes the SNR gate (brightness field, correlation and
    // third-frame thresholds; or an image value at the plateau threshold
    // background + plateauCoefficient x (min(max, 60000) - background)), has three
    // bright correlation neighbours when its SNR is below neighbourTestSnr, and a clear
    // 3 x 3 mask. The scan covers rows [firstRow + b, rowEnd - b) and columns
    // [firstColumn + b, columnEnd - b) with b = max(border, 5); the rectangle is clipped
    // to the frames first. Fields: Brightness = 5 x 5 image maximum (>= 0),
    // SNNotNorm = correlation SNR, AuxValue = summed SNR of the 6 x 6 window,
    // SN = brightness SNR, Corr = 5 x 5 maximum of `third` (>= 0).
    std::vector<TRecPeak> GetPeakSN3CorrNotNormCorr(
        const Matrix2D<double>& image, const Matrix2D<double>& corr, const Matrix2D<double>& third,
        double minSnr, double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
        double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
        double neighbourFactor, Matrix2D<bool>& mask, int firstRow, int firstColumn, int rowEnd, int columnEnd,
        double plateauCoefficient, bool testLocalMaximum);
    // Its two halves: the candidates that pass every test but the mask's, in scan order,
    // and the peaks of those whose 3 x 3 mask is clear at their turn. The frames are
    // needed only by the first: they can be dropped, and the mask changed, in between.
    std::vector<CorrPeakCandidate> ScanCorrCandidates(
        const Matrix2D<double>& image, const Matrix2D<double>& corr, const Matrix2D<double>& third,
        double minSnr, double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
        double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
        double neighbourFactor, int firstRow, int firstColumn, int rowEnd, int columnEnd, double plateauCoefficient,
        bool testLocalMaximum) const;
    // The same with the third frame's 5 x 5 maximum about (row, column) given by
    // `thirdMaxAt` (called from several threads at once) rather than read from a frame.
    // A non-null `above` gets the scanned image pixels strictly above the plateau threshold,
    // a non-null `frameMaximum` the image's maximum as FrameMaximum gives it (unless told,
    // taken in the scan's own sweep).
    using ThirdMaxAt = std::function<double(int64_t row, int64_t column)>;
    std::vector<CorrPeakCandidate> ScanCorrCandidates(
        const Matrix2D<double>& image, const Matrix2D<double>& corr, const ThirdMaxAt& thirdMaxAt,
        double minSnr, double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
        double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
        double neighbourFactor, int firstRow, int firstColumn, int rowEnd, int columnEnd, double plateauCoefficient,
        bool testLocalMaximum, PixelsAbove* above = nullptr, double* frameMaximum = nullptr) const;
    std::vector<TRecPeak> TakeCorrCandidates(const std::vector<CorrPeakCandidate>& candidates,
                                             const Matrix2D<double>& image, double imageBackground,
                                             double imageNoise, Matrix2D<bool>& mask) const;

    // The same design on the image alone: local maxima of the image whose own SNR
    // strictly exceeds minSnr and which have three neighbours above
    // background + neighbourFactor x noise. Borders below 5 are taken as 5.
    std::vector<TRecPeak> GetPeakSN3(const Matrix2D<double>& image, double minSnr, bool allowFlatTops,
                                     int16_t columnBorder, int16_t rowBorder, double background, double noise,
                                     int equalLimit, double neighbourFactor, Matrix2D<bool>& mask, int firstRow,
                                     int firstColumn, int rowEnd, int columnEnd, bool testLocalMaximum);

    // Largest value, at least 0, of rows y - half .. y + half and columns
    // x - half .. x + half; elements outside the image are left out.
    double findMaxInArea(int32_t x, int32_t y, int32_t half, const Matrix2D<double>& image) const;

    // Plateau peaks of the image: one type-1 peak per 4-connected group of more than 5
    // plateau pixels whose centroid lies strictly inside the statistics border (taken as at least 1),
    // with the 11 x 11 square around every group member set in the mask. Ids are the
    // plateaus' indices 0, 1, 2 ... Pixels `above` found of this image at this threshold
    // stand for a sweep of their rectangle (other pixels are ignored).
    std::vector<TRecPeak> SearchPlatoPeaks(const vastrelMath::TSegmentOptions& options, const Matrix2D<double>& image,
                                           double background, double noise, Matrix2D<bool>& mask,
                                           const PixelsAbove* above = nullptr);

    // Groups the pixels by 4-connectivity: `groups` gets one slot per pixel; a component
    // ends in the slot of the label that survives its merges (runs of a row take their
    // leftmost pixel's label, touching runs the upper one's), every other slot is empty
    // or holds only its own pixel. A pixel at an occupied position stays alone.
    void pGroupPix(int columns, int rows, const std::vector<TRecPeak>& pixels,
                   std::vector<std::vector<TRecPeak>>& groups);

    // Turns every group of more than minSize pixels whose centroid lies strictly inside
    // the border into a plateau peak (peaks is cleared first) and a plateau contour
    // (appended to contours), blanking the mask around its members.
    void GetPlato_new(const Matrix2D<double>& image, int minSize, int border, double background, double noise,
                      const std::vector<std::vector<TRecPeak>>& groups, Matrix2D<bool>& mask,
                      std::vector<TObjKontur>& contours, std::vector<TRecPeak>& peaks);

    // Plateau threshold background + coefficient x (M - background) with
    // M = min(trunc(max), 60000); tolerance gets 0.1 x (M - background).
    double CalcPlatoThreshBright(const Matrix2D<double>& image, double background, double coefficient,
                                 double& tolerance) const;
    // The same of a maximum M given.
    static double PlateauThreshold(double maximum, double background, double coefficient, double& tolerance);

    // -1 everywhere, then each peak's index at its position where still -1.
    void MakeObjKonturPeak(const std::vector<TRecPeak>& peaks, Matrix2D<int>& labels) const;
    // The label at the peak's position becomes newLabel when it holds oldLabel.
    void MakeArrObjPixPeak(int newLabel, int oldLabel, const TRecPeak& peak, Matrix2D<int>& labels) const;

private:
    // Whether KnowFrameMaximum was told of this frame.
    bool Knows(const Matrix2D<double>& image) const;
    // What KnowFrameMaximum was told, and of which frame.
    struct KnownMaximum {
        const double* data = nullptr;
        uint64_t rows = 0, cols = 0;
        double value = 0;
        const double* rowLargest = nullptr;
    } known_;
    std::function<void(int64_t)> along_;
};
