// Segment statistics of a frame: the grid of rectangles, sigma-clipped statistics per
// segment against astropy's sigma_clipped_stats, and the lookup by position.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/detection/SegmentHandler.h"

namespace {

// Builds segment grids over small frames and checks their rectangles, their clipped statistics and
// the lookup that reads them back by position. The statistics test writes a synthetic frame and
// the rectangles the handler chose to a temporary directory, has a Python process compute the same
// figures with astropy, and compares the two by segment index. The remaining checks cover handlers
// with no grid, with one fixed segment and copied after a build. A grid has to be built before a
// lookup can answer; without one the handler throws code 1003.
TEST(SegmentHandler, GridOfRectangles) {
    // 1000 rows, height 300, border 5: rows 5-299, 300-599, 600-899 and the last row moved
    // up to full height, 695-994. 250 columns, width 100: 5-99, 100-199, 145-244.
    Matrix2D<double> frame(1000, 250);
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = 1.0 + double(i % 7);
    Matrix2D<bool> mask(1000, 250);
    SegmentHandler h(frame, 300, 100);
    h.BuildSegments(3, 3.0, 0.01, 5, mask);
    const Matrix2D<Segment> s = h.GetSegments();
    // Fatal checks, because the loops below index the grid by these sizes. A partial step still
    // gets a segment: 1000 / 300 gives 4 rows and 250 / 100 gives 3 columns.
    ASSERT_EQ(s.rows, 4u);
    ASSERT_EQ(s.cols, 3u);
    // Ends are exclusive. The last row ends at 1000 - 5 = 995 and starts a full height earlier, at
    // 695, so it overlaps the row 600-900.
    const uint64_t rows[][2] = {{5, 300}, {300, 600}, {600, 900}, {695, 995}};
    const uint64_t cols[][2] = {{5, 100}, {100, 200}, {145, 245}};
    for (uint64_t g = 0; g < 4; ++g)
        for (uint64_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << g << "," << i);
            EXPECT_EQ(s(g, i).rowBegin, rows[g][0]);
            EXPECT_EQ(s(g, i).rowEnd, rows[g][1]);
            EXPECT_EQ(s(g, i).colBegin, cols[i][0]);
            EXPECT_EQ(s(g, i).colEnd, cols[i][1]);
            EXPECT_GT(s(g, i).count, 0u);
        }
    EXPECT_EQ(h.GetSegmentHeight(), 300u);
    EXPECT_EQ(h.GetSegmentWidth(), 100u);
    h.Clear();
    EXPECT_EQ(h.GetSegments()(3, 2), Segment{});
}

// Background levels stepping from segment to segment, noise and a few bright stars.
Matrix2D<double> SteppedFrame() {
    orvextest::SynthFrame f;
    f.width = 400;
    f.height = 600;
    f.background = 0;
    f.noise = 5;
    f.seed = 31;
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(10, 390);
    std::uniform_real_distribution<double> v(10, 590);
    // Braces evaluate their elements left to right, so x is drawn before y and the fixed seed
    // gives the same stars on each run.
    for (int i = 0; i < 40; ++i) f.stars.push_back(orvextest::SynthStar{u(rng), v(rng), 20000, 1.5});
    Matrix2D<double> frame = orvextest::RenderFrame(f);
    // Integer division makes the steps: pixel (450, 250) gets 500 + 80 * 2 + 30 * 1 = 690. The
    // steps fall every 200 pixels, the segment size used by the test below.
    for (uint64_t r = 0; r < frame.rows; ++r)
        for (uint64_t c = 0; c < frame.cols; ++c)
            frame(r, c) += 500 + 80 * double(r / 200) + 30 * double(c / 200);
    return frame;
}

// The shape 600 x 400 must stay equal to the size set in SteppedFrame. Output is mean, std for
// each rectangle in input order; the median is dropped.
constexpr const char* kAstropyStats = R"(
import sys, numpy as np
from astropy.stats import sigma_clipped_stats
frame = np.fromfile(sys.argv[1], dtype=np.float64).reshape(600, 400)
rects = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 4).astype(int)
out = []
for r0, r1, c0, c1 in rects:
    mean, median, std = sigma_clipped_stats(frame[r0:r1, c0:c1], sigma=3.0, maxiters=9,
                                            cenfunc='mean', stdfunc='std')
    out += [mean, std]
np.array(out, dtype=np.float64).tofile(sys.argv[3])
)";

TEST(SegmentHandler, StatisticsMatchAstropySigmaClipping) {
    const Matrix2D<double> frame = SteppedFrame();
    Matrix2D<bool> mask(frame.rows, frame.cols);
    SegmentHandler h(frame, 200, 200);
    h.BuildSegments(10, 3.0, 1e-6, 5, mask);
    const Matrix2D<Segment> s = h.GetSegments();
    ASSERT_EQ(s.rows, 3u);
    ASSERT_EQ(s.cols, 2u);

    orvextest::TempDir dir;
    std::vector<double> pixels(frame.data, frame.data + frame.size());
    std::vector<double> rects;
    // Rectangles go out in the storage order of the grid, so segment i finds its reference at 2 *
    // i and 2 * i + 1.
    for (uint64_t i = 0; i < s.size(); ++i) {
        const Segment& g = s.data[i];
        rects.insert(rects.end(), {double(g.rowBegin), double(g.rowEnd), double(g.colBegin), double(g.colEnd)});
    }
    orvextest::WriteDoubles(dir.file("frame.bin"), pixels);
    orvextest::WriteDoubles(dir.file("rects.bin"), rects);
    ASSERT_EQ(orvextest::RunPython({"-c", kAstropyStats, dir.file("frame.bin"), dir.file("rects.bin"), dir.file("out.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("out.bin"));
    ASSERT_EQ(ref.size(), 2 * s.size());
    for (uint64_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        // Two percent of a mean near 500 is about 10, below the smallest background step of 30, so
        // results of swapped segments would not pass.
        EXPECT_NEAR(s.data[i].mean, ref[2 * i], 0.02 * ref[2 * i]);
        EXPECT_NEAR(s.data[i].sko, ref[2 * i + 1], 0.02 * ref[2 * i + 1]);
    }

    // Lookup: each point is answered from the segment that holds it; outside points from
    // the nearest segment of the grid on their axis.
    const struct {
        double y, x;
        uint64_t row, col;
    } points[] = {{0, 0, 0, 0},        {199.9, 200, 0, 1}, {200, 10, 1, 0},  {599, 399, 2, 1},
                  {600, 100, 2, 0},    {5000, 5000, 2, 1}, {-1, 250, 0, 1},  {450, -0.5, 2, 0},
                  {-300, -300, 0, 0}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p.y << "," << p.x);
        // Starting from -1 exposes a lookup that leaves its outputs unwritten.
        double mean = -1, sko = -1;
        h.getMathSKO(p.y, p.x, mean, sko);
        // Exact equality: the lookup returns the stored figures, with no interpolation between
        // neighbours.
        EXPECT_EQ(mean, s(p.row, p.col).mean);
        EXPECT_EQ(sko, s(p.row, p.col).sko);
    }
    // The steps are seen: the means differ by about the background's steps.
    EXPECT_NEAR(s(1, 0).mean - s(0, 0).mean, 80, 2);
    EXPECT_NEAR(s(0, 1).mean - s(0, 0).mean, 30, 2);
}

TEST(SegmentHandler, OtherHandlersAndMisuse) {
    const std::unique_ptr<SegmentHandlerBase> base = std::make_unique<SegmentHandlerBase>();
    double mean = -1, sko = -1;
    base->getMathSKO(10, 10, mean, sko);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(sko, 0);

    Segment one;
    one.mean = 123.5;
    one.sko = 4.25;
    const std::unique_ptr<SegmentHandlerBase> single = std::make_unique<SingleSegmentHandler>(one);
    for (double y : {-5.0, 0.0, 1e6}) {
        single->getMathSKO(y, y, mean, sko);
        EXPECT_EQ(mean, 123.5);
        EXPECT_EQ(sko, 4.25);
    }

    const SegmentHandler empty;
    EXPECT_EQ(empty.GetSegmentWidth(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetSegmentHeight(), 0xFFFFFFFFu);
    EXPECT_EQ(orvextest::ThrownCode([&] { empty.getMathSKO(1, 1, mean, sko); }), 1003);
    // The mask is a real 4 x 4 one, so the missing frame is what the build refuses.
    SegmentHandler noFrame;
    Matrix2D<bool> mask(4, 4);
    EXPECT_EQ(orvextest::ThrownCode([&] { noFrame.BuildSegments(3, 3, 0.1, 0, mask); }), 1003);

    // A copy answers like its source.
    Matrix2D<double> frame(20, 20);
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = 10 + double(i % 3);
    Matrix2D<bool> m(20, 20);
    SegmentHandler h(frame, 10, 10);
    h.BuildSegments(3, 3.0, 0.01, 1, m);
    const SegmentHandler copy = h;
    double a = 0, b = 0;
    copy.getMathSKO(15, 3, a, b);
    h.getMathSKO(15, 3, mean, sko);
    EXPECT_EQ(a, mean);
    EXPECT_EQ(b, sko);
}

}  // namespace
