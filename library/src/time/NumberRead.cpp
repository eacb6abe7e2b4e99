/*
 * Turns text into numbers and splits it into pieces. Both number readers share one C locale, made
 * at first use, and fall back to the process locale when it could not be created.
 */
#include "NumberRead.h"

#include <climits>
#include <cstdlib>

#include <locale.h>

#include "vastrel/text/Text.h"

namespace vastrelTimeText {

namespace {

locale_t ClassicLocale() {
    // Made once and kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

double ReadDouble(const std::string& text) {
    locale_t loc = ClassicLocale();
    return loc ? strtod_l(text.c_str(), nullptr, loc) : std::strtod(text.c_str(), nullptr);
}

int ReadInt(const std::string& text) {
    locale_t loc = ClassicLocale();
    long v = loc ? strtol_l(text.c_str(), nullptr, 10, loc) : std::strtol(text.c_str(), nullptr, 10);
    // Clamps before narrowing: where long has 64 bits, 3000000000 does not fit an int and comes
    // back as INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::vector<std::string> Fields(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) return pieces;
    vastrelUtils::Pars9(text + separator, pieces, separator);
    return pieces;
}

}  // namespace vastrelTimeText
