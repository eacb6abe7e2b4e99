/*
 * Turns the header of a FITS file into a TFitHead record. Fields start at a marker for "not found"
 * (-1, -100 or HeadNone), and the getters leave a field alone once it has moved off its marker, so
 * the order of the calls is the priority of the keys. Two readers fill the record, one from
 * built-in key names and one from configured lists, and share the helpers for time, angles, strips
 * and texts. Defaults and unit changes come after the reads they depend on, because they overwrite
 * markers. The lHeadInf functions open the file, run one of the readers and close it again.
 */
#include "vastrel/fits/FitsHeader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>

#include "FitsInternal.h"
#include "vastrel/fits/FitsWcs.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Enums.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// Text counterpart of the numeric markers: a text field equal to this still counts as unread.
const std::string kHeadNone = "HeadNone";

// Mid-exposure rounding guard: 1e-8 s in days, so that a time on a whole second does
// not split into 59.99999 s.
constexpr double kTimeGuard = 1.1574074074074073e-13;

// Raw value text of a key; false when the key is missing.
bool ReadRaw(fitsfile* fp, const std::string& key, std::string& text) {
    char value[FLEN_VALUE] = "";
    // A missing key is normal here, so its error stays in a local status. CFITSIO calls that are
    // handed an error status return at once, and sharing one would make the later reads fail too.
    int s = 0;
    fits_read_keyword(fp, key.c_str(), value, nullptr, &s);
    if (s) return false;
    text = value;
    return true;
}

bool ReadNumber(fitsfile* fp, const std::string& key, double& out) {
    std::string text;
    return ReadRaw(fp, key, text) && HeadTextToNumber(text, out);
}

void GetDoubleWithMarker(fitsfile* fp, const std::string& key, double& value, double marker) {
    // The marker is compared exactly, so a key that really holds the marker value looks the same
    // as a missing one and the next key gets its turn. Latitude and longitude use -100 as marker
    // because -1 is a possible coordinate.
    if (value != marker) return;
    double v = 0;
    if (ReadNumber(fp, key, v)) value = v;
}

// Whole number at the start of a text (leading blanks and a sign allowed); 0 when none.
int LeadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // from_chars takes a minus sign but no plus, so the plus is stepped over by hand. " +12abc"
    // gives 12; a text with no digits, or a number too large for int, leaves v at 0.
    if (i < text.size() && text[i] == '+') ++i;
    int v = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), v);
    return v;
}

// Mid-exposure instant from the date d (integral MJD) and start time t (day fraction).
void MidExposure(TFitHead& head, int d, double t) {
    // The marker has to go before the sum, or an unknown exposure would move the instant back by
    // half a second. ReadObservationTime must have run by now, since it recognises a missing
    // exposure by this -1.
    if (head.ExposureTime == -1) head.ExposureTime = 0;
    // A start at 23:59:30 with 120 s of exposure gives 0.999653 + 0.000694 = 1.000347, which
    // becomes 0.000347 (00:00:30) of the next day. One step of a day is enough because
    // ReadExposure accepts no more than 86400 s, which adds at most half a day.
    double m = head.ExposureTime * 0.5 / 86400.0 + t + kTimeGuard;
    if (m > 1) {
        m -= 1;
        d += 1;
    }
    // From here on the day, the fraction and the calendar fields describe the middle of the
    // exposure; the readers store its start separately in StartDayFraction.
    head.DayFraction = m;
    head.MJDDay = d;
    int y = 0, mo = 0, dd = 0, h = 0, mi = 0;
    double s = 0;
    MJDToYMD(d, y, mo, dd);
    DayToTime(m, h, mi, s);
    head.Year = y;
    head.Month = mo;
    head.Day = dd;
    head.Hour = h;
    head.Minute = mi;
    head.Second = s;
}

void ReadRecords(fitsfile* fp, TFitHead& head) {
    int n = 0;
    // Unlike the key getters, this works directly on head.Status: a CFITSIO error ends the list
    // where it occurred and marks the whole record. Header records are numbered from 1.
    if (fits_get_hdrspace(fp, &n, nullptr, &head.Status)) return;
    char card[FLEN_CARD];
    for (int i = 1; i <= n; ++i) {
        if (fits_read_record(fp, i, card, &head.Status)) return;
        head.Records.emplace_back(card);
    }
}

// No early exit is needed in these lists: once a key has given a value, the getter ignores the
// remaining keys. The caller must pass v at its marker, or nothing is read.
void ReadList(fitsfile* fp, const std::vector<std::string>& keys, double& v) {
    for (const auto& k : keys) GetDataHead(fp, k, v);
}
void ReadList(fitsfile* fp, const std::vector<std::string>& keys, int& v) {
    for (const auto& k : keys) GetDataHead(fp, k, v);
}
void ReadList(fitsfile* fp, const std::vector<std::string>& keys, std::string& v) {
    for (const auto& k : keys) GetDataHead(fp, k, v);
}

// Must run after FilterCat has been settled from Filter. A missing filter becomes "R" here, and a
// band derived after that could not be told from one the header really names. The two clean names
// are made last, so they come from the defaults and not from HeadNone.
void CleanTexts(TFitHead& head) {
    checkFiltrHead(head.Filter);
    checkFiltrCat(head.FilterCat);
    checkTELESCOP(head.Telescope);
    head.FilterClean = DelForbiddenSymbols("", head.Filter);
    head.TelescopeClean = DelForbiddenSymbols("", head.Telescope);
}

// When the file cannot be opened, the reader is not called and the record carries the path and the
// CFITSIO status. Callers therefore have to look at Status before using the other fields.
template <typename Reader>
TFitHead ReadFile(const std::string& path, Reader reader) {
    TFitHead head;
    head.FileName = path;
    fitsfile* fp = nullptr;
    int status = 0;
    if (fitsdetail::OpenImageHeader(&fp, path, &status)) {
        head.Status = status;
        return head;
    }
    reader(fp, head);
    fits_close_file(fp, &head.Status);
    return head;
}

}  // namespace

// Parsed here rather than by CFITSIO, whose conversion follows the process locale.
bool HeadTextToNumber(const std::string& valueText, double& out) {
    std::string text = valueText;
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    // Numbers written as strings are accepted as well: "' 12.5 '" loses its quotes and then its
    // inner blanks and reads as 12.5.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        text = text.substr(1, text.size() - 2);
        b = text.find_first_not_of(' ');
        if (b == std::string::npos) return false;
        e = text.find_last_not_of(' ');
        text = text.substr(b, e - b + 1);
    }
    if (text == "T" || text == "F") {
        out = text == "T" ? 1.0 : 0.0;
        return true;
    }
    // from_chars knows neither a leading plus nor the D exponent that FITS allows, so both are
    // rewritten first: "+1.5D3" becomes "1.5E3" and reads as 1500.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    for (char& c : text)
        if (c == 'D' || c == 'd') c = 'E';
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // The whole text must be used up, so "12abc" is refused instead of read as 12. On failure out
    // keeps its old value, which lets a caller's marker survive. Texts such as "nan" and "inf" do
    // pass from_chars, so callers that need a finite number test for it themselves.
    if (r.ec != std::errc() || r.ptr != end) return false;
    out = v;
    return true;
}

void GetDataHead(fitsfile* fp, const std::string& key, int& value) {
    // 2.9 is stored as 2 and -2.9 as -2, while 3e9 doesn't fit an int and leaves the field at -1.
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined.
    if (value != -1) return;
    double v = 0;
    // Reals are cut to their whole part, as CFITSIO converts them; out of range is unreadable.
    if (ReadNumber(fp, key, v) && std::isfinite(v) && v >= -2147483648.0 && v < 2147483648.0)
        value = int(std::trunc(v));
}

void GetDataHead(fitsfile* fp, const std::string& key, double& value) { GetDoubleWithMarker(fp, key, value, -1.0); }

void GetDataHead(fitsfile* fp, const std::string& key, std::string& value) {
    // A missing key or an empty raw value leaves HeadNone in place, so the next key is tried. A
    // quoted blank value is different: it becomes an empty text, which is no longer the marker and
    // ends the search. That is why the filter and telescope checks test for empty as well as for
    // HeadNone.
    if (value != kHeadNone) return;
    std::string text;
    if (!ReadRaw(fp, key, text) || text.empty()) return;
    DeleteSymbol(text, "'");
    value = mytrim(text);
}

namespace {

// Whether a text is an angle the parsers read whole: one number, or three numbers
// separated by blanks or colons (only the first signed), or the declination form
// sdd.mm.ss.ss. The parsers read "garbage" as 0, which would pass for a position.
bool AngleTextReads(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    // The added blank closes the last piece, so "12:34:56.7" yields its three pieces without extra
    // code after the loop.
    for (char c : text + " ") {
        if (c == ' ' || c == ':') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (pieces.size() == 1 && std::count(pieces[0].begin(), pieces[0].end(), '.') == 3) {
        std::vector<std::string> parts;
        Pars9(pieces[0] + ".", parts, ".");
        pieces = parts;
    }
    if (pieces.size() != 1 && pieces.size() != 3 && pieces.size() != 4) return false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string p = pieces[i];
        // A sign is taken off the first piece alone. from_chars would accept a minus on later
        // pieces too, so the test below refuses it by name; "-12 -30 00" is therefore not an
        // angle, and neither is "--5".
        if (i == 0 && !p.empty() && (p[0] == '+' || p[0] == '-')) p.erase(0, 1);
        double v = 0;
        const auto r = std::from_chars(p.data(), p.data() + p.size(), v);
        if (p.empty() || p[0] == '-' || r.ec != std::errc() || r.ptr != p.data() + p.size() || !std::isfinite(v))
            return false;
    }
    return true;
}

// -100 marks an angle not yet found, both in the record and from the parser.
void GetAngleDataHead(fitsfile* fp, const std::string& key, double& degrees, double (*parse)(const std::string&)) {
    if (degrees != -100) return;
    // The local text starts at the marker so that GetDataHead will read it. A value that is no
    // angle leaves degrees at -100, and the caller's next key is still tried.
    std::string text = kHeadNone;
    GetDataHead(fp, key, text);
    if (text == kHeadNone || !AngleTextReads(text)) return;
    const double v = parse(text);
    if (v != -100) degrees = v;
}

}  // namespace

void GetRADataHead(fitsfile* fp, const std::string& key, double& degrees) {
    GetAngleDataHead(fp, key, degrees, StrRAToDecimal);
}

void GetDEDataHead(fitsfile* fp, const std::string& key, double& degrees) {
    GetAngleDataHead(fp, key, degrees, StrDEToDecimal);
}

namespace {

// The date part of a date-time text (before its T or the blank a camera wrote for it).
std::string DatePart(const std::string& text) {
    std::string t = text;
    // Trimmed first, because a leading blank would otherwise be found as the separator and leave
    // an empty date. "2021-03-04T22:10:05" gives "2021-03-04"; without a separator the whole text
    // is returned.
    mytrim(t);
    return t.substr(0, t.find_first_of("T "));
}

// The time part of a date-time text; with bareTime a text without a date is one.
// Empty when there is none: a date alone, or a date with nothing after its T.
std::string TimePart(const std::string& text, bool bareTime) {
    std::string date, time;
    if (SplitDateAndTime(text, date, time)) return time;
    std::string t = text;
    mytrim(t);
    if (!bareTime || t.find('T') != std::string::npos) return "";
    int day = 0;
    std::string why;
    // With bareTime, "2021-03-04" reads as a date and so holds no time, while "22:10:05" does not
    // and is returned as the time. Garbage is returned too, so that the time parser can say what
    // is wrong with it.
    return ReadCalendarDate(t, '-', day, why) ? std::string() : t;
}

std::string Place(const TFitHead& head) { return head.FileName.empty() ? std::string("the header") : head.FileName; }

std::string KeyValue(const std::string& key, const std::string& text) { return key + " = '" + text + "'"; }

// The first key of the list that is there gives the date; one whose value is no date of
// the calendar gives day 0 and the fault.
void ReadDate(fitsfile* fp, const std::vector<std::string>& keys, const TFitHead& head, int& mjd,
              std::string& fault) {
    for (const auto& key : keys) {
        if (mjd != -1) return;
        std::string text = kHeadNone;
        GetDataHead(fp, key, text);
        if (text == kHeadNone) continue;
        std::string why;
        if (!ReadCalendarDate(DatePart(text), '-', mjd, why)) {
            // Day 0 is off the marker, so a bad date ends the search and a later key is not used
            // in its place. The distinction also lasts: -1 means no key was there, 0 means one was
            // there but unreadable.
            mjd = 0;
            fault = KeyValue(key, text) + " in " + Place(head) + ": " + why;
        }
    }
}

// The first key whose time part reads gives the time; of those that hold a time that
// cannot be read, the first is remembered in case no key gives one.
void ReadTime(fitsfile* fp, const std::vector<std::string>& keys, bool bareTime, const TFitHead& head,
              double& dayFraction, std::string& fault) {
    for (const auto& key : keys) {
        if (dayFraction != -1.0) return;
        std::string text = kHeadNone;
        GetDataHead(fp, key, text);
        if (text == kHeadNone) continue;
        const std::string time = TimePart(text, bareTime);
        if (time.empty()) continue;
        // Parsed into a local, so a failed parse leaves dayFraction at -1 and the search goes on
        // to the next key, unlike the search for a date.
        double t = -1;
        std::string why;
        // A fault already noted is kept, also across a second call with other keys. It may remain
        // set although a later key gave the time, so it counts only while the time is still -1.
        if (ReadTimeOfDay(time, ':', t, why))
            dayFraction = t;
        else if (fault.empty())
            fault = KeyValue(key, text) + " in " + Place(head) + ": " + why;
    }
}

// Longer than a day, the middle of the exposure would not lie in the next day.
constexpr double kLongestExposure = 86400;

// The first key that gives an exposure of 0 to a day, in seconds; else the fault, naming
// the first value that is none or the keys tried.
void ReadExposure(fitsfile* fp, const std::vector<std::string>& keys, TFitHead& head, std::string& fault) {
    std::string bad;
    for (const auto& key : keys) {
        if (head.ExposureTime != -1) return;
        std::string text;
        // The raw text is read here, not through GetDataHead, so that a stored -1 is reported as a
        // bad exposure instead of passing for a missing key. Both ends of the range, 0 and 86400
        // s, are accepted.
        if (!ReadRaw(fp, key, text)) continue;
        double v = 0;
        if (HeadTextToNumber(text, v) && std::isfinite(v) && v >= 0 && v <= kLongestExposure) {
            head.ExposureTime = v;
            return;
        }
        if (bad.empty())
            bad = key + " = " + mytrim(text) + " in " + Place(head) + ": not an exposure of 0 to " +
                  Str9(kLongestExposure, 0) + " s";
    }
    // Empty when none of the keys was in the header; ReadObservationTime then writes the message
    // that lists the keys tried.
    fault = bad;
}

std::string KeyList(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& k : list) text += (text.empty() ? "" : ", ") + k;
    return text.empty() ? std::string("none configured") : text;
}

// Filled by position in braces. The three lists have the same type, so exchanging two of them
// would still compile and would read the wrong keys.
struct TimeKeys {
    std::vector<std::string> date, time, exposure;
    bool timeOfDate;  // the date keys' time part is tried after the time keys
};

// The date, time and exposure of the header, and why they give no instant when they don't.
void ReadObservationTime(fitsfile* fp, const TimeKeys& keys, const std::string& dateLabel,
                         const std::string& timeLabel, const std::string& exposureLabel, TFitHead& head,
                         int& date, double& time) {
    // Expects date and time at -1 and the exposure still at its marker, and leaves those values
    // where nothing could be read. MidExposure may run only after this, as it replaces the marker
    // of the exposure.
    std::string dateFault, timeFault, exposureFault;
    ReadDate(fp, keys.date, head, date, dateFault);
    ReadTime(fp, keys.time, true, head, time, timeFault);
    // Does nothing if the time keys already gave a time. With bareTime false, a date key holding
    // just "22:10:05" is not taken for a time.
    if (keys.timeOfDate) ReadTime(fp, keys.date, false, head, time, timeFault);
    ReadExposure(fp, keys.exposure, head, exposureFault);
    // Said apart as well: the instant's fault names a bad date or time first, and the
    // record keeps 0 s for an exposure it could not read.
    head.ExposureTimeFault.clear();
    if (head.ExposureTime == -1)
        head.ExposureTimeFault = !exposureFault.empty() ? exposureFault
                                                        : "no exposure time in " + Place(head) + " (" + exposureLabel +
                                                              " tried: " + KeyList(keys.exposure) + ")";
    // One fault is reported, in the order date, time, exposure. It is empty just when all three
    // were read, so an unknown exposure alone is enough for ObservationTimeKnown to answer false.
    std::string& fault = head.ObservationTimeFault;
    fault.clear();
    if (!dateFault.empty())
        fault = dateFault;
    else if (date == -1)
        fault = "no observation date in " + Place(head) + " (" + dateLabel + " tried: " + KeyList(keys.date) + ")";
    else if (time == -1.0 && !timeFault.empty())
        fault = timeFault;
    else if (time == -1.0)
        fault = "no observation time in " + Place(head) + " (" + timeLabel + " tried: " + KeyList(keys.time) +
                (keys.timeOfDate ? "; then the time part of a date in " + KeyList(keys.date) : std::string()) + ")";
    else
        fault = head.ExposureTimeFault;
}

}  // namespace

// Single-key form of ReadDate that drops the reason: the day stays -1 when the key is missing and
// becomes 0 when its value is no calendar date.
void GetDate(fitsfile* fp, const std::string& key, int& mjd) {
    if (mjd != -1) return;
    std::string text = kHeadNone;
    GetDataHead(fp, key, text);
    if (text == kHeadNone) return;
    std::string why;
    if (!ReadCalendarDate(DatePart(text), '-', mjd, why)) mjd = 0;
}

namespace {

// Single-key form of ReadTime without a fault text; an unreadable time leaves dayFraction at -1,
// so calls with several keys can follow one another.
void ReadTimePart(fitsfile* fp, const std::string& key, double& dayFraction, bool bareTime) {
    if (dayFraction != -1.0) return;
    std::string text = kHeadNone;
    GetDataHead(fp, key, text);
    if (text == kHeadNone) return;
    double t = -1;
    std::string why;
    if (ReadTimeOfDay(TimePart(text, bareTime), ':', t, why)) dayFraction = t;
}

}  // namespace

void GetTime(fitsfile* fp, const std::string& key, double& dayFraction) { ReadTimePart(fp, key, dayFraction, true); }

// Takes a time only from a text that also has a date: "2021-03-04T22:10:05" gives 22:10:05, a bare
// "22:10:05" gives nothing, whereas GetTime accepts both.
void GetTimeOfDate(fitsfile* fp, const std::string& key, double& dayFraction) {
    ReadTimePart(fp, key, dayFraction, false);
}

bool ObservationTimeKnown(const TFitHead& head) {
    // A date key that is missing gives day -1 and one that can't be read day 0; the
    // mid-exposure step may have moved either on by one.
    return head.Status == 0 && head.ObservationTimeFault.empty() && head.StartDayFraction >= 0 && head.MJDDay > 1;
}

std::string MissingObservationTime(const TFitHead& head, const THeaderKeys& keys) {
    // The fault noted while reading is the most exact answer, so it comes first. The messages
    // below serve a record without one, and the day limit of 1 is the same as in
    // ObservationTimeKnown.
    if (!head.ObservationTimeFault.empty()) return head.ObservationTimeFault;
    if (ObservationTimeKnown(head)) return "";
    if (head.MJDDay <= 1)
        return "no observation date in " + head.FileName + " (ObservationDate keys tried: " +
               KeyList(keys.ObservationDate) + ")";
    return "no observation time in " + head.FileName + " (ObservationTime keys tried: " +
           KeyList(keys.ObservationTime) + "; then the time part of a date in " + KeyList(keys.ObservationDate) +
           ")";
}

void getapRADE(fitsfile* fp, std::vector<double>& co1, std::vector<double>& co2) {
    for (int n = 1;; ++n) {
        const std::string num = IntToStr(n);
        // Fresh markers are needed in each round, as the getters fill nothing else. Counting ends
        // at the first missing CO1_n: with CO1_1 to CO1_3 and CO1_5 present, three pairs are read.
        // A missing CO2_n is stored as -1, which keeps both lists the same length.
        double a = -1, b = -1;
        GetDataHead(fp, "CO1_" + num, a);
        if (a == -1) break;
        GetDataHead(fp, "CO2_" + num, b);
        co1.push_back(a);
        co2.push_back(b);
    }
}

THeadBlob lHeadBlob(fitsfile* fp) {
    THeadBlob b;
    // The getters below read only into fields that hold -1, so the markers have to be set first.
    // RawMath, RawSTD and Extra have no key here and keep these starting values.
    b.SigFit = b.FwhmMath = b.FwhmSTD = b.Ecentricity = b.Width = b.Length = b.Angle = b.ANGELM = -1.0;
    b.StepMath = b.StepSTD = b.RawMath = b.RawSTD = b.RMSFit = b.RMSFitSTD = -1.0;
    b.Extra = 1.0;
    GetDataHead(fp, "MEAN-ADU", b.StepMath);
    GetDataHead(fp, "RMS-ADU", b.StepSTD);
    GetDataHead(fp, "SIGMBLOB", b.SigFit);
    GetDataHead(fp, "FWHMBLOB", b.FwhmMath);
    // CFITSIO compares key names without regard to case, so the mixed-case names here match the
    // upper-case keys of a header.
    GetDataHead(fp, "FwhmSTD", b.FwhmSTD);
    GetDataHead(fp, "Ecentric", b.Ecentricity);
    GetDataHead(fp, "MeanWid", b.Width);
    GetDataHead(fp, "MeanLen", b.Length);
    GetDataHead(fp, "ANGELM", b.ANGELM);
    GetDataHead(fp, "MeanFi", b.Angle);
    GetDataHead(fp, "RMSFit", b.RMSFit);
    GetDataHead(fp, "RMSFtSTD", b.RMSFitSTD);
    std::string type = kHeadNone;
    GetDataHead(fp, "TypeFram", type);
    b.TypeFrame = StrToTypeFrame(type);
    return b;
}

void ParsKMTN(fitsfile* fp, const std::string& name, int width, int height, TStrobe& strobe) {
    // The box starts turned inside out, with its lower corner at the far edge of the image, so
    // that the first strip pulls it in. A name without strips keeps xmin at width and ymin at
    // height.
    strobe.xmin = width;
    strobe.ymin = height;
    for (int i = 1;; ++i) {
        // Numbers below 10 get a leading zero: STRIPM01, STRIPM09, STRIPM10. The first number that
        // is missing ends the loop, so strips after a gap are not seen.
        const std::string key = "STRIP" + name + (i <= 9 ? "0" : "") + IntToStr(i);
        std::string text;
        if (!ReadRaw(fp, key, text)) break;
        DeleteSymbol(text, "'");
        mytrim(text);
        std::vector<std::string> f;
        Pars9(text, f, ",");
        // A short piece list reads its missing fields as 0 rather than past the list.
        auto field = [&](size_t k) { return k < f.size() ? LeadingInt(f[k]) : 0; };
        const int x = field(0), y = field(1), w = field(2), h = field(3);
        // The box grows to enclose the strips read so far. Strips "0,0,100,200" and
        // "100,0,100,200" give x from 0 to 200 and y from 0 to 200; the upper limits are start
        // plus size, one past the last pixel.
        strobe.xmin = std::min(strobe.xmin, x);
        strobe.ymin = std::min(strobe.ymin, y);
        strobe.xmax = std::max(strobe.xmax, x + w);
        strobe.ymax = std::max(strobe.ymax, y + h);
    }
}

void CheckKMTN(fitsfile* fp, int width, int height, TKMTN& kmtn) {
    std::string text;
    // STRIPM01 decides for all four names: without it kmtn is left untouched. Strobes and Names
    // run in parallel, so index i means the same part in both.
    if (!ReadRaw(fp, "STRIPM01", text)) return;
    kmtn.Strobes.resize(4);
    kmtn.Names = {"M", "K", "T", "N"};
    for (size_t i = 0; i < 4; ++i) ParsKMTN(fp, kmtn.Names[i], width, height, kmtn.Strobes[i]);
}

void CheckTFORMS(fitsfile* fp, TForms123& forms) {
    std::vector<double>* rows[3] = {&forms.Row1, &forms.Row2, &forms.Row3};
    for (int r = 0; r < 3; ++r) {
        // Assigning -1 sets the length and the marker in one step, and what a former read left is
        // dropped. The key digits are row then column, from TFORMS11 to TFORMS33; a missing
        // element stays -1.
        rows[r]->assign(3, -1.0);
        for (int c = 0; c < 3; ++c)
            GetDataHead(fp, "TFORMS" + IntToStr(r + 1) + IntToStr(c + 1), (*rows[r])[size_t(c)]);
    }
}

void checkFiltrHead(std::string& filter) {
    if (filter == kHeadNone || filter.empty()) filter = "R";
}

// No band is made up for a frame that names none.
void checkFiltrCat(std::string& filter) {
    if (filter == kHeadNone || filter == "NONE" || filter.empty()) filter = kUnknownFilter;
}

void checkTELESCOP(std::string& telescope) {
    if (telescope == kHeadNone || telescope.empty()) telescope = "TELESCOP";
}

std::string GetCatFilter(const TFiltersID& filters, const std::string& filter) {
    // Filters and Spellings are parallel lists, and the loop stops at the shorter one. The match
    // is exact, including case, and the first one wins; a name that is not listed is returned as
    // it came.
    for (size_t i = 0; i < filters.Filters.size() && i < filters.Spellings.size(); ++i)
        for (const auto& spelling : filters.Spellings[i])
            if (spelling == filter) return filters.Filters[i];
    return filter;
}

void pSetFiltrCat(const TFiltersID& filters, const std::string& headerFilter, const std::string& defaultFilter,
                  std::string& result) {
    // The default replaces a missing or empty band and is used as given, without going through the
    // spellings. A named filter that no spelling lists is kept, so the default does not hide it.
    result = GetCatFilter(filters, headerFilter);
    if (result == kHeadNone || result.empty()) result = defaultFilter;
    if (result.empty()) result = kUnknownFilter;
}

void lHeadCFITSIO_to_FitHead(fitsfile* fp, TFitHead& head) {
    // Has to come first: the getters fill only fields that hold their markers, and values left
    // from an earlier header would block the new ones.
    SetHeadNil(head);
    GetDataHead(fp, "NAXIS1", head.NAXIS1);
    GetDataHead(fp, "NAXIS2", head.NAXIS2);
    // The first key that reads as an angle wins, so CRVAL1 is preferred to the pointing keys that
    // follow it.
    for (const char* k : {"CRVAL1", "RA", "OBJCTRA", "SSA_RA", "RA-TEL"}) GetRADataHead(fp, k, head.RA);
    for (const char* k : {"CRVAL2", "DEC", "OBJDEC", "OBJCTDEC", "SSA_DEC", "DEC-TEL"}) GetDEDataHead(fp, k, head.DE);
    for (const char* k : {"XPIXSIZ", "XPIXSZ", "PIXWIDTH", "XPIXELSZ"}) GetDataHead(fp, k, head.PixelWidth);
    for (const char* k : {"YPIXSIZ", "YPIXSZ", "PIXHEIGHT", "PIXHEIGH", "YPIXELSZ"})
        GetDataHead(fp, k, head.PixelHeight);
    for (const char* k : {"FOC_LEN", "TELFOCUS", "FOCALLEN", "FLENGTH"}) GetDataHead(fp, k, head.FocalLength);
    GetDoubleWithMarker(fp, "LAT-OBS", head.ObsSite.latitude, -100);
    GetDoubleWithMarker(fp, "LONG-OBS", head.ObsSite.longitude, -100);
    GetDataHead(fp, "ALT-OBS", head.ObsSite.altitude);
    GetDataHead(fp, "CRPIX1", head.CRPIX1);
    // Shares its field with the CD1_1 key and is asked first, so it has priority in this reader.
    // The reader with configured keys asks in the opposite order.
    GetDataHead(fp, "CDELT1", head.CD1_1);
    GetDataHead(fp, "CROTA1", head.CROTA);
    GetDataHead(fp, "CRPIX2", head.CRPIX2);
    GetDataHead(fp, "CDELT2", head.CD2_1);
    GetDataHead(fp, "CROTA2", head.CROTA);
    GetDataHead(fp, "CD1_1", head.CD1_1);
    GetDataHead(fp, "CD1_2", head.CD1_2);
    GetDataHead(fp, "CD2_1", head.CD2_1);
    GetDataHead(fp, "CD2_2", head.CD2_2);
    GetDataHead(fp, "LIMIT_M", head.LIMIT_M);
    for (const char* k : {"APERTURE", "APTDIA"}) GetDataHead(fp, k, head.Aperture);
    GetDataHead(fp, "BZERO", head.BZERO);
    GetDataHead(fp, "BSCALE", head.BSCALE);
    for (const char* k : {"TEMPERAT", "CCD-TEMP"}) GetDataHead(fp, k, head.Temperature);
    GetDataHead(fp, "PPM1_1", head.PPM[0]);
    GetDataHead(fp, "PPM1_2", head.PPM[1]);
    GetDataHead(fp, "BITPIX", head.BITPIX);
    for (const char* k : {"HBIN", "XBINNING"}) GetDataHead(fp, k, head.XBIN);
    for (const char* k : {"VBIN", "YBINNING"}) GetDataHead(fp, k, head.YBIN);
    GetDataHead(fp, "SNAPSHOT", head.SNAPSHOT);
    for (const char* k : {"FILTR", "FILTER", "CLRBAND"}) GetDataHead(fp, k, head.Filter);
    GetDataHead(fp, "FLTR-CAT", head.FilterCat);
    // Without the catalogue band of the processing, the band is the frame's own filter.
    if (head.FilterCat == kHeadNone || head.FilterCat == "NONE" || head.FilterCat.empty()) head.FilterCat = head.Filter;
    GetDataHead(fp, "CREATOR", head.CREATOR);
    GetDataHead(fp, "ORIGIN", head.ORIGIN);
    GetDataHead(fp, "OBSERVER", head.Observer);
    GetDataHead(fp, "TELESCOP", head.Telescope);
    GetDataHead(fp, "INSTRUME", head.Instrument);
    GetDataHead(fp, "OBJECT", head.OBJECT);
    GetDataHead(fp, "IMAGETYP", head.ImageType);
    GetDataHead(fp, "Ametry", head.Ametry);
    GetDataHead(fp, "ASTROCAT", head.ASTROCAT);
    GetDataHead(fp, "PHOTOCAT", head.PHOTOCAT);
    GetDataHead(fp, "QVTID", head.QVTID);
    int date = -1;
    double time = -1.0;
    // DATE-OBS stands in the time list too, so a full date-time there gives both parts and the
    // last flag can stay false. If it holds a date alone, the time is looked for in UTSTART and
    // then DATE-BEG.
    ReadObservationTime(fp, {{"DATE-OBS", "DATE_OBS"}, {"DATE-OBS", "UTSTART", "DATE-BEG"}, {"EXPOSURE", "EXP-TIME", "EXPTIME"}, false},
                        "keys", "keys", "keys", head, date, time);
    MidExposure(head, date, time);
    // MidExposure worked on its own copy, so this is still the start of the exposure, or -1 when
    // no time was read.
    head.StartDayFraction = time;
    GetDataHead(fp, "RMS_RA_S", head.RMS_RA_S);
    GetDataHead(fp, "RMS_DE_S", head.RMS_DE_S);
    getapRADE(fp, head.CO1, head.CO2);
    head.CountCO = int32_t(head.CO1.size());
    TakeWcsPlate(fp, head);
    head.HeadBlob = lHeadBlob(fp);
    // The unit is judged by the size of the number: 9 becomes 0.009, while 0.009 is kept. The
    // marker -1 is not above 1 and so survives.
    if (head.PixelWidth > 1) head.PixelWidth /= 1000;
    if (head.PixelHeight > 1) head.PixelHeight /= 1000;
    CleanTexts(head);
    // The marker is tested before the sign is dropped, since a missing focal length would
    // otherwise turn into 1.
    if (head.FocalLength != -1) head.FocalLength = std::abs(head.FocalLength);
    GetDataHead(fp, "TYPPLATE", head.TYPPLATE);
    // Needs NAXIS1 and NAXIS2 to be read already, as the strip boxes start from the image size.
    CheckKMTN(fp, head.NAXIS1, head.NAXIS2, head.KMTN);
    GetDataHead(fp, "SHIFTX", head.SHIFTX);
    GetDataHead(fp, "SHIFTY", head.SHIFTY);
    ReadRecords(fp, head);
}

void lHeadCFITSIO_to_FitHead(fitsfile* fp, const THeaderKeys& keys, const TFiltersID& filters,
                             const std::string& defaultFilter, TFitHead& head) {
    SetHeadNil(head);
    // The system's own size keys win over the standard ones.
    GetDataHead(fp, "FWQVT", head.NAXIS1);
    GetDataHead(fp, "NAXIS1", head.NAXIS1);
    GetDataHead(fp, "FHQVT", head.NAXIS2);
    GetDataHead(fp, "NAXIS2", head.NAXIS2);
    for (const auto& k : keys.RA) GetRADataHead(fp, k, head.RA);
    for (const auto& k : keys.DE) GetDEDataHead(fp, k, head.DE);
    ReadList(fp, keys.PixelWidth, head.PixelWidth);
    ReadList(fp, keys.PixelHeight, head.PixelHeight);
    ReadList(fp, keys.FocalLength, head.FocalLength);

    // Assumed known until one of the coordinates turns out to be missing. A missing one is then
    // set to 0, so known is what tells it from a true 0. Longitude goes through the same parser as
    // latitude, not the one for right ascension.
    head.ObsSite.known = true;
    for (const auto& k : keys.Latitude) GetDEDataHead(fp, k, head.ObsSite.latitude);
    if (head.ObsSite.latitude == -100) {
        head.ObsSite.latitude = 0;
        head.ObsSite.known = false;
    }
    for (const auto& k : keys.Longitude) GetDEDataHead(fp, k, head.ObsSite.longitude);
    if (head.ObsSite.longitude == -100) {
        head.ObsSite.longitude = 0;
        head.ObsSite.known = false;
    }
    ReadList(fp, keys.Altitude, head.ObsSite.altitude);
    // A missing altitude becomes 0 without clearing known, which depends on latitude and longitude
    // alone.
    if (head.ObsSite.altitude == -1) head.ObsSite.altitude = 0;

    ReadList(fp, keys.Filter, head.Filter);
    ReadList(fp, keys.XBIN, head.XBIN);
    ReadList(fp, keys.YBIN, head.YBIN);
    ReadList(fp, keys.Observer, head.Observer);
    ReadList(fp, keys.Telescope, head.Telescope);
    ReadList(fp, keys.Instrument, head.Instrument);
    ReadList(fp, keys.ImageType, head.ImageType);
    ReadList(fp, keys.Temperature, head.Temperature);
    ReadList(fp, keys.Aperture, head.Aperture);

    // Both must start at their markers, or ReadDate and ReadTime would return without looking at a
    // key.
    int date = -1;
    double time = -1.0;
    // A FITS date with its time (DATE-OBS = 'YYYY-MM-DDThh:mm:ss') is the usual header;
    // without a time key its time would be lost and the instant made from -1.
    ReadObservationTime(fp, {keys.ObservationDate, keys.ObservationTime, keys.ExposureTime, true},
                        "ObservationDate keys", "ObservationTime keys", "ExposureTime keys", head, date, time);
    MidExposure(head, date, time);
    // Kept as the built-in reader keeps it: without it a DATE-OBS rebuilt from this
    // record would claim an exposure start at midnight (-1 says the time is unknown).
    head.StartDayFraction = time;

    // Must stay ahead of CleanTexts: there a missing filter becomes "R", and defaultFilter would
    // then have no chance to be used.
    pSetFiltrCat(filters, head.Filter, defaultFilter, head.FilterCat);

    GetDataHead(fp, "CRPIX1", head.CRPIX1);
    // CROTA1 and CROTA2 share one field; the second is used when the first is missing or holds the
    // marker value.
    GetDataHead(fp, "CROTA1", head.CROTA);
    GetDataHead(fp, "CRPIX2", head.CRPIX2);
    GetDataHead(fp, "CROTA2", head.CROTA);
    GetDataHead(fp, "CD1_1", head.CD1_1);
    GetDataHead(fp, "CD2_2", head.CD2_2);
    GetDataHead(fp, "CD1_2", head.CD1_2);
    GetDataHead(fp, "CD2_1", head.CD2_1);
    // CD1_1 was asked for above, so CDELT1 fills the field only if that key gave nothing.
    GetDataHead(fp, "CDELT1", head.CD1_1);
    GetDataHead(fp, "CDELT2", head.CD2_1);
    GetDataHead(fp, "LIMIT_M", head.LIMIT_M);
    GetDataHead(fp, "BZERO", head.BZERO);
    GetDataHead(fp, "BSCALE", head.BSCALE);
    GetDataHead(fp, "PPM1_1", head.PPM[0]);
    GetDataHead(fp, "PPM1_2", head.PPM[1]);

    GetDataHead(fp, "BITPIX", head.BITPIX);
    GetDataHead(fp, "SNAPSHOT", head.SNAPSHOT);
    GetDataHead(fp, "CREATOR", head.CREATOR);
    GetDataHead(fp, "ORIGIN", head.ORIGIN);
    GetDataHead(fp, "OBJECT", head.OBJECT);
    GetDataHead(fp, "Ametry", head.Ametry);
    GetDataHead(fp, "IC_POS", head.IC_POS);
    GetDataHead(fp, "TYPPLATE", head.TYPPLATE);
    GetDataHead(fp, "DirCPl", head.DirCPl);
    GetDataHead(fp, "ASTROCAT", head.ASTROCAT);
    GetDataHead(fp, "PHOTOCAT", head.PHOTOCAT);
    GetDataHead(fp, "QVTID", head.QVTID);
    GetDataHead(fp, "ORG_F_EX", head.ORG_F_EX);
    GetDataHead(fp, "RMS_RA_S", head.RMS_RA_S);
    GetDataHead(fp, "RMS_DE_S", head.RMS_DE_S);

    getapRADE(fp, head.CO1, head.CO2);
    head.CountCO = int32_t(head.CO1.size());
    TakeWcsPlate(fp, head);
    head.HeadBlob = lHeadBlob(fp);

    CleanTexts(head);

    if (head.FocalLength != -1) head.FocalLength = std::abs(head.FocalLength);
    if (head.ExposureTime == -1) head.ExposureTime = 0;
    // A missing binning is taken as 1 in this reader; the one with built-in keys leaves the marker
    // -1 in the record.
    if (head.XBIN == -1) head.XBIN = 1;
    if (head.YBIN == -1) head.YBIN = 1;
    if (head.PixelWidth > 1) head.PixelWidth /= 1000;
    if (head.PixelHeight > 1) head.PixelHeight /= 1000;

    CheckKMTN(fp, head.NAXIS1, head.NAXIS2, head.KMTN);
    // Done in this reader alone; the one with built-in keys does not fill Forms.
    CheckTFORMS(fp, head.Forms);
    ReadRecords(fp, head);
}

TFitHead lHeadInf(const std::string& path) {
    return ReadFile(path, [](fitsfile* fp, TFitHead& head) { lHeadCFITSIO_to_FitHead(fp, head); });
}

TFitHead lHeadInf(const std::string& path, const THeaderKeys& keys, const TFiltersID& filters,
                  const std::string& defaultFilter) {
    // Capturing by reference is sound because ReadFile calls the reader before it returns, while
    // the arguments still exist.
    return ReadFile(path, [&](fitsfile* fp, TFitHead& head) {
        lHeadCFITSIO_to_FitHead(fp, keys, filters, defaultFilter, head);
    });
}

TFitHead lHeadInf(const std::string& path, const TPorogs& settings) {
    return lHeadInf(path, settings.HeaderKeys, settings.FiltersID, settings.BasicSettings.Filter);
}

std::vector<TFitHead> lArrHeadInf(const std::vector<std::string>& paths) {
    std::vector<TFitHead> out;
    out.reserve(paths.size());
    // A file that can't be opened still gets its record, with Status set, so the result has one
    // entry per path in the same order and can be matched by index.
    for (const auto& p : paths) out.push_back(lHeadInf(p));
    return out;
}

std::vector<TFitHead> lArrHeadInf(const std::vector<std::string>& paths, const THeaderKeys& keys,
                                  const TFiltersID& filters, const std::string& defaultFilter) {
    std::vector<TFitHead> out;
    out.reserve(paths.size());
    // Keeps the same one-to-one order as the overload above; the keys, filters and default band
    // apply to the whole list.
    for (const auto& p : paths) out.push_back(lHeadInf(p, keys, filters, defaultFilter));
    return out;
}

}  // namespace vastrelUtils
