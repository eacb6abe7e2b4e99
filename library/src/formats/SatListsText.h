#pragma once
// Helpers shared by the satellite report readers and writers (and the variable-star lists):
// number reading with the strtod/strtol rules under the C locale, splitting, and the epoch
// texts of the TDM.
#include <string>
#include <vector>

namespace vastrelSatText {

// Leading blanks, a sign and as much of the text as is a number; 0 when none.
double ReadDouble(const std::string& text);
// strtod itself under the C locale: hexadecimal, "inf" and "nan" too, and a value out of
// range gives what strtod gives.
double StrtodC(const std::string& text);
// Same for a decimal integer, clamped to the int range.
int ReadInt(const std::string& text);

// Pieces of the text at every separator, empty pieces kept; an empty text gives none.
std::vector<std::string> Fields(const std::string& text, const std::string& separator);
// Pieces at single blanks with the empty ones dropped.
std::vector<std::string> Words(const std::string& text);

// "YYYY-MM-DDThh:mm:ss.sssss"; an instant that rounds up to midnight carries into the date,
// and whole days of a fraction outside 0..1 move into the date.
std::string TdmEpoch(int day, double fraction);
// The epoch split at "T" into the day ("-" date) and the fraction (":" time); day 0 and
// fraction -1 when a part is missing or malformed.
void ReadTdmEpoch(const std::string& epoch, int& day, double& fraction);
// True when the epoch holds a date part and a time part.
bool IsTdmEpoch(const std::string& epoch);
// The same, read strictly: false and why (naming the epoch) when it is no date and time
// of the calendar and the clock.
bool ReadTdmEpoch(const std::string& epoch, int& day, double& fraction, std::string& why);
// The whole text (blanks around it allowed) as a finite decimal number; false otherwise.
bool ReadFiniteNumber(const std::string& text, double& value);
// Current UTC time as "YYYY-MM-DDThh:mm:ss".
std::string UtcNow();

}  // namespace vastrelSatText
