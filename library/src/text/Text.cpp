#include "vastrel/text/Text.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <system_error>

#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils {
namespace {

const char* const kBlank = " \t\n\v\f\r";

// Streams of this library never see the process locale: numbers keep "." and no grouping.
std::ostringstream ClassicStream() {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    return os;
}

template <typename T>
std::string FormatField(const T& v, std::ios_base::fmtflags flags, int width) {
    std::ostringstream os = ClassicStream();
    // Only the adjustment counts; every other flag is ignored and the fill is a blank.
    os.setf(flags & std::ios_base::adjustfield, std::ios_base::adjustfield);
    os.fill(' ');
    os.width(width);
    os << v;
    return os.str();
}

// Whole decimal integer at the start of a field ("+" allowed, stops at the first
// non-digit). A field with no leading digit or too large for int32 is refused rather
// than read as some arbitrary number.
bool LeadingInt(const std::string& s, int32_t& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    if (b == e || *b < '0' || *b > '9') return false;
    auto [p, ec] = std::from_chars(b, e, out);
    (void)p;
    return ec == std::errc();
}

}  // namespace

std::string& myltrim(std::string& s) {
    const auto p = s.find_first_not_of(kBlank);
    if (p == std::string::npos) {
        s.clear();
    } else {
        s.erase(0, p);
    }
    return s;
}

std::string& myrtrim(std::string& s) {
    const auto p = s.find_last_not_of(kBlank);
    if (p == std::string::npos) {
        s.clear();
    } else {
        s.erase(p + 1);
    }
    return s;
}

std::string mytrim(std::string& s) {
    myrtrim(s);
    myltrim(s);
    return s;
}

std::string mytrim_r(std::string& s) {
    // Blanks stay: fixed-width records keep their trailing columns.
    const auto p = s.find_last_not_of("\n\r\t");
    if (p == std::string::npos) {
        s.clear();
    } else {
        s.erase(p + 1);
    }
    return s;
}

void DeleteSymbol(std::string& s, const std::string& set) {
    if (set.empty()) return;
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (set.find(c) == std::string::npos) out += c;
    }
    s.swap(out);
}

void DeleteLastSymbol(std::string& s, const std::string& set) {
    if (s.empty() || set.empty()) return;
    const auto p = s.find_last_of(set);
    if (p != std::string::npos) s.erase(p, 1);
}

std::string replace(std::string text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty() || pattern == replacement) return text;
    std::string::size_type pos = 0;
    while ((pos = text.find(pattern, pos)) != std::string::npos) {
        text.replace(pos, pattern.size(), replacement);
        pos += replacement.size();  // inserted text is never scanned again
    }
    return text;
}

std::string Format(const std::string& v, std::ios_base::fmtflags flags, int width) {
    return FormatField(v, flags, width);
}

std::string Format(const char* v, std::ios_base::fmtflags flags, int width) {
    return FormatField(std::string(v ? v : ""), flags, width);
}

std::string Format(int32_t v, std::ios_base::fmtflags flags, int width) { return FormatField(v, flags, width); }

std::string Format(uint64_t v, std::ios_base::fmtflags flags, int width) { return FormatField(v, flags, width); }

std::string Format(double v, std::ios_base::fmtflags flags, int width) {
    std::ostringstream os = ClassicStream();
    os.setf(flags & std::ios_base::adjustfield, std::ios_base::adjustfield);
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
    os.precision(6);
    os.fill(' ');
    os.width(width);
    os << v;
    return os.str();
}

std::string Str9(double value, int32_t n) {
    if (n < 0) n = 6;
    // to_chars with a precision rounds as "%.*f" does, and never consults a locale.
    // A double has at most 309 integral digits; the rest is sign, point and decimals.
    std::string buf(static_cast<size_t>(n) + 330, '\0');
    auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, n);
    if (ec != std::errc()) return std::string();
    buf.resize(static_cast<size_t>(p - buf.data()));
    return buf;
}

std::vector<std::string> split(const std::string& separator, const std::string& text, bool keepEmpty) {
    std::vector<std::string> out;
    if (separator.empty()) {
        // Every character is a piece; the empty pieces before the first and after the
        // last character show only when empty pieces are kept.
        if (keepEmpty) out.emplace_back();
        for (char c : text) out.emplace_back(1, c);
        if (keepEmpty && !text.empty()) out.emplace_back();
        return out;
    }
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (keepEmpty || !piece.empty()) out.push_back(piece);
        if (end == std::string::npos) break;
        start = end + separator.size();
    }
    return out;
}

void Pars9(std::string text, std::vector<std::string>& list, const std::string& separator) {
    if (text.empty()) return;  // the caller's list stays as it was
    list.clear();
    if (separator.empty()) {
        // Nothing to split at: the whole text is the one piece.
        list.push_back(text);
        return;
    }
    if (!(separator.size() == 1 && text.back() == separator[0])) text += separator;
    std::string::size_type start = 0;
    std::string::size_type pos;
    while ((pos = text.find(separator, start)) != std::string::npos) {
        list.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
}

std::string GetRazd(const std::string& text) {
    std::vector<std::string> byBlank;
    std::vector<std::string> byTab;
    Pars9(text, byBlank, " ");
    Pars9(text, byTab, "\t");
    return byTab.size() > byBlank.size() ? "\t" : " ";
}

void AddSlash(std::string& path, const std::string& separator) {
    if (path.empty()) return;
    if (separator.size() == 1 && path.back() == separator[0]) return;
    path += separator;
}

std::vector<TStrobe> ParsBadAreaFrame(std::string text, bool& ok) {
    ok = true;
    std::vector<std::string> rects;
    Pars9(text, rects, ")");
    if (rects.empty()) return {};

    std::vector<std::string> opens;
    Pars9(text, opens, "(");
    if (opens.size() != rects.size() + 1) {
        ok = false;
        return {};
    }

    std::vector<TStrobe> result(rects.size());
    auto fail = [&]() {
        ok = false;
        return std::vector<TStrobe>{};
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        std::vector<std::string> corners;
        Pars9(rects[i] + "-", corners, "-");
        if (corners.size() != 2) return fail();

        std::vector<std::string> first;
        Pars9(corners[0] + ";", first, ";");
        if (first.size() != 2) return fail();
        std::vector<std::string> lead;
        Pars9(first[0] + "(", lead, "(");
        if (lead.size() != 2) return fail();
        const std::string& x1 = lead[1];
        const std::string& y1 = first[1];
        if (!vastrelMath::IsNumber(x1) || !vastrelMath::IsNumber(y1)) return fail();
        if (!LeadingInt(x1, result[i].xmin) || !LeadingInt(y1, result[i].ymin)) return fail();

        std::vector<std::string> second;
        Pars9(corners[1] + ";", second, ";");
        if (second.size() != 2) return fail();
        if (!vastrelMath::IsNumber(second[0]) || !vastrelMath::IsNumber(second[1])) return fail();
        if (!LeadingInt(second[0], result[i].xmax) || !LeadingInt(second[1], result[i].ymax)) return fail();
    }
    return result;
}

std::string BoolToStr(bool v) { return v ? "true" : "false"; }

bool StrToBool(std::string s) { return s == "true"; }

std::string IntToStr(int v) {
    char buf[16];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, p);
}

std::string FloatToStr(double v) {
    // "%g" with six significant digits, as a default stream writes it, free of the locale.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    if (ec != std::errc()) return std::string();
    return std::string(buf, p);
}

namespace {
locale_t CLocale() {
    // Made once and kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
}  // namespace

double CStrToD(const std::string& text) {
    const locale_t loc = CLocale();
    return loc ? strtod_l(text.c_str(), nullptr, loc) : std::strtod(text.c_str(), nullptr);
}

int CStrToI(const std::string& text) {
    const locale_t loc = CLocale();
    const long v = loc ? strtol_l(text.c_str(), nullptr, 10, loc) : std::strtol(text.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

const char* Utf8toAnsi(const char* s) { return s; }

std::string DelForbiddenSymbols(std::string replacement, std::string text) {
    for (const char* c : {"*", "|", "'", "/", "\"", ":", ">", "<", "?"}) text = replace(text, c, replacement);
    return text;
}

}  // namespace vastrelUtils
