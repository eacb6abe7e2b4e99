// Settings files of one to seven keys for particular processing modules.
#include <initializer_list>

#include "TaskNumbers.h"
#include "vastrel/files/Paths.h"
#include "vastrel/config/SmallSettings.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

namespace {

// The document's root, or none when the file cannot be opened or parsed.
TiXmlElement* loadRoot(TvastrelXmlDocument& doc) { return doc.LoadFile() ? doc.RootElement() : nullptr; }

// The control lists always come back with their own length once the file is read.
void readLimits(const std::string& path, std::vector<std::string>& limits, std::initializer_list<const char*> keys) {
    // Any failure leaves the caller's list exactly as it was, length included, and is not
    // reported.
    if (!FileExists(path)) return;
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return;
    // Has to precede the loop, which writes by index. Strings already in the list survive the
    // resize, while entries beyond the number of keys are cut off.
    limits.resize(keys.size());
    size_t i = 0;
    // The position in the list is the position of the key in the call, so reordering the keys
    // changes what callers find at each index.
    for (const char* key : keys) GetText(root, key, limits[i++]);
}

}  // namespace

// False covers a missing file, one that cannot be parsed and one without a root, since loadRoot
// gives null for all of them. The station code is then unchanged.
bool LoadStatConfig(const std::string& path, std::string& code_station) {
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return false;
    GetText(root, "code_station", code_station);
    return true;
}

// Gives no sign of failure: the mode simply keeps the value it came with, so the caller should
// preset it.
void lTestTaskXML(const std::string& path, std::string& mode) {
    if (!FileExists(path)) return;
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return;
    GetText(root, "mode", mode);
}

// Returns 0 on success, -1 when the file does not exist and -2 when it exists but gives no root
// element. The four texts are written only in the first case.
int LoadOpearations(const std::string& path, std::string& number1, std::string& number2, std::string& operation,
                    std::string& resultPath) {
    if (!FileExists(path)) return -1;
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return -2;
    GetText(root, "number1", number1);
    GetText(root, "number2", number2);
    GetText(root, "operation", operation);
    GetText(root, "resultPath", resultPath);
    return 0;
}

// Index 0 is the angle limit and index 1 the brightness limit.
void lvo_track_control(const std::string& path, std::vector<std::string>& limits) {
    readLimits(path, limits, {"angle_deviation_limit", "brightness_deviation_limit"});
}

// Index 1 is a time shift here, not a brightness limit as in lvo_track_control, so the two lists
// have equal length but are not interchangeable.
void lsat_track_control(const std::string& path, std::vector<std::string>& limits) {
    readLimits(path, limits, {"angle_deviation_limit", "time_shift"});
}

// The list shrinks to one entry, which puts the brightness limit at index 0 instead of 1.
void lvs_control(const std::string& path, std::vector<std::string>& limits) {
    readLimits(path, limits, {"brightness_deviation_limit"});
}

bool lConfTLECompar(const std::string& path, double& longitude, double& latitude, double& altitude) {
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return false;
    GetText(root, "Longitude", longitude);
    GetText(root, "Latitude", latitude);
    GetText(root, "Altitude", altitude);
    return true;
}

// An unreadable file returns the default parameters, which the caller cannot tell from a file that
// sets nothing.
TStarLoaderParams LoadParamStarLoader(const std::string& path) {
    TStarLoaderParams p;
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return p;
    GetText(root, "longitude", p.longitude);
    GetText(root, "latitude", p.latitude);
    GetText(root, "altitude", p.altitude);
    GetText(root, "azimuth", p.azimuth);
    GetText(root, "elevation", p.elevation);
    GetText(root, "radius", p.radius);
    GetText(root, "datetime", p.datetime);
    return p;
}

bool LoadParamDave(const std::string& path, TConfDave& conf) {
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = loadRoot(doc);
    if (!root) return false;
    GetText(root, "pathInFrame", conf.pathInFrame);
    GetText(root, "pathInSegments", conf.pathInSegments);
    GetText(root, "pathOutFrame", conf.pathOutFrame);
    GetText(root, "pathOutSegments", conf.pathOutSegments);
    GetText(root, "pathRes", conf.pathRes);
    return true;
}

// Only tests whether the file loads as XML; no key is read and conf stays unchanged. The cast to
// void keeps the unused parameter from raising a warning.
bool LoadDevelopDave(const std::string& path, TConfDevelopDave& conf) {
    (void)conf;
    TvastrelXmlDocument doc(path);
    return doc.LoadFile();
}

}  // namespace vastrelUtils
