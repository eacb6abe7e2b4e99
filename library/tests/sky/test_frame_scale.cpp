#include <gtest/gtest.h>

#include <erfa.h>

#include <cmath>
#include <vector>

#include "vastrel/sky/Sky.h"

using namespace vastrelUtils;

namespace {

constexpr double kD2R = 0.017453292519943295;

TFitHead Head(int32_t w, int32_t h) {
    TFitHead head;
    head.NAXIS1 = w;
    head.NAXIS2 = h;
    head.XBIN = 1;
    head.YBIN = 1;
    return head;
}

}  // namespace

TEST(FrameScale, KnownScaleGivesFieldsAndDiagonal) {
    TAstroInput in;
    in.Scale = 1.5;
    in.RA = 12.0;
    in.DE = 34.0;
    const TAstroData d = calcAstroData(in, Head(2048, 2048));
    EXPECT_DOUBLE_EQ(d.FOV, 51.2);
    EXPECT_DOUBLE_EQ(d.FOVY, 51.2);
    EXPECT_DOUBLE_EQ(d.FOVDIAGX, 72.4);  // diagonal 2896 pixels
    EXPECT_DOUBLE_EQ(d.FOVDIAGY, 72.4);
    EXPECT_DOUBLE_EQ(d.SCALEX, 1.5);
    EXPECT_DOUBLE_EQ(d.SCALE, 1.5);
    EXPECT_EQ(d.CRVAL1, 12.0);
    EXPECT_EQ(d.CRVAL2, 34.0);
    TAstroData rest = d;
    rest.FOV = rest.FOVY = rest.FOVDIAGX = rest.FOVDIAGY = rest.SCALEX = rest.SCALE = rest.CRVAL1 = rest.CRVAL2 = 0;
    EXPECT_EQ(rest, TAstroData{});
}

TEST(FrameScale, OpticsGiveFieldsWithBinningAndDeclination) {
    TAstroInput in;
    in.FocalLength = 1000;
    in.PixelHeight = 0.009;
    in.PixelWidth = 0.009;
    in.DE = -100;
    const TAstroData unknownDec = calcAstroData(in, Head(1000, 1000));
    const double a = 2 * std::atan(4.5 / 1000) * 180 / 3.141592653589793 * 60;
    EXPECT_NEAR(unknownDec.FOVY, 30.9395, 1e-4);
    EXPECT_DOUBLE_EQ(unknownDec.FOVY, a);
    EXPECT_DOUBLE_EQ(unknownDec.FOV, a);
    EXPECT_NEAR(unknownDec.SCALE, 1.85637, 1e-5);
    EXPECT_DOUBLE_EQ(unknownDec.SCALEX, unknownDec.SCALE);
    EXPECT_EQ(unknownDec.CRVAL2, -100.0);

    in.DE = 60;
    const TAstroData dec60 = calcAstroData(in, Head(1000, 1000));
    EXPECT_NEAR(dec60.FOV, 2 * a, 1e-9);
    EXPECT_DOUBLE_EQ(dec60.FOVY, a);
    EXPECT_NEAR(dec60.FOVDIAGX, 2 * dec60.FOVDIAGY, 1e-9);

    // The height goes with XBIN, the width with YBIN.
    in.DE = 0;
    in.PixelWidth = 0.005;
    TFitHead binned = Head(1000, 1000);
    binned.XBIN = 2;
    const TAstroData b = calcAstroData(in, binned);
    EXPECT_DOUBLE_EQ(b.FOVY, 2 * std::atan(1000 * 0.018 / 2000) * 180 / 3.141592653589793 * 60);
    EXPECT_DOUBLE_EQ(b.FOV, 2 * std::atan(1000 * 0.005 / 2000) * 180 / 3.141592653589793 * 60);

    // Unusable optics and no scale: only the centre is filled.
    for (const double f : {0.0, -5.0}) {
        TAstroInput none;
        none.FocalLength = f;
        none.PixelHeight = none.PixelWidth = 0.009;
        none.RA = 5;
        none.DE = 6;
        TAstroData expected;
        expected.CRVAL1 = 5;
        expected.CRVAL2 = 6;
        EXPECT_EQ(calcAstroData(none, Head(1000, 1000)), expected);
    }
    TFitHead noBin = Head(1000, 1000);
    noBin.YBIN = 0;
    EXPECT_EQ(calcAstroData(in, noBin).FOV, 0.0);
}

TEST(FrameScale, CdMatrixSummary) {
    const TAstroData d = CAstroFromWCS(-1.0 / 3600, 0, 0, 1.0 / 3600, 1000, 1000);
    EXPECT_DOUBLE_EQ(d.SCALEX, 1.0);
    EXPECT_DOUBLE_EQ(d.SCALE, 1.0);
    EXPECT_NEAR(d.FOV, 16.6667, 1e-4);
    EXPECT_NEAR(d.FOVY, 16.6667, 1e-4);
    EXPECT_EQ(d.Rotation, 0.0);
    EXPECT_NEAR(d.FOCUS, 2545.58, 1e-2);
    EXPECT_EQ(d.CD1_1, -1.0 / 3600);
    EXPECT_EQ(d.CD2_2, 1.0 / 3600);
    EXPECT_EQ(d.CRVAL1, 0.0);
    EXPECT_EQ(d.CRPIX1, 0.0);
    EXPECT_EQ(d.FOVDIAGX, 0.0);
    // Kept on purpose: the skew is taken over the determinant, so the perpendicular
    // axes of a matrix of negative determinant (X flipped, as sky images are) show a
    // skew of 180 degrees, not 0.
    EXPECT_NEAR(std::fabs(d.Skew), 180.0, 1e-12);

    // A rotated square matrix of positive determinant: rotation 30, no skew.
    const double s = 2.0 / 3600, r = 30 * kD2R;
    const TAstroData rot = CAstroFromWCS(s * std::cos(r), s * std::sin(r), -s * std::sin(r), s * std::cos(r), 100, 50);
    EXPECT_NEAR(rot.Rotation, 30.0, 1e-12);
    EXPECT_NEAR(rot.Skew, 0.0, 1e-12);
    EXPECT_NEAR(rot.SCALE, 2.0, 1e-12);
    EXPECT_NEAR(rot.FOVY, 50 * 2.0 / 60, 1e-12);

    // Axes 80 degrees apart show 10 degrees of skew.
    const double c2 = 100 * kD2R;
    const TAstroData skew = CAstroFromWCS(s, s * std::cos(c2), 0, s * std::sin(c2), 10, 10);
    EXPECT_NEAR(skew.Skew, 10.0, 1e-9);

    // No matrix: no focus rather than an infinite one.
    const TAstroData zero = CAstroFromWCS(0, 0, 0, 0, 100, 100);
    EXPECT_EQ(zero.FOCUS, 0.0);
    EXPECT_EQ(zero.SCALE, 0.0);

    TFitHead head = Head(1000, 500);
    head.CD1_1 = -1.0 / 3600;
    head.CD2_2 = 1.0 / 3600;
    EXPECT_EQ(CAstroFromWCS(head), CAstroFromWCS(-1.0 / 3600, 0, 0, 1.0 / 3600, 1000, 500));
    EXPECT_DOUBLE_EQ(cScale_WCS(head), 1.0);
}

TEST(FrameScale, PlateConstantsGiveTheCdMatrixOfTheirPixelToSkyMapping) {
    const int32_t w = 2000, h = 1500;
    const double s = 1.3 / 206264.80624709636, r = 17 * kD2R;
    const std::vector<double> X = {s * std::cos(r), s * std::sin(r), 0}, Y = {-s * std::sin(r), s * std::cos(r), 0};
    const TAstroData d = CAstroFromPl(X, Y, w, h);
    // FITS counts pixels from 1: cRADE's plate origin (1000.5, 749.5) is (1001.5, 750.5).
    EXPECT_EQ(d.CRPIX1, 1001.5);
    EXPECT_EQ(d.CRPIX2, 750.5);
    EXPECT_EQ(d.CRVAL1, 0.0);
    EXPECT_NEAR(d.SCALE, 1.3, 1e-9);
    EXPECT_NEAR(d.SCALEX, 1.3, 1e-9);

    // One pixel along x and along y from the plate origin, measured through cRADE.
    const double ra0 = 80.0, de0 = 25.0;
    double x0 = 0, y0 = 0;
    cXYCenterFrame(w, h, x0, y0);
    const double px = x0, py = h - y0;
    double ra = 0, de = 0, raX = 0, deX = 0, raY = 0, deY = 0;
    cRADE(w, h, px, py, ra0, de0, X, Y, ra, de);
    cRADE(w, h, px + 1, py, ra0, de0, X, Y, raX, deX);
    cRADE(w, h, px, py + 1, ra0, de0, X, Y, raY, deY);
    const double c = std::cos(de0 * kD2R);
    const double tol = 1e-4 * s / kD2R;
    EXPECT_NEAR((raX - ra) * c, d.CD1_1, tol);
    EXPECT_NEAR(deX - de, d.CD2_1, tol);
    EXPECT_NEAR((raY - ra) * c, d.CD1_2, tol);
    EXPECT_NEAR(deY - de, d.CD2_2, tol);

    for (const auto& lists : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{}, Y}, {X, {}}, {{}, {}}, {{1e-5}, Y}}) {
        TAstroData expected;
        expected.SCALEX = expected.SCALE = 1;
        EXPECT_EQ(CAstroFromPl(lists.first, lists.second, w, h), expected);
    }
}

TEST(FrameScale, HeaderSummaryFromPlateOrWcs) {
    TFitHead head = Head(4000, 3000);
    head.RA = 45;
    head.DE = 60;
    head.CD1_2 = 0.6 / 3600;
    head.CD2_2 = 0.8 / 3600;
    const TAstroData wcs = calcAstroDataWCS(head);
    EXPECT_EQ(calcAstroData(head), wcs);
    EXPECT_DOUBLE_EQ(wcs.SCALE, 1.0);
    EXPECT_NEAR(wcs.FOV, 4000 / 60.0 / 0.5, 1e-9);
    EXPECT_NEAR(wcs.FOVY, 3000 / 60.0, 1e-9);
    EXPECT_NEAR(wcs.FOVDIAGX, static_cast<int>(std::sqrt(2.0) * 4000) / 60.0, 1e-9);
    EXPECT_EQ(wcs.CRVAL1, 45);
    EXPECT_EQ(wcs.CRVAL2, 60);

    const double arcsec = 1.0 / 206264.80624709636;
    head.CO1 = {2 * arcsec, 0.3 * arcsec, 0};
    head.CO2 = {0.1 * arcsec, 0.4 * arcsec, 0};
    const TAstroData plate = calcAstroData(head);
    EXPECT_EQ(plate, calcAstroDataQVT(45, 60, 4000, 3000, head.CO1, head.CO2));
    EXPECT_NEAR(plate.SCALE, 0.5, 1e-9);  // from the second constants only
    EXPECT_NEAR(CalcMxyFromPlate(arcsec, 0), 1.0, 1e-12);
    EXPECT_NEAR(CalcMxyFromPlate(0.3 * arcsec, 0.4 * arcsec), 0.5, 1e-12);

    // A plate list too short for its second constant reads nothing beyond its end.
    head.CO2 = {};
    EXPECT_NEAR(calcAstroData(head).SCALE, 0.3, 1e-9);
}

TEST(FrameScale, UnknownDeclinationKeepsTheFieldPositive) {
    TFitHead head = Head(1000, 1000);
    head.DE = -100;
    head.CD1_2 = 0;
    head.CD2_2 = 1.0 / 3600;
    const TAstroData wcs = calcAstroDataWCS(head);
    EXPECT_NEAR(wcs.FOV, 1000 / 60.0, 1e-9);
    EXPECT_EQ(wcs.CRVAL2, -100.0);
    const TAstroData qvt = calcAstroDataQVT(10, -100, 1000, 1000, {0, 1.0 / 206264.80624709636, 0}, {0, 0, 0});
    EXPECT_NEAR(qvt.FOV, 1000 / 60.0, 1e-9);
    double fov = 0, fovy = 0;
    CalcFOVHard(-100, 1000, 1000, 0.009, 0.009, 1000, fov, fovy);
    EXPECT_GT(fov, 0);
    EXPECT_DOUBLE_EQ(fov, fovy);

    // A known declination still widens the field along RA.
    CalcFOVHard(60, 1000, 500, 0.009, 0.018, 1000, fov, fovy);
    EXPECT_DOUBLE_EQ(fovy, 2 * std::atan(500 * 0.009 / 2000) * 180 / 3.141592653589793 * 60);
    EXPECT_NEAR(fov, 2 * 2 * std::atan(1000 * 0.018 / 2000) * 180 / 3.141592653589793 * 60, 1e-9);
}

// The WCS that CAstroFromPl derives, with the plate centre as its reference value, is
// the plate: a tangent-plane projection evaluated by ERFA from the CD matrix and the
// reference pixel puts every pixel where cRADE does, for any frame shape, and a star at
// the reference pixel on the plate centre.
TEST(FrameScale, WcsOfAPlateAgreesWithCradeThroughErfa) {
    struct Case {
        int32_t w, h;
        double scale, rotation, ra0, de0;
    };
    const Case cases[] = {
        {2000, 1500, 1.95, 17, 80, 25}, {101, 77, 3.5, -40, 359.99, -60}, {4096, 4096, 0.6, 181, 200, 89.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const double s = c.scale / 206264.80624709636, r = c.rotation * kD2R;
        const std::vector<double> X = {s * std::cos(r), s * std::sin(r), 0};
        const std::vector<double> Y = {-s * std::sin(r) * 1.01, s * std::cos(r) * 1.01, 0};
        const TAstroData d = CAstroFromPl(X, Y, c.w, c.h);
        double ra = 0, de = 0;
        cRADE(c.w, c.h, d.CRPIX1 - 1, d.CRPIX2 - 1, c.ra0, c.de0, X, Y, ra, de);
        EXPECT_NEAR(ra, c.ra0, 1e-12);
        EXPECT_NEAR(de, c.de0, 1e-12);
        for (double fx : {0.0, 0.3, 1.0}) {
            for (double fy : {0.0, 0.6, 1.0}) {
                const double x = fx * (c.w - 1), y = fy * (c.h - 1);  // pixels counted from 0
                const double p1 = x + 1 - d.CRPIX1, p2 = y + 1 - d.CRPIX2;
                const double xi = (d.CD1_1 * p1 + d.CD1_2 * p2) * kD2R;
                const double eta = (d.CD2_1 * p1 + d.CD2_2 * p2) * kD2R;
                double a = 0, b = 0;
                eraTpsts(xi, eta, c.ra0 * kD2R, c.de0 * kD2R, &a, &b);
                cRADE(c.w, c.h, x, y, c.ra0, c.de0, X, Y, ra, de);
                const double dra = std::remainder(ra - eraAnp(a) / kD2R, 360.0);
                EXPECT_NEAR(dra * std::cos(de * kD2R) * 3600, 0, 1e-7) << x << " " << y;
                EXPECT_NEAR((de - b / kD2R) * 3600, 0, 1e-7) << x << " " << y;
            }
        }
    }
}
