#include "vastrel/formats/Telegram.h"

#include <algorithm>
#include <cmath>

#include "MpcFields.h"
#include "SatListsText.h"
#include "TrackReading.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

std::string NoPoint(std::string s) { return replace(std::move(s), ".", ""); }

// The magnitude digits have room for 0.0 to 99.9 only.
std::string MagnitudeGroup(double m) {
    m = std::clamp(m, 0.0, 99.9);
    std::string s = Str9(m, 1);
    if (s.find('.') == 1) s = "0" + s;
    return "001" + NoPoint(s);
}

// A header field is one word: the reader tells the header line by its three fields, so
// a blank inside one (an originator "Sample Survey Observatory") or an empty one would
// hide the track. Blanks become "_", and an empty field "-".
std::string HeaderField(const std::string& text) {
    std::string field;
    for (char c : text) field += (c == ' ' || c == '\t') ? '_' : c;
    return field.empty() ? std::string("-") : field;
}

std::string MeasurementLine(const TRecLabelPervichka_File& b) {
    // A whole part of the fraction moves into the day; a fraction that is no number counts as 0.
    const double whole = std::isfinite(b.time) ? std::floor(b.time) : 0;
    const double fraction = std::isfinite(b.time) ? b.time - whole : 0;
    int day = b.date + static_cast<int>(std::clamp(whole, -1e6, 1e6));
    std::string time = DayToTimeMEA(fraction, 2, true);
    // Rounding up to midnight belongs to the next day.
    if (fraction > 0.5 && time == "00000000") ++day;
    return MJDToDateMEA(day) + " " + time + " " + NoPoint(vastrelFixedText::RAText(b.RA, 2, "")) + " " +
           NoPoint(DEToStr(b.DE, 2, "", true)) + " " + MagnitudeGroup(b.m);
}

// Reads the lines; on a bad line stops with fault and its number (from 1) set and keeps
// the open track in the result.
std::vector<TrackVtorichka> Read(const std::vector<std::string>& lines, std::string& fault, int& faultLine) {
    std::vector<TrackVtorichka> result;
    TrackVtorichka current;
    int state = 0;
    int number = 0;
    for (const auto& line : lines) {
        ++number;
        std::vector<std::string> f = vastrelSatText::Fields(line + " ", " ");
        if (f.size() == 3) {
            current.Header.Observatory = f[0];
            current.Header.Telescope = f[1];
            current.Header.ObjectName = f[2];
            current.Header.NORAD = f[2];
            state = 1;
        } else if (f.size() == 1) {
            if (f[0].empty()) continue;
            result.push_back(std::move(current));
            current = TrackVtorichka();
            state = 0;
        } else if (f.size() == 5 && state == 1) {
            const char* shortField = f[0].size() < 6   ? "date"
                                     : f[1].size() < 6 ? "time"
                                     : f[2].size() < 6 ? "right ascension"
                                     : f[3].size() < 7 ? "declination"
                                     : f[4].size() < 4 ? "magnitude"
                                                       : nullptr;
            if (shortField != nullptr || !trackreading::IsDateGroup(f[0])) {
                fault = shortField != nullptr ? std::string(shortField) + " too short: " + line
                                              : "date is no day of the calendar: " + line;
                faultLine = number;
                result.push_back(std::move(current));
                return result;
            }
            TRecLabelPervichka_File b;
            b.date = StrTELToDate(f[0]);
            b.time = StrTELToTime(f[1]);
            b.RA = pStrTelegrammaToRA(f[2]);
            b.DE = pStrTelegrammaToDE(f[3]);
            b.m = vastrelSatText::ReadDouble(f[4].substr(3, 3)) / 10;
            current.Blobs.push_back(b);
        }
    }
    return result;
}

}  // namespace

void sTelegramma(const std::string& path, const std::vector<TrackVtorichka>& tracks) {
    if (tracks.empty()) return;
    std::vector<std::string> lines;
    for (const auto& t : tracks) {
        lines.push_back(HeaderField(t.Header.Observatory) + " " + HeaderField(t.Header.Telescope) + " " +
                        HeaderField(t.Header.ObjectName));
        for (const auto& b : t.Blobs) lines.push_back(MeasurementLine(b));
        lines.push_back("END");
        lines.push_back("");
    }
    Write(path, lines);
}

std::vector<TrackVtorichka> lTelegramma(const std::vector<std::string>& lines, TFuncRes& result) {
    return trackreading::Read(Read, lines, "", result);
}

std::vector<TrackVtorichka> lTelegramma(const std::string& path, TFuncRes& result) {
    return trackreading::Read(Read, ReadFromFile(path), path, result);
}

std::vector<TrackVtorichka> lTelegramma(const std::vector<std::string>& lines) {
    return trackreading::ReadOrThrow(Read, lines, "");
}

std::vector<TrackVtorichka> lTelegramma(const std::string& path) {
    return trackreading::ReadOrThrow(Read, ReadFromFile(path), path);
}

}  // namespace vastrelUtils
