#pragma once
// Lenient number reading of the date, time and coordinate texts: strtod/strtol rules
// (leading blanks, a sign, as far as the text is a number, 0 otherwise), always with the
// C locale whatever locale the process has set.
#include <string>

namespace vastrelTimeText {

double ReadDouble(const std::string& text);
// Clamped to the int range.
int ReadInt(const std::string& text);

}  // namespace vastrelTimeText
