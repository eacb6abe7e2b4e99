#pragma once
// Sexagesimal texts of right ascension and declination. Angles are degrees at every
// interface; right ascension texts are in hours. -100 marks an unknown coordinate.
#include <cstdint>
#include <string>

namespace vastrelUtils {

std::string RAToStr(double ra, int32_t decimals, const std::string& separator, bool withSeconds);
std::string DEToStr(double de, int32_t decimals, const std::string& separator, bool withSeconds);

double StrRAToDecimal(const std::string& text);
// Three fields separated by blanks or colons, or "sdd.mm.ss.ss" (four point-separated
// pieces, the last the decimals of the seconds); otherwise the text as degrees.
double StrDEToDecimal(const std::string& text);
double StrToRA(const std::string& hours, const std::string& minutes, const std::string& seconds);
double StrToDE(const std::string& degrees, const std::string& minutes, const std::string& seconds);

// Digit-only telegram forms; too short a text throws std::out_of_range.
double pStrTelegrammaToRA(const std::string& text);
double pStrTelegrammaToDE(const std::string& text);
// The same groups read strictly, for files from outside: HHMMSS[decimals] within 0h to
// 24h, and a sign with DDMMSS[decimals] within 90 degrees, minutes and seconds below 60;
// false and why otherwise.
bool ReadTelegramRA(const std::string& group, double& degrees, std::string& why);
bool ReadTelegramDE(const std::string& group, double& degrees, std::string& why);

}  // namespace vastrelUtils
