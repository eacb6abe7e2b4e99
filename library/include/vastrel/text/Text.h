#pragma once
// Text trimming, splitting, number texts and value text conversions.
// Texts are byte strings; number texts always use "." and never depend on the locale.
#include <cstdint>
#include <ios>
#include <string>
#include <vector>

// A pixel rectangle.
struct TStrobe {
    int32_t xmin = 0;
    int32_t ymin = 0;
    int32_t xmax = 0;
    int32_t ymax = 0;
    bool operator==(const TStrobe&) const = default;
};

namespace vastrelUtils {

std::string& myltrim(std::string& s);
std::string& myrtrim(std::string& s);
std::string mytrim(std::string& s);
std::string mytrim_r(std::string& s);
void DeleteSymbol(std::string& s, const std::string& set);
void DeleteLastSymbol(std::string& s, const std::string& set);
std::string replace(std::string text, const std::string& pattern, const std::string& replacement);

std::string Format(const std::string& v, std::ios_base::fmtflags flags, int width);
std::string Format(const char* v, std::ios_base::fmtflags flags, int width);
std::string Format(int32_t v, std::ios_base::fmtflags flags, int width);
std::string Format(uint64_t v, std::ios_base::fmtflags flags, int width);
std::string Format(double v, std::ios_base::fmtflags flags, int width);

// Fixed-point text with n decimals ("%.*f"; a negative n gives six).
std::string Str9(double value, int32_t n);

std::vector<std::string> split(const std::string& separator, const std::string& text, bool keepEmpty);
void Pars9(std::string text, std::vector<std::string>& list, const std::string& separator);
std::string GetRazd(const std::string& text);
void AddSlash(std::string& path, const std::string& separator);
std::vector<TStrobe> ParsBadAreaFrame(std::string text, bool& ok);

std::string BoolToStr(bool v);
bool StrToBool(std::string s);
std::string IntToStr(int v);
// General notation with 6 significant digits ("%g").
std::string FloatToStr(double v);
// The C library's strtod and strtol (base 10) of the text under the C locale, whatever
// locale the process has set: leading white space, a sign and as much of the text as is
// a number; 0 when there is none. The integer is clamped to the int range.
double CStrToD(const std::string& text);
int CStrToI(const std::string& text);
const char* Utf8toAnsi(const char* s);
std::string DelForbiddenSymbols(std::string replacement, std::string text);

}  // namespace vastrelUtils
