// The point-object driver on synthetic frames: Gaussian stars measured without bias and
// within the Cramér-Rao bound, failure and plateau results, the background strobe and the
// plate subtraction.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/PointFitting.h"
#include "ThrownCode.h"
#include "test_pointfitting_support.h"
#include "SyntheticFrame.h"
#include "TempDir.h"

using namespace FittingNeighbours;
using fittest::DiscContour;

namespace {

struct Moments {
    double mean = 0;
    double sd = 0;
};

Moments Of(const std::vector<double>& v) {
    Moments m;
    for (double x : v) m.mean += x;
    m.mean /= double(v.size());
    for (double x : v) m.sd += (x - m.mean) * (x - m.mean);
    m.sd = std::sqrt(m.sd / double(v.size() - 1));
    return m;
}

Matrix2D<bool> NoMask(const Matrix2D<double>& frame) { return Matrix2D<bool>(frame.rows, frame.cols); }

Matrix2D<double> Flat(uint64_t rows, uint64_t cols, double value) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = value;
    return m;
}

// One star of a noise-free synthetic frame with the given background.
Matrix2D<double> StarFrame(double x, double y, double flux, double sigma, double background,
                           int size = 64) {
    orvextest::SynthFrame f;
    f.width = f.height = size;
    f.background = background;
    f.noise = 0;
    f.stars = {{x, y, flux, sigma}};
    return orvextest::RenderFrame(f);
}

}  // namespace

// Many noise draws of one star, measured through the whole driver: the estimates centre
// on the truth, and their scatter is close to the best any unbiased estimator can do.
TEST(PointFitting, RecoversStarsWithinCramerRaoBound) {
    const double X = 32.3, Y = 31.6, flux = 8000, s = 1.5, noise = 10, bkg = 1000;
    const int draws = 300;
    for (const bool widthKnown : {false, true}) {
        SCOPED_TRACE(widthKnown ? "width given" : "width fitted");
        std::vector<double> xs, ys, as, ss;
        std::vector<pixel> footprint;
        for (int d = 0; d < draws; ++d) {
            orvextest::SynthFrame f;
            f.width = f.height = 64;
            f.background = bkg;
            f.noise = noise;
            f.seed = 1000u + uint32_t(d);
            f.stars = {{X, Y, flux, s}};
            const Matrix2D<double> frame = orvextest::RenderFrame(f);
            std::vector<TObjKontur> contours{DiscContour(frame, 32, 32, 3.0, 0, bkg)};
            footprint = contours[0].Pixels;
            std::vector<VihodExt> results(1);
            TPointFitOptions settings;
            MakeFittingNeighbours_corr(settings, {}, contours, frame, NoMask(frame), noise, bkg,
                                       widthKnown ? s : 0.0, results);
            const VihodExt& r = results[0];
            ASSERT_EQ(r.Code, bcOk);
            ASSERT_EQ(r.Model, prShort);
            ASSERT_GT(r.Iterations, 0);
            xs.push_back(r.X);
            ys.push_back(r.Y);
            as.push_back(r.A);
            ss.push_back(r.sig);
        }
        const auto crb = fittest::CramerRao(footprint, flux, s, X, Y, noise, widthKnown);
        struct Param {
            const char* name;
            const std::vector<double>* values;
            double truth;
            double bound;
        };
        std::vector<Param> params{{"A", &as, flux, crb[0]}};
        if (!widthKnown) params.push_back({"sigma", &ss, s, crb[1]});
        params.push_back({"X", &xs, X, crb[widthKnown ? 1 : 2]});
        params.push_back({"Y", &ys, Y, crb[widthKnown ? 2 : 3]});
        for (const auto& p : params) {
            SCOPED_TRACE(p.name);
            const Moments m = Of(*p.values);
            EXPECT_NEAR(m.mean, p.truth, 4 * m.sd / std::sqrt(double(draws)));
            EXPECT_LE(m.sd, 1.3 * p.bound);
            // The draws really differ: an estimator cannot beat the bound by much.
            EXPECT_GT(m.sd, 0.8 * p.bound);
        }
        if (widthKnown) {
            for (double v : ss) ASSERT_EQ(v, s);
        }
    }
}

// A plane background, taken from the unmasked cells of the strobe, is subtracted exactly:
// the noise-free star comes out at its position, flux and width.
TEST(PointFitting, PlaneBackgroundIsRemovedBeforeTheFit) {
    const double X = 40.6, Y = 37.2, flux = 20000, s = 1.8;
    Matrix2D<double> frame = StarFrame(X, Y, flux, s, 0, 96);
    for (uint64_t i = 0; i < frame.rows; ++i)
        for (uint64_t j = 0; j < frame.cols; ++j) frame(i, j) += 500 + 0.5 * double(j) + 0.25 * double(i);
    std::vector<TObjKontur> contours{DiscContour(frame, 41, 37, 4.0, 0, 500)};
    Matrix2D<bool> mask(frame.rows, frame.cols);
    for (int y = 37 - 12; y <= 37 + 12; ++y)
        for (int x = 41 - 12; x <= 41 + 12; ++x) mask(uint64_t(y), uint64_t(x)) = true;

    TPointFitOptions settings;
    settings.background.method = ugABC;
    std::vector<VihodExt> results(1);
    MakeFittingNeighbours_corr(settings, {}, contours, frame, mask, 5.0, 0.0, 0.0, results);
    const VihodExt& r = results[0];
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_NEAR(r.X, X, 1e-3);
    EXPECT_NEAR(r.Y, Y, 1e-3);
    EXPECT_NEAR(r.sig, s, 1e-3);
    EXPECT_NEAR(r.A, flux, 1.0);
    EXPECT_NEAR(r.FWHM, 2.355 * r.sig, 1e-12);
    EXPECT_NEAR(r.SNRafit, r.A / 5.0, 1e-9);
    // The result keeps the background-free pixels it was fitted on.
    ASSERT_EQ(r.PixelCount, int32_t(contours[0].Pixels.size()));
    for (const auto& p : r.Pixels) {
        const double dx = p.x - X, dy = p.y - Y;
        const double model = flux / (2 * fittest::kPi * s * s) * std::exp(-(dx * dx + dy * dy) / (2 * s * s));
        EXPECT_NEAR(p.A, model, 1e-6);
    }
}

TEST(PointFitting, FlaggedAndLinkedContoursAreLeftAlone) {
    const Matrix2D<double> frame = StarFrame(30.2, 30.7, 10000, 1.5, 1000);
    std::vector<TObjKontur> contours;
    for (int i = 0; i < 3; ++i) contours.push_back(DiscContour(frame, 30, 31, 3.0, i, 1000));
    contours[0].Flag = true;
    contours[1].Numbers = {0};
    std::vector<VihodExt> results(3);
    for (auto& r : results) r.X = -7;

    orvextest::TempDir dir;
    TPointFitOptions settings;
    vastrelMath::TRunFiles files;
    files.log = dir.file("fit.log");
    MakeFittingNeighbours_corr(settings, files, contours, frame, NoMask(frame), 10, 1000, 1.5, results);
    EXPECT_EQ(results[0].X, -7);
    EXPECT_EQ(results[1].X, -7);
    EXPECT_NEAR(results[2].X, 30.2, 1e-3);
    EXPECT_NEAR(results[2].Y, 30.7, 1e-3);
    EXPECT_EQ(results[2].Index, 2);

    const std::string log = orvextest::ReadAll(dir.file("fit.log"));
    const auto start = log.find(" Start MakeFittingNeighbours_corr\n");
    const auto end = log.find(" End MakeFittingNeighbours_corr\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(start, end);

    // A result entry the caller did not provide is not written.
    contours[2].KonturIndex = 7;
    MakeFittingNeighbours_corr(settings, files, contours, frame, NoMask(frame), 10, 1000, 1.5, results);
    EXPECT_EQ(results.size(), 3u);
}

// Everything that cannot be fitted gets the weighted centre, amplitude at least 1 and
// quality values -1, with the contour's state as the code.
TEST(PointFitting, UnfittableObjectsGetFailureResults) {
    const Matrix2D<double> star = StarFrame(30.4, 30.3, 10000, 1.5, 1000);
    struct Case {
        const char* name;
        TTypeCalcUnderGroundBlob method;
        double background;
        int32_t state;
        bool maskAll;
        int kind;  // 0 the star, 1 a single pixel, 2 equal values, 3 no pixels
    };
    const std::vector<Case> cases{
        {"no subtraction", ugNoSubtraction, 1000, 0, false, 0},
        {"mean background 0", ugAverage, 0, 0, false, 0},
        {"everything below the plate", ugAverage, 1e6, 0, false, 0},
        {"contour state set", ugAverage, 1000, 3, false, 0},
        {"single pixel", ugAverage, 1000, 0, false, 1},
        {"equal values", ugAverage, 1000, 0, false, 2},
        // Nothing to take a box or a background from: a failure, never a read of the list.
        {"contour without pixels", ugAverage, 1000, 0, false, 3},
        {"contour without pixels, plane background", ugABC, 1000, 0, false, 3},
        // A strobe with every cell masked has no background value at all.
        {"constant of a masked strobe", ugC, 1000, 0, true, 0},
        {"iterated constant of a masked strobe", ugCIteration, 1000, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> frame = c.kind == 2 ? Flat(64, 64, 1100) : star;
        TObjKontur contour = DiscContour(frame, 30, 30, 3.0, 0, 1000);
        if (c.kind == 1) contour.Pixels.resize(1);
        if (c.kind == 3) contour.Pixels.clear();
        contour.State = c.state;
        contour.Xw = 30.25;
        contour.Yw = 29.75;
        contour.Asegm = 0.25;
        Matrix2D<bool> mask(frame.rows, frame.cols);
        if (c.maskAll)
            for (uint64_t i = 0; i < mask.size(); ++i) mask.data[i] = true;
        TPointFitOptions settings;
        settings.background.method = c.method;
        std::vector<TObjKontur> contours{contour};
        std::vector<VihodExt> results(1);
        MakeFittingNeighbours_corr(settings, {}, contours, frame, mask, 10, c.background, 1.5, results);
        const VihodExt& r = results[0];
        EXPECT_EQ(r.X, 30.25);
        EXPECT_EQ(r.Y, 29.75);
        EXPECT_EQ(r.A, 1.0);
        EXPECT_EQ(r.FitExtra1, -1);
        EXPECT_EQ(r.FitExtra2, -1);
        EXPECT_EQ(r.Model, prShort);
        EXPECT_EQ(int(r.Code), c.state);
        EXPECT_EQ(r.Index, 0);
    }
}

TEST(PointFitting, SaturatedPeaksArePlateauResults) {
    // A saturated star with a bleeding trail along its row.
    Matrix2D<double> frame = Flat(64, 64, 1000);
    TObjKontur c;
    c.KonturIndex = 0;
    c.Peak.Type = ptPeak1;
    c.Peak.X = 30;
    c.Peak.Y = 30;
    for (int x = 14; x <= 46; ++x) c.Pixels.push_back(pixel{x, 30, 60000, 0, 0});
    for (int y = 28; y <= 32; ++y)
        if (y != 30) c.Pixels.push_back(pixel{30, y, 20000, 0, 0});
    c.Xw = 30.1;
    c.Yw = 30.05;
    c.Asegm = 900000;
    std::vector<TObjKontur> contours{c};
    std::vector<VihodExt> results(1);
    TPointFitOptions settings;
    MakeFittingNeighbours_corr(settings, {}, contours, frame, NoMask(frame), 10, 1000, 1.5, results);
    EXPECT_EQ(results[0].Model, prLongStar);
    EXPECT_EQ(results[0].X, 14);  // first pixel of the widest row
    EXPECT_EQ(results[0].Y, 30.05);
    EXPECT_EQ(results[0].A, 900000);
    EXPECT_EQ(results[0].FitExtra1, -1);

    // A saturated peak takes the mean background whatever the method; with a mean of 0
    // its plate fails, and the failure is still reported as a plateau.
    settings.background.method = ugNoSubtraction;
    MakeFittingNeighbours_corr(settings, {}, contours, frame, NoMask(frame), 10, 0, 1.5, results);
    EXPECT_EQ(results[0].Model, prLongStar);
    EXPECT_EQ(results[0].X, 30.1);
    EXPECT_EQ(results[0].Y, 30.05);
}

TEST(PointFitting, PlateauPositionFromWidestRowAndColumn) {
    auto object = [](int rowWidth, int columnHeight) {
        TFittObject o;
        o.Xw = 10.5;
        o.Yw = 20.5;
        o.Asegm = 0.5;
        // The row y = 20 from x = 5, and the column x = 12 from y = 14.
        for (int x = 5; x < 5 + rowWidth; ++x) o.Pixels.push_back(pixel{x, 20, 1, 0, 0});
        for (int y = 14; y < 14 + columnHeight; ++y)
            if (y != 20) o.Pixels.push_back(pixel{12, y, 1, 0, 0});
        return o;
    };
    struct Case {
        int rowWidth, columnHeight;
        double X, Y;
    };
    const std::vector<Case> cases{
        {13, 1, 5, 20.5},   // long row: first pixel of the row
        {1, 13, 10.5, 20},  // long column: the row of the widest row
        {4, 13, 10.5, 20.5},  // 13 / 4 = 3 is not above 3
        {13, 4, 10.5, 20.5},
        {5, 5, 10.5, 20.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rowWidth) + " x " + std::to_string(c.columnHeight));
        TFittObject o = object(c.rowWidth, c.columnHeight);
        if (c.columnHeight == 13 && c.rowWidth == 1) {
            // A lone column: its widest "row" is the first row of the column.
            o.Pixels.clear();
            for (int y = 14; y < 27; ++y) o.Pixels.push_back(pixel{12, y, 1, 0, 0});
        }
        const auto r = PlatoFitt({o});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].X, c.X);
        EXPECT_EQ(r[0].Y, c.rowWidth == 1 ? 14 : c.Y);
        EXPECT_EQ(r[0].A, 1);
        EXPECT_EQ(r[0].FitQ1, -1);
        EXPECT_EQ(r[0].FitQ2, -1);
    }
    TFittObject o = object(4, 7);
    const auto xw = cXWide(o);
    ASSERT_EQ(xw.size(), 4u);
    EXPECT_EQ(xw[0], 0);
    const auto yw = cYWide(o);
    EXPECT_EQ(yw.size(), 6u);  // the column without the row's pixel
}

// The strobe: its side, the cap at 400, the origin, the frame's first five rows and
// columns, the frame's edge and masked pixels.
TEST(PointFitting, BackgroundStrobeLayout) {
    Matrix2D<double> frame(300, 500);
    for (uint64_t i = 0; i < frame.rows; ++i)
        for (uint64_t j = 0; j < frame.cols; ++j) frame(i, j) = 1 + double(i) * 1000 + double(j);
    TPointFitOptions settings;

    struct Case {
        const char* name;
        TStrobe box;
        int32_t x0, y0, count;
    };
    const std::vector<Case> cases{
        {"minimum side", {100, 150, 110, 160}, 89, 139, 31},
        {"twice the box", {100, 100, 130, 110}, 85, 75, 60},
        {"capped at 400", {100, 20, 350, 30}, 25, -175, 400},
        {"near the corner", {6, 7, 10, 11}, -7, -6, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFittObject o;
        o.Bounds = c.box;
        o.Pixels = {pixel{c.box.xmin, c.box.ymin, 5000, 0, 0}, pixel{c.box.xmax, c.box.ymax, 6000, 0, 0}};
        std::vector<TFittObject> group{o};
        Matrix2D<bool> mask(frame.rows, frame.cols);
        const int mx = c.box.xmin + 1, my = c.box.ymin + 1;
        mask(uint64_t(my), uint64_t(mx)) = true;
        ObjStrob strobe;
        // An estimator reads the strobe (its level here lies above the object's pixels); the
        // plain average takes the frame's background.
        std::vector<TFittObject> estimated{o};
        extractBackground(estimated, settings.background, ugC, false, 10, 1000, frame, mask, strobe);
        EXPECT_EQ(strobe, (ObjStrob{c.box.xmin, c.box.ymin, c.box.xmax, c.box.ymax}));
        const auto plate =
            extractBackground(group, settings.background, ugAverage, false, 10, 1000, frame, mask, strobe);
        EXPECT_EQ(strobe, (ObjStrob{c.box.xmin, c.box.ymin, c.box.xmax, c.box.ymax}));
        EXPECT_FALSE(plate.Fail);
        EXPECT_EQ(plate.C, 1000);
        for (int r = 0; r < kPlateSide; ++r) {
            for (int k = 0; k < kPlateSide; ++k) {
                const int64_t i = int64_t(c.y0) + r, j = int64_t(c.x0) + k;
                double want = 0;
                if (r < c.count && k < c.count && i > 4 && j > 4 && i < 300 && j < 500 &&
                    !(i == my && j == mx))
                    want = frame(uint64_t(i), uint64_t(j));
                ASSERT_EQ(plate_mas()[r][k], want) << "cell " << r << ", " << k;
            }
        }
        // The plate came off the pixels.
        EXPECT_EQ(group[0].Pixels[0].A, 4000);
    }
}

// A thread's strobe buffer takes pages only for the squares it fills: a star's first
// background step on a new thread does not zero all 1.25 MiB of it. The cells are those
// of a buffer cleared whole (BackgroundStrobeLayout), here after a large square and then
// a small one.
TEST(PointFitting, StrobeBufferTakesPagesOnlyForTheSquaresFilled) {
    Matrix2D<double> frame(600, 600);
    for (uint64_t i = 0; i < frame.rows; ++i)
        for (uint64_t j = 0; j < frame.cols; ++j) frame(i, j) = 1 + double(i) * 1000 + double(j);
    const TPointFitOptions settings{};
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    const auto fill = [&](TStrobe box) {
        TFittObject o;
        o.Bounds = box;
        o.Pixels = {pixel{box.xmin, box.ymin, 5000, 0, 0}, pixel{box.xmax, box.ymax, 6000, 0, 0}};
        std::vector<TFittObject> group{o};
        ObjStrob strobe;
        extractBackground(group, settings.background, ugC, false, 10, 1000, frame, mask, strobe);
    };
    const long page = sysconf(_SC_PAGESIZE);
    // Resident pages of the buffer, from the page it starts in.
    const auto resident = [&](const void* at) {
        const auto from = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(page - 1);
        const size_t bytes = reinterpret_cast<uintptr_t>(at) - from + sizeof(double) * kPlateSide * kPlateSide;
        std::vector<unsigned char> in((bytes + size_t(page) - 1) / size_t(page));
        EXPECT_EQ(mincore(reinterpret_cast<void*>(from), bytes, in.data()), 0);
        size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    };
    size_t first = 0, total = 0;
    bool cellsRight = true;
    std::thread([&] {
        fill({200, 250, 210, 260});  // the least side, 31 cells
        first = resident(plate_mas());
        fill({100, 100, 350, 110});  // capped at 400 cells: every page
        fill({200, 250, 210, 260});
        total = resident(plate_mas());
        // The small square's cells, zero beyond it, where the large one lay before.
        const int x0 = 189, y0 = 239, count = 31;
        for (int r = 0; r < kPlateSide && cellsRight; ++r)
            for (int k = 0; k < kPlateSide && cellsRight; ++k) {
                const double want =
                    r < count && k < count ? frame(uint64_t(y0 + r), uint64_t(x0 + k)) : 0.0;
                cellsRight = plate_mas()[r][k] == want;
            }
    }).join();
    // 31 rows of 3,200 bytes: some 25 pages of the 313.
    EXPECT_LE(first, 40u);
    EXPECT_GE(total, 280u);
    EXPECT_TRUE(cellsRight);
}

TEST(PointFitting, PlateSubtractionMarksObjects) {
    PlateCalc::plate plate{0.5, 0.25, 10, false};
    TFittObject o;
    // Plate at (x, y) with origin (100, 200): 0.25 (x - 100) + 0.5 (y - 200) + 10.
    o.Pixels = {pixel{104, 202, 50, 0, 0}, pixel{100, 200, 10, 0, 0}, pixel{108, 200, 5, 0, 0}};
    TFittObject empty;
    TFittObject below;
    below.Pixels = {pixel{100, 200, 3, 0, 0}};

    std::vector<TFittObject> group{o, empty, below};
    auto out = ExtractPlate_multi(plate, false, group, 100, 200);
    EXPECT_EQ(out, group);
    ASSERT_EQ(group[0].Pixels.size(), 3u);
    EXPECT_EQ(group[0].Pixels[0].A, 50 - 12);
    EXPECT_EQ(group[0].Pixels[1].A, 0);
    EXPECT_EQ(group[0].Pixels[2].A, 0);
    EXPECT_EQ(group[0].SourceState, 1);
    EXPECT_EQ(group[1].SourceState, 1);
    EXPECT_EQ(group[2].SourceState, 1);
    EXPECT_TRUE(plate.Fail);

    PlateCalc::plate plate2{0.5, 0.25, 10, false};
    std::vector<TFittObject> one{o};
    ExtractPlate_multi(plate2, true, one, 100, 200);
    ASSERT_EQ(one[0].Pixels.size(), 1u);
    EXPECT_EQ(one[0].Pixels[0].A, 38);
    EXPECT_EQ(one[0].SourceState, 1);
    EXPECT_FALSE(plate2.Fail);

    TFittObject bright;
    bright.Pixels = {pixel{100, 200, 30, 0, 0}, pixel{101, 200, 20, 0, 0}};
    std::vector<TFittObject> ok{bright};
    PlateCalc::plate plate3{0, 0, 10, false};
    ExtractPlate_multi(plate3, false, ok, 100, 200);
    EXPECT_EQ(ok[0].SourceState, 0);
    EXPECT_FALSE(checkplato(ok));
    ok[0].Pixels[1].A = 20;
    ok[0].Pixels[0].A = 20;
    EXPECT_TRUE(checkplato(ok));
}

TEST(PointFitting, GroupPixelList) {
    TFittObject a, b;
    a.Pixels = {pixel{5, 1, 3, 9, 0}, pixel{2, 2, 1, 9, 0}, pixel{2, 2, 1, 9, 0}};
    b.Pixels = {pixel{2, 2, 1, 0, 1}, pixel{2, 1, 7, 0, 0}};
    // One object keeps its order and repeats; tags become the object index.
    const auto one = GetUniqListPix({a});
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0], (pixel{5, 1, 3, 0, 0}));
    EXPECT_EQ(one[2], (pixel{2, 2, 1, 0, 0}));
    // Two objects: sorted by x, y, value; repeats dropped, the first kept.
    const auto two = GetUniqListPix({a, b});
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0], (pixel{2, 1, 7, 1, 0}));
    EXPECT_EQ(two[1], (pixel{2, 2, 1, 0, 0}));
    EXPECT_EQ(two[2], (pixel{5, 1, 3, 0, 0}));
}

TEST(PointFitting, DebugBoxAndFolderNames) {
    struct Case {
        int32_t x, y;
        bool inside;
    };
    for (const auto& c : std::vector<Case>{{1028, 600, true},
                                           {1062, 638, true},
                                           {1027, 620, false},
                                           {1063, 620, false},
                                           {1040, 599, false},
                                           {1040, 639, false}}) {
        TFittObject o;
        o.Peak.X = c.x;
        o.Peak.Y = c.y;
        TFittObject outside;
        EXPECT_EQ(checGlobularCluster({outside, o}), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_EQ(calcStringZeros(1), "00000");
    EXPECT_EQ(calcStringZeros(5), "0");
    EXPECT_EQ(calcStringZeros(6), "");
    EXPECT_EQ(calcStringZeros(7), "");
    EXPECT_EQ(Slash, "/");
}

TEST(PointFitting, WindowCopies) {
    Matrix2D<double> frame(120, 150);
    for (uint64_t i = 0; i < frame.rows; ++i)
        for (uint64_t j = 0; j < frame.cols; ++j) frame(i, j) = double(i * 1000 + j);
    static double small[100][100];
    for (auto& r : small)
        for (double& v : r) v = -1;
    copy_mas2(-2, 90, 110, 40, small, 150, 120, frame);
    for (int r = 0; r < 100; ++r) {
        for (int k = 0; k < 100; ++k) {
            const int y = 90 + r, x = -2 + k;
            const double want = (x > 0 && y > 0 && y < 120 && x < 150 && r < 40) ? frame(uint64_t(y), uint64_t(x)) : 0;
            ASSERT_EQ(small[r][k], want) << r << ", " << k;
        }
    }
    Matrix2D<bool> mask(frame.rows, frame.cols);
    mask(5, 7) = true;
    mask(0, 3) = true;  // row 0 is never blanked
    static double buffer[kPlateSide][kPlateSide];
    for (auto& r : buffer)
        for (double& v : r) v = 1;
    BlankPix(0, 0, 20, 20, buffer, 150, 120, mask, 0);
    EXPECT_EQ(buffer[5][7], 0);
    EXPECT_EQ(buffer[0][3], 1);
    EXPECT_EQ(buffer[5][6], 1);
}

// A fit that would move the star far from its peak pixel takes the weighted centre.
TEST(PointFitting, RunawayFitFallsBackToWeightedCentre) {
    const Matrix2D<double> frame = StarFrame(30.4, 30.3, 10000, 1.5, 1000);
    TObjKontur c = DiscContour(frame, 30, 30, 3.0, 0, 1000);
    c.Peak.X = 33;  // the peak pixel 2.6 pixels from the star
    c.Xw = 31.5;
    c.Yw = 30.5;
    std::vector<TObjKontur> contours{c};
    std::vector<VihodExt> results(1);
    TPointFitOptions settings;
    MakeFittingNeighbours_corr(settings, {}, contours, frame, NoMask(frame), 10, 1000, 0, results);
    EXPECT_EQ(results[0].X, 31.5);
    EXPECT_EQ(results[0].Y, 30.5);
    // Amplitude and width are still the fit's.
    EXPECT_NEAR(results[0].A, 10000, 1);
    EXPECT_NEAR(results[0].sig, 1.5, 1e-3);
    EXPECT_NE(results[0].FitExtra1, -1);
}

// The driver shares a frame's contours among threads, each with its own background
// strobe: every result is the one the contour gets when fitted alone, one after another
// on this thread. Stars of many brightnesses, a tilted background taken from the strobe
// and a mask, so that a strobe shared between threads would show.
TEST(PointFitting, ContoursFittedTogetherGiveTheirOwnResults) {
    orvextest::SynthFrame f;
    f.width = f.height = 600;
    f.background = 1000;
    f.noise = 10;
    f.seed = 31;
    for (int i = 0; i < 120; ++i) {
        const double x = 30 + (i % 12) * 48 + 0.1 * (i % 7), y = 30 + (i / 12) * 55 + 0.13 * (i % 5);
        f.stars.push_back({x, y, 2000.0 + 900.0 * (i % 17), 1.2 + 0.05 * (i % 9)});
    }
    Matrix2D<double> frame = orvextest::RenderFrame(f);
    for (uint64_t r = 0; r < frame.rows; ++r)
        for (uint64_t c = 0; c < frame.cols; ++c) frame(r, c) += 0.2 * double(c) - 0.1 * double(r);
    std::vector<TObjKontur> contours;
    for (size_t i = 0; i < f.stars.size(); ++i)
        contours.push_back(DiscContour(frame, int32_t(f.stars[i].x + 0.5), int32_t(f.stars[i].y + 0.5), 3.5,
                                       int32_t(i), 1000));
    Matrix2D<bool> mask(frame.rows, frame.cols);
    for (const TObjKontur& c : contours)
        for (const pixel& p : c.Pixels) mask(uint64_t(p.y), uint64_t(p.x)) = true;

    TPointFitOptions settings;
    settings.background.method = ugABC;
    std::vector<VihodExt> together(contours.size());
    MakeFittingNeighbours_corr(settings, {}, contours, frame, mask, 10, 1000, 0, together);

    std::vector<VihodExt> alone(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        std::vector<TFittObject> group = pGetGroup(contours, int32_t(i));
        fittPointObject(settings, contours[i], group, frame, mask, 10, 1000, 0, int32_t(i), false, alone);
    }
    for (size_t i = 0; i < contours.size(); ++i) {
        // The spare object of a result draws a fresh peak number, whichever thread makes it.
        together[i].Object.Peak.Id = alone[i].Object.Peak.Id = 0;
        EXPECT_EQ(together[i], alone[i]) << "contour " << i;
        EXPECT_EQ(together[i].Code, bcOk) << "contour " << i;
        EXPECT_NEAR(together[i].X, f.stars[i].x, 0.2) << "contour " << i;
    }
}

// Options the fits cannot run with are refused by field, value and rule, before any result
// is written; the summary counts what the fits did and says "not run" until they ran.
TEST(PointFitting, OptionsAreCheckedAndTheSummaryCountsTheFits) {
    struct Bad {
        const char* says;
        void (*set)(TPointFitOptions&);
    } bad[] = {
        {"background.method = 6", [](TPointFitOptions& o) { o.background.method = 6; }},
        {"background.minimumSide = -1", [](TPointFitOptions& o) { o.background.minimumSide = -1; }},
        {"background.sideFactor = ", [](TPointFitOptions& o) { o.background.sideFactor = std::nan(""); }},
        {"model = 3", [](TPointFitOptions& o) { o.model = 3; }},
        {"stepTolerance = -0.001000", [](TPointFitOptions& o) { o.stepTolerance = -0.001; }},
        {"functionTolerance = ", [](TPointFitOptions& o) { o.functionTolerance = INFINITY; }},
        {"iterationLimit = -1", [](TPointFitOptions& o) { o.iterationLimit = -1; }},
        {"amplitudeScale = 0: not a number above 0", [](TPointFitOptions& o) { o.amplitudeScale = 0; }},
        {"widthScale = -1", [](TPointFitOptions& o) { o.widthScale = -1; }},
        {"anomalous.percent = 101", [](TPointFitOptions& o) { o.anomalous.percent = 101; }},
        {"anomalous.sigmas = 0", [](TPointFitOptions& o) { o.anomalous.sigmas = 0; }},
        {"anomalous.rounds = -2", [](TPointFitOptions& o) { o.anomalous.rounds = -2; }},
        {"strobeSide = 0", [](TPointFitOptions& o) { o.strobeSide = 0; }},
    };
    const Matrix2D<double> frame = StarFrame(30.2, 30.7, 8000, 1.5, 1000);
    const std::vector<TObjKontur> contours{DiscContour(frame, 30, 31, 3.0, 0, 1000)};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        TPointFitOptions o;
        b.set(o);
        std::string why;
        EXPECT_FALSE(o.IsValid(&why));
        EXPECT_EQ(why.rfind(b.says, 0), 0u) << why;
        std::vector<VihodExt> results(1);
        results[0].X = -7;
        TPointFitSummary summary;
        EXPECT_EQ(orvextest::ThrownCode([&] {
                      MakeFittingNeighbours_corr(o, {}, contours, frame, NoMask(frame), 10, 1000, 1.5, results,
                                                 &summary);
                  }),
                  5);
        EXPECT_EQ(results[0].X, -7);
        EXPECT_FALSE(summary.Fitted());
        EXPECT_EQ(summary.message, "not run");
    }
    EXPECT_TRUE(TPointFitOptions{}.IsValid(nullptr));

    // Two stars, one of them saturated, a contour that cannot be fitted and a streak
    // contour, which is not the point fits' own.
    orvextest::SynthFrame f;
    f.width = f.height = 96;
    f.background = 1000;
    f.noise = 0;
    f.stars = {{20.3, 20.6, 8000, 1.5}, {60.4, 30.2, 12000, 1.5}};
    Matrix2D<double> two = orvextest::RenderFrame(f);
    std::vector<TObjKontur> four{DiscContour(two, 20, 21, 3.0, 0, 1000), DiscContour(two, 60, 30, 3.0, 1, 1000),
                                 DiscContour(two, 80, 80, 3.0, 2, 1000), DiscContour(two, 40, 70, 3.0, 3, 1000)};
    four[1].Peak.Type = ptPeak1;
    four[2].State = 3;
    four[3].Numbers = {0};
    std::vector<VihodExt> results(4);
    TPointFitSummary summary;
    MakeFittingNeighbours_corr(TPointFitOptions{}, {}, four, two, NoMask(two), 10, 1000, 1.5, results, &summary);
    ASSERT_TRUE(summary.Fitted());
    EXPECT_EQ(summary.message, "fitted");
    EXPECT_EQ(summary.objects, 3);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.saturated, 1);
    EXPECT_EQ(summary.converged + summary.iterationLimit, 1);
    EXPECT_EQ(summary.iterations, results[0].Iterations + results[1].Iterations + results[2].Iterations);
    EXPECT_GT(results[0].Iterations, 0);
    EXPECT_EQ(results[0].Code, bcOk);
    EXPECT_NEAR(results[0].X, 20.3, 1e-3);
}
