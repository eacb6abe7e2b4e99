// The list kinds kept in SQLite: the asteroids found by the system, the asteroids
// identified with the MPC and the VSX variable stars.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "vastrel/files/Paths.h"

using vastrelUtils::FileExists;

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The platform's integer conversion.
int64_t CellToInteger(const std::string& cell) {
    // The value passes through an int, so a cell can yield no number beyond that range although
    // the result is 64 bits wide.
    int value = 0;
    if (!TryStrToInt(cell, value)) throw EConvertError("'" + cell + "' is not a valid integer");
    return value;
}

// A number as the text of FloatToStrDot would give it back (15 significant digits).
double Rounded15(double value) { return StrToFloatDot(FloatToStrDot(value)); }

// The same exception class with a longer message.
[[noreturn]] void RethrowExtended(const std::exception& e, const std::string& more) {
    // The first message stays in front and the position follows on a new line. A class other than
    // the two tested comes out as EKezObjException.
    const std::string message = std::string(e.what()) + "\n" + more;
    if (dynamic_cast<const EKezStrConvert*>(&e)) throw EKezStrConvert(message);
    if (dynamic_cast<const EConvertError*>(&e)) throw EConvertError(message);
    throw EKezObjException(message);
}

// The sum of a date and a time that were each rounded rarely equals the frame's time bit for bit.
// The tolerance is 1e-12 of the smaller magnitude, but at least 1e-12: around 45000 it is 4.5e-8.
bool SameTime(double a, double b) {
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

// The number list "?, ?, ..." of an "in" clause.
std::string Marks(std::size_t count) {
    // A count of 3 gives "?, ?, ?" and 0 gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
    return text;
}

TKezSqlValue Real(double value) { return TKezSqlValue(value); }

// Of the corners the one with the smallest (top) or largest (bottom) y, the first of
// equal ones.
QPoint Extreme(const std::vector<QPoint>& points, bool top) {
    // The points must not be empty. On the canvas y grows downwards, so the smallest y is the top.
    QPoint best = points.front();
    for (const QPoint& p : points)
        if (top ? p.y() < best.y() : p.y() > best.y()) best = p;
    return best;
}

// The corners go round the square, so a polygon through them does not cross itself, and indexes 0
// and 2 are opposite corners, which the star's circle relies on. The half-size h is in frame
// coordinates and is mapped with the point, so the mark follows the view's scale.
std::vector<QPoint> SquareCorners(TKezFits* fits, const TKezFitsViewState& view, double x, double y, double h,
                                  QPoint (*map)(TKezFits*, const TKezFitsViewState&, double, double)) {
    return {map(fits, view, x - h, y - h), map(fits, view, x - h, y + h), map(fits, view, x + h, y + h),
            map(fits, view, x + h, y - h)};
}

// SQLite allows a bounded number of values per statement.
constexpr std::size_t kNumbersPerStatement = 500;

}  // namespace

// A null magnitude is written as "Nan": number 7 with the name X1 gives "7: X1 (Nan)".
std::string KezMagnitudeLegend(int64_t number, const std::string& name, const TKezField& magnitude) {
    const std::string m = magnitude.IsNull() ? std::string("Nan") : FloatToStrFDot(2, magnitude.AsFloat());
    return std::to_string(number) + ": " + name + " (" + m + ")";
}

// ---- the family ----

TKezMarkList::TKezMarkList(TKezObjects* owner, const std::string& className, TKezListEvents events, TKindRules rules)
    : TKezObjectList(owner, className, events), rules_(std::move(rules)) {}

// Reset deletes the database file instead of dropping tables one by one, so it works from whatever
// point the failure left. The links go with it, as they name tables that no longer exist. No event
// is fired here; the callers do that.
void TKezMarkList::ClearAfterFailure() {
    FileName.clear();
    Head.Clear();
    Link.Clear();
    DataBase->Reset();
    State = lsClosed;
}

// Loads the header, then the marks, then one frame table per step frame. The state becomes lsOpen
// only at the end, so FitsCreated and FitsFreed do nothing while the load runs. A failure empties
// the list and is either rethrown, when there is no owner, or handed to the open event.
void TKezMarkList::Open(const std::string& path) {
    const TKezListEvents& ev = ListEvents();
    if (Cancelled(ev.Open)) return;
    // The former list is closed before the new path is tested, so it is gone even when the new
    // file turns out to be missing.
    Close();
    try {
        if (!FileExists(path)) throw EKezObjListMissing(ClassName() + ".Open: " + rstextfilenotfound, path);
        FileName = path;
        TKezTextFile file(path, tfmRead);
        // The version line is kept as it is (trimmed), so that saving writes it back as one line.
        std::string version;
        // The result is not tested: an empty file gives an empty version and then no header cells,
        // which Buid refuses.
        file.ReadLine(version);
        Head.Version = TrimText(version);
        std::vector<std::string> cells;
        file.ReadRow(cells);
        Head.Buid(cells);
        // The order is fixed: the test needs the built fields, the Marks table takes its columns
        // from them, and the insert can be prepared only once that table exists.
        Head.Test(rules_.Required);
        DataBase->Connect();
        CreateMarksTable();
        // Every line runs the same insert: prepared once for the load, which halves the
        // time of a long list.
        auto insert = std::make_unique<TKezCommand>(*DataBase, InsertSql());
        // Two header lines are read already, so the first data line is counted as 3 and messages
        // give the line number in the file.
        int line = 2;
        while (true) {
            // The field count is passed on so that a row whose last cells are empty is not read
            // short.
            if (!file.ReadRow(cells, Head.FieldCount())) {
                insert.reset();
                DataBase->Commit();
                break;
            }
            ++line;
            bool cancel = false;
            // Each 300th line asks whether to cancel and otherwise commits, which keeps the open
            // transaction small. The prepared insert stays usable across these commits.
            if (line % 300 == 0) {
                cancel = Cancelled(ev.Open);
                if (!cancel) DataBase->Commit();
            }
            if (cancel) {
                // The prepared statement must be freed before Close closes the database
                // connection.
                insert.reset();
                // Close returns at once for a closed list, so the state is raised first; otherwise
                // the half-loaded tables would stay behind. The caller then gets the close event
                // and no open event.
                State = lsOpen;
                Close();
                return;
            }
            // A separator line such as "---" is a single cell. An empty line has no cells at all
            // and still goes to InsertMark, which refuses it for its cell count.
            if (rules_.Separators && cells.size() == 1) continue;
            InsertMark(line, cells, insert.get());
        }
        TKezZone* zone = Objects ? Objects->Zone() : nullptr;
        if (zone) {
            const int32_t steps = zone->FitsCount(fkStep);
            for (int32_t i = 0; i < steps; ++i) {
                // Cancelling here stops only the making of frame tables: the list still opens with
                // its marks, and the frames not reached have no table to draw from.
                if (Cancelled(ev.Open)) break;
                // The frames are not committed one by one; a single commit follows the loop.
                AddFitsTable(zone->GetFits(i, fkStep), false);
            }
            if (steps > 0) DataBase->Commit();
        }
        State = lsOpen;
    } catch (const std::exception& e) {
        // Leaving the try block has already freed the prepared insert and closed the file, so the
        // database can be reset here.
        ClearAfterFailure();
        if (!Objects) throw;
        FireEvent(ev.Open, &e);
        Changed();
        return;
    }
    FireEvent(ev.Open, nullptr);
    Changed();
}

void TKezMarkList::CreateMarksTable() {
    // The columns follow the header: "N:Int" becomes "FN" Integer. Fid grows with each insert and
    // so records the order of the file, which Save and MarkPositions sort by. The rollback takes
    // back a table whose indexes could not be made.
    try {
        std::string sql = "create table Marks (Fid Integer not null primary key autoincrement";
        for (int i = 0; i < Head.FieldCount(); ++i) {
            const TField f = Head.GetField(i);
            sql += ", \"" + f.DbName + "\" " + SqlTypeWord(f.SqlType);
        }
        DataBase->ExecuteDirect(sql + ")");
        DataBase->ExecuteDirect("create unique index marks_key_fid on Marks (Fid)");
        // Each frame table reads the marks object by object; without this every read
        // scans the whole list.
        DataBase->ExecuteDirect("create index marks_ind_fn on Marks (FN)");
        DataBase->Commit();
    } catch (...) {
        DataBase->Rollback();
        throw;
    }
}

std::string TKezMarkList::InsertSql() const {
    // For the fields N and RA this gives: insert into Marks (Fid, "FN", "FRA") values (null, ?,
    // ?). The null lets SQLite assign the next Fid. InsertMark must bind its values in the same
    // header order.
    std::string columns;
    for (int i = 0; i < Head.FieldCount(); ++i) columns += ", \"" + Head.GetField(i).DbName + "\"";
    return "insert into Marks (Fid" + columns + ") values (null" +
           (Head.FieldCount() == 0 ? std::string() : ", " + Marks(static_cast<std::size_t>(Head.FieldCount()))) + ")";
}

// Converts each cell by the type of its header field and binds the results in header order. The
// load passes its prepared insert; AddMarks passes none, and the statement is then prepared for
// that single row. An error in a cell is raised again with the cell, the line, the column index
// from 0 and the field name.
void TKezMarkList::InsertMark(int lineNumber, const std::vector<std::string>& cells, TKezCommand* insert) {
    const std::string operation = ClassName() + ".InsertMark";
    if (static_cast<int>(cells.size()) != Head.FieldCount())
        throw EKezObjException(Format(rstextincorrectnumberelementsinrow, {operation, lineNumber}));
    TKezSqlValues values;
    values.reserve(cells.size());
    for (int i = 0; i < Head.FieldCount(); ++i) {
        const TField f = Head.GetField(i);
        const std::string& cell = cells[static_cast<std::size_t>(i)];
        try {
            // The word is recognised in any letter case, and Save writes a null back as "Nan", so
            // an undefined number survives a save and a reload. In a Char or Text field it stays
            // an ordinary text.
            const bool nan = UpperCaseAscii(cell) == "NAN";
            switch (f.TxtType) {
                case txtChar:
                case txtText: values.emplace_back(rules_.TrimTexts ? TKezDataBase::TrimmedText(cell) : cell); break;
                case txtFloat:
                case txtDate:
                case txtTime: {
                    if (nan) {
                        // Fields named in the rules may not be undefined, for example RA and DE,
                        // without which a mark has no position.
                        if (Contains(rules_.NanFloat, f.Name))
                            throw EKezStrConvert(rstextvaluenotdefined + ": " + f.Name);
                        values.emplace_back();
                        break;
                    }
                    // RA and DE are chosen by the field's name, not by its type or units, and have
                    // their own conversions. The other Float fields are read as plain numbers.
                    double v;
                    if (f.TxtType == txtDate)
                        v = TextToDate(cell);
                    else if (f.TxtType == txtTime)
                        v = TextToTime(cell);
                    else if (f.Name == "RA")
                        v = StrToRa(cell);
                    else if (f.Name == "DE")
                        v = StrToDe(cell);
                    else
                        v = StrToFloatDot(cell);
                    // Rounding now makes the stored value the one a save and a reload would give,
                    // so a list does not shift through being saved.
                    values.push_back(Real(Rounded15(v)));
                    break;
                }
                case txtInt:
                case txtBool:
                    if (nan) {
                        if (Contains(rules_.NanInt, f.Name))
                            throw EKezStrConvert(rstextvaluenotdefined + ": " + f.Name);
                        values.emplace_back();
                        break;
                    }
                    values.emplace_back(CellToInteger(cell));
                    break;
            }
        } catch (const std::exception& e) {
            RethrowExtended(e, Format(rstextinvalidvalueinrowcoloffile, {operation, cell, lineNumber, i, f.Name}));
        }
    }
    // Execute reuses the statement prepared for the load; the other branch builds and prepares it
    // again for this row.
    if (insert)
        insert->Execute(values);
    else
        DataBase->ExecuteDirect(InsertSql(), values);
}

// Marks are stored as RA and DE, so a frame without an equatorial system cannot place them. The
// kinds whose objects move also need the frame's time to tell which mark belongs to it; the star
// list does not.
bool TKezMarkList::FitsQualifies(const TKezFits* fits) const {
    if (!fits || !fits->HasEquSys()) return false;
    return !rules_.NeedsObsTime || fits->ObsTimeValid();
}

// An empty text stands for a null frame as well as for one without a table.
std::string TKezMarkList::FitsTable(const TKezFits* fits) const {
    std::string table;
    if (fits) Link.Find(fits->GetId(), table);
    return table;
}

// A frame that has a table already is left alone, so a repeated call changes nothing. The link is
// added last: an error while filling leaves no entry that names an unfinished table.
void TKezMarkList::AddFitsTable(TKezFits* fits, bool commit) {
    if (!FitsQualifies(fits) || !FitsTable(fits).empty()) return;
    const std::string table = Link.NextName();
    FillFitsTable(fits, table);
    // The indexes are made after the rows, which is cheaper than keeping four of them up to date
    // during the inserts.
    CreateBoundIndexes(table);
    if (commit) DataBase->Commit();
    Link.Add(fits->GetId(), table);
}

// The link goes only after the drop is committed, so a failed drop leaves the entry pointing at a
// table that still exists.
void TKezMarkList::DropFitsTable(TKezFits* fits) {
    if (!FitsQualifies(fits)) return;
    const int index = Link.IndexOf(fits->GetId());
    if (index < 0) return;
    DataBase->ExecuteDirect("drop table " + Link.GetItem(index).Text);
    DataBase->Commit();
    Link.Delete(index);
}

// Holds each frame table to one row per object number; a second insert for the same number fails.
void TKezMarkList::CreateKeyIndex(const std::string& table) {
    DataBase->ExecuteDirect("create unique index " + table + "_key_fn on " + table + " (FN)");
}

// The four columns are the ones Draw compares with the visible part. For the table Mark1 the first
// index is Mark1_ind_ftxmin.
void TKezMarkList::CreateBoundIndexes(const std::string& table) {
    for (const char* column : {"ftxmin", "ftymin", "ftxmax", "ftymax"})
        DataBase->ExecuteDirect("create index " + table + "_ind_" + column + " on " + table + " (" + column + ")");
}

// Returns the object's marks in frame coordinates, in the order of Fid. atTime becomes the index
// of the mark taken at the frame's own time, the last one if several match, and stays -1 if none
// does or the frame has no valid time. It reads through Query2 because its callers may be looping
// over Query.
std::vector<TKezPointD> TKezMarkList::MarkPositions(TKezFits* fits, int32_t number, int& atTime) {
    std::vector<TKezPointD> points;
    atTime = -1;
    TKezQuery& q = DataBase->Query2;
    q.Open("select Fdate, Ftime, FRA, FDE from Marks where FN = ? order by Fid", {int64_t{number}});
    const double obsTime = fits->GetObsTime();
    while (!q.Eof()) {
        TKezPointD p;
        fits->RaDeToXY(q.Field(2).AsFloat(), q.Field(3).AsFloat(), p.X, p.Y);
        if (fits->ObsTimeValid() && SameTime(q.Field(0).AsFloat() + q.Field(1).AsFloat(), obsTime))
            atTime = static_cast<int>(points.size());
        points.push_back(p);
        q.Next();
    }
    q.Close();
    return points;
}

// A closed list has no marks to place. An error from filling the table goes straight to the caller
// here, with no event.
void TKezMarkList::FitsCreated(TKezFits* fits) {
    if (State != lsClosed) AddFitsTable(fits, true);
}

void TKezMarkList::FitsFreed(TKezFits* fits) {
    if (State != lsClosed) DropFitsTable(fits);
}

// Writes from the database, not from the file read before. On failure the state stays lsChanged,
// so Save can be called again, and the unfinished file is removed while the old one remains.
void TKezMarkList::Save() {
    if (State != lsChanged) return;
    const TKezListEvents& ev = ListEvents();
    if (Cancelled(ev.Save)) return;
    try {
        TKezTextFile file(FileName, tfmWrite);
        file.WriteLine(Head.Version);
        file.WriteRow(Head.HeadToList());
        TKezQuery& q = DataBase->Query;
        // Rows in the order they were read or added.
        q.Open("select * from Marks order by Fid");
        std::vector<int> columns;
        // The result of "select *" also holds Fid, which is not a header field, so the columns are
        // found by name, once for the whole loop.
        for (int i = 0; i < Head.FieldCount(); ++i) columns.push_back(q.FieldIndex(Head.GetField(i).DbName));
        const int numberColumn = q.FieldIndex("FN");
        bool first = true;
        TKezField previous;
        std::vector<std::string> cells(columns.size());
        while (!q.Eof()) {
            if (rules_.Separators && numberColumn >= 0) {
                const TKezField n = q.Field(numberColumn);
                // A separator goes between two neighbouring rows with different numbers. Rows are
                // sorted by Fid and not by number, so an object whose marks do not follow one
                // another is written in several groups.
                if (!first && n.Value != previous.Value) file.WriteLine("---");
                previous = n;
            }
            first = false;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const TKezField v = q.Field(columns[i]);
                if (v.IsNull()) {
                    cells[i] = "Nan";
                    continue;
                }
                switch (Head.GetField(static_cast<int>(i)).TxtType) {
                    case txtFloat: cells[i] = FloatToStrDot(v.AsFloat()); break;
                    case txtDate: cells[i] = DateToText(v.AsFloat()); break;
                    case txtTime: cells[i] = TimeToText(v.AsFloat()); break;
                    default: cells[i] = v.AsString(); break;
                }
            }
            file.WriteRow(cells);
            q.Next();
        }
        q.Close();
        // The closing separator follows the last object and is written even when there are no
        // marks.
        if (rules_.Separators) file.WriteLine("---");
        // The old file is replaced here; the state may change to lsOpen only after this has
        // succeeded.
        file.Finish();
    } catch (const std::exception& e) {
        // The loop may have stopped in the middle, so the read is ended here.
        DataBase->Query.Close();
        if (!Objects) throw;
        FireEvent(ev.Save, &e);
        return;
    }
    State = lsOpen;
    FireEvent(ev.Save, nullptr);
}

// Unsaved changes are dropped without a question; a caller that wants to keep them must call Save
// first.
void TKezMarkList::Close() {
    if (State == lsClosed) return;
    try {
        FileName.clear();
        Head.Clear();
        for (int i = 0; i < Link.Count(); ++i) DataBase->ExecuteDirect("drop table " + Link.GetItem(i).Text);
        DataBase->ExecuteDirect("drop table if exists Marks");
        // Closing the connection drops what is not committed. Without this commit the old tables
        // would return at the next Connect, and creating Marks would fail.
        DataBase->Commit();
    } catch (const std::exception& e) {
        ClearAfterFailure();
        if (!Objects) throw;
        FireEvent(ListEvents().Close, &e);
        Changed();
        return;
    }
    // Cleared only now because the loop above needs the table names. The counter goes on, so later
    // frame tables get new names.
    Link.Clear();
    DataBase->Close();
    State = lsClosed;
    FireEvent(ListEvents().Close, nullptr);
    Changed();
}

// The flag is stored twice: Save writes it from Marks and Draw filters by the copy in the frame's
// table, so both are updated. One commit covers all tables and batches, and a failure changes none
// of them. The state becomes lsChanged even if no number matched.
void TKezMarkList::SetDraw(const std::vector<int32_t>& numbers, bool value) {
    if (State == lsClosed || numbers.empty()) return;
    try {
        const int64_t draw = value ? 1 : 0;
        std::vector<std::string> tables{"Marks"};
        for (int i = 0; i < Link.Count(); ++i) tables.push_back(Link.GetItem(i).Text);
        // With 1200 numbers the batches are 500, 500 and 200. Each statement binds one value more
        // than its batch, the flag, which comes first.
        for (std::size_t from = 0; from < numbers.size(); from += kNumbersPerStatement) {
            const std::size_t count = std::min(kNumbersPerStatement, numbers.size() - from);
            TKezSqlValues values{draw};
            for (std::size_t i = 0; i < count; ++i) values.emplace_back(int64_t{numbers[from + i]});
            for (const std::string& table : tables)
                DataBase->ExecuteDirect("update " + table + " set FDraw = ? where FN in (" + Marks(count) + ")", values);
        }
        DataBase->Commit();
    } catch (const std::exception& e) {
        DataBase->Rollback();
        if (!Objects) throw;
        FireEvent(ListEvents().Edit, &e);
        return;
    }
    State = lsChanged;
    Changed();
    FireEvent(ListEvents().Edit, nullptr);
}

// Looks for the step frame nearest to the one on display that was taken at the time of one of the
// object's marks. Returns null when the list is closed, there is no zone or no frame has such a
// mark.
TKezFits* TKezMarkList::FindFitsWithMark(int32_t number) {
    if (State == lsClosed || !Objects || !Objects->Zone()) return nullptr;
    TKezZone* zone = Objects->Zone();
    const int32_t count = zone->FitsCount(fkAll);
    if (count == 0) return nullptr;
    TKezFits* start = Objects->DrawFits();
    int32_t index = start ? start->GetIndex(fkAll) : 0;
    if (index < 0) index = 0;
    // The start, then one later and one earlier, further out each round.
    std::vector<int32_t> order{index};
    // With 5 frames and the start at 1 the order is 1, 2, 0, 3, 4: at equal distance the later
    // frame comes first, and a side that has run out is skipped.
    for (int32_t step = 1; index + step < count || index - step >= 0; ++step) {
        if (index + step < count) order.push_back(index + step);
        if (index - step >= 0) order.push_back(index - step);
    }
    for (const int32_t i : order) {
        TKezFits* fits = zone->GetFits(i, fkAll);
        // The search runs over the indexes of all frames, but only step frames get a table.
        if (fits->GetKind() != fkStep) continue;
        const std::string table = FitsTable(fits);
        if (table.empty()) return nullptr;
        TKezQuery& q = DataBase->Query;
        // The row alone does not prove a mark on this frame, since a track has a row in each frame
        // table. Fmx is set only when a mark matches the frame's time.
        q.Open("select case when Fmx is null then 0 else 1 end exis from " + table + " where FN = ?",
               {int64_t{number}});
        const bool there = !q.Eof() && q.Field(0).AsInteger() == 1;
        q.Close();
        if (there) return fits;
    }
    return nullptr;
}

// Without an owner only the flag changes. With one the draw event is fired even for a closed list,
// but a redraw is asked for only when there are marks to show or hide.
void TKezMarkList::SetDrawEnable(bool value) {
    if (value == DrawEnable) return;
    DrawEnable = value;
    if (!Objects) return;
    FireEvent(ListEvents().Draw, nullptr);
    if (State != lsClosed) {
        Objects->Changed();
        Objects->Redraw();
    }
}

void TKezMarkList::SetDrawLegend(bool value) {
    if (value == DrawLegend) return;
    DrawLegend = value;
    if (!Objects) return;
    FireEvent(ListEvents().Draw, nullptr);
    if (State != lsClosed) {
        Objects->Changed();
        // While the marks are hidden the legends are not seen either, so the redraw can be spared.
        if (DrawEnable) Objects->Redraw();
    }
}

// Gives left, top, right and bottom, the last two inclusive: bounds from 100 to 300 give 100 and
// 299. Empty bounds count as one pixel.
std::array<int32_t, 4> TKezMarkList::VisiblePart(const TKezFitsViewState& view) {
    const int32_t x0 = view.Bounds.Left, y0 = view.Bounds.Top;
    const int32_t w = std::max(1, view.Bounds.Right - view.Bounds.Left);
    const int32_t h = std::max(1, view.Bounds.Bottom - view.Bounds.Top);
    return {x0, y0, x0 + w - 1, y0 + h - 1};
}

QPoint TKezMarkList::DisplayPoint(TKezFits* fits, const TKezFitsViewState& view, double x, double y) {
    double sx = 0, sy = 0;
    fits->Geometry.FrameToScene(x, y, sx, sy);
    // The far corner of an outline around a mark far off the frame is held at the edge of
    // the int range (the line towards it then bends, far outside the picture).
    const auto pixel = [](double scene, int32_t origin) {
        constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        // Floor keeps the pixel grid even on both sides of zero: -0.5 becomes -1, where a plain
        // cast would give 0.
        const double v = std::floor(scene) - origin;
        // Casting a value outside the int range, or one that is not a number, is undefined in C++.
        // The second case is tested apart because clamp would let it through.
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, lo, hi));
    };
    return QPoint(pixel(sx, view.SceneX), pixel(sy, view.SceneY));
}

void TKezMarkList::DrawLegendText(QPainter& canvas, const QPen& font, const QFontMetrics& metrics, const QPoint& at,
                                  const std::string& text) {
    // The canvas is in opaque mode with the brush colour as its background (BeginDraw).
    canvas.setPen(font);
    // drawText expects the baseline, while the given point is the top left of the text, so the
    // ascent is added.
    canvas.drawText(QPoint(at.x(), at.y() + metrics.ascent()), QString::fromStdString(text));
}

// Must be called before the brush is changed, since its colour becomes the background of the
// legends. Each caller has to match the save with a restore of the canvas.
void TKezMarkList::BeginDraw(QPainter& canvas) {
    canvas.save();
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(canvas.brush().color());
}

// Walks through the zone and returns null once the frame is gone, so a link entry may outlive its
// frame without harm to the callers.
TKezFits* TKezMarkList::FitsOfId(int64_t id) const {
    TKezZone* zone = Objects ? Objects->Zone() : nullptr;
    if (!zone) return nullptr;
    for (int32_t i = 0; i < zone->FitsCount(fkAll); ++i)
        if (zone->GetFits(i, fkAll)->GetId() == id) return zone->GetFits(i, fkAll);
    return nullptr;
}

// One test for the Draw methods: an empty name means nothing to draw, because the list is closed,
// drawing is off or the frame has no table.
std::string TKezMarkList::DrawTable(TKezFits* fits) const {
    if (State == lsClosed || !DrawEnable) return std::string();
    return FitsTable(fits);
}

// ---- asteroids found by the system ----

TKezAsteroidQvt::TKezAsteroidQvt(TKezObjects* owner)
    : TKezAsteroidQvt(owner, "TKezAsteroidQvt",
                   {evnAsteroidQvtOpen, evnAsteroidQvtSave, evnAsteroidQvtClose, evnAsteroidQvtEdit,
                    evnAsteroidQvtDraw, evnAsteroidQvtAdd},
                   {{"N:Int", "NBl:Int", "QVTName:Text", "date:Date", "time:Time", "RA:Float", "DE:Float", "m:Float",
                     "m_m:Float", "MPCChecker:Text", "NEORatio:Float", "TrMade:Text", "MPC_RMS:Float", "Draw:Bool"},
                    {"date", "time", "RA", "DE"},
                    {"N", "NBl", "Draw"},
                    true,
                    true},
                      7, 3) {}

// margin widens the outline around the track and square is half the side of the mark's square,
// both in frame coordinates. With the margin 7 a track of one mark gets a square of half-size 7
// div 2 + 1 = 4.
TKezAsteroidQvt::TKezAsteroidQvt(TKezObjects* owner, const std::string& className, TKezListEvents events,
                                 TKindRules rules, int32_t margin, int32_t square)
    : TKezMarkList(owner, className, events, std::move(rules)), margin_(margin), square_(square) {}

// Writes the one row that holds all Draw needs for this object on this frame: both legends, the
// outline's corners, its integer bounds and the position of the mark taken at the frame's time.
// The row for this number must not exist yet, or the unique key refuses it.
void TKezAsteroidQvt::InsertObjectRow(TKezFits* fits, const std::string& table, int32_t number,
                                      const TKezField& name, const TKezField& magnitude, const TKezField& draw) {
    int atTime = -1;
    const std::vector<TKezPointD> points = MarkPositions(fits, number, atTime);
    // An object without marks has no outline, as TrackOutline would be asked for the points up to
    // index -1.
    if (points.empty()) return;
    const auto corners = TrackOutline(points, static_cast<int32_t>(points.size()) - 1, margin_);
    const std::vector<TKezPointD> cornerList(corners.begin(), corners.end());
    const TKezRect bounds = OutlineBounds(cornerList, 3);
    // The order must match the column list below: 4 values for number, flag and legends, 8 for the
    // corners, 4 for the bounds and 2 for the mark, 18 in all.
    TKezSqlValues values{int64_t{number}, draw.Value, KezMagnitudeLegend(number, name.AsString(), magnitude),
                         std::to_string(number)};
    for (const TKezPointD& c : corners) {
        values.push_back(Real(c.X));
        values.push_back(Real(c.Y));
    }
    for (const int32_t b : {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom}) values.emplace_back(int64_t{b});
    if (atTime >= 0) {
        values.push_back(Real(points[static_cast<std::size_t>(atTime)].X));
        values.push_back(Real(points[static_cast<std::size_t>(atTime)].Y));
    } else {
        // Null tells that no mark belongs to the frame's time. Draw then leaves out the square and
        // FindFitsWithMark passes the frame by.
        values.emplace_back();
        values.emplace_back();
    }
    DataBase->ExecuteDirect("insert into " + table +
                                " (FN, FDraw, FLegendMax, FLegendMin, Ftx1, Fty1, Ftx2, Fty2, Ftx3, Fty3, Ftx4, Fty4, "
                                "Ftxmin, Ftymin, Ftxmax, Ftymax, Fmx, Fmy) values (" +
                                Marks(values.size()) + ")",
                            values);
}

void TKezAsteroidQvt::FillFitsTable(TKezFits* fits, const std::string& table) {
    DataBase->ExecuteDirect("create table " + table +
                            " (FN Integer not null primary key, FDraw Integer, FLegendMax Text, FLegendMin Text, "
                            "Ftx1 Real, Fty1 Real, Ftx2 Real, Fty2 Real, Ftx3 Real, Fty3 Real, Ftx4 Real, Fty4 Real, "
                            "Ftxmin Integer, Ftymin Integer, Ftxmax Integer, Ftymax Integer, Fmx Real, Fmy Real)");
    CreateKeyIndex(table);
    TKezQuery& q = DataBase->Query;
    // One row per object. For the name, magnitude and flag SQLite may take any row of the group,
    // so these columns are expected to be the same for all marks of an object.
    q.Open("select FN, Count(FN) as FL, FQVTName, Fm_m, FDraw from Marks group by FN");
    while (!q.Eof()) {
        InsertObjectRow(fits, table, static_cast<int32_t>(q.Field(0).AsInteger()), q.Field(2), q.Field(3), q.Field(4));
        q.Next();
    }
    q.Close();
}

// Adds one object to an existing frame table, with its name, magnitude and flag taken from its
// first mark. It reads Marks, so the marks must be inserted or deleted before the call. A frame
// that is gone or an object without marks adds nothing.
void TKezAsteroidQvt::InsertFitsRow(int index, int32_t number) {
    const TKezLinkItem item = Link.GetItem(index);
    TKezFits* fits = FitsOfId(item.Key);
    if (!fits) return;
    TKezQuery& q = DataBase->Query;
    q.Open("select FQVTName, Fm_m, FDraw from Marks where FN = ? order by Fid limit 1", {int64_t{number}});
    if (q.Eof()) {
        q.Close();
        return;
    }
    // The values are copied out first, because closing the query ends the row they come from.
    const TKezField name = q.Field(0), magnitude = q.Field(1), draw = q.Field(2);
    q.Close();
    InsertObjectRow(fits, item.Text, number, name, magnitude, draw);
}

// Marks and frame rows are added in one transaction, so a bad line or a number in use leaves the
// list as it was. The lines have the cell order of the list's own header.
void TKezAsteroidQvt::AddMarks(const std::vector<std::string>& lines) {
    if (lines.empty() || State == lsClosed) return;
    try {
        const int numberField = Head.IndexOf("N");
        std::set<int64_t> numbers;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : lines) {
            rows.push_back(SplitRow(line, Head.FieldCount()));
            const auto& cells = rows.back();
            if (numberField >= 0 && numberField < static_cast<int>(cells.size()))
                numbers.insert(CellToInteger(cells[static_cast<std::size_t>(numberField)]));
        }
        // A number in use would join its marks to another object's track.
        for (const int64_t n : numbers) {
            TKezQuery& q = DataBase->Query;
            q.Open("select count(*) from Marks where FN = ?", {n});
            // count(*) gives a row even when nothing matches, so there is no need to test for the
            // end.
            const bool used = q.Field(0).AsInteger() > 0;
            q.Close();
            if (used)
                throw EKezObjException(
                    Format("%s: the object number %d is in the list already", {ClassName() + ".AddMarks", int(n)}));
        }
        // These lines come from no file, so an error message shows -1 as the line number.
        for (const auto& cells : rows) InsertMark(-1, cells);
        const auto& last = rows.back();
        if (numberField < 0 || numberField >= static_cast<int>(last.size()))
            throw EKezObjException(ClassName() + ".AddMarks: no object number");
        // The frame tables get a row for the number on the last line, so pass the marks of one
        // object per call.
        const int32_t n = static_cast<int32_t>(CellToInteger(last[static_cast<std::size_t>(numberField)]));
        for (int i = 0; i < Link.Count(); ++i) InsertFitsRow(i, n);
        DataBase->Commit();
    } catch (const std::exception& e) {
        DataBase->Rollback();
        if (!Objects) throw;
        FireEvent(ListEvents().Add, &e);
        return;
    }
    State = lsChanged;
    Changed();
    FireEvent(ListEvents().Add, nullptr);
}

// The value is a set of bits: 2 draws the outline of the track, 1 the square around the mark of
// this frame, 3 both and 0 nothing.
void TKezAsteroidQvt::SetDrawEnsemble(int32_t value) {
    if (value == DrawEnsemble) return;
    DrawEnsemble = value;
    if (!Objects) return;
    FireEvent(ListEvents().Draw, nullptr);
    if (State != lsClosed) {
        Objects->Changed();
        if (DrawEnable) Objects->Redraw();
    }
}

void TKezAsteroidQvt::Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) {
    if (DrawEnsemble == 0) return;
    const std::string table = DrawTable(fits);
    if (table.empty()) return;
    const auto [x0, y0, x1, y1] = VisiblePart(view);
    TKezQuery& q = DataBase->Query;
    // Picks the boxes that overlap the visible part: a box from 290 to 310 is taken for a view
    // from 100 to 299, as 290 <= 299 and 310 >= 100. The values are bound right, left, bottom,
    // top, in the order of the comparisons.
    q.Open("select FLegendMax, FLegendMin, Ftx1, Fty1, Ftx2, Fty2, Ftx3, Fty3, Ftx4, Fty4, Fmx, Fmy from " + table +
               " where (Ftxmin <= ?) and (Ftxmax >= ?) and (Ftymin <= ?) and (Ftymax >= ?) and (FDraw = 1)",
           {int64_t{x1}, int64_t{x0}, int64_t{y1}, int64_t{y0}});
    BeginDraw(canvas);
    // The caller's brush and pen are kept because the loop replaces them for the shapes and needs
    // them again for each legend.
    const QBrush brush = canvas.brush();
    const QPen font = canvas.pen();
    const QFontMetrics metrics(canvas.font());
    const int textHeight = metrics.height();
    QPen pen(QColor(255, 255, 0));
    pen.setWidth(PenWidth(view));
    while (!q.Eof()) {
        if (DrawEnsemble & 2) {
            std::vector<QPoint> corners;
            for (int c = 0; c < 4; ++c)
                corners.push_back(DisplayPoint(fits, view, q.Field(2 + 2 * c).AsFloat(), q.Field(3 + 2 * c).AsFloat()));
            canvas.setPen(pen);
            // Without a brush the polygon is not filled, so the frame stays visible inside it.
            canvas.setBrush(Qt::NoBrush);
            canvas.drawPolygon(QPolygon(QVector<QPoint>(corners.begin(), corners.end())));
            if (DrawLegend) {
                const QPoint top = Extreme(corners, true);
                canvas.setBrush(brush);
                // Lifting the text by its height and 2 more pixels puts it just above the topmost
                // corner, whatever way the outline is turned.
                DrawLegendText(canvas, font, metrics, QPoint(top.x(), top.y() - textHeight - 2), q.Field(0).AsString());
            }
        }
        if ((DrawEnsemble & 1) && !q.Field(10).IsNull()) {
            const std::vector<QPoint> corners =
                SquareCorners(fits, view, q.Field(10).AsFloat(), q.Field(11).AsFloat(), square_, &DisplayPoint);
            canvas.setPen(pen);
            canvas.setBrush(Qt::NoBrush);
            canvas.drawPolygon(QPolygon(QVector<QPoint>(corners.begin(), corners.end())));
            // The outline already carries the long legend, so the short one, the bare number, is
            // drawn only when outlines are off.
            if (DrawLegend && !(DrawEnsemble & 2)) {
                const QPoint top = Extreme(corners, true);
                canvas.setBrush(brush);
                DrawLegendText(canvas, font, metrics, QPoint(top.x(), top.y() - textHeight - 2), q.Field(1).AsString());
            }
        }
        q.Next();
    }
    q.Close();
    canvas.restore();
}

// ---- asteroids identified with the MPC ----

TKezAsteroidMpc::TKezAsteroidMpc(TKezObjects* owner)
    : TKezAsteroidMpc(owner, "TKezAsteroidMpc",
                   {evnAsteroidMpcOpen, evnAsteroidMpcSave, evnAsteroidMpcClose, evnAsteroidMpcEdit,
                    evnAsteroidMpcDraw},
                   {{"N:Int", "NBl:Int", "date:Date", "time:Time", "Name:Text", "RA:Float", "DE:Float", "m:Float",
                     "Draw:Bool"},
                    {"date", "time", "RA", "DE"},
                    {"N", "NBl", "Draw"},
                    true,
                    true},
                      "FName, Fm") {}

// legendColumns must name exactly two SQL columns: FillFitsTable puts them into its select and
// reads them as fields 2 and 3, with the draw flag behind them as field 4.
TKezAsteroidMpc::TKezAsteroidMpc(TKezObjects* owner, const std::string& className, TKezListEvents events,
                                 TKindRules rules, std::string legendColumns)
    : TKezMarkList(owner, className, events, std::move(rules)), legendColumns_(std::move(legendColumns)) {}

std::string TKezAsteroidMpc::Legend(int64_t number, const TKezField& first, const TKezField& second) const {
    return KezMagnitudeLegend(number, first.AsString(), second);
}

// Follows the same steps as the found asteroids but stores only the bounds of the outline, not its
// corners: the outline serves to find the rows in view, and Draw shows just the square around the
// mark.
void TKezAsteroidMpc::FillFitsTable(TKezFits* fits, const std::string& table) {
    DataBase->ExecuteDirect("create table " + table +
                            " (FN Integer not null primary key, FDraw Integer, FLegend Text, Ftxmin Integer, "
                            "Ftymin Integer, Ftxmax Integer, Ftymax Integer, Fmx Real, Fmy Real)");
    CreateKeyIndex(table);
    TKezQuery& q = DataBase->Query;
    q.Open("select FN, Count(FN) as FL, " + legendColumns_ + ", FDraw from Marks group by FN");
    while (!q.Eof()) {
        const int32_t number = static_cast<int32_t>(q.Field(0).AsInteger());
        int atTime = -1;
        // The number comes from a group of Marks rows, so there is at least one point and the
        // index of the last one is valid.
        const std::vector<TKezPointD> points = MarkPositions(fits, number, atTime);
        const auto corners = TrackOutline(points, static_cast<int32_t>(points.size()) - 1, 21);
        const TKezRect bounds = OutlineBounds(std::vector<TKezPointD>(corners.begin(), corners.end()), 3);
        // Field 1 is the count of the group, so the legend columns begin at 2.
        TKezSqlValues values{int64_t{number}, q.Field(4).Value,
                             Legend(number, q.Field(2), q.Field(3)),
                             int64_t{bounds.Left}, int64_t{bounds.Top}, int64_t{bounds.Right}, int64_t{bounds.Bottom}};
        if (atTime >= 0) {
            values.push_back(Real(points[static_cast<std::size_t>(atTime)].X));
            values.push_back(Real(points[static_cast<std::size_t>(atTime)].Y));
        } else {
            values.emplace_back();
            values.emplace_back();
        }
        DataBase->ExecuteDirect("insert into " + table +
                                    " (FN, FDraw, FLegend, Ftxmin, Ftymin, Ftxmax, Ftymax, Fmx, Fmy) values (" +
                                    Marks(values.size()) + ")",
                                values);
        q.Next();
    }
    q.Close();
}

void TKezAsteroidMpc::Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) {
    const std::string table = DrawTable(fits);
    if (table.empty()) return;
    const auto [x0, y0, x1, y1] = VisiblePart(view);
    TKezQuery& q = DataBase->Query;
    // An object with no mark at the frame's time is left out here, although its track may cross
    // the visible part.
    q.Open("select FLegend, Fmx, Fmy from " + table +
               " where (Fmx is not null) and (Ftxmin <= ?) and (Ftxmax >= ?) and (Ftymin <= ?) and (Ftymax >= ?) "
               "and (FDraw = 1)",
           {int64_t{x1}, int64_t{x0}, int64_t{y1}, int64_t{y0}});
    BeginDraw(canvas);
    const QBrush brush = canvas.brush();
    const QPen font = canvas.pen();
    const QFontMetrics metrics(canvas.font());
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(PenWidth(view));
    while (!q.Eof()) {
        // 17 is half the side, so the square is 34 wide in frame coordinates.
        const std::vector<QPoint> corners =
            SquareCorners(fits, view, q.Field(1).AsFloat(), q.Field(2).AsFloat(), 17, &DisplayPoint);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolygon(QPolygon(QVector<QPoint>(corners.begin(), corners.end())));
        if (DrawLegend) {
            const QPoint bottom = Extreme(corners, false);
            canvas.setBrush(brush);
            // The text starts 2 pixels under the lowest corner.
            DrawLegendText(canvas, font, metrics, QPoint(bottom.x(), bottom.y() + 2), q.Field(0).AsString());
        }
        q.Next();
    }
    q.Close();
    canvas.restore();
}

// ---- variable stars ----

TKezStarVsx::TKezStarVsx(TKezObjects* owner)
    : TKezMarkList(owner, "TKezStarVsx",
                   {evnStarVsxOpen, evnStarVsxSave, evnStarVsxClose, evnStarVsxEdit, evnStarVsxDraw},
                   {{"N:Int", "type:Text", "Name:Text", "RA:Float", "DE:Float", "VarType:Text", "Period:Text",
                     "MagRange:Text", "Draw:Bool"},
                    {"RA", "DE"},
                    {"N", "Draw"},
                    false,
                    false}) {}

// A star does not move, so each row of Marks is placed directly, without grouping or an outline.
// Its number must be unique in the list: a repeated one breaks the key of the frame table and ends
// the opening with an error.
void TKezStarVsx::FillFitsTable(TKezFits* fits, const std::string& table) {
    DataBase->ExecuteDirect("create table " + table +
                            " (FN Integer not null primary key, FDraw Integer, FLegend Text, Ftxmin Integer, "
                            "Ftymin Integer, Ftxmax Integer, Ftymax Integer, Fmx Real, Fmy Real)");
    CreateKeyIndex(table);
    TKezQuery& q = DataBase->Query;
    q.Open("select FN, FName, FRA, FDE, FDraw from Marks order by Fid");
    while (!q.Eof()) {
        const int64_t number = q.Field(0).AsInteger();
        double x = 0, y = 0;
        fits->RaDeToXY(q.Field(2).AsFloat(), q.Field(3).AsFloat(), x, y);
        // A position that is not a number could not be turned into integer bounds, and SQLite
        // would store it as null.
        if (!std::isfinite(x) || !std::isfinite(y))
            throw EKezObjException(ClassName() + ".AddFitsTable: the star has no position on the frame");
        // A star far off the frame (near 90 degrees from its centre) lies beyond the 32-bit
        // range: its bounds are held at the range's ends, as a track's are.
        const TKezRect bounds = OutlineBounds({{x - 8, y - 8}, {x + 8, y + 8}}, 1);
        // Fmx and Fmy are set for each star, so unlike a moving object it needs no matching time
        // to be drawn.
        const TKezSqlValues values{number,
                                   q.Field(4).Value,
                                   std::to_string(number) + ": " + q.Field(1).AsString(),
                                   int64_t{bounds.Left},
                                   int64_t{bounds.Top},
                                   int64_t{bounds.Right},
                                   int64_t{bounds.Bottom},
                                   Real(x),
                                   Real(y)};
        DataBase->ExecuteDirect("insert into " + table +
                                    " (FN, FDraw, FLegend, Ftxmin, Ftymin, Ftxmax, Ftymax, Fmx, Fmy) values (" +
                                    Marks(values.size()) + ")",
                                values);
        q.Next();
    }
    q.Close();
}

void TKezStarVsx::Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) {
    const std::string table = DrawTable(fits);
    if (table.empty()) return;
    const auto [x0, y0, x1, y1] = VisiblePart(view);
    TKezQuery& q = DataBase->Query;
    q.Open("select FLegend, Fmx, Fmy from " + table +
               " where (Ftxmin <= ?) and (Ftxmax >= ?) and (Ftymin <= ?) and (Ftymax >= ?) and (FDraw = 1)",
           {int64_t{x1}, int64_t{x0}, int64_t{y1}, int64_t{y0}});
    BeginDraw(canvas);
    const QBrush brush = canvas.brush();
    const QPen font = canvas.pen();
    const QFontMetrics metrics(canvas.font());
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(PenWidth(view));
    while (!q.Eof()) {
        const std::vector<QPoint> corners =
            SquareCorners(fits, view, q.Field(1).AsFloat(), q.Field(2).AsFloat(), 10, &DisplayPoint);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        // Corners 0 and 2 are opposite ones. A view that mirrors an axis swaps their order, and
        // normalized turns the rectangle the right way round again.
        canvas.drawEllipse(QRect(corners[0], corners[2]).normalized());
        if (DrawLegend) {
            const QPoint bottom = Extreme(corners, false);
            canvas.setBrush(brush);
            DrawLegendText(canvas, font, metrics, QPoint(bottom.x(), bottom.y() + 2), q.Field(0).AsString());
        }
        q.Next();
    }
    q.Close();
    canvas.restore();
}

// ---- satellites found by the system ----

TKezSatelliteQvt::TKezSatelliteQvt(TKezObjects* owner)
    : TKezAsteroidQvt(owner, "TKezSatelliteQvt",
                      {evnSatelliteQvtOpen, evnSatelliteQvtSave, evnSatelliteQvtClose, evnSatelliteQvtEdit,
                       evnSatelliteQvtDraw, evnSatelliteQvtAdd},
                      {{"N:Int", "NBl:Int", "QVTName:Text", "date:Date", "time:Time", "RA:Float", "DE:Float",
                        "AccurRaDe:Float", "m:Float", "m_m:Float", "NORAD:Text", "TrMade:Text", "Draw:Bool"},
                       {"date", "time", "RA", "DE"},
                       {"N", "NBl", "Draw"},
                       true,
                       true,
                       true},
                      19, 15) {}

// A magnitude that is infinite or not a number is replaced by a null field, so the legend shows
// "Nan" for it as for a missing one.
std::string TKezSatelliteQvt::LegendText(int64_t number, const std::string& name, const TKezField& mm) {
    if (!mm.IsNull() && !std::isfinite(mm.AsFloat())) return KezMagnitudeLegend(number, name, TKezField());
    return KezMagnitudeLegend(number, name, mm);
}

// The frame of each edit: the body's statements are committed together, or all rolled back if one
// raises. The body must not commit by itself, or the part before that commit could not be undone.
// After success the list counts as changed, and the event is fired last.
template <class F>
void TKezSatelliteQvt::Edit(TKezObjectsEvent event, F body) {
    try {
        body();
        DataBase->Commit();
    } catch (const std::exception& e) {
        DataBase->Rollback();
        if (!Objects) throw;
        FireEvent(event, &e);
        return;
    }
    State = lsChanged;
    Changed();
    FireEvent(event, nullptr);
}

// Deletes the object's row and builds it anew from Marks, which must hold the new state already;
// the same transaction sees it before the commit. If no marks are left, the deletion is all that
// happens.
void TKezSatelliteQvt::RefreshFitsRow(int index, int32_t number) {
    if (index < 0 || index >= Link.Count()) return;
    DataBase->ExecuteDirect("delete from " + Link.GetItem(index).Text + " where FN = ?", {int64_t{number}});
    InsertFitsRow(index, number);
}

// Removes whole objects from Marks in batches and then refreshes their rows in each frame table.
// As their marks are gone by then, the refresh only deletes the rows.
void TKezSatelliteQvt::RemoveObjects(const std::vector<int32_t>& numbers) {
    if (State == lsClosed || numbers.empty()) return;
    Edit(evnSatelliteQvtRemove, [&] {
        DataBase->Query.Close();
        for (std::size_t from = 0; from < numbers.size(); from += kNumbersPerStatement) {
            const std::size_t count = std::min(kNumbersPerStatement, numbers.size() - from);
            TKezSqlValues values;
            for (std::size_t i = 0; i < count; ++i) values.emplace_back(int64_t{numbers[from + i]});
            DataBase->ExecuteDirect("delete from Marks where FN in (" + Marks(count) + ")", values);
        }
        for (int i = 0; i < Link.Count(); ++i)
            for (const int32_t n : numbers) RefreshFitsRow(i, n);
    });
}

// Deletes single marks, given by their Fid, from one object. The ids are checked before anything
// is changed; then either the whole object or just these marks are removed, and the count kept in
// NBl is set anew.
void TKezSatelliteQvt::DataReduce(const std::vector<int64_t>& ids) {
    if (State == lsClosed || ids.empty()) return;
    // All marks of one object are few; a longer list cannot be one object's and is refused
    // before it reaches SQLite's limit of bound values.
    if (ids.size() > kNumbersPerStatement) {
        // The error is made without being thrown, so that its address can go to the event; without
        // an owner it is thrown.
        const EKezObjException e("TKezSatelliteQvt.DataReduce");
        if (!Objects) throw e;
        FireEvent(evnSatelliteQvtReduce, &e);
        return;
    }
    TKezSqlValues idValues(ids.begin(), ids.end());
    const std::string in = "(" + Marks(ids.size()) + ")";
    int64_t number = 0;
    bool whole = false;
    try {
        TKezQuery& q = DataBase->Query;
        q.Open("select FN, count(FN) from Marks where Fid in " + in + " group by FN", idValues);
        const int64_t found = q.Eof() ? 0 : q.Field(1).AsInteger();
        if (!q.Eof()) number = q.Field(0).AsInteger();
        q.Close();
        // The first group must account for all ids. With the ids 4, 5 and 6, where 6 belongs to
        // another object, it counts 2 or 1 instead of 3 and the call is refused. Unknown and
        // repeated ids fail the same way.
        if (found != static_cast<int64_t>(ids.size())) throw EKezObjException("TKezSatelliteQvt.DataReduce");
        q.Open("select count(*) from Marks where FN = ?", {number});
        whole = q.Field(0).AsInteger() == static_cast<int64_t>(ids.size());
        q.Close();
    } catch (const std::exception& e) {
        DataBase->Rollback();
        if (!Objects) throw;
        FireEvent(evnSatelliteQvtReduce, &e);
        return;
    }
    const int32_t n = static_cast<int32_t>(number);
    // The whole object goes through its own removal, which commits and fires by itself.
    if (whole) RemoveObjects({n});
    // This also runs after a whole object was removed. It then finds no marks to delete, but the
    // reduce event still follows the remove event.
    Edit(evnSatelliteQvtReduce, [&] {
        TKezQuery& q = DataBase->Query;
        q.Open("select count(*) from Marks where FN = ?", {number});
        const int64_t total = q.Field(0).AsInteger();
        q.Close();
        DataBase->ExecuteDirect("delete from Marks where Fid in " + in, idValues);
        // The total was read before the deletion: 10 marks less 3 ids leave 7, which is written to
        // all remaining rows of the object.
        const int64_t left = whole ? 0 : total - static_cast<int64_t>(ids.size());
        DataBase->ExecuteDirect("update Marks set FNBl = ? where FN = ?", {left, number});
        for (int i = 0; i < Link.Count(); ++i) RefreshFitsRow(i, n);
    });
}

// Only Marks is updated, because the frame tables hold neither this field nor a legend made from
// it.
void TKezSatelliteQvt::SetNorad(int32_t number, const std::string& norad) {
    if (State == lsClosed) return;
    Edit(evnSatelliteQvtEdit, [&] {
        DataBase->ExecuteDirect("update Marks set FNORAD = ? where FN = ?",
                                {TKezDataBase::TrimmedText(norad), int64_t{number}});
    });
}

// The name is also part of the long legend in each frame table, so that text is written again
// there. The outlines, the bounds and the short legend do not depend on the name and stay as they
// are.
void TKezSatelliteQvt::SetQVTName(int32_t number, const std::string& name) {
    if (State == lsClosed) return;
    Edit(evnSatelliteQvtEdit, [&] {
        const std::string trimmed = TKezDataBase::TrimmedText(name);
        DataBase->ExecuteDirect("update Marks set FQVTName = ? where FN = ?", {trimmed, int64_t{number}});
        TKezQuery& q = DataBase->Query;
        q.Open("select distinct Fm_m from Marks where FN = ?", {int64_t{number}});
        // A number without marks gives a null magnitude; the updates then match no row and change
        // nothing.
        const TKezField mm = q.Eof() ? TKezField() : q.Field(0);
        q.Close();
        const std::string legend = TKezDataBase::TrimmedText(LegendText(number, trimmed, mm));
        for (int i = 0; i < Link.Count(); ++i)
            DataBase->ExecuteDirect("update " + Link.GetItem(i).Text + " set FLegendMax = ? where FN = ?",
                                    {legend, int64_t{number}});
    });
}

// ---- catalogued satellites ----

TKezSatelliteCat::TKezSatelliteCat(TKezObjects* owner)
    : TKezAsteroidMpc(owner, "TKezSatelliteCat",
                      {evnSatelliteCatOpen, evnSatelliteCatSave, evnSatelliteCatClose, evnSatelliteCatEdit,
                       evnSatelliteCatDraw},
                      {{"N:Int", "NBl:Int", "date:Date", "time:Time", "noradid:Text", "RA:Float", "DE:Float",
                        "Draw:Bool"},
                       {"date", "time", "RA", "DE"},
                       {"N", "NBl", "Draw"},
                       true,
                       true},
                      "Fnoradid, null") {}

// The second legend column of this kind is the constant null, so it is ignored and no brackets are
// written: number 3 with the text 12345 gives "3: 12345".
std::string TKezSatelliteCat::Legend(int64_t number, const TKezField& first, const TKezField&) const {
    return std::to_string(number) + ": " + first.AsString();
}
