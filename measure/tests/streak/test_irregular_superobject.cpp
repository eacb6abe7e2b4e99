// Super-objects of irregular objects: alignment by cross-correlation, the number of
// contours combined, the cell rule, the dumps and the cases without signal.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/streak/IrregularFitting.h"

namespace {

constexpr int kSide = 16;

// An uneven blob: two Gaussians of different widths, centred at (cx, cy) in a 16 x 16
// window.
double Shape(double x, double y, double cx, double cy) {
    const double a = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 1.5 * 1.5));
    const double b =
        std::exp(-((x - cx - 2.5) * (x - cx - 2.5) + (y - cy - 1) * (y - cy - 1)) / (2 * 1.0));
    return 100 * a + 60 * b;
}

// The whole window as the contour's pixels (so every contour has the same box), placed at
// (left, top) on the frame, with the shape at (cx, cy) inside the window.
TObjKontur Window(int left, int top, double cx, double cy, double background, double noise,
                  std::mt19937& rng, double sign = 1.0) {
    std::normal_distribution<double> n(0.0, 1.0);
    TObjKontur c;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            c.Pixels.push_back(
                pixel{left + x, top + y, background + sign * Shape(x, y, cx, cy) + noise * n(rng), 0, 0});
    return c;
}

std::vector<double> Truth() {
    std::vector<double> t;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) t.push_back(Shape(x, y, 6, 7));
    return t;
}

// RMS distance of an estimate (row-major over the window) from the truth after the best
// scale, in units of the truth.
double ScaledRms(const std::vector<double>& estimate, const std::vector<double>& truth) {
    double et = 0, tt = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        et += estimate[i] * truth[i];
        tt += truth[i] * truth[i];
    }
    const double a = et / tt;
    double s = 0;
    for (size_t i = 0; i < truth.size(); ++i)
        s += (estimate[i] / a - truth[i]) * (estimate[i] / a - truth[i]);
    return std::sqrt(s / double(truth.size()));
}

std::vector<double> Grid(const TParamNumericallyModel& m) {
    std::vector<double> g(kSide * kSide, 0.0);
    for (const auto& p : m.Pixels)
        if (p.x >= 0 && p.x < kSide && p.y >= 0 && p.y < kSide) g[size_t(p.y * kSide + p.x)] = p.A;
    return g;
}

size_t FileCount(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(IrregularSuperObject, ShiftAndCorrelationAgainstTheReference) {
    std::mt19937 rng(1);
    const double bg = 50;
    std::vector<TObjKontur> contours = {
        Window(100, 200, 6, 7, bg, 0, rng),         // reference
        Window(400, 30, 6, 7, bg, 0, rng),          // the same elsewhere on the frame
        Window(10, 10, 6, 7, bg, 0, rng, -1.0),     // negated
        Window(300, 300, 8, 6, bg, 0, rng),         // shape 2 right, 1 up in the window
    };
    for (auto& c : contours) {
        c.Strob = TStrobe{c.Pixels.front().x, c.Pixels.front().y, c.Pixels.back().x, c.Pixels.back().y};
    }
    const auto corr = IrregularFitting::estimationShiftBetweenObjects(contours, bg, 0);
    ASSERT_EQ(corr.size(), 4u);
    const struct {
        const char* name;
        double dx, dy, corr, tol;
    } expect[] = {{"reference", 0, 0, 1, 1e-12},
                  {"copy elsewhere", 0, 0, 1, 1e-12},
                  {"negated", 0, 0, -1, 1e-12},
                  {"moved (2, -1)", 2, -1, 0.9, 0.1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(corr[size_t(i)].P1, expect[i].dx);
        EXPECT_EQ(corr[size_t(i)].P2, expect[i].dy);
        EXPECT_NEAR(corr[size_t(i)].Corr, expect[i].corr, expect[i].tol);
    }
}

TEST(IrregularSuperObject, OneContourGivesItsOwnNormalisedValues) {
    TObjKontur c;
    // An L of four pixels with a hole at (11, 21) in its 2 x 2 box, on a background of 10.
    c.Pixels = {{10, 20, 14, 0, 0}, {11, 20, 12, 0, 0}, {10, 21, 11, 0, 0}, {10, 22, 13, 0, 0}};
    std::vector<TObjKontur> list{c};
    const auto model =
        IrregularFitting::pCreateSuperObject(list, 10.0, "", true, "x");
    const std::vector<pixel> expected = {
        {0, 0, 0.4, 0, 0}, {1, 0, 0.2, 0, 0}, {0, 1, 0.1, 0, 0}, {0, 2, 0.3, 0, 0}};
    ASSERT_EQ(model.Pixels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.Pixels[i].x, expected[i].x);
        EXPECT_EQ(model.Pixels[i].y, expected[i].y);
        EXPECT_NEAR(model.Pixels[i].A, expected[i].A, 1e-12);
    }
    EXPECT_DOUBLE_EQ(model.Xc, 0.25);  // columns 0, 1, 0, 0
    EXPECT_DOUBLE_EQ(model.Yc, 0.75);  // rows 0, 0, 1, 2
    // The caller's contour is left background-free and normalised, with its strobe set.
    EXPECT_NEAR(list[0].Pixels[0].A, 0.4, 1e-12);
    EXPECT_EQ(list[0].Strob, (TStrobe{10, 20, 11, 22}));
}

TEST(IrregularSuperObject, NoisyCopiesCombineNearerTheShapeThanOne) {
    std::mt19937 rng(7);
    const double bg = 200;
    std::vector<TObjKontur> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(Window(40 * i, 17 * i, 6, 7, bg, 8.0, rng));
    std::vector<TObjKontur> one{nine.front()};
    const auto combined = IrregularFitting::pCreateSuperObject(nine, bg, "", true, "");
    const auto single = IrregularFitting::pCreateSuperObject(one, bg, "", true, "");
    const double rmsCombined = ScaledRms(Grid(combined), Truth());
    const double rmsSingle = ScaledRms(Grid(single), Truth());
    EXPECT_LT(rmsCombined, 0.8 * rmsSingle) << rmsCombined << " vs " << rmsSingle;
    double sum = 0;
    for (const auto& p : combined.Pixels) sum += std::fabs(p.A);
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(IrregularSuperObject, SharedCellTakesTheFirstContourInSortedOrder) {
    std::mt19937 rng(3);
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        std::vector<TObjKontur> list;
        for (int i = 0; i < n; ++i) list.push_back(Window(30 * i, 5, 6, 7, 0, 3.0, rng));
        // A hole in the last contour leaves one value fewer in that cell.
        const size_t hole = 7 * kSide + 6;
        list.back().Pixels[hole].A = 0.0;
        const auto model = IrregularFitting::pCreateSuperObject(list, 0, "", true, "");
        const auto grid = Grid(model);

        // After the call the list is normalised and sorted (highest correlation first);
        // the shifts are 0, so each cell gathers the contours' own values in list order.
        std::vector<double> expected(grid.size());
        double sum = 0;
        for (size_t k = 0; k < grid.size(); ++k) {
            std::vector<double> v;
            for (const auto& c : list)
                if (c.Pixels[k].A != 0) v.push_back(c.Pixels[k].A);
            ASSERT_FALSE(v.empty());
            if (v.size() <= 2) {
                expected[k] = v[0];
            } else {
                std::sort(v.begin(), v.end());
                expected[k] = v[1];
            }
            sum += std::fabs(expected[k]);
        }
        EXPECT_NE(list[0].Pixels[hole].A, list[1].Pixels[hole].A);
        for (size_t k = 0; k < grid.size(); ++k)
            ASSERT_NEAR(grid[k], expected[k] / sum, 1e-12) << "cell " << k;
        // The reference of the final build is the contour sorted first: its correlation
        // with itself is 1, so no contour is sorted before it unless it reaches 1 too.
        EXPECT_GT(std::fabs(grid[hole]), 0.0);
    }
}

TEST(IrregularSuperObject, DumpsOnlyWithoutTheFlag) {
    std::mt19937 rng(11);
    const struct {
        int contours;
        int selected;
    } cases[] = {{1, 1}, {4, 2}, {7, 3}, {20, 10}, {21, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contours);
        std::vector<TObjKontur> list;
        for (int i = 0; i < c.contours; ++i) list.push_back(Window(20 * i, 3 * i, 6, 7, 5, 4.0, rng));
        orvextest::TempDir quiet;
        auto copy = list;
        IrregularFitting::pCreateSuperObject(copy, 5, quiet.str() + "/", true, "obj");
        EXPECT_EQ(FileCount(quiet.str()), 0u);

        orvextest::TempDir dir;
        IrregularFitting::pCreateSuperObject(list, 5, dir.str() + "/", false, "obj");
        EXPECT_EQ(FileCount(dir.str()), size_t(3 + c.selected));
        std::vector<std::string> names = {"obj_Bad_.txt", "obj_Best_.txt", "obj_SuperStroke2.txt"};
        for (int k = 0; k < c.selected; ++k) names.push_back("obj_Stroke_" + std::to_string(k) + ".txt");
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            const std::string text = orvextest::ReadAll(dir.file(name));
            ASSERT_FALSE(text.empty());
            const std::string first = text.substr(0, text.find('\n'));
            EXPECT_TRUE(std::regex_match(first, std::regex(R"((-?\d+\.\d{5}\t)+)"))) << first;
        }
        // The final super-object lies in the reference's box: 16 lines.
        const std::string super = orvextest::ReadAll(dir.file("obj_SuperStroke2.txt"));
        EXPECT_EQ(std::count(super.begin(), super.end(), '\n'), kSide);
    }
}

TEST(IrregularSuperObject, NothingToCombine) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> none;
    EXPECT_TRUE(IrregularFitting::pCreateSuperObject(none, 0, dir.str() + "/", false, "e")
                    .Pixels.empty());
    std::vector<TObjKontur> emptyReference(1);
    const auto model =
        IrregularFitting::pCreateSuperObject(emptyReference, 0, dir.str() + "/", false, "e");
    EXPECT_TRUE(model.Pixels.empty());
    EXPECT_EQ(model.Xc, 0);
    EXPECT_EQ(FileCount(dir.str()), 0u);

    // A contour that is all background keeps its zeros and relates with 0, 0, 0.
    std::mt19937 rng(5);
    std::vector<TObjKontur> list = {Window(0, 0, 6, 7, 30, 0, rng), Window(50, 0, 6, 7, 30, 0, rng)};
    for (auto& p : list[1].Pixels) p.A = 30;
    const auto built = IrregularFitting::pCreateSuperObject(list, 30, "", true, "");
    ASSERT_FALSE(built.Pixels.empty());
    for (const auto& p : built.Pixels) ASSERT_TRUE(std::isfinite(p.A));
    const TObjKontur& flat = list[0].Pixels[0].A == 0 && list[0].Pixels[kSide * 7 + 6].A == 0 ? list[0] : list[1];
    for (const auto& p : flat.Pixels) ASSERT_EQ(p.A, 0.0);
    const auto corr = IrregularFitting::estimationShiftBetweenObjects(list, 0, 0);
    EXPECT_EQ(corr[1], (TParametrsCorrelation{0, 0, 0}));
    EXPECT_NEAR(corr[0].Corr, 1.0, 1e-12);
}

TEST(IrregularSuperObject, LowerMedianRule) {
    const struct {
        std::vector<double> values;
        double expected;
    } cases[] = {{{}, 0}, {{5}, 5}, {{7, 2}, 7}, {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2}, {{9, 1, 5, 3, 7}, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        EXPECT_EQ(IrregularFitting::cMedian2(c.values), c.expected);
    }
}

}  // namespace

// The shift estimation destroys its own plans and leaves FFTW alone. Resetting FFTW at its
// end (fftw_cleanup) made every plan another caller held undefined and forgot the wisdom
// gathered in the process (or read from the plan store), which tests of the estimation
// alone never notice: here a caller holds a measured plan across two estimations.
TEST(IrregularSuperObject, OtherCallersPlansAndWisdomOutliveTheEstimation) {
    constexpr int n = 24;
    fftw_complex* in = fftw_alloc_complex(n * n);
    fftw_complex* out = fftw_alloc_complex(n * n);
    fftw_plan held = fftw_plan_dft_2d(n, n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    ASSERT_NE(held, nullptr);
    char* text = fftw_export_wisdom_to_string();
    const std::string before = text ? text : "";
    fftw_free(text);
    ASSERT_NE(before.find("\n  ("), std::string::npos) << "no wisdom gathered: " << before;

    std::mt19937 rng(3);
    std::vector<TObjKontur> contours = {Window(100, 200, 6, 7, 50, 1, rng), Window(300, 300, 8, 6, 50, 1, rng)};
    for (auto& c : contours)
        c.Strob = TStrobe{c.Pixels.front().x, c.Pixels.front().y, c.Pixels.back().x, c.Pixels.back().y};
    const auto first = IrregularFitting::estimationShiftBetweenObjects(contours, 50, 0);
    const auto second = IrregularFitting::estimationShiftBetweenObjects(contours, 50, 0);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].P1, first[1].P1);
    EXPECT_EQ(second[1].P2, first[1].P2);
    EXPECT_EQ(second[1].Corr, first[1].Corr);

    text = fftw_export_wisdom_to_string();
    const std::string after = text ? text : "";
    fftw_free(text);
    // What the estimation's own plans add may come on top; nothing may go.
    size_t start = 0;
    for (size_t end; (end = before.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = before.substr(start, end - start);
        if (line.rfind("  (", 0) == 0) {
            EXPECT_NE(after.find(line), std::string::npos) << "wisdom forgotten: " << line;
        }
    }

    // The held plan still transforms: the spectrum of a unit impulse is flat.
    for (int i = 0; i < n * n; ++i) in[i][0] = in[i][1] = 0;
    in[0][0] = 1;
    fftw_execute(held);
    for (int i = 0; i < n * n; ++i) {
        EXPECT_DOUBLE_EQ(out[i][0], 1.0);
        EXPECT_DOUBLE_EQ(out[i][1], 0.0);
    }
    fftw_destroy_plan(held);
    fftw_free(in);
    fftw_free(out);
}
