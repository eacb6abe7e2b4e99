// The plate solution of a frame against astropy's TAN WCS of the same frame, the cubic
// plate's round trip, and the frames without a solution.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <cmath>
#include <numbers>

#include "FramesTestEnv.h"
#include "uFitsBitmap.h"
#include "uKez2EquSys.h"

namespace {

using orvextest::QvtPlate;
using orvextest::SynthFrame;
using orvextest::TempDir;

// A frame of the size given that carries the plate.
SynthFrame PlateFrame(const orvextest::SynthPlate& plate, int width = 100, int height = 100) {
    SynthFrame s;
    s.width = width;
    s.height = height;
    // The tests here look at positions and never at pixel values, so the image needs no noise.
    s.noise = 0;
    s.withPlate = true;
    s.plate = plate;
    return s;
}

// Opens a frame and builds its plate in that order, since the plate is made from the opened
// bitmap. The bitmap is also declared first: members are destroyed in reverse, so it outlives the
// plate.
struct Opened {
    explicit Opened(const std::string& path) {
        bitmap.Open(path);
        plate = std::make_unique<TKez2EquSys>(bitmap);
    }
    TFitsBitmap bitmap;
    std::unique_ptr<TKez2EquSys> plate;
};

// Difference of two right ascensions folded into -180 .. 180. For 359.999 and 0.001 the plain
// difference is 359.998, the folded one -0.002, so neighbours on both sides of RA 0 compare as
// close.
double RaDiff(double a, double b) { return std::remainder(a - b, 360.0); }

// astropy's world positions of pixels (0-based, as the viewer counts them), and the
// pixels of world positions.
const char* const kAstropy = R"(
import sys, warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
warnings.simplefilter('ignore')
path, mode, src, dst = sys.argv[1:5]
w = WCS(fits.getheader(path))
a = np.fromfile(src).reshape(-1, 2)
out = w.all_pix2world(a, 0) if mode == 'pix2world' else w.all_world2pix(a, 0, tolerance=1e-12)
np.asarray(out, dtype=np.float64).tofile(dst)
)";

std::vector<double> Astropy(const TempDir& dir, const std::string& frame, const std::string& mode,
                            const std::vector<double>& in) {
    // The numbers travel as raw doubles in both directions, so no rounding by a text format enters
    // comparisons at 1e-8. A failed script is recorded without stopping here; the callers then
    // assert on the size of the result before they index it.
    orvextest::WriteDoubles(dir.file("in.bin"), in);
    EXPECT_EQ(framestest::Python(dir, kAstropy, {frame, mode, dir.file("in.bin"), dir.file("out.bin")}), 0);
    return orvextest::ReadDoubles(dir.file("out.bin"));
}

// Pixels (x, y pairs) over a frame from the outer edges of its first pixels, in steps.
std::vector<double> Grid(double w, double h, double stepX, double stepY) {
    std::vector<double> pixels;
    // Pixel centres are whole numbers, so the outer edges lie at -0.5 and w - 0.5. For 120 x 90 in
    // steps of 15, x runs -0.5, 14.5 .. 119.5 and y to 89.5: 9 columns by 7 rows, 63 points or 126
    // numbers, with x changing fastest.
    for (double y = -0.5; y <= h - 0.5; y += stepY)
        for (double x = -0.5; x <= w - 0.5; x += stepX) pixels.insert(pixels.end(), {x, y});
    return pixels;
}

TEST(Plate, CentreOfTheFrameIsTheTangentPointCrvalLessTheStep) {
    TempDir dir;
    for (int d : {-1, 1}) {
        SCOPED_TRACE(d);
        auto plate = QvtPlate(150, 30, 2.0, 10, 100, 100, d);
        // The two steps differ in size and sign, so mixing up the axes or the sign would show. The
        // reader has to add the step back: 150.002 + (-0.002) = 150.
        plate.cdelt1 = -0.002;  // CRVAL1 is written as 150.002
        plate.cdelt2 = 0.001;
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("c.fits"), PlateFrame(plate)), 0);
        Opened o(dir.file("c.fits"));
        ASSERT_EQ(o.plate->Valid, 1);
        EXPECT_DOUBLE_EQ(o.plate->Reader().Ra0, 150);
        EXPECT_DOUBLE_EQ(o.plate->Reader().De0, 30);
        double ra = 0, de = 0;
        // The tangent point is expected at x = 50.5 and y = 49.5. In 0-based pixels the middle of
        // 100 columns or rows is 49.5, so x lies one pixel beyond it and y exactly on it.
        o.plate->XYToRaDe(50.5, 49.5, ra, de);
        EXPECT_NEAR(ra, 150, 1e-12);
        EXPECT_NEAR(de, 30, 1e-12);
        double x = 0, y = 0;
        o.plate->RaDeToXY(150, 30, x, y);
        EXPECT_NEAR(x, 50.5, 1e-9);
        EXPECT_NEAR(y, 49.5, 1e-9);
    }
}

TEST(Plate, LinearPlateAgreesWithAstropysTanWcsOverTheFrame) {
    TempDir dir;
    // The scale is in arc seconds per pixel, as the division by 3600 below shows; d is the
    // direction sign passed to the plate.
    struct Case {
        double ra, de, scale, rotation;
        int d;
    };
    // A field across RA 0 (west part below 0, wrapped to just below 360), one near the
    // pole, both directions.
    const Case cases[] = {{150, 30, 2.0, 0, -1}, {150, 30, 2.0, 30, 1}, {0.01, -20, 1.5, -15, -1},
                          {250, 84, 3.0, 120, 1}};
    const int w = 120, h = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ra << " " << c.de << " D=" << c.d);
        const std::string frame = dir.file("lin.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, PlateFrame(QvtPlate(c.ra, c.de, c.scale, c.rotation, w, h, c.d),
                                                                     w, h)),
                  0);
        Opened o(frame);
        ASSERT_EQ(o.plate->Valid, 1);
        // 120 / 8 and 90 / 6 both give steps of 15, which are exact in binary, so the grid really
        // reaches the far edges.
        const std::vector<double> pixels = Grid(w, h, w / 8.0, h / 6.0);
        const std::vector<double> world = Astropy(dir, frame, "pix2world", pixels);
        ASSERT_EQ(world.size(), pixels.size());
        // Turns the sky tolerance into pixels: at 2 arc seconds a pixel is 1/1800 degree, so 1e-8
        // degree becomes 1.8e-5 pixel.
        const double degPerPixel = c.scale / 3600;
        for (std::size_t i = 0; i < pixels.size(); i += 2) {
            SCOPED_TRACE(::testing::Message() << "pixel " << pixels[i] << ", " << pixels[i + 1]);
            double ra = 0, de = 0;
            o.plate->XYToRaDe(pixels[i], pixels[i + 1], ra, de);
            EXPECT_GE(ra, 0);
            EXPECT_LT(ra, 360);
            // The cosine turns a difference in right ascension into distance on the sky. At
            // declination 84 it is about 0.105, so without it the limit would be nearly ten times
            // stricter near the pole than at the equator.
            EXPECT_NEAR(RaDiff(ra, world[i]) * std::cos(de * std::numbers::pi / 180), 0, 1e-8);
            EXPECT_NEAR(de, world[i + 1], 1e-8);
            double x = 0, y = 0;
            // The way back starts from astropy's positions and not from ra and de above; otherwise
            // an error made alike in both directions would cancel and stay hidden.
            o.plate->RaDeToXY(world[i], world[i + 1], x, y);
            EXPECT_NEAR(x, pixels[i], 1e-8 / degPerPixel);
            EXPECT_NEAR(y, pixels[i + 1], 1e-8 / degPerPixel);
        }
        // Checks the reference itself: astropy must return to its own starting pixels before its
        // positions can serve as a measure.
        const std::vector<double> back = Astropy(dir, frame, "world2pix", world);
        ASSERT_EQ(back.size(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(back[i], pixels[i], 1e-6);
    }
}

TEST(Plate, RightAscensionJustBelowZeroWraps) {
    TempDir dir;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("w.fits"), PlateFrame(QvtPlate(0.001, 10, 2.0, 0, 100, 100))),
              0);
    Opened o(dir.file("w.fits"));
    double east = 0, west = 0, de = 0;
    // D = -1: the right ascension grows towards the first column.
    o.plate->XYToRaDe(0, 49.5, east, de);
    // The last column is 48.5 pixels west of the tangent point, about 0.027 degree of right
    // ascension at 2 arc seconds and declination 10. 0.001 - 0.027 is about -0.026, which must
    // come out as roughly 359.974.
    o.plate->XYToRaDe(99, 49.5, west, de);
    EXPECT_GT(east, 0.001);
    EXPECT_LT(east, 1);
    EXPECT_GT(west, 359.9);
    EXPECT_LT(west, 360);
    double x = 0, y = 0;
    // The inverse gets 359.974 for a centre at 0.001 and has to see them as neighbours, not as
    // almost a full turn apart.
    o.plate->RaDeToXY(west, de, x, y);
    EXPECT_NEAR(x, 99, 1e-6);
}

// CRVAL1 = 800 is RA 80 written two turns on: the positions come out in 0 .. 360, the
// same as from the plate written with 80.
TEST(Plate, CentreWrittenTurnsAwayGivesPositionsInRange) {
    TempDir dir;
    double want[2] = {0, 0};
    // 800 - 720 and -640 + 720 are both 80. The plain 80 has to stay first in the list, because
    // its pass fills want, which the others are compared with.
    for (double ra0 : {80.0, 800.0, -640.0}) {
        SCOPED_TRACE(ra0);
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("t.fits"), PlateFrame(QvtPlate(ra0, 10, 2.0, 15, 100, 100))), 0);
        Opened o(dir.file("t.fits"));
        ASSERT_EQ(o.plate->Valid, 1);
        EXPECT_TRUE(o.plate->Reason.empty()) << o.plate->Reason;
        double ra = 0, de = 0;
        // A pixel away from the centre on a rotated plate, so that both coordinates depend on x
        // and on y.
        o.plate->XYToRaDe(3, 70, ra, de);
        if (ra0 == 80.0) {
            want[0] = ra;
            want[1] = de;
        }
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 360);
        EXPECT_NEAR(ra, want[0], 1e-9);
        EXPECT_NEAR(de, want[1], 1e-12);
        double x = 0, y = 0;
        o.plate->RaDeToXY(ra, de, x, y);
        EXPECT_NEAR(x, 3, 1e-6);
        EXPECT_NEAR(y, 70, 1e-6);
    }
}

TEST(Plate, DirectionSignMirrorsTheRightAscensionOffset) {
    TempDir dir;
    double ra[2], de[2];
    // Both passes write the same file; o ends with its pass, so the frame is no longer held when
    // the next one is written.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("d.fits"),
                                                 PlateFrame(QvtPlate(150, 30, 2.0, 20, 100, 100, i == 0 ? 1 : -1))),
                  0);
        Opened o(dir.file("d.fits"));
        o.plate->XYToRaDe(10, 80, ra[i], de[i]);
    }
    // Without a real offset the mirror check below would pass with zeros on both sides.
    EXPECT_GT(std::fabs(ra[0] - 150), 0.005);
    EXPECT_NEAR(ra[0] - 150, -(ra[1] - 150), 1e-12);
    EXPECT_DOUBLE_EQ(de[0], de[1]);
}

TEST(Plate, CubicPlateReturnsAPixelWithinAHundredthOfAPixel) {
    TempDir dir;
    // Quadratic and cubic terms that move the frame's corners (X about 100, Y about 75) by
    // one to two pixels each: XY, X^2, Y^2, X^3, Y^3, XY^2, X^2Y for each list.
    const double sr = 2.0 / 3600 * std::numbers::pi / 180;
    // Each divisor is the value of its term at X = 100, Y = 75, so the numerator is the shift in
    // pixels there: XY = 7500 gives 2 pixels for the first, X^2 = 1e4 gives 1.5 for the second.
    // 421875 is 75^3, 562500 is 100 * 75^2 and 750000 is 100^2 * 75.
    const double c1[7] = {2 / 7500.0, 1.5 / 1e4, -1 / 5625.0, 2 / 1e6, -1.5 / 421875.0, 1 / 562500.0, -1 / 750000.0};
    const double c2[7] = {-1 / 7500.0, 1 / 1e4, 2 / 5625.0, -1 / 1e6, 1 / 421875.0, -2 / 562500.0, 1.5 / 750000.0};
    std::vector<double> cubic;
    // sr is one pixel of 2 arc seconds in radians, so the shifts become the radians of the plate's
    // terms. The order is fixed: seven values for the first list, then seven for the second.
    for (double v : c1) cubic.push_back(v * sr);
    for (double v : c2) cubic.push_back(v * sr);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("cubic.fits"),
                                             PlateFrame(QvtPlate(150, 30, 2.0, 25, 200, 150, -1, cubic), 200, 150)),
              0);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("linear.fits"),
                                             PlateFrame(QvtPlate(150, 30, 2.0, 25, 200, 150, -1), 200, 150)),
              0);
    // The same plate with and without the higher terms, so that the distance between the two
    // results is the effect of those terms alone.
    Opened cub(dir.file("cubic.fits")), lin(dir.file("linear.fits"));
    ASSERT_EQ(cub.plate->Valid, 1);
    double ra = 0, de = 0, lra = 0, lde = 0;
    cub.plate->XYToRaDe(0, 0, ra, de);
    lin.plate->XYToRaDe(0, 0, lra, lde);
    // Degrees on the sky times 3600 give arc seconds, and divided by 2.0 pixels. A reader that
    // ignored the cubic terms would still pass the round trip below, as a linear plate inverts
    // well; this check is what catches it.
    EXPECT_GT(std::hypot(RaDiff(ra, lra) * std::cos(de * std::numbers::pi / 180), de - lde) * 3600 / 2.0, 1.0)
        << "the higher terms must move the corner by more than a pixel";
    for (double y = 0; y <= 149; y += 149.0 / 7)
        for (double x = 0; x <= 199; x += 199.0 / 9) {
            double bx = 0, by = 0;
            cub.plate->XYToRaDe(x, y, ra, de);
            // The positions go back in as they came out, so this measures how well the inverse
            // undoes the cubic terms, not whether the positions themselves are right.
            cub.plate->RaDeToXY(ra, de, bx, by);
            EXPECT_NEAR(bx, x, 0.01) << x << ", " << y;
            EXPECT_NEAR(by, y, 0.01) << x << ", " << y;
        }
}

TEST(Plate, FieldSizeFromTheLinearScale) {
    TempDir dir;
    // The rotation of 40 must not change the field, and unequal sides show a swap of width and
    // height: 100 pixels give 0.0556 degree, 200 give 0.1111.
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), PlateFrame(QvtPlate(150, 30, 2.0, 40, 100, 200), 100, 200)),
              0);
    Opened o(dir.file("f.fits"));
    double w = 0, h = 0;
    o.plate->GetFieldSize(w, h);
    EXPECT_NEAR(w, 100 * 2.0 / 3600, 1e-12);
    EXPECT_NEAR(h, 200 * 2.0 / 3600, 1e-12);
}

// Frames of 120 x 90 with only a plate solver's WCS, written by astropy: TAN with CD, with
// PC and CDELT, TAN-SIP, SIN; and WCS that give no plate.
const char* const kWcsFrames = R"PY(
import math, sys, warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, Sip
warnings.simplefilter('ignore')
out = sys.argv[1]
def tan(h, ctype='TAN'):
    s, r = 2.0 / 3600, math.radians(35.0)
    h['CTYPE1'], h['CTYPE2'] = 'RA---' + ctype, 'DEC--' + ctype
    h['CRVAL1'], h['CRVAL2'] = 359.99, 45.0
    h['CRPIX1'], h['CRPIX2'] = 30.2, 70.9
    h['CD1_1'], h['CD1_2'], h['CD2_1'], h['CD2_2'] = -s * math.cos(r), s * math.sin(r), s * math.sin(r), s * math.cos(r)
def pc(h):
    h['CTYPE1'], h['CTYPE2'] = 'RA---TAN', 'DEC--TAN'
    h['CRVAL1'], h['CRVAL2'] = 80.0, -30.0
    h['CRPIX1'], h['CRPIX2'] = 60.5, 45.5
    h['CDELT1'], h['CDELT2'] = 1.5 / 3600, 1.5 / 3600
    h['PC1_1'], h['PC1_2'], h['PC2_1'], h['PC2_2'] = 0.8, -0.6, 0.6, 0.8
def sip(h):
    w = WCS(naxis=2)
    w.wcs.ctype = ['RA---TAN-SIP', 'DEC--TAN-SIP']
    w.wcs.crval, w.wcs.crpix = [150.0, 30.0], [50.3, 40.2]
    w.wcs.cd = np.array([[-2.0 / 3600, 0], [0, 2.0 / 3600]])
    a, b = np.zeros((3, 3)), np.zeros((3, 3))
    a[2, 0], b[0, 2] = 4e-4, -3e-4
    w.sip = Sip(a, b, None, None, w.wcs.crpix)
    h.update(w.to_header(relax=True))
def sin(h):
    h['CTYPE1'], h['CTYPE2'] = 'RA---SIN', 'DEC--SIN'
    h['CRVAL1'], h['CRVAL2'] = 10.0, 70.0
    h['CRPIX1'], h['CRPIX2'] = 60.5, 45.5
    h['CDELT1'], h['CDELT2'] = -0.02, 0.02
def singular(h):
    tan(h)
    h['CD1_1'], h['CD1_2'], h['CD2_1'], h['CD2_2'] = 1e-4, 2e-4, 1e-4, 2e-4
frames = {'tan': tan, 'pc': pc, 'sip': sip, 'sin': sin, 'singular': singular,
          'unknown': lambda h: tan(h, 'QQQ'), 'none': lambda h: None}
for name, make in frames.items():
    h = fits.Header()
    h['DATE-OBS'] = '2024-05-06T21:30:00'
    make(h)
    fits.PrimaryHDU(np.zeros((90, 120), np.int16), header=h).writeto('%s/%s.fits' % (out, name))
)PY";

TEST(Plate, AFrameWithOnlyAWcsTakesItAsItsPlate) {
    TempDir dir;
    // One run of the script writes all seven frames: four with a usable WCS for the loop below and
    // three for the refusals at the end.
    ASSERT_EQ(framestest::Python(dir, kWcsFrames, {dir.str()}), 0);
    for (const char* name : {"tan", "pc", "sip", "sin"}) {
        SCOPED_TRACE(name);
        const std::string frame = dir.file(std::string(name) + ".fits");
        Opened o(frame);
        ASSERT_EQ(o.plate->Valid, 1) << o.plate->Reason;
        EXPECT_TRUE(o.plate->FromWcs());
        EXPECT_TRUE(o.plate->Reason.empty()) << o.plate->Reason;
        const std::vector<double> pixels = Grid(120, 90, 20, 15);
        const std::vector<double> world = Astropy(dir, frame, "pix2world", pixels);
        ASSERT_EQ(world.size(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); i += 2) {
            SCOPED_TRACE(::testing::Message() << "pixel " << pixels[i] << ", " << pixels[i + 1]);
            double ra = 0, de = 0;
            o.plate->XYToRaDe(pixels[i], pixels[i + 1], ra, de);
            // The tan frame is centred on RA 359.99 at declination 45, where 0.01 degree is only
            // about 13 pixels of 2 arc seconds. RA 0 therefore crosses the frame, and both the
            // range and the folded difference are put to use.
            EXPECT_GE(ra, 0);
            EXPECT_LT(ra, 360);
            // Distance on the sky in degrees, so times 3600 the limit is 0.01 arc second, or 1/200
            // of a pixel in the frames with 2 arc second pixels.
            const double miss = std::hypot(RaDiff(ra, world[i]) * std::cos(de * std::numbers::pi / 180), de - world[i + 1]);
            EXPECT_LE(miss * 3600, 0.01);
            double x = 0, y = 0;
            // Again fed with astropy's position. For the sip frame this means undoing its
            // distortion terms as well, to a thousandth of a pixel.
            o.plate->RaDeToXY(world[i], world[i + 1], x, y);
            EXPECT_NEAR(x, pixels[i], 0.001);
            EXPECT_NEAR(y, pixels[i + 1], 0.001);
        }
    }
    // The field of the linear one: 120 x 90 pixels of 2".
    Opened tan(dir.file("tan.fits"));
    double w = 0, h = 0;
    // The CD matrix of this frame is rotated by 35 degrees, so the size has to come from the
    // length of its columns and not from CD1_1 alone.
    tan.plate->GetFieldSize(w, h);
    EXPECT_NEAR(w, 120 * 2.0 / 3600, 1e-12);
    EXPECT_NEAR(h, 90 * 2.0 / 3600, 1e-12);

    struct Refused {
        const char* name;
        const char* reason;
    };
    // Three ways to have no plate: a matrix whose determinant is 1e-4 * 2e-4 - 2e-4 * 1e-4 = 0, a
    // projection code that does not exist, and a header with only a date.
    for (const Refused& c : {Refused{"singular", "CD matrix is singular"},
                             Refused{"unknown", "Unrecognized projection code (QQQ in CTYPE1)"},
                             Refused{"none", "no plate keys (TYPPLATE, CO1_n, CO2_n) and no celestial WCS"}}) {
        SCOPED_TRACE(c.name);
        Opened o(dir.file(std::string(c.name) + ".fits"));
        EXPECT_EQ(o.plate->Valid, 0);
        EXPECT_FALSE(o.plate->FromWcs());
        // Only a part of the reason is compared, so the text around it may change without breaking
        // the test.
        EXPECT_NE(o.plate->Reason.find(c.reason), std::string::npos) << o.plate->Reason;
        double ra = 0, de = 0;
        o.plate->XYToRaDe(50, 50, ra, de);
        // NaN cannot be mistaken for a position, whereas 0, 0 would be a valid point on the sky.
        EXPECT_TRUE(std::isnan(ra) && std::isnan(de));
    }
}

// Writes the frame, then deletes or rewrites one key through CFITSIO.
void EditKey(const std::string& path, const std::string& key, const std::string* newCard) {
    fitsfile* fp = nullptr;
    int status = 0;
    // CFITSIO calls do nothing once status holds an error, and closing still frees the file, so
    // one check after the last call covers them all. It is a fatal assertion, but ends only this
    // helper.
    fits_open_file(&fp, path.c_str(), READWRITE, &status);
    if (newCard)
        fits_update_card(fp, key.c_str(), newCard->c_str(), &status);
    else
        fits_delete_key(fp, key.c_str(), &status);
    fits_close_file(fp, &status);
    ASSERT_EQ(status, 0) << key;
}

TEST(Plate, AnIncompletePlateGivesNoSolutionAndNanEverywhere) {
    TempDir dir;
    struct Case {
        const char* key;
        const char* card;  // nullptr deletes the key
        const char* reason;
    };
    // Besides missing keys there are present ones with a wrong value: another plate type, a word
    // for the whole number DIRCPL and a word for the coefficient CO1_7. Each has its own wording
    // in the reason.
    const Case cases[] = {
        {"CO2_10", nullptr, "plate key CO2_10 is missing"},
        {"CO1_1", nullptr, "plate key CO1_1 is missing"},
        {"TYPPLATE", nullptr, "plate keys CO1_n, CO2_n without the plate type TYPPLATE = 'QVT'"},
        {"TYPPLATE", "TYPPLATE= 'WCS     '", "plate type TYPPLATE = 'WCS' is not QVT"},
        {"CDELT1", nullptr, "plate key CDELT1 is missing"},
        {"CRVAL2", nullptr, "plate key CRVAL2 is missing"},
        {"DIRCPL", nullptr, "plate key DIRCPL is missing"},
        {"DIRCPL", "DIRCPL  = 'minus   '", "plate key DIRCPL is no whole number"},
        {"CO1_7", "CO1_7   = 'abc     '", "plate key CO1_7 is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.card ? std::string(" = ") + c.card : std::string(" missing")));
        const std::string path = dir.file("bad.fits");
        // Every case starts from a complete plate written anew, so the one edited key is the only
        // damage.
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, PlateFrame(QvtPlate(150, 30, 2.0, 0, 100, 100))), 0);
        const std::string card = c.card ? c.card : "";
        // The null pointer, not an empty string, asks for deletion; card itself lives on to the
        // end of the pass.
        EditKey(path, c.key, c.card ? &card : nullptr);
        Opened o(path);
        // Frames made with QvtPlate also carry a WCS, as astropy reads it in the linear test. A
        // damaged plate must not quietly be replaced by it, so the frame stays without a solution.
        EXPECT_EQ(o.plate->Valid, 0);
        EXPECT_NE(o.plate->Reason.find(c.reason), std::string::npos) << o.plate->Reason;
        double a = 0, b = 0;
        o.plate->XYToRaDe(50, 50, a, b);
        EXPECT_TRUE(std::isnan(a) && std::isnan(b));
        // a and b are finite inputs here and take the results of each call in turn; all three
        // methods must answer NaN when Valid is 0.
        o.plate->RaDeToXY(150, 30, a, b);
        EXPECT_TRUE(std::isnan(a) && std::isnan(b));
        o.plate->GetFieldSize(a, b);
        EXPECT_TRUE(std::isnan(a) && std::isnan(b));
    }
}

TEST(Plate, ASingularLinearPartGivesNanNotTheOrigin) {
    TempDir dir;
    auto plate = QvtPlate(150, 30, 2.0, 0, 100, 100);
    const double s = plate.co1[0];
    // All four linear coefficients become s, so the determinant is s * s - s * s = 0 and different
    // pixels can share one position.
    plate.co1[0] = plate.co1[1] = s;  // CO1_1 CO2_2 - CO1_2 CO2_1 = 0
    plate.co2[0] = plate.co2[1] = s;
    plate.wcs = false;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("s.fits"), PlateFrame(plate)), 0);
    Opened o(dir.file("s.fits"));
    ASSERT_EQ(o.plate->Valid, 1);
    double ra = 0, de = 0, x = 0, y = 0;
    // The way to the sky only multiplies and adds the coefficients, so it works and Valid stays 1.
    // Only the way back needs the inverse of the matrix, and there NaN has to mark that no single
    // pixel belongs to the position.
    o.plate->XYToRaDe(20, 30, ra, de);
    EXPECT_TRUE(std::isfinite(ra) && std::isfinite(de));
    o.plate->RaDeToXY(ra, de, x, y);
    EXPECT_TRUE(std::isnan(x)) << x;
    EXPECT_TRUE(std::isnan(y)) << y;
}

}  // namespace
