/*
 * Text helpers for messages, dates and identifiers. The date parser walks one position through the
 * text: ReadNumber and Expect move it only past what they accept, so optional parts can be tried
 * in turn. TrimText defines what counts as blank at the ends for the other functions here.
 */
#include <cxxabi.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

std::string ExceptionClassName(const std::exception& error) {
    if (const auto* own = dynamic_cast<const EWulError*>(&error)) return own->ClassName();
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    // The demangler allocates with malloc, so free must release the result; after a failure it is
    // null, which free accepts.
    std::free(demangled);
    return name;
}

namespace {

// Without the cast, bytes from 0x80 up, as in UTF-8 letters, would be negative where char is
// signed and count as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads 1 to maxDigits decimal digits at pos.
std::optional<int> ReadNumber(const std::string& text, size_t& pos, size_t maxDigits) {
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // No digit at all is a failure, which keeps it apart from a real 0.
    if (pos == start) return std::nullopt;
    return value;
}

bool Expect(const std::string& text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

// Accepts a date, optionally followed by hours and minutes, then seconds, then a fraction, as in
// "2024-3-5 7:08:09.5". Capital letters at the end, such as "UTC", are cut off and do not shift
// the time. Any other shape returns defaultValue.
TWulDateTime ParseProductDate(const std::string& text, TWulDateTime defaultValue) {
    using namespace std::chrono;
    std::string t = TrimText(text);
    while (!t.empty() && t.back() >= 'A' && t.back() <= 'Z') t.pop_back();
    t = TrimText(t);

    size_t pos = 0;
    auto y = ReadNumber(t, pos, 4);
    if (!y || !Expect(t, pos, '-')) return defaultValue;
    auto m = ReadNumber(t, pos, 2);
    if (!m || !Expect(t, pos, '-')) return defaultValue;
    auto d = ReadNumber(t, pos, 2);
    if (!d) return defaultValue;
    year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // ok() knows month lengths and leap years, so 2023-02-29 gives the default.
    if (*y < 1 || !date.ok()) return defaultValue;

    int hh = 0, nn = 0, ss = 0, zzz = 0;
    if (pos < t.size()) {
        if (!Expect(t, pos, ' ')) return defaultValue;
        while (pos < t.size() && t[pos] == ' ') ++pos;
        auto h = ReadNumber(t, pos, 2);
        if (!h || !Expect(t, pos, ':')) return defaultValue;
        auto n = ReadNumber(t, pos, 2);
        if (!n) return defaultValue;
        hh = *h;
        nn = *n;
        if (Expect(t, pos, ':')) {
            auto s = ReadNumber(t, pos, 2);
            if (!s) return defaultValue;
            ss = *s;
            if (Expect(t, pos, '.')) {
                size_t start = pos;
                auto z = ReadNumber(t, pos, 3);
                if (!z) return defaultValue;
                zzz = *z;
                // Scales the fraction by the digits read: ".5" reads 5 and becomes 500 ms, ".05"
                // also reads 5 but becomes 50 ms.
                for (size_t i = pos - start; i < 3; ++i) zzz *= 10;
            }
        }
        // Text left over rejects the whole value, including a fourth digit of the fraction.
        if (pos != t.size() || hh > 23 || nn > 59 || ss > 59) return defaultValue;
    }
    return local_days{date} + hours{hh} + minutes{nn} + seconds{ss} + milliseconds{zzz};
}

std::string TrimText(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Blank text gives an empty result without the prefix, so callers can append it unconditionally.
std::string PrefixedText(const std::string& text, const std::string& prefix) {
    std::string t = TrimText(text);
    return t.empty() ? std::string() : prefix + t;
}

std::string DetailsText(const std::string& details) {
    std::string t = TrimText(details);
    if (t.empty()) return {};
    std::string out = "\n \nDetails:\n> ";
    for (size_t i = 0; i < t.size(); ++i) {
        // Details come from other programs' output: CR LF and a lone CR break lines too.
        if (t[i] == '\r' || t[i] == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise add an empty quoted line.
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            out += "\n> ";
        } else {
            out += t[i];
        }
    }
    return out;
}

std::string NewGuidText() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw EWulSysUtils("GUID generation failed");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15]);
    return text;
}

}  // namespace wul
