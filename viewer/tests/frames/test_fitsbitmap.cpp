// The desktop FITS frame: the first image, plain or tile-compressed, header keys, pixels,
// the histogram, and a rendering checked against the same mapping done independently in
// numpy.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>

#include "FramesTestEnv.h"
#include "PeakMemory.h"
#include "uFitsBitmap.h"

namespace {

using orvextest::SynthFrame;
using orvextest::TempDir;

// The star list is fixed and suits the default 64 x 48. A smaller frame such as 16 x 16 leaves all
// three centres outside its area, so tests that ask for one must not count on seeing a star.
SynthFrame Frame(int width = 64, int height = 48) {
    SynthFrame s;
    s.width = width;
    s.height = height;
    s.stars = {{20.3, 15.7, 4.0e4, 1.5}, {45.0, 30.2, 9.0e4, 2.0}, {10.0, 40.0, 2.0e4, 1.2}};
    return s;
}

// The frame is the file's first image: a plain one, or one tile-compressed by the pack tool
// or by fpack, which reads as the plain frame it stands for (its own header, not that of
// the table holding it, and the same pixels).
TEST(FitsBitmap, OpensTheFirstImagePlainOrTileCompressed) {
    TempDir dir;
    const std::string plainPath = dir.file("plain.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(plainPath, Frame(64, 48)), 0);
    // Stays open through the whole test, because both packed files are compared with its cards,
    // pixels and rendering in the loop below.
    TFitsBitmap plain;
    plain.Open(plainPath);
    EXPECT_EQ(plain.Width(), 64);
    EXPECT_EQ(plain.Height(), 48);
    EXPECT_EQ(plain.FitsFileName(), plainPath);

    // The pack tool takes its work from an XML pattern holding the mode, the path for its result,
    // and the input and output lists. The paths are pasted in as they are, so the temporary
    // directory's name must hold no XML special characters such as & or <.
    orvextest::WriteAll(dir.file("pack.xml"), "<PackPattern><Mode>PACK</Mode><ResPath>" + dir.file("pack.result") +
                                                  "</ResPath><FitsList><input><string>" + plainPath +
                                                  "</string></input></FitsList><OutputFitsList><output><string>" +
                                                  dir.file("zembra.fits") + "</string></output></OutputFitsList>"
                                                  "</PackPattern>");
    // Asserted, not just expected: the loop below opens the file this command writes, and a failed
    // run would only bring a less telling error there.
    ASSERT_EQ(orvextest::RunTool(orvextest::ShellQuote(framestest::kZembra) + " " +
                                 orvextest::ShellQuote(dir.file("pack.xml"))),
              0);
    // With -S fpack writes to standard output, so the redirection picks the output name and the
    // plain file stays in place for the comparison.
    ASSERT_EQ(orvextest::RunTool("fpack -S " + orvextest::ShellQuote(plainPath) + " > " +
                                 orvextest::ShellQuote(dir.file("fpack.fits.fz"))),
              0);
    for (const std::string& packed : {dir.file("zembra.fits"), dir.file("fpack.fits.fz")}) {
        SCOPED_TRACE(packed);
        TFitsBitmap b;
        b.Open(packed);
        EXPECT_EQ(b.Width(), 64);
        EXPECT_EQ(b.Height(), 48);
        // Both card lists pass through the same filter, so a card it drops cannot make the two
        // sides differ.
        EXPECT_EQ(orvextest::KeptCards(b.HeaderCards()), orvextest::KeptCards(plain.HeaderCards()));
        double exposure = 0;
        EXPECT_TRUE(b.ReadKeyNumber("EXPTIME", exposure));
        int32_t bitpix = 0;
        EXPECT_TRUE(b.ReadKeyInteger("BITPIX", bitpix));
        // A tile-compressed image is stored in a binary table whose own BITPIX is 8. Reading 16
        // therefore shows that the key comes from the image the table stands for.
        EXPECT_EQ(bitpix, 16);
        // The steps of 7 and 5 sample 7 rows by 13 columns, 91 pixels in all. ASSERT ends the test
        // at the first difference, so a wrong decompression does not flood the log.
        for (int y = 0; y < 48; y += 7)
            for (int x = 0; x < 64; x += 5) ASSERT_EQ(b.PixelValue(x, y), plain.PixelValue(x, y)) << x << ", " << y;
        // Neither bitmap has had its tone, palette, range or geometry set, so the two images can
        // differ only through the pixels read or the defaults derived from them.
        QImage fromPacked, fromPlain;
        b.RenderScene(fromPacked, 0, 0, 64, 48);
        plain.RenderScene(fromPlain, 0, 0, 64, 48);
        EXPECT_EQ(fromPacked, fromPlain);
    }
}

TEST(FitsBitmap, FilesThatHoldNoReadableImageAreRefusedNamingTheFile) {
    TempDir dir;
    orvextest::WriteAll(dir.file("text.fits"), "SIMPLE = no, this is text\n");
    orvextest::WriteAll(dir.file("empty.fits"), "");
    struct Case {
        std::string name;
        std::string path;
        std::string message;  // a part of it; the path is always there
    };
    const std::string regressions = ORVEX_SOURCE_DIR "/fuzz/regressions/";
    // The message parts tell the refusals apart: a file that cannot be opened, an image larger
    // than the data behind it, and two cases pinned to a CFITSIO status number. A refusal for
    // another reason fails the test even though it throws.
    const Case cases[] = {
        {"text", dir.file("text.fits"), "Unable to open"},
        {"missing", dir.file("missing.fits"), "Unable to open"},
        {"empty", dir.file("empty.fits"), "Unable to open"},
        {"a folder", dir.str(), "Unable to open"},
        // 100000 x 100000 pixels declared, one block held: refused before 40 GB are asked for
        {"header claims more than the file", regressions + "fitspicture/header-claims-20GB", "less image data"},
        // 173 gzip bytes whose trailer claims 514 MB, which CFITSIO would unpack in memory:
        // refused before CFITSIO is called (status 104), not by CFITSIO after the 514 MB
        {"gzip claims 514 MB", regressions + "fitspicture/gzip-claims-514MB", "(CFITSIO 104: "},
        // a table before the image whose column name overflows CFITSIO's buffer
        {"a column name of 70 characters", regressions + "fitsimage/table-before-image-ttype-70-overflow", "(CFITSIO 207: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFitsBitmap b;
        try {
            b.Open(c.path);
            // Open is expected to throw, which skips this line. Without it a file opened by
            // mistake would leave the loop body with no failed check at all.
            ADD_FAILURE() << "opened";
        } catch (const EFitsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Refused before anything the file claims is asked for: CFITSIO would map the 514 MB.
        const long grown = orvextest::PeakAddressSpaceGrowthKb([&] { TFitsBitmap().Open(c.path); });
        // Checked before the limit, since a negative result would pass the comparison below
        // without having shown anything about memory.
        ASSERT_GE(grown, 0);
        // The helper counts in kilobytes, so the limit is 64 MB. That leaves room for ordinary
        // library allocations and still lies far below the 514 MB and 40 GB that the damaged files
        // claim.
        EXPECT_LT(grown, 64 * 1024);
    }
}

// A frame whose keys are all set as raw value fields.
TEST(FitsBitmap, HeaderKeysAsDatesAnglesAndNumbers) {
    TempDir dir;
    SynthFrame s = Frame(8, 8);
    s.keys.clear();
    // The field is the value exactly as it stands in the card, quotes included, so a case can
    // choose between a FITS string, a number and a logical.
    struct Key {
        const char* name;
        const char* field;
    };
    // The first letter groups the keys by the reader they are meant for: D for dates and times, R
    // for right ascension, E for declination, N for plain numbers. 1.5D2 carries the Fortran
    // exponent letter that FITS allows, which common C number parsing does not take.
    const Key keys[] = {
        {"D1", "'2024-05-06T21:30:00.250'"}, {"D2", "'2024-05-06'"},       {"D3", "'21:30:15.5'"},
        {"D4", "'06/05/98'"},               {"D5", "'2024-13-01'"},       {"D6", "'21:70:00'"},
        {"D7", "12"},                       {"D8", "'2024-02-29T24:00:00'"},
        {"R1", "'10 00 00'"},               {"R2", "'10:30:00.0'"},       {"R3", "150.5"},
        {"R4", "'abc'"},                    {"R5", "'25 00 00'"},         {"R6", "-1.0"},
        {"E1", "'+30 30 00'"},              {"E2", "'-00 30 00'"},        {"E3", "-95"},
        {"E4", "'-12:15:36'"},
        {"N1", "1.5D2"},                    {"N2", "'12'"},               {"N3", "T"},
        {"N4", "'12,5'"},                   {"N5", "7"},                  {"N6", "7.5"},
    };
    for (const auto& k : keys) s.SetRawKey(k.name, k.field);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("keys.fits"), s), 0);
    TFitsBitmap b;
    b.Open(dir.file("keys.fits"));

    struct DateCase {
        const char* key;
        TFitsDateKind kind;
        double value;  // date-time number
    };
    // Date-time numbers count days, so a time of day is added as seconds over 86400. The time
    // alone in D3 is 77415.5 / 86400, about 0.896, with no date part.
    const double may6 = EncodeDate(2024, 5, 6);
    // D4 is the old FITS day/month/year form, so 06/05/98 is 6 May 1998. The refused ones each
    // break one rule: month 13, minute 70, a bare number where a string is needed, and hour 24 on
    // a day that does exist, since 2024 is a leap year.
    const DateCase dates[] = {
        {"D1", fdkDateTime, may6 + (21 * 3600 + 30 * 60 + 0.25) / 86400},
        {"D2", fdkDate, may6},
        {"D3", fdkTime, (21 * 3600 + 30 * 60 + 15.5) / 86400},
        {"D4", fdkDate, EncodeDate(1998, 5, 6)},
        {"D5", fdkNone, 0},
        {"D6", fdkNone, 0},
        {"D7", fdkNone, 0},
        {"D8", fdkNone, 0},
        {"MISSING", fdkNone, 0},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.key);
        // The value -7 is a marker. When the reader answers fdkNone it must leave the caller's
        // variable alone, and the comparison below looks for the marker in those cases.
        TKezDateTime v = -7;
        EXPECT_EQ(b.ReadKeyDateTime(c.key, v), c.kind);
        EXPECT_NEAR(v, c.kind == fdkNone ? -7 : c.value, 1e-9);
    }
    struct AngleCase {
        const char* key;
        bool ra;
        bool ok;
        double degrees;
    };
    // Sexagesimal right ascension is in hours and is multiplied by 15: 10 30 00 gives 10.5 * 15 =
    // 157.5 degrees. A bare number is already in degrees, so 150.5 stays. E2 guards the sign of a
    // zero degree field: -00 30 00 must give -0.5, although -0 read as an integer loses its minus.
    // 25 hours, a negative right ascension and -95 degrees are out of range.
    const AngleCase angles[] = {
        {"R1", true, true, 150},   {"R2", true, true, 157.5}, {"R3", true, true, 150.5}, {"R4", true, false, 0},
        {"R5", true, false, 0},    {"R6", true, false, 0},    {"E1", false, true, 30.5}, {"E2", false, true, -0.5},
        {"E3", false, false, 0},   {"E4", false, true, -(12 + 15 / 60.0 + 36 / 3600.0)},
    };
    for (const auto& c : angles) {
        SCOPED_TRACE(c.key);
        // The marker lies outside both angle ranges, so a refused key that still wrote its
        // variable would show.
        double v = -1000;
        EXPECT_EQ(c.ra ? b.ReadKeyRa(c.key, v) : b.ReadKeyDec(c.key, v), c.ok);
        EXPECT_NEAR(v, c.ok ? c.degrees : -1000, 1e-12);
    }
    // Numbers are read leniently: a D exponent, a number inside a string and the logical T, which
    // counts as 1, are all accepted. A decimal comma is not, so 12,5 must be refused and not cut
    // to 12.
    double n = 0;
    EXPECT_TRUE(b.ReadKeyNumber("N1", n));
    EXPECT_EQ(n, 150);
    EXPECT_TRUE(b.ReadKeyNumber("N2", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(b.ReadKeyNumber("N3", n));
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(b.ReadKeyNumber("N4", n));
    int32_t i = 0;
    EXPECT_TRUE(b.ReadKeyInteger("N5", i));
    EXPECT_EQ(i, 7);
    // An integer read refuses a fraction; 7.5 must not turn into 7.
    EXPECT_FALSE(b.ReadKeyInteger("N6", i));
    std::string text;
    EXPECT_TRUE(b.ReadKeyText("D2", text));
    EXPECT_EQ(text, "2024-05-06");
    // The key was written as R1, so key lookup ignores case. R7 was never written.
    EXPECT_TRUE(b.HasKey("r1"));
    EXPECT_FALSE(b.HasKey("R7"));
}

TEST(FitsBitmap, PixelValuesAreThePhysicalValues) {
    TempDir dir;
    // Each pass overwrites the same file. The bitmap is local to the pass, so the previous reader
    // is gone before the next frame is written.
    for (int bitpix : {16, -32, 32}) {
        SCOPED_TRACE(bitpix);
        SynthFrame s = Frame(40, 30);
        s.bitpix = bitpix;
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("p.fits"), s), 0);
        // The expected values come from the frame as stored in this pixel type, not from the ideal
        // star profile, so equality can be exact. The matrix is indexed row first, the reverse of
        // PixelValue's x, y.
        const Matrix2D<double> stored = orvextest::StoredFrame(s);
        TFitsBitmap b;
        b.Open(dir.file("p.fits"));
        // The first and last pixels are included because a swapped axis or a flipped row order
        // shows there first; the width and height differ for the same reason.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 15}, std::pair{39, 29}, std::pair{7, 22}})
            EXPECT_EQ(b.PixelValue(x, y), stored(uint64_t(y), uint64_t(x))) << x << ", " << y;
        // Column 40 is the first past the right edge and row -1 the first before the start. Both
        // give NaN, which needs isnan, since NaN never equals itself.
        EXPECT_TRUE(std::isnan(b.PixelValue(40, 0)));
        EXPECT_TRUE(std::isnan(b.PixelValue(0, -1)));
    }
}

TEST(FitsBitmap, PalettesOfTheNamedShapes) {
    const auto& all = FitsPalettes();
    // The order of the list is part of the contract: the default is entry 0 and the checks below
    // use positions.
    ASSERT_EQ(all.size(), 5u);
    const char* names[] = {"GrayScale", "Hot", "Cool", "Bonnet", "Jet"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_STREQ(all[i]->Name, names[i]);
    // Pointers are compared, so the lookup must return the very object in the list and not an
    // equal copy. Unlike header keys, palette names are case-sensitive.
    EXPECT_EQ(FindFitsPalette("Jet"), all[4]);
    EXPECT_EQ(FindFitsPalette("jet"), nullptr);
    EXPECT_EQ(DefaultFitsPalette(), all[0]);
    // Colours are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8100
    // unpacks to 255, 129, 0.
    auto rgb = [](uint32_t c) { return std::array<int, 3>{int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)}; };
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const auto g = rgb(FindFitsPalette("GrayScale")->Colors[size_t(i)]);
        EXPECT_EQ(g, (std::array<int, 3>{i, i, i}));
        const auto h = rgb(FindFitsPalette("Hot")->Colors[size_t(i)]);
        EXPECT_TRUE(h[0] >= h[1] && h[1] >= h[2]);  // red first, then green, then blue
        const auto c = rgb(FindFitsPalette("Cool")->Colors[size_t(i)]);
        EXPECT_EQ(c, (std::array<int, 3>{i, 255 - i, 255}));
        const auto b = rgb(FindFitsPalette("Bonnet")->Colors[size_t(i)]);
        EXPECT_TRUE(b[2] >= b[1] && b[1] >= b[0]);  // blue-tinted greys
        // Each channel must never fall from one level to the next, so a brighter pixel never looks
        // darker. Level 0 has no predecessor.
        if (i > 0) {
            const auto prev = rgb(FindFitsPalette("Bonnet")->Colors[size_t(i - 1)]);
            EXPECT_TRUE(b[0] >= prev[0] && b[1] >= prev[1] && b[2] >= prev[2]);
        }
    }
    auto at = [&](const char* name, int i) { return rgb(FindFitsPalette(name)->Colors[size_t(i)]); };
    EXPECT_EQ(at("Hot", 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at("Hot", 255), (std::array<int, 3>{255, 255, 255}));
    // The values fit a ramp of three per level that fills red, then green, then blue: 60 * 3 = 180
    // is all red, while 128 * 3 = 384 fills red with 255 and leaves 129 for green.
    EXPECT_EQ(at("Hot", 60), (std::array<int, 3>{180, 0, 0}));    // dark red
    EXPECT_EQ(at("Hot", 128), (std::array<int, 3>{255, 129, 0}));  // orange
    EXPECT_EQ(at("Bonnet", 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at("Bonnet", 255), (std::array<int, 3>{255, 255, 255}));
    // Jet: dark blue, blue, cyan, yellow, red, dark red.
    EXPECT_EQ(at("Jet", 0), (std::array<int, 3>{0, 0, 128}));
    EXPECT_EQ(at("Jet", 32), (std::array<int, 3>{0, 0, 255}));
    // Allows 2 per channel, used for the cyan and yellow levels alone; the other named levels must
    // match exactly.
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
    };
    EXPECT_TRUE(near(at("Jet", 96), {0, 255, 255}));
    EXPECT_TRUE(near(at("Jet", 159), {255, 255, 0}));
    EXPECT_EQ(at("Jet", 223), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at("Jet", 255), (std::array<int, 3>{128, 0, 0}));
}

TEST(FitsBitmap, PictureSettingsOutOfRangeAreRefused) {
    TempDir dir;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("t.fits"), Frame(16, 16)), 0);
    TFitsBitmap b;
    b.Open(dir.file("t.fits"));
    // Each row puts a single member out of range, so a missing check on one of them cannot hide
    // behind another. Brightness runs from -1 to 1 and contrast from 0 to 3; gamma is tried below
    // 0 and above 3.
    const TFitsTone bad[] = {{1.01, 1, 1}, {-1.01, 1, 1}, {0, -0.01, 1}, {0, 3.01, 1}, {0, 1, -0.5}, {0, 1, 3.5}};
    for (const auto& t : bad) {
        SCOPED_TRACE(::testing::Message() << t.Brightness << " " << t.Contrast << " " << t.Gamma);
        EXPECT_THROW(b.SetPictureTone(t), EFitsError);
        // A refused tone must leave the old one in place. The two rows with a bad contrast are
        // those where a partial change would show here.
        EXPECT_EQ(b.PictureTone().Contrast, 1);
    }
    // The limits themselves are valid: lowest brightness, highest contrast and gamma 0 in one
    // call.
    b.SetPictureTone({-1, 3, 0});
    EXPECT_EQ(b.PictureTone().Gamma, 0);
    EXPECT_THROW(b.SetPicturePalette(nullptr, 0), EFitsError);
    try {
        // A range whose low index lies above the high one is refused, and the text must name both
        // indexes in the order given.
        b.SetPictureHistRange(5, 4);
        ADD_FAILURE();
    } catch (const EFitsError& e) {
        EXPECT_STREQ(e.what(), "Incorrect indexes (5, 4)");
    }
    b.SetPictureHistRange(-10, 5000);  // beyond the bins is allowed
    EXPECT_EQ(b.PictureHistLow(), -10);
    EXPECT_EQ(b.PictureHistHigh(), 5000);
    // Gamma 0 is a flat curve: t^0 = 1 for every t, 0 included.
    for (double t : {0.0, 0.3, 1.0}) EXPECT_DOUBLE_EQ(ToneLevel({0.1, 0.5, 0}, t), 255 * (0.5 * 0.5 + 0.5 + 0.1));
}

// The histogram and the picture of a frame, the same way in numpy: a linear histogram of
// 4096 bins from the smallest to the largest value, the default range at the bins of
// the 0.5 and 99.5 percentiles, the fullest bin, and each scene pixel through the
// inverse of the geometry to its nearest frame pixel, the range, the tone curve.
const char* const kNumpy = R"(
import sys
import numpy as np
from astropy.io import fits
path, params, out = sys.argv[1:4]
p = np.fromfile(params)
x, y, w, h = [int(v) for v in p[0:4]]
M = np.array([[p[4], p[5], p[6]], [p[7], p[8], p[9]], [0, 0, 1]])
low, high, b, c, g = int(p[10]), int(p[11]), p[12], p[13], p[14]
data = fits.getdata(path).astype(np.float32).astype(np.float64)
H, W = data.shape
fin = data[np.isfinite(data)]
lo, hi = fin.min(), fin.max()
N = 4096
scale = N / (hi - lo)
idx = np.clip(np.floor((fin - lo) * scale), 0, N - 1).astype(np.int64)
bins = np.bincount(idx, minlength=N)
cum = np.cumsum(bins)
dlow = int(np.searchsorted(cum, 0.005 * fin.size, 'left'))
dhigh = int(np.searchsorted(cum, 0.995 * fin.size, 'left'))
peak = int(np.argmax(bins))
if low == -1:
    low, high = dlow, dhigh
vlow = lo + low / scale
span = lo + (high + 1) / scale - vlow
inv = np.linalg.inv(M)
j, i = np.mgrid[0:h, 0:w]
sx, sy = x + i, y + j
fx = inv[0, 0] * sx + inv[0, 1] * sy + inv[0, 2]
fy = inv[1, 0] * sx + inv[1, 1] * sy + inv[1, 2]
cx, cy = np.floor(fx + 0.5), np.floor(fy + 0.5)
inside = (cx >= 0) & (cy >= 0) & (cx < W) & (cy < H)
v = data[np.clip(cy, 0, H - 1).astype(int), np.clip(cx, 0, W - 1).astype(int)]
t = np.clip((v - vlow) / span, 0, 1)
pw = np.ones_like(t) if g == 0 else t ** g
level = np.clip(255 * ((pw - 0.5) * c + 0.5 + b), 0, 255)
level = np.where(inside, np.round(level), -1)
head = np.array([dlow, dhigh, peak], dtype=np.int32)
np.concatenate([head, bins.astype(np.int32), level.astype(np.int32).ravel()]).tofile(out)
)";

// One picture to render, and the settings handed both to the bitmap and to the script. An order of
// 1 reads the palette from its far end, so level 200 takes colour 55.
struct RenderCase {
    std::string name;
    int x, y, w, h;
    TFitsMatrix geometry;
    int low, high;  // -1, -1: the default range
    TFitsTone tone;
    const char* palette;
    int order;
};

// The right-hand matrix acts first, so the point is zoomed and mirrored and then turned. With zoom
// 2.5, 30 degrees and a flip, (10, 0) becomes (-25, 0) and then about (-21.65, -12.5).
TFitsMatrix Zoomed(double zoom, double degrees, bool flipX) {
    const double a = degrees * std::numbers::pi / 180;
    return TFitsMatrix::Of(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0) *
           TFitsMatrix::Of(flipX ? -zoom : zoom, 0, 0, 0, zoom, 0);
}

TEST(FitsBitmap, RenderingAgreesWithNumpyWithinOneGreyLevel) {
    TempDir dir;
    SynthFrame s = Frame(64, 48);
    s.trails = {{5, 5, 30, 12, 6e4, 1.3}};
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("r.fits"), s), 0);
    // The second case bends the curve: at a quarter of the range, 0.25^0.6 is about 0.435, and
    // (0.435 - 0.5) * 1.4 + 0.5 + 0.1 gives level 130. In the last one gamma 0 makes the curve
    // flat: 255 * (0.5 * 0.5 + 0.5) = 191.25, so each pixel on the frame gets level 191.
    const RenderCase cases[] = {
        {"whole frame, default range", 0, 0, 64, 48, TFitsMatrix::Identity(), -1, -1, {0, 1, 1}, "GrayScale", 0},
        {"tone and a wide range", 0, 0, 64, 48, TFitsMatrix::Identity(), 2, 400, {0.1, 1.4, 0.6}, "GrayScale", 0},
        {"zoomed, rotated, mirrored, partly off the frame", -90, -20, 150, 130, Zoomed(2.5, 30, true), -1, -1,
         {-0.2, 2.0, 1.8}, "GrayScale", 0},
        {"hot palette inverse", 10, 5, 40, 30, TFitsMatrix::Identity(), -1, -1, {0, 1, 1}, "Hot", 1},
        {"jet, gamma 0", 0, 0, 20, 20, TFitsMatrix::Identity(), -1, -1, {0, 0.5, 0}, "Jet", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFitsBitmap b;
        b.Open(dir.file("r.fits"));
        b.Geometry.Set(c.geometry);
        b.SetPictureTone(c.tone);
        b.SetPicturePalette(FindFitsPalette(c.palette), c.order);
        // With -1 the bitmap keeps its own default range, and the script swaps -1 for the range it
        // computes itself, so the default is tested through the picture too.
        if (c.low != -1) b.SetPictureHistRange(c.low, c.high);
        QImage image;
        b.RenderScene(image, c.x, c.y, c.w, c.h);
        ASSERT_EQ(image.width(), c.w);
        ASSERT_EQ(image.height(), c.h);

        const auto& m = c.geometry.M;
        // The script reads these by position as p[0] to p[14], all as 64-bit floats, so the order
        // here and the indexes there must change together. The matrix's last row is left out, as
        // the script fills in 0, 0, 1.
        orvextest::WriteDoubles(dir.file("params.bin"),
                                {double(c.x), double(c.y), double(c.w), double(c.h), m[0][0], m[0][1], m[0][2], m[1][0],
                                 m[1][1], m[1][2], double(c.low), double(c.high), c.tone.Brightness, c.tone.Contrast,
                                 c.tone.Gamma});
        ASSERT_EQ(framestest::Python(dir, kNumpy, {dir.file("r.fits"), dir.file("params.bin"), dir.file("out.bin")}), 0);
        const std::vector<int32_t> out = orvextest::ReadInts(dir.file("out.bin"));
        // The output is one run of 32-bit integers: default low, default high and fullest bin,
        // then 4096 bin counts, then a level per scene pixel. For the 150 x 130 scene that makes 3
        // + 4096 + 19500 = 23599.
        ASSERT_EQ(out.size(), 3u + 4096u + size_t(c.w * c.h));
        const TFitsHistogram& hist = b.Histogram();
        EXPECT_EQ(hist.DefaultLow, out[0]);
        EXPECT_EQ(hist.DefaultHigh, out[1]);
        EXPECT_EQ(hist.Peak, out[2]);
        EXPECT_GT(hist.DefaultHigh, hist.DefaultLow);
        for (int k = 0; k < 4096; ++k) ASSERT_EQ(int32_t(hist.Bins[size_t(k)]), out[3 + size_t(k)]) << "bin " << k;

        const auto& colours = FindFitsPalette(c.palette)->Colors;
        int offFrame = 0, differ = 0;
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
                // The levels follow row by row after the 3 + 4096 leading numbers. A level of -1
                // marks a scene pixel whose nearest frame pixel does not exist.
                const int level = out[3 + 4096 + size_t(j * c.w + i)];
                // QImage returns the alpha byte as well. It is masked off because the palette
                // comparison concerns red, green and blue alone; off the frame they must be black.
                const uint32_t got = image.pixel(i, j) & 0xFFFFFFu;
                if (level < 0) {
                    ++offFrame;
                    EXPECT_EQ(got, 0u) << i << ", " << j;
                    continue;
                }
                bool near = false;
                // The neighbours are cut to 0 and 255, so the ends of the range do not index
                // outside the palette. The order is applied to each candidate, which keeps the
                // tolerance one grey level in both directions.
                for (int l = std::max(0, level - 1); l <= std::min(255, level + 1); ++l)
                    near = near || got == colours[size_t(c.order == 1 ? 255 - l : l)];
                if (got != colours[size_t(c.order == 1 ? 255 - level : level)]) ++differ;
                EXPECT_TRUE(near) << i << ", " << j << ": numpy level " << level << ", colour " << std::hex << got;
            }
        // One level off is tolerated for single pixels but for no more than one in a hundred: 30
        // pixels of the 64 x 48 scene. A steady shift of the whole picture therefore fails even
        // though each pixel passed.
        EXPECT_LE(differ, c.w * c.h / 100) << "off by one grey level only where rounding ties";
        // The case is recognised by words in its name, so renaming it would drop this check. It
        // proves that the black branch above was really exercised.
        if (c.name.find("off the frame") != std::string::npos) {
            EXPECT_GT(offFrame, 100);
        }
    }
}

TEST(FitsBitmap, ReleasedPixelsAreReadAgain) {
    TempDir dir;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("p.fits"), Frame(16, 12)), 0);
    TFitsBitmap b;
    b.Open(dir.file("p.fits"));
    QImage first, second;
    b.RenderScene(first, 0, 0, 16, 12);
    // Nothing is opened again after this, so the second rendering must fetch the pixels by itself
    // and come out the same.
    b.ReleasePixels();
    b.RenderScene(second, 0, 0, 16, 12);
    EXPECT_EQ(first, second);
    // The image still holds the previous picture, so a scene of no width must clear it, not merely
    // leave it untouched.
    b.RenderScene(second, 0, 0, 0, 5);
    EXPECT_TRUE(second.isNull());
}

}  // namespace
