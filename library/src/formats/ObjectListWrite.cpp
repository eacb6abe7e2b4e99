/*
 * Turns tracks into the TAB-separated rows of an object list and writes them to a text file. A
 * header text is first resolved into columns and, beside them, the kind of value each one holds;
 * the rows are then built point by point from that pair, so column names are looked up once per
 * call and not per row. Texts that belong to the track as a whole, such as its number and name,
 * are filled in while a row is joined, and the other cells come from one switch. The finished text
 * goes out in a single append or rewrite.
 */
#include <string_view>
#include <unordered_map>

#include "MpcFields.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Enums.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

namespace {

using vastrelFixedText::DayAndTime;
using vastrelFixedText::DayText;

// What a column's cell holds; resolved once per header, not once per row.
enum class Cell {
    // The switch in CellValue has no default, so a compiler that warns about unhandled enumerators
    // will point at a new kind that was not given a case there.
    Zero, Number, Count, Name, Date, Time, Mjd, TimeBjd, Bjd,
    RA, DE, m, mInstr, mInstr1000, mEnsemble, mInstrComp, m_m, m_rms, m_MPC, MPCChecker, Norad,
    X_bf, Y_bf, X_f, Y_f, FindOrb, LymX, LymY, LymXY, X0, Y0, Angle_rms, Length_rms,
    DispX, DispY, DispXY, Vx, Vy, PA, V_ra, V_de, V,
    SNcorrnotnorm, corrnorm, A, Asegm, Astrob, SNRafit, SNRasegm, SNRpeak, FWHM, Radius, SigFit,
    Angle, Exc, Length, Width, RMSFit,
    filtr, MTYPE, CNAME, KNAME, CHART, NotAvailable, iF, iB, QVTID, TrMade, Candidates, Cast, Draw,
};

// Maps a column name to its kind. The match is exact and case-sensitive: "m" and "M" are different
// names. Two names may share a kind, as NORAD and noradid do.
Cell KindOf(const std::string& name) {
    // Built on the first call and kept. The string_view keys may outlive that call because they
    // point at string literals; a key taken from a temporary string would dangle.
    static const std::unordered_map<std::string_view, Cell> kinds = {
        {"N", Cell::Number}, {"NBl", Cell::Count}, {"QVTName", Cell::Name}, {"Name", Cell::Name},
        {"date", Cell::Date}, {"time", Cell::Time}, {"mjd", Cell::Mjd}, {"time_bjd", Cell::TimeBjd},
        {"bjd", Cell::Bjd}, {"RA", Cell::RA}, {"DE", Cell::DE}, {"m", Cell::m}, {"mInstr", Cell::mInstr},
        {"mInstr1000", Cell::mInstr1000}, {"mEnsemble", Cell::mEnsemble}, {"mInstrComp", Cell::mInstrComp},
        {"m_m", Cell::m_m}, {"m_rms", Cell::m_rms}, {"m_MPC", Cell::m_MPC}, {"MPCChecker", Cell::MPCChecker},
        {"NORAD", Cell::Norad}, {"noradid", Cell::Norad}, {"X_bf", Cell::X_bf}, {"Y_bf", Cell::Y_bf},
        {"X_f", Cell::X_f}, {"Y_f", Cell::Y_f}, {"FindOrb", Cell::FindOrb}, {"LymX", Cell::LymX},
        {"LymY", Cell::LymY}, {"LymXY", Cell::LymXY}, {"X0", Cell::X0}, {"Y0", Cell::Y0},
        {"Angle_rms", Cell::Angle_rms}, {"Length_rms", Cell::Length_rms}, {"DispX", Cell::DispX},
        {"DispY", Cell::DispY}, {"DispXY", Cell::DispXY}, {"Vx", Cell::Vx}, {"Vy", Cell::Vy}, {"PA", Cell::PA},
        {"V_ra", Cell::V_ra}, {"V_de", Cell::V_de}, {"V", Cell::V}, {"SNcorrnotnorm", Cell::SNcorrnotnorm},
        {"corrnorm", Cell::corrnorm}, {"A", Cell::A}, {"Asegm", Cell::Asegm}, {"Astrob", Cell::Astrob},
        {"SNRafit", Cell::SNRafit}, {"SNRasegm", Cell::SNRasegm}, {"SNRpeak", Cell::SNRpeak},
        {"FWHM", Cell::FWHM}, {"Radius", Cell::Radius}, {"SigFit", Cell::SigFit}, {"Angle", Cell::Angle},
        {"Exc", Cell::Exc}, {"Length", Cell::Length}, {"Width", Cell::Width}, {"RMSFit", Cell::RMSFit},
        {"filtr", Cell::filtr}, {"MTYPE", Cell::MTYPE}, {"CNAME", Cell::CNAME}, {"KNAME", Cell::KNAME},
        {"CHART", Cell::CHART}, {"CMAG", Cell::NotAvailable}, {"KMAG", Cell::NotAvailable}, {"iF", Cell::iF},
        {"iB", Cell::iB}, {"QVTID", Cell::QVTID}, {"TrMade", Cell::TrMade}, {"Candidates", Cell::Candidates},
        {"Cast", Cell::Cast}, {"Draw", Cell::Draw},
    };
    // An unknown name becomes Zero and not an error, so its column still gets a "0" and the cells
    // after it stay under their titles.
    const auto it = kinds.find(name);
    return it == kinds.end() ? Cell::Zero : it->second;
}

// A TAB or line end inside a text cell would shift every later column or split the row.
std::string CellText(const std::string& text) {
    // Text with nothing to replace is returned at once, before the working copy is made.
    if (text.find_first_of("\t\r\n") == std::string::npos) return text;
    std::string out = text;
    // Each bad character is swapped for one blank, so the length stays the same: "a\r\nb" becomes
    // "a", two blanks and "b".
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// The two bounds must stay the ends of the range that HowMakeToStr is to get. A maker whose value
// lies above hmSTACK is written as "UNKNO" until the upper bound is moved.
std::string TrMadeText(THowMakeTr v) {
    // Values outside the enumeration are written as the unknown maker.
    if (v < hmSTROB || v > hmSTACK) return "UNKNO";
    return HowMakeToStr(v);
}

// The cell text without its TAB; the columns sTrack fills itself give "0".
std::string CellValue(Cell kind, const TrackVtorichka& track, uint64_t index) {
    // Two sources feed the cells: h belongs to the track, so its values repeat on every row, while
    // b is the single point at index.
    const THeadTrVtor& h = track.Header;
    // Stands in for a point past the end, so that an index outside Blobs yields cells of a default
    // record and no out-of-range read. It is static so that the reference b can bind to it without
    // a new record per cell.
    static const TRecLabelPervichka_File none{};
    const TRecLabelPervichka_File& b = index < track.Blobs.size() ? track.Blobs[index] : none;
    switch (kind) {
        case Cell::Zero:
        case Cell::Number:
        case Cell::Name:
        case Cell::Candidates:
        case Cell::Cast: return "0";
        case Cell::Count: return IntToStr(static_cast<int>(track.Blobs.size()));
        // A time that rounds up to 24:00 belongs to the next date; the MJD cell follows.
        case Cell::Date: return MJDToDate(DayAndTime(b.date, b.time, 7, ":").day, "-");
        case Cell::Time: return DayAndTime(b.date, b.time, 7, ":").time;
        case Cell::Mjd: {
            // Uses the same digits and separator as the Date and Time cells, so the three cells of
            // a row carry over to the next day together.
            const DayText when = DayAndTime(b.date, b.time, 7, ":");
            const double mjd = b.date + b.time;
            // Written as it is unless the time was carried (a NaN stays NaN).
            return Str9(when.day > mjd ? when.day : mjd, 12);
        }
        case Cell::TimeBjd: return DayToTime(b.time_bjd, 7, ":");
        case Cell::Bjd: return Str9(b.bjd + b.time_bjd, 12);
        case Cell::RA: return Str9(b.RA, 6);
        case Cell::DE: return Str9(b.DE, 6);
        case Cell::m: return Str9(b.m, 4);
        case Cell::mInstr: return Str9(b.mInstr, 4);
        case Cell::mInstr1000: return Str9(b.mInstr1000, 4);
        case Cell::mEnsemble: return Str9(b.mEnsemble, 4);
        case Cell::mInstrComp: return Str9(b.mInstrComp, 4);
        case Cell::m_m: return Str9(h.m_m, 3);
        case Cell::m_rms: return Str9(h.m_rms, 2);
        // MPCData is checked against its own size because it may hold fewer entries than Blobs; a
        // point without an entry gets 0.
        case Cell::m_MPC: return Str9(index < track.MPCData.size() ? track.MPCData[index].m_MPC : 0.0, 2);
        case Cell::MPCChecker: return CellText(h.MPCChecker);
        case Cell::Norad: return CellText(h.NORAD);
        case Cell::X_bf: return Str9(b.X_bf, 2);
        case Cell::Y_bf: return Str9(b.Y_bf, 2);
        case Cell::X_f: return Str9(b.X_f, 2);
        case Cell::Y_f: return Str9(b.Y_f, 2);
        case Cell::FindOrb: return Str9(h.FindOrb, 2);
        case Cell::LymX: return Str9(h.LymX(), 2);
        case Cell::LymY: return Str9(h.LymY(), 2);
        case Cell::LymXY: return Str9(h.LymXY, 2);
        case Cell::X0: return Str9(h.X0, 2);
        case Cell::Y0: return Str9(h.Y0, 2);
        case Cell::Angle_rms: return Str9(h.Angle_rms, 2);
        case Cell::Length_rms: return Str9(h.Length_rms, 2);
        case Cell::DispX: return Str9(h.DispX(), 4);
        case Cell::DispY: return Str9(h.DispY(), 4);
        case Cell::DispXY: return Str9(h.DispXY(), 4);
        case Cell::Vx: return Str9(h.Vx, 3);
        case Cell::Vy: return Str9(h.Vy, 3);
        case Cell::PA: return Str9(h.PA, 3);
        case Cell::V_ra: return Str9(h.V_ra(), 3);
        case Cell::V_de: return Str9(h.V_de(), 3);
        case Cell::V: return Str9(h.V(), 5);
        case Cell::SNcorrnotnorm: return Str9(b.SNcorrnotnorm, 2);
        case Cell::corrnorm: return Str9(b.corrnorm, 2);
        case Cell::A: return Str9(b.A, 2);
        case Cell::Asegm: return Str9(b.Asegm, 2);
        case Cell::Astrob: return Str9(b.Astrob, 2);
        case Cell::SNRafit: return Str9(b.SNRafit, 2);
        case Cell::SNRasegm: return Str9(b.SNRasegm, 2);
        case Cell::SNRpeak: return Str9(b.SNRpeak, 2);
        case Cell::FWHM: return Str9(b.FWHM, 2);
        case Cell::Radius: return Str9(b.Radius, 2);
        case Cell::SigFit: return Str9(b.SigFit, 2);
        case Cell::Angle: return Str9(b.Angle, 2);
        case Cell::Exc: return Str9(b.Exc, 2);
        case Cell::Length: return Str9(b.Length, 2);
        case Cell::Width: return Str9(b.Width, 2);
        case Cell::RMSFit: return Str9(b.RMSFit, 4);
        case Cell::filtr: return CellText(b.filtr);
        case Cell::MTYPE: return CellText(b.MTYPE);
        case Cell::CNAME: return CellText(b.CNAME);
        case Cell::KNAME: return CellText(b.KNAME);
        case Cell::CHART: return CellText(b.CHART);
        case Cell::NotAvailable: return "na";
        // Written one higher than stored, so a stored 0 appears as 1; iB below is written as
        // stored.
        case Cell::iF: return IntToStr(b.iF + 1);
        case Cell::iB: return IntToStr(b.iB);
        case Cell::QVTID: return CellText(b.QVTID);
        case Cell::TrMade: return TrMadeText(h.TrMade);
        case Cell::Draw: return "1";
    }
    // Reached only when kind holds a value that is no enumerator, since the cases above cover them
    // all.
    return "0";
}

// Picks the name in a fixed order: a given override wins, then a calculated name if secondName is
// set, and last a part of the track's own name. The calculated form depends on who made the track:
// hmGSOHO and hmMOSKH use the number and prefix alone, the others also use the source folder and
// the code.
std::string ObjectName(const std::string& sourcePath, const std::string& prefix, const std::string& code,
                       int number, bool secondName, const TrackVtorichka& track, const std::string& nameOverride) {
    if (!nameOverride.empty()) return nameOverride;
    if (secondName) {
        const THowMakeTr made = track.Header.TrMade;
        if (made == hmGSOHO || made == hmMOSKH) return CalcSecondNameSat(number, prefix);
        return CalcSecondName(sourcePath, number, prefix, code);
    }
    const std::string& name = track.Header.ObjectName;
    // The first character is left out and up to eight are taken from the second on. A name of
    // seven characters or fewer gives an empty text.
    if (name.size() > 7) return name.substr(1, 8);
    return std::string();
}

// The rows of one track, each followed by a line feed.
std::string TrackRows(const std::vector<THeadTrack>& columns, const std::vector<Cell>& kinds,
                      const std::string& sourcePath, const std::string& prefix, const std::string& code,
                      int number, bool secondName, const TrackVtorichka& track, const std::string& nameOverride) {
    std::string out;
    // A track without points gives no text at all, which AppendRaw relies on to leave the file
    // untouched.
    if (track.Blobs.empty()) return out;
    // Name and number are the same on each row of the track, so they are made once before the
    // loops. CellText also covers an override passed in by the caller.
    const std::string name =
        CellText(ObjectName(sourcePath, prefix, code, number, secondName, track, nameOverride));
    const std::string numberText = IntToStr(number);
    for (size_t i = 0; i < track.Blobs.size(); ++i) {
        // Each cell is followed by a TAB, the last one included, unless it is Cast. With number 5,
        // name "A05" and cast "x", the columns N, Name, Cast give "5\tA05\tx\n", while N and Name
        // alone give "5\tA05\t\n".
        for (size_t c = 0; c < columns.size(); ++c) {
            switch (kinds[c]) {
                case Cell::Number: out += numberText; break;
                case Cell::Name: out += name; break;
                // Candidates may be shorter than Blobs. The cell is then empty, but its TAB is
                // still added, so later cells keep their places.
                case Cell::Candidates:
                    if (i < track.Candidates.size()) out += CellText(track.Candidates[i]);
                    break;
                case Cell::Cast:
                    // The last cell of its set: no TAB follows it.
                    if (i < track.Cast.size()) out += CellText(track.Cast[i]);
                    // Goes on to the next column and so skips the TAB below. Keep Cast as the last
                    // column of a header, or its text will run into the next cell.
                    continue;
                default: out += CellValue(kinds[c], track, i); break;
            }
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

// The two vectors run in parallel: kinds[c] describes columns[c], and TrackRows indexes both with
// one counter, so they must keep the same length and order.
struct Layout {
    std::vector<THeadTrack> columns;
    std::vector<Cell> kinds;
};

// An empty header means the default one from getHeadTrack. sListTrack makes the same choice for
// the title line it writes, and the two must agree for titles and cells to match.
Layout LayoutOf(const std::string& header) {
    Layout l;
    l.columns = GetColumns(header.empty() ? getHeadTrack() : header);
    l.kinds.reserve(l.columns.size());
    for (const auto& c : l.columns) l.kinds.push_back(KindOf(c.Name));
    return l;
}

// Expects text that ends with a line feed, because the last character is cut off unseen. The early
// return keeps an empty track from adding a blank line.
void AppendRaw(const std::string& path, const std::string& text) {
    if (text.empty()) return;
    // append adds a line end of its own; the text already ends with one.
    append(path, text.substr(0, text.size() - 1));
}

}  // namespace

// One cell with its TAB, for callers that build rows themselves. The name is looked up on each
// call. For N, Name, Candidates and Cast it gives "0", because their texts are filled in by
// TrackRows, and Cast gets a TAB here too.
std::string GetDataTrack(const THeadTrack& column, const TrackVtorichka& track, uint64_t index) {
    return CellValue(KindOf(column.Name), track, index) + "\t";
}

// Appends only the rows of one track. The header selects the columns but is not written, so it
// must be the one the file already carries.
void sTrack(const std::string& path, const std::string& sourcePath, const std::string& prefix,
            const std::string& code, int number, bool secondName, const TrackVtorichka& track,
            const std::string& nameOverride, const std::string& header) {
    const Layout l = LayoutOf(header);
    AppendRaw(path, TrackRows(l.columns, l.kinds, sourcePath, prefix, code, number, secondName, track, nameOverride));
}

// Writes a "v2" line, the header line and then the tracks, each closed by "---", even one without
// points. Each track brings its own number and passes its ObjectName as the override, so
// secondName takes effect only for tracks whose ObjectName is empty.
void sListTrack(const std::string& path, const std::string& prefix, const std::string& code,
                const std::vector<TrackVtorichka>& tracks, const std::string& sourcePath, bool secondName,
                bool deleteFirst, const std::string& header) {
    const Layout l = LayoutOf(header);
    std::string out = "v2\n";
    out += header.empty() ? getHeadTrack() : header;
    out += '\n';
    for (const auto& t : tracks) {
        out += TrackRows(l.columns, l.kinds, sourcePath, prefix, code, t.Header.N, secondName, t, t.Header.ObjectName);
        out += "---\n";
    }
    if (deleteFirst) {
        // The whole list replaces the old file at once, so a failed write keeps the old list.
        rewrite(path, out.substr(0, out.size() - 1));
    } else {
        // The text is the same as for a rewrite, so appending to an existing list puts a further
        // "v2" line and header in front of the new tracks.
        AppendRaw(path, out);
    }
}

// Joins letters, number, code and the end of the folder text. From 100 on the number takes a third
// digit and the tail gives one up, so the length holds up to 999: with prefix and code empty and a
// folder ending in "34", 7 gives "A0734" and 123 gives "A1234".
std::string CalcSecondName(const std::string& sourcePath, int number, const std::string& prefix,
                           const std::string& code) {
    const std::string folder = ExtractPath(sourcePath);
    // The letter "A" stands in only if both prefix and code are empty; with a code alone the name
    // begins with the digits.
    const std::string letters = prefix.empty() && code.empty() ? std::string("A") : prefix;
    std::string digits;
    size_t tailLength;
    if (number >= 100) {
        digits = IntToStr(number);
        tailLength = 1;
    } else {
        digits = (number < 10 ? "0" : "") + IntToStr(number);
        tailLength = 2;
    }
    // A folder shorter than the tail gives what it has.
    const std::string tail = folder.size() >= tailLength ? folder.substr(folder.size() - tailLength) : folder;
    return letters + digits + code + tail;
}

// Pads the number to at least three digits: 7 becomes "007", 42 becomes "042", and 1234 is written
// in full.
std::string CalcSecondNameSat(int number, const std::string& prefix) {
    std::string zeros;
    if (number <= 9) {
        zeros = "00";
    } else if (number <= 99) {
        zeros = "0";
    }
    return prefix + zeros + IntToStr(number);
}

}  // namespace vastrelUtils
