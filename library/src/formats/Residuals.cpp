/*
 * Loads observed positions of satellites from two text layouts and writes the residuals of tracks
 * against reference positions. Both loaders fill the track header from the file path and append
 * one point per data line, and they stop with an error naming the line as soon as one cannot be
 * read. The report step needs tracks whose reference positions and statistics are already filled
 * in, which the loaders do not do. It writes one file per track with points and a summary over
 * them.
 */
#include "vastrel/formats/Residuals.h"

#include <cmath>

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

constexpr size_t kShortestLine = 86;  // up to the declination's first column

std::string FirstPiece(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    Pars9(text, parts, separator);
    return parts.empty() ? std::string() : parts.front();
}

// Takes the zero-based index and reports the line number counted from 1. It does not return, so
// the loaders can go on after a check as if it had passed; points added before the bad line stay
// in the track.
[[noreturn]] void Damaged(const std::string& path, size_t n, const std::string& why, const std::string& line) {
    ThrowErrCode(5, path + ": line " + std::to_string(n + 1) + ": " + why + ": \"" + line + "\"");
}

// A day of the calendar and a time of the clock; false for anything else.
bool ReadDate(const std::string& text, int& day) {
    std::string why;
    return ReadCalendarDate(text, '-', day, why);
}

bool ReadTime(const std::string& text, double& fraction) {
    std::string why;
    return ReadTimeOfDay(text, ':', fraction, why);
}

// File names built from track texts must not lead out of the folder.
std::string SafeName(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return name;
}

// Adds a plus to values above zero only; a negative value brings its own minus and zero stays
// without a sign.
std::string Signed2(double v) { return (v > 0 ? "+" : "") + Str9(v, 2); }

}  // namespace

// The object number is the file name up to its first underscore: "123_a.txt" gives "123". Points
// are added to those already in the track.
void loadAMU(const std::string& path, TrackVtorichka& track) {
    const std::vector<std::string> lines = ReadFromFile(path);
    track.Header.NORAD = FirstPiece(ExtractFileName(path, "/"), "_");
    track.Header.SourcePath = path;
    // Starts at 1 because the first line holds no point; loadEtalonAMU starts at 0 and skips lines
    // by their '#'.
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (IsBlank(line)) continue;
        if (line.size() < kShortestLine) Damaged(path, n, "line too short", line);
        TRecLabelPervichka_File point;
        // The column ranges count from 1 and include both ends, so 28 to 37 is ten characters. The
        // length check above makes sure that the declination has at least its first column.
        if (!ReadDate(NoBlanks(Cols(line, 28, 37)), point.date)) Damaged(path, n, "unreadable date", line);
        if (!ReadTime(NoBlanks(Cols(line, 39, 51)), point.time)) Damaged(path, n, "unreadable time", line);
        if (!ReadLeading(Cols(line, 73, 82), point.RA)) Damaged(path, n, "unreadable right ascension", line);
        if (!ReadLeading(Cols(line, 86, 95), point.DE)) Damaged(path, n, "unreadable declination", line);
        track.Blobs.push_back(std::move(point));
    }
}

void loadEtalonAMU(const std::string& path, TrackVtorichka& track) {
    // "radec_" is taken out first and the rest is cut at the first hyphen, so "radec_123-a.txt"
    // gives "123".
    track.Header.NORAD = FirstPiece(replace(ExtractFileName(path, "/"), "radec_", ""), "-");
    track.Header.SourcePath = path;
    const std::vector<std::string> lines = ReadFromFile(path);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (IsBlank(line) || line[0] == '#') continue;
        const std::vector<std::string> fields = Words(line);
        if (fields.size() < 3) Damaged(path, n, "fewer than three fields", line);
        std::vector<std::string> stamp;
        Pars9(fields[0], stamp, "T");
        TRecLabelPervichka_File point;
        // Exactly one "T" has to part date and time; the check also guards the two index reads
        // that follow.
        if (stamp.size() != 2) Damaged(path, n, "unreadable date and time", line);
        if (!ReadDate(stamp[0], point.date)) Damaged(path, n, "unreadable date", line);
        if (!ReadTime(stamp[1], point.time)) Damaged(path, n, "unreadable time", line);
        double ra = 0, de = 0;
        if (!ReadWhole(fields[1], ra)) Damaged(path, n, "unreadable right ascension", line);
        if (!ReadWhole(fields[2], de)) Damaged(path, n, "unreadable declination", line);
        // The file gives right ascension in hours, and one hour is 15 degrees: 2.5 becomes 37.5.
        // Declination is in degrees already.
        point.RA = ra * 15;
        point.DE = de;
        track.Blobs.push_back(std::move(point));
    }
}

void SaveResidAMU(const std::string& folder, const std::string& name, const std::vector<TrackVtorichka>& tracks) {
    std::vector<std::string> summary{name + "\tmean\trms"};
    for (size_t t = 0; t < tracks.size(); ++t) {
        const TrackVtorichka& track = tracks[t];
        const THeadTrVtor& h = track.Header;
        if (track.Blobs.empty()) continue;
        // The order of the last title line must match the fields array below, since values are
        // placed by position alone.
        std::vector<std::string> lines{
            "mean\trms",
            "RA: " + Str9(h.DispX(), 2) + "\t" + Str9(h.LymX(), 2),
            "DE: " + Str9(h.DispY(), 2) + "\t" + Str9(h.LymY(), 2),
            "dateTtime\tday\tsign\tresRA\tresDE\tfi\tlen\tRAoDec\tDEoDec\tRAo\tDEo\tRAc\tDEc\txo\tyo\txc\tyc",
        };
        for (const TRecLabelPervichka_File& p : track.Blobs) {
            // Date and clock time come from one call, so a time that rounds up to midnight moves
            // the date with it.
            const DayText when = DayAndTime(p.date, p.time, 6, ":");
            // Degrees to arcseconds: a difference of 0.001 gives 3.6. A row is marked with "!" if
            // either residual is beyond 2 in size, so this one would be.
            const double resRA = (p.RA - p.ra_ref) * 3600;
            const double resDE = (p.DE - p.de_ref) * 3600;
            const std::string fields[] = {
                MJDToDate(when.day, "-") + "T" + when.time,
                Str9(p.time, 10),
                std::fabs(resRA) > 2 || std::fabs(resDE) > 2 ? "    !    " : "         ",
                Str9(resRA, 2),
                Str9(resDE, 2),
                Str9(p.Angle, 2),
                Str9(p.Length, 2),
                Str9(p.RA, 10),
                Str9(p.DE, 10),
                RAToStr(p.RA, 3, ":", true),
                DEToStr(p.DE, 2, ":", true),
                RAToStr(p.ra_ref, 3, ":", true),
                DEToStr(p.de_ref, 2, ":", true),
                FloatToStr(p.X_f),
                FloatToStr(p.Y_f),
                FloatToStr(p.X_bf),
                FloatToStr(p.Y_bf),
            };
            std::string line;
            for (const std::string& f : fields) line += f + "\t";
            lines.push_back(std::move(line));
        }

        const TRecLabelPervichka_File& first = track.Blobs.front();
        // The hyphen replaces the colon between the parts of the time because this text goes into
        // a file name, where some systems do not accept colons.
        const DayText start = DayAndTime(first.date, first.time, 0, "-");
        std::vector<std::string> result;
        Pars9(h.ResultPath, result, "/");
        // Uses the seventh piece of ResultPath, or nothing if the path has fewer. SafeName is
        // applied to the joined name, so slashes from any part become underscores and the file
        // stays in folder.
        const std::string fileName =
            SafeName(h.NORAD + " " + MJDToDate(start.day, "-") + " " + start.time + "_etalon-" +
                     ExtractFileName(h.SourcePath, "/") + "_result-" + (result.size() >= 7 ? result[6] : "") +
                     "_" + name + ".resid");
        Write(folder + "/" + fileName, lines);

        summary.push_back("NObs: " + std::to_string(track.Blobs.size()) + "\tRA\t" + Signed2(h.DispX()) + "\t" +
                          Str9(h.LymX(), 2) + "\tDE\t" + Signed2(h.DispY()) + "\t" + Str9(h.LymY(), 2) + "\t" +
                          fileName);
        // The blank line sets apart neighbouring tracks of different objects, so tracks of one
        // object should stand side by side in the list.
        if (t + 1 < tracks.size() && tracks[t + 1].Header.NORAD != h.NORAD) summary.emplace_back();
    }
    Write(folder + "/" + SafeName(name) + ".result", summary);
}

}  // namespace vastrelUtils
