/*
 * Reads an ephemeris table in fixed columns, as the Horizons service prints it, into a track.
 * ReadLines finds the rows between the $$SOE and $$EOE markers and passes each to ReadPoint, which
 * cuts it by column and returns an empty string or the reason it cannot be read. Such a reason
 * becomes error code 5 with the line number and text.
 */
#include "vastrel/formats/Horizons.h"

#include "MpcFields.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

using namespace vastrelFixedText;

namespace {

constexpr size_t kShortestLine = 107;  // up to the position angle's first column

// Accepts exactly three numbers, with a sign allowed only on the first and only when signedFirst
// is set: -05 30 12 passes as a declination but not as a right ascension.
bool Three(const std::vector<std::string>& parts, bool signedFirst) {
    if (parts.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        double v = 0;
        const bool sign = parts[i][0] == '-' || parts[i][0] == '+';
        if ((sign && !(i == 0 && signedFirst)) || !ReadWhole(parts[i], v)) return false;
    }
    return true;
}

// One data line into a new point, or why it cannot be read.
std::string ReadPoint(const std::string& line, const std::map<std::string, std::string>& months,
                      TRecLabelPervichka_File& point, double& rate, double& angle) {
    if (line.size() < kShortestLine) return "line too short";
    std::vector<std::string> date;
    Pars9(Cols(line, 2, 12), date, "-");
    if (date.size() != 3) return "unreadable date";
    const auto month = months.find(date[1]);
    // The month is looked up exactly as GetMonthCount spells it, so Mar is found and MAR is not.
    if (month == months.end()) return "unknown month \"" + date[1] + "\"";
    int mjd = 0;
    double day = 0;
    std::string why;
    if (!ReadCalendarDate(date[0] + "-" + month->second + "-" + date[2], '-', mjd, why)) return "date " + why;
    if (!ReadTimeOfDay(NoBlanks(Cols(line, 14, 25)), ':', day, why)) return "time " + why;
    const std::vector<std::string> ra = Words(Cols(line, 31, 41));
    const std::vector<std::string> de = Words(Cols(line, 43, 53));
    if (!Three(ra, false)) return "unreadable right ascension";
    if (!Three(de, true)) return "unreadable declination";
    // The point is filled only after date, time and both coordinates have passed; a bad magnitude
    // can still refuse the line afterwards.
    point.date = mjd;
    point.time = day;
    point.RA = StrToRA(ra[0], ra[1], ra[2]);
    point.DE = StrToDE(de[0], de[1], de[2]);
    // "n.a." where the table has no magnitude: the system's unknown one, not 0.
    const std::string magnitude = NoBlanks(Cols(line, 80, 85));
    if (magnitude.empty() || magnitude == "n.a.")
        point.m = -1;
    else if (!ReadWhole(magnitude, point.m))
        return "unreadable magnitude";
    rate = ReadPrefix(Cols(line, 96, 105));
    angle = ReadPrefix(Cols(line, 108, 117));
    return {};
}

// The end marker is tested before the row and the start marker after it, so neither marker line is
// parsed as data. Once ended is set it stays set, so a second table in the same text is ignored.
int ReadLines(const std::vector<std::string>& lines, TrackVtorichka& track, const std::string& prefix) {
    const std::map<std::string, std::string> months = GetMonthCount();
    bool started = false;
    bool ended = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line == "$$EOE") {
            ended = true;
        } else if (started && !ended) {
            TRecLabelPervichka_File point;
            double rate = 0, angle = 0;
            const std::string why = ReadPoint(line, months, point, rate, angle);
            if (!why.empty()) {
                ThrowErrCode(5, prefix + "line " + std::to_string(n + 1) + ": " + why + ": \"" + line + "\"");
            }
            // Each row overwrites these two, so the header ends up with the rate and angle of the
            // last row.
            track.Header.V() = rate;
            track.Header.PA = angle;
            track.Blobs.push_back(std::move(point));
        }
        if (line == "$$SOE") started = true;
    }
    // Without both markers the result is -1, though the rows read after a start marker remain in
    // the track.
    return started && ended ? 0 : -1;
}

}  // namespace

std::map<std::string, std::string> GetMonthCount() {
    return {{"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
            {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
}

int lHorizons(const std::vector<std::string>& lines, TrackVtorichka& track) { return ReadLines(lines, track, ""); }

// A missing file gives the same -1 as missing markers. The path goes in as a prefix so that error
// texts name the file.
int lHorizons(const std::string& path, TrackVtorichka& track) {
    if (!FileExists(path)) return -1;
    return ReadLines(ReadFromFile(path), track, path + ": ");
}

}  // namespace vastrelUtils
