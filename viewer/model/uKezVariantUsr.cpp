// The user marks list: an overlay file read into one table per frame, edited by its
// frame, drawn over the frame in view and written back.
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cmath>

#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "vastrel/files/Paths.h"

using vastrelUtils::FileExists;

namespace {

// The order fixes the cell positions that InsertMark reads and Save writes by number: 0 is the
// frame's name, 1 and 2 the position, 3 the draw flag, 4 the kind, 5 the size, 6 the colour and 7
// the text.
const std::array<const char*, 8> kColumns = {"KezName", "KezX",    "KezY",     "KezDraw",
                                             "KezKind", "KezSize", "KezColor", "KezText"};
// A kind's index here is also its value in fkind, its bit in DrawEnsemble and its case in Draw, so
// the order cannot change alone.
const std::array<const char*, 6> kKinds = {"Square", "Circle", "Triangle", "Cross", "Crossbuck", "Pixel"};
// Saving reads the tables and loading reports its progress in steps of this many rows.
constexpr int kStep = 300;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

TKezVariantUsr::TKezVariantUsr(TKezObjects* owner)
    : TKezObjectList(owner, "TKezVariantUsr",
                     {evnVariantUsrOpen, evnVariantUsrSave, evnVariantUsrClose, evnVariantUsrEdit, evnVariantUsrDraw}) {}

std::string TKezVariantUsr::KindWord(int64_t kind) {
    return kind >= 0 && kind < static_cast<int64_t>(kKinds.size()) ? kKinds[static_cast<std::size_t>(kind)] : "";
}

// Case does not matter: "circle" gives 1. The loop leaves out the last entry, Pixel, because 5 is
// also the answer for an empty or unknown word.
int32_t TKezVariantUsr::KindOf(const std::string& word) {
    // Read once for every mark of a load: compared without making upper-case copies.
    const auto same = [&word](const char* name) {
        std::size_t i = 0;
        for (; name[i]; ++i)
            if (i >= word.size() || std::toupper(static_cast<unsigned char>(word[i])) !=
                                        std::toupper(static_cast<unsigned char>(name[i])))
                return false;
        // The lengths must agree too, or "Crossbuck" would match "Cross".
        return i == word.size();
    };
    for (std::size_t k = 0; k + 1 < kKinds.size(); ++k)
        if (same(kKinds[k])) return static_cast<int32_t>(k);
    return 5;
}

// Reads two hex digits each for red, green and blue, with red in the lowest byte: "FF8000" gives
// 255 + 128 * 256 = 33023. A pair that is missing or has a bad digit counts as 255, so an empty
// text gives white.
int64_t TKezVariantUsr::HexToColor(const std::string& text) {
    int64_t color = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        int value = 255;
        if (text.size() >= 2 * i + 2) {
            const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
            if (hi >= 0 && lo >= 0) value = hi * 16 + lo;
        }
        color |= int64_t{value} << (8 * i);
    }
    return color;
}

// The reverse of HexToColor: 33023 gives "FF8000". Bits above the lowest 24 are ignored.
std::string TKezVariantUsr::ColorToHex(int64_t color) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 3; ++i) {
        const int value = static_cast<int>((color >> (8 * i)) & 255);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

// Takes a comma as the decimal separator too, so "12,5" reads as 12.5. The caller may use value
// only when the result is true.
bool TKezVariantUsr::ReadCoordinate(const std::string& text, double& value) {
    std::string t = text;
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
    try {
        value = StrToFloatDot(t);
    } catch (const std::exception&) {
        return false;
    }
    // The tables hold positions that are numbers.
    return std::isfinite(value);
}

void TKezVariantUsr::ClearAfterFailure() {
    // The prepared inserts were made on DataBase, so they go before it is reset.
    inserts_.clear();
    Header.clear();
    Tables.Clear();
    DataBase->Reset();
    State = lsClosed;
}

// Needs all eight names in the order of kColumns, in upper or lower case. Header keeps the file's
// own spelling, and Save writes that back.
void TKezVariantUsr::MakeHead(const std::vector<std::string>& row) {
    if (row.size() != kColumns.size()) throw EKezObjException("TKezVariantUsr.MakeHead: invalid size header");
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (UpperCaseAscii(row[i]) != UpperCaseAscii(kColumns[i]))
            throw EKezObjException("TKezVariantUsr.MakeHead: invalid header");
    Header = row;
}

void TKezVariantUsr::InsertMark(const std::vector<std::string>& row) {
    // Rows with a wrong number of cells, no frame name or an unreadable position are left out
    // without an error, so one bad row does not stop a load.
    if (row.size() != Header.size() || row[0].empty()) return;
    double x = 0, y = 0;
    if (!ReadCoordinate(row[1], x) || !ReadCoordinate(row[2], y)) return;
    auto insert = inserts_.find(row[0]);
    if (insert == inserts_.end()) {
        std::string table;
        if (!Tables.Find(row[0], table)) {
            // The frame's name serves only as the key in Tables; the SQL sees a counted name,
            // Table1 for the first frame. Counting gives new names because this code adds entries
            // singly and removes them only all together.
            table = "Table" + std::to_string(Tables.Count() + 1);
            try {
                DataBase->ExecuteDirect("create table \"" + table +
                                        "\" (fid Integer not null primary key autoincrement, fx Real not null, "
                                        "fy Real not null, fdraw Integer not null, fkind Integer not null, "
                                        "fsize Integer not null, fcolor Integer not null, ftext Text)");
                DataBase->ExecuteDirect("create unique index \"" + table + "_key_fid\" on \"" + table +
                                        "\"( \"fid\" );");
                DataBase->Commit();
            } catch (...) {
                DataBase->Rollback();
                throw;
            }
            Tables.Add(row[0], table);
        }
        // Prepared once per frame: a load runs the same insert for every mark.
        insert = inserts_
                     .emplace(row[0], std::make_unique<TKezCommand>(
                                          *DataBase, "insert into \"" + table +
                                                         "\" (fx, fy, fdraw, fkind, fsize, fcolor, ftext) "
                                                         "values (?, ?, ?, ?, ?, ?, ?)"))
                     .first;
    }
    int size = 10;
    // Set again so that nothing a failed conversion may have stored gets through.
    if (!TryStrToInt(row[5], size)) size = 10;
    insert->second->Execute({x, y, int64_t{row[3] == "1" ? 1 : 0}, int64_t{KindOf(row[4])}, int64_t{size},
                             HexToColor(row[6]), row[7]});
}

void TKezVariantUsr::MakeIndexes() {
    for (int i = 0; i < Tables.Count(); ++i) {
        const std::string table = Tables.GetItem(i).Value;
        try {
            DataBase->ExecuteDirect("create index \"" + table + "_ind_xy\" on \"" + table + "\" (\"fx\", \"fy\")");
            DataBase->Commit();
        } catch (const std::exception&) {
            // Drawing works without the index, only slower.
            DataBase->Rollback();
        }
    }
}

void TKezVariantUsr::Open(const std::string& file) {
    // A copy: the caller may pass the list's own FileName, which Close empties.
    const std::string path = file;
    if (Cancelled(evnVariantUsrOpen)) return;
    // A missing file is found before anything is closed, so what was open (and its
    // edits) stays as it was.
    if (!FileExists(path)) {
        const EKezObjException e("TKezVariantUsr.Open: " + rstextfilenotfound);
        // Without an owner the error is thrown to the caller instead of being reported by an
        // event; Close, Save and ExecSql do the same.
        if (!Objects) throw e;
        FireEvent(evnVariantUsrOpen, &e);
        Changed();
        return;
    }
    try {
        Close();
        FileName = path;
        TKezTextFile file(path, tfmRead);
        std::vector<std::string> row;
        file.ReadRow(row);
        MakeHead(row);
        DataBase->Connect();
        // A mark with an empty text ends in a TAB; it is read with its empty text.
        for (int line = 1; file.ReadRow(row, static_cast<int>(Header.size())); ++line) {
            // Asked at rows 300, 600 and so on, before that row is inserted.
            if (line % kStep == 0 && Cancelled(evnVariantUsrOpen)) {
                // Close returns early for lsClosed, so the half-loaded list is marked open first
                // to have its tables dropped.
                State = lsOpen;
                Close();
                return;
            }
            InsertMark(row);
        }
        inserts_.clear();
        // The marks are committed before MakeIndexes, whose rollback after a failed index would
        // otherwise discard them.
        DataBase->Commit();
        MakeIndexes();
        // Set last: until then ExecSql and Draw take the list as closed and leave the half-filled
        // tables alone.
        State = lsOpen;
    } catch (const std::exception& e) {
        ClearAfterFailure();
        if (!Objects) throw;
        FireEvent(evnVariantUsrOpen, &e);
        Changed();
        return;
    }
    FireEvent(evnVariantUsrOpen, nullptr);
    Changed();
}

void TKezVariantUsr::Close() {
    // The prepared inserts refer to the tables, so they go before the drops below. Nothing is
    // saved here: the edits of an lsChanged list go with their tables.
    inserts_.clear();
    if (State == lsClosed) return;
    try {
        FileName.clear();
        Header.clear();
        for (int i = 0; i < Tables.Count(); ++i) {
            DataBase->ExecuteDirect("drop table \"" + Tables.GetItem(i).Value + "\"");
            DataBase->Commit();
        }
        Tables.Clear();
        DataBase->Close();
    } catch (const std::exception& e) {
        ClearAfterFailure();
        if (!Objects) throw;
        FireEvent(evnVariantUsrClose, &e);
        Changed();
        return;
    }
    State = lsClosed;
    FireEvent(evnVariantUsrClose, nullptr);
    Changed();
}

void TKezVariantUsr::Save() {
    // ExecSql sets lsChanged; a list just loaded or saved is lsOpen and is not written again.
    if (State != lsChanged || Tables.Count() == 0) return;
    if (Cancelled(evnVariantUsrSave)) return;
    try {
        TKezTextFile file(FileName, tfmWrite);
        file.WriteRow(Header);
        TKezQuery& q = DataBase->Query;
        std::vector<std::string> cells(Header.size());
        for (int i = 0; i < Tables.Count(); ++i) {
            const TKezHashItem item = Tables.GetItem(i);
            q.Open("select count(*) from \"" + item.Value + "\"");
            const int64_t count = q.Field(0).AsInteger();
            q.Close();
            // Reads pages of 300 rows: 700 marks take offsets 0, 300 and 600. With exactly 600
            // marks the page at 600 comes back empty and the inner loop does nothing.
            for (int64_t offset = 0; offset <= count; offset += kStep) {
                Cancelled(evnVariantUsrSave);  // progress only: a save is not cancelled halfway
                // The order by fid makes the pages fit together, with no mark repeated or skipped;
                // without it, SQL promises no fixed order from one page to the next.
                q.Open("select fx, fy, fdraw, fkind, fsize, fcolor, ftext from \"" + item.Value +
                           "\" order by fid limit ? offset ?",
                       {int64_t{kStep}, offset});
                while (!q.Eof()) {
                    cells[0] = item.Key;
                    // The file holds three decimals, while the table keeps the full value.
                    cells[1] = FloatToStrFDot(3, q.Field(0).AsFloat());
                    cells[2] = FloatToStrFDot(3, q.Field(1).AsFloat());
                    cells[3] = q.Field(2).AsInteger() == 1 ? "1" : "0";
                    cells[4] = KindWord(q.Field(3).AsInteger());
                    cells[5] = std::to_string(q.Field(4).AsInteger());
                    cells[6] = ColorToHex(q.Field(5).AsInteger());
                    cells[7] = q.Field(6).AsString();
                    file.WriteRow(cells);
                    q.Next();
                }
                q.Close();
            }
        }
        file.Finish();
    } catch (const std::exception& e) {
        // An exception may have left the shared query open. State stays lsChanged, so Save can be
        // tried again.
        DataBase->Query.Close();
        if (!Objects) throw;
        FireEvent(evnVariantUsrSave, &e);
        return;
    }
    State = lsOpen;
    FireEvent(evnVariantUsrSave, nullptr);
}

void TKezVariantUsr::ExecSql(const std::string& sql, const TKezSqlValues& values) {
    if (State == lsClosed) return;
    try {
        DataBase->ExecuteDirect(sql, values);
        DataBase->Commit();
    } catch (const std::exception& e) {
        DataBase->Rollback();
        if (!Objects) throw;
        FireEvent(evnVariantUsrEdit, &e);
        return;
    }
    State = lsChanged;
    Changed();
    FireEvent(evnVariantUsrEdit, nullptr);
}

void TKezVariantUsr::SetDrawEnable(bool value) {
    if (value == DrawEnable) return;
    DrawEnable = value;
    FireEvent(evnVariantUsrDraw, nullptr);
    if (!Objects) return;
    Objects->Changed();
    Objects->Redraw();
}

void TKezVariantUsr::SetDrawLegend(bool value) {
    if (value == DrawLegend) return;
    DrawLegend = value;
    FireEvent(evnVariantUsrDraw, nullptr);
    if (!Objects) return;
    Objects->Changed();
    // With drawing off no legend is visible, so a redraw would show nothing new.
    if (DrawEnable) Objects->Redraw();
}

// One bit for each kind: 10 is 2 + 8, which are bits 1 and 3, so circles and crosses are drawn.
void TKezVariantUsr::SetDrawEnsemble(int32_t value) {
    if (value == DrawEnsemble) return;
    DrawEnsemble = value;
    FireEvent(evnVariantUsrDraw, nullptr);
    if (!Objects) return;
    Objects->Changed();
    if (DrawEnable) Objects->Redraw();
}

void TKezVariantUsr::Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) {
    // 63 covers the bits of the six kinds. With none of them set, the "in" list of the query below
    // would be empty.
    if (State == lsClosed || !DrawEnable || (DrawEnsemble & 63) == 0 || !fits) return;
    std::string table;
    if (!Tables.Find(ExtractFileName(fits->GetFileName()), table)) return;
    // The view's window in frame pixels.
    const int64_t x0 = view.Bounds.Left, y0 = view.Bounds.Top;
    const int64_t w = std::max<int64_t>(1, int64_t{view.Bounds.Right} - x0);
    const int64_t h0 = std::max<int64_t>(1, int64_t{view.Bounds.Bottom} - y0);
    // For a DrawEnsemble of 10 this becomes "1,3".
    std::string kinds;
    for (int k = 0; k < 6; ++k)
        if (DrawEnsemble & (1 << k)) kinds += (kinds.empty() ? "" : ",") + std::to_string(k);
    TKezQuery& q = DataBase->Query;
    q.Open("select fx, fy, fkind, fsize, fcolor, ftext from \"" + table +
               "\" where (fx between ? and ?) and (fy between ? and ?) and (fdraw=1) and (fkind in (" + kinds + "))",
           {x0, x0 + w, y0, y0 + h0});
    canvas.save();
    // Legends are written opaque on the canvas's brush colour in the pen it came with.
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(canvas.brush().color());
    const QPen font = canvas.pen();
    const QFontMetrics metrics(canvas.font());
    while (!q.Eof()) {
        double sx = 0, sy = 0;
        fits->Geometry.FrameToScene(q.Field(0).AsFloat(), q.Field(1).AsFloat(), sx, sy);
        // floor and not a plain cast, since a cast would round negative scene positions the other
        // way and shift marks there by a pixel.
        const int x = static_cast<int>(std::floor(sx)) - view.SceneX;
        const int y = static_cast<int>(std::floor(sy)) - view.SceneY;
        // Half the size on screen: size 10 at scale 1.5 gives 15, and 15 / 2 gives 7, so a square
        // is 14 wide.
        const int h = static_cast<int>(std::lround(static_cast<double>(q.Field(3).AsInteger()) * view.Scale)) / 2;
        const int64_t c = q.Field(4).AsInteger();
        const QColor colour(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255));
        canvas.setPen(QPen(colour, 1));
        canvas.setBrush(Qt::NoBrush);
        // Too small to show a shape: size 10 at scale 0.3 gives 3, halved to 1, and the mark
        // becomes a point.
        const int kind = h < 2 ? 5 : static_cast<int>(q.Field(2).AsInteger());
        switch (kind) {
            case 0: canvas.drawRect(x - h, y - h, 2 * h, 2 * h); break;
            case 1: canvas.drawEllipse(x - h, y - h, 2 * h, 2 * h); break;
            case 2: {
                const QPoint apex(x, y - h), left(x - h, y + h), right(x + h, y + h);
                canvas.drawLine(apex, left);
                canvas.drawLine(left, right);
                canvas.drawLine(right, apex);
                break;
            }
            case 3:
                canvas.drawLine(x, y - h, x, y + h);
                canvas.drawLine(x - h, y, x + h, y);
                break;
            case 4:
                canvas.drawLine(x - h, y - h, x + h, y + h);
                canvas.drawLine(x + h, y - h, x - h, y + h);
                break;
            default: canvas.drawPoint(x, y); break;
        }
        const std::string text = q.Field(5).AsString();
        if (DrawLegend && !text.empty()) {
            canvas.setPen(font);
            // drawText takes the baseline. The text's top is to lie at y - h - height - 2, and
            // adding the ascent turns that into the baseline, so the legend stands 2 pixels clear
            // above the mark's top left corner.
            canvas.drawText(QPoint(x - h, y - h - metrics.height() - 2 + metrics.ascent()), QString::fromStdString(text));
        }
        q.Next();
    }
    q.Close();
    canvas.restore();
}
