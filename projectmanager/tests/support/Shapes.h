#pragma once
// Text shapes for tests (std::regex trips GCC 12's warnings in sanitizer builds).
#include <string>

namespace pmtest {

// True when text has the shape: '#' stands for a decimal digit, 'H' for a capital
// hexadecimal digit, any other character for itself.
inline bool HasShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        if (shape[i] == '#') {
            if (!digit) return false;
        } else if (shape[i] == 'H') {
            if (!digit && !(c >= 'A' && c <= 'F')) return false;
        } else if (shape[i] != c) {
            return false;
        }
    }
    return true;
}

// The time stamp of a log line, "yyyy-mm-ddThh:nn:ss.zzz".
inline const std::string LogTimeShape = "####-##-##T##:##:##.###";

}  // namespace pmtest
