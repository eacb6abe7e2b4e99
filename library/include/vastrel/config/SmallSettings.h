#pragma once
// Settings files of one to seven keys for particular processing modules, and the value
// checks that record out-of-range settings in a result record.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/core/FuncRes.h"

// Parameters of a star loader; only the six reals and datetime are read.
struct TStarLoaderParams {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double azimuth = 0;
    double elevation = 0;
    double radius = 0;
    std::string spareText1;
    std::string datetime;
    std::string spareText2;
    std::string spareText3;

    bool operator==(const TStarLoaderParams&) const = default;
};

// Paths of an image deconvolution.
struct TConfDave {
    std::string pathInFrame;
    std::string pathOutFrame;
    std::string pathInSegments;
    std::string pathOutSegments;
    std::string pathRes;

    bool operator==(const TConfDave&) const = default;
};

// Developer settings of the deconvolution; its file has no keys yet.
struct TConfDevelopDave {
    bool operator==(const TConfDevelopDave&) const = default;
};

namespace vastrelUtils {

// ---- small settings files ----

// false for a missing or broken file.
bool LoadStatConfig(const std::string& path, std::string& code_station);
void lTestTaskXML(const std::string& path, std::string& mode);
// -1 missing file, -2 broken file, 0 read.
int LoadOpearations(const std::string& path, std::string& number1, std::string& number2, std::string& operation,
                    std::string& resultPath);
// The lists are resized (2, 2 and 1 entries) once the file has been parsed; a key the
// file lacks leaves its entry as it was.
void lvo_track_control(const std::string& path, std::vector<std::string>& limits);
void lsat_track_control(const std::string& path, std::vector<std::string>& limits);
void lvs_control(const std::string& path, std::vector<std::string>& limits);
bool lConfTLECompar(const std::string& path, double& longitude, double& latitude, double& altitude);
TStarLoaderParams LoadParamStarLoader(const std::string& path);
bool LoadParamDave(const std::string& path, TConfDave& conf);
// True for any well-formed file; nothing is read yet.
bool LoadDevelopDave(const std::string& path, TConfDevelopDave& conf);

// ---- value checks ----
// A failing check sets code 142 and appends a phrase ending in a blank to the comment;
// text and items are left alone, and a passing check changes nothing, so one record
// collects the violations of many checks.

void SetCode142(const std::string& name, const std::string& range, TFuncRes& res);
// Passes only for lower <= value <= upper; NaN fails.
void CheckDoubleMinMax(const std::string& name, double lower, double upper, double value, TFuncRes& res);
// `list` is comma separated integers ("1,3,5").
void CheckAstroDegree(const std::string& name, int32_t value, const std::string& list, TFuncRes& res);
// Fails only for iNoCat.
void CheckiCat(const std::string& name, TSeliNetStarCat cat, TFuncRes& res);
// Fails when the text is not a list of areas such as "(10;10-100;100)".
void CheckBadAreaFrame(const std::string& name, const std::string& area, TFuncRes& res);

}  // namespace vastrelUtils
