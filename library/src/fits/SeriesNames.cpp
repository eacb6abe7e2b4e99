// Names derived from frame and series paths.
#include "vastrel/files/Paths.h"
#include "vastrel/fits/Series.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

const char* const kSeriesResults = "vastrel";

// Components before the first whole "vastrel" component; false when there is none or
// it is the first one.
bool SeriesComponents(const std::string& path, std::vector<std::string>& before) {
    std::vector<std::string> parts;
    Pars9(path, parts, "/");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == kSeriesResults) {
            if (i == 0) return false;
            before.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

}  // namespace

std::string GetIDFrame(std::string path, TExtension extension) {
    std::string name = ExtractFileName(path, "/");
    name = replace(name, extension.QvtPrefix, "");
    name = replace(name, extension.StepPrefix, "");
    return name;
}

std::string GetSeriaName(std::string path) {
    std::vector<std::string> before;
    if (!SeriesComponents(path, before)) return "";
    return before.back();
}

std::string GetSeriaPath(std::string path) {
    std::vector<std::string> before;
    if (!SeriesComponents(path, before)) return "";
    std::string out;
    for (const auto& c : before) out += c + "/";
    return out;
}

std::string GetFNStep(const TPorogs& settings, std::string path) {
    const TExtension& ext = settings.Extension;
    std::string name = ExtractFileName(replace(path, ext.QvtPrefix, ""), "/");
    name = ExtractFileName(replace(name, ext.StepPrefix, ""), "/");
    // A bare file name has no folder to keep: its processed frame lies beside it, not in
    // a folder named after the frame.
    if (path.find_first_of("/\\") == std::string::npos) return ext.StepPrefix + name;
    return ExtractPath(path) + "/" + ext.StepPrefix + name;
}

}  // namespace vastrelUtils
