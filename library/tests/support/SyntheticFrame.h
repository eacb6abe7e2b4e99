#pragma once
// Synthetic FITS frames for tests: a flat background with Gaussian noise from a fixed
// seed, stars as circular Gaussians with known centres and total fluxes, trails as
// Gaussians smeared along a segment, optional plate keys from a known plate, and the
// header keys of a real observation. Everything is written through CFITSIO.
//
// Typical use:
//   orvextest::SynthFrame f;                 // 256 x 256, BITPIX 16, observation keys
//   f.stars.push_back({100.3, 80.7, 5.0e4});  // x (column), y (row), flux
//   f.SetKey("EXPTIME", 60.0);                // replaces the default value
//   f.RemoveKey("FILTER");
//   ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
//
// Pixel coordinates are 0-based: x is the column (FITS axis 1), y the row (axis 2);
// the centre of pixel (x, y) is at (x, y).
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace orvextest {

// A star: centre, total flux over the plane (in ADU), Gaussian sigma in pixels.
struct SynthStar {
    double x = 0;
    double y = 0;
    double flux = 0;
    double sigma = 1.5;
};

// A trail: a star moving from (x1, y1) to (x2, y2) during the exposure; flux is the total.
struct SynthTrail {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double flux = 0;
    double sigma = 1.5;
};

// One header key. Text values are written quoted; Number and Raw values are written
// verbatim as the value field of the card (Raw lets a test write odd forms).
struct SynthKey {
    enum Kind { Text, Number, Logical, Raw };
    std::string name;
    std::string value;
    Kind kind = Text;
    std::string comment;
};

// A known plate: the centre and linear plate constants (radians per centre-relative
// pixel), written as CO1_n / CO2_n, plus a matching TAN WCS (CRVAL, CRPIX, CD).
//
// With `qvt` the plate is also described by the keys the viewer reads: TYPPLATE "QVT",
// CDELT1/2 and DIRCPL. The viewer's tangent point is CRVAL minus the absolute CDELT, so
// CRVAL1/2 are then written as ra + |cdelt1| and de + |cdelt2| (the TAN WCS, whose
// tangent point is CRVAL itself, matches only while both steps are 0), and every entry
// of co1 and of co2 is written, the two lists each as long as it is.
struct SynthPlate {
    double ra = 150.0;   // degrees
    double de = 30.0;    // degrees
    std::vector<double> co1;
    std::vector<double> co2;
    bool wcs = true;
    double crpix1 = 0;   // 1-based FITS reference pixel; 0 takes the frame centre
    double crpix2 = 0;
    double cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;  // degrees per pixel
    bool qvt = false;
    int dircpl = -1;                // sign of the first standard coordinate
    double cdelt1 = 0, cdelt2 = 0;  // degrees
};

// Linear plate of the given scale (arcsec per pixel) and rotation (degrees).
SynthPlate LinearPlate(double ra, double de, double arcsecPerPixel, double rotationDeg);

// The viewer's plate of a width x height frame: the ten constants of a cubic plate
// polynomial per list (the linear ones from the scale and rotation, the cubic ones from
// `cubic`: CO1_4..CO1_10 then CO2_4..CO2_10, zero when not given), the direction sign,
// and a TAN WCS that gives the same sky positions as the linear part of the plate, pixel
// (x, y) of the viewer being FITS pixel (x + 1, y + 1).
SynthPlate QvtPlate(double ra, double de, double arcsecPerPixel, double rotationDeg, int width, int height,
                    int dircpl = -1, const std::vector<double>& cubic = {});
// Recomputes the TAN WCS (CD and CRPIX) of a QVT plate from its linear constants and
// its direction sign, for a width x height frame; call it after changing them.
void MatchQvtWcs(SynthPlate& plate, int width, int height);

struct SynthFrame {
    int width = 256;
    int height = 256;
    // 8, 16 (written with BZERO 32768 so values stay unsigned), 32, -32 or -64.
    int bitpix = 16;
    double background = 1000.0;
    double noise = 10.0;        // standard deviation of the Gaussian noise; 0 for none
    uint32_t seed = 12345;
    std::vector<SynthStar> stars;
    std::vector<SynthTrail> trails;
    bool withPlate = false;
    SynthPlate plate;
    // Header keys in writing order; starts with DefaultObservationKeys().
    std::vector<SynthKey> keys;

    SynthFrame();
    // Replaces the value of a key already in `keys`, or appends it.
    void SetKey(const std::string& name, const std::string& text);
    void SetKey(const std::string& name, const char* text) { SetKey(name, std::string(text)); }
    void SetKey(const std::string& name, double number);
    void SetKey(const std::string& name, int number);
    void SetRawKey(const std::string& name, const std::string& valueField);
    void RemoveKey(const std::string& name);
    const SynthKey* FindKey(const std::string& name) const;
};

// The keys of an ordinary observation: DATE-OBS 2024-05-06T21:30:00.000, EXPTIME 30,
// XBINNING/YBINNING 1, XPIXSZ/YPIXSZ 9 (micrometres), FOCALLEN 1000, OBJCTRA/OBJCTDEC,
// FILTER V, TELESCOP, INSTRUME, OBSERVER, OBJECT, IMAGETYP, CCD-TEMP, site keys.
std::vector<SynthKey> DefaultObservationKeys();

// The pixel values before they are stored (noise included; not rounded).
Matrix2D<double> RenderFrame(const SynthFrame& frame);

// The values as they are stored for the frame's BITPIX (rounded and clipped for
// integer types; BZERO applied, so these are the physical values a reader gets).
Matrix2D<double> StoredFrame(const SynthFrame& frame);

// Writes the frame as a new primary image, replacing any file at path.
// Returns the CFITSIO status (0 on success).
int WriteSyntheticFrame(const std::string& path, const SynthFrame& frame);

// Reads the primary image of a file as doubles (rows = NAXIS2) with plain CFITSIO
// calls, for comparisons; an empty matrix when the file can't be read.
Matrix2D<double> ReadImageDirect(const std::string& path);

// Value text of a header key of the first HDU ("" when missing), read with plain CFITSIO.
std::string ReadKeyDirect(const std::string& path, const std::string& key, bool* found = nullptr);

// Runs a command line through the shell; the exit status (or -1).
int RunTool(const std::string& commandLine);
// True when a program is on the search path.
bool ToolAvailable(const std::string& program);
// fitsverify's verdict on a file: true when it reports no errors and no warnings; the
// report goes to *output when given. The path goes to fitsverify as it is, so it must
// not hold CFITSIO's file-name syntax ("[", "(").
bool FitsVerifyOk(const std::string& path, std::string* output = nullptr);
// Quotes a path for the shell.
std::string ShellQuote(const std::string& s);

// The header cards a packed or moved copy of a frame keeps as they are: all but the
// structural keys (SIMPLE, XTENSION, BITPIX, NAXIS, NAXISn, EXTEND, PCOUNT, GCOUNT, whose
// values are to be compared on their own, since packers rewrite their comments) and the
// comment on the FITS standard that writers add.
std::vector<std::string> KeptCards(const std::vector<std::string>& cards);

// Copies the primary image of `plain` (header and stored values) behind an empty primary
// HDU and a small binary table, as an image extension, with CFITSIO. The CFITSIO status.
int WriteImageAfterTable(const std::string& plain, const std::string& out);

}  // namespace orvextest
