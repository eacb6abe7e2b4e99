#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/astrometry/SkyPositions.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/records/Convert.h"
#include "test_plate_synth.h"
#include "vastrel/core/FuncRes.h"

using namespace platesynth;

namespace {

constexpr uint32_t kW = 2048, kH = 1536;

// A frame plate of count constants per list about (ra, de), with its reference point at
// the frame's geometric centre unless told otherwise.
TPlateRec FramePlate(std::size_t count, double ra, double de, unsigned seed = 3, double offset = 30 * kScale) {
    const Plate p = MakeDirectPlate(count, seed, 1024, 2, offset);
    TPlateRec plate;
    plate.RA = ra;
    plate.DE = de;
    plate.NAXIS1 = kW;
    plate.NAXIS2 = kH;
    plate.CRPIX1 = kW * 0.5 + 0.5;
    plate.CRPIX2 = kH * 0.5 + 0.5;
    plate.CO1 = p.co1;
    plate.CO2 = p.co2;
    return plate;
}

// Pixels over the whole frame, corners included.
std::vector<std::pair<double, double>> FramePixels() {
    std::vector<std::pair<double, double>> px;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) px.emplace_back(1 + (kW - 1) * i / 8.0, 1 + (kH - 1) * j / 8.0);
    }
    return px;
}

// Sky position of a pixel computed independently: the plate polynomial by its term
// list, the projection by ERFA.
void ErfaSky(const TPlateRec& plate, double x, double y, double& ra, double& de) {
    const double xc = x - (plate.NAXIS1 * 0.5 + 0.5);
    const double yc = plate.NAXIS2 - y - (plate.NAXIS2 * 0.5 + 0.5);
    const std::size_t n = plate.CO1.size();
    double t[21];
    ReductionModelsNs::PlateTerms(n, xc, yc, t);
    double xi = 0, eta = 0;
    for (std::size_t k = 0; k < n; ++k) {
        xi += plate.CO1[k] * t[k];
        eta += plate.CO2[k] * t[k];
    }
    double a = 0, b = 0;
    eraTpsts(-xi, eta, plate.RA * kDeg, plate.DE * kDeg, &a, &b);
    ra = a / kDeg;
    de = b / kDeg;
}

}  // namespace

// Pixel to sky and back returns the pixel to 1e-6 pixel across the frame, for every
// order; the sky positions agree with ERFA's projection.
TEST(SkyPositions, RoundTripAcrossTheFrame) {
    for (std::size_t count : {3u, 6u, 10u, 21u}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        const TPlateRec plate = FramePlate(count, 200.25, -30.5);
        for (const auto& [x, y] : FramePixels()) {
            double ra = 0, de = 0;
            vastrelUtils::CalcRaDe(x, y, plate, ra, de);
            double era = 0, ede = 0;
            ErfaSky(plate, x, y, era, ede);
            EXPECT_NEAR(ra, era, 1e-10);
            EXPECT_NEAR(de, ede, 1e-10);
            double bx = 0, by = 0;
            EXPECT_TRUE(vastrelUtils::CalcXY(ra, de, plate, bx, by));
            EXPECT_NEAR(bx, x, 1e-6) << x << " " << y;
            EXPECT_NEAR(by, y, 1e-6) << x << " " << y;
        }
    }
}

// The pixel form places the centre-relative solution about the frame's reference point,
// as CalcRaDe takes pixels from it; the record's CRPIX1, CRPIX2 (a header's WCS
// reference, counted from 1, or the unset -1) change neither way.
TEST(SkyPositions, CentreRelativeAndPixelForms) {
    TPlateRec plate = FramePlate(10, 15, 60);
    const double ra = 15.05, de = 60.02;
    double xc = 0, yc = 0, x = 0, y = 0;
    EXPECT_TRUE(vastrelUtils::CalcXY(ra, de, plate, 10, xc, yc));
    EXPECT_TRUE(vastrelUtils::CalcXY(ra, de, plate, x, y));
    EXPECT_NEAR(x, kW * 0.5 + 0.5 + xc, 1e-12);
    EXPECT_NEAR(y, kH - yc - (kH * 0.5 + 0.5), 1e-12);

    double pra = 0, pde = 0;
    vastrelUtils::CalcRaDe(700, 300, plate, pra, pde);
    for (const auto& [crpix1, crpix2] : {std::pair{kW * 0.5 + 1.5, kH * 0.5 + 0.5}, std::pair{-1.0, -1.0},
                                        std::pair{kW * 0.5 + 13.0, kH * 0.5 - 2.75}}) {
        SCOPED_TRACE(testing::Message() << "CRPIX " << crpix1 << " " << crpix2);
        plate.CRPIX1 = crpix1;
        plate.CRPIX2 = crpix2;
        double sra = 0, sde = 0;
        vastrelUtils::CalcRaDe(700, 300, plate, sra, sde);
        EXPECT_EQ(sra, pra);
        EXPECT_EQ(sde, pde);
        EXPECT_TRUE(vastrelUtils::CalcXY(pra, pde, plate, x, y));
        EXPECT_NEAR(x, 700, 1e-6);
        EXPECT_NEAR(y, 300, 1e-6);
    }
}

// Frames as they reach the programs: the plate from the header keys, with a WCS whose
// reference pixel lies where the plate's reference point is (CRPIX1 = w/2 + 1.5, as the
// plate-to-WCS conversion writes it), where FITS puts a frame's centre ((w + 1) / 2), or
// without a WCS at all. Every pixel goes to the sky and back to itself.
TEST(SkyPositions, FrameHeadersRoundTripWhateverTheirWcsReference) {
    struct Case {
        const char* name;
        bool wcs;
        double crpix1, crpix2;  // 0: the writer's default, the FITS centre
        int width, height;
    };
    const Case cases[] = {{"reference point of the plate", true, 0, 0, 300, 200},
                          {"FITS centre", true, 0, 0, 301, 201},
                          {"no WCS", false, 0, 0, 300, 200},
                          {"WCS elsewhere", true, 17.25, 180.5, 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        orvextest::SynthFrame f;
        f.width = c.width;
        f.height = c.height;
        f.noise = 0;
        f.withPlate = true;
        f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 20.0);
        // A second-order plate: the way back solves its equations.
        f.plate.co1.insert(f.plate.co1.end(), {2e-9, -1e-9, 3e-9});
        f.plate.co2.insert(f.plate.co2.end(), {-1e-9, 2e-9, 1e-9});
        f.plate.wcs = c.wcs;
        if (std::string(c.name) == "reference point of the plate") {
            f.plate.crpix1 = c.width * 0.5 + 1.5;
            f.plate.crpix2 = c.height * 0.5 + 0.5;
        } else {
            f.plate.crpix1 = c.crpix1;
            f.plate.crpix2 = c.crpix2;
        }
        const std::string path = dir.file("frame.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        const TPlateRec plate = vastrelUtils::FitHeadToPlate(vastrelUtils::lHeadInf(path));
        ASSERT_EQ(plate.CO1.size(), 6u);
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{c.width * 0.5 + 0.5, c.height * 0.5 - 0.5},
                                   std::pair{123.25, 45.75}, std::pair{c.width - 1.0, c.height - 1.0}}) {
            double ra = 0, de = 0, bx = 0, by = 0;
            vastrelUtils::CalcRaDe(x, y, plate, ra, de);
            ASSERT_TRUE(vastrelUtils::CalcXY(ra, de, plate, bx, by));
            EXPECT_NEAR(bx, x, 1e-6) << x << " " << y;
            EXPECT_NEAR(by, y, 1e-6) << x << " " << y;
            // The blob form goes the same way.
            std::vector<TRecLabelPervichka_File> blobs(1);
            blobs[0].RA = ra;
            blobs[0].DE = de;
            ASSERT_TRUE(vastrelUtils::CalcXY(blobs, plate));
            EXPECT_NEAR(blobs[0].X_bf, x, 1e-6);
            EXPECT_NEAR(blobs[0].Y_bf, y, 1e-6);
        }
    }
}

TEST(SkyPositions, RightAscensionWrap) {
    struct Case {
        double centre;
        double x;  // pixel column on the centre row
        double low, high;
    };
    // Columns right of the centre lie at smaller right ascension on these plates.
    const Case cases[] = {
        {0.0001, 1524.5, 359.0, 360.0},  // below 0: near 360
        {359.9999, 524.5, 0.0, 1.0},     // above 360: reduced
        {360.0, 1024.5, 360.0, 360.0},   // exactly 360 stays
    };
    for (const auto& c : cases) {
        TPlateRec plate = FramePlate(6, c.centre, 0, 3, 0);
        double ra = 0, de = 0;
        vastrelUtils::CalcRaDe(c.x, kH * 0.5 - 0.5, plate, ra, de);
        EXPECT_GE(ra, c.low) << c.centre;
        EXPECT_LE(ra, c.high) << c.centre;
        double x = 0, y = 0;
        EXPECT_TRUE(vastrelUtils::CalcXY(ra, de, plate, x, y));
        EXPECT_NEAR(x, c.x, 1e-6) << c.centre;
        EXPECT_NEAR(y, kH * 0.5 - 0.5, 1e-6) << c.centre;
    }
}

// The list forms give what the one-position forms give, and touch only their outputs.
TEST(SkyPositions, ListForms) {
    const TPlateRec plate = FramePlate(21, 80.5, 22.25, 6);
    const auto pixels = FramePixels();
    std::vector<TStarsRec> stars;
    std::vector<TRecTRI> tri;
    std::vector<TRecCat2> cat2;
    std::vector<TRecCatLight> light;
    std::vector<TRecLabelPervichka_File> blobs;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        double ra = 0, de = 0;
        vastrelUtils::CalcRaDe(pixels[i].first, pixels[i].second, plate, ra, de);
        TStarsRec s;
        s.RA = ra;
        s.DE = de;
        s.Mag = 12;
        stars.push_back(s);
        TRecTRI t;
        t.RA = ra;
        t.DE = de;
        t.m = 11;
        t.V15 = 4;
        tri.push_back(t);
        TRecCat2 c;
        c.RA = ra;
        c.DE = de;
        c.Name = "star";
        cat2.push_back(c);
        TRecCatLight l;
        l.RA = ra;
        l.DE = de;
        l.CatValue2 = 7;
        light.push_back(l);
        TRecLabelPervichka_File b;
        b.RA = ra;
        b.DE = de;
        b.X_f = 5;
        b.Y_f = 6;
        b.iB = int32_t(i);
        blobs.push_back(b);
    }
    const auto blobsBefore = blobs;
    EXPECT_TRUE(vastrelUtils::CalcXY(stars, plate, 21));
    EXPECT_TRUE(vastrelUtils::CalcXY(tri, plate, 21));
    EXPECT_TRUE(vastrelUtils::CalcXY(cat2, plate, 21));
    EXPECT_TRUE(vastrelUtils::CalcXY(light, plate));
    EXPECT_TRUE(vastrelUtils::CalcXY(blobs, plate));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto [x, y] = pixels[i];
        double xc = 0, yc = 0;
        ASSERT_TRUE(vastrelUtils::CalcXY(stars[i].RA, stars[i].DE, plate, 21, xc, yc));
        EXPECT_DOUBLE_EQ(stars[i].X, xc);
        EXPECT_DOUBLE_EQ(stars[i].Y, yc);
        EXPECT_EQ(stars[i].Mag, 12);
        EXPECT_NEAR(tri[i].X, x, 1e-6);
        EXPECT_NEAR(tri[i].Y, y, 1e-6);
        EXPECT_EQ(tri[i].m, 11);
        EXPECT_EQ(tri[i].V15, 4);
        EXPECT_NEAR(cat2[i].X, x, 1e-6);
        EXPECT_NEAR(cat2[i].Y, y, 1e-6);
        EXPECT_EQ(cat2[i].Name, "star");
        EXPECT_NEAR(light[i].X, x, 1e-6);
        EXPECT_NEAR(light[i].Y, y, 1e-6);
        EXPECT_EQ(light[i].CatValue2, 7);
        EXPECT_NEAR(blobs[i].X_bf, x, 1e-6);
        EXPECT_NEAR(blobs[i].Y_bf, y, 1e-6);
        auto same = blobs[i];
        same.X_bf = blobsBefore[i].X_bf;
        same.Y_bf = blobsBefore[i].Y_bf;
        EXPECT_EQ(same, blobsBefore[i]);
    }

    // And back: the record forms take the width and height they are given, not the plate's.
    TPlateRec other = plate;
    other.NAXIS1 = 1000;
    other.NAXIS2 = 900;
    auto blobs2 = blobs;
    auto tri2 = tri;
    auto stars2 = stars;
    for (auto& b : blobs2) b.RA = b.DE = 0;
    for (auto& t : tri2) t.RA = t.DE = 0;
    vastrelUtils::CalcRaDe(blobs2, plate, 21, 1000, 900);
    vastrelUtils::CalcRaDe(tri2, plate, 21, 1000, 900);
    vastrelUtils::CalcRaDe(stars2, plate, 21);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        double ra = 0, de = 0;
        vastrelUtils::CalcRaDe(blobs[i].X_bf, blobs[i].Y_bf, other, ra, de);
        EXPECT_DOUBLE_EQ(blobs2[i].RA, ra);
        EXPECT_DOUBLE_EQ(blobs2[i].DE, de);
        auto same = blobs2[i];
        same.RA = blobs[i].RA;
        same.DE = blobs[i].DE;
        EXPECT_EQ(same, blobs[i]);
        vastrelUtils::CalcRaDe(tri[i].X, tri[i].Y, other, ra, de);
        EXPECT_DOUBLE_EQ(tri2[i].RA, ra);
        EXPECT_DOUBLE_EQ(tri2[i].DE, de);
        EXPECT_NEAR(stars2[i].RA, stars[i].RA, 1e-10);
        EXPECT_NEAR(stars2[i].DE, stars[i].DE, 1e-10);
    }
}

TEST(SkyPositions, PlatesWithoutAModel) {
    TPlateRec plate = FramePlate(6, 10, 10);
    double x = 0, y = 0, ra = 0, de = 0;
    auto expect403 = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 403);
        }
    };
    expect403([&] { vastrelUtils::CalcXY(10, 10, plate, 10, x, y); });  // count differs from the plate
    std::vector<TStarsRec> one(1);
    expect403([&] { vastrelUtils::CalcRaDe(one, plate, 3); });
    TPlateRec bad = plate;
    bad.CO1.resize(7);
    bad.CO2.resize(7);
    expect403([&] { vastrelUtils::CalcXY(10, 10, bad, x, y); });
    expect403([&] { vastrelUtils::CalcRaDe(5, 5, bad, ra, de); });
    TPlateRec none;  // a frame without plate constants
    expect403([&] { vastrelUtils::CalcRaDe(5, 5, none, ra, de); });
    TPlateRec uneven = plate;
    uneven.CO2.resize(3);
    expect403([&] { vastrelUtils::CalcXY(10, 10, uneven, x, y); });
    // Empty lists are left alone whatever the count.
    std::vector<TStarsRec> stars;
    std::vector<TRecTRI> tri;
    std::vector<TRecLabelPervichka_File> blobs;
    std::vector<TRecCatLight> light;
    EXPECT_TRUE(vastrelUtils::CalcXY(stars, bad, 7));
    EXPECT_TRUE(vastrelUtils::CalcXY(tri, bad, 4));
    EXPECT_TRUE(vastrelUtils::CalcXY(light, none));
    EXPECT_TRUE(vastrelUtils::CalcXY(blobs, none));
    vastrelUtils::CalcRaDe(stars, bad, 7);
    vastrelUtils::CalcRaDe(blobs, none, 0, 10, 10);
    EXPECT_TRUE(stars.empty() && tri.empty() && blobs.empty() && light.empty());
}

// A sky position that no frame position of the plate reaches is logged and flagged, not
// passed on silently; the others in the list convert as usual.
TEST(SkyPositions, UnsolvedPositionsAreReported) {
    TPlateRec plate;
    plate.RA = 50;
    plate.DE = 0;
    plate.NAXIS1 = kW;
    plate.NAXIS2 = kH;
    plate.CRPIX1 = kW * 0.5 + 0.5;
    plate.CRPIX2 = kH * 0.5 + 0.5;
    // The first equation never goes below -250 * scale: X + X^2 / 1000 in pixels.
    plate.CO1 = {kScale, 0, 0, 0, kScale / 1000, 0};
    plate.CO2 = {0, kScale, 0, 0, 0, 0};
    const double unreachable = 50 + 400 * 1.5 / 3600;  // 400 pixels east
    std::vector<TStarsRec> stars(3);
    stars[0].RA = 50.01;
    stars[1].RA = unreachable;
    stars[2].RA = 49.99;

    orvextest::TempDir dir;
    TPlateSolveReport report;
    report.logPath = dir.file("mezlar.log");
    EXPECT_FALSE(vastrelUtils::CalcXY(stars, plate, 6, &report));
    EXPECT_EQ(report.unsolved, std::vector<std::size_t>{1});
    for (std::size_t i : {0u, 2u}) {
        double ra = 0, de = 0;
        vastrelUtils::CalcRaDe(stars[i].X + plate.CRPIX1, kH - stars[i].Y - plate.CRPIX2, plate, ra, de);
        EXPECT_NEAR(ra, stars[i].RA, 1e-9);
        EXPECT_NEAR(de, 0, 1e-9);
    }
    EXPECT_TRUE(std::isfinite(stars[1].X));
    const std::string log = orvextest::ReadAll(report.logPath);
    EXPECT_NE(log.find("Plate equations not solved for RA 50.1667 DE 0 (position 1"), std::string::npos) << log;

    // One position, no report: the flag is the result and the line goes to standard output.
    double x = 0, y = 0;
    testing::internal::CaptureStdout();
    const bool ok = vastrelUtils::CalcXY(unreachable, 0, plate, x, y);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Plate equations not solved for RA 50.1667 DE 0 (position 0"), std::string::npos) << out;
    TPlateSolveReport quiet;
    quiet.logPath = dir.file("one.log");
    EXPECT_FALSE(vastrelUtils::CalcXY(unreachable, 0, plate, 6, x, y, &quiet));
    EXPECT_EQ(quiet.unsolved, std::vector<std::size_t>{0});
}

// A blob whose sky position is not a number (a damaged object list) is flagged and left
// without a frame position; the rest of its list is still placed. A plate whose linear
// terms have no solution still raises the library's error.
TEST(SkyPositions, PositionsThatAreNotNumbersAreFlagged) {
    const TPlateRec plate = FramePlate(6, 80, 20);
    std::vector<TRecLabelPervichka_File> blobs(3);
    const double nan = std::nan("");
    const std::pair<double, double> sky[3] = {{80.01, 20.01}, {nan, 20}, {79.99, nan}};
    for (std::size_t i = 0; i < 3; ++i) {
        blobs[i].RA = sky[i].first;
        blobs[i].DE = sky[i].second;
    }
    orvextest::TempDir dir;
    TPlateSolveReport report;
    report.logPath = dir.file("tracks.log");
    EXPECT_FALSE(vastrelUtils::CalcXY(blobs, plate, &report));
    EXPECT_EQ(report.unsolved, (std::vector<std::size_t>{1, 2}));
    for (std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(std::isnan(blobs[i].X_bf)) << i;
        EXPECT_TRUE(std::isnan(blobs[i].Y_bf)) << i;
    }
    double ra = 0, de = 0;
    vastrelUtils::CalcRaDe(blobs[0].X_bf, blobs[0].Y_bf, plate, ra, de);
    EXPECT_NEAR(ra, 80.01, 1e-9);
    EXPECT_NEAR(de, 20.01, 1e-9);
    const std::string log = orvextest::ReadAll(report.logPath);
    EXPECT_NE(log.find("(position 1"), std::string::npos) << log;
    EXPECT_NE(log.find("(position 2"), std::string::npos) << log;

    double x = 0, y = 0;
    TPlateSolveReport one;
    one.logPath = dir.file("one.log");
    EXPECT_FALSE(vastrelUtils::CalcXY(nan, 20, plate, 6, x, y, &one));
    EXPECT_TRUE(std::isnan(x));
    EXPECT_EQ(one.unsolved, std::vector<std::size_t>{0});

    TPlateRec flat = plate;
    flat.CO1 = {1e-5, 2e-5, 0, 0, 0, 0};
    flat.CO2 = {2e-5, 4e-5, 0, 0, 0, 0};
    EXPECT_THROW(vastrelUtils::CalcXY(80.01, 20.01, flat, 6, x, y, &one), alglib::ap_error);
}
