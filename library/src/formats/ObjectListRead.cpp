/*
 * Reads object lists, text tables with a named header and tracks closed by "---" lines, into
 * TrackVtorichka values. MapHeader matches the header's columns with the kRules table once;
 * ReadList then splits each row, converts the mapped cells into Value slots, and only when the
 * whole row is good lets Apply store them in the current track. Rows starting with "#" go through
 * ConvertLoose, which cannot fail. The four lListTrack overloads wrap ReadList: they take lines or
 * a path, and report a bad row through a result code or by throwing ObjectListError.
 */
#include <charconv>
#include <string_view>
#include <utility>

#include "MpcFields.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Enums.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

// Carries the tracks read up to the bad row, so a catcher can still use them, and the number of
// that line counted from 1. The same code 5 is used by the overloads that return a result.
ObjectListError::ObjectListError(const std::string& comment, int line, std::vector<TrackVtorichka> tracks)
    : VastrelException(GetTextCode(5), comment, 5), line_(line), tracks_(std::move(tracks)) {}

namespace {

// Decides which member of Value a cell fills: Int and Date use i, Real and Time use d. Text fills
// neither, and Apply takes the cell itself.
enum class Conv { Int, Real, Text, Date, Time };

// The places a cell can go, kept apart from the column names because two columns may feed one
// place. A new column needs a row in kRules, and a new place also needs an entry here and a case
// in Apply.
enum class Field {
    N, Name, date, time, mjd, RA, DE, m, mEnsemble, mInstr, mInstr1000, mInstrComp, m_m, m_rms, m_MPC,
    MPCChecker, Norad, X_bf, Y_bf, X_f, Y_f, LymX, LymY, LymXY, DispX, DispY, DispXY, X0, Y0, Vx, Vy, V, PA,
    V_ra, V_de, SNcorrnotnorm, corrnorm, A, Asegm, Astrob, SNRafit, SNRasegm, SNRpeak, FWHM, Radius, SigFit,
    RMSFit, Angle, Exc, Length, Width, Angle_rms, Length_rms, filtr, MTYPE, CNAME, KNAME, CHART, iF, iB, QVTID,
    TrMade,
};

// Ties a header name to its destination and its conversion. The conversion has to match the Value
// member that Apply reads for that field; a Real rule on a field stored from v.i would store 0.
struct Rule {
    const char* column;
    Field field;
    Conv conv;
};

// In the order the cells are applied: of two columns feeding one field, the later wins
// (QVTName over Name, noradid over NORAD, mRA over V_ra, mDE over V_de).
constexpr Rule kRules[] = {
    {"N", Field::N, Conv::Int},
    {"Name", Field::Name, Conv::Text},
    {"QVTName", Field::Name, Conv::Text},
    {"date", Field::date, Conv::Date},
    {"time", Field::time, Conv::Time},
    {"mjd", Field::mjd, Conv::Text},
    {"RA", Field::RA, Conv::Real},
    {"DE", Field::DE, Conv::Real},
    {"m", Field::m, Conv::Real},
    {"mEnsemble", Field::mEnsemble, Conv::Real},
    {"mInstr", Field::mInstr, Conv::Real},
    {"mInstr1000", Field::mInstr1000, Conv::Real},
    {"mInstrComp", Field::mInstrComp, Conv::Real},
    {"m_m", Field::m_m, Conv::Real},
    {"m_rms", Field::m_rms, Conv::Real},
    {"m_MPC", Field::m_MPC, Conv::Real},
    {"MPCChecker", Field::MPCChecker, Conv::Text},
    {"NORAD", Field::Norad, Conv::Text},
    {"noradid", Field::Norad, Conv::Text},
    {"X_bf", Field::X_bf, Conv::Real},
    {"Y_bf", Field::Y_bf, Conv::Real},
    {"X_f", Field::X_f, Conv::Real},
    {"Y_f", Field::Y_f, Conv::Real},
    {"LymX", Field::LymX, Conv::Real},
    {"LymY", Field::LymY, Conv::Real},
    {"LymXY", Field::LymXY, Conv::Real},
    {"DispX", Field::DispX, Conv::Real},
    {"DispY", Field::DispY, Conv::Real},
    {"DispXY", Field::DispXY, Conv::Real},
    {"X0", Field::X0, Conv::Real},
    {"Y0", Field::Y0, Conv::Real},
    {"Vx", Field::Vx, Conv::Real},
    {"Vy", Field::Vy, Conv::Real},
    {"V", Field::V, Conv::Real},
    {"PA", Field::PA, Conv::Real},
    {"V_ra", Field::V_ra, Conv::Real},
    {"mRA", Field::V_ra, Conv::Real},
    {"V_de", Field::V_de, Conv::Real},
    {"mDE", Field::V_de, Conv::Real},
    {"SNcorrnotnorm", Field::SNcorrnotnorm, Conv::Real},
    {"corrnorm", Field::corrnorm, Conv::Real},
    {"A", Field::A, Conv::Real},
    {"Asegm", Field::Asegm, Conv::Real},
    {"Astrob", Field::Astrob, Conv::Real},
    {"SNRafit", Field::SNRafit, Conv::Real},
    {"SNRasegm", Field::SNRasegm, Conv::Real},
    {"SNRpeak", Field::SNRpeak, Conv::Real},
    {"FWHM", Field::FWHM, Conv::Real},
    {"Radius", Field::Radius, Conv::Real},
    {"SigFit", Field::SigFit, Conv::Real},
    {"RMSFit", Field::RMSFit, Conv::Real},
    {"Angle", Field::Angle, Conv::Real},
    {"Exc", Field::Exc, Conv::Real},
    {"Length", Field::Length, Conv::Real},
    {"Width", Field::Width, Conv::Real},
    {"Angle_rms", Field::Angle_rms, Conv::Real},
    {"Length_rms", Field::Length_rms, Conv::Real},
    {"filtr", Field::filtr, Conv::Text},
    {"MTYPE", Field::MTYPE, Conv::Text},
    {"CNAME", Field::CNAME, Conv::Text},
    {"KNAME", Field::KNAME, Conv::Text},
    {"CHART", Field::CHART, Conv::Text},
    {"iF", Field::iF, Conv::Int},
    {"iB", Field::iB, Conv::Int},
    {"QVTID", Field::QVTID, Conv::Text},
    {"TrMade", Field::TrMade, Conv::Text},
};

// One column that was found in the header. cell counts from 0, and rule points into kRules, which
// lives as long as the program, so the pointer stays valid when a Header is copied.
struct Mapping {
    size_t cell;
    const Rule* rule;
};

// A cell converted by its rule; text cells need no conversion.
struct Value {
    int i = 0;
    double d = 0;
};

// Strips spaces only. TABs cannot occur inside a cell, since they separate the cells.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view NumberPart(std::string_view s) {
    s = TrimBlanks(s);
    // from_chars takes no plus sign; a list may write one.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    // "+5" has become "5" here, while "+-5" keeps its plus and is then refused by from_chars
    // instead of being read as -5.
    return s;
}

// Strict reading: the number has to fill the cell apart from blanks around it. "12" and "+12"
// pass; "12.0", "12a", an empty cell and a number too large for int fail.
bool ParseInt(std::string_view s, int& out) {
    s = NumberPart(s);
    if (s.empty()) return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    return ec == std::errc() && p == s.data() + s.size();
}

// Follows ParseInt for floating point. from_chars ignores the locale, so the decimal sign is a
// point everywhere: "1.5" and "1e3" pass, "1,5" stops at the comma and fails.
bool ParseReal(std::string_view s, double& out) {
    s = NumberPart(s);
    if (s.empty()) return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    return ec == std::errc() && p == s.data() + s.size();
}

// A day of the calendar and a time of the clock: 30 February or hour 25 would read as
// another day.
bool ParseDate(std::string_view s, int& mjd) {
    // The reason is dropped, because ReadList words its own message from the kind of the rule.
    std::string why;
    return ReadCalendarDate(std::string(s), '-', mjd, why);
}

bool ParseTime(std::string_view s, double& day) {
    std::string why;
    return ReadTimeOfDay(std::string(s), ':', day, why);
}

// Text accepts any cell, even an empty one, which is why a row may leave out text cells at its
// end. After a failure v may hold part of a number, so its content must not be used.
bool Convert(const Rule& rule, std::string_view cell, Value& v) {
    switch (rule.conv) {
        case Conv::Int: return ParseInt(cell, v.i);
        case Conv::Real: return ParseReal(cell, v.d);
        case Conv::Date: return ParseDate(cell, v.i);
        case Conv::Time: return ParseTime(cell, v.d);
        case Conv::Text: return true;
    }
    // Reached only when conv holds a value outside the enum.
    return false;
}

// A line that begins with "#" is a row like any other, but one its writer may never
// have meant as a measurement (a note or a row set aside). Its cells are read leniently
// (strtol/strtod rules), so it cannot end the read: a number cell gives as much of a
// number as it begins with (0 for none), a cell that is not a date 0 and one that is
// not a time -1.
void ConvertLoose(const Rule& rule, std::string_view cell, Value& v) {
    // A well-formed cell gives the same value as in an ordinary row; the lenient rules start only
    // after the strict ones refuse it.
    if (Convert(rule, cell, v)) return;
    // Clears what the failed attempt may have left: ParseInt writes 12 for "12a" before it reports
    // failure. The Date case relies on this reset for its 0.
    v = Value();
    switch (rule.conv) {
        case Conv::Int: {
            const std::string_view s = NumberPart(cell);
            int i = 0;
            // The end of the number is not checked here, so "12a" gives 12 and "12.7" gives 12. An
            // overflowing number gives 0.
            const auto read = std::from_chars(s.data(), s.data() + s.size(), i, 10);
            v.i = read.ec == std::errc() ? i : 0;
            break;
        }
        case Conv::Real: v.d = vastrelFixedText::ReadPrefix(cell); break;
        case Conv::Time: v.d = -1; break;
        case Conv::Date:
        case Conv::Text: break;
    }
}

// Stores one converted cell. b and extra are the entries of the current row, while t.Header is
// shared by all rows of the track: each row writes the header fields again, so the last row that
// has the cell decides. With m_m cells 15.1 and then 15.3 the track ends with 15.3.
void Apply(const Rule& rule, std::string_view cell, const Value& v, TrackVtorichka& t, TRecLabelPervichka_File& b,
           TMPCData& extra) {
    THeadTrVtor& h = t.Header;
    switch (rule.field) {
        case Field::N: h.N = v.i; break;
        case Field::Name: h.ObjectName.assign(cell); break;
        case Field::date: b.date = v.i; break;
        case Field::time: b.time = v.d; break;
        // The text is kept as written and is not checked to be a number; no digits are lost
        // through a double.
        case Field::mjd: b.mjdText.assign(cell); break;
        case Field::RA: b.RA = v.d; break;
        case Field::DE: b.DE = v.d; break;
        case Field::m: b.m = v.d; break;
        case Field::mEnsemble: b.mEnsemble = v.d; break;
        case Field::mInstr: b.mInstr = v.d; break;
        case Field::mInstr1000: b.mInstr1000 = v.d; break;
        case Field::mInstrComp: b.mInstrComp = v.d; break;
        case Field::m_m: h.m_m = v.d; break;
        case Field::m_rms: h.m_rms = v.d; break;
        case Field::m_MPC: extra.m_MPC = v.d; break;
        case Field::MPCChecker: h.MPCChecker.assign(cell); break;
        case Field::Norad: h.NORAD.assign(cell); break;
        case Field::X_bf: b.X_bf = v.d; break;
        case Field::Y_bf: b.Y_bf = v.d; break;
        case Field::X_f: b.X_f = v.d; break;
        case Field::Y_f: b.Y_f = v.d; break;
        case Field::LymX: h.LymX() = v.d; break;
        case Field::LymY: h.LymY() = v.d; break;
        case Field::LymXY: h.LymXY = v.d; break;
        case Field::DispX: h.DispX() = v.d; break;
        case Field::DispY: h.DispY() = v.d; break;
        case Field::DispXY: h.DispXY() = v.d; break;
        case Field::X0: h.X0 = v.d; break;
        case Field::Y0: h.Y0 = v.d; break;
        case Field::Vx: h.Vx = v.d; break;
        case Field::Vy: h.Vy = v.d; break;
        case Field::V: h.V() = v.d; break;
        case Field::PA: h.PA = v.d; break;
        case Field::V_ra: h.V_ra() = v.d; break;
        case Field::V_de: h.V_de() = v.d; break;
        case Field::SNcorrnotnorm: b.SNcorrnotnorm = v.d; break;
        case Field::corrnorm: b.corrnorm = v.d; break;
        case Field::A: b.A = v.d; break;
        case Field::Asegm: b.Asegm = v.d; break;
        case Field::Astrob: b.Astrob = v.d; break;
        case Field::SNRafit: b.SNRafit = v.d; break;
        case Field::SNRasegm: b.SNRasegm = v.d; break;
        case Field::SNRpeak: b.SNRpeak = v.d; break;
        case Field::FWHM: b.FWHM = v.d; break;
        case Field::Radius: b.Radius = v.d; break;
        case Field::SigFit: b.SigFit = v.d; break;
        case Field::RMSFit: b.RMSFit = v.d; break;
        case Field::Angle: b.Angle = v.d; break;
        case Field::Exc: b.Exc = v.d; break;
        case Field::Length: b.Length = v.d; break;
        case Field::Width: b.Width = v.d; break;
        case Field::Angle_rms: h.Angle_rms = v.d; break;
        case Field::Length_rms: h.Length_rms = v.d; break;
        case Field::filtr: b.filtr.assign(cell); break;
        case Field::MTYPE: b.MTYPE.assign(cell); break;
        case Field::CNAME: b.CNAME.assign(cell); break;
        case Field::KNAME: b.KNAME.assign(cell); break;
        case Field::CHART: b.CHART.assign(cell); break;
        case Field::iF:
            // A cell of 12 gives FrameNo 12 and iF 11. In a "#" row a cell without a number gives
            // 0 and -1.
            b.FrameNo = v.i;
            b.iF = v.i - 1;  // the list counts frames from 1
            break;
        case Field::iB: b.iB = v.i; break;
        case Field::QVTID: b.QVTID.assign(cell); break;
        case Field::TrMade: h.TrMade = StrToHowMake(std::string(cell)); break;
    }
}

// What ReadList needs to know about the header line. columns and textType have one entry per
// header item, in the order of the cells, whereas map follows the order of kRules.
struct Header {
    std::vector<THeadTrack> columns;
    // Columns whose type is "Text" may lose their empty cells at the end of a row (line
    // readers drop trailing TABs); every other column must have its cell.
    std::vector<bool> textType;
    std::vector<Mapping> map;
};

// Works in two passes: the first notes which columns are of type Text, the second looks up each
// rule's column name. Columns without a rule are not mapped, but they still count when ReadList
// checks whether a row is long enough.
Header MapHeader(const std::string& line) {
    Header h;
    h.columns = GetColumns(line);
    std::vector<std::string> names;
    names.reserve(h.columns.size());
    for (const auto& c : h.columns) names.push_back(c.Name);
    std::string::size_type start = 0;
    for (size_t k = 0; k < h.columns.size(); ++k) {
        // Steps over the TABs in the same way as GetColumns, so item k here belongs to columns[k].
        const auto end = line.find('\t', start);
        const std::string_view item =
            std::string_view(line).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto colon = item.find(':');
        // For "RA:Float:deg" rest is "Float:deg" and type is "Float"; an item without a colon has
        // an empty type and so must have its cell.
        const std::string_view rest = colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
        const std::string_view type = rest.substr(0, rest.find(':'));
        // An empty item (a TAB at the end of the header) names no column.
        h.textType.push_back(type == "Text" || item.empty());
        start = end == std::string::npos ? line.size() : end + 1;
    }
    for (const Rule& r : kRules) {
        // A negative id means the header lacks this column. Going through kRules rather than the
        // columns gives map the order that settles which of two columns wins.
        const int id = GetDataID(names, r.column);
        if (id >= 0) h.map.push_back(Mapping{static_cast<size_t>(id), &r});
    }
    return h;
}

// The cells are views into line and hold only as long as that string lives unchanged. Empty cells
// are kept, so positions match the header: "a", TAB, TAB, "b" gives three cells. Even an empty
// line gives one cell.
void SplitCells(const std::string& line, std::vector<std::string_view>& cells) {
    cells.clear();
    const std::string_view s(line);
    std::string_view::size_type start = 0;
    while (true) {
        const auto end = s.find('\t', start);
        if (end == std::string_view::npos) {
            cells.push_back(s.substr(start));
            return;
        }
        cells.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// True for an empty line as well, which lets ReadList look at line[0] after this test. A line of
// bare TABs is not blank and is checked as a row.
bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads the rows; on a bad row returns the tracks before it and a description.
std::vector<TrackVtorichka> ReadList(const std::vector<std::string>& lines, std::string& fault, int& faultLine) {
    fault.clear();
    faultLine = 0;
    std::vector<TrackVtorichka> tracks;
    if (lines.empty()) return tracks;
    size_t headerAt = lines[0] == "v2" ? 1 : 0;
    // A list with no header line is an empty list and not a fault.
    if (headerAt >= lines.size()) return tracks;
    const Header header = MapHeader(lines[headerAt]);

    TrackVtorichka current;
    bool open = false;  // rows were read into current since the last "---"
    std::vector<std::string_view> cells;
    // values[k] belongs to header.map[k]. The vector is made once and refilled for each row.
    std::vector<Value> values(header.map.size());
    for (size_t n = headerAt + 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // The separator closes a track even when no rows came before it, so two in a row yield a
        // track without blobs.
        if (line == "---") {
            tracks.push_back(std::move(current));
            // A moved-from object has no dependable content, so the next track starts from a fresh
            // one.
            current = TrackVtorichka();
            open = false;
            continue;
        }
        if (Blank(line)) continue;
        const bool hashRow = line[0] == '#';
        SplitCells(line, cells);
        // A "#" row may be short: its missing cells leave their fields at the defaults.
        for (size_t c = cells.size(); !hashRow && c < header.columns.size(); ++c) {
            // With the columns N:Int, RA:Float and Name:Text, a row of one cell fails at RA,
            // column 2 of 3, while a row of two cells passes and has an empty name.
            if (!header.textType[c]) {
                fault = "the row has " + std::to_string(cells.size()) + " cells and ends before column " +
                        Quoted(header.columns[c].Name) + " (column " + std::to_string(c + 1) + " of " +
                        std::to_string(header.columns.size()) + ")";
                break;
            }
        }
        // Convert every cell before touching the track, so a bad row adds nothing.
        for (size_t k = 0; fault.empty() && k < header.map.size(); ++k) {
            const Mapping& mp = header.map[k];
            // A missing cell counts as empty: a Text rule takes it, a strict number, date or time
            // rule refuses it.
            const std::string_view cell = mp.cell < cells.size() ? cells[mp.cell] : std::string_view();
            values[k] = Value();
            if (hashRow) {
                ConvertLoose(*mp.rule, cell, values[k]);
            } else if (!Convert(*mp.rule, cell, values[k])) {
                // The loop stops once fault is set, so the message names the first bad cell in
                // kRules order, which need not be the leftmost.
                fault = "column " + Quoted(header.columns[mp.cell].Name) + " holds " + Quoted(cell) +
                        ", which is not " +
                        (mp.rule->conv == Conv::Date   ? "a date YYYY-MM-DD"
                         : mp.rule->conv == Conv::Time ? "a time hh:mm:ss"
                         : mp.rule->conv == Conv::Int  ? "an integer"
                                                       : "a number");
            }
        }
        if (!fault.empty()) {
            // n counts from 0 and the reported line from 1, with the version and header lines
            // included.
            faultLine = static_cast<int>(n + 1);
            // Leaves the row loop but not the function: the good rows already in current are still
            // added as a last track below.
            break;
        }
        // Blobs and MPCData grow together, so one index means the same row in both. The references
        // below are taken after both have grown, because growth may move the entries, and they are
        // not kept beyond this row.
        current.Blobs.emplace_back();
        current.MPCData.emplace_back();
        TRecLabelPervichka_File& b = current.Blobs.back();
        TMPCData& extra = current.MPCData.back();
        current.Header.RowCount = static_cast<int32_t>(current.Blobs.size());
        for (size_t k = 0; k < header.map.size(); ++k) {
            const Mapping& mp = header.map[k];
            // ConvertLoose has filled a value for the missing cell too, such as -1 for a time.
            // Skipping it leaves the field as it was constructed.
            if (hashRow && mp.cell >= cells.size()) continue;
            const std::string_view cell = mp.cell < cells.size() ? cells[mp.cell] : std::string_view();
            Apply(*mp.rule, cell, values[k], current, b, extra);
        }
        // Set only once a row is stored, so a list that ends right after "---" gets no extra empty
        // track.
        open = true;
    }
    // Rows after the last "---" still form a track: a list cut short keeps them.
    if (open) tracks.push_back(std::move(current));
    return tracks;
}

void SetResultPath(std::vector<TrackVtorichka>& tracks, const std::string& path) {
    for (auto& t : tracks) t.Header.ResultPath = path;
}

}  // namespace

// A bad row does not discard the tracks read before it: they are returned while result carries
// code 5 and the reason. A caller has to look at result to know that the list was cut off.
std::vector<TrackVtorichka> lListTrack(const std::vector<std::string>& lines, TFuncRes& result) {
    std::string fault;
    int line = 0;
    auto tracks = ReadList(lines, fault, line);
    result = fault.empty() ? GetErrCode(0, "") : GetErrCode(5, "line " + std::to_string(line) + ": " + fault);
    return tracks;
}

std::vector<TrackVtorichka> lListTrack(const std::string& path, TFuncRes& result) {
    std::string fault;
    int line = 0;
    auto tracks = ReadList(ReadFromFile(path), fault, line);
    // Done before the outcome is examined, so tracks from a partly read file carry their path as
    // well.
    SetResultPath(tracks, path);
    result = fault.empty() ? GetErrCode(0, "")
                           : GetErrCode(5, path + ": line " + std::to_string(line) + ": " + fault);
    return tracks;
}

// Same reading as the overload with a result, but a bad row throws, and the tracks before it
// travel in the exception.
std::vector<TrackVtorichka> lListTrack(const std::vector<std::string>& lines) {
    std::string fault;
    int line = 0;
    auto tracks = ReadList(lines, fault, line);
    if (!fault.empty()) {
        throw ObjectListError("line " + std::to_string(line) + ": " + fault, line, std::move(tracks));
    }
    return tracks;
}

std::vector<TrackVtorichka> lListTrack(const std::string& path) {
    std::string fault;
    int line = 0;
    auto tracks = ReadList(ReadFromFile(path), fault, line);
    // Must come before the throw, which moves the tracks into the exception.
    SetResultPath(tracks, path);
    if (!fault.empty()) {
        throw ObjectListError(path + ": line " + std::to_string(line) + ": " + fault, line, std::move(tracks));
    }
    return tracks;
}

}  // namespace vastrelUtils
