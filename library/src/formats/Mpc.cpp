/*
 * Writes tracks as MPC reports of 80-column lines and reads such reports back. On writing,
 * WriteReport puts the header lines first and then one ObservationLine per blob, with an optional
 * comparison against a second list matched by position. On reading, ReadReport sorts out header
 * lines, lets Damage reject bad observations, decodes the others with ParsMPCMea and gathers them
 * into tracks by designation. One keyword table serves both directions. Fields are found by column
 * alone, so the writer must give each its exact width.
 */
#include "vastrel/formats/Mpc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ios>
#include <map>

#include "MpcFields.h"
#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

using namespace vastrelFixedText;

namespace {

// Ties a keyword to the header field that holds its text, so that reading and writing can loop
// over one table instead of naming each field.
struct HeaderKey {
    const char* key;
    std::string TMPCReportHeader::*text;
};

// The order here is the order of the lines in a written header.
constexpr HeaderKey kHeaderKeys[] = {
    {"COD", &TMPCReportHeader::COD}, {"CON", &TMPCReportHeader::CON}, {"OBS", &TMPCReportHeader::OBS},
    {"MEA", &TMPCReportHeader::MEA}, {"COM", &TMPCReportHeader::COM}, {"TEL", &TMPCReportHeader::TEL},
    {"ACK", &TMPCReportHeader::ACK}, {"AC2", &TMPCReportHeader::AC2}, {"NET", &TMPCReportHeader::NET},
};

constexpr size_t kLineWidth = 80;

// Cut or blank-filled to exactly width columns, left-aligned.
std::string Fit(const std::string& text, size_t width) {
    return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

// HH MM SS.ss of any right ascension; blank when there is none to show, so that the
// columns after it stay in place.
std::string RAField(double ra) { return std::isfinite(ra) ? RAText(ra, 2, " ") : std::string(11, ' '); }

// sDD MM SS.s; a declination outside -90..90 (the unknown -100 among them) or not a
// number is left blank rather than pushing every later column to the right.
std::string DEField(double de) {
    return std::isfinite(de) && std::fabs(de) <= 90 ? DEToStr(de, 1, " ", true) : std::string(11, ' ');
}

// mm.m in four columns; a magnitude that does not fit (negative, 100 or more, not a
// number) is left blank rather than pushing the band and code out of their columns.
std::string MagText(double m) {
    std::string s = Str9(m, 1);
    if (!std::isfinite(m) || s[0] == '-') return std::string(4, ' ');
    // The rounded text is tested, not m: 9.5 becomes "09.5", while 9.96 is already "10.0" and
    // needs no zero.
    if (ReadPrefix(s) < 10) s = "0" + s;
    return s.size() == 4 ? s : std::string(4, ' ');
}

std::string ObservationLine(const std::string& designation, const std::string& code,
                            const TRecLabelPervichka_File& blob) {
    // Columns 1-12 hold the designation; the format has no room for a longer one.
    const std::string d = designation.size() > 12 ? designation.substr(0, 12) : designation;
    // A five-character designation goes to columns 1-5; any other is right-aligned to end in
    // column 12, so seven characters get five blanks before them.
    std::string line = d.size() == 5 ? d + std::string(7, ' ') : std::string(12 - d.size(), ' ') + d;
    line += "  C";

    // Whole days within the time move into the date: day 59000 with time 1.25 becomes day 59001
    // and fraction 0.25. A time that is no number counts as 0.
    const double whole = std::isfinite(blob.time) ? std::floor(blob.time) : 0;
    double day = blob.date + whole;
    std::string frac = Str9(std::isfinite(blob.time) ? blob.time - whole : 0, 5);
    // A fraction such as 0.999996 becomes "1.00000" at five decimals. Without the carry the 1
    // would be lost below, where the leading digit is dropped, and the observation would move back
    // a day.
    if (frac[0] == '1') {  // rounds to the next day
        day += 1;
        frac = "0.00000";
    }
    int y = 0, mo = 0, dd = 0;
    MJDToYMD(day, y, mo, dd);
    char date[32];
    std::snprintf(date, sizeof date, "%04d %02d %02d", y, mo, dd);
    // The date fills columns 16-25, the point and five decimals columns 26-31, and a blank column
    // 32.
    line += Fit(date, 10) + frac.substr(1) + " ";

    // Right ascension takes columns 33-43 and declination 45-55. Ten more blanks lead up to the
    // magnitude in 66-69, the band in 71-77 and the code in 78-80.
    line += RAField(blob.RA) + " " + DEField(blob.DE) + std::string(10, ' ');
    line += MagText(blob.m) + " " + Fit(blob.filtr, 7) + Fit(code, 3);
    return line;
}

// The larger of the two deviations decides, whatever its sign: 2.5 gives "!!", 1.5 and exactly 2
// give " !". The mark is two characters wide in each case, which keeps the columns after it
// aligned.
std::string Flag(double rac, double dec) {
    const double a = std::max(std::fabs(rac), std::fabs(dec));
    if (a > 2) return "!!";
    if (a > 1) return " !";
    return "  ";
}

std::string Comparison(const std::vector<TrackVtorichka>& horizons, size_t track, size_t point,
                       const TRecLabelPervichka_File& measured) {
    // The lists are paired by index, so both must hold tracks and points in the same order. A
    // point without a counterpart is marked, not dropped.
    if (track >= horizons.size() || point >= horizons[track].Blobs.size()) return "???";
    const TRecLabelPervichka_File& h = horizons[track].Blobs[point];
    auto num = [](double v) { return Format(Str9(v, 2), std::ios_base::right, 5); };
    return "   " + Flag(h.ra_ref, h.de_ref) + "   " + num(h.ra_ref) + " " + num(h.de_ref) + " " + num(h.m_ref) +
           "      (" + RAField(h.RA) + " " + DEField(h.DE) + " " + Str9(h.m, 2) + " " +
           DayToTime(measured.time, 3, ":") + ")";
}

void WriteReport(const std::string& path, const std::vector<TrackVtorichka>& tracks,
                 const std::vector<TrackVtorichka>* horizons) {
    // Without tracks nothing is written, so a file already at that path stays as it is.
    if (tracks.empty()) return;
    // The first track's header serves for the whole report, while the code in each line comes from
    // the track's own header.
    std::vector<std::string> lines = GetListHeadMPC(tracks.front().Header.MPCHeader);
    for (size_t t = 0; t < tracks.size(); ++t) {
        const THeadTrVtor& h = tracks[t].Header;
        std::string designation = h.MPCChecker;
        // The object name stands in for an absent designation in the plain report alone; with a
        // comparison the columns stay blank.
        if (!horizons && designation.empty()) designation = h.ObjectName;
        for (size_t i = 0; i < tracks[t].Blobs.size(); ++i) {
            std::string line = ObservationLine(designation, h.MPCHeader.COD, tracks[t].Blobs[i]);
            if (horizons) line += Comparison(*horizons, t, i, tracks[t].Blobs[i]);
            lines.push_back(std::move(line));
        }
    }
    Write(path, lines);
}

bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Up to three blank-separated numbers; only the first may carry a sign, and only when
// signed is allowed.
bool AngleReads(const std::string& field, bool signedFirst) {
    // "12 34 56.7" reads in either mode and "-05 30" only with signedFirst. "12 -34" is refused,
    // as a sign may not stand on a later part.
    const std::vector<std::string> parts = Words(field);
    if (parts.empty() || parts.size() > 3) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool sign = parts[i][0] == '-' || parts[i][0] == '+';
        if (sign && !(i == 0 && signedFirst)) return false;
        double v = 0;
        if (!ReadWhole(parts[i], v)) return false;
    }
    return true;
}

// Why an 80-column line is no observation; empty when it reads.
std::string Damage(const std::string& line) {
    // The texts are checked before decoding because ParsMPCMea takes what it can and reports
    // nothing. The ranges can be checked only on the decoded values.
    const std::vector<std::string> date = Words(Cols(line, 16, 25));
    if (date.size() != 3 || !AllDigits(date[0]) || !AllDigits(date[1]) || !AllDigits(date[2])) return "unreadable date";
    int mjd = 0;
    std::string why;
    // 30 February would read as a day of March.
    if (!ReadCalendarDate(date[0] + "-" + date[1] + "-" + date[2], '-', mjd, why)) return "date " + why;
    const std::string frac = NoBlanks(Cols(line, 26, 32));
    // A blank fraction is accepted and later reads as 0.
    if (!frac.empty() && (frac[0] != '.' || !AllDigits(frac.substr(1)))) return "unreadable day fraction";
    if (!AngleReads(Cols(line, 33, 44), false)) return "unreadable right ascension";
    if (!AngleReads(Cols(line, 45, 56), true)) return "unreadable declination";
    const TMPCMea m = ParsMPCMea(line);
    // Written as a negated range so that a value that is not a number fails too.
    if (!(m.RA >= 0 && m.RA < 360)) return "right ascension out of range";
    if (!(m.DE >= -90 && m.DE <= 90)) return "declination out of range";
    return {};
}

// A header line of a keyword this reader does not keep ("BND R", "NUM 3").
bool KeywordLike(const std::string& line) {
    if (line.size() < 3 || (line.size() > 3 && line[3] != ' ')) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9'))) return false;
    return true;
}

// A bad line is noted and skipped, and reading goes on, so the tracks returned can be incomplete
// when fault is set.
std::vector<TrackVtorichka> ReadReport(const std::vector<std::string>& lines, std::string& fault) {
    TMPCReportHeader header;
    std::vector<TrackVtorichka> tracks;
    // Maps a designation to a position in tracks. A position stays valid when the vector grows,
    // where a pointer would not.
    std::map<std::string, size_t> index;
    auto note = [&fault](size_t n, const std::string& why, const std::string& line) {
        // The first fault is kept and later ones are ignored. Line numbers in the message count
        // from 1.
        if (fault.empty()) fault = "line " + std::to_string(n + 1) + ": " + why + ": \"" + line + "\"";
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        bool isHeader = false;
        // Keywords are tested before the width, since a header line may happen to be 80 columns
        // long.
        for (const HeaderKey& k : kHeaderKeys) {
            if (line.compare(0, 3, k.key) == 0) {
                // A bare keyword is an empty value, not the end of the report.
                header.*k.text = line.size() > 4 ? line.substr(4) : std::string();
                isHeader = true;
                break;
            }
        }
        if (isHeader) continue;
        if (line.size() != kLineWidth) {
            if (!IsBlank(line) && !KeywordLike(line)) note(n, "not 80 columns", line);
            continue;
        }
        const std::string why = Damage(line);
        if (!why.empty()) {
            note(n, why, line);
            continue;
        }
        const TMPCMea mea = ParsMPCMea(line);
        // emplace adds nothing for a known designation, so its observations join one track even
        // when other objects stand between them. Tracks keep the order of first appearance.
        auto [it, added] = index.emplace(mea.Designation, tracks.size());
        if (added) tracks.emplace_back();
        TrackVtorichka& track = tracks[it->second];
        TRecLabelPervichka_File blob;
        blob.date = mea.MJDDay;
        blob.time = mea.DayFraction;
        blob.RA = mea.RA;
        blob.DE = mea.DE;
        // A blank magnitude is the system's unknown one, not magnitude 0.
        blob.m = NoBlanks(Cols(line.size() < kLineWidth ? Fit(line, kLineWidth) : line, 66, 70)).empty() ? -1 : mea.Mag;
        blob.filtr = mea.Tail;
        track.Blobs.push_back(std::move(blob));
        track.Header.MPCChecker = mea.Designation;
    }
    // The header is copied after the last line is read, so keywords standing below observations
    // count as well, and every track gets the same one. Of a repeated keyword the last value
    // holds.
    for (TrackVtorichka& t : tracks) t.Header.MPCHeader = header;
    return tracks;
}

TFuncRes Outcome(const std::string& fault, const std::string& prefix) {
    return fault.empty() ? GetErrCode(0, "") : GetErrCode(5, prefix + fault);
}

}  // namespace

// Empty fields give no line, so a bare keyword that was read is not written back.
std::vector<std::string> GetListHeadMPC(const TMPCReportHeader& header) {
    std::vector<std::string> lines;
    for (const HeaderKey& k : kHeaderKeys) {
        const std::string& text = header.*k.text;
        if (!text.empty()) lines.push_back(std::string(k.key) + " " + text);
    }
    return lines;
}

std::string GetStringMPC(const std::string& designation, const std::string& code,
                         const TRecLabelPervichka_File& blob) {
    return ObservationLine(designation, code, blob);
}

void sMPC(const std::string& path, const std::vector<TrackVtorichka>& tracks) { WriteReport(path, tracks, nullptr); }

void sMPCAndHorRes(const std::string& path, const std::vector<TrackVtorichka>& tracks,
                   const std::vector<TrackVtorichka>& horizons) {
    WriteReport(path, tracks, &horizons);
}

// Decodes without judging: fields that cannot be read yield whatever the conversions give.
// ReadReport therefore calls Damage first, and other callers need a check of their own.
TMPCMea ParsMPCMea(const std::string& text) {
    // A short line reads as if blank-filled to its 80 columns.
    const std::string line = text.size() < kLineWidth ? Fit(text, kLineWidth) : text;
    TMPCMea m;
    m.Designation = NoBlanks(Cols(line, 1, 12));
    const std::vector<std::string> date = Words(Cols(line, 16, 25));
    if (date.size() == 3) m.MJDDay = DateToMJD(date[0], date[1], date[2]);
    // The field starts with its point, so ".25000" becomes "0.25000", and a blank field becomes
    // "0".
    m.DayFraction = ReadPrefix("0" + NoBlanks(Cols(line, 26, 32)));
    std::vector<std::string> ra = Words(Cols(line, 33, 44));
    std::vector<std::string> de = Words(Cols(line, 45, 56));
    // Missing minutes or seconds count as 0, so "12 30" reads as 12, 30, 0. Parts beyond the third
    // are dropped.
    ra.resize(3, "0");
    de.resize(3, "0");
    m.RA = StrToRA(ra[0], ra[1], ra[2]);
    m.DE = StrToDE(de[0], de[1], de[2]);
    m.Mag = ReadPrefix(NoBlanks(Cols(line, 66, 70)));
    m.Tail = NoBlanks(Cols(line, 71, 77));
    return m;
}

std::vector<TrackVtorichka> lMPC(const std::vector<std::string>& lines, TFuncRes& result) {
    std::string fault;
    std::vector<TrackVtorichka> tracks = ReadReport(lines, fault);
    result = Outcome(fault, "");
    return tracks;
}

// A missing file gives code 4 and no tracks. A damaged line gives code 5 with the path put before
// the message, and the readable observations are still returned.
std::vector<TrackVtorichka> lMPC(const std::string& path, TFuncRes& result) {
    if (!FileExists(path)) {
        result = GetErrCode(4, path);
        return {};
    }
    std::string fault;
    std::vector<TrackVtorichka> tracks = ReadReport(ReadFromFile(path), fault);
    result = Outcome(fault, path + ": ");
    return tracks;
}

// The result is dropped, so the caller does not learn of skipped lines.
std::vector<TrackVtorichka> lMPC(const std::vector<std::string>& lines) {
    TFuncRes ignored;
    return lMPC(lines, ignored);
}

// Here a missing file and a report without observations both come back as an empty list; use the
// form with a result to tell them apart.
std::vector<TrackVtorichka> lMPC(const std::string& path) {
    TFuncRes ignored;
    return lMPC(path, ignored);
}

}  // namespace vastrelUtils
