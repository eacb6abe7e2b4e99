#pragma once
// Least-squares motion fit of a track: a linear motion in frame coordinates (pixels
// against time) and in sky coordinates (arcseconds against time), with the residuals,
// dispersions, criteria, position angle, sky speed and magnitude and shape statistics
// of the track in one result record. Fits of degenerate tracks (one point, equal
// times) give non-finite numbers rather than errors.
#include <vector>

#include "measure/astrometry/Lines.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/records/Blob.h"

// The residual block TTrackResid of a fit keeps its values in the members of the track
// header's record: these give them their meaning here.
inline double& ResidMeanX(TTrackResid& r) { return r.C1; }
inline double& ResidMeanY(TTrackResid& r) { return r.C2; }
inline double& ResidSigmaX(TTrackResid& r) { return r.C3; }
inline double& ResidSigmaY(TTrackResid& r) { return r.C4; }
inline std::vector<double>& ResidModelX(TTrackResid& r) { return r.L1; }
inline std::vector<double>& ResidModelY(TTrackResid& r) { return r.L2; }
inline std::vector<double>& ResidResidX(TTrackResid& r) { return r.L3; }  // observed - model
inline std::vector<double>& ResidResidY(TTrackResid& r) { return r.L4; }
inline double ResidMeanX(const TTrackResid& r) { return r.C1; }
inline double ResidMeanY(const TTrackResid& r) { return r.C2; }
inline double ResidSigmaX(const TTrackResid& r) { return r.C3; }
inline double ResidSigmaY(const TTrackResid& r) { return r.C4; }
inline const std::vector<double>& ResidModelX(const TTrackResid& r) { return r.L1; }
inline const std::vector<double>& ResidModelY(const TTrackResid& r) { return r.L2; }
inline const std::vector<double>& ResidResidX(const TTrackResid& r) { return r.L3; }
inline const std::vector<double>& ResidResidY(const TTrackResid& r) { return r.L4; }

// One linear motion X(t) = X0 + Vx t, Y(t) = Y0 + Vy t, t counted from t0 in the unit of
// the fit.
struct TVelosity {
    double t0 = 0;  // days
    double X0 = 0;
    double Y0 = 0;
    double Vx = 0;
    double Vy = 0;
    double V = 0;
    double pathLen = 0;
    TTrackResid resid;
};

// Motion fit of one track.
struct TMNK_Track {
    TVelosity pix;  // pixels; time unit the shortest interval of the track
    TVelosity sky;  // arcseconds and arcseconds per minute
    double DispX = 0;
    double DispY = 0;
    double DispXY = 0;
    double tVx = 0;
    double tVy = 0;
    double LymX = 0;
    double LymY = 0;
    double LymXY = 0;
    double m_m = 0;
    double m_rms = 0;
    double PA = 0;         // degrees, north through east
    double lineAngle = 0;  // degrees, 0..180
    double Angle_rms = 0;
    double Length_rms = 0;
    double statMax = 0;  // the caller's
    double statMean = 0;
    double statSko = 0;
    double SNRafitMean = 0;
    double SNRasegmMean = 0;
    double SNRpeakMean = 0;
    double AstrobMean = 0;
    double SNRafitMin = 0;
    double SNRasegmMin = 0;
    double SNRpeakMin = 0;
    double AstrobMin = 0;
    double corrMean = 0;
    double FindOrb = 999.0;  // arcseconds
};

namespace vastrelMath {

// Linear motion through (T, X, Y) from the point origin, t = (T[i] - T[origin]) / unit.
// Residual numbers and lists stay empty. Empty lists, lists of unequal length or an
// origin outside them give a zero motion.
TVelosity cMNKVxVy(const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& T, int origin,
                   double unit);
// Frame centres (right ascension, declination) against the frames' times.
TVelosity cMNKVxVy(const std::vector<THeadBlobs>& frames, double unit);
// X_bf, Y_bf of the blobs against their times.
TVelosity cMNKVxVy(const std::vector<TRecLabelPervichka_File>& blobs, double unit);
// The blobs of a branch of the interframe search.
TVelosity cMNKVxVy(const std::vector<std::vector<TVOBlob>>& frames, const TBranch& branch, int origin, double unit);

// Value lists of a track, each resized to the input length.
void BlobToArrs(const std::vector<TRecLabelPervichka_File>& blobs, std::vector<double>& X, std::vector<double>& Y,
                std::vector<double>& T, std::vector<double>& RA, std::vector<double>& DE, std::vector<double>& m,
                std::vector<double>& Angle, std::vector<double>& Length);
// Frame centres and times; m, Angle and Length 0.
void BlobToArrs(const std::vector<THeadBlobs>& frames, std::vector<double>& X, std::vector<double>& Y,
                std::vector<double>& T, std::vector<double>& RA, std::vector<double>& DE, std::vector<double>& m,
                std::vector<double>& Angle, std::vector<double>& Length);

// Motion fit of value lists into R (width and height of the frame). Points are taken in
// time order whatever order they come in, so residual and model lists follow time
// order. Right ascensions are taken along the short way from the first point, so a
// track across 0/360 keeps its true motion. Empty or unequal lists leave R unchanged.
// statMax, statMean, statSko, the SNR and Astrob statistics, corrMean and FindOrb are
// not touched.
void MNK_AKOb(const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& T,
              const std::vector<double>& RA, const std::vector<double>& DE, const std::vector<double>& m,
              const std::vector<double>& Angle, const std::vector<double>& Length, int width, int height,
              TMNK_Track& R);
// Motion fit of a track's blobs. refitOnBest: with 10 blobs or more, the statistics
// (DispX to FindOrb) are refitted on the blobs nearest the motion (at most 10, a quarter
// left out) while pix and sky stay those of all blobs. clipMagnitudes: m_rms leaves
// out the tenth of the magnitudes farthest from m_m.
void MNK_AKOb(const std::vector<TRecLabelPervichka_File>& blobs, int width, int height, TMNK_Track& R, bool refitOnBest,
              bool clipMagnitudes);

// Means and minima of SNRafit, SNRasegm, SNRpeak and Astrob, and the mean correlation
// weight (corrnorm of a blob outside a stroke, else 1); 0 for no blobs.
void cMeanMin(const std::vector<TRecLabelPervichka_File>& blobs, TMNK_Track& R);

// Motion fit of the blobs named by the last k entries of indices (all of them when k is
// negative or too large). No blobs give the defaults; an index naming a frame or blob
// the series does not hold throws std::out_of_range.
TMNK_Track pcAKOBLast(const std::vector<THeadBlobs>& frames, const std::vector<TIndFrBl>& indices, int k);

// Writes the fit into the motion columns of the track header of an object list.
void TrackHeaderFromMNK(const TMNK_Track& R, THeadTrVtor& header);

}  // namespace vastrelMath
