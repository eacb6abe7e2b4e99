#pragma once
// The desktop programs' FITS frame: the file's first image with pixels (two axes), plain
// or tile-compressed, read through CFITSIO, its header keys read as text, numbers, dates
// and angles, and its picture: a histogram of the pixel values, a histogram range, a
// tone, a palette, and a frame geometry (a 3 x 3 affine matrix from frame pixels to scene
// pixels) through which a part of the scene is rendered into an image.
//
// A tile-compressed frame reads as the plain image it stands for: its header is that
// image's own (BITPIX, NAXISn of the image, not of the table holding it).
//
// Frame pixel (x, y) is column x and row y of the stored image, counted from 0, with its
// centre at (x, y); row 0 is drawn at the top. The header is read once, when the file
// opens; the pixels are read when a histogram or a picture first needs them, and let go
// by ReleasePixels. No file stays open between calls.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "uKezStrConvert.h"

class QImage;

// A file that cannot be read as a FITS image, or a picture setting out of range.
class EFitsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a date-time key holds.
enum TFitsDateKind {
    fdkNone,      // missing or unreadable
    fdkDateTime,  // "YYYY-MM-DDThh:mm:ss[.s...]"
    fdkDate,      // "YYYY-MM-DD" or the old "DD/MM/YY" (19YY)
    fdkTime       // "hh:mm:ss[.s...]"
};

// An affine 3 x 3 matrix acting on column vectors (x, y, 1).
struct TFitsMatrix {
    std::array<std::array<double, 3>, 3> M{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

    static TFitsMatrix Identity() { return TFitsMatrix{}; }
    static TFitsMatrix Of(double a, double b, double c, double d, double e, double f) {
        TFitsMatrix m;
        m.M = {{{a, b, c}, {d, e, f}, {0, 0, 1}}};
        return m;
    }
    TFitsMatrix operator*(const TFitsMatrix& other) const;
    bool operator==(const TFitsMatrix& other) const = default;
    // The inverse; NaN throughout for a singular matrix.
    TFitsMatrix Inverse() const;
    void Map(double x, double y, double& outX, double& outY) const {
        outX = M[0][0] * x + M[0][1] * y + M[0][2];
        outY = M[1][0] * x + M[1][1] * y + M[1][2];
    }
};

// Frame pixels to scene pixels and back.
class TFitsGeometry {
public:
    // The identity.
    void Reset();
    // The matrix becomes m applied after the present one (m * matrix).
    void Apply(const TFitsMatrix& m);
    void Set(const TFitsMatrix& m);
    const TFitsMatrix& Matrix() const { return matrix_; }
    const TFitsMatrix& Inverse() const { return inverse_; }
    void FrameToScene(double x, double y, double& sx, double& sy) const { matrix_.Map(x, y, sx, sy); }
    void SceneToFrame(double sx, double sy, double& x, double& y) const { inverse_.Map(sx, sy, x, y); }

private:
    TFitsMatrix matrix_;
    TFitsMatrix inverse_;
};

// A display palette: 256 colours (0xRRGGBB) indexed by the display level.
struct TFitsPalette {
    const char* Name;
    std::array<uint32_t, 256> Colors;
};

// "GrayScale", "Hot", "Cool", "Bonnet", "Jet", in this order; the objects live for the
// whole program, so a palette is passed and compared by its address.
const std::vector<const TFitsPalette*>& FitsPalettes();
// The palette of a name, or none.
const TFitsPalette* FindFitsPalette(const std::string& name);
// "GrayScale".
const TFitsPalette* DefaultFitsPalette();

struct TFitsTone {
    double Brightness = 0;  // -1 .. 1
    double Contrast = 1;    // 0 .. 3
    double Gamma = 1;       // 0 .. 3
};

// The display level (0 .. 255, not rounded) of a normalised intensity t (0 .. 1): the
// tone curve 255 ((t^gamma - 0.5) contrast + 0.5 + brightness), cut to 0 .. 255, with
// t^0 = 1.
double ToneLevel(const TFitsTone& tone, double t);

// A linear histogram of the finite pixel values: Count() bins (kBins unless the frame
// asks for another number) of equal width from the smallest value to the largest. Bin index i holds the values from Value(i) up to, not
// including, Value(i + 1) (the largest value goes into the last bin); index =
// Scale * value + Offset, rounded down.
struct TFitsHistogram {
    static constexpr int kBins = 4096;
    std::vector<uint32_t> Bins;  // empty until built
    double Min = 0;              // smallest finite value
    double Scale = 1;            // bins per unit of value
    double Offset = 0;
    int DefaultLow = 0;  // the bins of the 0.5 and 99.5 percentiles
    int DefaultHigh = 0;
    int Peak = 0;  // the fullest bin (the first of equals)

    bool Built() const { return !Bins.empty(); }
    int Count() const { return static_cast<int>(Bins.size()); }
    double Value(int index) const { return Min + index / Scale; }
    int Index(double value) const;
};

class TFitsBitmap {
public:
    TFitsBitmap();
    virtual ~TFitsBitmap();
    TFitsBitmap(const TFitsBitmap&) = delete;
    TFitsBitmap& operator=(const TFitsBitmap&) = delete;

    // Reads the header and the image size of the file's first image, read-only;
    // EFitsError when the file cannot be opened or that image has not two axes.
    void Open(const std::string& fileName);
    const std::string& FitsFileName() const { return fileName_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    // ---- header ----
    // The header as 80-character cards, END excluded.
    const std::vector<std::string>& HeaderCards() const { return cards_; }
    bool HasKey(const std::string& key) const;
    // The value text as CFITSIO gives it (a text value keeps its quotes); false when the
    // key is missing.
    bool ReadKeyValue(const std::string& key, std::string& value) const;
    // A text value without its quotes, trimmed.
    bool ReadKeyText(const std::string& key, std::string& value) const;
    // A number, read without the process locale.
    bool ReadKeyNumber(const std::string& key, double& value) const;
    // A whole number within 32 bits.
    bool ReadKeyInteger(const std::string& key, int32_t& value) const;
    // A date, a time or both; the value is a date-time number (a time alone is a day
    // fraction). fdkNone leaves the value as it was.
    TFitsDateKind ReadKeyDateTime(const std::string& key, TKezDateTime& value) const;
    // Right ascension (hours "h m s" or "h:m:s", or degrees) and declination (degrees,
    // "d m s" or "d:m:s" or decimal), both in degrees.
    bool ReadKeyRa(const std::string& key, double& degrees) const;
    bool ReadKeyDec(const std::string& key, double& degrees) const;

    // ---- pixels ----
    // The physical value (BSCALE and BZERO applied; NaN for a blank pixel), read from the
    // file; NaN outside the image. EFitsError when the file cannot be read.
    double PixelValue(int32_t x, int32_t y) const;
    // Lets go of the pixels read for pictures; they are read again when needed.
    void ReleasePixels();

    // ---- picture ----
    TFitsGeometry Geometry;

    const TFitsTone& PictureTone() const { return tone_; }
    // EFitsError for brightness outside -1 .. 1, contrast or gamma outside 0 .. 3.
    void SetPictureTone(const TFitsTone& tone);
    const TFitsPalette* PicturePalette() const { return palette_; }
    int32_t PicturePaletteOrder() const { return paletteOrder_; }
    // EFitsError for no palette; an order other than 1 is direct (0).
    void SetPicturePalette(const TFitsPalette* palette, int32_t order);

    // Builds the histogram when there is none yet and sets the range to its default.
    void BuildHistogram();
    // The number of bins of the histogram built from here on (at least 2); a different
    // number drops the histogram built so far.
    void SetHistogramBins(int count);
    int HistogramBins() const { return bins_; }
    const TFitsHistogram& Histogram() const { return histogram_; }
    int32_t PictureHistLow() const { return histLow_; }
    int32_t PictureHistHigh() const { return histHigh_; }
    // Builds the histogram first when there is none; EFitsError "Incorrect indexes
    // (%d, %d)" when high is below low. Indexes beyond the bins are allowed.
    void SetPictureHistRange(int32_t low, int32_t high);

    // The scene rectangle (x, y, width, height) rendered through the geometry into the
    // image, which becomes width x height (empty when either is not positive). Each
    // image pixel (i, j) takes the frame pixel nearest to the frame point of scene point
    // (x + i, y + j); a value v of it becomes the display level of
    // t = (v - Value(low)) / (Value(high + 1) - Value(low)) cut to 0 .. 1, and the level
    // (rounded) picks the palette colour, from the end for order 1. Scene points off the
    // frame, and blank pixels, are black.
    void RenderScene(QImage& image, int32_t x, int32_t y, int32_t width, int32_t height);
    // Clears the rendering buffers (the pixels read); the histogram, tone, palette and
    // histogram range stay.
    void ClearBuffers();

private:
    void LoadPixels();
    int CardIndex(const std::string& key) const;

    std::string fileName_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<std::string> cards_;
    std::vector<float> pixels_;  // row by row; empty until read
    TFitsTone tone_;
    const TFitsPalette* palette_;
    int32_t paletteOrder_ = 0;
    TFitsHistogram histogram_;
    int32_t histLow_ = 0;
    int32_t histHigh_ = 0;
    int bins_ = TFitsHistogram::kBins;
};
