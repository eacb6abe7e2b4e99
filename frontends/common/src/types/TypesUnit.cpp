/*
 * Provides the shared helpers for number, date and coordinate text, array statistics, file search
 * and text parsing. Number formatting runs through FormatPoint and VFormat, which hold the thread
 * to the "C" numeric locale, so the decimal separator is a point there. The default format
 * settings are one object for the whole process, kept behind a mutex and handed out as copies.
 * File searches go from ListFitsFiles through FindFilesRecursive to FindInFolder, which calls
 * itself for subfolders.
 */
#include "frontends/types/TypesUnit.h"

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <utility>

namespace {

std::mutex& DefaultsLock() {
    static std::mutex lock;
    return lock;
}

// Gives out the shared object without locking, so a caller holds DefaultsLock for as long as it
// uses the reference.
TFormatSettings& Defaults() {
    static TFormatSettings defaults;
    return defaults;
}

// The C library's numbers for this thread only: "." whatever the process locale, which
// stays as the program set it.
class ClassicNumbers {
public:
    ClassicNumbers() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) old_ = uselocale(c_);
    }
    ~ClassicNumbers() {
        if (c_) {
            // The old locale goes back first, because a locale still in use must not be freed.
            uselocale(old_);
            freelocale(c_);
        }
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t c_ = static_cast<locale_t>(nullptr);
    locale_t old_ = static_cast<locale_t>(nullptr);
};

std::string VFormat(const char* format, va_list args) {
    ClassicNumbers classic;
    va_list copy;
    // The first pass uses up a copy: a va_list cannot be read twice, and the second pass needs
    // args itself.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n is the full length without the terminator, even if the text was cut: 255 characters fit in
    // `small`, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    return big;
}

// The whole part of a value as an integer; 0 for what has none (NaN, infinities).
int64_t WholePart(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    // Converting a double outside the int64_t range is undefined, so values are clamped a little
    // below 2^63, about 9.22e18.
    if (t >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (t <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(t);
}

// Halves away from zero at `scale` (100: two decimals), in double precision.
double RoundHalfAway(double s, double scale) {
    // 12.25 at scale 10 becomes 122.5, then 123 and 12.3; -12.25 gives -12.3, because the half is
    // subtracted below zero.
    return s >= 0 ? std::trunc(s * scale + 0.5) / scale : std::trunc(s * scale - 0.5) / scale;
}

std::string Pad2(int64_t v) { return FormatPoint("%.2lld", static_cast<long long>(v)); }

// "*" any run, "?" one character; letter case counts.
bool MaskMatches(const char* mask, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*mask == '?' || (*mask != '*' && *mask == *name)) {
            ++mask;
            ++name;
        } else if (*mask == '*') {
            // Remembers the last "*" and where its run began. On a later mismatch the run takes
            // one more character and matching resumes behind the star. For "*.fit" and "a.b.fit"
            // the first point matches, "f" fails against "b", and the star grows until it covers
            // "a.b".
            star = mask++;
            resume = name;
        } else if (star) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0';
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Device and inode together identify a folder whatever path or link led to it.
struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};

// Entry names of a folder in directory order, "." and ".." left out.
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

bool IsFolder(const std::string& path, FolderId* id = nullptr) {
    // stat follows links, so a link to a folder counts as a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (id) *id = {st.st_dev, st.st_ino};
    return true;
}

// The chain of folders being searched: a link back up the tree is not followed again,
// so a looping link cannot make the search endless.
void FindInFolder(std::string folder, Tmy1ArrayStr& list, const std::string& part, const std::string& ext,
                  std::vector<FolderId>& chain) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    FolderId id{};
    if (!IsFolder(folder, &id)) return;
    if (std::find(chain.begin(), chain.end(), id) != chain.end()) return;
    chain.push_back(id);

    const std::vector<std::string> names = EntryNames(folder);
    // Subfolders go first, so their files stand in the list ahead of this folder's own. Names with
    // a leading dot are not entered here.
    for (const std::string& name : names)
        if (name[0] != '.' && IsFolder(folder + name)) FindInFolder(folder + name, list, part, ext, chain);

    // Part "M31" and extension ".fit" give "*M31*.fit", which takes "a_M31_01.fit". With ".*" a
    // name still needs a point somewhere after the part.
    const std::string mask = "*" + part + "*" + ext;
    for (const std::string& name : names) {
        if (!MaskMatches(mask.c_str(), name.c_str())) continue;
        const std::string full = folder + name;
        if (IsFolder(full)) {
            FindInFolder(full, list, part, ext, chain);
            continue;
        }
        if (ext == ".*") {
            list.push_back(full);
            continue;
        }
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && SameTextNoCase(name.substr(dot), ext)) list.push_back(full);
    }
    // The chain holds only the folders from the start down to here, so a folder reached through
    // two separate links is searched both times.
    chain.pop_back();
}

// Letter runs of a date or time format: the letter and how often it repeats.
std::string DateTimeField(char letter, size_t count, bool minuteContext, const std::tm& t, int millis) {
    // A run shorter than padTo is not padded: hour 9 is "9" for "h" and "09" for "hh", and 7
    // milliseconds are "007" only from "zzz" on.
    auto num = [count](long v, size_t padTo) {
        return count >= padTo ? FormatPoint("%0*ld", static_cast<int>(padTo), v) : FormatPoint("%ld", v);
    };
    switch (letter) {
        case 'y':
            return count <= 2 ? FormatPoint("%02ld", static_cast<long>((t.tm_year + 1900) % 100))
                              : FormatPoint("%04ld", static_cast<long>(t.tm_year + 1900));
        case 'm':
            return minuteContext ? num(t.tm_min, 2) : num(t.tm_mon + 1, 2);
        case 'd':
            return num(t.tm_mday, 2);
        case 'h':
            return num(t.tm_hour, 2);
        case 'n':
            return num(t.tm_min, 2);
        case 's':
            return num(t.tm_sec, 2);
        case 'z':
            return num(millis, 3);
        default:
            return std::string(count, letter);
    }
}

}  // namespace

TFormatSettings DefaultFormatSettings() {
    std::lock_guard<std::mutex> guard(DefaultsLock());
    return Defaults();
}

void SetDefaultFormatSettings(const TFormatSettings& settings) {
    std::lock_guard<std::mutex> guard(DefaultsLock());
    Defaults() = settings;
}

TFormatSettings PointFormat() {
    TFormatSettings s = DefaultFormatSettings();
    s.DecimalSeparator = '.';
    return s;
}

void SetPointDateTimeFormats() {
    // The fields change under one lock, so a reader gets either the old set or the new one.
    // Defaults() is used directly because DefaultFormatSettings would lock the same mutex again.
    std::lock_guard<std::mutex> guard(DefaultsLock());
    TFormatSettings& s = Defaults();
    s.DecimalSeparator = '.';
    s.DateSeparator = '-';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "YYYY-MM-DD";
    s.LongDateFormat = "YYYY-MM-DD";
    s.ShortTimeFormat = "hh:mm:ss.zzz";
    s.LongTimeFormat = "hh:mm:ss.zzz";
}

std::string FormatPoint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

std::string FormatFloatPoint(const char* format, double value) {
    return FormatPoint(format, value);
}

std::string FormatDateTimeText(const std::string& format, std::chrono::system_clock::time_point when,
                               const TFormatSettings& settings) {
    const auto since = when.time_since_epoch();
    // floor keeps the milliseconds within 0 to 999 before 1970 too: half a second before the epoch
    // gives secs -1 and millis -500 + 1000 = 500.
    const std::time_t secs = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(since).count());
    const int millis =
        static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(since).count() -
                         static_cast<long long>(secs) * 1000);
    std::tm t{};
    localtime_r(&secs, &t);

    std::string out;
    // Tells the two meanings of "m" apart: minutes if the last letter run was "h", otherwise the
    // month. Separators and literals leave it as it is, so "hh:mm" gives minutes, while in
    // "yyyy-mm-dd" the "mm" is the month.
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '"') {
            // Quoted text is copied as it stands; without a closing quote, the rest of the format
            // is taken.
            const size_t end = format.find('"', i + 1);
            out += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        if (c == '/') {
            out += settings.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += settings.TimeSeparator;
            ++i;
            continue;
        }
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::string("ymdhnsz").find(letter) == std::string::npos) {
            out += c;
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == letter) ++n;
        out += DateTimeField(letter, n, letter == 'm' && afterHour, t, millis);
        afterHour = letter == 'h';
        i += n;
    }
    return out;
}

std::string DateToStr(std::chrono::system_clock::time_point when, const TFormatSettings& settings) {
    return FormatDateTimeText(settings.ShortDateFormat, when, settings);
}

std::string TimeToStr(std::chrono::system_clock::time_point when, const TFormatSettings& settings) {
    return FormatDateTimeText(settings.LongTimeFormat, when, settings);
}

std::string FloatToStrZeroPad(double value, uint16_t intDigits, uint16_t decimals) {
    const std::string format = "%." + std::to_string(decimals) + "f";
    const std::string s = FormatFloatPoint(format.c_str(), value);
    const size_t dot = s.find('.');
    // Counts the zeros missing before the point. 5.25 with two integer digits has its point at 1,
    // so one zero gives "05.25". In "-5.25" the sign moves the point to 2; the correction below
    // makes up for it, and the zero goes behind the sign: "-05.25".
    long count = dot != std::string::npos ? static_cast<long>(intDigits) - static_cast<long>(dot)
                                          : static_cast<long>(intDigits) - static_cast<long>(s.size());
    if (value < 0) ++count;
    if (count <= 0) return s;
    const std::string zeros(static_cast<size_t>(count), '0');
    if (value < 0) return "-" + zeros + s.substr(1);
    return zeros + s;
}

std::string RaToHmsStr(double ra) {
    // 15 degrees make one hour. 83.633 gives 5.57553 hours, then 34.532 minutes, then 31.92
    // seconds: "05 34 31.92".
    double v = ra / 15.0;
    int64_t h = static_cast<uint16_t>(WholePart(v));
    v = (v - static_cast<double>(h)) * 60.0;
    int64_t m = WholePart(v);
    double s = RoundHalfAway((v - static_cast<double>(m)) * 60.0, 100.0);
    // A rounded 59.99 lies less than 0.01 below 60 in doubles and carries as 60.00 does,
    // so the seconds never read 59.99.
    if (std::fabs(s - 60.0) <= 0.01) {
        s = 0;
        ++m;
    }
    // Rounded seconds can carry twice: 14.99999 degrees come to 0 h 59 m 60.00 s, which ends as
    // "01 00 00.00".
    if (m == 60) {
        m = 0;
        ++h;
    }
    return Pad2(h) + " " + Pad2(m) + " " + FloatToStrZeroPad(s, 2, 2);
}

std::string DeToDmsStr(double de) {
    // The sign is kept apart from the degrees, because a zero cannot carry it: -0.5 gives "-00 30
    // 00.0".
    std::string sign = "+";
    if (de < 0) {
        sign = "-";
        de = std::fabs(de);
    }
    int64_t d = static_cast<uint16_t>(WholePart(de));
    const double v = (de - static_cast<double>(d)) * 60.0;
    int64_t m = WholePart(v);
    double s = RoundHalfAway((v - static_cast<double>(m)) * 60.0, 10.0);
    // 60 less a rounded 59.9 is a little more than 0.1 in doubles: only 60.0 carries.
    if (std::fabs(s - 60.0) <= 0.1) {
        s = 0;
        ++m;
    }
    if (m == 60) {
        m = 0;
        ++d;
    }
    return sign + Pad2(d) + " " + Pad2(m) + " " + FloatToStrZeroPad(s, 2, 1);
}

std::string FloatToStrWidth(double value, uint8_t width, uint8_t decimals) {
    return FormatPoint("%*.*f", static_cast<int>(width), static_cast<int>(decimals), value);
}

void ArrayMean(const Tmy1ArrayDbl& values, int32_t first, double& mean) {
    mean = 0;
    // A start outside the array leaves the mean at 0; past this check at least one value remains,
    // so the division below is never by zero.
    if (first < 0 || static_cast<size_t>(first) >= values.size()) return;
    double sum = 0;
    for (size_t i = static_cast<size_t>(first); i < values.size(); ++i) sum += values[i];
    mean = sum / static_cast<double>(values.size() - static_cast<size_t>(first));
}

// `mean` should be what ArrayMean gives for the same `first`. The sum is divided by the number of
// values, not by one less: 2 and 6 with mean 4 give sqrt(8 / 2) = 2.
void ArrayRms(const Tmy1ArrayDbl& values, int32_t first, double mean, double& rms) {
    rms = 0;
    if (first < 0 || static_cast<size_t>(first) >= values.size()) return;
    long double sum = 0;
    for (size_t i = static_cast<size_t>(first); i < values.size(); ++i) {
        const long double d = static_cast<long double>(mean) - values[i];
        sum += d * d;
    }
    rms = static_cast<double>(std::sqrt(sum / static_cast<long double>(values.size() - static_cast<size_t>(first))));
}

void FindFilesRecursive(const std::string& folder, Tmy1ArrayStr& list, const std::string& part,
                        const std::string& ext) {
    // Each search starts with an empty chain, whereas `list` is not cleared: what is found is
    // appended.
    std::vector<FolderId> chain;
    FindInFolder(folder, list, part, ext, chain);
}

void ListFitsFiles(const std::string& folder, const std::string& part, TArrFindFit& files) {
    files.clear();
    // The result is grouped by extension in this order. The mask has to match to the end of the
    // name, so ".fit" does not also take "a.fits". Each entry carries the folder the search began
    // in, not the one that holds the file.
    for (const char* ext : {".fit", ".fts", ".fits"}) {
        Tmy1ArrayStr found;
        FindFilesRecursive(folder, found, part, ext);
        for (const auto& f : found) files.push_back({f, folder});
    }
}

int32_t StrToTrMade(const std::string& text) {
    static const std::pair<const char*, int32_t> kCodes[] = {
        {"STROB", 0}, {"SFAST", 1}, {"HOKVE", 2}, {"GSOVE", 3}, {"MOSKH", 4},
        {"HFAST", 5}, {"MANUA", 7}, {"HO3VK", 6}, {"UNKNO", 8},
    };
    for (const auto& [code, number] : kCodes)
        if (text == code) return number;
    return 8;
}

bool IsNumericText(const std::string& text) {
    // Checks the characters, not the form: "1-2" or a lone "e" passes, so a conversion that
    // follows can still fail.
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == 'E' || c == 'e' || c == '-' || c == '+';
    });
}

// "a;;b" split at ";" gives "a", "" and "b". Empty text gives no piece at all, and an empty or
// absent separator gives the whole text as one piece. `text` must not be an element of `pieces`,
// which is cleared first.
void SplitBySeparator(const std::string& text, const std::string& separator, Tmy1ArrayStr& pieces) {
    pieces.clear();
    if (text.empty()) return;
    std::vector<size_t> at;
    if (!separator.empty())
        for (size_t j = text.find(separator); j != std::string::npos; j = text.find(separator, j + 1)) at.push_back(j);
    if (at.empty()) {
        pieces.push_back(text);
        return;
    }
    // Overlapping occurrences leave an empty piece between them.
    auto piece = [&](size_t from, size_t to) { return from < to ? text.substr(from, to - from) : std::string(); };
    pieces.push_back(text.substr(0, at.front()));
    for (size_t i = 0; i + 1 < at.size(); ++i) pieces.push_back(piece(at[i] + separator.size(), at[i + 1]));
    pieces.push_back(piece(at.back() + separator.size(), text.size()));
}

// Cuts after the second slash from the end: "/data/night/a.fit" and "/data/night/" both give
// "/data/". A path without two slashes comes back unchanged.
std::string ParentFolderOf(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return path;
    const size_t second = path.rfind('/', last - 1);
    if (second == std::string::npos) return path;
    return path.substr(0, second + 1);
}

// Accepts leading spaces, one sign and digits to the very end; "5 " throws, as does a sign alone.
int32_t StrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) throw EConvertError("\"" + text + "\" is an invalid integer");
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') throw EConvertError("\"" + text + "\" is an invalid integer");
        v = v * 10 + (text[i] - '0');
        // Checked after every digit, so v cannot overflow however long the text is. The bound is
        // one above the int32_t maximum to let -2147483648 through; the positive 2147483648 is
        // refused after the sign is applied.
        if (v > 2147483648LL) throw EConvertError("\"" + text + "\" is an invalid integer");
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) throw EConvertError("\"" + text + "\" is an invalid integer");
    return static_cast<int32_t>(v);
}
