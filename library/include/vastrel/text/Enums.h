#pragma once
// Enumerations of the records and their text and integer forms. Values are fixed by
// the files they reach; a text or number outside a table maps to the fallback value.
#include <cstdint>
#include <string>

// Processing service kind (configuration key "Service").
enum TService : int32_t {
    svUnknown = 0,
    svAsteroids = 1,
    svSatellites = 2,
    svVariableStars = 3,
    svAlignment = 4,
    svIdentification = 5,
    svVazudo = 6,
};

// Kind of frame: point images or trailed images.
enum TTypeFrame : int32_t { tfDiurnal = 0, tfStroke = 1 };

// Outcome of fitting one blob; 0 means fitted.
enum BlobCode : int32_t {
    bcOk = 0,
    bcPltEr = 1,
    bcBpx = 2,
    bcNearPlato = 3,
    bc1PeakIsStar = 4,
    bcPartStroke = 5,
    bcPartStrokeStar = 6,
    bcStar = 7,
    bcIc = 8,
    bcBadParts = 9,
};

// Kind of blob, which is also its fitting model.
enum TTypeBlob : int32_t {
    prShort = 0,
    prLong = 1,
    prLongStar = 2,
    prShLong = 3,
    prBadPix = 4,
    prALLBlob = 5,
    prTriangle = 6,
    prUnckType = -1,
};

// One of two peak kinds.
enum TPeakType : int32_t { ptPeak0 = 0, ptPeak1 = 1 };

// Reference catalogue (configuration keys "INetAstrometric", "INetPhotometric").
enum TSeliNetStarCat : int32_t {
    iNoCat = 0,
    iNoCat1 = 1,
    iTYCHO2 = 2,
    iUCAC4 = 3,
    iUCAC5 = 4,
    iUSNOB1 = 5,
    iNOMAD1 = 6,
    iGAIA2 = 7,
    iPanSTARRS1 = 8,
    iSDSS9 = 9,
    iAPASS9 = 10,
    iVSX = 11,
    iSeqcharts = 12,
};

// Fitting mode (configuration key "FittingType").
enum TModeFitting : int32_t { mfAuto = 0, mfDiurnal = 1, mfStroke = 2, mfDiffFrame = 3 };

// Which detection made a track (object-list column "TrMade").
enum THowMakeTr : int32_t {
    hmSTROB = 0,
    hmSFAST = 1,
    hmHOUGH = 2,
    hmGSOHO = 3,
    hmMOSKH = 4,
    hmMANUA = 5,
    hmSTACK = 6,
    hmUNKNO = 7,
};

// How an amplitude was measured.
enum TTypeAmpl : int32_t { taFitting = 0, taApert = 1, taUndefAmpl = 2 };

// Mark of a frame object in the representative index file.
enum TPrVKBrac : int32_t { vkCl = 0, vkDm = 1, vkDx = 2 };

// Configuration key "WaitLastFrame"; 2 is undetermined.
enum TTypeNextFormation : int32_t { nfByTime = 0, nfByCount = 1, nfUndefined = 2 };

// Configuration key "SetApertureSize".
enum TApertureSize : int32_t { asAutoCalculation = 0, asByRadius = 1, asByFWHM = 2 };

// Frame addition; 2 is undetermined.
enum TFramesAddition : int32_t { faByCount = 0, faByTime = 1, faUndefined = 2 };

// How the background under a blob is estimated (key "PadCalculation"); -1 undetermined.
enum TTypeCalcUnderGroundBlob : int32_t {
    ugUndefined = -1,
    ugABC = 0,
    ugC = 1,
    ugABCIteration = 2,
    ugAverage = 3,
    ugCIteration = 4,
    ugNoSubtraction = 5,
};

// Key "TriangleModelType"; -1 undetermined.
enum TTriangleModelType : int32_t { tmUndefined = -1, tmAnalytic = 0, tmNumeric = 1, tmStrokeAnalitic = 2 };

// Key "ModelType"; -1 undetermined.
enum TModelFitting : int32_t { mdUndefined = -1, mdPixel = 0, mdSubPixel = 1, mdPixelNumeric = 2 };

// Key "TypeSpeedLimit"; 2 is undetermined.
enum TSpeedLimit : int32_t { slVisibleMotion = 0, slArcsecPerMin = 1, slUndefined = 2 };

// Key of the blob sorts: 2 fitted amplitude, 3 segment amplitude ("A2"),
// 4 strobe amplitude ("A3"), 8 magnitude, 9 no key.
enum TTypeSort_Record : int32_t { srA = 2, srA2 = 3, srA3 = 4, srMag = 8, srNone = 9 };

// A mark's cast point: right ascension, declination (degrees) and time.
struct TCastPoint {
    double ra = 0;
    double de = 0;
    double time = 0;
    bool operator==(const TCastPoint&) const = default;
};

// The two cast points of a mark ("CAST1", "CAST2").
struct TCasts {
    TCastPoint cast1;
    TCastPoint cast2;
    bool operator==(const TCasts&) const = default;
};

namespace vastrelUtils {

std::string ServiceToStr(TService v);
TService StrToService(std::string s);

std::string TypeFrameToStr(TTypeFrame v);
TTypeFrame StrToTypeFrame(std::string s);

std::string BlobErrorCodeToStr(BlobCode v);
int BlobErrorCodeToInt(BlobCode v);
BlobCode IntToBlobErrorCode(int v);

std::string TypeBlobToStr(int v);
int TypeBlobToInt(TTypeBlob v);
TTypeBlob IntToTypeBlob(int v);

int PeakTypeToInt(TPeakType v);
TPeakType IntToPeakType(int v);

std::string iCatToStr(TSeliNetStarCat v);
TSeliNetStarCat StrToiCat(std::string s);

std::string ModeFittingToStr(TModeFitting v);
TModeFitting StrToModeFitting(std::string s);

std::string HowMakeToStr(THowMakeTr v);
THowMakeTr StrToHowMake(std::string s);

std::string TypeAmplToStr(TTypeAmpl v);
TTypeAmpl StrToTypeAmpl(std::string s);

std::string TPrVKBracToStr(TPrVKBrac v);
TPrVKBrac TPrVKBracToStr(std::string s);

TTypeNextFormation StrToTypeNextFormation(std::string s);
TApertureSize StrToTApertureSize(std::string s);
TFramesAddition StrToTFramesAddition(std::string s);
TTypeCalcUnderGroundBlob StrToTypeCalcUnderGroundBlob(std::string s);
TTriangleModelType StrToTriangleModelType(std::string s);
TModelFitting StrToModelFitting(std::string s);
TSpeedLimit StrToTSpeedLimit(std::string s);
TTypeSort_Record StrToTypeSort_Record(std::string s);
bool StrToIdentificationWithSky(std::string s);
bool StrToRaDeorXY(std::string s);

// "time;ra;de" to a cast point; missing fields read as 0.
TCastPoint StrToCast(std::string s);

}  // namespace vastrelUtils
