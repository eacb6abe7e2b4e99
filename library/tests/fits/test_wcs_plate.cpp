// Frames as plate solvers leave them, written by astropy: the header readers take the
// celestial WCS as the frame's plate when it has no plate constants, and the plate's
// positions are checked against astropy's all_pix2world over the frame.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/sky/SkyPlate.h"

using namespace vastrelUtils;
using orvextest::TempDir;

namespace {

// Pi / 180, degrees to radians.
constexpr double kD2R = 0.017453292519943295;

// Writes every frame of the table (1024 x 768, 8 bits, blank) into the folder, with the
// mount's RA and DEC 1.5' from CRVAL as a camera writes them, and for each accepted
// frame astropy's positions of a grid of pixels (counted from 0): NAME.grid (x, y
// pairs) and NAME.world (ra, dec pairs).
const char* const kFrames = R"PY(
import math, sys, warnings
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, Sip
warnings.simplefilter('ignore')
out = sys.argv[1]
W, H = 1024, 768

def linear(h, ra, de, scale, turn, crpix, form='cd', mirrored=False):
    s, r = scale / 3600, math.radians(turn)
    sx = s if mirrored else -s
    h['CTYPE1'], h['CTYPE2'] = 'RA---TAN', 'DEC--TAN'
    h['CRVAL1'], h['CRVAL2'] = ra, de
    h['CRPIX1'], h['CRPIX2'] = crpix
    if form == 'cd':
        h['CD1_1'], h['CD1_2'] = sx * math.cos(r), -s * math.sin(r)
        h['CD2_1'], h['CD2_2'] = sx * math.sin(r), s * math.cos(r)
    elif form == 'pc':
        h['CDELT1'], h['CDELT2'] = sx, s
        h['PC1_1'], h['PC1_2'] = math.cos(r), -math.sin(r)
        h['PC2_1'], h['PC2_2'] = math.sin(r), math.cos(r)
    else:
        h['CDELT1'], h['CDELT2'], h['CROTA2'] = sx, s, turn

def sip(h):
    w = WCS(naxis=2)
    w.wcs.ctype = ['RA---TAN-SIP', 'DEC--TAN-SIP']
    w.wcs.crval, w.wcs.crpix = [150.0, 30.0], [515.7, 378.4]
    s, r = 0.93 / 3600, math.radians(1.7)
    w.wcs.cd = np.array([[-s * math.cos(r), -s * math.sin(r)], [-s * math.sin(r), s * math.cos(r)]])
    # About 3 pixels at the corners (u, v up to 516, 390 from CRPIX).
    a, b = np.zeros((4, 4)), np.zeros((4, 4))
    a[2, 0], a[0, 2], a[1, 1], a[3, 0] = 5e-6, -2.5e-6, 4e-6, 5e-9
    b[0, 2], b[2, 0], b[1, 1], b[1, 2] = 6e-6, 2.5e-6, -4e-6, 6e-9
    w.sip = Sip(a, b, None, None, w.wcs.crpix)
    h.update(w.to_header(relax=True))

def tpv(h):
    linear(h, 150.0, 30.0, 0.93, 1.7, (515.7, 378.4))
    h['CTYPE1'], h['CTYPE2'] = 'RA---TPV', 'DEC--TPV'
    # xi' = xi + 3 px worth of second and third powers at the corners, in degrees.
    for k, v in {'PV1_0': 0.0, 'PV1_1': 1.0, 'PV1_2': 0.0, 'PV1_4': 0.018, 'PV1_5': -0.01, 'PV1_7': 0.07,
                 'PV2_0': 0.0, 'PV2_1': 1.0, 'PV2_2': 0.0, 'PV2_4': 0.01, 'PV2_6': 0.014, 'PV2_9': -0.07}.items():
        h[k] = v

def other(h, code, ra, de, width_deg, ctype=('RA---', 'DEC--')):
    s = width_deg / W
    h['CTYPE1'], h['CTYPE2'] = (ctype[0] + code)[:8], (ctype[1] + code)[:8]
    h['CRVAL1'], h['CRVAL2'] = ra, de
    h['CRPIX1'], h['CRPIX2'] = 500.5, 390.5
    h['CDELT1'], h['CDELT2'] = -s, s

frames = {
    'tan-cd': lambda h: linear(h, 150.0, 30.0, 0.93, 1.7, (515.7, 378.4)),
    'tan-pc': lambda h: linear(h, 150.0, 30.0, 1.2, 30.0, (512.5, 384.5), 'pc'),
    'tan-crota': lambda h: linear(h, 210.0, -45.0, 2.0, -25.0, (512.5, 384.5), 'crota'),
    'tan-mirrored': lambda h: linear(h, 80.0, 10.0, 1.5, 120.0, (515.7, 378.4), mirrored=True),
    'tan-offcentre': lambda h: linear(h, 150.0, 30.0, 1.0, 10.0, (-200.3, 950.8)),
    'tan-pole': lambda h: linear(h, 12.0, 89.8, 2.0, 40.0, (512.5, 384.5)),
    'tan-ra0h': lambda h: linear(h, 0.05, 20.0, 1.5, 5.0, (515.7, 378.4)),
    'sip': sip,
    'tpv': tpv,
    'sin-wide': lambda h: other(h, 'SIN', 150.0, 30.0, 8.0),
    'zea': lambda h: other(h, 'ZEA', 300.0, -60.0, 2.0),
    # Refused.
    'sin-too-wide': lambda h: other(h, 'SIN', 150.0, 30.0, 40.0),
    'singular': lambda h: (linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)),
                           h.update({'CD1_1': 3e-4, 'CD1_2': 3e-4, 'CD2_1': 3e-4, 'CD2_2': 3e-4})),
    'nan': lambda h: linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)),
    'one-axis': lambda h: (linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)), h.update({'CTYPE2': 'LINEAR'})),
    'unknown': lambda h: other(h, 'XYZ', 150.0, 30.0, 1.0),
    'galactic': lambda h: other(h, 'TAN', 150.0, 30.0, 1.0, ('GLON-', 'GLAT-')),
    'fk4': lambda h: (linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)), h.update({'RADESYS': 'FK4', 'EQUINOX': 1950.0})),
    'no-crval2': lambda h: (linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)), h.remove('CRVAL2')),
    # No WCS; and plate constants beside a WCS that does not match them.
    'none': lambda h: None,
    'constants': lambda h: (linear(h, 150.0, 30.0, 1.0, 0.0, (512.5, 384.5)),
                            h.update({'CO1_1': 5e-6, 'CO1_2': 0.0, 'CO1_3': 0.0, 'CO2_1': 0.0, 'CO2_2': 5e-6, 'CO2_3': 0.0})),
}
xs = -0.5 + W * np.arange(11) / 10
ys = -0.5 + H * np.arange(9) / 8
grid = np.array([(x, y) for y in ys for x in xs])
for name, make in frames.items():
    h = fits.Header()
    h['DATE-OBS'], h['EXPTIME'] = '2026-12-15T02:13:27.350', 60.0
    h['RA'], h['DEC'] = '10 00 06.93', '+30 01 30.0'
    make(h)
    fits.PrimaryHDU(np.zeros((H, W), np.uint8), header=h).writeto('%s/%s.fits' % (out, name))
    if name not in ('tan-cd', 'tan-pc', 'tan-crota', 'tan-mirrored', 'tan-offcentre', 'tan-pole', 'tan-ra0h',
                    'sip', 'tpv', 'sin-wide', 'zea'):
        continue
    world = WCS(h).all_pix2world(grid, 0)
    grid.astype(np.float64).tofile('%s/%s.grid' % (out, name))
    np.asarray(world, dtype=np.float64).tofile('%s/%s.world' % (out, name))
)PY";

// Difference in degrees folded into -180 to 180, so that 359.99 and 0.01 are 0.02 apart and not
// 359.98. Frames that straddle RA 0 need this.
double RaDiff(double a, double b) { return std::remainder(a - b, 360.0); }

// Distance on the sky in milliarcseconds, by the flat approximation that suits tiny offsets: the
// RA difference shrinks with cos(Dec), and a degree is 3600e3 mas. It is not meant for widely
// separated points.
double SeparationMas(double ra1, double de1, double ra2, double de2) {
    const double dra = RaDiff(ra1, ra2) * std::cos(de2 * kD2R);
    return std::hypot(dra, de1 - de2) * 3600e3;
}

// Rewrites one card of a written frame through CFITSIO.
void SetCard(const std::string& path, const std::string& key, const std::string& card) {
    // One status runs through all three calls. CFITSIO skips the work of a call that is handed an
    // error, so the first failure survives to the single check at the end.
    fitsfile* fp = nullptr;
    int status = 0;
    fits_open_file(&fp, path.c_str(), READWRITE, &status);
    fits_update_card(fp, key.c_str(), card.c_str(), &status);
    fits_close_file(fp, &status);
    ASSERT_EQ(status, 0) << key;
}

// Key names for the configured reader. RA and DE point at the mount's position, which the script
// sets off from CRVAL on purpose, so a test can see which of the two ended up as the plate's
// centre.
THeaderKeys MountKeys() {
    THeaderKeys k;
    k.ExposureTime = {"EXPTIME"};
    k.ObservationDate = {"DATE-OBS"};
    k.RA = {"RA"};
    k.DE = {"DEC"};
    return k;
}

// Shares one folder of frames among the tests of the suite, as running Python with astropy for
// every test would be slow. The tests only read from it: a test that changed a frame would change
// it for the others.
class WcsFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_EQ(orvextest::RunPython({"-c", kFrames, dir_->str()}), 0);
        // The script writes this frame with an ordinary CRVAL1 of 150, and the NaN is put in here
        // as a raw card. It has to come after the script has run.
        SetCard(dir_->file("nan.fits"), "CRVAL1", "CRVAL1  =                  NaN");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Frame(const std::string& name) { return dir_->file(name + ".fits"); }
    // Reads the raw doubles the script wrote, as a flat list of pairs: x, y for "grid" and ra, dec
    // for "world".
    static std::vector<double> Values(const std::string& name, const std::string& what) {
        return orvextest::ReadDoubles(dir_->file(name + "." + what));
    }
    // Static because GoogleTest makes a new fixture object for each test, while the folder has to
    // outlive them all.
    static TempDir* dir_;
};

TempDir* WcsFrames::dir_ = nullptr;

// Takes each accepted frame through both header readers, builds a SkyPlate from the result and
// checks it against astropy at every grid point in three ways: pixel to sky, astropy's sky back to
// pixel, and the plate's own round trip.
TEST_F(WcsFrames, EachFormGivesThePlateOfAstropysWcs) {
    struct Case {
        const char* name;
        int order;  // 1 the exact linear plate
        // Fitted plates are allowed 10 mas, which is the 0.0100 arcsec named in the refusal note
        // of the next test; exact linear ones are held to 1 mas.
        double skyMas;  // against all_pix2world
    };
    // Sky to pixel of astropy's positions, and the plate's round trip, within 0.001 px.
    const Case cases[] = {
        {"tan-cd", 1, 1},   {"tan-pc", 1, 1},  {"tan-crota", 1, 1}, {"tan-mirrored", 1, 1},
        {"tan-offcentre", 1, 1}, {"tan-pole", 1, 1}, {"tan-ra0h", 1, 1}, {"sip", 3, 10},
        {"tpv", 3, 10},     {"sin-wide", 5, 10}, {"zea", 3, 10},
    };
    // The grid and world files exist only for names in the script's own list, so a case added here
    // must be added there as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first reader works from the path alone, the second from key names given by the
        // caller. The plate must not depend on which one was used.
        const TFitHead builtIn = lHeadInf(Frame(c.name));
        const TFitHead configured = lHeadInf(Frame(c.name), MountKeys(), TFiltersID{}, "V");
        ASSERT_EQ(builtIn.Status, 0);
        // A full polynomial of order n in two variables has (n + 1)(n + 2) / 2 terms: 3 for order
        // 1, 10 for order 3 and 21 for order 5.
        const std::size_t count = c.order == 1 ? 3 : c.order == 3 ? 10 : 21;
        ASSERT_EQ(builtIn.CO1.size(), count) << builtIn.PlateNote;
        ASSERT_EQ(builtIn.CO2.size(), count);
        EXPECT_EQ(builtIn.CountCO, static_cast<int32_t>(count));
        // Both readers take the same plate, centred on CRVAL whatever the RA and DE keys say.
        EXPECT_EQ(configured.CO1, builtIn.CO1);
        EXPECT_EQ(configured.CO2, builtIn.CO2);
        EXPECT_EQ(configured.RA, builtIn.RA);
        EXPECT_EQ(configured.DE, builtIn.DE);
        EXPECT_EQ(configured.PlateNote, builtIn.PlateNote);
        // The note has to say which kind of plate was made, exact or fitted and of which order,
        // along with its worst miss.
        EXPECT_NE(builtIn.PlateNote.find(c.order == 1 ? "linear plate of the WCS"
                                                      : "plate of order " + std::to_string(c.order) + " fitted"),
                  std::string::npos)
            << builtIn.PlateNote;
        EXPECT_NE(builtIn.PlateNote.find("worst miss"), std::string::npos) << builtIn.PlateNote;

        SkyPlate plate(builtIn.CO1, builtIn.CO2, builtIn.RA, builtIn.DE);
        plate.AboutFrame(builtIn.NAXIS1, builtIn.NAXIS2);
        // The grid runs from -0.5 to 1023.5 in x and from -0.5 to 767.5 in y. With pixels counted
        // from 0 these are the outer edges of the frame, where a fitted polynomial tends to be
        // worst.
        const std::vector<double> grid = Values(c.name, "grid"), world = Values(c.name, "world");
        // 11 columns by 9 rows of pairs, 198 numbers. Asserted because the loop reads both lists
        // in step, two values at a time.
        ASSERT_EQ(grid.size(), 2u * 11 * 9);
        ASSERT_EQ(world.size(), grid.size());
        double worstSky = 0, worstPixel = 0, worstRoundTrip = 0;
        for (std::size_t i = 0; i < grid.size(); i += 2) {
            SCOPED_TRACE(::testing::Message() << "pixel " << grid[i] << ", " << grid[i + 1]);
            double ra = 0, de = 0;
            plate.PixelToSky(grid[i], grid[i + 1], ra, de);
            // RA must come out in [0, 360). The tan-ra0h frame tests this: it is centred at 0.05
            // degrees and about 0.43 degrees wide, so part of it lies below 0 before wrapping.
            EXPECT_GE(ra, 0);
            EXPECT_LT(ra, 360);
            const double sky = SeparationMas(ra, de, world[i], world[i + 1]);
            EXPECT_LE(sky, c.skyMas);
            double x = 0, y = 0;
            // Starts from astropy's position rather than the plate's, so an error shared by both
            // directions of the plate cannot cancel out.
            EXPECT_TRUE(plate.SkyToPixel(world[i], world[i + 1], x, y).solved);
            const double pixel = std::hypot(x - grid[i], y - grid[i + 1]);
            // How strict this is depends on the scale: 0.001 px is 0.93 mas for the sip frame at
            // 0.93 arcsec a pixel, but about 28 mas for sin-wide, whose 8 degrees span 1024
            // pixels.
            EXPECT_LE(pixel, 0.001);
            // Feeds the plate its own sky position, which checks that its two directions undo each
            // other whatever astropy says.
            plate.SkyToPixel(ra, de, x, y);
            const double back = std::hypot(x - grid[i], y - grid[i + 1]);
            EXPECT_LE(back, 0.001);
            // Kept only for the printed summary; the limits have already been checked pixel by
            // pixel.
            worstSky = std::max(worstSky, sky);
            worstPixel = std::max(worstPixel, pixel);
            worstRoundTrip = std::max(worstRoundTrip, back);
        }
        std::cout << c.name << ": worst " << worstSky << " mas from all_pix2world, " << worstPixel
                  << " px from astropy's positions back, " << worstRoundTrip << " px round trip; "
                  << builtIn.PlateNote << "\n";
    }
}

// A WCS that cannot be used must leave no plate at all, and a note naming the cause. Each expected
// text is a part of the note, so the wording around it may change freely.
TEST_F(WcsFrames, AWcsThatGivesNoPlateIsRefusedWithWhatWasFound) {
    struct Case {
        const char* name;
        const char* found;
    };
    // The singular case has all four CD terms at 3e-4, so its determinant is 9e-8 - 9e-8 = 0. The
    // sin-too-wide case is a valid projection, but 40 degrees across is more than a polynomial of
    // order 5 can follow.
    const Case cases[] = {
        {"sin-too-wide", "met by no plate of order 3 or 5 within 0.0100 arcsec: worst miss of order 5 "},
        {"singular", "CD matrix is singular"},
        {"nan", "CRVAL1 = NaN (a floating-point value was expected)"},
        {"one-axis", "CTYPE2 = 'LINEAR'"},
        {"unknown", "Unrecognized projection code (XYZ in CTYPE1)"},
        {"galactic", "(GLON-TAN, GLAT-TAN) are not right ascension and declination"},
        {"fk4", "not J2000 (RADESYS = 'FK4', EQUINOX = 1950)"},
        {"no-crval2", "has no CRVAL2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TFitHead& head : {lHeadInf(Frame(c.name)), lHeadInf(Frame(c.name), MountKeys(), TFiltersID{}, "V")}) {
            // Refusing the plate is not a read error: the header itself is good, so Status stays 0
            // and only the plate fields are empty.
            EXPECT_EQ(head.Status, 0);
            EXPECT_TRUE(head.CO1.empty());
            EXPECT_TRUE(head.CO2.empty());
            EXPECT_EQ(head.CountCO, 0);
            EXPECT_NE(head.PlateNote.find(c.found), std::string::npos) << head.PlateNote;
        }
        std::cout << c.name << ": " << lHeadInf(Frame(c.name)).PlateNote << "\n";
    }
    // The worst miss is given as a number of arc seconds beyond the tolerance.
    const std::string note = lHeadInf(Frame("sin-too-wide")).PlateNote;
    // The searched text is 11 characters long, so at + 11 is where the number starts; stod reads
    // it and stops at the first character that cannot belong to it.
    const std::size_t at = note.find("of order 5 ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::stod(note.substr(at + 11)), 0.01) << note;
}

// Plate constants in the header take precedence over a WCS beside them, and the WCS is then not
// even mentioned in the note.
TEST_F(WcsFrames, PlateConstantsWinAndNoWcsLeavesNoNote) {
    const TFitHead constants = lHeadInf(Frame("constants"), MountKeys(), TFiltersID{}, "V");
    // Compared exactly, so the constants must pass through unchanged and not be fitted or
    // rescaled.
    EXPECT_EQ(constants.CO1, (std::vector<double>{5e-6, 0, 0}));
    EXPECT_EQ(constants.CO2, (std::vector<double>{0, 5e-6, 0}));
    EXPECT_TRUE(constants.PlateNote.empty()) << constants.PlateNote;
    // The centre stays the configured keys' (the mount's), as for every frame with constants.
    EXPECT_NEAR(constants.RA, 150.028875, 1e-9);
    // The mount's values are 10 00 06.93, which is 150 + 6.93 * 15 / 3600 = 150.028875 degrees,
    // and +30 01 30.0, which is 30.025. CRVAL is 150 and 30, so the two sources cannot be
    // confused.
    EXPECT_NEAR(constants.DE, 30.025, 1e-9);

    // An empty note means there was no WCS to consider, which sets this frame apart from a refused
    // one: both have no plate, but a refusal gives its reason.
    for (const TFitHead& head : {lHeadInf(Frame("none")), lHeadInf(Frame("none"), MountKeys(), TFiltersID{}, "V")}) {
        EXPECT_EQ(head.Status, 0);
        EXPECT_TRUE(head.CO1.empty());
        EXPECT_TRUE(head.PlateNote.empty()) << head.PlateNote;
    }
}

}  // namespace
