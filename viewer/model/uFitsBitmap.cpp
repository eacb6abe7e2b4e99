// TFitsBitmap: opening a FITS image (its first, plain or tile-compressed), its header keys
// and its pixels.
#include "uFitsBitmap.h"

#include <fitsio.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsOpen.h"

namespace {

std::string StatusText(int status) {
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status, text);
    return text;
}

[[noreturn]] void Fail(const std::string& what, int status, const std::string& path) {
    throw EFitsError(what + " (CFITSIO " + std::to_string(status) + ": " + StatusText(status) + "):\n" + path);
}

// A FITS file open at its first image, plain or tile-compressed, closed when the object
// goes. Every header is checked before CFITSIO reads it, and the file must hold the data
// the image's header declares.
class FitsFile {
public:
    explicit FitsFile(const std::string& path) {
        int status = 0;
        if (vastrelUtils::FitsOpenDisk(&fp_, path, READONLY, &status)) {
            fp_ = nullptr;
            Fail("Unable to open the FITS file", status, path);
        }
        if (vastrelUtils::FitsMoveToFirstImage(fp_, &status)) {
            if (status == END_OF_FILE) Refuse("The FITS file holds no plain two-dimensional image:\n" + path);
            if (status == ARRAY_TOO_BIG)
                Refuse("The FITS file holds less image data than its header declares:\n" + path);
            Refuse("Unable to read the FITS file (CFITSIO " + std::to_string(status) + ": " + StatusText(status) +
                   "):\n" + path);
        }
        if (vastrelUtils::FitsCheckImageData(fp_, &status))
            Refuse("The FITS file holds less image data than its header declares:\n" + path);
    }
    // Uses a status of its own and drops it, as a destructor has no one to report a failed close
    // to.
    ~FitsFile() {
        int status = 0;
        if (fp_) fits_close_file(fp_, &status);
    }
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;
    fitsfile* get() const { return fp_; }

private:
    // A constructor that throws gets no destructor call, so the file is closed here before the
    // throw.
    [[noreturn]] void Refuse(const std::string& message) {
        int status = 0;
        fits_close_file(fp_, &status);
        fp_ = nullptr;
        throw EFitsError(message);
    }
    fitsfile* fp_ = nullptr;
};

// A FITS keyword fills the first 8 columns, padded with blanks, so a key longer than 8 characters
// never matches.
std::string KeywordOf(const std::string& card) {
    std::string name = card.substr(0, std::min<std::size_t>(8, card.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "hh:mm:ss[.s...]" into a day fraction.
bool ParseTime(const std::string& s, double& dayFraction) {
    // The length test comes first, as it makes the two colon positions valid.
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
    const std::string hh = s.substr(0, 2), mm = s.substr(3, 2), ss = s.substr(6);
    if (!AllDigits(hh) || !AllDigits(mm) || ss.size() < 2 || !AllDigits(ss.substr(0, 2))) return false;
    if (ss.size() > 2 && (ss[2] != '.' || (ss.size() > 3 && !AllDigits(ss.substr(3))))) return false;
    const int h = std::stoi(hh), m = std::stoi(mm);
    const double sec = StrToFloatDot(ss);
    if (h > 23 || m > 59 || sec >= 60) return false;
    // 06:00:00 gives 21600 / 86400 = 0.25; a leap second written as 60 was refused above.
    dayFraction = ((h * 60 + m) * 60 + sec) / 86400.0;
    return true;
}

// "YYYY-MM-DD", or the old "DD/MM/YY" of the twentieth century.
bool ParseDate(const std::string& s, TKezDateTime& date) {
    int y = 0, m = 0, d = 0;
    if (s.size() == 10 && s[4] == '-' && s[7] == '-' && AllDigits(s.substr(0, 4)) && AllDigits(s.substr(5, 2)) &&
        AllDigits(s.substr(8, 2))) {
        y = std::stoi(s.substr(0, 4));
        m = std::stoi(s.substr(5, 2));
        d = std::stoi(s.substr(8, 2));
    } else if (s.size() == 8 && s[2] == '/' && s[5] == '/' && AllDigits(s.substr(0, 2)) &&
               AllDigits(s.substr(3, 2)) && AllDigits(s.substr(6, 2))) {
        d = std::stoi(s.substr(0, 2));
        m = std::stoi(s.substr(3, 2));
        y = 1900 + std::stoi(s.substr(6, 2));
    } else {
        return false;
    }
    // The digit tests alone would let 2023-02-30 through.
    if (!IsValidDate(y, m, d)) return false;
    date = EncodeDate(y, m, d);
    return true;
}

// "h m s" or "h:m:s" (three numbers, the first whole), or one number.
bool ParseSexagesimal(const std::string& text, double& units, bool& negative, bool& sexagesimal) {
    std::string t = TrimText(text);
    // The sign is taken from the text, because in -00:30:00 the first number is zero and cannot
    // carry it: fabs gives 0, the sum is 0.5 and the result -0.5.
    negative = !t.empty() && t[0] == '-';
    std::vector<std::string> parts;
    std::string part;
    for (char c : t) {
        if (c == ' ' || c == ':') {
            // Runs of separators count as one, since empty parts are dropped.
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    try {
        if (parts.size() == 1) {
            sexagesimal = false;
            units = StrToFloatDot(parts[0]);
            return std::isfinite(units);
        }
        if (parts.size() != 3) return false;
        sexagesimal = true;
        const double a = std::fabs(StrToFloatDot(parts[0]));
        const double m = StrToFloatDot(parts[1]), s = StrToFloatDot(parts[2]);
        if (m < 0 || m >= 60 || s < 0 || s >= 60 || a != std::floor(a)) return false;
        // 12 30 45 gives 12 + 0.5 + 0.0125 = 12.5125.
        units = a + m / 60 + s / 3600;
        if (negative) units = -units;
        return true;
    } catch (const EConvertError&) {
        // Text that is no number is an ordinary refusal here, not an error for the caller.
        return false;
    }
}

}  // namespace

TFitsBitmap::TFitsBitmap() : palette_(DefaultFitsPalette()) {}

TFitsBitmap::~TFitsBitmap() = default;

// Members change only after every check has passed, so a file that is refused leaves the one
// opened before in place. The file is closed again on return; PixelValue and LoadPixels reopen it
// by name.
void TFitsBitmap::Open(const std::string& fileName) {
    FitsFile file(fileName);
    int status = 0, bitpix = 0, naxis = 0;
    long naxes[9] = {0, 0, 1, 1, 1, 1, 1, 1, 1};
    fits_get_img_param(file.get(), 9, &bitpix, &naxis, naxes, &status);
    if (status) Fail("Unable to read the FITS image", status, fileName);
    bool plain = naxis >= 2 && naxes[0] > 0 && naxes[1] > 0 && naxes[0] <= std::numeric_limits<int32_t>::max() &&
                 naxes[1] <= std::numeric_limits<int32_t>::max();
    // Further axes may exist if their length is 1: 1024 x 1024 x 1 passes, 1024 x 1024 x 3 does
    // not.
    for (int i = 2; i < naxis && i < 9; ++i) plain = plain && naxes[i] == 1;
    if (!plain) throw EFitsError("The FITS file holds no plain two-dimensional image:\n" + fileName);
    std::vector<std::string> cards;
    if (vastrelUtils::FitsImageHeaderCards(file.get(), cards, &status))
        Fail("Unable to read the FITS header", status, fileName);
    fileName_ = fileName;
    width_ = static_cast<int32_t>(naxes[0]);
    height_ = static_cast<int32_t>(naxes[1]);
    cards_ = std::move(cards);
    // Pixels and histogram belong to the former image; LoadPixels fills the buffer only when it is
    // empty.
    pixels_.clear();
    histogram_ = TFitsHistogram{};
}

// Only the wanted key is put in upper case, and the first of several cards with the same keyword
// counts.
int TFitsBitmap::CardIndex(const std::string& key) const {
    const std::string wanted = UpperCaseAscii(key);
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (KeywordOf(cards_[i]) == wanted) return static_cast<int>(i);
    return -1;
}

bool TFitsBitmap::HasKey(const std::string& key) const { return CardIndex(key) >= 0; }

bool TFitsBitmap::ReadKeyValue(const std::string& key, std::string& value) const {
    const int i = CardIndex(key);
    if (i < 0) return false;
    char card[FLEN_CARD] = "", text[FLEN_VALUE] = "", comment[FLEN_COMMENT] = "";
    // copy adds no end mark, but the buffer is zeroed and its last byte is left alone, so the text
    // stays terminated.
    cards_[static_cast<std::size_t>(i)].copy(card, FLEN_CARD - 1);
    int status = 0;
    // A string value comes back still in its quotes, which ReadKeyText takes off.
    fits_parse_value(card, text, comment, &status);
    if (status) return false;
    value = text;
    return true;
}

bool TFitsBitmap::ReadKeyText(const std::string& key, std::string& value) const {
    std::string raw;
    if (!ReadKeyValue(key, raw)) return false;
    raw = TrimText(raw);
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
        std::string text;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            text += raw[i];
            // FITS writes a quote inside a string as two: 'it''s' becomes it's.
            if (raw[i] == '\'' && raw[i + 1] == '\'') ++i;
        }
        raw = text;
    }
    value = TrimText(raw);
    return true;
}

bool TFitsBitmap::ReadKeyNumber(const std::string& key, double& value) const {
    std::string raw;
    double v = 0;
    if (!ReadKeyValue(key, raw) || !vastrelUtils::HeadTextToNumber(raw, v)) return false;
    value = v;
    return true;
}

bool TFitsBitmap::ReadKeyInteger(const std::string& key, int32_t& value) const {
    double v = 0;
    // 30.0 passes and 30.5 does not. NaN fails the trunc comparison, and the range is tested
    // before the cast, which would be undefined outside it.
    if (!ReadKeyNumber(key, v) || v != std::trunc(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Text after the date must parse in full: 2020-01-02T03:04:05Z fails the time, then also the date
// and time tests on the whole text, and gives fdkNone. value is written only on success; with
// fdkTime it is a bare day fraction.
TFitsDateKind TFitsBitmap::ReadKeyDateTime(const std::string& key, TKezDateTime& value) const {
    std::string text;
    if (!ReadKeyText(key, text)) return fdkNone;
    TKezDateTime date = 0;
    double time = 0;
    // Some camera programs write a blank for the T.
    if (text.size() > 10 && (text[10] == 'T' || text[10] == 't' || text[10] == ' ') && ParseDate(text.substr(0, 10), date) &&
        ParseTime(text.substr(11), time)) {
        value = date + time;
        return fdkDateTime;
    }
    if (ParseDate(text, date)) {
        value = date;
        return fdkDate;
    }
    if (ParseTime(text, time)) {
        value = time;
        return fdkTime;
    }
    return fdkNone;
}

bool TFitsBitmap::ReadKeyRa(const std::string& key, double& degrees) const {
    std::string text;
    double units = 0;
    bool negative = false, sexagesimal = false;
    if (!ReadKeyText(key, text) || !ParseSexagesimal(text, units, negative, sexagesimal)) return false;
    // Three parts are hours, at 15 degrees each, so 12 30 45 is 187.6875; a single number is
    // already in degrees.
    const double v = sexagesimal ? units * 15 : units;
    // A minus sign is refused even before a zero, and 360 itself is out.
    if (negative || v < 0 || v >= 360) return false;
    degrees = v;
    return true;
}

bool TFitsBitmap::ReadKeyDec(const std::string& key, double& degrees) const {
    std::string text;
    double units = 0;
    bool negative = false, sexagesimal = false;
    if (!ReadKeyText(key, text) || !ParseSexagesimal(text, units, negative, sexagesimal)) return false;
    // Degrees in either form, so no factor is needed, and both poles are included.
    if (units < -90 || units > 90) return false;
    degrees = units;
    return true;
}

double TFitsBitmap::PixelValue(int32_t x, int32_t y) const {
    // Outside the image the answer is NaN, the same as for an undefined pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::numeric_limits<double>::quiet_NaN();
    // Opened anew for each call, so single pixels can be read without LoadPixels.
    FitsFile file(fileName_);
    // FITS counts pixels from 1, so (0, 0) here is (1, 1) there; the further axes, if present, are
    // at their only position.
    long first[9] = {x + 1L, y + 1L, 1, 1, 1, 1, 1, 1, 1};
    double nan = std::numeric_limits<double>::quiet_NaN(), value = 0;
    int anyNull = 0, status = 0;
    if (fits_read_pix(file.get(), TDOUBLE, first, 1, &nan, &value, &anyNull, &status))
        Fail("Unable to read the FITS image", status, fileName_);
    return value;
}

void TFitsBitmap::LoadPixels() {
    if (!pixels_.empty() || width_ <= 0 || height_ <= 0) return;
    FitsFile file(fileName_);
    // Read into a local buffer, so a failed read leaves pixels_ empty and a later call tries
    // again. The first axis runs fastest: pixel (x, y) is at y * width_ + x.
    std::vector<float> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    float nan = std::numeric_limits<float>::quiet_NaN();
    int anyNull = 0, status = 0;
    if (fits_read_img(file.get(), TFLOAT, 1, static_cast<LONGLONG>(pixels.size()), &nan, pixels.data(), &anyNull,
                      &status))
        Fail("Unable to read the FITS image", status, fileName_);
    pixels_ = std::move(pixels);
}

// clear would keep the memory; the swap with an empty vector hands it back.
void TFitsBitmap::ReleasePixels() { std::vector<float>().swap(pixels_); }

void TFitsBitmap::ClearBuffers() { ReleasePixels(); }
