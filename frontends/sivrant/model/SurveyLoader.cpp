/*
 * Builds the survey in memory from tab-separated object lists and refreshes it when files change.
 * LoadSeriesList is the centre: ReadObjectList turns a list into tracks, a companion list adds
 * reference positions, and configuration and frame header fill in the site texts. LoadSurvey runs
 * it over each list found, while RescanSurvey goes through UpdateSeriesList, which compares the
 * stored Age with FileAge to avoid needless reloads. Within a track, Points and Refs are parallel
 * arrays, and the merges rely on that.
 */
#include "SurveyLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "frontends/fits/FitsHeaderKeys.h"
#include "frontends/link/ConverterLink.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/time/Dates.h"

namespace {

// Companion catalogue points lie within 0.001 s: the single-precision value of
// 1 / 86400000 days, as the processing modules compare them.
constexpr double kCatalogueTimeTolerance = 1.1574074143538837e-8;

// A number with "." as decimal separator: blanks in front, a sign, digits with at most
// one point, an exponent; nothing else, and nothing after it.
double StrToFloatPoint(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string s = text.substr(i);
    // from_chars accepts a leading "-" but no "+", so the plus is taken off first.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    // from_chars would also take "inf" and "nan".
    const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    double v = 0;
    if (plain) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
        // Both tests are needed: "1.2.3" converts without an error but stops at the second point,
        // and a value out of range sets ec.
        if (ec == std::errc() && end == s.data() + s.size()) return v;
    }
    throw EConvertError("\"" + text + "\" is an invalid float");
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The MJD of 0 h of a "YYYY-MM-DD" date.
int32_t DateTextToMjd(const std::string& text) {
    Tmy1ArrayStr parts;
    SplitBySeparator(text, "-", parts);
    const std::string bad = "\"" + text + "\" is not a valid date";
    if (parts.size() != 3) throw EConvertError(bad);
    int32_t y = 0, m = 0, d = 0;
    // StrToInt would name only the part that failed; catching here makes the message quote the
    // whole date.
    try {
        y = StrToInt(parts[0]);
        m = StrToInt(parts[1]);
        d = StrToInt(parts[2]);
    } catch (const EConvertError&) {
        throw EConvertError(bad);
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before kDays[m - 1] is read, so the index stays within 0 to 11. For
    // "2023-02-29" the limit is 28 and the date is refused; for 2024 it is 28 + 1.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0))
        throw EConvertError(bad);
    // Rounded rather than cut off, so that a result a hair below a whole day does not become the
    // day before.
    return static_cast<int32_t>(std::lround(vastrelUtils::YMDToMJD(y, m, d)));
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the closing slash so that a file name can be appended directly: "a/b.txt" gives "a/". A
// bare name gives an empty text, which leaves the companion path relative as well.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The columns of a list, found once per header.
struct TColumns {
    explicit TColumns(const Tmy1ArrayStr& names) : names_(names) {}
    // A missing column gives a negative index, which the readers of TRow take as a sign to leave
    // the field alone.
    int32_t operator()(const char* name) const { return IndexOfColumn(names_, name); }

private:
    // Held by reference, so the names must outlive this object; ReadObjectList keeps both in the
    // same scope.
    const Tmy1ArrayStr& names_;
};

// One data row: its cells by column index, and where it came from for messages.
class TRow {
public:
    TRow(const std::string& line, const Tmy1ArrayStr& names, const std::string& path, size_t lineNo)
        : names_(names), path_(path), lineNo_(lineNo) {
        // The header line gets the same closing TAB before it is split, so cell and name indexes
        // are made alike.
        SplitBySeparator(line + "\t", "\t", cells_);
    }
    // A short row has empty cells at its end.
    std::string Cell(int32_t column) const {
        return column >= 0 && static_cast<size_t>(column) < cells_.size() ? cells_[column] : std::string();
    }
    // Needs a column that exists, because the message looks up its name. The cell a short row
    // lacks reaches `read` as an empty text, which StrToFloatPoint refuses, so such a row throws
    // when the column is a float one.
    template <class Read>
    auto Convert(int32_t column, Read read) const -> decltype(read(std::string())) {
        try {
            return read(Cell(column));
        } catch (const EConvertError& e) {
            throw EConvertError(path_ + ": line " + std::to_string(lineNo_) + ", column \"" + names_[column] +
                                "\": " + e.what());
        }
    }
    // When the list has no such column the field keeps its earlier value, which lets ReadRow ask
    // for each known column without knowing which ones the list carries.
    void Float(int32_t column, double& field) const {
        if (column >= 0) field = Convert(column, StrToFloatPoint);
    }
    void Int(int32_t column, int32_t& field) const {
        if (column >= 0) field = Convert(column, StrToInt);
    }
    void Text(int32_t column, std::string& field) const {
        if (column >= 0) field = Cell(column);
    }

private:
    Tmy1ArrayStr cells_;
    const Tmy1ArrayStr& names_;
    const std::string& path_;
    size_t lineNo_;
};

// Spreads one row over three records. The point and the ref are new for each row, but the track is
// shared by all rows of an object, so its fields are overwritten each time and end up with the
// values of the last row.
void ReadRow(const TRow& row, const TColumns& col, TrackOrvex& track, TRecLabelPervichka_File& point,
             TInterBlob& ref) {
    row.Int(col("N"), track.N);
    row.Text(col("Name"), track.Name);
    // Read after "Name" into the same field, so "QVTName" wins when a list has both columns.
    row.Text(col("QVTName"), track.Name);
    if (const int32_t c = col("date"); c >= 0) point.date = row.Convert(c, DateTextToMjd);
    if (const int32_t c = col("time"); c >= 0)
        point.time = row.Convert(c, [](const std::string& t) { return TimeTextToDayFraction(t, ":"); });
    row.Text(col("mjd"), point.mjdText);
    row.Float(col("RA"), point.RA);
    row.Float(col("DE"), point.DE);
    row.Float(col("m"), point.m);
    row.Float(col("mInstr"), point.mInstr);
    row.Float(col("mInstr1000"), point.mInstr1000);
    row.Float(col("mEnsemble"), point.mEnsemble);
    row.Float(col("mInstrComp"), point.mInstrComp);
    row.Float(col("m_m"), track.m_m);
    row.Float(col("m_rms"), track.m_rms);
    row.Float(col("m_MPC"), ref.m_MPC);
    row.Text(col("MPCChecker"), track.MpcChecker);
    row.Text(col("NORAD"), track.Norad);
    row.Text(col("noradid"), track.Norad);
    row.Float(col("X_bf"), point.X_bf);
    row.Float(col("Y_bf"), point.Y_bf);
    row.Float(col("X_f"), point.X_f);
    row.Float(col("Y_f"), point.Y_f);
    // Pairs of column name and member pointer, applied in order by the loop below. "mRA" and "mDE"
    // fill the same fields as "V_ra" and "V_de" and stand later, so they win if both are present.
    // A new double field of the track needs just one more pair here.
    const std::pair<const char*, double TrackOrvex::*> trackNumbers[] = {
        {"LymX", &TrackOrvex::LymX},     {"LymY", &TrackOrvex::LymY},     {"LymXY", &TrackOrvex::LymXY},
        {"DispX", &TrackOrvex::DispX},   {"DispY", &TrackOrvex::DispY},   {"DispXY", &TrackOrvex::DispXY},
        {"X0", &TrackOrvex::X0},         {"Y0", &TrackOrvex::Y0},         {"Vx", &TrackOrvex::Vx},
        {"Vy", &TrackOrvex::Vy},         {"V", &TrackOrvex::V},           {"PA", &TrackOrvex::PA},
        {"V_ra", &TrackOrvex::V_ra},     {"V_de", &TrackOrvex::V_de},     {"mRA", &TrackOrvex::V_ra},
        {"mDE", &TrackOrvex::V_de},      {"Angle_rms", &TrackOrvex::Angle_rms},
        {"Length_rms", &TrackOrvex::Length_rms},
    };
    for (const auto& [name, field] : trackNumbers) row.Float(col(name), track.*field);
    using P = TRecLabelPervichka_File;
    const std::pair<const char*, double P::*> pointNumbers[] = {
        {"SNcorrnotnorm", &P::SNcorrnotnorm}, {"corrnorm", &P::corrnorm}, {"A", &P::A},
        {"Asegm", &P::Asegm},                 {"Astrob", &P::Astrob},     {"SNRafit", &P::SNRafit},
        {"SNRasegm", &P::SNRasegm},           {"SNRpeak", &P::SNRpeak},   {"FWHM", &P::FWHM},
        {"Radius", &P::Radius},               {"SigFit", &P::SigFit},     {"RMSFit", &P::RMSFit},
        {"Angle", &P::Angle},                 {"Exc", &P::Exc},           {"Length", &P::Length},
        {"Width", &P::Width},
    };
    for (const auto& [name, field] : pointNumbers) row.Float(col(name), point.*field);
    row.Text(col("filtr"), track.Filter);
    row.Text(col("QVTID"), point.QVTID);
    // The cell counts from 1 and iF from 0: a cell of 5 gives FrameNo 5 and iF 4. Without the
    // column both stay untouched, which is why the subtraction is inside the test.
    if (const int32_t c = col("iF"); c >= 0) {
        row.Int(c, point.FrameNo);
        point.iF = point.FrameNo - 1;
    }
    row.Int(col("iB"), point.iB);
    if (const int32_t c = col("TrMade"); c >= 0) track.TrMade = StrToTrMade(row.Cell(c));
}

// Applies `merge` to every point pair of every pair of tracks that belong together.
template <class Belong, class Match, class Take>
void MergeCompanion(const TListOfTracks& companion, TSeriaTrackOrvex& series, Belong belong, Match match,
                    Take take) {
    // Each track is compared with each companion track, and `belong` is asked before any point is
    // looked at, so the costly point loops run only for pairs that go together. A track without a
    // partner keeps its Refs as they were.
    for (TrackOrvex& track : series.Tracks) {
        for (const TrackOrvex& other : companion) {
            if (!belong(track, other)) continue;
            // Makes index k valid in Refs for each point. Entries already there keep their values,
            // so a merge adds to what the list itself gave, such as m_MPC.
            track.Refs.resize(track.Points.size());
            // The search does not stop at the first match, so if several companion points fit one
            // time, the last of them stays.
            for (size_t k = 0; k < track.Points.size(); ++k)
                for (const auto& p : other.Points)
                    if (match(track.Points[k].time, p.time)) take(track.Refs[k], p);
        }
    }
}

}  // namespace

int32_t IndexOfColumn(const Tmy1ArrayStr& names, const std::string& name) {
    if (names.empty()) return -1;
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -2 : static_cast<int32_t>(it - names.begin());
}

double DayFraction(int32_t hours, int32_t minutes, double seconds) {
    // For 12 h 30 min 36 s this is (12 + 0.5 + 0.01) / 24 = 0.52125.
    return (hours + minutes / 60.0 + seconds / 3600.0) / 24.0;
}

double TimeTextToDayFraction(const std::string& text, const std::string& separator) {
    Tmy1ArrayStr parts;
    SplitBySeparator(text, separator, parts);
    // A negative value cannot come from an ordinary time of day, so it marks a text of the wrong
    // shape without throwing.
    if (parts.size() != 3) return -1;
    return DayFraction(StrToInt(parts[0]), StrToInt(parts[1]), StrToFloatPoint(parts[2]));
}

TListOfTracks ReadObjectList(const std::string& path) {
    TListOfTracks tracks;
    if (!vastrelUtils::FileExists(path)) return tracks;
    // Line ends (LF or CR LF) and trailing TABs are dropped; a closing line end adds no line.
    const Tmy1ArrayStr lines = vastrelUtils::ReadFromFile(path);
    // A first line "v2" moves the column header to the second line; otherwise the first line is
    // the header.
    const size_t headerAt = !lines.empty() && lines[0] == "v2" ? 1 : 0;
    // True for an empty file and for one that holds only the "v2" line: there is no header, hence
    // no tracks.
    if (headerAt >= lines.size()) return tracks;

    Tmy1ArrayStr names;
    SplitBySeparator(lines[headerAt] + "\t", "\t", names);
    // Whatever follows a colon in a column name is cut off, so "RA:x" is found as "RA". Without a
    // colon find gives npos and the whole name stays.
    for (auto& n : names) n = n.substr(0, n.find(':'));
    const TColumns columns(names);
    SetPointDateTimeFormats();

    // The number of separators seen so far, which is also the index of the track that the next row
    // belongs to.
    size_t object = 0;
    bool closed = false;  // a "---" was seen
    for (size_t n = headerAt + 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line == "---") {
            ++object;
            closed = true;
            // An object without rows still gets an empty track, so the position of a track matches
            // the position of its object in the file.
            if (tracks.size() < object) tracks.resize(object);
            continue;
        }
        if (IsBlank(line)) continue;
        if (tracks.size() <= object) tracks.resize(object + 1);
        // This reference is taken anew for each row because the resize above may move the tracks
        // in memory.
        TrackOrvex& track = tracks[object];
        TRecLabelPervichka_File point;
        TInterBlob ref;
        // Lines are indexed from 0 here but counted from 1 in messages, hence n + 1.
        ReadRow(TRow(line, names, path, n + 1), columns, track, point, ref);
        point.Kept = 1;
        track.Points.push_back(std::move(point));
        // Pushed for each point even when the list has no reference column, which keeps Refs as
        // long as Points.
        track.Refs.push_back(ref);
        track.PointCount = static_cast<int32_t>(track.Points.size());
    }
    if (closed) {
        // After two separators `object` is 2, so tracks 0 and 1 stay and a track 2 begun by later
        // rows is cut off.
        tracks.resize(object);
    } else if (!tracks.empty() && tracks[0].Points.empty()) {
        tracks.clear();
    }
    return tracks;
}

// Fills CatRa and CatDe only. Times are compared with a tolerance: 0.5 and 0.500000005 differ by
// 5e-9 days, about 0.4 ms, and match.
void MergeCatalogueList(const TListOfTracks& companion, TSeriaTrackOrvex& series) {
    MergeCompanion(
        companion, series, [](const TrackOrvex& t, const TrackOrvex& c) { return t.Norad == c.Norad; },
        [](double a, double b) { return std::fabs(a - b) < kCatalogueTimeTolerance; },
        [](TInterBlob& r, const TRecLabelPervichka_File& p) {
            r.CatRa = p.RA;
            r.CatDe = p.DE;
        });
}

// Fills MpcRa and MpcDe only. Exact equality of doubles works for equal time texts, because both
// lists pass through the same TimeTextToDayFraction and so get the same bits.
void MergeMpcList(const TListOfTracks& companion, TSeriaTrackOrvex& series) {
    MergeCompanion(
        companion, series, [](const TrackOrvex& t, const TrackOrvex& c) { return c.Name == t.MpcChecker; },
        [](double a, double b) { return a == b; },
        [](TInterBlob& r, const TRecLabelPervichka_File& p) {
            r.MpcRa = p.RA;
            r.MpcDe = p.DE;
        });
}

int32_t FileAge(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    // The modification time to the nanosecond, the size and the file's identity, folded:
    // a rewrite within the same second still changes it.
    uint64_t h = 1469598103934665603ULL;
    for (const uint64_t part : {static_cast<uint64_t>(st.st_mtim.tv_sec), static_cast<uint64_t>(st.st_mtim.tv_nsec),
                                static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)}) {
        // Mixing in one part and multiplying before the next makes the order of the parts count,
        // so equal numbers in different places do not cancel out.
        h ^= part;
        h *= 1099511628211ULL;
    }
    // The upper half is folded into the lower so that it still has an influence after the cut to
    // 32 bits. The mask clears the sign bit, which keeps a real age from ever being -1, the value
    // for failure.
    const auto age = static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)) & 0x7fffffffU);
    return age;
}

TSeriaTrackOrvex LoadSeriesList(const std::string& path) {
    TSeriaTrackOrvex series;
    series.Tracks = ReadObjectList(path);
    // Path and Age are set before the early return: a list reloaded without tracks must still be
    // recognised by UpdateSeriesList and not be read again until its file changes.
    series.Path = path;
    series.Age = FileAge(path);
    // An empty list returns here and is spared the searches for configuration and frames below.
    if (series.Tracks.empty()) return series;

    const std::string name = FileNameOf(path);
    const std::string folder = FolderOf(path);
    // The companion lies in the same folder. If it does not exist, ReadObjectList gives no tracks
    // and the merge changes nothing.
    if (name == kSatelliteList) {
        MergeCatalogueList(ReadObjectList(folder + kSatelliteCatalogue), series);
    } else if (name == kAsteroidList) {
        MergeMpcList(ReadObjectList(folder + kAsteroidMpc), series);
    }

    const std::string seriesFolder = ParentFolderOf(ParentFolderOf(path));
    // Starts from the defaults, which stay in force when no configuration is found. Only the first
    // file found is read, and its result code is not looked at, so a problem reported there does
    // not stop the load.
    TPorogs conf = DesktopPorogs();
    Tmy1ArrayStr confs;
    FindFilesRecursive(seriesFolder, confs, "", ".conf");
    if (!confs.empty()) {
        TFuncRes ignored;
        ReadConfBasics(ignored, confs.front(), conf);
    }

    // Stays as the filter text when there is no frame or when the header of the first one leaves
    // Filter at "HeadNone".
    std::string filter = "filtr";
    TFitHead head;
    InitFitHead(head);
    TArrFindFit frames;
    ListFitsFiles(seriesFolder, "", frames);
    if (!frames.empty()) {
        ReadFitsHeader(frames.front().FileName, head);
        if (head.Filter != "HeadNone") filter = head.Filter;
    }

    const auto& basic = conf.BasicSettings;
    // The order sets the precedence for the telescope: the frame header overrides the
    // configuration, which overrides what the track held. The observatory comes from the
    // configuration alone, and the filter replaces any value read from a "filtr" column.
    for (TrackOrvex& t : series.Tracks) {
        if (!basic.Telescope.empty()) t.Telescope = basic.Telescope;
        if (head.Telescope != "HeadNone") t.Telescope = head.Telescope;
        if (!basic.Observatory.empty()) t.Observatory = basic.Observatory;
        t.Filter = filter;
    }
    return series;
}

Tmy1ArrayStr FindObjectLists(const std::string& folder) {
    Tmy1ArrayStr lists;
    FindFilesRecursive(folder, lists, kListNamePart, ".txt");
    return lists;
}

TSurveyTrackOrvex LoadSurvey(const std::string& folder, const TLoadProgress& progress) {
    TSurveyTrackOrvex survey;
    for (const std::string& path : FindObjectLists(folder)) {
        TSeriaTrackOrvex series = LoadSeriesList(path);
        // Taken before the move below, after which the tracks of `series` may no longer be looked
        // at.
        const bool kept = !series.Tracks.empty();
        if (kept) survey.push_back(std::move(series));
        if (progress) progress(static_cast<int32_t>(survey.size()), kept);
    }
    return survey;
}

Tmy1ArrayStr NoSeriesReasons(const std::string& folder) {
    const Tmy1ArrayStr lists = FindObjectLists(folder);
    Tmy1ArrayStr empty;
    for (const std::string& path : lists) {
        // One list with an object is enough to make the explanation pointless, so the reasons
        // gathered so far are thrown away and nothing more is read.
        if (!ReadObjectList(path).empty()) return {};
        empty.push_back("  " + path + ": no object");
    }
    const std::string looked = std::string("object lists are the files named *") + kListNamePart + "*.txt below it (" +
                               "a series keeps them as vastrel/data/" + kAsteroidList + " and vastrel/data/" +
                               kSatelliteList + ")";
    Tmy1ArrayStr lines;
    if (lists.empty()) {
        lines.push_back("No series in " + folder + ": no object list found; " + looked);
    } else {
        lines.push_back("No series in " + folder + ": " + std::to_string(lists.size()) +
                        (lists.size() == 1 ? " object list holds" : " object lists hold") + " no object; " + looked);
        lines.insert(lines.end(), empty.begin(), empty.end());
    }
    return lines;
}

bool UpdateSeriesList(const std::string& path, TSurveyTrackOrvex& survey) {
    // Must be the same measure that LoadSeriesList stores in Age, since the two are compared
    // below. A series is found by its exact path text, so callers should pass paths in the form
    // FindObjectLists gives.
    const int32_t age = FileAge(path);
    const auto it = std::find_if(survey.begin(), survey.end(),
                                 [&](const TSeriaTrackOrvex& s) { return s.Path == path; });
    if (it == survey.end()) {
        TSeriaTrackOrvex series = LoadSeriesList(path);
        // A new list without tracks is not remembered, so each later call reads it again until it
        // holds an object.
        if (series.Tracks.empty()) return false;
        survey.push_back(std::move(series));
        return true;
    }
    // When the age differs, the new series is loaded in full before it is assigned, so a list that
    // throws leaves the old series in place.
    if (it->Age == age) return false;
    *it = LoadSeriesList(path);
    return true;
}

bool RescanSurvey(const std::string& folder, TSurveyTrackOrvex& survey) {
    const size_t before = survey.size();
    // Done before the update so that the size comparison counts removals only; a list added later
    // could otherwise hide one that went.
    std::erase_if(survey, [](const TSeriaTrackOrvex& s) { return !vastrelUtils::FileExists(s.Path); });
    bool changed = survey.size() != before;
    // Each list is updated even after a change has been noted. If one throws, the removals and the
    // updates made before it remain in the survey.
    for (const std::string& path : FindObjectLists(folder))
        if (UpdateSeriesList(path, survey)) changed = true;
    return changed;
}
