/*
 * Turns a text of measurement blocks into tracks. After six opening lines, the second of which
 * gives the telescope, a line of two fields starts an object and lines of seven fields add
 * measurements to it. Read does the parsing and reports the first bad line through fault and
 * faultLine. The public overloads bind the originator to it with ReadFor and hand it to
 * trackreading, with lines or a file's content, either with a TFuncRes or through ReadOrThrow.
 */
#include "vastrel/formats/BlockFile.h"

#include "SatListsText.h"
#include "TrackReading.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

constexpr std::size_t kOpeningLines = 6;

// current is the object being gathered, and objects counts the object lines seen, so
// result[objects - 1] is its place. On a fault the tracks gathered so far are returned along with
// it.
std::vector<TrackVtorichka> Read(const std::vector<std::string>& lines, const std::string& originator,
                                 std::string& fault, int& faultLine) {
    std::vector<TrackVtorichka> result;
    if (lines.size() <= kOpeningLines) return result;
    const std::string& telescope = lines[1];
    TrackVtorichka current;
    std::size_t objects = 0;
    bool inObject = false;
    for (std::size_t n = kOpeningLines; n < lines.size(); ++n) {
        std::vector<std::string> f = vastrelSatText::Fields(lines[n] + " ", " ");
        if (f.size() == 2) {
            // An object line straight after measurements starts the next object, so that
            // neither object loses its lines.
            if (!current.Blobs.empty()) current = TrackVtorichka();
            ++objects;
            current.Header.Observatory = originator;
            current.Header.Telescope = telescope;
            current.Header.ObjectName = f[0];
            current.Header.NORAD = f[0];
            current.Header.Text6 = f[1];  // second identification text
            result.resize(objects);
            inObject = true;
            continue;
        }
        // Skips everything before the first object line, and everything after an object was closed
        // until the next one.
        if (!inObject) continue;
        if (f.size() == 7) {
            std::vector<std::string> date = vastrelSatText::Fields(f[0], ".");
            if (date.size() != 3) {
                fault = "date is not DD.MM.YYYY: " + lines[n];
                faultLine = static_cast<int>(n) + 1;
                return result;
            }
            TRecLabelPervichka_File b;
            std::string why;
            // The date parts are turned round for the reader: 05.03.2021 goes in as 2021-03-05.
            if (!ReadCalendarDate(date[2] + "-" + date[1] + "-" + date[0], '-', b.date, why) ||
                !ReadTimeOfDay(f[1], ':', b.time, why))
                why = why + ": " + lines[n];
            b.RA = StrRAToDecimal(f[3]);
            b.DE = StrDEToDecimal(f[4]);
            // -100 is the coordinate readers' unknown value, never a position.
            if (why.empty() && !(b.RA >= 0 && b.RA < 360)) why = "right ascension '" + f[3] + "' is none: " + lines[n];
            // The range is tested in negated form so that NaN fails as well; both poles pass.
            // Testing why first keeps the earliest cause found on the line.
            if (why.empty() && !(b.DE >= -90 && b.DE <= 90)) why = "declination '" + f[4] + "' is none: " + lines[n];
            if (why.empty() && !vastrelSatText::ReadFiniteNumber(f[6], b.m))
                why = "magnitude '" + f[6] + "' is no number: " + lines[n];
            if (!why.empty()) {
                fault = why;
                faultLine = static_cast<int>(n) + 1;
                return result;
            }
            current.Blobs.push_back(b);
            // Stores the whole track again after each measurement, so its place in result is up to
            // date wherever the loop ends.
            result[objects - 1] = current;
        } else if (f.size() < 7 && !f[0].empty()) {
            // A short line with text closes the object only if it already has measurements;
            // between the object line and its first measurement such a line is passed over.
            if (!current.Blobs.empty()) {
                current = TrackVtorichka();
                inObject = false;
            }
        }
    }
    return result;
}

// Read with the originator bound, in the form trackreading calls.
auto ReadFor(const std::string& originator) {
    // The originator is held by reference, so the string must outlive the callable; the overloads
    // below use it up within their own call.
    return [&originator](const std::vector<std::string>& lines, std::string& fault, int& faultLine) {
        return Read(lines, originator, fault, faultLine);
    };
}

}  // namespace

std::vector<TrackVtorichka> lckako_meas(const std::vector<std::string>& lines, const std::string& originator,
                                        TFuncRes& result) {
    return trackreading::Read(ReadFor(originator), lines, "", result);
}

std::vector<TrackVtorichka> lckako_meas(const std::string& path, const std::string& originator, TFuncRes& result) {
    return trackreading::Read(ReadFor(originator), ReadFromFile(path), path, result);
}

std::vector<TrackVtorichka> lckako_meas(const std::vector<std::string>& lines, const std::string& originator) {
    return trackreading::ReadOrThrow(ReadFor(originator), lines, "");
}

std::vector<TrackVtorichka> lckako_meas(const std::string& path, const std::string& originator) {
    return trackreading::ReadOrThrow(ReadFor(originator), ReadFromFile(path), path);
}

}  // namespace vastrelUtils
