#include "Program.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <locale>
#include <locale.h>
#include <sstream>
#include <string_view>
#include <system_error>

#include <tinyxml.h>

#include "vastrel/time/Dates.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/io/XmlDocument.h"

namespace {

// A folder path as the steps join names to it: one "/" at its end unless it already
// ends in a separator; an empty path stays empty.
std::string asFolder(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFileNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- configuration values ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading blanks, then an optional sign; returns the position after them.
size_t skipBlanksAndSign(std::string_view s, bool& negative) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    return i;
}

// The decimal integer at the start of the text; 0 without digits. Values beyond 32 bits
// are held at the nearest bound.
int32_t integerValue(std::string_view s) {
    bool negative = false;
    const size_t i = skipBlanksAndSign(s, negative);
    int64_t v = 0;
    for (size_t k = i; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k) {
        v = v * 10 + (s[k] - '0');
        if (v > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The number at the start of the text, "." as decimal point; 0 without one.
double realValue(std::string_view s) {
    bool negative = false;
    const size_t i = skipBlanksAndSign(s, negative);
    if (i >= s.size() || s[i] == '+' || s[i] == '-') return 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0;
    if (ec == std::errc::result_out_of_range) {
        // Huge gives infinity and tiny zero, as the C conversion does under the C locale.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string digits(s.data() + i, end);
        v = ::strtod_l(digits.c_str(), nullptr, cLocale);
    }
    return negative ? -v : v;
}

// "true" in any letter case, or a nonzero integer.
bool flagValue(const std::string& s) {
    if (s.empty()) return false;
    if (s.size() == 4) {
        std::string lower = s;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        if (lower == "true") return true;
    }
    return integerValue(s) != 0;
}

// ---- series ----

bool isFrameFileName(const std::string& name) {
    if (name.rfind("STEP-", 0) != 0) return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot + 1);
    return ext == "fit" || ext == "fts" || ext == "fits";
}

// A number as a default text stream writes it: six significant digits, short form.
std::string toString(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string plateDegree(int32_t constantsPerAxis) {
    switch (constantsPerAxis) {
        case 1: return "0";
        case 3: return "1";
        case 6: return "2";
        case 10: return "3";
        case 21: return "5";
        default: return "";
    }
}

double pixelScale(double pixelSizeMm, double focalLengthMm) {
    const double scale = 206265.0 * pixelSizeMm / focalLengthMm;
    return scale < 0 ? 0 : scale;
}

}  // namespace

program::program(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath) {
    initialize(configPath, seriesPath, outputPath);
}

program::program(const std::string& configPath, const std::string& seriesPath, const std::string& referencePath,
                 const std::string& outputPath) {
    initialize(configPath, seriesPath, referencePath, outputPath);
}

program::~program() = default;

void program::initialize(const std::string& configPath, const std::string& seriesPath,
                         const std::string& outputPath) {
    _setup();
    config.seriesPath = asFolder(seriesPath);
    config.reportPath = asFolder(outputPath);
    _loadConfig(configPath);
}

void program::initialize(const std::string& configPath, const std::string& seriesPath,
                         const std::string& referencePath, const std::string& outputPath) {
    _setup();
    config.seriesPath = asFolder(seriesPath);
    config.comparatorPath = asFolder(outputPath);
    config.referencePath = referencePath;
    _loadConfig(configPath);
}

void program::_setup() {
    config = Config();
    errorCode = 0;
    frames.clear();
    startDate.clear();
    minRa = 999;
    maxRa = -999;
    minDe = 999;
    maxDe = -999;
}

int32_t program::process() {
    if (errorCode != 0) return errorCode;
    switch (config.mode) {
        case 1:
            _scanSeriesPath(config.seriesPath);
            if (errorCode != 0) return errorCode;
            _processAstrometry();
            break;
        case 2:
            _processSatellite();
            break;
        case 3:
            _scanSeriesPath(config.seriesPath);
            if (errorCode != 0) return errorCode;
            _processComparator();
            break;
        default:
            break;
    }
    return errorCode;
}

// ---- configuration ----

int scanNodeXML(TiXmlElement* element, const std::string& key, std::string& text) {
    text.clear();
    TiXmlElement* node = element ? element->FirstChildElement(key.c_str()) : nullptr;
    if (!node) return 1;
    const TiXmlNode* first = node->FirstChild();
    if (first && first->ToText()) text = first->Value();
    return 0;
}

void program::_loadConfig(const std::string& configPath) {
    config.mode = 0;
    // A link is refused as it stands, whatever it points to.
    if (!isRegularFileNoFollow(configPath)) {
        errorCode = tolvaneCode::ConfigNotAFile;
        return;
    }
    TvastrelXmlDocument doc(configPath);
    if (!doc.LoadFile()) {
        errorCode = tolvaneCode::ConfigNotXml;
        return;
    }
    TiXmlElement* root = doc.FirstChildElement();
    if (!root) {
        errorCode = tolvaneCode::ConfigNoRoot;
        return;
    }
    const std::string name = root->Value();
    if (name == "ReportAstrometry") {
        config.mode = 1;
        _loadConfigAstrometry(root);
    } else if (name == "ReportSatellite") {
        config.mode = 2;
        _loadConfigSatellite(root);
    } else if (name == "StatisticComparator") {
        config.mode = 3;
        _loadConfigComparator(root);
    } else {
        errorCode = tolvaneCode::ConfigUnknownRoot;
    }
}

void program::_loadConfigAstrometry(TiXmlElement* root) {
    std::string text;
    // Absent counts keep their defaults: 0 would scan one frame and leave no room for
    // a single star.
    if (scanNodeXML(root, "framesCountMax", text) == 0) config.framesCountMax = integerValue(text);
    if (scanNodeXML(root, "starsCountMax", text) == 0) config.starsCountMax = integerValue(text);
    scanNodeXML(root, "reportAllStar", text);
    config.reportAllStar = flagValue(text);
    scanNodeXML(root, "reportRefStar", text);
    config.reportRefStar = flagValue(text);
    if (scanNodeXML(root, "strobMinRa", text) == 0) config.strobMinRa = realValue(text);
    if (scanNodeXML(root, "strobMaxRa", text) == 0) config.strobMaxRa = realValue(text);
    if (scanNodeXML(root, "strobMinDe", text) == 0) config.strobMinDe = realValue(text);
    if (scanNodeXML(root, "strobMaxDe", text) == 0) config.strobMaxDe = realValue(text);
    if (scanNodeXML(root, "withoutStrob", text) == 0) config.withoutStrob = flagValue(text);
    if (config.starsCountMax < 1) errorCode = tolvaneCode::ConfigKeyMissing;
}

void program::_loadConfigSatellite(TiXmlElement* root) {
    std::string text;
    const bool hasEtalon = scanNodeXML(root, "etalonMea", text) == 0;
    config.etalonMea = text;
    if (scanNodeXML(root, "measurementMea", text) == 0) config.measurementMea = text;
    if (!hasEtalon) errorCode = tolvaneCode::ConfigKeyMissing;
}

void program::_loadConfigComparator(TiXmlElement* root) {
    int missing = 0;
    std::string text;
    auto read = [&](const char* key) -> const std::string& {
        missing += scanNodeXML(root, key, text);
        return text;
    };
    config.framesCountMax = integerValue(read("framesCountMax"));
    config.starsCountMax = integerValue(read("starsCountMax"));
    config.compJustCreateStatistic = flagValue(read("compJustCreateStatistic"));
    config.compJustReffStars = flagValue(read("compJustReffStars"));
    config.epsParameters.raValue = realValue(read("epsRaRMS"));
    config.epsParameters.decValue = realValue(read("epsDecRMS"));
    config.epsParameters.caValue = realValue(read("epsCARMS"));
    config.minDevParameters.raValue = realValue(read("minRaDev"));
    config.minDevParameters.decValue = realValue(read("minDecDev"));
    config.minDevParameters.caValue = realValue(read("minCADev"));
    if (missing != 0 || config.starsCountMax < 1) errorCode = tolvaneCode::ConfigKeyMissing;
}

// ---- series ----

void program::_scanSeriesPath(const std::string& seriesPath) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(seriesPath.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // "." and ".." are always there, so fewer than three entries is an empty folder.
    if (names.size() < 3) {
        errorCode = tolvaneCode::SeriesFolderEmpty;
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!isFrameFileName(name)) continue;
        FitInfo info;
        info.index = int32_t(frames.size());
        info.path = seriesPath + name;
        info.head = vastrelUtils::lHeadInf(info.path);
        // A file that could not be opened at all shows the unset markers, not zeros.
        if (info.head.Status != 0 && info.head.Records.empty()) vastrelUtils::SetHeadNil(info.head);
        info.qvtId = info.head.QVTID;
        info.name = name.substr(5);
        frames.push_back(std::move(info));
        if (int64_t(frames.size()) >= int64_t(config.framesCountMax)) break;
    }
    if (frames.empty()) errorCode = tolvaneCode::NoFrames;
}

report::SeriesInfo program::_getSeriesInfo() const {
    report::SeriesInfo info;
    info.title = "Vastrel";
    info.framesCount = int32_t(frames.size());
    if (config.mode != 1 || frames.empty()) return info;
    info.subtitle = "Report Astrometry";
    const TFitHead& head = frames.front().head;
    info.frameWidth = head.NAXIS1;
    info.frameHeight = head.NAXIS2;
    info.infoLines = {
        "Frames count: " + toString(double(frames.size())),
        "Frame size: " + toString(head.NAXIS1) + " x " + toString(head.NAXIS2) + " pixel",
        "Aperture: " + toString(head.Aperture) + " mm",
        "Focal length: " + toString(head.FocalLength) + " mm",
        "Pixel size: " + toString(head.PixelWidth) + " x " + toString(head.PixelHeight) + " mm",
        "Pixel scale: " + toString(pixelScale(head.PixelWidth, head.FocalLength)) + " x " +
            toString(pixelScale(head.PixelHeight, head.FocalLength)) + " \"/pixel",
        "Date Observation: " + vastrelUtils::MJDToDate(head.MJDDay, "-"),
        "Start time Observation: " + vastrelUtils::DayToTime(head.DayFraction, 0, ":"),
        "Exposition time: " + toString(head.ExposureTime) + " sec",
        "Filter: " + head.FilterCat,
        "Telescope: " + head.Telescope,
        "Observer: " + head.Observer,
        "Object: " + head.OBJECT,
        "Degree of astroreduction polynomial: " + plateDegree(head.CountCO),
        "Reference astrometry Catalog: " + head.ASTROCAT,
        "Reference photorometry Catalog: " + head.PHOTOCAT,
        "",
        "RA range: " + toString(minRa) + " : " + toString(maxRa),
        "DE range: " + toString(minDe) + " : " + toString(maxDe),
    };
    return info;
}

// ---- mode steps ----
// The series is scanned and the configuration read; nothing is loaded or written yet.

void program::_processAstrometry() {}

void program::_processSatellite() {}

void program::_processComparator() {}

// ---- entry ----

int statisticReport(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath) {
    program run(configPath, seriesPath, outputPath);
    return run.process();
}

int statisticComparator(const std::string& configPath, const std::string& seriesPath,
                        const std::string& referencePath, const std::string& outputPath) {
    program run(configPath, seriesPath, referencePath, outputPath);
    return run.process();
}

bool makePath(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    const int error = errno;
    if (error == EEXIST) return isFolder(path);
    if (error != ENOENT) return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    if (!makePath(path.substr(0, slash))) return false;
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && isFolder(path);
}
