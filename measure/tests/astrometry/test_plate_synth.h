#pragma once
// Reference stars made from a known plate. Sky positions come from ERFA's tangent-plane
// routines, not from the code under test: a direct plate gives (xi, eta) of a frame
// position, eraTpsts turns them into RA, DE; for an inverse plate eraTpxes gives
// (xi, eta) of a sky position and the plate its frame position. The library's xi has
// its sign turned, so ERFA's xi is negated on the way in and out.
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "erfa.h"
#include "measure/astrometry/PlateModels.h"
#include "vastrel/records/Blob.h"

namespace platesynth {

inline constexpr double kDeg = 0.017453292519943295;
inline constexpr double kScale = 1.5 / 206264.80624709636;  // 1.5 arcseconds per pixel, radians

// Plate constants of count terms per list: a rotated linear scale plus higher terms
// that move a point at `radius` pixels by up to about `distortion` pixels each. offset
// is the constant term (c2) of both lists, radians.
struct Plate {
    std::vector<double> co1, co2;
};

inline Plate MakeDirectPlate(std::size_t count, unsigned seed, double radius = 1000, double distortion = 2,
                             double offset = 0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Plate p;
    p.co1.assign(count, 0);
    p.co2.assign(count, 0);
    const double rot = 0.3;
    p.co1[0] = kScale * std::cos(rot);
    p.co1[1] = -kScale * std::sin(rot);
    p.co2[0] = kScale * std::sin(rot) * 1.01;
    p.co2[1] = kScale * std::cos(rot) * 1.01;
    p.co1[2] = offset;
    p.co2[2] = -offset * 0.5;
    double t[21];
    for (std::size_t k = 3; k < count; ++k) {
        ReductionModelsNs::PlateTerms(count, radius, radius, t);
        const double degreeScale = kScale * distortion / std::fabs(t[k]);  // term k at the frame edge
        p.co1[k] = u(gen) * degreeScale;
        p.co2[k] = u(gen) * degreeScale;
    }
    return p;
}

// Inverse plate: pixels from (xi, eta) radians; higher terms move a point at `radius`
// radians by up to `distortion` pixels.
inline Plate MakeInversePlate(std::size_t count, unsigned seed, double radius, double distortion = 2,
                              double offset = 0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Plate p;
    p.co1.assign(count, 0);
    p.co2.assign(count, 0);
    const double rot = -0.2;
    p.co1[0] = std::cos(rot) / kScale;
    p.co1[1] = -std::sin(rot) / kScale;
    p.co2[0] = std::sin(rot) / kScale;
    p.co2[1] = std::cos(rot) / kScale * 0.99;
    p.co1[2] = offset;
    p.co2[2] = -offset * 0.5;
    double t[21];
    for (std::size_t k = 3; k < count; ++k) {
        ReductionModelsNs::PlateTerms(count, radius, radius, t);
        const double degreeScale = distortion / std::fabs(t[k]);
        p.co1[k] = u(gen) * degreeScale;
        p.co2[k] = u(gen) * degreeScale;
    }
    return p;
}

// The plate record of a plate about (ra0, de0) degrees: centre and constants only.
inline TPlateRec PlateRecord(const Plate& p, double ra0, double de0) {
    TPlateRec r;
    r.RA = ra0;
    r.DE = de0;
    r.CO1 = p.co1;
    r.CO2 = p.co2;
    return r;
}

// Stars at random centre-relative positions within +-half pixels, their sky positions
// through a direct plate about (ra0, de0) degrees.
inline std::vector<TStarsRec> StarsFromDirect(const Plate& p, double ra0, double de0, std::size_t n, double half,
                                              unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-half, half);
    std::vector<TStarsRec> stars(n);
    const std::size_t count = p.co1.size();
    for (auto& s : stars) {
        s.X = u(gen);
        s.Y = u(gen);
        const double xi = -ReductionModelsNs::PlateValue(count, p.co1.data(), s.X, s.Y);
        const double eta = ReductionModelsNs::PlateValue(count, p.co2.data(), s.X, s.Y);
        double a = 0, b = 0;
        eraTpsts(xi, eta, ra0 * kDeg, de0 * kDeg, &a, &b);
        s.RA = a / kDeg;
        s.DE = b / kDeg;
    }
    return stars;
}

// Stars at random sky positions within +-half radians of the tangent point, their frame
// positions through an inverse plate about (ra0, de0) degrees.
inline std::vector<TStarsRec> StarsFromInverse(const Plate& p, double ra0, double de0, std::size_t n, double half,
                                               unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-half, half);
    std::vector<TStarsRec> stars(n);
    const std::size_t count = p.co1.size();
    for (auto& s : stars) {
        double a = 0, b = 0;
        eraTpsts(u(gen), u(gen), ra0 * kDeg, de0 * kDeg, &a, &b);
        double xi = 0, eta = 0;
        eraTpxes(a, b, ra0 * kDeg, de0 * kDeg, &xi, &eta);
        s.RA = a / kDeg;
        s.DE = b / kDeg;
        s.X = ReductionModelsNs::PlateValue(count, p.co1.data(), -xi, eta);
        s.Y = ReductionModelsNs::PlateValue(count, p.co2.data(), -xi, eta);
    }
    return stars;
}

}  // namespace platesynth
