#pragma once
// One object on one frame through detection and fitting: its contour, the object
// prepared for fitting and the fit result; the neighbour-fit data block and the
// photometric catalogue with magnitudes per band. Plain value types: copies are deep
// and keep the peak numbers of their source; default construction draws new ones.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/text/Text.h"

// The segment measures shared by contours, fitting objects and fit results; the
// conversions between them copy this run as a whole (through the base class).
struct TSegmentMeasures {
    int32_t KonturIndex = -1;  // position of the contour in its frame's contour list
    int32_t State = 0;         // 3 marks a plateau line
    double Xw = 0;             // brightness-weighted centre
    double Yw = 0;
    double Xc = 0;  // plain centre
    double Yc = 0;
    double Radius = 0;
    double Width = 0;
    double Length = 0;
    double Angle = 0;  // degrees
    double Exc = 0;
    double SN2 = 0;
    double Asegm = 0;   // sum of the segment's pixel values
    double Sigma = 0;   // key of the sort by sigma
    double Apre = 0;    // amplitude carried from the contour into the fit
    double Astrob = 0;  // sum of the pixel values in the strobe
    TStrobe Rect;
    TStrobe Strob;  // bounding rectangle of the segment's pixels
    int32_t id_stroke = -1;
    std::vector<int32_t> Numbers;  // positions of linked contours in the same list

    bool operator==(const TSegmentMeasures&) const = default;
};

// Contour of a segment on a frame.
struct TObjKontur : TSegmentMeasures {
    TRecPeak Peak;
    std::vector<pixel> Border;
    std::vector<pixel> Pixels;
    // (the segment measures)
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t Aux1 = 0;
    int32_t Aux2 = 0;
    double PV1 = 0;
    double PV2 = 0;
    double AuxD1 = 0;
    double AuxD2 = 0;
    double AuxD3 = 0;
    std::string Text;
    bool Flag = false;
    std::vector<double> Values;
    int32_t AuxN = 0;
    double AuxV = 0;

    bool operator==(const TObjKontur&) const = default;
};

// Object prepared for fitting.
struct TFittObject : TSegmentMeasures {
    int32_t Number = 0;
    int32_t SourceState = 0;
    bool Flag = true;
    TRecPeak Peak;
    // (the segment measures)
    TStrobe Bounds;
    std::vector<pixel> Pixels;
    double AuxD1 = 0;
    double AuxD2 = 0;
    int32_t Aux1 = 0;
    int32_t Aux2 = 0;
    int32_t Aux3 = -1;

    bool operator==(const TFittObject&) const = default;
};

// Result of fitting one object.
struct VihodExt : TSegmentMeasures {
    int64_t Index = 0;
    BlobCode Code = bcOk;
    TRecPeak Peak;
    // (the segment measures)
    double X = 0;  // fitted position
    double Y = 0;
    double A = 0;  // fitted amplitude
    double FitValue = 0;
    double sig = 0;
    double rms = 0;
    double FitExtra1 = 0;
    double FitExtra2 = 0;
    int32_t Iterations = 0;
    int32_t Termination = 0;
    double FitStat1 = 0;
    double FitStat2 = 0;
    double FitStat3 = 0;
    int32_t FitStatN = 0;
    std::vector<TIPXY> Residuals;
    double rms_A = 0;
    double SNRafit = 0;
    double SNRasegm = 0;
    double FWHM = 0;
    int32_t PixelCount = 0;
    TTypeBlob Model = prShort;
    bool Flag = false;
    int32_t Aux1 = 0;
    std::vector<pixel> Pixels;
    int32_t Aux2 = -1;
    // Declared after Peak, so a default result draws its own peak number first.
    TFittObject Object;

    bool operator==(const VihodExt&) const = default;
};

// Data block the neighbour Gaussian fit hands to its model function.
struct TVoidFittingShort {
    int32_t WindowX = 0;
    int32_t WindowY = 0;
    int32_t Count = 0;
    std::vector<pixel> Pixels;
    std::vector<std::vector<double>> Columns;
    TuseParamInGauss Use;
    std::vector<std::string> Names;
};

// Photometric star catalogue with magnitudes and their errors per band.
struct TAdvanceCat {
    std::vector<TRecCatLight> Stars;
    Matrix2D<double> Mag;     // one row per star, one column per band
    Matrix2D<double> MagErr;  // same shape
    std::vector<std::string> Bands;
    std::vector<std::string> BandsErr;
    std::vector<std::string> IDs;
};
