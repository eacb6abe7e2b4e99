/*
 * Turns enumeration values into texts or numbers and back, mostly by linear search through
 * constant tables of value and text pairs. An input that matches nothing raises no error: it
 * becomes the fallback named at the call, so a caller learns of a bad text only where that
 * fallback is a value of its own. Where one table serves both directions, a changed text changes
 * writing and reading together, and texts stored earlier then read as the fallback. StrToCast
 * stands apart: it parses a record of numbers separated by semicolons.
 */
#include "vastrel/text/Enums.h"

#include <utility>
#include <vector>

#include "vastrel/text/Text.h"

namespace vastrelUtils {
namespace {

// One table line. The text is a bare pointer, so it must outlive the table, as the string literals
// used here do.
template <typename E>
struct Row {
    E value;
    const char* text;
};

// Texts compare whole and case-sensitive; no row gives the fallback.
template <typename E, size_t N>
E FromText(const Row<E> (&rows)[N], const std::string& s, E fallback) {
    // The first matching row wins, so a text repeated in a table would never reach its later row.
    for (const auto& r : rows) {
        if (s == r.text) return r.value;
    }
    return fallback;
}

// The fallback text need not be in the table. "Service_Uncknown" has no row, yet it reads back as
// svUnknown because StrToService falls back to that value.
template <typename E, size_t N>
std::string ToText(const Row<E> (&rows)[N], E v, const char* fallback) {
    for (const auto& r : rows) {
        if (r.value == v) return r.text;
    }
    return fallback;
}

const Row<TService> kService[] = {
    {svAsteroids, "asteroids"},         {svSatellites, "satellites"}, {svVariableStars, "variablestars"},
    {svAlignment, "alignment"},         {svIdentification, "identification"}, {svVazudo, "vazudo"},
};

// Serves reading only: TypeFrameToStr spells the same two texts itself, so a change here must be
// made there too.
const Row<TTypeFrame> kTypeFrame[] = {{tfDiurnal, "DIURNAL"}, {tfStroke, "STROKE"}};

const Row<BlobCode> kBlobCode[] = {
    {bcOk, "ok"},          {bcPltEr, "pltEr"},           {bcBpx, "bpx"},   {bcNearPlato, "nearplato"},
    {bc1PeakIsStar, "1PeakIsStar"}, {bcPartStroke, "partStroke"}, {bcPartStrokeStar, "partStrokeStar"},
    {bcStar, "star"},      {bcIc, "ic"},                 {bcBadParts, "bad_parts"},
};

// Rows hold int because TypeBlobToStr takes an int, and ToText deduces one type E from both the
// table and the value.
const Row<int> kTypeBlob[] = {
    {prShort, "prShort"},     {prLong, "prLong"},       {prLongStar, "prLongStar"}, {prShLong, "prShLong"},
    {prBadPix, "prBadPix"},   {prALLBlob, "prALLBlob"}, {prTriangle, "prTriangle"},
};

const Row<TSeliNetStarCat> kCat[] = {
    {iTYCHO2, "TYCHO2"}, {iUCAC4, "UCAC4"},   {iUCAC5, "UCAC5"},           {iUSNOB1, "USNOB1"},
    {iNOMAD1, "NOMAD1"}, {iGAIA2, "GAIA2"},   {iPanSTARRS1, "PanSTARRS1"}, {iSDSS9, "SDSS9"},
    {iAPASS9, "APASS9"}, {iVSX, "VSX"},       {iSeqcharts, "Seqcharts"},
};

const Row<TModeFitting> kModeFitting[] = {
    {mfAuto, "Auto"}, {mfDiurnal, "Diurnal"}, {mfStroke, "Stroke"}, {mfDiffFrame, "DiffFrame"}};

const Row<THowMakeTr> kHowMake[] = {
    {hmSTROB, "STROB"}, {hmSFAST, "SFAST"}, {hmHOUGH, "HOUGH"}, {hmGSOHO, "GSOHO"},
    {hmMOSKH, "MOSKH"}, {hmMANUA, "MANUA"}, {hmSTACK, "STACK"}, {hmUNKNO, "UNKNO"},
};

const Row<TTypeAmpl> kTypeAmpl[] = {{taFitting, "FITTING"}, {taApert, "APERT"}, {taUndefAmpl, "UndefAmpl"}};

const Row<TPrVKBrac> kPrVK[] = {{vkCl, "Cl"}, {vkDm, "Dm"}, {vkDx, "Dx"}};

const Row<TTypeNextFormation> kNextFormation[] = {{nfByTime, "ByTime"}, {nfByCount, "ByCount"}};

const Row<TApertureSize> kAperture[] = {
    {asAutoCalculation, "AutoCalculation"}, {asByRadius, "ByRadius"}, {asByFWHM, "ByFWHM"}};

const Row<TFramesAddition> kFramesAddition[] = {{faByCount, "ByCount"}, {faByTime, "ByTime"}};

const Row<TTypeCalcUnderGroundBlob> kUnderGround[] = {
    {ugABC, "ABC"},         {ugC, "C"},
    {ugABCIteration, "ABCIteration"}, {ugAverage, "Average"},
    {ugCIteration, "CIteration"},     {ugNoSubtraction, "NoSubtraction"},
};

const Row<TTriangleModelType> kTriangle[] = {
    {tmAnalytic, "Analytic"}, {tmNumeric, "Numeric"}, {tmStrokeAnalitic, "StrokeAnalitic"}};

const Row<TModelFitting> kModelFitting[] = {{mdPixel, "Pixel"}, {mdSubPixel, "SubPixel"}, {mdPixelNumeric, "PixelNumeric"}};

const Row<TSpeedLimit> kSpeedLimit[] = {{slVisibleMotion, "VisibleMotion"}, {slArcsecPerMin, "ArcsecPerMin"}};

const Row<TTypeSort_Record> kSortRecord[] = {{srA2, "A2"}, {srA3, "A3"}};

}  // namespace

std::string ServiceToStr(TService v) { return ToText(kService, v, "Service_Uncknown"); }
TService StrToService(std::string s) { return FromText(kService, s, svUnknown); }

std::string TypeFrameToStr(TTypeFrame v) { return v == tfStroke ? "STROKE" : "DIURNAL"; }
TTypeFrame StrToTypeFrame(std::string s) { return FromText(kTypeFrame, s, tfDiurnal); }

std::string BlobErrorCodeToStr(BlobCode v) { return ToText(kBlobCode, v, "ok"); }
// The range test relies on bcOk being the lowest code and bcBadParts the highest. A code added
// beyond them would become 0 here and bcOk in IntToBlobErrorCode until the bounds are moved.
int BlobErrorCodeToInt(BlobCode v) { return (v >= bcOk && v <= bcBadParts) ? static_cast<int>(v) : 0; }
BlobCode IntToBlobErrorCode(int v) { return (v >= bcOk && v <= bcBadParts) ? static_cast<BlobCode>(v) : bcOk; }

std::string TypeBlobToStr(int v) { return ToText(kTypeBlob, v, "prUnckType"); }

// Only the kinds that reach files survive the number form; the others are in-memory only.
int TypeBlobToInt(TTypeBlob v) {
    // These four cases must stay the same as in IntToTypeBlob, or a kind written by one would not
    // be restored by the other.
    switch (v) {
        case prShort:
        case prLong:
        case prLongStar:
        case prTriangle:
            return static_cast<int>(v);
        default:
            return -1;
    }
}
// The number is cast only after it matches a listed kind, so an arbitrary number gives prUnckType
// instead of an enumeration value without a name.
TTypeBlob IntToTypeBlob(int v) {
    switch (v) {
        case prShort:
        case prLong:
        case prLongStar:
        case prTriangle:
            return static_cast<TTypeBlob>(v);
        default:
            return prUnckType;
    }
}

int PeakTypeToInt(TPeakType v) { return v == ptPeak1 ? 1 : 0; }
TPeakType IntToPeakType(int v) { return v == 1 ? ptPeak1 : ptPeak0; }

std::string iCatToStr(TSeliNetStarCat v) { return ToText(kCat, v, "iNoCat"); }
TSeliNetStarCat StrToiCat(std::string s) { return FromText(kCat, s, iNoCat); }

std::string ModeFittingToStr(TModeFitting v) { return ToText(kModeFitting, v, "Auto"); }
TModeFitting StrToModeFitting(std::string s) { return FromText(kModeFitting, s, mfAuto); }

std::string HowMakeToStr(THowMakeTr v) { return ToText(kHowMake, v, "UNKNO"); }
THowMakeTr StrToHowMake(std::string s) { return FromText(kHowMake, s, hmUNKNO); }

std::string TypeAmplToStr(TTypeAmpl v) { return ToText(kTypeAmpl, v, "UNDEF"); }
TTypeAmpl StrToTypeAmpl(std::string s) { return FromText(kTypeAmpl, s, taUndefAmpl); }

std::string TPrVKBracToStr(TPrVKBrac v) { return ToText(kPrVK, v, "Cl"); }
// Overload for the opposite direction, chosen by the argument's type: the text "Dm" gives vkDm,
// while vkDm gives "Dm".
TPrVKBrac TPrVKBracToStr(std::string s) { return FromText(kPrVK, s, vkCl); }

TTypeNextFormation StrToTypeNextFormation(std::string s) { return FromText(kNextFormation, s, nfUndefined); }
// An unknown or empty text gives the same result as "ByRadius", so callers cannot tell them apart,
// unlike the neighbouring readers that fall back to an undefined value.
TApertureSize StrToTApertureSize(std::string s) { return FromText(kAperture, s, asByRadius); }
TFramesAddition StrToTFramesAddition(std::string s) { return FromText(kFramesAddition, s, faUndefined); }
TTypeCalcUnderGroundBlob StrToTypeCalcUnderGroundBlob(std::string s) {
    return FromText(kUnderGround, s, ugUndefined);
}
TTriangleModelType StrToTriangleModelType(std::string s) { return FromText(kTriangle, s, tmUndefined); }
TModelFitting StrToModelFitting(std::string s) { return FromText(kModelFitting, s, mdUndefined); }
TSpeedLimit StrToTSpeedLimit(std::string s) { return FromText(kSpeedLimit, s, slUndefined); }
TTypeSort_Record StrToTypeSort_Record(std::string s) { return FromText(kSortRecord, s, srNone); }

// Only the exact text "BetweenFrames" gives false; an empty text or one in other letter case gives
// true.
bool StrToIdentificationWithSky(std::string s) { return s != "BetweenFrames"; }
bool StrToRaDeorXY(std::string s) { return s != "XY"; }

// Reads time, ra and de in that order. "12.5;180" gives time 12.5, ra 180 and de 0; fields after
// the third are ignored, and a field that does not start with a number reads as 0.
TCastPoint StrToCast(std::string s) {
    TCastPoint p;
    // An empty text keeps the point's default values; going on would overwrite all three fields
    // with 0.
    if (s.empty()) return p;
    std::vector<std::string> f;
    Pars9(s + ";", f, ";");
    // Fields the text lacks read as 0 instead of being read past the list's end.
    auto field = [&](size_t i) { return i < f.size() ? CStrToD(f[i]) : 0.0; };
    p.time = field(0);
    p.ra = field(1);
    p.de = field(2);
    return p;
}

}  // namespace vastrelUtils
