#pragma once
// Lenient number reading of the date, time and coordinate texts: strtod/strtol rules
// (leading blanks, a sign, as far as the text is a number, 0 otherwise), always with the
// C locale whatever locale the process has set.
#include <string>
#include <vector>

namespace vastrelTimeText {

double ReadDouble(const std::string& text);
// Clamped to the int range.
int ReadInt(const std::string& text);

// The pieces of the text with the separator appended (a one-character separator that
// already ends the text is not doubled); none for an empty separator.
std::vector<std::string> Fields(const std::string& text, const std::string& separator);

}  // namespace vastrelTimeText
