// Frame objects: central angles against ERFA, residuals, masks with inclusive bounds
// and NaN, short masks, and the two sorts.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameObject.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills the four positions, in degrees, before calcCenterAngleModule reads them; the result in
// centerAngle does not follow later changes.
frameObject At(double ra, double dec, double raRef, double decRef) {
    frameObject o;
    o.ra = ra;
    o.dec = dec;
    o.raRef = raRef;
    o.decRef = decRef;
    o.calcCenterAngleModule();
    return o;
}

TEST(FrameObject, CentralAngleAgainstErfa) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> ra(0, 360), sinDec(-1, 1), step(-1, 1);
    int checked = 0;
    while (checked < 5000) {
        // The arcsine of a uniform value spreads the points evenly over the sphere; a uniform
        // declination would crowd them at the poles.
        const double a1 = ra(rng), d1 = std::asin(sinDec(rng)) * ERFA_DR2D;
        // Separations from a few milliarcseconds up to 80 degrees.
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-6, 1.9)(rng));
        // Dividing by the cosine keeps the step on the sky near scale: at declination 60 a step of
        // 1 becomes 2 degrees of Ra, again about 1 on the sky. The floor of 0.05 limits the
        // stretch to 20 times. The sum may leave the range 0 to 360.
        const double a2 = a1 + step(rng) * scale / std::max(0.05, std::cos(d1 * ERFA_DD2R));
        const double d2 = d1 + step(rng) * scale;
        if (d2 < -90 || d2 > 90) continue;
        const double sep = eraSeps(a1 * ERFA_DD2R, d1 * ERFA_DD2R, a2 * ERFA_DD2R, d2 * ERFA_DD2R) * ERFA_DR2D;
        // The module folds separations above 90 degrees, as the 120 degree examples below show, so
        // its size and that of eraSeps would part there. Stopping at 80 keeps a margin.
        if (sep > 80) continue;
        const frameObject o = At(a1, d1, a2, d2);
        ASSERT_NEAR(std::fabs(o.centerAngle), sep, 1e-9) << a1 << " " << d1 << " " << a2 << " " << d2;
        // East of the reference (greater Ra within half a turn) is negative.
        const double east = std::remainder(a1 - a2, 360.0);
        // The sign is left unchecked where Ra differs by almost nothing, since rounding decides it
        // there, and close to the poles. For 359.9995 against 0.0005 the remainder turns 359.999
        // into -0.001, so the object lies west and its angle must not be negative.
        if (std::fabs(east) > 1e-9 && std::fabs(d1) < 89 && std::fabs(d2) < 89) {
            EXPECT_EQ(o.centerAngle < 0, east > 0) << a1 << " " << a2;
        }
        ++checked;
    }
}

TEST(FrameObject, CentralAngleExamples) {
    EXPECT_EQ(At(10, 20, 10, 20).centerAngle, 0);
    EXPECT_NEAR(At(100.001, 0, 100, 0).centerAngle, -0.001, 1e-12);
    EXPECT_NEAR(At(99.999, 0, 100, 0).centerAngle, 0.001, 1e-12);
    EXPECT_NEAR(At(359.9995, 0, 0.0005, 0).centerAngle, 0.001, 1e-12);  // across 0h
    // The separation is 120 degrees, yet 60 is expected: past 90 degrees the size is 180 minus the
    // separation.
    EXPECT_NEAR(std::fabs(At(0, 0, 120, 0).centerAngle), 60, 1e-9);
    EXPECT_NEAR(std::fabs(At(10, 60, 10, -60).centerAngle), 60, 1e-9);
    // Due north: no Ra part, so the sign is whatever rounding leaves in the cross product.
    EXPECT_NEAR(std::fabs(At(50, 10.5, 50, 10).centerAngle), 0.5, 1e-12);
}

TEST(FrameObject, ConstructionAndResiduals) {
    frameObject zero;
    EXPECT_EQ(zero.fwhm, 0);
    EXPECT_EQ(zero.frameIndex, 0);
    frameObject five(5.0);
    EXPECT_EQ(five.fwhm, 5.0);
    EXPECT_EQ(five.x, 5.0);
    EXPECT_EQ(five.centerAngle, 5.0);
    EXPECT_EQ(five.frameIndex, 0);
    // A nonzero index is set before each reset, so the zero seen afterwards must come from _setup
    // and, further down, from initialize, whose argument goes to the time but not to the index.
    five.frameIndex = 3;
    five._setup();
    EXPECT_EQ(five.snr, 0);
    EXPECT_EQ(five.frameIndex, 0);
    five.frameIndex = 2;
    five.initialize(-1.5);
    EXPECT_EQ(five.time, -1.5);
    EXPECT_EQ(five.frameIndex, 0);

    frameObject o;
    o.ra = 10.002;
    o.raRef = 10.0;
    o.dec = 60.0;
    o.decRef = 59.999;
    o.mag = 12.5;
    o.magRef = 12.75;
    frameObject p = o;
    // With a declination of 0 the cosine is 1, so p keeps the whole Ra difference of 0.002, while
    // o at 60 degrees gives 0.002 * 0.5 = 0.001. The cosine of decRef, 59.999, would change that
    // by about 3e-8, which the 1e-12 tolerance tells apart.
    p.dec = 0;
    p.decRef = 0.001;
    const std::vector<const frameObject*> both{&o, &p};
    const auto ra = frameObject::getRaDevStatistic(both);
    ASSERT_EQ(ra.size(), 2u);
    EXPECT_NEAR(ra[0], 0.001, 1e-12);  // cos 60 of the measured declination
    EXPECT_NEAR(ra[1], 0.002, 1e-12);
    EXPECT_NEAR(frameObject::getDecDevStatistic(both)[0], 0.001, 1e-12);
    EXPECT_NEAR(frameObject::getDecDevStatistic(both)[1], -0.001, 1e-12);
    EXPECT_EQ(frameObject::getMagDevStatistic(both)[1], -0.25);
    const std::vector<frameObject> list{o, p, o};
    const auto masked = frameObject::getRaDevStatistic(list, {false, true, true});
    ASSERT_EQ(masked.size(), 2u);
    EXPECT_NEAR(masked[0], 0.002, 1e-12);
    EXPECT_NEAR(masked[1], 0.001, 1e-12);
    EXPECT_TRUE(frameObject::getRaDevStatistic(std::vector<frameObject>{}, {}).empty());
}

// Objects whose tested field takes the values below, under the bounds [1, 2].
TEST(FrameObject, MasksHaveInclusiveBoundsAndSkipNaN) {
    // Below, on the lower bound, between, on the upper bound, above, and NaN, which has to fail
    // though it compares as neither too small nor too large.
    const std::vector<double> values{0.5, 1.0, 1.5, 2.0, 2.5, kNaN};
    const std::vector<bool> inside{false, true, true, true, false, false};
    using Setter = void (*)(frameObject&, double);
    using Mask = std::vector<bool> (*)(const std::vector<frameObject>&);
    struct Case {
        std::string name;
        Setter set;
        Mask mask;
    };
    // In the sector cases the other coordinate equals both of its bounds, so it passes only
    // because they are inclusive. Setting ra or dec to 100, far outside, shows that the mask reads
    // the reference position.
    const Case cases[] = {
        {"x", [](frameObject& o, double v) { o.x = v; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_XRange(l, 1, 2); }},
        {"y", [](frameObject& o, double v) { o.y = v; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_YRange(l, 1, 2); }},
        {"time", [](frameObject& o, double v) { o.time = v; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_TimeRange(l, 1, 2); }},
        {"magRef", [](frameObject& o, double v) { o.magRef = v; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_MagRange(l, 1, 2); }},
        {"snr", [](frameObject& o, double v) { o.snr = v; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_SnrRange(l, 1, 2); }},
        {"x of sector", [](frameObject& o, double v) { o.x = v; o.y = 5; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_XYSector(l, 1, 2, 5, 5); }},
        {"y of sector", [](frameObject& o, double v) { o.y = v; o.x = 5; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_XYSector(l, 5, 5, 1, 2); }},
        {"raRef", [](frameObject& o, double v) { o.raRef = v; o.decRef = -3; o.ra = 100; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_RaDecSector(l, 1, 2, -3, -3); }},
        {"decRef", [](frameObject& o, double v) { o.decRef = v; o.raRef = 7; o.dec = 100; },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_RaDecSector(l, 7, 7, 1, 2); }},
        {"|centerAngle|", [](frameObject& o, double v) { o.centerAngle = -(v - 1); },
         [](const std::vector<frameObject>& l) { return frameObject::getFlages_rejectByCAM(l, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<frameObject> objects(values.size());
        for (size_t i = 0; i < values.size(); ++i) c.set(objects[i], values[i]);
        // This mask has a limit on the size, not a range. The setter stores -(v - 1), so 2.0 gives
        // -1, just on the limit, and 2.5 gives -1.5.
        if (c.name == "|centerAngle|") {
            // |v - 1| <= 1 holds for 0.5 to 2.0; 2.5 and NaN are rejected.
            EXPECT_EQ(c.mask(objects), (std::vector<bool>{true, true, true, true, false, false}));
        } else {
            EXPECT_EQ(c.mask(objects), inside);
        }
    }
    std::vector<frameObject> angles(3);
    angles[1].centerAngle = 1e-12;
    angles[2].centerAngle = -0.0;
    // A limit of 0 keeps exact zeros of either sign and drops even 1e-12.
    EXPECT_EQ(frameObject::getFlages_rejectByCAM(angles, 0), (std::vector<bool>{true, false, true}));
    std::vector<frameObject> frames(4);
    frames[1].frameIndex = 2;
    frames[3].frameIndex = 2;
    EXPECT_EQ(frameObject::getFlages_FrameIndex(frames, 2), (std::vector<bool>{false, true, false, true}));
    EXPECT_TRUE(frameObject::getFlages_XRange({}, 0, 1).empty());
}

TEST(FrameObject, ShortMaskThrowsLongMaskIsCut) {
    std::vector<frameObject> objects(3, frameObject(1.0));
    const std::vector<bool> shortMask{true, true};
    EXPECT_THROW(frameObject::getRaDevStatistic(objects, shortMask), std::out_of_range);
    EXPECT_THROW(frameObject::getDecDevStatistic(objects, shortMask), std::out_of_range);
    EXPECT_THROW(frameObject::getMagDevStatistic(objects, shortMask), std::out_of_range);
    EXPECT_THROW(frameObject::getCAMStatistic(objects, shortMask), std::out_of_range);
    EXPECT_THROW(frameObject::getFWHMStatistic(objects, shortMask), std::out_of_range);
    objects[2].fwhm = 4;
    // The two surplus flags are true but have no object, so only the third object's 4 comes back.
    EXPECT_EQ(frameObject::getFWHMStatistic(objects, {false, false, true, true, true}), std::vector<double>{4});
    EXPECT_EQ(frameObject::getCAMStatistic(objects, {true, false, false}), std::vector<double>{1});
}

TEST(FrameObject, Sorts) {
    std::vector<frameObject> objects(6);
    const double times[] = {3, 1, 2, kNaN, 0.5, 1};
    const double angles[] = {0.1, -3, 2, kNaN, -0.5, 0};
    for (size_t i = 0; i < 6; ++i) {
        objects[i].time = times[i];
        objects[i].centerAngle = angles[i];
    }
    frameObject::sortByTime(objects);
    std::vector<double> t;
    for (const auto& o : objects) t.push_back(o.time);
    EXPECT_EQ(std::vector<double>(t.begin(), t.begin() + 5), (std::vector<double>{0.5, 1, 1, 2, 3}));
    EXPECT_TRUE(std::isnan(t[5]));
    frameObject::sortByCenterAngelMod(objects);
    std::vector<double> a;
    for (const auto& o : objects) a.push_back(o.centerAngle);
    // The order is by falling absolute value, with the sign kept: 3, 2, 0.5, 0.1, 0.
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 5), (std::vector<double>{-3, 2, -0.5, 0.1, 0}));
    EXPECT_TRUE(std::isnan(a[5]));

    // Many NaN keys among others: the sorts stay within the list (checked by the
    // sanitizer builds) and put the numbers first, in order.
    std::mt19937 rng(3);
    std::vector<frameObject> many(5000);
    for (auto& o : many) {
        // About a third of the keys are NaN, and the rest repeat among 1000 whole numbers. A plain
        // less-than on such keys is no valid ordering for std::sort, whose behaviour is then
        // undefined.
        o.time = rng() % 3 == 0 ? kNaN : double(rng() % 1000);
        o.centerAngle = o.time;
    }
    frameObject::sortByTime(many);
    // One pass covers both rules: a number that follows a NaN fails, because NaN <= x is false,
    // and so does a number smaller than the one before it.
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_TRUE(std::isnan(many[i].time) || many[i - 1].time <= many[i].time) << i;
    // The keys are not negative, so the comparison below needs no absolute value.
    frameObject::sortByCenterAngelMod(many);
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_TRUE(std::isnan(many[i].centerAngle) || many[i - 1].centerAngle >= many[i].centerAngle) << i;
}

}  // namespace
