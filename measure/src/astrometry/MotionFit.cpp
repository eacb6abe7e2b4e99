/*
 * Fits a motion linear in time to a track, in pixels and on the sky, and derives the figures that
 * describe its quality. The overloads reduce frames, blobs or a branch to parallel lists, and the
 * MNK_AKOb that takes lists does the work: it sorts by time, fits both motions, fills their
 * residuals and then computes the test figures from these. The MNK_AKOb that takes blobs can add a
 * refit on the closest points and a clipped magnitude spread. Pixel velocities are per a unit
 * found from the times, sky velocities per kMinuteDays.
 */
#include "measure/astrometry/MotionFit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "measure/astrometry/TimeAngles.h"
#include "vastrel/numerics/SeriesMag.h"
#include "vastrel/numerics/Sort.h"
#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

// Earlier first; a time that is not a number goes last, so the order stays strict.
bool TimeBefore(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// Sorts its own copy, so the caller's list keeps its order; blobs of equal time stay in the order
// given.
std::vector<TRecLabelPervichka_File> InTimeOrder(std::vector<TRecLabelPervichka_File> blobs) {
    std::stable_sort(blobs.begin(), blobs.end(),
                     [](const auto& a, const auto& b) { return TimeBefore(BlobTime(a), BlobTime(b)); });
    return blobs;
}

// order[k] is the old index of the value that moves to place k: {5, 7, 9} with order {2, 0, 1}
// becomes {9, 5, 7}.
void Permute(std::vector<double>& v, const std::vector<size_t>& order) {
    std::vector<double> out(order.size());
    for (size_t k = 0; k < order.size(); ++k) out[k] = v[order[k]];
    v.swap(out);
}

// Population spread about the mean.
double Spread(const std::vector<double>& v, double mean) {
    if (v.empty()) return 0;
    double s = 0;
    for (double x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size()));
}

// sqrt(mean of squares - square of mean), taken about the first value so that equal
// values give exactly 0 and rounding never gives a negative variance.
double SpreadOfSquares(const std::vector<double>& v) {
    if (v.empty()) return 0;
    const double ref = v[0];
    double s = 0, s2 = 0;
    for (double x : v) {
        s += x - ref;
        s2 += (x - ref) * (x - ref);
    }
    const double n = static_cast<double>(v.size());
    // A magnitude that is not a number must show, not vanish into a spread of 0.
    const double var = s2 / n - (s / n) * (s / n);
    return std::sqrt(var < 0 ? 0.0 : var);
}

// The total scatter about the mean, not divided by the count, in the form cFisher expects for SX
// and SY.
double SumSquaredDeviations(const std::vector<double>& v) {
    if (v.empty()) return 0;
    const double mean = CalculateAverage(v);
    double s = 0;
    for (double x : v) s += (x - mean) * (x - mean);
    return s;
}

TVelosity FreshMotion(double t0) {
    TVelosity v;
    v.t0 = t0;
    return v;
}

void FitList(const std::vector<TRecLabelPervichka_File>& blobs, int width, int height, TMNK_Track& R) {
    std::vector<double> X, Y, T, RA, DE, m, Angle, Length;
    BlobToArrs(blobs, X, Y, T, RA, DE, m, Angle, Length);
    MNK_AKOb(X, Y, T, RA, DE, m, Angle, Length, width, height, R);
}

}  // namespace

// Solves the normal equations of two lines that share their times. For t = 0, 1, 2 and X = 1, 3,
// 5: St = 3, Sx = 9, Stt = 5, Stx = 13, D = -6, so Vx = (27 - 39) / -6 = 2 and X0 = (9 - 6) / 3 =
// 1. Empty lists, lists of different length or an origin outside them give a default motion.
TVelosity cMNKVxVy(const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& T, int origin,
                   double unit) {
    const size_t n = X.size();
    if (n == 0 || Y.size() != n || T.size() != n || origin < 0 || static_cast<size_t>(origin) >= n) return {};
    TVelosity v = FreshMotion(T[static_cast<size_t>(origin)]);
    double St = 0, Sx = 0, Sy = 0, Stt = 0, Stx = 0, Sty = 0;
    for (size_t i = 0; i < n; ++i) {
        // Counting from the origin keeps the sums small for large dates, and makes X0 and Y0 the
        // fitted position at t0.
        const double t = (T[i] - v.t0) / unit;
        St += t;
        Sx += X[i];
        Sy += Y[i];
        Stt += t * t;
        Stx += t * X[i];
        Sty += t * Y[i];
    }
    const double dn = static_cast<double>(n);
    // D is 0 for a single point or for equal times; the velocities and X0, Y0 then come out as
    // NaN, and nothing is thrown.
    const double D = St * St - dn * Stt;
    v.Vx = (St * Sx - dn * Stx) / D;
    v.Vy = (St * Sy - dn * Sty) / D;
    v.X0 = (Sx - v.Vx * St) / dn;
    v.Y0 = (Sy - v.Vy * St) / dn;
    v.V = std::sqrt(v.Vx * v.Vx + v.Vy * v.Vy);
    return v;
}

// Fits the coordinates of the frame heads as they stand, so Vx and Vy are changes of Head.RA and
// Head.DE per unit, counted from the first frame.
TVelosity cMNKVxVy(const std::vector<THeadBlobs>& frames, double unit) {
    std::vector<double> X, Y, T;
    for (const auto& f : frames) {
        X.push_back(f.Head.RA);
        Y.push_back(f.Head.DE);
        T.push_back(HeadTime(f.Head));
    }
    return cMNKVxVy(X, Y, T, 0, unit);
}

TVelosity cMNKVxVy(const std::vector<TRecLabelPervichka_File>& blobs, double unit) {
    std::vector<double> X, Y, T;
    for (const auto& b : blobs) {
        X.push_back(b.X_bf);
        Y.push_back(b.Y_bf);
        T.push_back(BlobTime(b));
    }
    return cMNKVxVy(X, Y, T, 0, unit);
}

// origin counts entries of the branch here, unlike the originFrame of CalcDisp, which is an index
// into frames.
TVelosity cMNKVxVy(const std::vector<std::vector<TVOBlob>>& frames, const TBranch& branch, int origin, double unit) {
    std::vector<double> X, Y, T;
    BranchToXYT(frames, branch, X, Y, T);
    return cMNKVxVy(X, Y, T, origin, unit);
}

// Entry i of all eight lists describes blob i. The lists must be eight different objects, since
// each is resized and filled on its own.
void BlobToArrs(const std::vector<TRecLabelPervichka_File>& blobs, std::vector<double>& X, std::vector<double>& Y,
                std::vector<double>& T, std::vector<double>& RA, std::vector<double>& DE, std::vector<double>& m,
                std::vector<double>& Angle, std::vector<double>& Length) {
    const size_t n = blobs.size();
    for (auto* v : {&X, &Y, &T, &RA, &DE, &m, &Angle, &Length}) v->resize(n);
    for (size_t i = 0; i < n; ++i) {
        const auto& b = blobs[i];
        X[i] = b.X_bf;
        Y[i] = b.Y_bf;
        T[i] = BlobTime(b);
        RA[i] = b.RA;
        DE[i] = b.DE;
        m[i] = b.m;
        Angle[i] = b.Angle;
        Length[i] = b.Length;
    }
}

void BlobToArrs(const std::vector<THeadBlobs>& frames, std::vector<double>& X, std::vector<double>& Y,
                std::vector<double>& T, std::vector<double>& RA, std::vector<double>& DE, std::vector<double>& m,
                std::vector<double>& Angle, std::vector<double>& Length) {
    const size_t n = frames.size();
    // A head supplies only position and time, so m, Angle and Length must be set to 0 here; a
    // resize would let old values survive.
    for (auto* v : {&X, &Y, &T, &RA, &DE, &m, &Angle, &Length}) v->assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const TFitHead& h = frames[i].Head;
        X[i] = RA[i] = h.RA;
        Y[i] = DE[i] = h.DE;
        T[i] = HeadTime(h);
    }
}

void MNK_AKOb(const std::vector<double>& X0, const std::vector<double>& Y0, const std::vector<double>& T0,
              const std::vector<double>& RA0, const std::vector<double>& DE0, const std::vector<double>& m0,
              const std::vector<double>& Angle0, const std::vector<double>& Length0, int width, int height,
              TMNK_Track& R) {
    const size_t n = X0.size();
    if (n == 0) return;
    // Lists of unequal length leave R untouched, just as empty ones do.
    for (const auto* v : {&Y0, &T0, &RA0, &DE0, &m0, &Angle0, &Length0})
        if (v->size() != n) return;

    std::vector<double> X(X0), Y(Y0), T(T0), RA(RA0), DE(DE0), m(m0), Angle(Angle0), Length(Length0);
    // Points out of time order would make the time unit negative and the first and last
    // points not the ends of the track.
    std::vector<size_t> order(n);
    // The sort moves only indices, so the comparison can go on reading T in its old order until
    // Permute runs.
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return TimeBefore(T[a], T[b]); });
    // The sort is stable, so points already in time order leave the indices ascending and nothing
    // needs to move.
    if (!std::is_sorted(order.begin(), order.end()))
        for (auto* v : {&X, &Y, &T, &RA, &DE, &m, &Angle, &Length}) Permute(*v, order);

    // Right ascensions in 0..360, each then taken the short way from the first point, so
    // that a track across 0/360 moves by its true amount.
    std::vector<double> ra(RA);
    CheckRA3602(ra);
    for (size_t i = 1; i < n; ++i) {
        // From 359.9 to 0.1 the difference is -359.8, which rounds to -1 turn, so the second
        // becomes 360.1 and the track moves by 0.2 degrees.
        const double turns = std::nearbyint((ra[i] - ra[0]) / 360.0);
        if (turns != 0 && std::isfinite(turns)) ra[i] -= 360.0 * turns;
    }
    // Degrees become arc seconds. No cosine of the declination enters, so sky.Vx is the rate of
    // the coordinate itself, not of the distance on the sky.
    std::vector<double> raSec(n), deSec(n);
    for (size_t i = 0; i < n; ++i) {
        raSec[i] = ra[i] * 3600;
        deSec[i] = DE[i] * 3600;
    }
    const size_t last = n - 1;

    // Needs T in time order. cStudent works out the same unit from the same T, so a change here
    // must be made there too.
    const double unit = CalcGlobMin_dtime3(T) / 1440;
    // The assignment replaces all that pix held, its residual lists included. CalcDispSglag and
    // CalcArrNev append, so a reused R would otherwise keep the points of the earlier fit.
    R.pix = cMNKVxVy(X, Y, T, 0, unit);
    R.pix.pathLen = std::sqrt((X[0] - X[last]) * (X[0] - X[last]) + (Y[0] - Y[last]) * (Y[0] - Y[last]));
    R.sky = cMNKVxVy(raSec, deSec, T, 0, kMinuteDays);

    TTrackResid& sr = R.sky.resid;
    // Called for the model lists; the two spreads it writes are replaced below by the spread of
    // the residuals about their own mean. The unit must be the one sky was fitted with.
    CalcDispSglag(raSec, deSec, T, kMinuteDays, R.sky, 0, ResidModelX(sr), ResidModelY(sr), ResidSigmaX(sr),
                  ResidSigmaY(sr));
    CalcArrNev(raSec, ResidModelX(sr), ResidResidX(sr));
    CalcArrNev(deSec, ResidModelY(sr), ResidResidY(sr));
    ResidMeanX(sr) = CalculateAverage(ResidResidX(sr));
    ResidSigmaX(sr) = Spread(ResidResidX(sr), ResidMeanX(sr));
    ResidMeanY(sr) = CalculateAverage(ResidResidY(sr));
    ResidSigmaY(sr) = Spread(ResidResidY(sr), ResidMeanY(sr));

    R.Angle_rms = Spread(Angle, CalculateAverage(Angle));
    R.Length_rms = Spread(Length, CalculateAverage(Length));
    R.m_m = CalculateAverage(m);
    R.m_rms = Spread(m, R.m_m);

    R.lineAngle = cAngleBetweenPoints(X[0], Y[0], X[last], Y[last], width, height);
    // The motion at the first position, along the great circle to the last: a track near
    // a pole turns far from the flat sky's direction and speed.
    R.PA = GreatCirclePA(ra[0], DE[0], ra[last], DE[last]);
    // Overwrites the V that cMNKVxVy formed from Vx and Vy, so sky.V is not the root of their
    // squares.
    R.sky.V = GreatCircleVelo(T[0], ra[0], DE[0], T[last], ra[last], DE[last]);

    TTrackResid& pr = R.pix.resid;
    CalcDispSglag(X, Y, T, unit, R.pix, 0, ResidModelX(pr), ResidModelY(pr), ResidSigmaX(pr), ResidSigmaY(pr));
    CalcArrNev(X, ResidModelX(pr), ResidResidX(pr));
    CalcArrNev(Y, ResidModelY(pr), ResidResidY(pr));

    // The pixel spreads are still the root mean squares from CalcDispSglag; squaring them gives
    // the mean squared residuals that cStudent and cFisher take.
    R.DispX = ResidSigmaX(pr) * ResidSigmaX(pr);
    R.DispY = ResidSigmaY(pr) * ResidSigmaY(pr);
    R.DispXY = R.DispX + R.DispY;

    const double SX = SumSquaredDeviations(X);
    const double SY = SumSquaredDeviations(Y);
    cStudent(R.pix.Vx, R.pix.Vy, R.DispX, R.DispY, T, R.tVx, R.tVy);
    if (n > 1) cFisher(static_cast<int>(n), R.DispX, R.DispY, SX, SY, R.LymX, R.LymY, R.LymXY);
}

// Fits all blobs first; the two flags then replace parts of that result. An empty input leaves R
// as it was.
void MNK_AKOb(const std::vector<TRecLabelPervichka_File>& input, int width, int height, TMNK_Track& R, bool refitOnBest,
              bool clipMagnitudes) {
    if (input.empty()) return;
    // The list fit sorts by the same rule, so it finds these blobs already in order and residual i
    // belongs to blobs[i]. The refit below relies on that.
    const std::vector<TRecLabelPervichka_File> blobs = InTimeOrder(input);
    const size_t n = blobs.size();
    FitList(blobs, width, height, R);

    if (refitOnBest && n >= 10) {
        const auto& rx = ResidResidX(R.pix.resid);
        const auto& ry = ResidResidY(R.pix.resid);
        std::vector<double> d(n);
        for (size_t i = 0; i < n; ++i) d[i] = std::sqrt(rx[i] * rx[i] + ry[i] * ry[i]);
        std::vector<size_t> order;
        vastrelUtils::QuickSort(d, order);
        // Drops the worst quarter and keeps at most ten: 10 points keep 8, 12 keep 9, and from 13
        // on it is 10.
        const size_t keep = std::min(n - n / 4, size_t{10});
        std::vector<TRecLabelPervichka_File> best;
        for (size_t k = 0; k < keep; ++k) best.push_back(blobs[order[k]]);
        best = InTimeOrder(best);

        TMNK_Track refit;
        FitList(best, width, height, refit);
        // The motions fitted to all points are set aside before R is overwritten and put back
        // after. The other fitted figures, such as DispX, tVx, PA and m_m, come from the closest
        // points only.
        const TVelosity pix = std::move(R.pix);
        const TVelosity sky = std::move(R.sky);
        R = std::move(refit);
        R.pix = pix;
        R.sky = sky;
        // The list fit does not set the SNR, Astrob and corr figures, so the refit brought none.
        // They are taken over all blobs, not only the closest.
        cMeanMin(blobs, R);
    }

    if (clipMagnitudes) {
        std::vector<double> m(n);
        for (size_t i = 0; i < n; ++i) m[i] = blobs[i].m;
        // Leaves out the tenth of the points farthest from the mean magnitude: 25 points lose 2,
        // fewer than 10 lose none. After a refit, R.m_m is the mean of the closest points, though
        // all n are ranked against it.
        const size_t c = n / 10;
        std::vector<double> d(n);
        for (size_t i = 0; i < n; ++i) d[i] = std::fabs(R.m_m - m[i]);
        std::vector<size_t> order;
        vastrelUtils::QuickSort(d, order);
        std::vector<double> taken;
        for (size_t k = 0; k + c < n; ++k) taken.push_back(m[order[k]]);
        // Only the spread is replaced; R.m_m still counts the points left out here.
        R.m_rms = SpreadOfSquares(taken);
    }
}

void cMeanMin(const std::vector<TRecLabelPervichka_File>& blobs, TMNK_Track& R) {
    std::vector<double> fit, segm, peak, astrob, corr;
    for (const auto& b : blobs) {
        fit.push_back(b.SNRafit);
        segm.push_back(b.SNRasegm);
        peak.push_back(b.SNRpeak);
        astrob.push_back(b.Astrob);
        // Only a blob with id_stroke -1 brings its own corrnorm; the others count as 1. One blob
        // of each kind, the first with 0.5, gives a mean of 0.75.
        corr.push_back(b.id_stroke == -1 ? b.corrnorm : 1.0);
    }
    R.SNRafitMean = CalculateAverage(fit);
    R.SNRasegmMean = CalculateAverage(segm);
    R.SNRpeakMean = CalculateAverage(peak);
    R.AstrobMean = CalculateAverage(astrob);
    R.SNRafitMin = FindMin(fit);
    R.SNRasegmMin = FindMin(segm);
    R.SNRpeakMin = FindMin(peak);
    R.AstrobMin = FindMin(astrob);
    R.corrMean = CalculateAverage(corr);
}

// Fits the last k entries of indices. A negative k, or one larger than the list, takes them all; k
// = 0 or no frames gives a default result.
TMNK_Track pcAKOBLast(const std::vector<THeadBlobs>& frames, const std::vector<TIndFrBl>& indices, int k) {
    TMNK_Track R;
    const size_t count = (k >= 0 && static_cast<size_t>(k) <= indices.size()) ? static_cast<size_t>(k) : indices.size();
    if (frames.empty() || count == 0) return R;
    std::vector<TRecLabelPervichka_File> blobs;
    // With 10 indices and a count of 3 this runs over entries 7, 8 and 9.
    for (size_t i = indices.size() - count; i < indices.size(); ++i) {
        const TIndFrBl& e = indices[i];
        blobs.push_back(frames.at(static_cast<size_t>(e.FrameIndex)).Blobs.at(static_cast<size_t>(e.BlobIndex)));
    }
    // The image size of the first frame stands for all frames, even if the entries taken come from
    // later ones.
    MNK_AKOb(blobs, frames[0].Head.NAXIS1, frames[0].Head.NAXIS2, R, false, false);
    return R;
}

// Position, Vx and Vy come from the pixel fit, while V_ra, V_de and V come from the sky fit, so V
// is the great circle speed and not the length of (Vx, Vy). The Student values tVx and tVy are not
// carried over.
void TrackHeaderFromMNK(const TMNK_Track& R, THeadTrVtor& header) {
    header.X0 = R.pix.X0;
    header.Y0 = R.pix.Y0;
    header.Vx = R.pix.Vx;
    header.Vy = R.pix.Vy;
    header.V_ra() = R.sky.Vx;
    header.V_de() = R.sky.Vy;
    header.V() = R.sky.V;
    header.DispX() = R.DispX;
    header.DispY() = R.DispY;
    header.DispXY() = R.DispXY;
    header.LymX() = R.LymX;
    header.LymY() = R.LymY;
    header.LymXY = R.LymXY;
    header.m_m = R.m_m;
    header.m_rms = R.m_rms;
    header.PA = R.PA;
    header.Angle_rms = R.Angle_rms;
    header.Length_rms = R.Length_rms;
    header.FindOrb = R.FindOrb;
}

}  // namespace vastrelMath
