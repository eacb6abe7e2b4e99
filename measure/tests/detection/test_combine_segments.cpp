// Combining neighbouring segments: grouping by distance, bad areas, the line check (fair
// to steep lines), the brightness checks and the combined segments themselves; the pieces
// of a faint trail joined where light goes on between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "measure/astrometry/Lines.h"
#include "measure/detection/CombineSegments.h"

using namespace vastrelMath;

namespace {

// A contour of a w x h block of pixels from (x, y), its peak at the block's corner.
TObjKontur Block(int32_t x, int32_t y, int32_t w = 3, int32_t h = 3, double snr = 10) {
    TObjKontur k;
    k.Peak.X = x;
    k.Peak.Y = y;
    k.Peak.SN = snr;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) k.Pixels.push_back({x + i, y + j, 1000.0 + i + j, 0, 0});
    return k;
}

// A one-pixel contour with its peak there.
TObjKontur Dot(int32_t x, int32_t y, double snr = 10) { return Block(x, y, 1, 1, snr); }

// A contour of two pixels, apart.
TObjKontur Pair(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TObjKontur k = Dot(x1, y1);
    k.Pixels.push_back({x2, y2, 1000.0, 0, 0});
    return k;
}

Matrix2D<double> Frame(uint64_t side = 200) {
    Matrix2D<double> f(side, side);
    for (uint64_t r = 0; r < side; ++r)
        for (uint64_t c = 0; c < side; ++c) f(r, c) = 1000 + double(r) + 0.001 * double(c);
    return f;
}

std::vector<int32_t> Group(std::initializer_list<int32_t> v) { return v; }

}  // namespace

TEST(CombineSegments, GroupingByDistance) {
    struct Case {
        std::string name;
        std::vector<TObjKontur> contours;
        int32_t radius;
        TSegmentGroups groups;
    };
    // Nearest pixels of A (10..12) and B: 2 apart in x and y, then 3 apart.
    const std::vector<Case> cases = {
        {"2 pixels apart diagonally, radius 2", {Block(10, 10), Block(14, 14)}, 2, {Group({0, 1})}},
        {"3 pixels apart diagonally, radius 2", {Block(10, 10), Block(15, 15)}, 2, {}},
        {"3 pixels apart in x only, radius 2", {Block(10, 10), Block(15, 10)}, 2, {}},
        {"3 pixels apart, radius 3", {Block(10, 10), Block(15, 15)}, 3, {Group({0, 1})}},
        // The same with the later contour up and to the left of the earlier one.
        {"2 pixels apart diagonally, the later one up and left", {Block(14, 14), Block(10, 10)}, 2, {Group({0, 1})}},
        {"2 pixels apart in y, the later one above", {Block(10, 14), Block(10, 10)}, 2, {Group({0, 1})}},
        {"3 pixels apart in x, the later one to the left", {Block(15, 10), Block(10, 10)}, 2, {}},
        {"transitive: A-B and B-C near, A and C far",
         {Block(10, 10), Block(40, 10), Block(14, 10, 25, 1)}, 2, {Group({0, 2, 1})}},
        {"two separate groups in order of their first member",
         {Block(100, 100), Block(10, 10), Block(104, 100), Block(14, 10), Block(60, 60)}, 2,
         {Group({0, 2}), Group({1, 3})}},
        {"a contour without pixels forms no group", {TObjKontur{}, Block(10, 10)}, 2, {}},
        // The second contour's first pixel is the first's, so it is passed over with its
        // far pixel still labelled; the next case (the map is the thread's, kept between
        // calls) must not find that label.
        {"a contour whose first pixel an earlier one took", {Dot(10, 10), Pair(10, 10, 60, 60)}, 2, {}},
        {"a later call beside that far pixel", {Dot(61, 61)}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MergeSegments(200, 200, c.contours, c.radius), c.groups);
    }
}

namespace {

// The grouping as a plain label map gives it: each contour's pixels labelled in turn (a
// later one taking a shared pixel), then groups grown from the contours in order, a member
// giving up its labels as it joins.
TSegmentGroups PlainGroups(int32_t width, int32_t height, const std::vector<TObjKontur>& contours, int32_t r) {
    std::vector<int32_t> labels(size_t(width) * size_t(height), -1);
    const auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    const auto at = [&](int32_t x, int32_t y) -> int32_t& { return labels[size_t(y) * size_t(width) + size_t(x)]; };
    for (size_t i = 0; i < contours.size(); ++i)
        for (const pixel& p : contours[i].Pixels)
            if (inside(p.x, p.y)) at(p.x, p.y) = int32_t(i);
    const auto clear = [&](int32_t m) {
        for (const pixel& p : contours[size_t(m)].Pixels)
            if (inside(p.x, p.y)) at(p.x, p.y) = -1;
    };
    TSegmentGroups groups;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (contours[i].Pixels.empty()) continue;
        const pixel& p0 = contours[i].Pixels.front();
        if (!inside(p0.x, p0.y) || at(p0.x, p0.y) == -1) continue;
        std::vector<int32_t> group{int32_t(i)};
        clear(int32_t(i));
        for (size_t g = 0; g < group.size(); ++g)
            for (const pixel& p : contours[size_t(group[g])].Pixels)
                for (int32_t y = p.y - r; y <= p.y + r; ++y)
                    for (int32_t x = p.x - r; x <= p.x + r; ++x)
                        if (inside(x, y) && at(x, y) != -1 && at(x, y) != group[g]) {
                            group.push_back(at(x, y));
                            clear(at(x, y));
                        }
        if (group.size() >= 2) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace

// Many contours of many shapes on frames whose rows end within a word of held bits: lines,
// blocks and scattered pixels, touching or sharing pixels, at and past the frame's edges,
// give the plain label map's groups, call after call on the thread's kept map.
TEST(CombineSegments, GroupingAsThePlainLabelMapGivesIt) {
    struct Case {
        const char* name;
        int32_t width, height, contours, radius;
        unsigned seed;
    };
    const Case cases[] = {
        {"sparse, radius 2, rows of 130 pixels", 130, 70, 40, 2, 1},
        {"crowded, radius 2, rows of 64 pixels", 64, 64, 120, 2, 2},
        {"crowded, radius 1", 100, 50, 150, 1, 3},
        {"crowded, radius 0: a pixel of its own is no neighbour", 100, 50, 150, 0, 6},
        {"radius 3, rows of 200 pixels", 200, 40, 80, 3, 4},
        {"a column-wide frame, radius 1", 3, 90, 30, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        const auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
        std::vector<TObjKontur> contours;
        for (int32_t k = 0; k < c.contours; ++k) {
            TObjKontur t;
            const int32_t x = uniform(-2, c.width + 1), y = uniform(-2, c.height + 1);
            switch (k % 4) {
                case 0:  // a block
                    t = Block(x, y, uniform(1, 4), uniform(1, 3));
                    break;
                case 1:  // a line across columns, over word boundaries
                    t = Block(x, y, uniform(5, 70), 1);
                    break;
                case 2:  // scattered pixels, some far apart
                    t = Dot(x, y);
                    for (int32_t n = uniform(1, 4); n > 0; --n)
                        t.Pixels.push_back({uniform(-1, c.width), uniform(-1, c.height), 1000.0, 0, 0});
                    break;
                default:  // a column
                    t = Block(x, y, 1, uniform(2, 12));
            }
            contours.push_back(std::move(t));
        }
        contours.push_back(TObjKontur{});
        const TSegmentGroups want = PlainGroups(c.width, c.height, contours, c.radius);
        size_t members = 0;
        for (const auto& g : want) members += g.size();
        if (c.contours >= 100 && c.radius > 0) {
            ASSERT_GT(members, size_t(c.contours) / 4);  // the case does group
        }
        EXPECT_EQ(MergeSegments(c.width, c.height, contours, c.radius), want);
    }
}

TEST(CombineSegments, BadAreaGroupMergesIntoItsBrightestMember) {
    const Matrix2D<double> frame = Frame();
    vastrelMath::TSegmentOptions fitt;
    fitt.badImageAreas = {{50, 50, 90, 90}};
    vastrelMath::TRunFiles input;
    // 0, 1, 2 touch inside the bad area (peak of 0 strictly inside); 3, 4 touch with the
    // first member's peak on the area's edge; 5 stands alone.
    std::vector<TObjKontur> contours = {Block(60, 60, 3, 3, 8),   Block(64, 60, 3, 3, 20), Block(68, 60, 3, 3, 20),
                                        Block(90, 70, 3, 3, 9),   Block(94, 70, 3, 3, 9),  Block(150, 150)};
    contours[1].Exc = 0.42;  // a measure that must come along with the record

    const std::vector<TObjKontur> out = CombineSegmentCorr(fitt, input, frame, 1000, 10, contours);
    // 3, 4, 5 keep their places (now 0, 1, 2), then the merged contour, then the combined
    // segment of 3 and 4.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].Peak.X, 90);
    EXPECT_EQ(out[2].Peak.X, 150);
    const TObjKontur& merged = out[3];
    EXPECT_EQ(merged.Peak.X, 64);  // the first of the two with SNR 20
    EXPECT_EQ(merged.Peak.SN, 20);
    EXPECT_EQ(merged.Exc, 0.42);
    EXPECT_EQ(merged.Pixels.size(), 27u);
    EXPECT_TRUE(merged.Numbers.empty());
    EXPECT_FALSE(merged.Flag);
    const TObjKontur& combined = out[4];
    EXPECT_EQ(combined.Numbers, Group({0, 1}));
    EXPECT_EQ(out[0].id_stroke, 4);
    EXPECT_EQ(out[1].id_stroke, 4);
    EXPECT_EQ(out[2].id_stroke, -1);
    // The input is not changed.
    EXPECT_EQ(contours[0].id_stroke, -1);
    EXPECT_FALSE(contours[0].Flag);
}

TEST(CombineSegments, BadAreaGroupWithoutPositiveSnrKeepsItsFirstMember) {
    std::vector<TObjKontur> contours = {Block(60, 60, 3, 3, 0), Block(64, 60, 3, 3, -2)};
    TSegmentGroups groups = {Group({0, 1})};
    std::vector<TObjKontur> result = contours;
    removeBadAreaSegments({{50, 50, 90, 90}}, contours, groups, result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Peak.X, 60);
    EXPECT_EQ(result[0].Pixels.size(), 18u);
    EXPECT_TRUE(groups.empty());
}

TEST(CombineSegments, BrightnessRatioOfPairs) {
    struct Case {
        double a, b;
        bool combined;
    };
    for (const Case& c : {Case{10, 3, false}, Case{9, 3, true}, Case{3, 10, false}, Case{3, 9, true},
                          Case{5, 5, true}}) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        const std::vector<TObjKontur> contours = {Block(10, 10, 3, 3, c.a), Block(14, 10, 3, 3, c.b)};
        TSegmentGroups groups = {Group({0, 1})};
        Check2PeaksToSameBright(contours, 3.0, groups);
        EXPECT_EQ(groups.size(), c.combined ? 1u : 0u);
    }
    // The same through the whole combining with the default ratio.
    vastrelMath::TRunFiles input;
    vastrelMath::TSegmentOptions fitt;
    const std::vector<TObjKontur> refused = {Block(10, 10, 3, 3, 10), Block(14, 10, 3, 3, 3)};
    EXPECT_EQ(CombineSegmentCorr(fitt, input, Frame(), 1000, 10, refused).size(), 2u);
    const std::vector<TObjKontur> joined = {Block(10, 10, 3, 3, 9), Block(14, 10, 3, 3, 3)};
    EXPECT_EQ(CombineSegmentCorr(fitt, input, Frame(), 1000, 10, joined).size(), 3u);
}

TEST(CombineSegments, FarthestBrightEndLeavesGroupsOfUnequalBrightness) {
    // Peaks on a row; 0 and 3 are farthest apart.
    struct Case {
        std::string name;
        std::vector<double> snr;
        std::vector<int32_t> group;
    };
    const std::vector<Case> cases = {
        {"bright end 10, a member of 3 is more than 3 times fainter", {10, 5, 3, 6}, {1, 2, 3}},
        {"bright end at the far side", {6, 5, 4, 13}, {0, 1, 2}},
        {"no member that faint", {9, 5, 3, 6}, {0, 1, 2, 3}},
        {"equal ends: the first is the bright one", {10, 5, 3.2, 10}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TObjKontur> contours;
        for (size_t i = 0; i < c.snr.size(); ++i) contours.push_back(Dot(int32_t(10 + 5 * i), 10, c.snr[i]));
        TSegmentGroups groups = {Group({0, 1, 2, 3})};
        CheckFarestPeakToSameBright(contours, 3.0, groups);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0], c.group);
    }
    // Pairs at distance 0 are never the farthest.
    const std::vector<TObjKontur> same = {Dot(5, 5), Dot(5, 5), Dot(5, 5)};
    int32_t first = 0, second = 0;
    getFarestPeaks(Group({0, 1, 2}), same, first, second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    const std::vector<TObjKontur> ties = {Dot(0, 0), Dot(3, 4), Dot(6, 8), Dot(0, 10)};
    getFarestPeaks(Group({0, 1, 2, 3}), ties, first, second);
    EXPECT_EQ(first, 0);  // (0, 2) and (0, 3) are both 10 apart: the first pair
    EXPECT_EQ(second, 2);
}

TEST(CombineSegments, LineCheckShrinksOrDissolvesGroups) {
    auto line = [](std::vector<std::pair<int32_t, int32_t>> points) {
        std::vector<TObjKontur> out;
        for (auto [x, y] : points) out.push_back(Dot(x, y));
        return out;
    };
    // Eight peaks on y = 50 + x / 2, two of them 10 pixels off: the two go, 6 stay.
    {
        const auto contours = line({{0, 50}, {10, 55}, {20, 60}, {30, 75}, {40, 70}, {50, 75}, {60, 90}, {70, 85}});
        TSegmentGroups groups = {Group({0, 1, 2, 3, 4, 5, 6, 7})};
        CheckPeaksOnLine(contours, 2.0, groups);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0], Group({0, 1, 2, 4, 5, 7}));
    }
    // Three off: the shrinking stops at 6 members with one still off, and the group goes.
    {
        const auto contours = line({{0, 50}, {10, 65}, {20, 60}, {30, 75}, {40, 70}, {50, 75}, {60, 90}, {70, 85}});
        TSegmentGroups groups = {Group({0, 1, 2, 3, 4, 5, 6, 7}), Group({0, 2})};
        CheckPeaksOnLine(contours, 2.0, groups);
        EXPECT_EQ(groups, TSegmentGroups{Group({0, 2})});  // pairs are not checked
    }
    // Three members never shrink: scattered ones are dissolved, aligned ones kept.
    {
        const auto contours = line({{0, 0}, {10, 10}, {20, 0}, {0, 5}, {10, 5}, {20, 5}});
        TSegmentGroups groups = {Group({0, 1, 2}), Group({3, 4, 5})};
        CheckPeaksOnLine(contours, 2.0, groups);
        EXPECT_EQ(groups, TSegmentGroups{Group({3, 4, 5})});
    }
}

TEST(CombineSegments, LineCheckMeasuresAcrossSteepLines) {
    for (double degrees : {0.0, 45.0, 80.0, 90.0}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        const double a = degrees * std::numbers::pi / 180;
        std::vector<TObjKontur> contours;
        std::vector<double> xs, ys;
        for (int i = 0; i < 8; ++i) {
            // Whole pixels along the line, as far off it to alternate sides as 1 pixel allows.
            const double t = 6.0 * i, side = i % 2 ? 1.0 : -1.0;
            double best = -2;
            int32_t x = 0, y = 0;
            for (int32_t cx = int32_t(100 + t * std::cos(a)) - 2; cx <= int32_t(100 + t * std::cos(a)) + 2; ++cx)
                for (int32_t cy = int32_t(100 + t * std::sin(a)) - 2; cy <= int32_t(100 + t * std::sin(a)) + 2; ++cy) {
                    const double across = -(cx - 100) * std::sin(a) + (cy - 100) * std::cos(a);
                    const double along = (cx - 100) * std::cos(a) + (cy - 100) * std::sin(a);
                    if (std::fabs(across) <= 1.0 + 1e-9 && std::fabs(along - t) <= 1.5 && side * across > best) {
                        best = side * across;
                        x = cx;
                        y = cy;
                    }
                }
            ASSERT_GT(best, 0.3);
            contours.push_back(Dot(x, y));
            xs.push_back(x);
            ys.push_back(y);
        }
        TSegmentGroups groups = {Group({0, 1, 2, 3, 4, 5, 6, 7})};
        CheckPeaksOnLine(contours, 2.0, groups);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].size(), 8u);
        int32_t worst = 0;
        EXPECT_LT(calcResLine(contours, groups[0], worst), 2.0);
        // Residuals in y of a line y(x) are no measure of a steep line.
        int w = 0;
        if (degrees >= 80) {
            EXPECT_GT(std::sqrt(cMNKvar(xs, ys, w)), 2.0);
        }
    }
}

TEST(CombineSegments, CombinedSegmentsFollowTheSingleOnes) {
    const Matrix2D<double> frame = Frame();
    // Two overlapping pieces (a shared column) and one piece that touches them.
    std::vector<TObjKontur> contours = {Block(20, 30, 4, 2, 9), Block(23, 31, 4, 2, 8), Block(120, 120),
                                        Block(28, 32, 2, 2, 7)};
    contours[2].Peak.SN = 30;
    contours[3].Peak.Type = ptPeak1;  // a plateau member gives the peak block
    contours[3].Peak.Brightness = 65000;
    vastrelMath::TRunFiles input;
    vastrelMath::TSegmentOptions fitt;
    const std::vector<TObjKontur> out = CombineSegmentCorr(fitt, input, frame, 1000, 10, contours);
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i].Pixels, contours[i].Pixels);
    EXPECT_EQ(out[0].id_stroke, 4);
    EXPECT_EQ(out[1].id_stroke, 4);
    EXPECT_EQ(out[2].id_stroke, -1);
    EXPECT_EQ(out[3].id_stroke, 4);

    const TObjKontur& k = out[4];
    EXPECT_EQ(k.Numbers, Group({0, 1, 3}));
    EXPECT_EQ(k.Peak.Type, ptPeak1);
    EXPECT_EQ(k.Peak.Brightness, 65000);
    // 8 + 8 + 4 pixels, one shared: 19, each once, by row then column, with the frame's values.
    ASSERT_EQ(k.Pixels.size(), 19u);
    for (size_t i = 1; i < k.Pixels.size(); ++i) {
        const pixel &a = k.Pixels[i - 1], &b = k.Pixels[i];
        EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x)) << i;
    }
    for (const pixel& p : k.Pixels) EXPECT_EQ(p.A, frame(uint64_t(p.y), uint64_t(p.x)));
    // Peak at the geometric centre, whole pixels; no outline, so width 1.
    double sx = 0, sy = 0;
    for (const pixel& p : k.Pixels) {
        sx += p.x;
        sy += p.y;
    }
    EXPECT_EQ(k.Peak.X, int32_t(sx / 19));
    EXPECT_EQ(k.Peak.Y, int32_t(sy / 19));
    EXPECT_EQ(k.Width, 1);
    double sum = 0;
    for (const pixel& p : k.Pixels) sum += p.A - 1000;
    EXPECT_NEAR(k.Asegm, sum, 1e-6);
    EXPECT_NEAR(k.SN2, sum / 10, 1e-6);
}

TEST(CombineSegments, RemoveSamePixelsRereadsTheFrame) {
    const Matrix2D<double> frame = Frame(10);
    std::vector<pixel> pixels = {{3, 2, 0, 0, 0}, {1, 5, 0, 0, 0}, {3, 2, 7, 0, 0}, {0, 2, 0, 0, 0}, {9, 9, 0, 0, 0}};
    RemoveSamePixels(frame, 10, 10, pixels);
    ASSERT_EQ(pixels.size(), 4u);
    EXPECT_EQ(pixels[0].x, 0);
    EXPECT_EQ(pixels[1].x, 3);
    EXPECT_EQ(pixels[2].y, 5);
    EXPECT_EQ(pixels[3].x, 9);
    for (const pixel& p : pixels) EXPECT_EQ(p.A, frame(uint64_t(p.y), uint64_t(p.x)));
}

namespace {

// A noisy sky with whatever `light(x, y)` adds, and contours cut from it by hand: the
// pixels within 3 of a point, centred there, drawn out along `angle`.
struct Sky {
    static constexpr double kSky = 1000, kNoise = 30, kSigma = 1.5;
    Matrix2D<double> frame{200, 200};
    template <typename Light>
    explicit Sky(const Light& light, unsigned seed = 7) {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0, kNoise);
        for (uint64_t r = 0; r < frame.rows; ++r)
            for (uint64_t c = 0; c < frame.cols; ++c) frame(r, c) = kSky + light(double(c), double(r)) + noise(random);
    }
    TObjKontur Piece(double x, double y, double angle, double snr = 4) const {
        TObjKontur k;
        for (int32_t r = int32_t(y) - 3; r <= int32_t(y) + 3; ++r)
            for (int32_t c = int32_t(x) - 3; c <= int32_t(x) + 3; ++c)
                if (std::hypot(c - x, r - y) <= 3) k.Pixels.push_back({c, r, frame(uint64_t(r), uint64_t(c)), 0, 0});
        k.Xw = k.Xc = x;
        k.Yw = k.Yc = y;
        k.Angle = angle;
        k.Peak.X = int32_t(x);
        k.Peak.Y = int32_t(y);
        k.Peak.SN = snr;
        return k;
    }
};

// A trail's light on the segment from (x0, y0) to (x1, y1): `peak` on its axis, a PSF of
// `sigma` across it, blurred at the ends.
auto Trail(double x0, double y0, double x1, double y1, double peak, double sigma = Sky::kSigma) {
    return [=](double x, double y) {
        const double dx = x1 - x0, dy = y1 - y0, l = std::hypot(dx, dy);
        const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / l, 0.0, l);
        const double d = std::hypot(x - (x0 + t * dx / l), y - (y0 + t * dy / l));
        return peak * std::exp(-d * d / (2 * sigma * sigma));
    };
}

auto Star(double x0, double y0, double peak) {
    return [=](double x, double y) {
        const double d2 = (x - x0) * (x - x0) + (y - y0) * (y - y0);
        return peak * std::exp(-d2 / (2 * Sky::kSigma * Sky::kSigma));
    };
}

template <typename A, typename B>
auto Both(A a, B b) {
    return [=](double x, double y) { return a(x, y) + b(x, y); };
}

}  // namespace

TEST(CombineSegments, PiecesOfAFaintTrailWithLightBetween) {
    // A trail from (60, 80) to (140, 110), about the noise on its axis; pieces cut where its
    // contour would hold, with 10 to 30 pixels of it unheld between them.
    const double angle = std::atan2(30.0, 80.0) * 180 / std::numbers::pi;
    // Pieces at A and D, 34 px apart, and at their middle M.
    const double ax = 76, ay = 86, mx = 92, my = 92, dx = 108, dy = 98;
    const auto trail = Trail(60, 80, 140, 110, 40);
    struct Case {
        std::string name;
        std::function<double(double, double)> light;
        std::function<std::vector<TObjKontur>(const Sky&)> contours;
        TSegmentGroups groups;
    };
    const std::vector<Case> cases = {
        {"two pieces of the trail", trail,
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle + 20)}; },
         {Group({0, 1})}},
        // Pieces in cells of the pair search diagonal to each other.
        {"two pieces of a trail at 45 degrees", Trail(50, 50, 130, 130, 40),
         [&](const Sky& s) { return std::vector{s.Piece(95, 95, 45), s.Piece(70, 70, 45)}; }, {Group({0, 1})}},
        {"three pieces on its line, one group", trail,
         [&](const Sky& s) {
             return std::vector{s.Piece(dx, dy, angle), s.Piece(ax, ay, angle), s.Piece(mx, my, angle - 10)};
         },
         {Group({0, 1, 2})}},
        {"two faint stars with sky between", Both(Star(ax, ay, 120), Star(dx, dy, 120)),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
        {"neither piece drawn out along the line between them", trail,
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle + 60), s.Piece(dx, dy, angle - 50)}; }, {}},
        {"a bright piece is a star, not a trail that broke", trail,
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle, 9), s.Piece(dx, dy, angle)}; }, {}},
        {"a star on the line between them", Both(trail, Star(mx, my, 60)),
         [&](const Sky& s) {
             return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle), s.Piece(mx, my, 0, 9)};
         },
         {}},
        {"a trail too faint to tell from the noise between", Trail(60, 80, 140, 110, 8),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
        {"a bright streak between them that no segment holds", Both(trail, Trail(84, 89, 100, 95, 150)),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
        // Two stars on a brighter trail's line: the light between is the trail's, the
        // pieces are the stars.
        {"pieces much brighter than the light between them",
         Both(Trail(60, 80, 140, 110, 100), Both(Star(ax, ay, 300), Star(dx, dy, 300))),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
        {"farther apart than a trail's pieces lie", Trail(30, 30, 170, 30, 40),
         [&](const Sky& s) { return std::vector{s.Piece(40, 30, 0), s.Piece(160, 30, 0)}; }, {}},
        // A glow as wide as three times the trail: as much light beside the line as on it.
        {"a broad glow, not a trail", Trail(60, 80, 140, 110, 40, 5 * Sky::kSigma),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
        // A short trail whose light stops short of halfway to a noise high further along its
        // line: light enough between them, but none in the far half.
        {"light in the half next to one piece only", Both(Trail(44, 74, 89.3, 91, 80), Star(dx, dy, 80)),
         [&](const Sky& s) { return std::vector{s.Piece(ax, ay, angle), s.Piece(dx, dy, angle)}; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {7u, 8u, 9u}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const Sky sky(c.light, seed);
            std::vector<TObjKontur> contours = c.contours(sky);
            EXPECT_EQ(PiecesOnLines(sky.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, 2.0, contours), c.groups);
        }
    }
}

// The light between two pieces as its pixels give it one by one, row after row: every pixel
// strictly between the pieces along their line and within two PSF sigmas of it, each half
// of the gap summed on its own.
struct PlainGap {
    double gap = 0, level = 0, half[2] = {0, 0};
};

PlainGap PlainLightBetween(const TObjKontur& a, const TObjKontur& b, const Matrix2D<double>& frame, double background,
                           double noise, double sigma) {
    const double dx = b.Xw - a.Xw, dy = b.Yw - a.Yw, d = std::hypot(dx, dy), c = dx / d, s = dy / d;
    const auto along = [&](const pixel& p) { return (p.x - a.Xw) * c + (p.y - a.Yw) * s; };
    double farA = -1e300, nearB = 1e300;
    for (const pixel& p : a.Pixels) farA = std::max(farA, along(p));
    for (const pixel& p : b.Pixels) nearB = std::min(nearB, along(p));
    const double from = farA + 0.5, to = nearB - 0.5, middle = (from + to) / 2, half = 2 * sigma;
    const double k = -1 / (2 * sigma * sigma);
    double sum[2] = {0, 0}, sum2[2] = {0, 0};
    for (uint64_t r = 0; r < frame.rows; ++r)
        for (uint64_t col = 0; col < frame.cols; ++col) {
            const double x = double(col), ry = double(r) - a.Yw;
            const double t = (x - a.Xw) * c + ry * s, u = -(x - a.Xw) * s + ry * c;
            const double v = frame(r, col) - background;
            if (!(t > from && t < to && u >= -half && u <= half) || !std::isfinite(v)) continue;
            const double w = std::exp(k * u * u);
            const int h = t < middle ? 0 : 1;
            sum[h] += w * v;
            sum2[h] += w * w;
        }
    PlainGap out;
    const double g = sum[0] + sum[1], g2 = sum2[0] + sum2[1];
    out.gap = g / (noise * std::sqrt(g2));
    out.level = g / g2;
    for (int h = 0; h < 2; ++h) out.half[h] = sum[h] / sum2[h];
    return out;
}

// The gap's light is read by runs of each row (its ends and its middle found where the line
// crosses the row): to the bit what the pixels one by one give, whichever way the line runs,
// across the frame's edge and past pixels of no value.
TEST(CombineSegments, LightBetweenPiecesIsThatOfItsPixelsOneByOne) {
    const auto trail = Trail(20, 30, 170, 150, 25);
    Sky sky(trail, 11);
    // Pixels of no value in the gaps of some pairs.
    for (const auto& [r, c] : {std::pair{60, 60}, std::pair{100, 101}, std::pair{41, 1}})
        sky.frame(uint64_t(r), uint64_t(c)) = std::numeric_limits<double>::quiet_NaN();
    // A piece's pixels within 2 px of (x, y) that lie on the frame.
    const auto piece = [&](double x, double y) {
        TObjKontur k;
        for (int32_t r = int32_t(y) - 2; r <= int32_t(y) + 2; ++r)
            for (int32_t c = int32_t(x) - 2; c <= int32_t(x) + 2; ++c)
                if (r >= 0 && c >= 0 && r < 200 && c < 200 && std::hypot(c - x, r - y) <= 2)
                    k.Pixels.push_back({c, r, sky.frame(uint64_t(r), uint64_t(c)), 0, 0});
        k.Xw = x;
        k.Yw = y;
        return k;
    };
    std::vector<std::pair<TObjKontur, TObjKontur>> pairs;
    // Every way round a centre, the exact axes among them, 30 px apart.
    for (int step = 0; step < 48; ++step) {
        const double angle = step * std::numbers::pi / 24 + (step % 6 == 0 ? 0 : 0.013 * step);
        pairs.emplace_back(piece(100.3, 99.6), piece(100.3 + 30 * std::cos(angle), 99.6 + 30 * std::sin(angle)));
    }
    // Along the trail, both ways; along the frame's left edge; through the pixels of no value.
    pairs.emplace_back(piece(40, 46), piece(70.5, 70.2));
    pairs.emplace_back(piece(130.2, 118), piece(96, 91.1));
    pairs.emplace_back(piece(1, 20), piece(1.4, 62));
    pairs.emplace_back(piece(50.5, 50.5), piece(70.2, 69.8));
    pairs.emplace_back(piece(100, 90), piece(101, 112));
    int lit = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE("pair " + std::to_string(i));
        const auto& [a, b] = pairs[i];
        const LightBetween l = LightBetweenSegments(a, b, sky.frame, Sky::kSky, Sky::kNoise, Sky::kSigma);
        const PlainGap plain = PlainLightBetween(a, b, sky.frame, Sky::kSky, Sky::kNoise, Sky::kSigma);
        EXPECT_EQ(l.gap, plain.gap);
        EXPECT_EQ(l.gapLevel, plain.level);
        EXPECT_EQ(l.halfLevel[0], plain.half[0]);
        EXPECT_EQ(l.halfLevel[1], plain.half[1]);
        lit += l.gap >= 3.5 ? 1 : 0;
    }
    // The pairs on the trail have light between them; those about the centre mostly not.
    EXPECT_GE(lit, 4);
    EXPECT_LE(lit, 12);
}

TEST(CombineSegments, JoinedPiecesBecomeACombinedSegment) {
    const double angle = std::atan2(30.0, 80.0) * 180 / std::numbers::pi;
    const Sky sky(Trail(60, 80, 140, 110, 40));
    std::vector<TObjKontur> contours = {sky.Piece(76, 86, angle), sky.Piece(100, 150, 0), sky.Piece(108, 98, angle)};
    JoinPiecesOnLines(3, 2.0, sky.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, contours);
    ASSERT_EQ(contours.size(), 4u);
    EXPECT_EQ(contours[3].Numbers, Group({0, 2}));
    EXPECT_EQ(contours[0].id_stroke, 3);
    EXPECT_EQ(contours[1].id_stroke, -1);
    EXPECT_EQ(contours[2].id_stroke, 3);
    EXPECT_EQ(contours[3].Pixels.size(), contours[0].Pixels.size() + contours[2].Pixels.size());
    // Drawn out along the trail.
    EXPECT_NEAR(std::fmod(contours[3].Angle + 180, 180), angle, 5);
}

// A combined segment taken out leaves its members on their own; the segments after it move
// up, and every index they hold (members, combined index, their own) follows them.
TEST(CombineSegments, SplitCombinedRenumbersWhatFollows) {
    const auto segment = [](int32_t index, int32_t combined, std::vector<int32_t> members) {
        TObjKontur k;
        k.KonturIndex = index;
        k.id_stroke = combined;
        k.Numbers = std::move(members);
        pixel p;
        p.x = index;
        k.Pixels = {p};
        return k;
    };
    // Singles 0-3, combined 4 (0, 1) and 5 (2, 3), then a single of its own.
    const std::vector<TObjKontur> given{segment(0, 4, {}),     segment(1, 4, {}),     segment(2, 5, {}),
                                        segment(3, 5, {}),     segment(4, -1, {0, 1}), segment(5, -1, {2, 3}),
                                        segment(6, -1, {})};
    struct Case {
        const char* name;
        std::vector<bool> split;
        size_t taken;
        std::vector<int32_t> combinedOf;            // id_stroke of each segment left
        std::vector<std::vector<int32_t>> members;  // Numbers of each segment left
    } cases[] = {
        {"the first", {false, false, false, false, true, false, false}, 1, {-1, -1, 4, 4, -1, -1},
         {{}, {}, {}, {}, {2, 3}, {}}},
        {"both", {false, false, false, false, true, true}, 2, {-1, -1, -1, -1, -1}, {{}, {}, {}, {}, {}}},
        {"none: a single named is no combined segment", {true, false, false, false, false, false, false}, 0,
         {4, 4, 5, 5, -1, -1, -1}, {{}, {}, {}, {}, {0, 1}, {2, 3}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TObjKontur> segments = given;
        EXPECT_EQ(vastrelMath::SplitCombined(c.split, segments), c.taken);
        ASSERT_EQ(segments.size(), c.combinedOf.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(segments[i].id_stroke, c.combinedOf[i]);
            EXPECT_EQ(segments[i].Numbers, c.members[i]);
            EXPECT_EQ(segments[i].KonturIndex, int32_t(i));
        }
        // The single at the end keeps its pixels: the segments moved, not their contents.
        EXPECT_EQ(segments.back().Pixels.front().x, 6);

        // After the fits the results follow their segments: the same places, the same
        // indices, each its own fit.
        segments = given;
        std::vector<VihodExt> results(given.size());
        for (size_t i = 0; i < given.size(); ++i) {
            results[i].KonturIndex = given[i].KonturIndex;
            results[i].id_stroke = given[i].id_stroke;
            results[i].X = double(i);
        }
        EXPECT_EQ(vastrelMath::SplitCombined(c.split, segments, results), c.taken);
        ASSERT_EQ(results.size(), c.combinedOf.size());
        ASSERT_EQ(segments.size(), c.combinedOf.size());
        for (size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE("result " + std::to_string(i));
            EXPECT_EQ(results[i].id_stroke, c.combinedOf[i]);
            EXPECT_EQ(results[i].KonturIndex, int32_t(i));
            EXPECT_EQ(results[i].X, double(segments[i].Pixels.front().x));
        }
    }
}

namespace {

// A group's case: the light on the sky, its members' centres, and whether the decision
// under test marks the group.
struct GroupCase {
    std::string name;
    std::function<double(double, double)> light;
    std::vector<std::pair<double, double>> members;
    bool marked;
};

// Each case on three draws of the noise: its members cut from the sky, a single far away,
// and their group last. `judge` marks that group alone, or nothing; a plateau's group
// (state 3) goes its own way.
template <typename Case, typename Body>
void OnThreeDraws(const std::vector<Case>& cases, const Body& body) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {7u, 8u, 9u}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            body(c, Sky(c.light, seed));
        }
    }
}

template <typename Judge>
void ExpectMarkedGroups(const std::vector<GroupCase>& cases, const Judge& judge) {
    OnThreeDraws(cases, [&](const GroupCase& c, const Sky& s) {
        std::vector<TObjKontur> contours;
        for (const auto& [x, y] : c.members) contours.push_back(s.Piece(x, y, 0));
        std::vector<int32_t> members(contours.size());
        for (size_t i = 0; i < members.size(); ++i) members[i] = int32_t(i);
        contours.push_back(s.Piece(60, 40, 0));
        addCombineSegments(3, s.frame, Sky::kSky, Sky::kNoise, {members}, contours);
        ASSERT_EQ(contours.size(), c.members.size() + 2);
        const std::vector<bool> marked = judge(contours, s.frame);
        ASSERT_EQ(marked.size(), contours.size());
        EXPECT_EQ(marked.back(), c.marked);
        EXPECT_EQ(std::count(marked.begin(), marked.end(), true), c.marked ? 1 : 0);
        contours.back().State = 3;
        EXPECT_FALSE(judge(contours, s.frame).back());
    });
}

}  // namespace

// Groups of noise peaks end before their streak fits; a group with a star in it or a
// trail's light along some line from it does not, however little of the trail its own
// pixels hold. Trails of SNR 10 (matched filter, the frame's noise of 30): 12 px at 53
// above the sky on the axis, 50 px at 26.
TEST(CombineSegments, NoiseGroupsHoldNeitherAnObjectNorALine) {
    const auto sky = [](double, double) { return 0.0; };
    ExpectMarkedGroups(
        {
            {"two noise peaks side by side", sky, {{100, 100}, {106, 102}}, true},
            {"three noise peaks in a row", sky, {{90, 100}, {96, 101}, {102, 100}}, true},
            {"a faint trail of 12 px", Trail(94, 100, 106, 100, 53), {{97, 100}, {103, 100}}, false},
            {"a faint trail of 12 px, its pieces across it", Trail(94, 100, 106, 100, 53),
             {{100, 97}, {101, 103}}, false},
            {"the end of a faint trail of 50 px, its pieces across it", Trail(50, 100, 100, 100, 26),
             {{98, 97}, {100, 103}}, false},
            {"a faint star and a noise peak", Star(100, 100, 60), {{100, 100}, {106, 103}}, false},
            // Left to the fits: the line towards the star holds its light.
            {"noise peaks beside a star", Star(118, 100, 300), {{100, 100}, {104, 102}}, false},
        },
        [](const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame) {
            return NoiseGroups(contours, frame, Sky::kSky, Sky::kNoise, Sky::kSigma);
        });
}

// Two stars closer than the combining can tell from a trail are measured each on its own;
// a trail's light stays between its members. Stars of peak SNR 20 and 10 (600 and 300 above
// the sky, point filters of 53 and 27 sigmas); trails of SNR 30 (12 px, 160 on the axis)
// and 10 (53).
TEST(CombineSegments, PairsOfStarsAreTwoObjects) {
    const auto pair = Both(Star(100, 100, 600), Star(107, 100, 300));
    ExpectMarkedGroups(
        {
            {"a star and a fainter one 7 px apart", pair, {{100, 100}, {107, 100}}, true},
            {"the fainter member first", pair, {{107, 100}, {100, 100}}, true},
            {"7 px apart across the frame's rows", Both(Star(100, 100, 600), Star(105, 105, 300)),
             {{100, 100}, {105, 105}}, true},
            {"two stars 4 px apart: as bright between them", Both(Star(100, 100, 150), Star(104, 100, 150)),
             {{100, 100}, {104, 100}}, false},
            {"a trail of SNR 30", Trail(94, 100, 106, 100, 160), {{97, 100}, {103, 100}}, false},
            {"a trail of SNR 30, three members", Trail(94, 100, 106, 100, 160),
             {{95, 100}, {100, 100}, {105, 100}}, false},
            {"a faint trail", Trail(94, 100, 106, 100, 53), {{97, 100}, {103, 100}}, false},
            {"a star and a noise peak", Star(100, 100, 150), {{100, 100}, {106, 100}}, false},
        },
        [](const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame) {
            return PairsOfStars(contours, frame, Sky::kSky, Sky::kNoise, Sky::kSigma);
        });
}

namespace {

// A group's case after its fits: the light, its members' centres (their point fits found
// them there), the streak the streak fit measured (centre, length, angle in degrees), and
// what becomes of the group; `ends` names the members set free that end with "bpx".
struct FittedGroupCase {
    std::string name;
    std::function<double(double, double)> light;
    std::vector<std::pair<double, double>> members;
    double x, y, length, angle;
    TGroupAfterFits verdict;
    std::vector<size_t> ends = {};
    bool sideBySideAlone = false;  // judged by StarsSideBySide alone, the group kept before
};

void ExpectVerdicts(const std::vector<FittedGroupCase>& cases) {
    OnThreeDraws(cases, [](const FittedGroupCase& c, const Sky& s) {
        std::vector<TObjKontur> contours;
        std::vector<VihodExt> results;
        for (const auto& [x, y] : c.members) {
            contours.push_back(s.Piece(std::round(x), std::round(y), 0));
            VihodExt point;
            point.X = x;
            point.Y = y;
            point.Model = prShort;
            results.push_back(point);
        }
        std::vector<int32_t> members(contours.size());
        for (size_t i = 0; i < members.size(); ++i) members[i] = int32_t(i);
        addCombineSegments(3, s.frame, Sky::kSky, Sky::kNoise, {members}, contours);
        ASSERT_EQ(contours.size(), c.members.size() + 1);
        VihodExt streak;
        streak.X = c.x;
        streak.Y = c.y;
        streak.Length = c.length;
        streak.Angle = c.angle;
        streak.sig = Sky::kSigma;
        streak.Model = prLong;
        results.push_back(streak);
        const auto judge = [&](std::vector<bool>& ends) {
            if (!c.sideBySideAlone)
                return GroupsAfterFits(contours, results, s.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, ends);
            std::vector<TGroupAfterFits> kept(contours.size(), TGroupAfterFits::Kept);
            ends.assign(contours.size(), false);
            StarsSideBySide(contours, results, s.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, kept, ends);
            return kept;
        };
        std::vector<bool> ends;
        const std::vector<TGroupAfterFits> verdicts = judge(ends);
        ASSERT_EQ(verdicts.size(), contours.size());
        ASSERT_EQ(ends.size(), contours.size());
        EXPECT_EQ(int(verdicts.back()), int(c.verdict));
        for (size_t i = 0; i + 1 < contours.size(); ++i) {
            SCOPED_TRACE("member " + std::to_string(i));
            EXPECT_EQ(int(verdicts[i]), int(TGroupAfterFits::Kept));
            EXPECT_EQ(ends[i], std::find(c.ends.begin(), c.ends.end(), i) != c.ends.end());
        }
        // A failed streak fit is the fits' own verdict: nothing more is decided.
        results.back().Code = bcBpx;
        EXPECT_EQ(int(judge(ends).back()), int(TGroupAfterFits::Kept));
    });
}

}  // namespace

// After the fits, stars side by side that the combining joined, or a star and the noise
// beside it that the streak was drawn through, stand as the points their members were
// measured as, and groups of noise peaks whose streak explains next to
// nothing end; a trail stays one streak, however faint and whatever its pieces. Stars of
// peak SNR 10, 5 and 3.5 (300, 150 and 105 above the sky of noise 30); trails of SNR 10 (12 px, 53
// on the axis; 50 px, 26) and 30 (12 px, 160). The streaks are as the streak fit measures
// them: across a pair of stars a few PSF sigmas longer than their distance.
TEST(CombineSegments, GroupsAfterTheirFits) {
    const auto none = [](double, double) { return 0.0; };
    using V = TGroupAfterFits;
    ExpectVerdicts({
        {"two equal stars 5 px apart", Both(Star(97.5, 100, 300), Star(102.5, 100, 300)),
         {{97.5, 100}, {102.5, 100}}, 100, 100, 9, 0, V::Points},
        {"a star and a fainter one 6 px apart, across the rows", Both(Star(100, 100, 300), Star(104, 104.5, 150)),
         {{100, 100}, {104, 104.5}}, 102, 102.2, 10, 48, V::Points},
        {"two stars and a noise peak beside them", Both(Star(97.5, 100, 300), Star(102.5, 100, 300)),
         {{97.5, 100}, {102.5, 100}, {100, 95}}, 100, 100, 9, 0, V::Points, {2}},
        {"a faint trail of 12 px", Trail(94, 100, 106, 100, 53), {{97, 100}, {103, 100}}, 100, 100, 12, 0, V::Kept},
        {"a faint trail of 12 px at 30 degrees", Trail(94.8, 97, 105.2, 103, 53), {{97.4, 98.5}, {102.6, 101.5}},
         100, 100, 12, 30, V::Kept},
        {"a trail of SNR 30", Trail(94, 100, 106, 100, 160), {{97, 100}, {103, 100}}, 100, 100, 12, 0, V::Kept},
        {"a trail of SNR 30, three members", Trail(94, 100, 106, 100, 160), {{95, 100}, {100, 100}, {105, 100}},
         100, 100, 12, 0, V::Kept},
        {"the end of a faint trail of 50 px, the fit along all of it", Trail(50, 100, 100, 100, 26),
         {{96, 100}, {100, 100}}, 75, 100, 50, 0, V::Kept},
        {"a faint trail of 50 px followed from a piece at its end", Trail(26, 100, 76, 100, 26),
         {{75, 100}, {79, 100}}, 51, 100, 50, 0, V::Kept},
        {"a star and a noise peak", Star(100, 100, 150), {{100, 100}, {106, 100}}, 100, 100, 0, 0, V::Kept},
        {"a star and a noise peak, the streak drawn through both", Star(100, 100, 150), {{100, 100}, {106, 100}},
         103, 100, 12, 0, V::Points, {1}},
        // Its point explains less than 8 sigmas of the star's filter on one draw of the noise.
        {"a fainter star and a noise peak, the streak drawn through both", Star(100, 100, 90),
         {{100, 100}, {106, 100}}, 103, 100, 12, 0, V::Points, {1}},
        // The star's point explains only a little more than the streak on some draws.
        {"a faint star and a fainter peak beside it, the streak drawn from the star onto it",
         Both(Star(100, 100, 150), Star(105, 100, 50)), {{100, 100}, {105, 100}}, 100.5, 100, 9, 0, V::Points, {1}},
        {"three stars in a row, the middle one no member",
         Both(Both(Star(95, 100, 300), Star(100, 100, 150)), Star(105, 100, 300)), {{95, 100}, {105, 100}}, 100,
         100, 12, 0, V::Kept},
        // Below 8 sigmas on one draw of the noise, the pair passing the streak by far more.
        {"two faint stars 8.5 px apart", Both(Star(135.75, 140, 105), Star(144.25, 140, 105)),
         {{135.75, 140}, {144.25, 140}}, 140, 140, 15, 0, V::Points},
        {"two noise peaks", none, {{100, 100}, {106, 102}}, 103, 101, 4, 18, V::Noise},
        {"three noise peaks in a row", none, {{90, 100}, {96, 101}, {102, 100}}, 96, 100.5, 14, 2, V::Noise},
    });
}

// Streaks of noise groups that explain more than 20 squared noise sigmas, as an SNR-10
// trail's pieces may: an end third of them holds far less light than the streak (the fit
// reached a star beside the noise peaks; the peaks end with "bpx", the star has a segment
// of its own), or they are a point's image too faint for a point result, or two faint
// peaks with no light between, or under 6 sigmas with no light past the streak's ends.
// Faint and short trails stay, a piece of a longer one (the trail goes on past it), and a
// trail fitted from a piece at its end (GroupsAfterTheirFits): their thirds differ by
// what the noise makes.
TEST(CombineSegments, StreaksOfNoiseAfterTheirFits) {
    using V = TGroupAfterFits;
    ExpectVerdicts({
        {"noise peaks, the streak reaching a bright star past its end", Star(110, 100, 3000),
         {{92, 100}, {97, 100}}, 100, 100, 16, 0, V::Points, {0, 1}},
        {"noise peaks, the streak drawn through a bright star's wing to its centre", Star(106, 100, 3000),
         {{88, 100}, {93, 100}}, 100, 100, 30, 0, V::Points, {0, 1}},
        {"a faint trail of 30 px past a bright star", Both(Trail(85, 100, 115, 100, 53), Star(112, 100, 3000)),
         {{90, 100}, {97, 100}}, 100, 100, 30, 0, V::Kept},
        {"a brighter trail of 30 px past a bright star", Both(Trail(85, 100, 115, 100, 160), Star(112, 100, 3000)),
         {{90, 100}, {97, 100}}, 100, 100, 30, 0, V::Kept},
        {"a short streak on a faint peak", Star(101.5, 100, 45), {{100, 100}, {103, 100}}, 101.5, 100, 2, 0,
         V::Noise},
        {"two faint peaks, nothing between", Both(Star(95, 100, 37), Star(105, 100, 37)), {{95, 100}, {105, 100}},
         100, 100, 12, 0, V::Noise},
        {"two faint peaks 14 px apart, no light past the streak's ends", Both(Star(93, 60, 65), Star(107, 60, 65)),
         {{93, 60}, {107, 60}}, 100, 60, 18, 0, V::Noise},
        {"a piece of a faint trail of 50 px, the streak on the piece alone", Trail(26, 100, 76, 100, 33),
         {{68, 100}, {73, 100}}, 70.5, 100, 12, 0, V::Kept},
        {"a faint trail of 8 px", Trail(96, 100, 104, 100, 65), {{98, 100}, {102, 100}}, 100, 100, 8, 0, V::Kept},
        {"a faint trail of 8 px at 30 degrees", Trail(96.5, 98, 103.5, 102, 65), {{98, 99}, {102, 101}}, 100, 100,
         8, 30, V::Kept},
        {"a trail of 18 px at SNR 6", Trail(91, 100, 109, 100, 26), {{95, 100}, {105, 100}}, 100, 100, 18, 0,
         V::Kept},
    });
}

// Stars closer than the streak fit tells from a short trail, their members measured a little
// towards each other (each point fit takes in its neighbour's wing): two Gaussians fitted
// together explain more of the light than the streak, and the group stands as its members'
// points. A trail of the same extent stays one streak, as do three stars in a row whose middle
// one is no member (only the streak's centre finds it). Stars of peak SNR 8, 6 and 4.3 (240, 180
// and 130 above the sky of noise 30); trails of 9 px at SNR 10 and 20 (61 and 122 on the axis).
TEST(CombineSegments, CloseStarsAfterTheirFits) {
    using V = TGroupAfterFits;
    ExpectVerdicts({
        {"two stars 4.5 px apart", Both(Star(97.75, 100, 180), Star(102.25, 100, 180)), {{98.2, 100}, {101.8, 100}},
         100, 100, 9, 0, V::Points},
        {"a star and a fainter one 4.5 px apart, across the rows", Both(Star(98.4, 98.4, 240), Star(101.6, 101.6, 180)),
         {{98.7, 98.7}, {101.3, 101.3}}, 100, 100, 9, 45, V::Points},
        {"two stars 4.5 px apart and a noise peak beside them", Both(Star(97.75, 100, 180), Star(102.25, 100, 180)),
         {{98.2, 100}, {101.8, 100}, {100, 95}}, 100, 100, 9, 0, V::Points, {2}},
        {"two fainter stars 4.5 px apart", Both(Star(97.75, 100, 130), Star(102.25, 100, 130)), {{98.2, 100}, {101.8, 100}},
         100, 100, 9, 0, V::Points},
        // The pair passes the streak by less on one draw of the noise, leaving more at its centre.
        {"three stars in a row 2.85 px apart, the middle one no member, fainter",
         Both(Both(Star(97.15, 100, 180), Star(100, 100, 110)), Star(102.85, 100, 170)), {{98.1, 100}, {101.9, 100}},
         100, 100, 9, 0, V::Kept},
        // Two Gaussians find the far star and the close ones as one, on one draw of the noise
        // a little better than the streak on the close ones.
        {"a streak on two stars 2.7 px apart, a fainter one beyond it",
         Both(Both(Star(109, 135, 180), Star(111.7, 135, 170)), Star(118.5, 135, 90)), {{110.35, 135}, {118.5, 135}},
         110.35, 135, 5.3, 0, V::Kept, {}, true},
        {"a trail of 9 px at SNR 10", Trail(95.5, 100, 104.5, 100, 61), {{97.75, 100}, {102.25, 100}}, 100, 100, 9, 0,
         V::Kept},
        {"a trail of 9 px at SNR 20", Trail(95.5, 100, 104.5, 100, 122), {{97.75, 100}, {102.25, 100}}, 100, 100, 9,
         0, V::Kept},
        {"a trail of 9 px at SNR 20 at 30 degrees", Trail(96.1, 97.75, 103.9, 102.25, 122),
         {{98.05, 98.9}, {101.95, 101.1}}, 100, 100, 9, 30, V::Kept},
        {"three stars in a row 3 px apart, the middle one no member",
         Both(Both(Star(97, 100, 240), Star(100, 100, 135)), Star(103, 100, 160)), {{97.2, 100}, {102.8, 100}}, 100,
         100, 10.5, 0, V::Kept},
    });
}

namespace {

// A streak result "ok" of the sky's PSF: centre, length and angle in degrees.
VihodExt Streak(double x, double y, double length, double angle) {
    VihodExt r;
    r.X = x;
    r.Y = y;
    r.Length = length;
    r.Angle = angle;
    r.sig = Sky::kSigma;
    r.Model = prLong;
    return r;
}

// A lone segment's case after its streak fit: the light, the segment's centre, the streak
// measured (centre, length, angle in degrees) and what becomes of it.
struct LoneStreakCase {
    std::string name;
    std::function<double(double, double)> light;
    double px, py;
    double x, y, length, angle;
    TGroupAfterFits verdict;
};

void ExpectLoneVerdicts(const std::vector<LoneStreakCase>& cases) {
    OnThreeDraws(cases, [](const LoneStreakCase& c, const Sky& s) {
        const std::vector<TObjKontur> contours{s.Piece(c.px, c.py, c.angle), s.Piece(60, 40, 0)};
        std::vector<VihodExt> results{Streak(c.x, c.y, c.length, c.angle), {}};
        results[1].X = 60;
        results[1].Y = 40;
        results[1].Model = prShort;
        std::vector<bool> ends;
        const std::vector<TGroupAfterFits> verdicts =
            GroupsAfterFits(contours, results, s.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, ends);
        ASSERT_EQ(verdicts.size(), contours.size());
        EXPECT_EQ(int(verdicts[0]), int(c.verdict));
        EXPECT_EQ(int(verdicts[1]), int(TGroupAfterFits::Kept));
        EXPECT_EQ(std::count(ends.begin(), ends.end(), true), 0);
        // A failed streak fit is the fits' own verdict: nothing more is decided.
        results[0].Code = bcPartStroke;
        EXPECT_EQ(int(GroupsAfterFits(contours, results, s.frame, Sky::kSky, Sky::kNoise, Sky::kSigma, ends)[0]),
                  int(TGroupAfterFits::Kept));
    });
}

}  // namespace

// A lone segment fitted as a streak (a short trail, or a faint piece followed along the line
// its light goes on along) chose its line among every direction: noise passes for a trail
// there more easily than through a group's members, and a streak that explains under 6
// sigmas ends, unless the light goes on past its ends. So does one drawn from a bright star's
// wing, its far third falling short of the star's light, with next to no light past its ends.
// Trails of SNR 10 stay (12 px at 53 on the axis, 18 px at 43, 50 px at 26), whatever their
// angle and wherever the piece lies on them, and so do pieces of them.
TEST(CombineSegments, LoneStreaksAfterTheirFits) {
    const auto none = [](double, double) { return 0.0; };
    using V = TGroupAfterFits;
    ExpectLoneVerdicts({
        {"noise, a streak drawn along it", none, 100, 100, 100, 100, 16, 0, V::Noise},
        {"a bright star's wing, the streak drawn from it into the noise", Star(108, 100, 3000), 100, 100, 100, 100,
         30, 0, V::Noise},
        // Its far end holds a faint peak, 5 to 7 of its errors: the streak's amplitude is still the star's.
        {"a bright star's wing, the streak drawn from it onto a faint peak", Both(Star(108, 100, 3000), Star(88, 100, 90)),
         100, 100, 100, 100, 30, 0, V::Noise},
        {"a faint trail of 24 px past a bright star", Both(Trail(88, 100, 112, 100, 53), Star(110, 100, 3000)), 100,
         100, 100, 100, 24, 0, V::Kept},
        {"a brighter trail of 24 px past a bright star", Both(Trail(88, 100, 112, 100, 160), Star(110, 100, 3000)),
         100, 100, 100, 100, 24, 0, V::Kept},
        // The streak's far third falls as short as a wing's, but the trail goes on past its ends.
        {"a faint trail of 80 px through a bright star, the streak on a part of it",
         Both(Trail(60, 100, 140, 100, 26), Star(108, 100, 3000)), 100, 100, 100, 100, 30, 0, V::Kept},
        {"a line of SNR 4, 18 px", Trail(91, 100, 109, 100, 17), 100, 100, 100, 100, 18, 0, V::Noise},
        {"a faint trail of 12 px", Trail(94, 100, 106, 100, 53), 100, 100, 100, 100, 12, 0, V::Kept},
        {"a faint trail of 18 px at 30 degrees", Trail(92.2, 95.5, 107.8, 104.5, 43), 100, 100, 100, 100, 18, 30,
         V::Kept},
        {"a faint trail of 50 px followed from a piece at its end", Trail(26, 100, 76, 100, 26), 75, 100, 51, 100,
         50, 0, V::Kept},
        {"a trail of SNR 30", Trail(94, 100, 106, 100, 160), 100, 100, 100, 100, 12, 0, V::Kept},
        // Pieces of 12 px explain some 5 sigmas: the trail goes on past them.
        {"a piece of a faint trail of 50 px, the streak on the piece alone", Trail(26, 100, 76, 100, 26), 70, 100,
         70, 100, 12, 0, V::Kept},
        {"a piece of a faint trail of 50 px, its streak 15 degrees off the trail", Trail(26, 100, 76, 100, 26), 70,
         100, 70, 100, 12, 15, V::Kept},
        {"a piece of a faint trail of 50 px at 45 degrees", Trail(82.32, 82.32, 117.68, 117.68, 26), 113.44,
         113.44, 113.44, 113.44, 12, 45, V::Kept},
        {"a piece of a faint trail of 50 px at 120 degrees", Trail(112.5, 78.35, 87.5, 121.65, 26), 90.5, 116.45,
         90.5, 116.45, 12, 120, V::Kept},
    });
}


namespace {

// A lone segment's streak held against a point at its peak: the light, the segment's centre,
// the other segments' centres, the streak measured (centre, length, angle in degrees) and
// whether the point stands.
struct LoneStarCase {
    std::string name;
    std::function<double(double, double)> light;
    double px, py;
    std::vector<std::pair<double, double>> others;
    double x, y, length, angle;
    bool point;
};

void ExpectLoneStars(const std::vector<LoneStarCase>& cases) {
    OnThreeDraws(cases, [](const LoneStarCase& c, const Sky& s) {
        std::vector<TObjKontur> contours{s.Piece(c.px, c.py, c.angle)};
        for (const auto& [x, y] : c.others) contours.push_back(s.Piece(x, y, 0));
        std::vector<VihodExt> results(contours.size());
        results[0] = Streak(c.x, c.y, c.length, c.angle);
        const std::vector<size_t> lone{0};
        const std::vector<size_t> stars = LoneStreaksOfStars(contours, results, lone, s.frame, Sky::kSky, Sky::kNoise,
                                                             Sky::kSigma);
        EXPECT_EQ(stars.size(), c.point ? 1u : 0u);
        // A failed streak fit is the fits' own verdict.
        results[0].Code = bcPartStroke;
        EXPECT_TRUE(LoneStreaksOfStars(contours, results, lone, s.frame, Sky::kSky, Sky::kNoise, Sky::kSigma).empty());
    });
}

}  // namespace

// A faint star's contour grown towards a brighter neighbour was fitted as a streak from the
// star onto the neighbour's wing: beside the neighbour's Gaussian a point at the star explains
// its light better, and the point fits measure it there. A trail's streak explains more than
// any point on it, beside its other pieces or a star it passes.
TEST(CombineSegments, LoneStreaksOfFaintStars) {
    ExpectLoneStars({
        {"a star of SNR 3, the streak drawn onto a neighbour's wing 15 px away",
         Both(Star(100, 100, 93), Star(115, 100, 165)), 100, 100, {{115, 100}}, 107, 100, 22, 0, true},
        {"a star of SNR 3, the streak drawn onto a neighbour's wing 9 px away at 45 degrees",
         Both(Star(100, 100, 93), Star(106.4, 106.4, 180)), 100, 100, {{106, 106}}, 103.5, 103.5, 13, 45, true},
        {"a faint trail of 12 px", Trail(94, 100, 106, 100, 53), 100, 100, {}, 100, 100, 12, 0, false},
        {"a faint trail of 12 px, a noise peak beside it", Trail(94, 100, 106, 100, 53), 100, 100, {{104, 101}}, 100,
         100, 12, 0, false},
        {"a faint trail of 24 px past a star", Both(Trail(88, 100, 112, 100, 53), Star(110, 100, 300)), 94, 100,
         {{110, 100}}, 100, 100, 24, 0, false},
        {"a faint trail of 50 px, its piece beside another", Trail(26, 100, 76, 100, 26), 70, 100, {{50, 100}}, 51,
         100, 50, 0, false},
        {"a trail of SNR 30, 12 px", Trail(94, 100, 106, 100, 160), 100, 100, {{105, 100}}, 100, 100, 12, 0, false},
    });
}
