#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "measure/detection/SegmentGrowing.h"
#include "measure/detection/SegmentMasks.h"

using namespace vastrelMath;

namespace {

constexpr double kBg = 100;
constexpr double kThreshold = 120;
constexpr int P = 100;  // the peak's row and column

// A cone of the given top and slope over the background, centred on (centre, centre).
Matrix2D<double> Cone(double top, double slope, uint64_t n = 200, int centre = P) {
    Matrix2D<double> f(n, n);
    for (uint64_t r = 0; r < n; ++r)
        for (uint64_t c = 0; c < n; ++c)
            f(r, c) = std::max(kBg, top - slope * std::hypot(double(r) - centre, double(c) - centre));
    return f;
}

Matrix2D<int32_t> FreeLabels(const Matrix2D<double>& f) {
    Matrix2D<int32_t> l(f.rows, f.cols);
    for (uint64_t i = 0; i < l.size(); ++i) l.data[i] = -1;
    return l;
}

TRecPeak PeakAt(int row, int col) {
    TRecPeak p;
    p.X = col;
    p.Y = row;
    p.Brightness = 1;
    return p;
}

struct Grown {
    TObjKontur contour;
    bool edge = false;
    int32_t passes = -1;
};

Grown Grow(const Matrix2D<double>& frame, const Matrix2D<int32_t>& labels, int initial, int step, int maxPasses,
           int growthLimit = 100000, double tolerance = 0.1) {
    Grown g;
    std::vector<TMUK> queue(30001);
    int32_t unused = 77;
    calcSegmentIteration(kThreshold, kBg, PeakAt(P, P), initial, step, maxPasses, tolerance, frame, labels, g.edge,
                         g.contour, 1, growthLimit, g.passes, unused, queue, false);
    EXPECT_EQ(unused, 77);
    return g;
}

using Cells = std::set<std::pair<int, int>>;
Cells Positions(const std::vector<pixel>& px) {
    Cells s;
    for (const pixel& p : px) s.insert({p.y, p.x});
    return s;
}

// One pass of calcSegment made of the window operations on whole maps: the window of
// side 2 h + 2 about the peak, of the frame's pixels from its second row and column on
// above the threshold (and free of `owners`: label -1, or not held), dilated; its marks
// those values' (or, below a threshold under 0, the selection's, dilated apart); the
// faintest value taken off; the barrier of the erosion; the growing and what follows it.
struct Pass {
    bool edge = false;
    std::vector<pixel> border, pixels;
    int rows = 0;         // of the window the segment reached
    int heldLeftOut = 0;  // pixels the dilation reached that others hold
};

inline bool FreeOf(const Matrix2D<int32_t>& labels, uint64_t r, uint64_t c) { return labels(r, c) == -1; }
inline bool FreeOf(const Matrix2D<bool>& held, uint64_t r, uint64_t c) { return !held(r, c); }

template <typename Owners>
Pass PassOnWholeMaps(const Matrix2D<double>& f, const Owners* owners, const TRecPeak& peak, int h, double threshold) {
    const int N = 2 * h + 2;
    Matrix2D<double> D(N, N);
    Matrix2D<short> M(N, N);
    for (int i = 1; i < N; ++i)
        for (int j = 1; j < N; ++j) {
            const int64_t r = int64_t(peak.Y) - h - 1 + i, c = int64_t(peak.X) - h - 1 + j;
            if (r < 1 || c < 1 || r >= int64_t(f.rows) || c >= int64_t(f.cols)) continue;
            const double v = f(uint64_t(r), uint64_t(c));
            const bool take = v > threshold && (!owners || FreeOf(*owners, uint64_t(r), uint64_t(c)));
            D(i, j) = take ? v : 0.0;
            M(i, j) = short(take);
        }
    delatation(D, 1);
    if (threshold >= 0)
        for (uint64_t i = 0; i < D.size(); ++i) M.data[i] = short(D.data[i] > 0);
    else
        delatation(M, 1);
    double faintest = INFINITY;
    for (uint64_t i = 0; i < D.size(); ++i)
        if (D.data[i] > 0) faintest = std::min(faintest, D.data[i]);
    for (uint64_t i = 0; i < D.size(); ++i) D.data[i] = std::max(D.data[i] - faintest, 0.0);
    Matrix2D<short> E(N, N), B(N, N), S2(N, N), S3(N, N), S4(N, N);
    erosia(M, N, 3, 5, E);
    differenceArrays(M, E, B, N);
    Pass pass;
    std::vector<TMUK> q(30001);
    Matrix2D<short> S1 = getSegmentPixels(B, D, q, N, 100000, 0.1, pass.edge, false);
    copyArray(S1, S2, N);
    erosia(S2, N, 3, 5, S3);
    differenceArrays(S2, S3, S4, N);
    if (!addCross(S1, D) && !pass.edge) delatation(S1, 1);
    if (!pass.edge) pass.edge = checkOutBorder(S1, 3) != 0;
    for (int r = 0; r < N; ++r) pass.rows += std::any_of(&S1(r, 0), &S1(r, 0) + N, [](short v) { return v > 0; });
    pass.border = creatingListPixels(f, S4, peak);
    for (const pixel& p : creatingListPixels(f, S1, peak)) {
        if (!owners || FreeOf(*owners, uint64_t(p.y), uint64_t(p.x)))
            pass.pixels.push_back(p);
        else
            ++pass.heldLeftOut;
    }
    return pass;
}

}  // namespace

TEST(SegmentGrowing, SegmentInsideItsWindowTakesOnePass) {
    // Above the threshold within 8 pixels of the peak; the window reaches 15.
    const Matrix2D<double> frame = Cone(260, 17.5);
    const Grown g = Grow(frame, FreeLabels(frame), 15, 10, 4);
    EXPECT_FALSE(g.edge);
    EXPECT_EQ(g.passes, 1);
    EXPECT_EQ(g.contour.Peak.X, P);
    EXPECT_EQ(g.contour.Peak.Y, P);
    // Every pixel above the threshold belongs to the segment, and the segment reaches
    // at most one pixel beyond them (the final dilation).
    const Cells seg = Positions(g.contour.Pixels);
    int above = 0;
    for (int r = P - 10; r <= P + 10; ++r)
        for (int c = P - 10; c <= P + 10; ++c)
            if (frame(r, c) > kThreshold) {
                ++above;
                EXPECT_TRUE(seg.count({r, c})) << r << "," << c;
            }
    EXPECT_GT(above, 150);
    for (const auto& [r, c] : seg) EXPECT_LE(std::hypot(double(r) - P, double(c) - P), 8.0 + 1.5) << r << "," << c;
    double sum = 0;
    for (const pixel& p : g.contour.Pixels) {
        EXPECT_EQ(p.A, frame(p.y, p.x));
        sum += p.A - kBg;
    }
    EXPECT_DOUBLE_EQ(g.contour.Asegm, sum);
    ASSERT_FALSE(g.contour.Border.empty());
    EXPECT_GT(g.contour.Radius, 6.0);
    EXPECT_LT(g.contour.Radius, 13.0);
}

TEST(SegmentGrowing, TouchingTheEdgeRegrowsUpToTheMaximumPasses) {
    // Above the threshold everywhere: every window is filled to its edge.
    const Matrix2D<double> frame = Cone(5000, 10);
    for (int maxPasses : {1, 2, 3}) {
        SCOPED_TRACE(maxPasses);
        const Grown g = Grow(frame, FreeLabels(frame), 5, 4, maxPasses);
        EXPECT_TRUE(g.edge);
        EXPECT_EQ(g.passes, maxPasses);
        // The last window had half size 5 + 4 x (passes - 1); the segment fills it down to
        // its last row and column.
        const int h = 5 + 4 * (maxPasses - 1);
        int maxRow = 0, maxCol = 0;
        for (const pixel& p : g.contour.Pixels) {
            maxRow = std::max(maxRow, p.y);
            maxCol = std::max(maxCol, p.x);
        }
        EXPECT_EQ(maxRow, P + h);
        EXPECT_EQ(maxCol, P + h);
    }

    const Grown none = Grow(frame, FreeLabels(frame), 5, 4, 0);
    EXPECT_TRUE(none.edge);
    EXPECT_EQ(none.passes, 0);
    EXPECT_EQ(none.contour.Peak.X, P);
    EXPECT_EQ(none.contour.Peak.Y, P);
    EXPECT_EQ(none.contour.Peak.Brightness, 1);
    EXPECT_TRUE(none.contour.Pixels.empty());
    EXPECT_TRUE(none.contour.Border.empty());
    EXPECT_EQ(none.contour.Radius, 0);
}

TEST(SegmentGrowing, LabelledPixelsNeverJoin) {
    const Matrix2D<double> frame = Cone(260, 17.5);
    Matrix2D<int32_t> labels = FreeLabels(frame);
    // Another object holds a column through the blob and a block inside it.
    for (int r = 0; r < 200; ++r) labels(r, P + 3) = 4;
    for (int r = P - 2; r <= P - 1; ++r)
        for (int c = P - 2; c <= P - 1; ++c) labels(r, c) = 9;
    const Grown g = Grow(frame, labels, 15, 10, 4);
    ASSERT_FALSE(g.contour.Pixels.empty());
    for (const pixel& p : g.contour.Pixels) EXPECT_EQ(labels(p.y, p.x), -1) << p.y << "," << p.x;
    // The free bright pixels around them still join.
    const Cells seg = Positions(g.contour.Pixels);
    EXPECT_TRUE(seg.count({P, P + 2}));
    EXPECT_TRUE(seg.count({P - 3, P - 2}));
    EXPECT_TRUE(seg.count({P + 4, P}));
}

// A thread keeps the arrays of its growings for the next one: a growing must come out the
// same on a fresh thread and after growings of other windows (brighter, wider, held, of
// other sizes, enlarged).
TEST(SegmentGrowing, EarlierGrowingsLeaveNoTrace) {
    const Matrix2D<double> faint = Cone(260, 17.5), bright = Cone(2000, 20);
    Matrix2D<double> flat(200, 200);
    std::fill(flat.data, flat.data + flat.size(), 1000.0);
    Matrix2D<int32_t> column = FreeLabels(faint), block = FreeLabels(faint);
    for (int r = 0; r < 200; ++r) column(r, P + 3) = 4;
    for (int r = P - 6; r <= P + 6; ++r)
        for (int c = P - 8; c <= P - 2; ++c) block(r, c) = 9;
    struct Case {
        const char* name;
        const Matrix2D<double>* frame;
        Matrix2D<int32_t> labels;
        int initial;
    };
    const std::vector<Case> earlier = {
        {"bright and wide", &bright, FreeLabels(bright), 15},
        {"bright, held block", &bright, block, 15},
        {"flat to every edge, four passes", &flat, FreeLabels(flat), 15},
        {"enlarged window", &bright, FreeLabels(bright), 5},
        {"faint, held column", &faint, column, 15},
    };
    for (const Matrix2D<int32_t>* labels : {&column, &block}) {
        Grown fresh;
        std::thread([&] { fresh = Grow(faint, *labels, 15, 10, 4); }).join();
        ASSERT_FALSE(fresh.contour.Pixels.empty());
        for (const Case& c : earlier) {
            SCOPED_TRACE(c.name);
            Grown after;
            std::thread([&] {
                Grow(*c.frame, c.labels, c.initial, 10, 4);
                after = Grow(faint, *labels, 15, 10, 4);
            }).join();
            after.contour.Peak = fresh.contour.Peak;  // each peak block draws its own id
            EXPECT_EQ(after.contour, fresh.contour);
            EXPECT_EQ(after.edge, fresh.edge);
            EXPECT_EQ(after.passes, fresh.passes);
        }
    }
}

// Below a threshold under 0 the pixels selected may be 0 or less: they are no barrier,
// and the segment grows one pixel past its light onto them (then the dilation's one more),
// as it does past the faintest light where the threshold is above 0.
TEST(SegmentGrowing, AThresholdBelowZeroSelectsPixelsOfNoLight) {
    struct Case {
        const char* name;
        double floor, threshold;
    };
    for (const Case& c : {Case{"threshold below 0, floor at -10", -10, -50},
                          Case{"threshold above 0, floor just above it", 1e-3, 0}}) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> frame(200, 200);
        for (uint64_t r = 0; r < 200; ++r)
            for (uint64_t k = 0; k < 200; ++k)
                frame(r, k) = std::max(c.floor, 260 - 17.5 * std::hypot(double(r) - P, double(k) - P));
        Grown g;
        std::vector<TMUK> queue(30001);
        int32_t unused = 0;
        calcSegmentIteration(c.threshold, 0, PeakAt(P, P), 40, 10, 1, 0.1, frame, FreeLabels(frame), g.edge,
                             g.contour, 1, 100000, g.passes, unused, queue, false);
        EXPECT_FALSE(g.edge);
        const Cells seg = Positions(g.contour.Pixels);
        const double light = 260 / 17.5;  // the radius where the cone meets the floor
        int ring = 0;
        for (int r = P - 25; r <= P + 25; ++r)
            for (int k = P - 25; k <= P + 25; ++k) {
                const double d = std::hypot(double(r) - P, double(k) - P);
                if (d <= light + 1) {
                    EXPECT_TRUE(seg.count({r, k})) << r << "," << k;
                }
                if (d > light + 3) {
                    EXPECT_FALSE(seg.count({r, k})) << r << "," << k;
                }
                ring += d > light && seg.count({r, k});
            }
        EXPECT_GT(ring, 100);
    }
}

TEST(SegmentGrowing, NoSignalGivesTheDiscAroundThePeak) {
    const Matrix2D<double> frame = Cone(kThreshold, 1);  // nothing strictly above the threshold
    const Grown g = Grow(frame, FreeLabels(frame), 5, 40, 1);
    Cells disc;
    for (int r = -2; r <= 2; ++r)
        for (int c = -2; c <= 2; ++c)
            if (std::abs(r) != 2 || std::abs(c) != 2) disc.insert({P + r, P + c});
    EXPECT_EQ(Positions(g.contour.Pixels), disc);
    EXPECT_EQ(g.passes, 1);
}

TEST(SegmentGrowing, GrowthLimitWithEntriesLeftSetsTheEdgeFlag) {
    const Matrix2D<double> frame = Cone(260, 17.5);
    const Grown limited = Grow(frame, FreeLabels(frame), 15, 10, 3, 5);
    EXPECT_TRUE(limited.edge);
    EXPECT_EQ(limited.passes, 3);
    const Grown free = Grow(frame, FreeLabels(frame), 15, 10, 3, 100000);
    EXPECT_FALSE(free.edge);
    EXPECT_EQ(free.passes, 1);
}

TEST(SegmentGrowing, SmallWindowsAreWorkedThreeTimesFiner) {
    // The debug print shows the enlarged maps: 42 values a row for side 14, 16 for side 16.
    for (int h : {6, 7}) {
        SCOPED_TRACE(h);
        const Matrix2D<double> frame = Cone(130, 10, 60, 30);
        TSegmentThreshold st;
        setSegmentThreshold(kThreshold, 0.1, 1, 100000, true, st);
        st.HalfSize = h;
        TObjKontur contour;
        contour.Peak = PeakAt(30, 30);
        std::vector<TMUK> queue(2);
        bool edge = true;
        ::testing::internal::CaptureStdout();
        calcSegment(st, frame, FreeLabels(frame), edge, contour, queue);
        const std::string out = ::testing::internal::GetCapturedStdout();
        std::istringstream lines(out);
        std::string line;
        size_t widest = 0;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            size_t n = 0;
            for (std::string w; words >> w;) ++n;
            widest = std::max(widest, n);
        }
        EXPECT_EQ(widest, h == 6 ? 42u : 16u);
        // The queue started with two records and grew in steps of 101.
        EXPECT_GT(queue.size(), 2u);
        EXPECT_EQ((queue.size() - 2) % 101, 0u);
    }
}

TEST(SegmentPixels, UphillWithinTheToleranceIsMarkedTwoAndNotCountedAtTheEdge) {
    // A corridor down column 10 from the centre (10, 10) to row 15, which differs by
    // `last` from the corridor's 100; barriers keep row 15 free of anything else.
    struct Case {
        const char* name;
        double last;
        short mark;
        int edge;
    };
    const Case cases[] = {{"downhill", 96, 1, 1}, {"rise within the tolerance", 104, 2, 0}, {"larger rise", 110, 0, 0}};
    const int N = 20, o = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> Ds(N, N);
        Matrix2D<short> B(N, N);
        for (int r = o; r < 15; ++r) Ds(r, o) = 100;
        Ds(15, o) = c.last;
        B(15, o - 1) = B(15, o + 1) = B(16, o) = 1;
        std::vector<TMUK> queue(2);
        bool edge = true;
        const Matrix2D<short> S1 = getSegmentPixels(B, Ds, queue, N, 100000, 0.05, edge, false);
        EXPECT_FALSE(edge);
        EXPECT_EQ(B(o, o), 1);  // the centre became a barrier
        EXPECT_EQ(S1(15, o), c.mark);
        for (int r = o; r < 15; ++r) EXPECT_EQ(S1(r, o), 1) << r;
        EXPECT_EQ(S1(12, o + 1), 1);  // the zero rim beside the corridor joins downhill
        EXPECT_EQ(S1(12, o + 2), 0);  // and stops there
        // Row 15 is the ring i + 1 for i = 14; rows 4, columns 4 and 15 stay empty.
        EXPECT_EQ(checkOutBorder(S1, 14), c.edge);
    }
}

TEST(SegmentPixels, DiagonalsOnlyFromAStrictMaximumOfTheDirectNeighbours) {
    for (double direct : {99.0, 100.0}) {
        SCOPED_TRACE(direct);
        const int N = 20, o = 10;
        Matrix2D<double> Ds(N, N);
        Matrix2D<short> B(N, N);
        Ds(o, o) = 100;
        for (const auto& [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            Ds(o + dr, o + dc) = 50;
            B(o + dr, o + dc) = 1;  // reached only through the centre's own offers
        }
        Ds(o + 1, o) = direct;
        for (const auto& [dr, dc] : {std::pair{1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) Ds(o + dr, o + dc) = 60;
        std::vector<TMUK> queue(2);
        bool edge = false;
        const Matrix2D<short> S1 = getSegmentPixels(B, Ds, queue, N, 100000, 0.0, edge, false);
        const short want = direct < 100 ? 1 : 0;
        EXPECT_EQ(S1(o - 1, o - 1), want);
        EXPECT_EQ(S1(o + 1, o + 1), want);
        EXPECT_EQ(S1(o - 1, o + 1), want);
        EXPECT_EQ(S1(o + 1, o - 1), want);
        // The centre and its direct neighbours are always set afterwards.
        EXPECT_EQ(S1(o, o), 1);
        EXPECT_EQ(S1(o + 1, o), 1);
    }
}

TEST(SegmentPixels, GrowthLimitAndTheOuterRings) {
    const int N = 20, o = 10;
    Matrix2D<double> Ds(N, N);
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) Ds(r, c) = 1000 - 10 * (std::abs(r - o) + std::abs(c - o));
    struct Case {
        int limit;
        bool barrierRing;
        bool edge;
    };
    // Free growth reaches the two outer rings; a barrier ring at rows and columns 3 and
    // 16 keeps it inside; a growth limit with entries left sets the flag anyway.
    const Case cases[] = {{100000, false, true}, {100000, true, false}, {5, true, true}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.barrierRing ? " ring" : ""));
        Matrix2D<short> B(N, N);
        if (c.barrierRing)
            for (int i = 3; i <= 16; ++i) B(3, i) = B(16, i) = B(i, 3) = B(i, 16) = 1;
        std::vector<TMUK> queue(2);
        bool edge = !c.edge;
        getSegmentPixels(B, Ds, queue, N, c.limit, 0.1, edge, false);
        EXPECT_EQ(edge, c.edge);
    }
}

// The growing passes over pixels of no value and elements already marked without asking
// for their barrier, except when it shows every step: both ways give the same segment,
// edge flag and queue, over windows of many zeros and few, ties of whole values (the
// growing compares values cut to whole numbers), barriers sparse and crowded, tolerances
// of none to all, and growth limits that stop it early.
TEST(SegmentPixels, ShownStepByStepTheGrowingIsTheSame) {
    struct Case {
        int N;
        bool hill;  // a hill about the centre, else values of 0 to 8 at random
        double zeros, barrier, tolerance;
        int32_t limit;
    };
    const Case cases[] = {
        {12, true, 0.1, 0.05, 0.1, 100000},  {12, true, 0.6, 0.05, 0.1, 100000}, {16, true, 0.3, 0.3, 0.1, 100000},
        {16, true, 0.2, 0.0, 0.0, 100000},   {16, true, 0.2, 0.1, 1.0, 100000},  {20, true, 0.1, 0.05, 0.3, 25},
        {9, true, 0.0, 0.0, 0.5, 100000},    {12, false, 0.1, 0.05, 0.1, 100000}, {16, false, 0.3, 0.1, 0.5, 100000},
        {20, false, 0.0, 0.0, 0.2, 100000},
    };
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int grown = 0;
    for (const Case& k : cases)
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE("N " + std::to_string(k.N) + ", zeros " + std::to_string(k.zeros) + ", trial " +
                         std::to_string(trial));
            Matrix2D<double> D(uint64_t(k.N), uint64_t(k.N));
            Matrix2D<short> B(uint64_t(k.N), uint64_t(k.N));
            // The hill rough enough for uphill steps and ties.
            const double o = std::floor(k.N * 0.5);
            for (uint64_t i = 0; i < D.size(); ++i) {
                const double hill =
                    k.hill ? std::max(30 - 2.5 * std::hypot(double(i / uint64_t(k.N)) - o, double(i % uint64_t(k.N)) - o), 0.0)
                           : 0.0;
                D.data[i] = u(gen) < k.zeros ? 0.0 : 0.5 + std::floor(hill + u(gen) * (k.hill ? 4 : 8)) + u(gen) * 0.9;
                B.data[i] = short(u(gen) < k.barrier);
            }
            const auto grow = [&](bool shown, bool& edge, std::vector<TMUK>& queue) {
                Matrix2D<short> barrier = B;
                if (shown) testing::internal::CaptureStdout();
                Matrix2D<short> S = getSegmentPixels(barrier, D, queue, k.N, k.limit, k.tolerance, edge, shown);
                if (shown) testing::internal::GetCapturedStdout();
                return S;
            };
            bool edgePlain = false, edgeShown = true;
            std::vector<TMUK> queuePlain(30001), queueShown(30001);
            const Matrix2D<short> plain = grow(false, edgePlain, queuePlain);
            const Matrix2D<short> shown = grow(true, edgeShown, queueShown);
            EXPECT_EQ(edgePlain, edgeShown);
            EXPECT_TRUE(std::equal(plain.data, plain.data + plain.size(), shown.data));
            int marked = 0;
            for (uint64_t i = 0; i < plain.size(); ++i) marked += plain.data[i] != 0;
            grown += marked > 8;
            for (size_t i = 0; i < queuePlain.size() && i < queueShown.size(); ++i) {
                ASSERT_EQ(queuePlain[i].queueRow, queueShown[i].queueRow) << i;
                ASSERT_EQ(queuePlain[i].queueColumn, queueShown[i].queueColumn) << i;
            }
        }
    EXPECT_GT(grown, 10);  // most grew past the centre's cross
}

TEST(SegmentThreshold, FillsEveryFieldButTheHalfSize) {
    TSegmentThreshold st;
    st.HalfSize = 11;
    st.ErosionCount = st.Margin = st.Scale = 0;
    st.Dilation = false;
    setSegmentThreshold(12.5, 0.3, 2, 777, true, st);
    TSegmentThreshold want;
    want.HalfSize = 11;
    want.DilationArm = 2;
    want.GrowthLimit = 777;
    want.ErosionCount = 5;
    want.Margin = 3;
    want.Scale = 3;
    want.BrightnessThreshold = 12.5;
    want.UphillTolerance = 0.3;
    want.Dilation = true;
    want.DebugPrint = true;
    EXPECT_EQ(st, want);
}

// One pass of calcSegment with no other objects, against the same on whole maps; returns the
// rows of the window the segment reached.
static int ExpectPassOfWholeMaps(const Matrix2D<double>& f, const TRecPeak& peak, int h, double threshold) {
    TSegmentThreshold settings;
    setSegmentThreshold(threshold, 0.1, 1, 100000, false, settings);
    settings.HalfSize = h;
    TObjKontur got;
    got.Peak = peak;
    bool edge = false;
    std::vector<TMUK> queue(30001);
    calcSegment(settings, f, Matrix2D<int32_t>(), edge, got, queue);
    const Pass want = PassOnWholeMaps(f, static_cast<const Matrix2D<int32_t>*>(nullptr), peak, h, threshold);
    EXPECT_EQ(edge, want.edge);
    EXPECT_EQ(got.Border, want.border);
    EXPECT_EQ(got.Pixels, want.pixels);
    return want.rows;
}

// One pass of the growing in a window of 32 (no enlargement), made of the window
// operations on whole maps: a noise contour's few rows give what the whole window gives.
TEST(SegmentGrowing, OnePassEqualsTheWindowOperationsOnWholeMaps) {
    constexpr int h = 15, N = 2 * h + 2;
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> place(40, 160);
    int grownRows = 0;
    for (int trial = 0; trial < 40; ++trial) {
        // Noise, and now and then a star of a few sigmas, that the pass meets at its edge.
        Matrix2D<double> f(200, 200);
        for (uint64_t i = 0; i < f.size(); ++i) f.data[i] = kBg + 10 * noise(gen);
        if (trial % 3 == 0) {
            const int sr = place(gen), sc = place(gen);
            for (int r = 0; r < 200; ++r)
                for (int c = 0; c < 200; ++c) f(r, c) += 80 * std::exp(-0.1 * (std::pow(r - sr, 2) + std::pow(c - sc, 2)));
        }
        const TRecPeak peak = PeakAt(place(gen), place(gen));
        const double threshold = kBg + 10 * (trial % 4 == 0 ? 0.0 : 1.0);
        SCOPED_TRACE("trial " + std::to_string(trial));
        grownRows += ExpectPassOfWholeMaps(f, peak, h, threshold) < N - 8;
    }
    EXPECT_GT(grownRows, 20);  // most passes reached few of the window's rows
}

// The same with what other objects hold (their labels, or marks of held pixels), with a
// threshold below 0 (the marks then made apart from the values), and with windows cut by
// the frame's edges to rows of 15 to 31 pixels.
TEST(SegmentGrowing, OnePassEqualsTheWindowOperationsWithHeldPixelsAndAtTheEdges) {
    constexpr int h = 15;
    enum class Owners { None, Labels, Held };
    struct Case {
        const char* name;
        Owners owners;
        double level, threshold;  // the frame's background and the selection's threshold
        int rowLo, rowHi, colLo, colHi;  // where the peaks are drawn
    };
    const Case cases[] = {
        {"labels", Owners::Labels, kBg, kBg + 10, 40, 60, 40, 60},
        {"held marks", Owners::Held, kBg, kBg + 10, 40, 60, 40, 60},
        {"below 0", Owners::None, 0, -5, 40, 60, 40, 60},
        {"below 0, held", Owners::Held, 0, -5, 40, 60, 40, 60},
        {"left and top edges", Owners::Labels, kBg, kBg, 0, 16, 0, 16},
        {"right and bottom edges", Owners::Held, kBg, kBg + 10, 83, 99, 83, 99},
        {"edges, below 0", Owners::None, 0, -5, 0, 99, 0, 4},
    };
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int heldMet = 0;
    for (const Case& k : cases) {
        std::uniform_int_distribution<int> row(k.rowLo, k.rowHi), col(k.colLo, k.colHi);
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE(std::string(k.name) + ", trial " + std::to_string(trial));
            Matrix2D<double> f(100, 100);
            for (uint64_t i = 0; i < f.size(); ++i) f.data[i] = k.level + 10 * noise(gen);
            // Blocks held by others, and single pixels.
            Matrix2D<int32_t> labels = FreeLabels(f);
            Matrix2D<bool> held(f.rows, f.cols);
            for (uint64_t i = 0; i < f.size(); ++i)
                if (u(gen) < 0.15 || (i / 100 / 7 + i % 100 / 5) % 4 == 0) {
                    labels.data[i] = int32_t(i % 7);
                    held.data[i] = true;
                }
            const TRecPeak peak = PeakAt(row(gen), col(gen));

            TSegmentThreshold settings;
            setSegmentThreshold(k.threshold, 0.1, 1, 100000, false, settings);
            settings.HalfSize = h;
            TObjKontur got;
            got.Peak = peak;
            bool gotEdge = false;
            std::vector<TMUK> queue(30001);
            Pass want;
            switch (k.owners) {
                case Owners::None:
                    calcSegment(settings, f, Matrix2D<int32_t>(), gotEdge, got, queue);
                    want = PassOnWholeMaps(f, static_cast<const Matrix2D<int32_t>*>(nullptr), peak, h, k.threshold);
                    break;
                case Owners::Labels:
                    calcSegment(settings, f, labels, gotEdge, got, queue);
                    want = PassOnWholeMaps(f, &labels, peak, h, k.threshold);
                    break;
                case Owners::Held:
                    calcSegment(settings, f, held, gotEdge, got, queue);
                    want = PassOnWholeMaps(f, &held, peak, h, k.threshold);
                    break;
            }
            heldMet += want.heldLeftOut;
            EXPECT_EQ(gotEdge, want.edge);
            EXPECT_EQ(got.Border, want.border);
            EXPECT_EQ(got.Pixels, want.pixels);
        }
    }
    EXPECT_GT(heldMet, 10);  // the passes met what others hold
}

// A pass whose growing reaches far, over stars of widths up to the window's and beyond,
// the peak on the star or off it, on noise: the rows the growing comes to as it goes give
// what the whole window gives, to the window's edges.
TEST(SegmentGrowing, APassReachingTheWholeWindowEqualsTheWindowOperations) {
    constexpr int h = 15, N = 2 * h + 2;
    struct Case {
        double width;        // the star's sigma, pixels
        int rowOff, colOff;  // the peak from the star's centre
    };
    const Case cases[] = {{2, 0, 0},   {5, 0, 0},  {9, 3, -2},  {20, 0, 0},
                          {40, -7, 5}, {9, 14, 0}, {9, 0, -14}, {6, 12, 12}};
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    int wide = 0;
    for (const Case& k : cases)
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE("width " + std::to_string(k.width) + ", peak at (" + std::to_string(k.rowOff) + ", " +
                         std::to_string(k.colOff) + "), trial " + std::to_string(trial));
            Matrix2D<double> f(200, 200);
            for (int r = 0; r < 200; ++r)
                for (int c = 0; c < 200; ++c)
                    f(r, c) = kBg + 10 * noise(gen) +
                              400 * std::exp(-0.5 * (std::pow(r - P, 2) + std::pow(c - P, 2)) / (k.width * k.width));
            wide += ExpectPassOfWholeMaps(f, PeakAt(P + k.rowOff, P + k.colOff), h, kBg + 10 * trial) >= N - 4;
        }
    EXPECT_GT(wide, 5);  // passes that reached nearly every row of the window
}

namespace {

HeldPixels BitsOf(const Matrix2D<bool>& held) {
    HeldPixels bits;
    bits.Reset(held.rows, held.cols);
    for (uint64_t r = 0; r < held.rows; ++r)
        for (uint64_t c = 0; c < held.cols; ++c)
            if (held(r, c)) bits.Hold(int64_t(r), int64_t(c));
    return bits;
}

}  // namespace

// The bits answer for every pixel and every run of a row whether it holds a held pixel,
// across the bits' words and to the row's ends.
TEST(SegmentGrowing, HeldPixelsTellOfEveryRunWhetherItHoldsAPixel) {
    // 150 columns: three words a row, the last one partly used.
    Matrix2D<bool> held(6, 150);
    const int64_t marked[][2] = {{0, 0}, {1, 63}, {1, 64}, {2, 127}, {3, 128}, {3, 70}, {4, 149}};
    for (const auto& m : marked) held(uint64_t(m[0]), uint64_t(m[1])) = true;
    const HeldPixels bits = BitsOf(held);
    std::mt19937 gen(3);
    std::uniform_int_distribution<int64_t> column(0, 149), length(0, 149);
    for (int trial = 0; trial < 3000; ++trial) {
        const int64_t r = trial % 6, c0 = column(gen);
        const int64_t c1 = std::min<int64_t>(c0 + length(gen) % (trial % 3 ? 10 : 150), 149);
        bool want = false;
        for (int64_t c = c0; c <= c1; ++c) want |= held(uint64_t(r), uint64_t(c));
        EXPECT_EQ(bits.Any(r, c0, c1), want) << "row " << r << ", columns " << c0 << " .. " << c1;
        bool taken[150];
        bits.Take(r, c0, c1 - c0 + 1, taken);
        for (int64_t c = c0; c <= c1; ++c) {
            EXPECT_EQ(taken[c - c0], held(uint64_t(r), uint64_t(c))) << "row " << r << ", column " << c;
            EXPECT_EQ(bits.Has(r, c), held(uint64_t(r), uint64_t(c))) << "row " << r << ", column " << c;
        }
    }
    EXPECT_FALSE(bits.Any(5, 0, 149));
    EXPECT_FALSE(bits.Any(0, 9, 3));  // an empty run
}

// Growing against the held pixels as bits grows what the map of them grows: peaks beside
// held blocks and single pixels, at the words' bounds, near the frame's edges, in windows of
// several passes, the last ones with the segment still at their edges.
TEST(SegmentGrowing, HeldPixelsGrowWhatTheHeldMapGrows) {
    struct Case {
        const char* name;
        double heldShare;  // of single pixels held
        bool blocks;       // held blocks as well
        int rowLo, rowHi, colLo, colHi;  // where the peaks are drawn
    };
    const Case cases[] = {
        {"nothing held", 0, false, 30, 90, 30, 1070},
        {"a few pixels held", 0.002, false, 30, 90, 30, 1070},
        {"many pixels held", 0.1, false, 30, 90, 30, 1070},
        {"blocks", 0.01, true, 30, 90, 30, 1070},
        {"at a word's bound", 0.02, true, 40, 80, 500, 524},
        {"at the frame's edges", 0.02, true, 0, 119, 1080, 1099},
    };
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int leftOut = 0, severalPasses = 0, atTheEdge = 0;
    Matrix2D<double> sky(120, 1100);
    for (uint64_t i = 0; i < sky.size(); ++i) sky.data[i] = kBg + 10 * noise(gen);
    for (const Case& k : cases) {
        std::uniform_int_distribution<int> row(k.rowLo, k.rowHi), col(k.colLo, k.colHi);
        Matrix2D<bool> heldBase(sky.rows, sky.cols);
        for (uint64_t i = 0; i < sky.size(); ++i) {
            const uint64_t r = i / sky.cols, c = i % sky.cols;
            const bool block = k.blocks && (r / 9 + c / 6) % 5 == 0;
            if (block || (k.heldShare > 0 && u(gen) < k.heldShare)) heldBase.data[i] = true;
        }
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE(std::string(k.name) + ", trial " + std::to_string(trial));
            Matrix2D<double> f = sky;
            const TRecPeak peak = PeakAt(row(gen), col(gen));
            // A star at the peak now and then, so that windows grow over several passes, and
            // a wide one whose last window still has it at its edges, where held pixels lie.
            const double sigma = trial % 3 == 0 ? 6 : trial % 3 == 1 ? 14 : 1.5;
            for (int64_t r = std::max(peak.Y - 60, 0); r <= std::min(peak.Y + 60, 119); ++r)
                for (int64_t c = std::max(peak.X - 60, 0); c <= std::min(peak.X + 60, 1099); ++c) {
                    const double d2 = std::pow(double(r) - peak.Y, 2) + std::pow(double(c) - peak.X, 2);
                    f(uint64_t(r), uint64_t(c)) += 400 * std::exp(-d2 / (2 * sigma * sigma));
                }
            Matrix2D<bool> held = heldBase;
            held(uint64_t(peak.Y), uint64_t(peak.X)) = false;
            const HeldPixels bits = BitsOf(held);
            Grown plain, asBits;
            std::vector<TMUK> queue(30001);
            int32_t unused = 0;
            calcSegmentIteration(kThreshold, kBg, peak, 15, 20, 2, 0.1, f, held, plain.edge, plain.contour, 1,
                                 100000, plain.passes, unused, queue, false);
            calcSegmentIteration(kThreshold, kBg, peak, 15, 20, 2, 0.1, f, bits, asBits.edge, asBits.contour, 1,
                                 100000, asBits.passes, unused, queue, false);
            EXPECT_EQ(asBits.edge, plain.edge);
            EXPECT_EQ(asBits.passes, plain.passes);
            EXPECT_EQ(asBits.contour.Border, plain.contour.Border);
            EXPECT_EQ(asBits.contour.Pixels, plain.contour.Pixels);
            EXPECT_EQ(asBits.contour.Radius, plain.contour.Radius);
            EXPECT_EQ(asBits.contour.Asegm, plain.contour.Asegm);
            // What the held map left out of this growing.
            Grown free;
            calcSegmentIteration(kThreshold, kBg, peak, 15, 20, 2, 0.1, f, Matrix2D<bool>(), free.edge, free.contour,
                                 1, 100000, free.passes, unused, queue, false);
            leftOut += free.contour.Pixels != plain.contour.Pixels;
            severalPasses += plain.passes > 1;
            atTheEdge += plain.edge;
        }
    }
    EXPECT_GT(leftOut, 20);       // the held pixels changed most growings
    EXPECT_GT(severalPasses, 5);  // and windows grew
    EXPECT_GT(atTheEdge, 5);
}
