#include "vastrel/formats/Mea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// hhmmss and thousandths of the second, cut rather than rounded. A tenth of a microsecond
// is allowed for the day fraction's binary form, so that 1.25 s is not cut to 1.249 s.
// The fraction is within the day (see DayAndFraction).
std::string TimeGroup(double fraction) {
    const long long ms =
        std::min(static_cast<long long>(std::floor(fraction * 86400000.0 + 1e-4)), 86400000LL - 1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld%02lld%02lld%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return buf;
}

// A whole part of the fraction moves into the day, so the time group stays a time of day;
// a fraction that is no number counts as 0.
void DayAndFraction(const TRecLabelPervichka_File& b, int& day, double& fraction) {
    const double whole = std::isfinite(b.time) ? std::floor(b.time) : 0;
    fraction = std::isfinite(b.time) ? b.time - whole : 0;
    day = b.date + static_cast<int>(std::clamp(whole, -1e6, 1e6));
}

// Everything of a measurement line up to and including "001 ".
std::string LineStart(const std::string& name, const TRecLabelPervichka_File& b) {
    std::string line = name;
    if (line.size() < 7) line.append(7 - line.size(), ' ');
    int day = 0;
    double fraction = 0;
    DayAndFraction(b, day, fraction);
    return line + " " + MJDToDateMEA(day) + " " + TimeGroup(fraction) + "0 " +
           NoPoint(vastrelFixedText::RAText(b.RA, 4, "")) + " " + NoPoint(DEToStr(b.DE, 4, "", true)) + " 001 ";
}

std::string PlainMagnitude(double m) {
    std::string s = Str9(std::fabs(m), 2);
    if (s.find('.') == 1) s = "0" + s;
    return (m < 0 ? "-" : "") + s;
}

void Save(const std::string& path, const std::vector<TrackVtorichka>& tracks, bool withTle) {
    if (tracks.empty()) return;
    std::vector<std::string> lines;
    std::string head = tracks.front().Header.Telescope + " 2000.0 UTC";
    if (withTle) head += "\tMJD\tRAmea\tDEmea\tRAtle\tDEtle\tresRA\tresDE";
    lines.push_back(head);
    for (const auto& t : tracks) {
        for (std::size_t i = 0; i < t.Blobs.size(); ++i) {
            const auto& b = t.Blobs[i];
            std::string line = LineStart(t.Header.ObjectName, b);
            if (!withTle) {
                lines.push_back(line + PlainMagnitude(b.m));
                continue;
            }
            line += Str9(b.m, 2);
            if (i < t.MPCData.size()) {
                const double raTle = t.MPCData[i].V2;
                const double deTle = t.MPCData[i].V3;
                for (double v : {b.date + b.time, b.RA, b.DE, raTle, deTle, (b.RA - raTle) * 3600,
                                 (b.DE - deTle) * 3600}) {
                    line += "\t" + Str9(v, 7);
                }
            }
            lines.push_back(line);
        }
    }
    Write(path, lines);
}

// The measurement of a line's seven fields; false and why when a field is none.
bool ReadMeasurement(const std::vector<std::string>& f, TRecLabelPervichka_File& b, std::string& why) {
    if (!ReadDateGroup(f[1], b.date, why) || !ReadTimeGroup(f[2], b.time, why) || !ReadTelegramRA(f[3], b.RA, why) ||
        !ReadTelegramDE(f[4], b.DE, why))
        return false;
    // The comparison report's columns follow the magnitude after a TAB.
    const std::string magnitude = f[6].substr(0, f[6].find('\t'));
    if (!vastrelSatText::ReadFiniteNumber(magnitude, b.m)) {
        why = "magnitude '" + magnitude + "' is no number";
        return false;
    }
    return true;
}

std::vector<TrackVtorichka> Read(const std::vector<std::string>& lines, const std::string& originator,
                                 std::string& fault, int& faultLine) {
    std::vector<TrackVtorichka> result;
    if (lines.empty()) return result;
    const std::string telescope = vastrelSatText::Fields(lines[0] + " ", " ").front();
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::vector<std::string> f = vastrelSatText::Words(lines[n]);
        if (f.empty()) continue;
        TRecLabelPervichka_File b;
        std::string why;
        // Every line after the header is a measurement: one of other fields was cut or garbled.
        if (f.size() != 7) why = "not a measurement of seven fields";
        if (why.empty()) ReadMeasurement(f, b, why);
        if (!why.empty()) {
            fault = why + ": " + lines[n];
            faultLine = static_cast<int>(n) + 1;
            return result;
        }
        TrackVtorichka* track = nullptr;
        for (auto& t : result) {
            if (t.Header.ObjectName == f[0]) {
                track = &t;
                break;
            }
        }
        if (track == nullptr) track = &result.emplace_back();
        track->Header.Telescope = telescope;
        track->Header.Observatory = originator;
        track->Header.ObjectName = f[0];
        track->Header.NORAD = f[0];
        track->Blobs.push_back(b);
    }
    return result;
}

// Read with the originator bound, in the form trackreading calls.
auto ReadFor(const std::string& originator) {
    return [&originator](const std::vector<std::string>& lines, std::string& fault, int& faultLine) {
        return Read(lines, originator, fault, faultLine);
    };
}

}  // namespace

void sMEA(const std::string& path, const std::vector<TrackVtorichka>& tracks) { Save(path, tracks, false); }

void sMEA_TLE(const std::string& path, const std::vector<TrackVtorichka>& tracks) { Save(path, tracks, true); }

std::vector<TrackVtorichka> lMEATrack(const std::vector<std::string>& lines, const std::string& originator,
                                      TFuncRes& result) {
    return trackreading::Read(ReadFor(originator), lines, "", result);
}

std::vector<TrackVtorichka> plMEATrack(const std::string& path, const std::string& originator, TFuncRes& result) {
    return trackreading::Read(ReadFor(originator), ReadFromFile(path), path, result);
}

std::vector<TrackVtorichka> lMEATrack(const std::vector<std::string>& lines, const std::string& originator) {
    return trackreading::ReadOrThrow(ReadFor(originator), lines, "");
}

std::vector<TrackVtorichka> plMEATrack(const std::string& path, const std::string& originator) {
    return trackreading::ReadOrThrow(ReadFor(originator), ReadFromFile(path), path);
}

}  // namespace vastrelUtils
