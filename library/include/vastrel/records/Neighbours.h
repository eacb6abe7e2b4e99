#pragma once
// Records owned by the catalogue, identification, fitting, detection and statistics
// code that the library holds, converts and sorts. Those subsystems extend them; the
// members here are the ones the library touches, in their file order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"

// Catalogue star in light form: 56 bytes, read and written byte for byte.
struct TRecCatLight {
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double X = 0;   // pixels
    double Y = 0;   // pixels
    double m = 0;   // catalogue magnitude
    double CatValue1 = 0;
    double CatValue2 = 0;
    bool operator==(const TRecCatLight&) const = default;
};
static_assert(sizeof(TRecCatLight) == 56);
static_assert(offsetof(TRecCatLight, m) == 32);
static_assert(offsetof(TRecCatLight, CatValue2) == 48);

// Catalogue star of the identification and reference-star files.
struct TRecCat2 {
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double m = 0;   // catalogue magnitude
    double X = 0;   // pixels
    double Y = 0;   // pixels
    std::string Name;
    bool operator==(const TRecCat2&) const = default;
};

// Catalogue star of fifteen doubles, frame position first.
struct TRecTRI {
    double X = 0;  // pixels
    double Y = 0;  // pixels
    double V3 = 0;
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double V6 = 0;
    double V7 = 0;
    double V8 = 0;
    double m = 0;  // the ninth number: magnitude
    double V10 = 0;
    double V11 = 0;
    double V12 = 0;
    double V13 = 0;
    double V14 = 0;
    double V15 = 0;
    bool operator==(const TRecTRI&) const = default;
};
static_assert(sizeof(TRecTRI) == 15 * sizeof(double));

// One pixel of a segment in the segment files: 16 bytes.
struct DTSegmentPixel {
    int32_t x = 0;
    int32_t y = 0;
    double v = 0;
    bool operator==(const DTSegmentPixel&) const = default;
};
static_assert(sizeof(DTSegmentPixel) == 16);

// Segment of the segment files: reference (peak) pixel, its brightness and the pixels.
struct DTSegment {
    int32_t X = 0;
    int32_t Y = 0;
    double RefValue = 0;
    std::vector<DTSegmentPixel> Pixels;
    bool operator==(const DTSegment&) const = default;
};

// One link of an identification: frame (its IC_POS), position of the object in a list, mark.
struct TIndVK {
    int32_t frame = 0;
    int32_t iblob = 0;
    TPrVKBrac pr = vkCl;
    bool operator==(const TIndVK&) const = default;
};
static_assert(sizeof(TIndVK) == 12);

// Identification of one catalogue star across the frames of a series.
struct TRepresent {
    double X = 0;
    double Y = 0;
    double mFcat = 0;  // catalogue magnitude
    int32_t kFstar = -1;
    std::vector<TIndVK> Links;
    bool operator==(const TRepresent&) const = default;
};

// One pixel of a fit: model value, measured value, position and the pixel's tags.
struct TIPXY {
    double P = 0;  // model
    double I = 0;  // measured
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Added = 0;
    int32_t Mark = 0;
    bool operator==(const TIPXY&) const = default;
};

// Which parameters the Gaussian model of the neighbour fit leaves free, and where.
struct TuseParamInGauss {
    bool fitBkg = false;
    bool fitA = false;
    bool fitSig = false;
    bool fitX = false;
    bool fitY = false;
    int32_t idxBkg = -1;
    int32_t idxA = -1;
    int32_t idxSig = -1;
    int32_t idxX = -1;
    int32_t idxY = -1;
    int32_t nPar = 0;
    bool operator==(const TuseParamInGauss&) const = default;
};

// A pixel of an aperture; the library reads only its position.
struct pixelAper {
    int32_t x = 0;
    int32_t y = 0;
    double A = 0;                // the value
    std::vector<double> Values{};  // further values, one per entry of the caller's choice
    bool operator==(const pixelAper&) const = default;
};

// Fit result as stored in the binary result files: 272 bytes with explicit, zeroed
// padding, so a value-initialised record writes the same bytes every time.
struct VihodFullBranch_file {
    double X = 0;  // fitted position
    double Y = 0;
    double A = 0;
    double Asegm = 0;
    double Apre = 0;
    double Brightness = 0;  // peak
    double SNRafit = 0;
    double SNRasegm = 0;
    double SN = 0;  // peak
    double Radius = 0;
    double Reserved1 = 0;
    double Reserved2 = 0;
    double FWHM = 0;
    double sig = 0;
    double rms_A = 0;
    int32_t PeakX = 0;
    int32_t PeakY = 0;
    int32_t Iterations = 0;
    int32_t Astrob = 0;  // whole part of the strobe amplitude
    int32_t PeakType = 0;
    int32_t Pad1 = 0;
    double Width = 0;
    double Length = 0;
    double Angle = 0;
    double Exc = 0;
    int32_t Model = 0;
    int32_t Pad2 = 0;
    double Xw = 0;
    double Yw = 0;
    int32_t Code = 0;
    int32_t Pad3 = 0;
    double FitExtra1 = 0;
    double FitExtra2 = 0;
    double FitStat1 = 0;
    double FitStat2 = 0;
    double FitStat3 = 0;
    int32_t FitStatN = 0;
    int32_t id_stroke = 0;
    double SNNotNorm = 0;  // peak
    double Corr = 0;       // peak
    bool operator==(const VihodFullBranch_file&) const = default;
};
static_assert(sizeof(VihodFullBranch_file) == 272);
static_assert(offsetof(VihodFullBranch_file, Brightness) == 40);
static_assert(offsetof(VihodFullBranch_file, SN) == 64);
static_assert(offsetof(VihodFullBranch_file, Reserved1) == 80);
static_assert(offsetof(VihodFullBranch_file, FWHM) == 96);
static_assert(offsetof(VihodFullBranch_file, rms_A) == 112);
static_assert(offsetof(VihodFullBranch_file, PeakX) == 120);
static_assert(offsetof(VihodFullBranch_file, PeakY) == 124);
static_assert(offsetof(VihodFullBranch_file, Iterations) == 128);
static_assert(offsetof(VihodFullBranch_file, Astrob) == 132);
static_assert(offsetof(VihodFullBranch_file, PeakType) == 136);
static_assert(offsetof(VihodFullBranch_file, Width) == 144);
static_assert(offsetof(VihodFullBranch_file, Exc) == 168);
static_assert(offsetof(VihodFullBranch_file, Model) == 176);
static_assert(offsetof(VihodFullBranch_file, Xw) == 184);
static_assert(offsetof(VihodFullBranch_file, Yw) == 192);
static_assert(offsetof(VihodFullBranch_file, Code) == 200);
static_assert(offsetof(VihodFullBranch_file, FitExtra1) == 208);
static_assert(offsetof(VihodFullBranch_file, FitExtra2) == 216);
static_assert(offsetof(VihodFullBranch_file, FitStat1) == 224);
static_assert(offsetof(VihodFullBranch_file, FitStat3) == 240);
static_assert(offsetof(VihodFullBranch_file, FitStatN) == 248);
static_assert(offsetof(VihodFullBranch_file, id_stroke) == 252);
static_assert(offsetof(VihodFullBranch_file, SNNotNorm) == 256);
static_assert(offsetof(VihodFullBranch_file, Corr) == 264);

// Row of a ".tableblob" file, stored without padding between the fields.
#pragma pack(push, 1)
struct TBlobTable {
    int32_t code = 0;
    double x_base = 0;
    double y_base = 0;
    double x = 0;
    double y = 0;
    int32_t xP = 0;
    int32_t yP = 0;
    int32_t fitting_model = 0;
    int32_t fitting_iter = 0;
    int32_t id_stroke = -1;
    double snr_fitting_a = 0;
    double snr_segment_a = 0;
    double snr_peak = 0;
    double fwhm = 0;
    double sigma = 0;
    double fitting_error = 0;
    double snr_corrunnorm = 0;
    double corrnorm = 0;
    double eccentricity = 0;
    double angle = 0;
    double length = 0;
    double width = 0;
    double radius = 0;
    double fitting_a = 0;
    double segment_a = 0;
    double strobe_a = 0;
    double ra = 0;
    double ha = 0;
    double de = 0;
    double m = 0;
    double ra_ref = -1;
    double de_ref = -1;
    double m_ref = -1;
    double ra_astrocat = -1;
    double de_astrocat = -1;
    double m_astrocat = -1;
    double ra_photocat = -1;
    double de_photocat = -1;
    double m_photocat = -1;
    int32_t id_ic = 0;
    int32_t id_astro = 0;
    int32_t id_photo = 0;
    int32_t astrometric_star = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBlobTable) == 304);
static_assert(offsetof(TBlobTable, x_base) == 4);
static_assert(offsetof(TBlobTable, y) == 28);
static_assert(offsetof(TBlobTable, xP) == 36);
static_assert(offsetof(TBlobTable, id_stroke) == 52);
static_assert(offsetof(TBlobTable, snr_fitting_a) == 56);
static_assert(offsetof(TBlobTable, strobe_a) == 176);
static_assert(offsetof(TBlobTable, ra) == 184);
static_assert(offsetof(TBlobTable, m) == 208);
static_assert(offsetof(TBlobTable, ra_ref) == 216);
static_assert(offsetof(TBlobTable, m_photocat) == 280);
static_assert(offsetof(TBlobTable, id_ic) == 288);
static_assert(offsetof(TBlobTable, astrometric_star) == 300);
