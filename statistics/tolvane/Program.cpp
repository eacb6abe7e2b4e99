/*
 * Runs one statistics job, which the root element of an XML configuration selects: a report on
 * star astrometry, a report on a satellite track, or a comparison of star data with a reference
 * file. The constructor loads the configuration and process() then runs the job. Frames found in
 * the series folder lead to star tables, whose rows become frameObject lists for the report or the
 * comparator. Steps signal failure through the shared errorCode, which has to be tested before the
 * next step starts. Output is built in a staging area and moved into place only when it is
 * complete.
 */
#include "Program.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <locale.h>
#include <memory>
#include <string_view>
#include <system_error>

#include <tinyxml.h>

#include "FitTable.h"
#include "pdf/Gnuplot.h"
#include "vastrel/config/Settings.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/files/Replace.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/io/XmlDocument.h"
#include "vastrel/time/Dates.h"

namespace {

// A folder path as the steps join names to it: one "/" at its end unless it already
// ends in a separator; an empty path stays empty.
std::string asFolder(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// counts as none.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a symbolic link is refused even when it points to a regular
// file.
bool isRegularFileNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The test the mode steps make of their output folder after trying to create it.
bool canOpenFolder(const std::string& path) {
    // Opening shows that the folder exists and can be listed, not that it can be written to; a
    // failed write is reported by the later staging and writing steps.
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    ::closedir(dir);
    return true;
}

// A name of one folder entry: not empty, no separator, not "." or "..".
bool isPlainName(const std::string& name) {
    // The explicit length 2 puts the NUL character into the set of refused characters; without it
    // the literal would end before the NUL and only the slash would be searched for.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The file name of a path: what follows its last separator.
std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A file that can be opened for reading (a folder cannot).
bool canRead(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    struct stat st {};
    // fopen with "r" can succeed on a folder under Linux, so the type is asked of the file that
    // was actually opened.
    const bool isFile = ::fstat(::fileno(file), &st) == 0 && !S_ISDIR(st.st_mode);
    std::fclose(file);
    return isFile;
}

// What the header reader leaves in a text whose key is missing.
const std::string kUnsetText = "HeadNone";
const std::string kNotInHeader = "not in the frame's header";

// A header text as the title page shows it: the reader's unset marker is no value.
std::string headerText(const std::string& text) {
    return text == kUnsetText || text.empty() ? kNotInHeader : text;
}

// A header number whose key was missing keeps the reader's marker -1.
bool known(double value) { return value != -1; }

// ---- configuration values ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading blanks, then an optional sign; returns the position after them.
size_t skipBlanksAndSign(std::string_view s, bool& negative) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    negative = false;
    // The test steps past the sign as it reads it: "-5" gives negative = true and position 1. Just
    // one sign is taken, so a second one is left for the caller to deal with.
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
        // Digits are added until the value passes 2147483648, one more than INT32_MAX so that
        // -2147483648 can still be read exactly. "4000000000" stops at its tenth digit and is
        // clamped to 2147483647. Stopping there also keeps a long row of digits from overflowing
        // the 64-bit value.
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
    // from_chars accepts a minus sign of its own, so without this test "--5" would be read as -5,
    // negated and returned as 5.
    if (i >= s.size() || s[i] == '+' || s[i] == '-') return 0;
    double v = 0;
    // from_chars ignores the process locale, so a decimal comma set elsewhere has no effect. It
    // takes the longest number at the start: "0.5 x" gives 0.5.
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0;
    if (ec == std::errc::result_out_of_range) {
        // Huge gives infinity and tiny zero, as the C conversion does under the C locale.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
        // strtod_l needs a terminated string, which a string_view does not promise, so the
        // characters that from_chars matched are copied first. The conversion is repeated because
        // from_chars leaves v unchanged when the number is out of range.
        const std::string digits(s.data() + i, end);
        v = ::strtod_l(digits.c_str(), nullptr, cLocale);
    }
    return negative ? -v : v;
}

// "true" in any letter case, or a nonzero integer.
bool flagValue(const std::string& s) {
    if (s.empty()) return false;
    // The word has to fill the whole text: " true" with a leading blank goes on to integerValue,
    // which finds no digits and gives false. "2" and "-1" both give true.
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
    // Searching from position 0 backwards can match at the start only, which makes this a prefix
    // test. Both the prefix and the extensions are case-sensitive, so "STEP-1.FIT" is not a frame.
    if (name.rfind("STEP-", 0) != 0) return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot + 1);
    return ext == "fit" || ext == "fts" || ext == "fits";
}

// A number as a default text stream writes it: six significant digits, short form.
std::string toString(double value) { return toGeneralString(value); }

// A full polynomial of degree n in two variables has (n + 1)(n + 2) / 2 constants: 6 gives degree
// 2 and 21 gives degree 5. A count that is not listed gives an empty text.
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

// Arcseconds per pixel, with 206265 arcseconds to a radian: a pixel of 0.009 mm at a focal length
// of 1000 mm gives about 1.856. A negative result is shown as 0.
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
    // _setup replaces the whole config, so it has to run before the paths are stored. The
    // configuration file is read last and fills in the rest.
    _setup();
    config.seriesPath = asFolder(seriesPath);
    config.reportPath = asFolder(outputPath);
    _loadConfig(configPath);
}

// Here the output folder goes to comparatorPath, and the reference path is kept as given because
// it names a file, not a folder.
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
    // The limits start beyond any coordinate in degrees and the wrong way round, so the first
    // object replaces all four: a raRef of 10 makes both minRa and maxRa 10.
    minRa = 999;
    maxRa = -999;
    minDe = 999;
    maxDe = -999;
}

int32_t program::process() {
    // The constructors do not throw on a bad configuration; its code waits in errorCode and comes
    // out here before any folder is touched.
    if (errorCode != 0) return errorCode;
    switch (config.mode) {
        case 1:
            _scanSeriesPath(config.seriesPath);
            if (errorCode != 0) return errorCode;
            _processAstrometry();
            break;
        case 2:
            // The satellite job reads two measurement files and no frames, so the series folder is
            // not scanned.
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
    // Returns 0 when the child element exists, even an empty one, and 1 when it or the parent is
    // absent. The text is cleared first, so an absent key reads as an empty text, which the
    // converters turn into 0 or false. Only the first child node is looked at: text that follows
    // an XML comment inside the element is not found.
    text.clear();
    TiXmlElement* node = element ? element->FirstChildElement(key.c_str()) : nullptr;
    if (!node) return 1;
    const TiXmlNode* first = node->FirstChild();
    if (first && first->ToText()) text = first->Value();
    return 0;
}

void program::_loadConfig(const std::string& configPath) {
    // The mode stays 0 until the root name is recognised, and each way out before that sets an
    // error code.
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
    // The comparison is case-sensitive. The loader called for a known name can still set an error
    // after the mode is stored, which is why process() looks at errorCode before the mode.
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
    // The two report flags are stored whether or not their keys exist, so an absent key means
    // false. The window limits and withoutStrob, in contrast, keep their defaults when absent.
    scanNodeXML(root, "reportAllStar", text);
    config.reportAllStar = flagValue(text);
    scanNodeXML(root, "reportRefStar", text);
    config.reportRefStar = flagValue(text);
    if (scanNodeXML(root, "strobMinRa", text) == 0) config.strobMinRa = realValue(text);
    if (scanNodeXML(root, "strobMaxRa", text) == 0) config.strobMaxRa = realValue(text);
    if (scanNodeXML(root, "strobMinDe", text) == 0) config.strobMinDe = realValue(text);
    if (scanNodeXML(root, "strobMaxDe", text) == 0) config.strobMaxDe = realValue(text);
    if (scanNodeXML(root, "withoutStrob", text) == 0) config.withoutStrob = flagValue(text);
    // This also catches a text without a number: "abc" reads as 0 and is refused like a written 0.
    if (config.starsCountMax < 1) errorCode = tolvaneCode::ConfigKeyMissing;
}

void program::_loadConfigSatellite(TiXmlElement* root) {
    std::string text;
    const bool hasEtalon = scanNodeXML(root, "etalonMea", text) == 0;
    // text is shared by the reads and has to be copied before the next one overwrites it. The
    // etalonMea key is required but may be empty, while an absent measurementMea keeps its
    // default.
    config.etalonMea = text;
    if (scanNodeXML(root, "measurementMea", text) == 0) config.measurementMea = text;
    if (!hasEtalon) errorCode = tolvaneCode::ConfigKeyMissing;
}

void program::_loadConfigComparator(TiXmlElement* root) {
    int missing = 0;
    std::string text;
    // Returns a reference to the shared text, valid until the next call, so each value is
    // converted in the same statement that reads it. The return code of 1 for an absent key is
    // added up in missing.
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
    // Unlike the astrometry loader this one has no optional keys: a single absent one refuses the
    // configuration, although the values read so far are already stored.
    if (missing != 0 || config.starsCountMax < 1) errorCode = tolvaneCode::ConfigKeyMissing;
}

// ---- series ----

void program::_scanSeriesPath(const std::string& seriesPath) {
    std::vector<std::string> names;
    // A folder that cannot be opened leaves the list empty and so ends in the same error as an
    // empty folder.
    if (DIR* dir = ::opendir(seriesPath.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // "." and ".." are always there, so fewer than three entries is an empty folder.
    if (names.size() < 3) {
        std::cerr << "Series folder missing, unreadable or empty: " << seriesPath << std::endl;
        errorCode = tolvaneCode::SeriesFolderEmpty;
        return;
    }
    // readdir gives no fixed order. The sort decides the frame numbers, which frame describes the
    // series on the title page and which frames remain under framesCountMax. It compares
    // characters, so "STEP-10.fit" comes before "STEP-2.fit".
    std::sort(names.begin(), names.end());
    _loadHeaderSettings(seriesPath);
    for (const std::string& name : names) {
        if (!isFrameFileName(name)) continue;
        FitInfo info;
        // The index is the frame's place in the frames list, so files that are passed over leave
        // no gaps. _getStarsData uses the same place as the frameIndex of its stars.
        info.index = int32_t(frames.size());
        info.path = seriesPath + name;
        // The series' own configuration names the keys its camera writes and how its
        // filters are spelt; without one the built-in keys are read.
        info.head = headerSettingsRead_ ? vastrelUtils::lHeadInf(info.path, headerSettings_)
                                        : vastrelUtils::lHeadInf(info.path);
        // A file that could not be opened at all shows the unset markers, not zeros. It
        // still counts as a frame, but its stars are not in the report: say which.
        if (info.head.Status != 0 && info.head.Records.empty()) {
            std::cerr << "A frame's header cannot be read: " << info.path << " (CFITSIO status " << info.head.Status
                      << "): no star table is looked for" << std::endl;
            vastrelUtils::SetHeadNil(info.head);
        }
        // Copied only after the unset markers are in place, so that an unreadable header hands its
        // marker on to _getStarsData, which then skips the frame.
        info.qvtId = info.head.QVTID;
        // Drops the five characters of "STEP-", which isFrameFileName has checked: "STEP-0012.fit"
        // becomes "0012.fit".
        info.name = name.substr(5);
        frames.push_back(std::move(info));
        // The limit is tested after a frame is added, so one frame is kept even for a limit of 0
        // or less. Comparing as signed 64-bit numbers keeps a negative limit from turning into a
        // huge unsigned one.
        if (int64_t(frames.size()) >= int64_t(config.framesCountMax)) break;
    }
    if (frames.empty()) {
        std::cerr << "No frame in the series folder " << seriesPath
                  << ": frames are the files named STEP-*.fit, STEP-*.fts or STEP-*.fits" << std::endl;
        errorCode = tolvaneCode::NoFrames;
    }
}

// Starts from fresh settings, so nothing of an earlier series remains. The flag is raised only
// after a load with code 0 and tells _scanSeriesPath which header call to use. A failed load is a
// warning and leaves errorCode alone, since the built-in keys can still be used.
void program::_loadHeaderSettings(const std::string& seriesPath) {
    headerSettings_ = TPorogs();
    headerSettingsRead_ = false;
    const std::string conf = vastrelUtils::GetSeriaConfig(seriesPath);
    if (conf.empty()) return;
    const TFuncRes result = vastrelUtils::LoadUserConfXML(conf, headerSettings_, false);
    if (result.code == 0) {
        headerSettingsRead_ = true;
        return;
    }
    std::cerr << "The series' configuration " << conf << " cannot be read (" << result.text
              << "): the frames' headers are read with the built-in keys" << std::endl;
}

// Describes the series by the header of its first frame. It has to be called after _getStarsData,
// which fills the RA and DE limits shown in the last two lines.
report::SeriesInfo program::_getSeriesInfo() const {
    report::SeriesInfo info;
    info.title = "Vastrel";
    info.framesCount = int32_t(frames.size());
    // The other modes have no astrometry title page and get just the title and the frame count.
    if (config.mode != 1 || frames.empty()) return info;
    info.subtitle = "Report Astrometry";
    const TFitHead& head = frames.front().head;
    info.frameWidth = head.NAXIS1;
    info.frameHeight = head.NAXIS2;
    const auto number = [](double value, const std::string& unit) {
        return known(value) ? toString(value) + unit : kNotInHeader;
    };
    const auto pair = [](double a, double b, const std::string& unit) {
        // One unknown half hides the pair, so the marker -1 does not show up beside a real number.
        return known(a) && known(b) ? toString(a) + " x " + toString(b) + unit : kNotInHeader;
    };
    // The reader keeps the middle of the exposure; the page gives its start. A date that
    // is none reads as day 0, which the step to the middle may move on to day 1.
    std::string date = kNotInHeader, start = kNotInHeader;
    if (head.StartDayFraction >= 0 && head.MJDDay > 1) {
        // A missing or negative exposure counts as 0, which leaves the stored instant where it is.
        const double exposure = head.ExposureTime > 0 ? head.ExposureTime : 0;
        // Half the exposure, turned from seconds into days, is taken off the middle: 120 s around
        // day fraction 0.5 gives a start at 11:59:00.
        const double instant = head.MJDDay + head.DayFraction - exposure / 2 / 86400;
        // The day is split off only after the subtraction, because the start can fall before
        // midnight. A middle 17 s into day 60000 with an exposure of 60 s starts on day 59999 at
        // 23:59:47.
        const double day = std::floor(instant);
        date = vastrelUtils::MJDToDate(day, "-");
        start = vastrelUtils::DayToTime(instant - day, 0, ":");
    }
    const bool scale = known(head.FocalLength) && known(head.PixelWidth) && known(head.PixelHeight);
    info.infoLines = {
        "Frames count: " + toString(double(frames.size())),
        "Frame size: " + toString(head.NAXIS1) + " x " + toString(head.NAXIS2) + " pixel",
        "Aperture: " + number(head.Aperture, " mm"),
        "Focal length: " + number(head.FocalLength, " mm"),
        "Pixel size: " + pair(head.PixelWidth, head.PixelHeight, " mm"),
        "Pixel scale: " + (scale ? toString(pixelScale(head.PixelWidth, head.FocalLength)) + " x " +
                                       toString(pixelScale(head.PixelHeight, head.FocalLength)) + " \"/pixel"
                                 : kNotInHeader),
        "Date Observation: " + date,
        "Start time Observation: " + start,
        // An exposure the header does not give is kept as 0 s, which is no value to show.
        "Exposition time: " + (head.ExposureTimeFault.empty() ? number(head.ExposureTime, " sec") : kNotInHeader),
        "Filter: " + headerText(head.FilterCat),
        "Telescope: " + headerText(head.Telescope),
        "Observer: " + headerText(head.Observer),
        "Object: " + headerText(head.OBJECT),
        "Degree of astroreduction polynomial: " + plateDegree(head.CountCO),
        "Reference astrometry Catalog: " + headerText(head.ASTROCAT),
        "Reference photometry Catalog: " + headerText(head.PHOTOCAT),
        "",
        "RA range: " + toString(minRa) + " : " + toString(maxRa),
        "DE range: " + toString(minDe) + " : " + toString(maxDe),
    };
    return info;
}

// ---- loaders ----

void program::_extendRange(const frameObject& o) {
    // Separate tests rather than else branches: the first object has to lower the minimum and
    // raise the maximum at once. A NaN compares false and leaves the range as it is.
    if (o.raRef < minRa) minRa = o.raRef;
    if (o.raRef > maxRa) maxRa = o.raRef;
    if (o.decRef < minDe) minDe = o.decRef;
    if (o.decRef > maxDe) maxDe = o.decRef;
}

// Goes through the frames in order, reading one table for each, and collects stars until
// starsCountMax is reached. A frame without a usable table is skipped with a note, while a table
// that cannot be read ends the job. referenceOnly chooses both which rows count and which
// catalogue columns fill the reference fields.
std::vector<frameObject> program::_getStarsData(bool referenceOnly) {
    // The list grows up to starsCountMax rather than being made that long at once, so a
    // large limit costs nothing until stars fill it.
    const size_t limit = static_cast<size_t>(std::max(config.starsCountMax, 0));
    std::vector<frameObject> objects;
    std::vector<TBlobTable> records;
    // Why each frame gave nothing, for the message of a run that finds no star at all.
    std::vector<std::string> notes;
    // Once the limit is reached, the tables of the remaining frames are not opened.
    for (size_t p = 0; p < frames.size() && objects.size() < limit; ++p) {
        const std::string& qvtId = frames[p].qvtId;
        // A header without the key reads as its unset marker, which names no table.
        if (qvtId == kUnsetText) {
            notes.push_back(frames[p].path + ": no QVTID in its header, so no table to look for");
            continue;
        }
        // The identifier comes from the frame's header: one that is no plain name would
        // lead the path out of the results folder, and its frame has no table.
        if (!isPlainName(qvtId)) {
            notes.push_back(frames[p].path + ": no usable QVTID in its header" +
                            (qvtId.empty() ? std::string() : " (\"" + qvtId + "\")") + ", so no table to look for");
            continue;
        }
        // The identifier names both the folder and the file: "A1" leads to
        // vastrel/dataPO/A1/A1.tableblob under the series folder.
        const std::string table = config.seriesPath + "vastrel/dataPO/" + qvtId + "/" + qvtId + ".tableblob";
        if (!isRegularFileNoFollow(table)) {
            notes.push_back(table + ": not found (or not a regular file)");
            continue;
        }
        // The vector is reused from frame to frame; rows left over from the previous table would
        // be counted under this frame's index.
        records.clear();
        // A table that is there but cannot be read would leave its stars out of a report
        // that looks complete.
        if (const int status = readFITSTable(records, table, ""); status != 0) {
            std::cerr << "A star table cannot be read: " << table << " (CFITSIO status " << status << ")"
                      << std::endl;
            // The stars collected from earlier frames are dropped as well, and callers tell this
            // empty list from a series without stars by the code.
            errorCode = tolvaneCode::TableUnreadable;
            return {};
        }
        // Compared with the size after the rows to find a table that added nothing.
        const size_t before = objects.size();
        for (const TBlobTable& r : records) {
            const double ra = r.ra, de = r.de;
            // The window is tested on the measured position, not the catalogue one, and its bounds
            // are excluded. Because the whole condition is negated, a NaN coordinate is skipped
            // too.
            if (!(config.strobMinRa < ra && ra < config.strobMaxRa && config.strobMinDe < de &&
                  de < config.strobMaxDe))
                continue;
            // A catalogue right ascension of 0 or less counts as no position. For reference stars
            // the row must also carry the astrometric_star mark 1.
            if (referenceOnly ? !(r.astrometric_star == 1 && r.ra_ref > 0) : !(r.ra_photocat > 0)) continue;
            frameObject o;
            o.x = r.x;
            o.y = r.y;
            o.ra = ra;
            o.dec = de;
            o.raRef = referenceOnly ? r.ra_ref : r.ra_photocat;
            o.decRef = referenceOnly ? r.de_ref : r.de_photocat;
            o.mag = r.m;
            o.magRef = referenceOnly ? r.m_ref : r.m_photocat;
            o.snr = r.snr_peak;
            o.fwhm = r.fwhm;
            // time and centerAngle are not set here and stay 0; the frame index is what ties a
            // star to its exposure.
            o.frameIndex = static_cast<int>(p);
            _extendRange(o);
            objects.push_back(o);
            // This leaves the rows of the current table only; the condition of the outer loop then
            // ends the walk over the frames.
            if (objects.size() >= limit) break;
        }
        if (objects.size() == before)
            notes.push_back(table + ": " + std::to_string(records.size()) + " rows, none inside the window with " +
                            (referenceOnly ? "a reference position" : "a photometric catalogue position"));
    }
    objects.shrink_to_fit();
    if (objects.empty()) {
        // The code is set although the empty list is returned normally: the astrometry job stops
        // on it, while the comparator goes on with no objects.
        errorCode = tolvaneCode::NoObjects;
        _explainNoStars(notes);
    }
    return objects;
}

void program::_explainNoStars(const std::vector<std::string>& notes) const {
    std::cerr << "No star found in the series " << config.seriesPath << ": each frame's table is looked for at "
              << config.seriesPath << "vastrel/dataPO/QVTID/QVTID.tableblob (QVTID from the frame's header)"
              << std::endl;
    // A long series says the same of every frame: the first few frames tell the story.
    constexpr size_t kShown = 10;
    // A frame adds at most one note, so the number of notes left over is a number of frames: 13
    // notes print ten lines and "3 more frames".
    for (size_t k = 0; k < notes.size() && k < kShown; ++k) std::cerr << "  " << notes[k] << std::endl;
    if (notes.size() > kShown) std::cerr << "  ... and " << notes.size() - kShown << " more frames" << std::endl;
}

std::vector<frameObject> program::_getSatelliteData(const std::string& seriesPath) {
    const std::string referencePath = seriesPath + config.etalonMea;
    const std::string measuredPath = seriesPath + config.measurementMea;
    // Both files are tested before either is parsed, so a wrong path is named as such and each
    // file has its own error code.
    if (!canRead(referencePath)) {
        std::cerr << "Reference MEA file (etalonMea) cannot be read: " << referencePath << std::endl;
        errorCode = tolvaneCode::ReferenceMeaUnreadable;
        return {};
    }
    if (!canRead(measuredPath)) {
        std::cerr << "Measured MEA file (measurementMea) cannot be read: " << measuredPath << std::endl;
        errorCode = tolvaneCode::MeasuredMeaUnreadable;
        return {};
    }
    // A malformed measurement line makes its file unreadable, with the reader's reason.
    const auto read = [](const std::string& path, std::vector<TrackVtorichka>& tracks) {
        TFuncRes result;
        // A failed read may still have assigned the list; the callers return at once on false and
        // do not use it.
        tracks = vastrelUtils::plMEATrack(path, "", result);
        if (result.code == 0) return true;
        std::cerr << result.text << ": " << result.comment << std::endl;
        return false;
    };
    std::vector<TrackVtorichka> reference, measured;
    if (!read(referencePath, reference)) {
        errorCode = tolvaneCode::ReferenceMeaUnreadable;
        return {};
    }
    if (!read(measuredPath, measured)) {
        errorCode = tolvaneCode::MeasuredMeaUnreadable;
        return {};
    }
    return _pairSatelliteTracks(reference, measured);
}

// Joins the first track of each file, point by point, on equal times; further tracks are not used.
// The result follows the order of the reference points and may be empty without an error code, a
// case that _processSatellite reports.
std::vector<frameObject> program::_pairSatelliteTracks(const std::vector<TrackVtorichka>& reference,
                                                       const std::vector<TrackVtorichka>& measured) {
    if (reference.empty()) {
        errorCode = tolvaneCode::ReferenceMeaNoTrack;
        return {};
    }
    if (measured.empty()) {
        errorCode = tolvaneCode::MeasuredMeaNoTrack;
        return {};
    }
    const std::vector<TRecLabelPervichka_File>& ref = reference.front().Blobs;
    const std::vector<TRecLabelPervichka_File>& mea = measured.front().Blobs;
    // Only two empty tracks are an error here. With just one empty, no point can be paired and the
    // filter at the end returns an empty list.
    const size_t n = std::max(ref.size(), mea.size());
    if (n == 0) {
        errorCode = tolvaneCode::MeaNoMeasurement;
        return {};
    }
    // Times count from the day of the first reference point.
    const int firstDay = ref.empty() ? mea.front().date : ref.front().date;
    startDate = vastrelUtils::MJDToDate(firstDay, ".") + " (MeaDate: " + std::to_string(firstDay) + ")";
    // Slots beyond the reference points are never filled; their zeros make the filter below drop
    // them.
    std::vector<frameObject> objects(n);
    for (size_t k = 0; k < ref.size(); ++k) {
        frameObject& o = objects[k];
        // Days since the first reference day plus the fraction of the day: day 60001 at 0.25 after
        // a first day of 60000 gives 1.25.
        o.time = (ref[k].date - firstDay) + ref[k].time;
        o.raRef = ref[k].RA;
        o.decRef = ref[k].DE;
        o.magRef = ref[k].m;
        const double when = ref[k].date + ref[k].time;
        for (const TRecLabelPervichka_File& m : mea) {
            // The times have to be exactly equal, without a tolerance. Both sums are formed in the
            // same way, so equal dates and fractions match. The first matching point wins, and
            // later duplicates in the measured track are ignored.
            if (m.date + m.time != when) continue;
            o.ra = m.RA;
            o.dec = m.DE;
            o.mag = m.m;
            break;
        }
    }
    std::vector<frameObject> paired;
    // Zero stands for "not filled": a reference point without a match still has 0 in ra, dec and
    // mag. The same test drops a point in which one of the six values really is 0.
    for (const frameObject& o : objects)
        if (o.ra != 0 && o.dec != 0 && o.raRef != 0 && o.decRef != 0 && o.mag != 0 && o.magRef != 0)
            paired.push_back(o);
    return paired;
}

// Reads rows of twelve values separated by blanks, with reference and measured values in turn for
// each coordinate. Reading stops at the end or at the first row that does not parse, and the rows
// before it are kept. A file that cannot be opened gives an empty list and sets no error code.
std::vector<frameObject> program::_getStarsData_table(const std::string& path, bool referenceOnly) {
    const size_t limit = static_cast<size_t>(std::max(config.starsCountMax, 0));
    std::vector<frameObject> objects;
    std::ifstream in(path);
    // The classic locale fixes "." as the decimal point, whatever the global locale is.
    in.imbue(std::locale::classic());
    for (;;) {
        bool flag = false;
        frameObject o;
        if (!(in >> flag >> o.x >> o.y >> o.raRef >> o.ra >> o.decRef >> o.dec >> o.snr >> o.magRef >> o.mag >>
              o.fwhm >> o.frameIndex))
            break;
        // The row has been read in full by now, so skipping it leaves the stream at the start of
        // the next one.
        if (referenceOnly && !flag) continue;
        // Tested before the range is extended, so a star beyond the limit does not widen the
        // limits of a list it is not in.
        if (objects.size() >= limit) break;
        _extendRange(o);
        objects.push_back(o);
    }
    return objects;
}

void program::_getMeanOrbitData(const std::string&) {}

// ---- mode steps ----

namespace {

// The page sets have the same signature, so _buildReport can take either as a plain function
// pointer and needs to know nothing of the mode.
void astrometryPages(report& r) {
    r.addPage_mainParametersDeviationsAndCriticalValues();
    r.addPages_tableMainStatisticParametersByFrames();
    r.addPages_tablesQuantiles();
    r.addPage_deviationsHistograms();
    r.addPages_twoDimensionalDeviations();
    r.addPage_tableTopDeviationXY();
    r.addPages_distributionsAstrometry();
}

// Satellite points keep frameIndex 0, so there are no tables by frames here; the top deviations
// are listed by time instead.
void satellitePages(report& r) {
    r.addPage_mainParametersDeviationsAndCriticalValues();
    r.addPage_deviationsHistograms();
    r.addPages_tablesQuantiles();
    r.addPage_tableTopDeviationTime();
    r.addPages_distributionsSatellite();
    r.addPages_tableMeasData();
}

}  // namespace

// Writes the data files and the report into the staging area and returns false with errorCode set
// if one of them fails. Nothing reaches the final folder here; that is left to _commitReport,
// which must not be called after a false.
bool program::_buildReport(const vastrelUtils::StagedFiles& stage, const std::string& folder,
                           const report::SeriesInfo& info, const std::vector<frameObject>& objects,
                           void (*pages)(report&), const std::string& pdfPath) {
    // Messages name the final path that the user knows, not the staging one. The constant false
    // lets a failure be reported and returned in one statement.
    const auto unwritten = [this](const std::string& path) {
        std::cerr << "Could not write file: [" << path << "]" << std::endl;
        errorCode = tolvaneCode::ReportNotWritten;
        return false;
    };
    try {
        report r(stage.path(), info, objects);
        // Checked before the pages are made, so a failed object file ends the job without drawing
        // anything.
        if (!r.allObjectsDataWritten()) return unwritten(folder + "objsData.dat");
        pages(r);
        // The page functions return nothing, so a data file that failed during them is asked for
        // afterwards, before the report itself is written.
        if (!r.unwrittenDataFile().empty()) return unwritten(folder + r.unwrittenDataFile());
        if (!r.writeToFile(stage.path() + fileNameOf(pdfPath))) return unwritten(pdfPath);
    } catch (const GnuplotException& e) {
        // Only plotting failures are turned into a code; another kind of exception passes through
        // to the caller.
        std::cerr << e.what() << std::endl;
        errorCode = tolvaneCode::Gnuplot;
        return false;
    }
    return true;
}

bool program::_commitReport(vastrelUtils::StagedFiles& stage, const std::string& folder) {
    if (stage.commit(folder)) return true;
    std::cerr << "Could not write file: [" << stage.failedPath() << "] (" << std::strerror(stage.error()) << ")"
              << std::endl;
    errorCode = tolvaneCode::ReportNotWritten;
    return false;
}

// Hands the new stage to the caller through the reference, also on failure, where it is needed to
// name the path and the system error. The caller has to keep it alive until the commit.
bool program::_stageReport(std::unique_ptr<vastrelUtils::StagedFiles>& stage, const std::string& name,
                           const std::string& folder) {
    stage = std::make_unique<vastrelUtils::StagedFiles>(folder, name);
    if (stage->opened()) return true;
    std::cerr << "Could not write file: [" << stage->failedPath() << "/" << name << "] ("
              << std::strerror(stage->error()) << ")" << std::endl;
    errorCode = tolvaneCode::ReportNotWritten;
    return false;
}

void program::_processAstrometry() {
    makePath(config.reportPath);
    // The result of makePath is not used: what counts is whether the folder can be opened now,
    // whoever created it.
    if (!canOpenFolder(config.reportPath)) {
        errorCode = tolvaneCode::OutputFolder;
        return;
    }
    struct Kind {
        bool wanted;
        bool referenceOnly;
        std::string name;
        const char* subtitle;
    };
    const Kind kinds[] = {{config.reportAllStar, false, "allStars", ". All stars"},
                          {config.reportRefStar, true, "refStars", ". Reference stars"}};
    // Both reports are built before either takes the place of an earlier one: a run that
    // fails leaves the report folder as it was.
    std::vector<std::pair<std::unique_ptr<vastrelUtils::StagedFiles>, std::string>> built;
    for (const Kind& kind : kinds) {
        // With neither report asked for, nothing is built and the job ends with code 0.
        if (!kind.wanted) continue;
        const std::vector<frameObject> objects = _getStarsData(kind.referenceOnly);
        if (errorCode != 0) return;
        // Taken after the stars are loaded, because the title page shows the ranges that loading
        // them fills in.
        report::SeriesInfo info = _getSeriesInfo();
        info.subtitle += kind.subtitle;
        std::unique_ptr<vastrelUtils::StagedFiles> stage;
        if (!_stageReport(stage, kind.name, config.reportPath)) return;
        const std::string pdf = config.reportPath + kind.name + ".pdf";
        // The PDF belongs beside the data folder, not in it: the data go to allStars/ and the
        // report to allStars.pdf. The stage is told this separate target before the file is
        // written.
        stage->place(fileNameOf(pdf), pdf);
        const std::string folder = config.reportPath + kind.name + "/";
        if (!_buildReport(*stage, folder, info, objects, astrometryPages, pdf)) return;
        // The list takes over the stage, which keeps the staged files at hand until the commits
        // after the loop.
        built.emplace_back(std::move(stage), folder);
    }
    for (auto& [stage, folder] : built)
        if (!_commitReport(*stage, folder)) return;
}

void program::_processSatellite() {
    makePath(config.reportPath);
    if (!canOpenFolder(config.reportPath)) {
        errorCode = tolvaneCode::OutputFolder;
        return;
    }
    const std::vector<frameObject> objects = _getSatelliteData(config.seriesPath);
    if (errorCode != 0) return;
    // A pass whose measured times match no reference time has nothing to report.
    if (objects.empty()) {
        std::cerr << "No measurement of " << config.seriesPath + config.measurementMea
                  << " at a time of the reference points of " << config.seriesPath + config.etalonMea << std::endl;
        errorCode = tolvaneCode::NoObjects;
        return;
    }
    report::SeriesInfo info;
    info.subtitle = "Report Satellite";
    // startDate is filled while the tracks are paired, so this has to come after
    // _getSatelliteData.
    info.startDate = startDate;
    info.infoLines = {"Reference: " + config.etalonMea, "Measurement: " + config.measurementMea};
    std::unique_ptr<vastrelUtils::StagedFiles> stage;
    if (!_stageReport(stage, "report", config.reportPath)) return;
    // Data and PDF share one folder here, so the PDF needs no separate target. A failed build
    // skips the commit and has already set errorCode.
    if (_buildReport(*stage, config.reportPath, info, objects, satellitePages, config.reportPath + "report.pdf"))
        _commitReport(*stage, config.reportPath);
}

void program::_processComparator() {
    makePath(config.comparatorPath);
    if (!canOpenFolder(config.comparatorPath)) {
        errorCode = tolvaneCode::OutputFolder;
        return;
    }
    // A run that just creates the statistic file needs no reference, which is how the first
    // reference can be made.
    if (!isRegularFileNoFollow(config.referencePath) && !config.compJustCreateStatistic) {
        std::cerr << "Reference data file not found (or not a regular file): " << config.referencePath << std::endl;
        errorCode = tolvaneCode::NoReference;
        return;
    }
    std::vector<std::string> names;
    // The names are in the order of frames, so the frameIndex of an object is also the position of
    // its frame's name.
    for (const FitInfo& f : frames) names.push_back(f.name);
    const bool refStars = config.compJustReffStars;
    // A 112 of the loader stays the result unless the comparison replaces it.
    const std::vector<frameObject> objects = _getStarsData(refStars);
    // Only an unreadable table stops the comparison; a series without stars goes on, and its files
    // are still written.
    if (errorCode == tolvaneCode::TableUnreadable) return;
    const std::string kind = refStars ? "_refStars.dat" : "_allStars.dat";
    comparator compare(config.referencePath, config.comparatorPath, names, config.epsParameters,
                       config.minDevParameters, objects);
    // Both files take the places of the earlier ones together, the statistic file being
    // the reference of later runs.
    std::unique_ptr<vastrelUtils::StagedFiles> stage;
    if (!_stageReport(stage, "comparison", config.comparatorPath)) return;
    const auto unwritten = [this](const std::string& name) {
        std::cerr << "Could not write file: [" << config.comparatorPath << name << "]" << std::endl;
        errorCode = tolvaneCode::ReportNotWritten;
    };
    if (!compare.writeStatisticDataToFile(stage->path() + "statisticData" + kind))
        return unwritten("statisticData" + kind);
    // When just the statistic is wanted, the comparison file is neither written nor reported as
    // unwritten.
    if (!config.compJustCreateStatistic && !compare.writeCompareDataToFile(stage->path() + "compareData" + kind))
        return unwritten("compareData" + kind);
    if (!_commitReport(*stage, config.comparatorPath)) return;
    // Read after the commit, so the files are in place even when the comparison gives a nonzero
    // code. Such a code is added to CompareBase and replaces one left by the loader: 2 becomes
    // CompareBase + 2.
    const int code = compare.getCompareCode();
    if (code != 0) errorCode = tolvaneCode::CompareBase + code;
}

// ---- entry ----

int statisticReport(const std::string& configPath, const std::string& seriesPath, const std::string& outputPath) {
    // This entry sets reportPath, which both report modes write to; a comparator configuration
    // needs statisticComparator, which sets comparatorPath and referencePath.
    program run(configPath, seriesPath, outputPath);
    return run.process();
}

int statisticComparator(const std::string& configPath, const std::string& seriesPath,
                        const std::string& referencePath, const std::string& outputPath) {
    program run(configPath, seriesPath, referencePath, outputPath);
    return run.process();
}

// Creates a folder with its missing parents and returns true if the folder is there at the end. It
// tries the full path first and goes up one level only when a parent is missing, so an existing
// folder costs a single attempt.
bool makePath(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // Saved at once, because later system calls may overwrite errno.
    const int error = errno;
    // mkdir gives EEXIST for a plain file of that name too, so the type has to be looked at.
    if (error == EEXIST) return isFolder(path);
    if (error != ENOENT) return false;
    const size_t slash = path.rfind('/');
    // No separator left means there is no parent to create; an empty path ends here as well.
    if (slash == std::string::npos) return false;
    if (!makePath(path.substr(0, slash))) return false;
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // A path with a slash at its end comes here: for "a/b/" the parent is "a/b", which the
    // recursion has just created, so the second mkdir finds it existing. The same test accepts a
    // folder that another process made in the meantime.
    return errno == EEXIST && isFolder(path);
}
