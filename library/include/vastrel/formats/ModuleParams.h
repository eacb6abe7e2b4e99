#pragma once
// Plain text parameter files of the outside track-search modules, one value a line
// followed directly by a comment beginning "//", and the result line such a module
// leaves as the last line of its result file.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/Porogs.h"

// The task of the fast-object search, as read back from its parameter file.
struct TParamFastObj {
    int32_t AllFrames = 0;
    int32_t NumFramesTie = 0;
    int32_t NumFramesReject = 0;
    int32_t NumFramesTrack = 0;
    double MinSpeed = 0;
    double MaxSpeed = 0;
    double VarianceXY = 0;
    double VarianceMag = 0;
    double AngleCorrespondence = 0;
    double RmsAngle = 0;
    double RmsLength = 0;
    double ResStrob2 = 0;
    double Exposure = 0;
    double KoefLength = 0;
    double ResidAngle = 0;
    double ResidVelocity = 0;
    double ResidPosition = 0;
    double ThreshResRADEC = 0.1;
    bool UseFindOrb = false;
    double AngleMax = 360.0;   // not in the file
    double AngleMin = -360.0;  // not in the file
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    std::string PathOUT;
    std::string PathLog;
    std::string PathRes;
    std::string PathSpare;  // not in the file
    std::string PathFindOrb;
    std::vector<std::string> BlobPaths;
    bool operator==(const TParamFastObj&) const = default;
};

// The parameter file of the Hough track search (second version); each member is filled
// from one line (counted from 0) as the reader says.
struct TParHOKv2 {
    std::string HokText1;  // line 0
    std::string HokText2;  // line 22
    int32_t HokInt1 = 0;   // line 2
    int32_t HokInt2 = 0;   // line 3
    int32_t HokInt3 = 0;   // line 5
    int32_t HokInt4 = 0;   // line 4
    int32_t HokInt5 = 0;   // line 13
    int32_t HokInt6 = 0;   // line 12
    int32_t HokInt7 = 0;   // line 7
    int32_t HokInt8 = 0;   // line 19
    int32_t HokInt9 = 0;   // line 10
    int32_t HokInt10 = 0;  // line 9
    double HokReal1 = 0;   // line 8
    double HokReal2 = 0;   // line 15
    double HokReal3 = 0;   // line 20, read as a whole number
    double HokReal4 = 0;   // line 18
    double HokReal5 = 0;   // line 6
    double HokReal6 = 0;   // line 16
    int32_t ValueCount = 0;  // line 1
    int32_t HokInt11 = 0;    // line 11
    int32_t HokInt12 = 0;    // line 14
    double HokReal7 = 0;     // line 17
    double HokReal8 = 0;     // line 21
    std::vector<double> Values;  // lines 24 to 24 + ValueCount - 1
    bool operator==(const TParHOKv2&) const = default;
};

namespace vastrelUtils {

// The fast-object parameter file: the header, then one value a line with its comment
// (frames, track and tie counts, speeds, variances, angles, frame size, exposure, the
// duplicate-track residuals, the orbit program's use, threshold and path, the output,
// log and result paths), then one line "<path>//path for <i> frames blobs" per blob file.
// Whole numbers as IntToStr, reals as FloatToStr, the flag as BoolToStr. Throws
// VastrelException (7, the path) when the file cannot be written.
void sParamFAST(const std::string& path, const std::string& header, const std::string& pathOUT,
                const std::string& pathRes, const TPorogs& porogs, int frames, double exposure, int width,
                int height, int framesForTrack, const std::vector<std::string>& blobPaths);
// A whole task: the compact blobs of frame i into "blobFast_<i>.bin" in the folder of the
// parameter file (the current folder for a path without one), their paths appended to
// blobPaths, then the parameter file with the exposure and size of the first frame (0
// for an empty list). A blob file that cannot be written is skipped without a report.
void sParamFastObjVastrel2(const std::string& path, const std::string& header, const std::string& pathOUT,
                           const std::string& pathRes, const TPorogs& porogs, const std::vector<THeadBlobs>& frames,
                           int framesForTrack, std::vector<std::string>& blobPaths);
// The record of a parameter file: each value is the text of its line before the first
// "//"; lines the file lacks leave their defaults. BlobPaths holds AllFrames entries
// (none for a count below 1), filled from line 26 on; lines beyond them are ignored. A
// count larger than the file's size in bytes (every entry a line) throws VastrelException
// code 5 with the path as the comment.
TParamFastObj LTextParamForSearchFastAstroObj(const std::string& path);

// The Hough parameter file; lines the file lacks read as empty (0 or an empty text). A
// ValueCount larger than the file's size in bytes throws VastrelException code 5.
TParHOKv2 lParHOKv2(const std::string& path);
// The outcome a module wrote as the third blank-separated token of the last line of its
// result file, "Code=<code>//<text>[//...]": that code and text with the comment "OK".
// A missing file gives -1 "errNoFileResult"; an empty file, or a last line without such a
// token, code 5 with the path as comment.
TFuncRes LoadResultExe(const std::string& path);

}  // namespace vastrelUtils
