#pragma once
// Number reading of the task and settings readers, free of the process locale.
#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <tinyxml.h>

namespace vastrelUtils::taskread {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// As strtol stored into 32 bits: blanks, an optional sign, the digits up to the first
// other character; 0 without digits.
inline int32_t cInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + static_cast<uint64_t>(s[i] - '0');
    if (neg) v = 0u - v;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// As strtod: the longest number at the start after blanks; 0 without one.
inline double cReal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] == '+' || s[i] == '-') return 0.0;
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // Infinity or an underflow as the C conversion gives them, under the C locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string num(s.data() + i, ptr);
        v = strtod_l(num.c_str(), nullptr, cLocale);
    }
    return neg ? -v : v;
}

enum class IntRead { Ok, NoDigits, OutOfRange };

// Blanks, an optional sign, then at least one digit; characters after the digits are
// ignored ("12.7" gives 12). The value must fit 32 bits.
inline IntRead leadingInt32(std::string_view s, int32_t& out) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    // One sign only: after "+" from_chars would still take a "-".
    if (i < s.size() && s[i] == '+') {
        ++i;
        if (i < s.size() && s[i] == '-') return IntRead::NoDigits;
    }
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    (void)ptr;
    if (ec == std::errc::invalid_argument) return IntRead::NoDigits;
    if (ec == std::errc::result_out_of_range || v < INT32_MIN || v > INT32_MAX) return IntRead::OutOfRange;
    out = static_cast<int32_t>(v);
    return IntRead::Ok;
}

// A whole 32-bit integer: optional blanks around an optional sign and digits, nothing else.
inline std::optional<int32_t> wholeInt32(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    // One sign only: after "+" from_chars would still take a "-".
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Loop over the child elements of `parent` named `name`, in document order.
inline TiXmlElement* firstChild(TiXmlElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}
inline TiXmlElement* nextSibling(TiXmlElement* el, const char* name) { return el->NextSiblingElement(name); }

}  // namespace vastrelUtils::taskread
