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

// The measurement of a line's five groups; false and why when a group is none.
bool ReadMeasurement(const std::vector<std::string>& f, TRecLabelPervichka_File& b, std::string& why) {
    const std::string& mag = f[4];
    if (!ReadDateGroup(f[0], b.date, why) || !ReadTimeGroup(f[1], b.time, why) || !ReadTelegramRA(f[2], b.RA, why) ||
        !ReadTelegramDE(f[3], b.DE, why))
        return false;
    if (mag.size() != 6 || mag.find_first_not_of("0123456789") != std::string::npos) {
        why = "magnitude group '" + mag + "' is not six digits";
        return false;
    }
    b.m = vastrelSatText::ReadDouble(mag.substr(3, 3)) / 10;
    return true;
}

// Reads the lines; on a bad line stops with fault and its number (from 1) set and keeps
// the tracks closed before it in the result.
std::vector<TrackVtorichka> Read(const std::vector<std::string>& lines, std::string& fault, int& faultLine) {
    std::vector<TrackVtorichka> result;
    TrackVtorichka current;
    int state = 0;
    int number = 0;
    // The line of the open track's header (0: none): lines that end inside it were cut.
    int open = 0;
    const auto stop = [&](const std::string& why) {
        fault = why;
        faultLine = number;
        result.push_back(std::move(current));
        return result;
    };
    for (const auto& line : lines) {
        ++number;
        std::vector<std::string> f = vastrelSatText::Fields(line + " ", " ");
        if (f.size() == 3) {
            current.Header.Observatory = f[0];
            current.Header.Telescope = f[1];
            current.Header.ObjectName = f[2];
            current.Header.NORAD = f[2];
            state = 1;
            if (open == 0) open = number;
        } else if (f.size() == 1) {
            if (f[0].empty()) continue;
            result.push_back(std::move(current));
            current = TrackVtorichka();
            state = 0;
            open = 0;
        } else if (f.size() == 5 && state == 1) {
            TRecLabelPervichka_File b;
            std::string why;
            if (!ReadMeasurement(f, b, why)) return stop(why + ": " + line);
            current.Blobs.push_back(b);
        } else if (state == 1) {
            // Inside a track every line is a measurement: one of other groups was cut or garbled.
            return stop("not a measurement of five groups: " + line);
        }
    }
    if (open != 0) return stop("the track of line " + std::to_string(open) + " has no END line: the file was cut");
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
