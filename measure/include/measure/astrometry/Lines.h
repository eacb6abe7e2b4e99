#pragma once
// Least-squares straight lines, the model values and residuals of a linear motion, and
// the criteria that judge a motion fit: mean square residuals, Student statistics of
// the speeds, Fisher-type ratios and Pearson correlations with time. Degenerate data
// give 0 or non-finite values, never an error.
#include <utility>
#include <vector>

#include "vastrel/formats/BinaryFiles.h"

struct TVelosity;  // measure/MotionFit.h

// Straight line y = a + b * x.
struct TMNKLine {
    double a = 0;
    double b = 0;
};

// A blob as the interframe search keeps it, frame by frame.
struct TVOBlob {
    float X = 0;  // pixels
    float Y = 0;
    double frameTime = 0;  // MJD
};

namespace vastrelMath {

// Both give the line of y on x; they differ only in the order of the arguments. A
// set of points with one abscissa gives (0, 0). The sums are taken about the means, so
// abscissae such as MJDs over a few minutes keep their slope.
TMNKLine cMNKLine2(const std::vector<double>& y, const std::vector<double>& x);
TMNKLine cMNKLine3(const std::vector<double>& x, const std::vector<double>& y);

// Mean square residual about the line of y on x; worst = first index of the largest
// absolute residual (0 when all vanish).
double cMNKvar(const std::vector<double>& x, const std::vector<double>& y, int& worst);

// Model values of the motion at every point, appended to modelA and modelB, and the
// RMS of (model - observed) along each axis. t = (T[i] - T[origin]) / unit.
void CalcDispSglag(const std::vector<double>& A, const std::vector<double>& B, const std::vector<double>& T,
                   double unit, const TVelosity& motion, int origin, std::vector<double>& modelA,
                   std::vector<double>& modelB, double& rmsA, double& rmsB);

// Appends A[i] - B[i] to out (observed first, so residuals are observed minus model).
void CalcArrNev(const std::vector<double>& A, const std::vector<double>& B, std::vector<double>& out);

// |speed / standard error of the slope| of both axes; 0 with fewer than three points
// or a vanishing error. DispX, DispY are mean square residuals, T times in days.
void cStudent(double Vx, double Vy, double DispX, double DispY, const std::vector<double>& T, double& tx, double& ty);

// Fisher-type ratios (2n - 4) * (S - RSS) / RSS of each axis and of both; nothing is
// written for n <= 1. SX, SY are sums of squared deviations about the mean.
void cFisher(int n, double DispX, double DispY, double SX, double SY, double& fx, double& fy, double& fxy);

// |Pearson correlation| of X and of Y with time; the means come from the caller.
void cPirson(const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& T, double meanX,
             double meanY, int origin, double& rx, double& ry);

// Mean square residuals (X, Y) of a branch's blobs about the motion; time origin is the
// first blob of frame originFrame. An empty branch gives (NaN, NaN). A frame or blob
// the frames do not hold throws std::out_of_range.
std::pair<double, double> CalcDisp(int originFrame, const TBranch& branch,
                                   const std::vector<std::vector<TVOBlob>>& frames, double unit,
                                   const TVelosity& motion);

// Sum of squared deviations from the mean, which is returned in mean (NaN for an
// empty list, whose sum is 0).
double CalcMathSuSqrNev(const std::vector<double>& v, double& mean);
void CalcMathSuSqrNev(const TBranch& branch, const std::vector<std::vector<TVOBlob>>& frames, double& meanX,
                      double& meanY, double& sumX, double& sumY);

// X, Y, T of the branch's blobs, the lists resized to the branch length.
void BranchToXYT(const std::vector<std::vector<TVOBlob>>& frames, const TBranch& branch, std::vector<double>& X,
                 std::vector<double>& Y, std::vector<double>& T);

}  // namespace vastrelMath
