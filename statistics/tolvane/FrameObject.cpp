/*
 * Computes how far a measured object lies from its reference and turns lists of objects into
 * masks, columns of values and sorted orders. The range tests give one flag per object; such a
 * mask goes back with the same list to the statistic functions, which pick out the flagged values.
 * A mask matches its list by position, so a list has to be sorted before its masks are made, not
 * after. centerAngle is a stored result: calcCenterAngleModule has to run once the four
 * coordinates are set and before a selection or sort uses the angle.
 */
#include "FrameObject.h"

#include <algorithm>
#include <cmath>

namespace {

// 180 / pi: dividing degrees by it gives radians, multiplying radians by it gives degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

template <typename Test>
std::vector<bool> maskOf(const std::vector<frameObject>& objects, Test test) {
    std::vector<bool> mask(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) mask[i] = test(objects[i]);
    return mask;
}

template <typename Value>
std::vector<double> selected(const std::vector<frameObject>& objects, const std::vector<bool>& mask, Value value) {
    std::vector<double> out;
    out.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        if (mask.at(i)) out.push_back(value(objects[i]));
    // The reserve covers the case of every object being selected; a sparse mask leaves spare
    // capacity, which this asks the library to release.
    out.shrink_to_fit();
    return out;
}

// Each pointer is dereferenced without a test, so the list must hold no null. The result has one
// value per pointer, in the same order.
template <typename Value>
std::vector<double> each(const std::vector<const frameObject*>& objects, Value value) {
    std::vector<double> out;
    out.reserve(objects.size());
    for (const frameObject* o : objects) out.push_back(value(*o));
    return out;
}

// min <= v <= max; false for NaN.
bool within(double v, double min, double max) { return min <= v && v <= max; }

}  // namespace

frameObject::frameObject() = default;

frameObject::frameObject(double value) { initialize(value); }

frameObject::~frameObject() = default;

void frameObject::_setup() { *this = frameObject(); }

// Sets the twelve double fields alike, while frameIndex goes to 0 whatever the seed is.
void frameObject::initialize(double value) {
    x = y = time = raRef = decRef = ra = dec = centerAngle = magRef = mag = snr = fwhm = value;
    frameIndex = 0;
}

// The arcsine of the cross product of the two unit vectors: 0 to 90 degrees, negative
// when the measured position lies east of the reference.
void frameObject::calcCenterAngleModule() {
    const double a1 = ra / kDegreesPerRadian, d1 = dec / kDegreesPerRadian;
    const double a2 = raRef / kDegreesPerRadian, d2 = decRef / kDegreesPerRadian;
    const double ux = std::cos(d1) * std::cos(a1), uy = std::cos(d1) * std::sin(a1), uz = std::sin(d1);
    const double vx = std::cos(d2) * std::cos(a2), vy = std::cos(d2) * std::sin(a2), vz = std::sin(d2);
    // The three terms are the components of the cross product in another order and with the sign
    // turned, which leaves the length unchanged. The sign of cz does matter: it equals cos(dec) *
    // cos(decRef) * sin(ra - raRef), so it is positive for a measured position to the east, also
    // across 0/360 degrees.
    const double cx = ux * vz - uz * vx;
    const double cy = uz * vy - uy * vz;
    const double cz = uy * vx - ux * vy;
    // For small separations the sine keeps digits that a cosine close to 1 would lose.
    const double angle = std::asin(std::sqrt(cx * cx + cy * cy + cz * cz)) * kDegreesPerRadian;
    // On the equator, ra 10.001 against raRef 10 gives -0.001. With equal right ascensions cz is 0
    // up to rounding, and a zero keeps the angle positive.
    centerAngle = cz > 0 ? -angle : angle;
}

// The cosine of the measured declination shrinks the difference to its size on the sky: at dec 60
// a difference of 0.002 degrees counts as 0.001.
double frameObject::raResidual() const { return (ra - raRef) * std::cos(dec / kDegreesPerRadian); }

double frameObject::decResidual() const { return dec - decRef; }

double frameObject::magResidual() const { return mag - magRef; }

std::vector<double> frameObject::getRaDevStatistic(const std::vector<const frameObject*>& objects) {
    return each(objects, [](const frameObject& o) { return o.raResidual(); });
}

std::vector<double> frameObject::getDecDevStatistic(const std::vector<const frameObject*>& objects) {
    return each(objects, [](const frameObject& o) { return o.decResidual(); });
}

std::vector<double> frameObject::getMagDevStatistic(const std::vector<const frameObject*>& objects) {
    return each(objects, [](const frameObject& o) { return o.magResidual(); });
}

std::vector<double> frameObject::getRaDevStatistic(const std::vector<frameObject>& objects,
                                                   const std::vector<bool>& mask) {
    return selected(objects, mask, [](const frameObject& o) { return o.raResidual(); });
}

std::vector<double> frameObject::getDecDevStatistic(const std::vector<frameObject>& objects,
                                                    const std::vector<bool>& mask) {
    return selected(objects, mask, [](const frameObject& o) { return o.decResidual(); });
}

std::vector<double> frameObject::getMagDevStatistic(const std::vector<frameObject>& objects,
                                                    const std::vector<bool>& mask) {
    return selected(objects, mask, [](const frameObject& o) { return o.magResidual(); });
}

std::vector<double> frameObject::getCAMStatistic(const std::vector<frameObject>& objects,
                                                 const std::vector<bool>& mask) {
    return selected(objects, mask, [](const frameObject& o) { return o.centerAngle; });
}

std::vector<double> frameObject::getFWHMStatistic(const std::vector<frameObject>& objects,
                                                  const std::vector<bool>& mask) {
    return selected(objects, mask, [](const frameObject& o) { return o.fwhm; });
}

// With min above max no value can pass both tests, and the mask is false throughout.
std::vector<bool> frameObject::getFlages_XRange(const std::vector<frameObject>& objects, double min, double max) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.x, min, max); });
}

std::vector<bool> frameObject::getFlages_YRange(const std::vector<frameObject>& objects, double min, double max) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.y, min, max); });
}

std::vector<bool> frameObject::getFlages_XYSector(const std::vector<frameObject>& objects, double xMin,
                                                  double xMax, double yMin, double yMax) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.x, xMin, xMax) && within(o.y, yMin, yMax); });
}

std::vector<bool> frameObject::getFlages_TimeRange(const std::vector<frameObject>& objects, double min, double max) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.time, min, max); });
}

std::vector<bool> frameObject::getFlages_MagRange(const std::vector<frameObject>& objects, double min, double max) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.magRef, min, max); });
}

std::vector<bool> frameObject::getFlages_SnrRange(const std::vector<frameObject>& objects, double min, double max) {
    return maskOf(objects, [&](const frameObject& o) { return within(o.snr, min, max); });
}

std::vector<bool> frameObject::getFlages_RaDecSector(const std::vector<frameObject>& objects, double raMin,
                                                     double raMax, double decMin, double decMax) {
    return maskOf(objects, [&](const frameObject& o) {
        return within(o.raRef, raMin, raMax) && within(o.decRef, decMin, decMax);
    });
}

std::vector<bool> frameObject::getFlages_FrameIndex(const std::vector<frameObject>& objects, int index) {
    return maskOf(objects, [&](const frameObject& o) { return o.frameIndex == index; });
}

// True marks the objects that stay: with limit 0.01 an angle of -0.004 gives true and 0.02 gives
// false. A NaN angle compares false and is left out.
std::vector<bool> frameObject::getFlages_rejectByCAM(const std::vector<frameObject>& objects, double limit) {
    return maskOf(objects, [&](const frameObject& o) { return std::fabs(o.centerAngle) <= limit; });
}

// NaN keys go last, so that the order stays strict and the sort stays inside the list.
// Star series carry no times at all: equal times keep their frames in order, and the
// objects of one frame keep the order they came in.
void frameObject::sortByTime(std::vector<frameObject>& objects) {
    std::stable_sort(objects.begin(), objects.end(), [](const frameObject& a, const frameObject& b) {
        // When just one time is NaN, the other object goes first. With two NaN times both
        // comparisons below are false, and the frame index decides.
        if (std::isnan(b.time) != std::isnan(a.time)) return std::isnan(b.time);
        if (a.time < b.time) return true;
        if (b.time < a.time) return false;
        return a.frameIndex < b.frameIndex;
    });
}

void frameObject::sortByCenterAngelMod(std::vector<frameObject>& objects) {
    std::sort(objects.begin(), objects.end(), [](const frameObject& a, const frameObject& b) {
        const double ka = std::fabs(a.centerAngle), kb = std::fabs(b.centerAngle);
        // A NaN angle goes behind the numbers: if kb is NaN, a comes first unless it is NaN too,
        // and if only ka is NaN the comparison ka > kb is false. Objects with equal angles may end
        // up in either order, since this sort is not stable.
        return std::isnan(kb) ? !std::isnan(ka) : ka > kb;
    });
}
