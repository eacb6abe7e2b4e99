#pragma once
// Correlation frame: the correlation of a frame with a super-object, computed fragment by
// fragment in the frequency domain, or summed directly along rows and then columns when the
// super-object fills a box with values that are a product of a row and a column (the
// Gaussian), which gives the same frames to rounding. Two frames come out, both with the frame's size and
// identifier: the normalised one (Pearson coefficient of the super-object with the frame
// under its footprint, in [-1, 1]) and the unnormalised one (sum of (s - mean s) x frame).
// Frame values beyond the edges are taken as the fill value.
//
// Work arrays are kept per thread for the next call; FFTW plans held elsewhere stay valid.
// Like all of the fitting code, not for concurrent use (FFTW's planner is not re-entrant).
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/RunFiles.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

struct TCorrelationOptions {
    // Side of the Gaussian super-object, in sigmas of the star; the unnormalised frame's
    // zeroed border is as wide (trunc(side x sigma) pixels, at least 3).
    double kernelSideSigmas = 6.0;
    // Side, in pixels, of the parts the correlation is computed in through the FFT.
    int32_t fragmentSide = 1000;

    // False, with the field, its value and the rule broken in *why, for a value no
    // correlation can be made with.
    bool IsValid(std::string* why) const;
    bool operator==(const TCorrelationOptions&) const = default;
};

struct TCorrelationSummary {
    enum class State { NotRun, Made };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t kernelSide = 0;      // pixels
    uint64_t border = 0;         // zeroed border of the unnormalised frame, pixels
    bool summedDirectly = false;  // along rows and columns rather than through the FFT
    double noiseFactor = 0;      // noise of the unnormalised frame per unit of the frame's noise

    bool Made() const { return state == State::Made; }
};

// Correlation with a Gaussian super-object of the given blob sigma (kernelSideSigmas sigmas
// wide); the unnormalised frame gets a zeroed border of max(3, trunc(side x sigma)).
// noise: multiply by the frame's background noise to get the noise of the unnormalised
// frame. A sigma that is not positive (a header without one reads as -1) or options that
// are not valid throw VastrelException with code 5; plans are stored below
// files.planFolder when it is set, and the start and end go to files.log.
Matrix2D<double> GetCorrFrame(const TCorrelationOptions& options, const TRunFiles& files,
                              const Matrix2D<double>& frame, const double sigma, const double fill,
                              Matrix2D<double>& unnormalised, double& noise, TCorrelationSummary* summary = nullptr);
// The normalised frame as the segments read it: its greatest value (at least 0) over the
// cells within `half` of a cell, inside the frame. Held as the frame, or, where the
// correlation is summed directly (GetCorrFrames), computed at the cells asked for from the
// frame it was made of, to the bit what the normalised frame holds there, without a
// frame-sized array: that frame must then outlive it unchanged. Safe to read from several
// threads at once.
class TNormalisedCorr {
public:
    // What the direct sums need to make a cell again.
    struct Direct {
        const Matrix2D<double>* frame = nullptr;
        double fill = 0;
        std::vector<double> g, h;
        int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double invN = 0, meanA = 0, factor = 0;
        // Each row's largest value of the frame, as the sums read it (a largest 0 of either
        // sign).
        std::vector<double> rowLargest;
    };

    TNormalisedCorr() = default;
    static TNormalisedCorr Owning(Matrix2D<double> frame);
    // The frame must outlive the view.
    static TNormalisedCorr Viewing(const Matrix2D<double>& frame);
    static TNormalisedCorr Computed(Direct direct);

    double MaxAround(int64_t row, int64_t col, int64_t half) const;
    uint64_t rows() const;
    uint64_t cols() const;
    bool computed() const { return direct_.frame != nullptr; }
    // Whether it is computed from `frame`: the sums then found every value of it finite.
    bool computedFrom(const Matrix2D<double>& frame) const { return direct_.frame == &frame; }
    // Of a frame computed from: each of its rows' largest value (a largest 0 of either sign).
    const std::vector<double>& rowLargest() const { return direct_.rowLargest; }

private:
    Matrix2D<double> own_;
    const Matrix2D<double>* view_ = nullptr;
    Direct direct_;
};

// GetCorrFrame's two frames, the normalised one as a TNormalisedCorr computed at the
// cells asked for wherever the correlation is summed directly: a frame-sized array less.
TNormalisedCorr GetCorrFrames(const TCorrelationOptions& options, const TRunFiles& files,
                              const Matrix2D<double>& frame, double sigma, double fill,
                              Matrix2D<double>& unnormalised, double& noise, TCorrelationSummary* summary = nullptr);

// Frees the work arrays kept for the next correlation frame (the calling thread's and the
// helpers'): for a caller whose next arrays need the memory more. With keepSpectra the
// super-object's spectra stay (two fragment-sized arrays), for a caller whose next frame
// has the same super-object and size.
void ReleaseCorrFrameWork(bool keepSpectra = false);
// The width of that zeroed border for a frame of rows x cols.
uint64_t CorrFrameBorder(const TCorrelationOptions& options, double sigma, uint64_t rows, uint64_t cols);
// The same with a super-object of the caller's; blankBorder zeroes the border above.
// zeroFrequency is the first element of the super-object's spectrum. A super-object without
// pixels throws VastrelException with code 5.
Matrix2D<double> GetCorrFrame(const TCorrelationOptions& options, const TRunFiles& files,
                              const TParamNumericallyModel& superObject,
                              const Matrix2D<double>& frame, const double sigma,
                              const double fill, Matrix2D<double>& unnormalised, double& noise,
                              double& zeroFrequency, bool blankBorder);

// The correlation itself, in parts of about partSize pixels, with plans helped by the plan
// store below planFolder (empty: nothing on disk). inverseDeviation = 1 / sigma of the
// super-object's values; a super-object whose values do not vary gives 0 there, an
// all-zero normalised frame and (its deviations being 0) an all-zero unnormalised frame.
Matrix2D<double> fastCorr2big(const Matrix2D<double>& frame, TParamNumericallyModel superObject,
                              Matrix2D<double>& unnormalised, const double fill,
                              const int partSize, double& noise, double& zeroFrequency,
                              double& inverseDeviation, const std::string& planFolder);
// The same on complex fragments with plans made without the plan store, each
// intermediate in its own array: the plain form, slower, for comparison.
Matrix2D<double> fastCorr2big_test(const Matrix2D<double>& frame,
                                   TParamNumericallyModel superObject,
                                   Matrix2D<double>& unnormalised, const double fill,
                                   const int partSize, double& noise, double& zeroFrequency,
                                   double& inverseDeviation);

// Square Gaussian super-object: side trunc(sigma x factor), made odd; the cells of positive
// value, shifted so that the smallest x and y are 0, centre at the middle cell. Empty when
// no such square can be made (a sigma or a side that is not positive or not finite).
TParamNumericallyModel createGaussSuperObj2(const double sigma, const double factor);

// Sets the cells of every strobe [xmin, xmax) x [ymin, ymax) inside the frame to value.
void BlankByUser2(const std::vector<TStrobe>& strobes, double value, int cols, int rows,
                  double* data);

}  // namespace vastrelMath

// Conjugate spectra (Fy x Fx) of the mean-free super-object and of its mask (1/N on every
// pixel), both with the super-object's centre moved to the origin. `backward` is not used.
void calcConjSpektrSupObjAndMask(const TParamNumericallyModel& superObject, int Fx, int Fy,
                                 const fftw_plan& forward, const fftw_plan& backward,
                                 fftw_complex* superObjectSpectrum, fftw_complex* maskSpectrum);
// Population standard deviation of the super-object's values (NaN without pixels).
void calcNormSupObj(const TParamNumericallyModel& superObject, double& deviation);
// Fy x Fx grid of zeros with 1/N at every pixel of the super-object.
void createMask(const TParamNumericallyModel& superObject, int Fx, int Fy, fftw_complex* mask);
// Mean of the pixel values (NaN without pixels).
double meanA(const TParamNumericallyModel& superObject);
TParamNumericallyModel subtractionMeanA(TParamNumericallyModel superObject, double value);
