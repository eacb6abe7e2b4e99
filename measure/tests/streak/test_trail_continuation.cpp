// A faint trail that the detection broke into pieces: the light past a fitted segment's
// ends tells a piece of a trail from the whole of it (and from a star further out, or the
// blurred end of a bright trail), and the streak fit driver follows a piece along the
// trail's axis to its ends, across the point contours the rest of the trail fell into.
// Frames from the synthetic frame writer, written to FITS with noise of a fixed seed and
// read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../src/streak/StreakContinuation.h"
#include "../../src/streak/StreakContours.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/streak/StreakFit.h"
#include "test_streak_support.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/records/Porogs.h"

using namespace streaktest;

namespace {

constexpr double kSigma = 1.5;
constexpr double kXc = 128.37, kYc = 127.62;

struct Frame {
    Matrix2D<double> pixels;
    double noise = 0, mean = 0;
};

Frame Written(const orvextest::SynthFrame& f) {
    orvextest::TempDir dir;
    const std::string path = dir.file("trail.fits");
    Frame out;
    if (orvextest::WriteSyntheticFrame(path, f) != 0) return out;
    out.pixels = orvextest::ReadImageDirect(path);
    Matrix2D<bool> mask(out.pixels.rows, out.pixels.cols);
    vastrelMath::CalcStaticFit(out.pixels, mask, out.noise, out.mean, TFitt{}.StatThresh);
    return out;
}

// The part of a trail from fraction a to fraction b of its length.
orvextest::SynthTrail Part(const orvextest::SynthTrail& t, double a, double b) {
    orvextest::SynthTrail p = t;
    p.x1 = t.x1 + a * (t.x2 - t.x1);
    p.y1 = t.y1 + a * (t.y2 - t.y1);
    p.x2 = t.x1 + b * (t.x2 - t.x1);
    p.y2 = t.y1 + b * (t.y2 - t.y1);
    p.flux = t.flux * (b - a);
    return p;
}

// The fit record of a segment lying on that part, with the part's flux.
NeosKeltranaAnalytic::TfunkkoefBlurr SegmentOn(const orvextest::SynthTrail& p) {
    NeosKeltranaAnalytic::TfunkkoefBlurr f;
    f.X = (p.x1 + p.x2) / 2;
    f.Y = (p.y1 + p.y2) / 2;
    f.Angle = std::atan2(p.y2 - p.y1, p.x2 - p.x1) * 180 / kPi;
    f.Length = std::hypot(p.x2 - p.x1, p.y2 - p.y1);
    f.A = p.flux;
    f.Sigma = kSigma;
    return f;
}

struct PastCase {
    const char* name;
    double peak;             // the trail's peak in noise levels
    double from, to;         // the fitted part of the trail, fractions of its length
    double starAt;           // a star this far past the trail's far end, pixels; 0 for none
    bool firstGoesOn, secondGoesOn;
};

class PastEnds : public ::testing::TestWithParam<PastCase> {};

TEST_P(PastEnds, LightPastTheEndsTellsAPieceFromTheWhole) {
    const PastCase c = GetParam();
    orvextest::SynthFrame f;
    f.seed = 9001;
    const double angle = 31;
    const orvextest::SynthTrail trail = Trail(kXc, kYc, 60, angle, kSigma, c.peak, f.noise);
    f.trails.push_back(trail);
    if (c.starAt > 0) {
        const double ca = std::cos(angle / 180 * kPi), sa = std::sin(angle / 180 * kPi);
        // As bright on its peak as the trail is three times over.
        f.stars.push_back({trail.x2 + c.starAt * ca, trail.y2 + c.starAt * sa,
                           3 * c.peak * f.noise * 2 * kPi * kSigma * kSigma, kSigma});
    }
    const Frame frame = Written(f);
    ASSERT_EQ(frame.pixels.rows, 256u);
    const streakfit::PastEnds past = streakfit::LightPastEnds(SegmentOn(Part(trail, c.from, c.to)), frame.pixels,
                                                              frame.mean, frame.noise, kSigma);
    EXPECT_EQ(past.snr[0] >= streakfit::kGoesOn, c.firstGoesOn) << past.snr[0];
    EXPECT_EQ(past.snr[1] >= streakfit::kGoesOn, c.secondGoesOn) << past.snr[1];
    EXPECT_EQ(streakfit::GoesOn(past), c.firstGoesOn || c.secondGoesOn);
    // A trail going on past an end is seen to go on for a good part of what is left.
    const double left[2] = {c.from * 60, (1 - c.to) * 60};
    for (int end = 0; end < 2; ++end)
        if (past.snr[size_t(end)] >= streakfit::kGoesOn) {
            EXPECT_GT(past.stretch[size_t(end)], 0.4 * left[end]);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Trails, PastEnds,
    ::testing::Values(PastCase{"whole_faint_trail", 1.5, 0, 1, 0, false, false},
                      PastCase{"whole_bright_trail", 30, 0, 1, 0, false, false},
                      PastCase{"first_quarter", 1.5, 0, 0.25, 0, false, true},
                      PastCase{"last_third", 1.5, 0.67, 1, 0, true, false},
                      PastCase{"middle", 1.5, 0.35, 0.65, 0, true, true},
                      PastCase{"star_well_past_the_end", 1.5, 0, 1, 30, false, false}),
    [](const ::testing::TestParamInfo<PastCase>& i) { return std::string(i.param.name); });

// The driver on a trail whose streak contour holds only a piece of it, the rest of the
// trail in point contours with sky between, wider than the trail as contours grown on the
// correlation frame are (the join of pieces lying on the line does not take them, and the
// band past the ends leaves their pixels out): the result measures the whole trail.
struct DriverCase {
    const char* name;
    double peak;      // the trail's peak in noise levels
    double from, to;  // the streak contour's part of the trail
    std::vector<double> points;  // fractions of the trail where point contours lie
};

class FollowedPieces : public ::testing::TestWithParam<DriverCase> {};

TEST_P(FollowedPieces, DriverMeasuresTheWholeTrail) {
    const DriverCase c = GetParam();
    orvextest::SynthFrame f;
    f.seed = 5150;
    const double length = 60, angle = 124;
    const orvextest::SynthTrail trail = Trail(kXc, kYc, length, angle, kSigma, c.peak, f.noise);
    f.trails.push_back(trail);
    const Frame frame = Written(f);
    ASSERT_EQ(frame.pixels.rows, 256u);
    std::vector<TObjKontur> contours = {TrailContour(frame.pixels, Part(trail, c.from, c.to), 2.5 * kSigma)};
    for (double at : c.points)
        contours.push_back(DiscContour(frame.pixels, int(std::lround(trail.x1 + at * (trail.x2 - trail.x1))),
                                       int(std::lround(trail.y1 + at * (trail.y2 - trail.y1))), 6));
    const NeosKeltranaAnalytic::TStreakFitOptions settings{};
    Matrix2D<bool> mask(frame.pixels.rows, frame.pixels.cols);
    std::vector<VihodExt> results(contours.size(), Sentinel());
    NeosKeltranaAnalytic::fitting_neos_corr(settings, {}, contours, frame.pixels, mask, frame.noise, frame.mean, kSigma,
                                            results);
    const VihodExt& r = results[0];
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_EQ(r.Model, prLong);
    EXPECT_NEAR(r.Length / length, 1.0, 0.1);
    EXPECT_LT(std::hypot(r.X - kXc, r.Y - kYc), 3.0) << r.X << " " << r.Y;
    EXPECT_LT(AngleGap(r.Angle, angle), 3.0) << r.Angle;
    // The point contours are left to the point fit.
    for (size_t j = 1; j < results.size(); ++j) EXPECT_EQ(results[j].X, -777);
}

INSTANTIATE_TEST_SUITE_P(
    Trails, FollowedPieces,
    ::testing::Values(DriverCase{"whole", 1.0, 0, 1, {}},
                      DriverCase{"first_fifth_points_further", 1.0, 0, 0.2, {0.45, 0.62, 0.9}},
                      DriverCase{"middle_points_both_sides", 1.0, 0.4, 0.6, {0.1, 0.25, 0.8}},
                      DriverCase{"last_quarter_no_points", 1.0, 0.75, 1, {}},
                      DriverCase{"brighter_first_fifth", 1.5, 0, 0.2, {0.45, 0.62, 0.9}}),
    [](const ::testing::TestParamInfo<DriverCase>& i) { return std::string(i.param.name); });

// A faint trail whose streak contour held 60 % of it, fitted a few degrees off the trail's
// axis: over the rest of the trail that moves it off the band read past the end, so the
// fitted axis and the axes turned about the centre show too little; turned about the end,
// it shows the trail going on and the driver follows it. A whole trail fitted as far off
// is left as it is.
struct OffAxisCase {
    double peak;    // the trail's peak in noise levels
    double off;     // degrees between the fitted axis and the trail's
    unsigned seed;  // of the frame's noise
    double to;      // the fitted part of the trail, from its start
};

class OffAxisPieces : public ::testing::TestWithParam<OffAxisCase> {};

TEST_P(OffAxisPieces, FollowedAboutTheEndThatGoesOn) {
    const OffAxisCase c = GetParam();
    orvextest::SynthFrame f;
    f.seed = c.seed;
    const double length = 60, angle = 31;
    const orvextest::SynthTrail trail = Trail(kXc, kYc, length, angle, kSigma, c.peak, f.noise);
    f.trails.push_back(trail);
    const Frame frame = Written(f);
    ASSERT_EQ(frame.pixels.rows, 256u);
    const orvextest::SynthTrail piece = Part(trail, 0, c.to);
    NeosKeltranaAnalytic::TfunkkoefBlurr fit = SegmentOn(piece);
    fit.Angle += c.off;
    // The fitted axis alone does not show the rest.
    ASSERT_FALSE(streakfit::GoesOn(streakfit::LightPastEnds(fit, frame.pixels, frame.mean, frame.noise, kSigma)));
    const NeosKeltranaAnalytic::TStreakFitOptions settings{};
    Matrix2D<bool> mask(frame.pixels.rows, frame.pixels.cols);
    std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> fits = {fit};
    const bool part = streakfit::FollowTrail(
        settings, TrailContour(frame.pixels, piece, 2.5 * kSigma), fits,
        [](double, double, double, double) { return std::vector<const std::vector<pixel>*>{}; }, 0, frame.pixels,
        mask, frame.noise, frame.mean, kSigma);
    const NeosKeltranaAnalytic::TfunkkoefBlurr& r = fits.front();
    EXPECT_FALSE(part);
    if (c.to == 1) {
        EXPECT_EQ(r.Length, fit.Length);
        EXPECT_EQ(r.Angle, fit.Angle);
        return;
    }
    EXPECT_NEAR(r.Length / length, 1.0, 0.12) << r.Length;
    EXPECT_LT(AngleGap(r.Angle, angle), 2.5) << r.Angle;
    const double ca = std::cos(angle / 180 * kPi), sa = std::sin(angle / 180 * kPi);
    EXPECT_LT(std::fabs(-(r.X - kXc) * sa + (r.Y - kYc) * ca), 1.0) << r.X << " " << r.Y;
    EXPECT_LT(std::fabs((r.X - kXc) * ca + (r.Y - kYc) * sa), 0.1 * length) << r.X << " " << r.Y;
}

INSTANTIATE_TEST_SUITE_P(Trails, OffAxisPieces,
                         ::testing::Values(OffAxisCase{0.8, 2.5, 11, 0.6}, OffAxisCase{0.8, 2.5, 30, 0.6},
                                           OffAxisCase{0.8, 3.0, 7, 0.6}, OffAxisCase{0.6, 2.5, 28, 0.6},
                                           OffAxisCase{0.8, 2.5, 8, 1}, OffAxisCase{0.8, 2.5, 12, 1},
                                           OffAxisCase{0.6, 3.0, 9, 1}));


// The pixels of a band along a segment: every pixel of the frame within `width` across the
// segment's line and within half its length plus `width` along it from its centre, inside
// the segment's box grown by `width` (which holds every pixel within `width` of the
// segment), less the other contours' pixels, row by row; bands askew, along the rows or
// columns or within a hair of them, and reaching over the frame's edges.
TEST(BandPixels, EveryPixelOfTheBandLessTheOthers) {
    Matrix2D<double> frame(60, 70);
    for (uint64_t r = 0; r < frame.rows; ++r)
        for (uint64_t c = 0; c < frame.cols; ++c) frame(r, c) = double(r * 1000 + c);
    struct Case {
        double x, y, angle, length, width;
    };
    const std::vector<Case> cases = {
        {35.2, 30.7, 0, 20, 3},    {35.2, 30.7, 90, 20, 3},       {35.2, 30.7, 33, 25, 2.5},
        {35.2, 30.7, 137, 40, 4},  {35.5, 30.5, 179.9999999, 30, 3}, {35.5, 30.5, 89.99999995, 30, 3},
        {35.0, 30.0, 45, 16, 2},   {3.3, 4.1, 61, 30, 5},         {66.8, 57.2, -20, 50, 3.5},
        {35.2, 30.7, 12, 0, 4},
    };
    const std::vector<pixel> other = {{34, 30, 0, 0, 0}, {35, 31, 0, 0, 0}, {40, 33, 0, 0, 0}, {36, 29, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.angle << " " << c.length << " " << c.width);
        const std::vector<const std::vector<pixel>*> others = {&other};
        const std::vector<pixel> got = streakfit::BandPixels(c.x, c.y, c.angle, c.length, c.width, frame, others);
        const double theta = c.angle / 180 * 3.14159265358979323846;
        const double cs = std::cos(theta), sn = std::sin(theta);
        std::vector<pixel> want;
        for (int32_t y = 0; y < int32_t(frame.rows); ++y)
            for (int32_t x = 0; x < int32_t(frame.cols); ++x) {
                if (std::any_of(other.begin(), other.end(), [&](const pixel& p) { return p.x == x && p.y == y; }))
                    continue;
                const double along = (double(x) - c.x) * cs + (double(y) - c.y) * sn;
                const double across = -(double(x) - c.x) * sn + (double(y) - c.y) * cs;
                if (std::fabs(across) > c.width || std::fabs(along) > c.length / 2 + c.width) continue;
                const double hx = std::fabs(cs) * c.length / 2 + c.width, hy = std::fabs(sn) * c.length / 2 + c.width;
                if (x < std::floor(c.x - hx) || x > std::ceil(c.x + hx) || y < std::floor(c.y - hy) ||
                    y > std::ceil(c.y + hy))
                    continue;
                want.push_back(pixel{x, y, frame(uint64_t(y), uint64_t(x)), 0, 0});
            }
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

// The pixels a streak fit reads about a contour: its own with their values, and every pixel
// of the frame within the margin (Euclidean) of one of them with the frame's value, less
// the other contours' pixels, row by row; at the frame's edges as much as lies on it.
TEST(WidenedPixels, OwnPixelsAndThoseWithinTheMarginLessTheOthers) {
    Matrix2D<double> frame(30, 40);
    for (uint64_t r = 0; r < frame.rows; ++r)
        for (uint64_t c = 0; c < frame.cols; ++c) frame(r, c) = double(r * 100 + c);
    auto at = [](int32_t x, int32_t y, double A = -1) { return pixel{x, y, A, 0, 0}; };
    struct Case {
        const char* name;
        std::vector<pixel> own, other;
        int32_t margin;
    };
    const std::vector<Case> cases = {
        {"one pixel, no margin", {at(20, 15)}, {}, 0},
        {"one pixel", {at(20, 15)}, {}, 1},
        {"one pixel, a wider disc", {at(20, 15)}, {}, 5},
        {"a line askew at the corner", {at(0, 0), at(1, 1), at(2, 1), at(3, 2)}, {}, 4},
        {"at the far edges", {at(39, 29), at(38, 29), at(39, 27)}, {}, 3},
        {"an L beside another contour that shares a pixel",
         {at(10, 10), at(11, 10), at(12, 10), at(10, 11), at(10, 12)},
         {at(12, 10), at(13, 10), at(14, 11), at(8, 13), at(9, 13)},
         3},
        {"pixels off the frame left out", {at(5, 5), at(-3, 5), at(5, 44)}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<const std::vector<pixel>*> others = {&c.other};
        const std::vector<pixel> got = streakfit::WidenedPixels(c.own, frame, others, c.margin);
        std::vector<pixel> want;
        for (int32_t y = 0; y < int32_t(frame.rows); ++y)
            for (int32_t x = 0; x < int32_t(frame.cols); ++x) {
                const auto same = [&](const pixel& p) { return p.x == x && p.y == y; };
                const auto own = std::find_if(c.own.begin(), c.own.end(), same);
                if (own != c.own.end()) {
                    want.push_back(at(x, y, own->A));
                    continue;
                }
                if (std::any_of(c.other.begin(), c.other.end(), same)) continue;
                // Within reach of an own pixel on the frame (the pixels off it reach nothing).
                const bool near = std::any_of(c.own.begin(), c.own.end(), [&](const pixel& p) {
                    const int64_t dx = p.x - x, dy = p.y - y;
                    return p.x >= 0 && p.y >= 0 && p.x < int32_t(frame.cols) && p.y < int32_t(frame.rows) &&
                           dx * dx + dy * dy <= int64_t(c.margin) * c.margin;
                });
                if (near) want.push_back(at(x, y, frame(uint64_t(y), uint64_t(x))));
            }
        EXPECT_EQ(got, want);
    }
}
}  // namespace
