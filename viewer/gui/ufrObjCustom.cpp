/*
 * Keeps a table widget in step with an object list: a stored text gives the columns, the list's
 * header binds them to field numbers, and a select statement built from them fills one row per
 * object. Header items carry the field number and sort mark, and the Draw cell carries the row's
 * object number. Setup must run first, and BindColumns must follow TextToColumns before Fill,
 * because freshly parsed columns have no field number yet. Fill and AppendNew share the one query
 * object of the database.
 */
#include "ufrObjCustom.h"

#include <QDialog>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "udmIcon.h"
#include "uKezObjData.h"
#include "uKezObjFile.h"
#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"

namespace {

// The first two roles are used on header items, the third on the Draw cells. Starting at
// Qt::UserRole keeps them clear of the text and check state that Qt stores itself.
constexpr int kTagRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kRowIdRole = Qt::UserRole + 2;

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // A blank text has to leave here, since substr throws when it starts at npos.
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The leading integer of a text, 0 when it is none.
int ToIntDef0(const std::string& s) {
    const std::string t = Trim(s);
    if (t.empty()) return 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Anything left after the digits voids the number: " 40 " gives 40, but "40px" gives 0.
    if (end == t.c_str() || *end != '\0') return 0;
    // strtol stops at the limits of long on overflow, and long may be wider than int, so the value
    // is narrowed before the cast.
    return static_cast<int>(std::clamp<long>(v, -1000000000L, 1000000000L));
}

// Empty items are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty item. The
// result therefore has at least one element.
std::vector<std::string> Split(const std::string& text, char delimiter) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        const auto p = text.find(delimiter, start);
        items.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return items;
}

// A stored item holding the separator or a quote is quoted, as the header text is.
std::string QuoteItem(const std::string& item) {
    if (item.find(':') == std::string::npos && item.find('"') == std::string::npos) return item;
    std::string q = "\"";
    for (char c : item) {
        // An inner quote is doubled, so a"b is stored as "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

TfrObjCustom::TfrObjCustom(QWidget* owner) : QFrame(owner) { hide(); }

TfrObjCustom::~TfrObjCustom() {
    if (Grid) Grid->removeEventFilter(this);
}

bool TfrObjCustom::Editable(const std::string& caption) const {
    // Column names compare as SQL names do, without case.
    const std::string upper = UpperCaseAscii(caption);
    return std::any_of(EditableColumns.begin(), EditableColumns.end(),
                       [&](const std::string& c) { return UpperCaseAscii(c) == upper; });
}

std::string TfrObjCustom::Caption(int column) const {
    const QTableWidgetItem* h = Grid->horizontalHeaderItem(column);
    return h ? h->text().toStdString() : std::string();
}

// 0 means ascending, 1 descending, and -1 unsorted or without a header item.
int TfrObjCustom::SortMark(int column) const {
    const QTableWidgetItem* h = Grid->horizontalHeaderItem(column);
    return h && h->data(kSortRole).isValid() ? h->data(kSortRole).toInt() : -1;
}

// The index of the column's field in Head, or -1 while the column is unbound.
int TfrObjCustom::FieldTag(int column) const {
    const QTableWidgetItem* h = Grid->horizontalHeaderItem(column);
    return h && h->data(kTagRole).isValid() ? h->data(kTagRole).toInt() : -1;
}

void TfrObjCustom::SetTag(int column, int tag) {
    if (QTableWidgetItem* h = Grid->horizontalHeaderItem(column)) h->setData(kTagRole, tag);
}

void TfrObjCustom::SetSortMark(int column, int mark) {
    QTableWidgetItem* h = Grid->horizontalHeaderItem(column);
    if (!h) return;
    h->setData(kSortRole, mark);
    // The mark doubles as the index of its icon, so an unsorted column, or a mark beyond the
    // loaded icons, shows none.
    if (dmIcon && mark >= 0 && mark < static_cast<int>(dmIcon->ilObjSmall.size()))
        h->setIcon(QIcon(dmIcon->ilObjSmall[static_cast<std::size_t>(mark)]));
    else
        h->setIcon(QIcon());
}

// The grid must arrive with its designed columns, captions and widths, because they become the
// default column set here. Head, database and link are kept as plain pointers and have to stay
// alive while the frame uses them.
void TfrObjCustom::Setup(QTableWidget* grid, TKezFileHead* head, TKezDataBase* dataBase, TKezDataLink* dataLink,
                         const std::string& tableName, const std::string& keyColumn) {
    Grid = grid;
    Grid->setEnabled(false);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->horizontalHeader()->setVisible(false);
    Grid->verticalHeader()->setVisible(false);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The widths of a stored column set are kept from 25 pixels up, below the style's minimum.
    Grid->horizontalHeader()->setMinimumSectionSize(1);
    Grid->setShowGrid(true);
    for (int c = 0; c < Grid->columnCount(); ++c) {
        if (!Grid->horizontalHeaderItem(c)) Grid->setHorizontalHeaderItem(c, new QTableWidgetItem());
        SetTag(c, -1);
        // A sort mark already present on the header item is kept, and so becomes part of the
        // defaults.
        if (!Grid->horizontalHeaderItem(c)->data(kSortRole).isValid()) SetSortMark(c, -1);
    }
    // Taken only after the marks are in place, since ColumnsToText reads them.
    DefaultColumns = ColumnsToText();

    // The panel is a sibling of the grid where the grid has a parent, so both share one coordinate
    // system and the grid's geometry can be copied as it is.
    errorPanel_ = new QLabel(Grid->parentWidget() ? Grid->parentWidget() : this);
    errorPanel_->setAlignment(Qt::AlignCenter);
    errorPanel_->setWordWrap(true);
    errorPanel_->setAutoFillBackground(true);
    errorPanel_->setStyleSheet("color: red");
    errorPanel_->setProperty("tag", 0);
    errorPanel_->setGeometry(Grid->geometry());
    errorPanel_->hide();
    errorPanel_->installEventFilter(this);
    Grid->installEventFilter(this);

    Head = head;
    DataBase = dataBase;
    DataLink = dataLink;
    TableName = tableName;
    KeyColumn = keyColumn;
}

bool TfrObjCustom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == errorPanel_ && event->type() == QEvent::MouseButtonDblClick) {
        // A null exception hides the panel. Returning true ends the double click here, so the
        // panel does not get it.
        ShowError(nullptr);
        return true;
    }
    // The panel covers the grid whatever its layout does to it.
    if (Grid && watched == Grid && errorPanel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        errorPanel_->setGeometry(Grid->geometry());
    return QFrame::eventFilter(watched, event);
}

// Walks the visual positions, so a column order changed by dragging is what gets stored. Draw at
// 40 pixels and N at 50, sorted ascending by N, give "Draw-40:N-50:Sort-N-0". Without a sort mark
// the text ends in "Sort-Draw-0".
std::string TfrObjCustom::ColumnsToText() const {
    std::string text;
    std::string sort = "Sort-Draw-0";
    const QHeaderView* header = Grid->horizontalHeader();
    for (int v = 0; v < Grid->columnCount(); ++v) {
        const int c = header->logicalIndex(v);
        text += QuoteItem(Caption(c) + "-" + std::to_string(Grid->columnWidth(c))) + ":";
        if (SortMark(c) >= 0) sort = "Sort-" + Caption(c) + "-" + std::to_string(SortMark(c));
    }
    return text + QuoteItem(sort);
}

void TfrObjCustom::AddColumn(const std::string& caption, int width, int tag, int mark) {
    const int c = Grid->columnCount();
    Grid->insertColumn(c);
    auto* h = new QTableWidgetItem(QString::fromStdString(caption));
    // The header item must be installed before the tag and mark are set, as both are written into
    // it.
    Grid->setHorizontalHeaderItem(c, h);
    SetTag(c, tag);
    SetSortMark(c, mark);
    Grid->setColumnWidth(c, width);
}

void TfrObjCustom::TextToColumns(const std::string& text) {
    ClearRows();
    Grid->setUpdatesEnabled(false);
    // New columns are appended behind these c old ones, and the old ones go only once the whole
    // text has proved valid. A rejected text costs just the appended columns.
    const int c = Grid->columnCount();
    const auto reject = [&] {
        while (Grid->columnCount() > c) Grid->removeColumn(Grid->columnCount() - 1);
    };
    const auto finish = [&] {
        Grid->horizontalHeader()->setVisible(false);
        Grid->setUpdatesEnabled(true);
    };
    const std::vector<std::string> items = Split(text, ':');
    // The shortest valid text has one column and the closing sort item.
    bool ok = items.size() >= 2;
    std::string sortCaption;
    int sortMark = 0;
    if (ok) {
        const std::string& last = items.back();
        ok = last.rfind("Sort-", 0) == 0;
        if (ok) {
            // "Sort-N-1" leaves "N-1" here, which gives the caption N and the mark 1. An empty
            // caption falls back to Draw, and marks outside 0 to 1 are clamped.
            const std::string rest = Trim(last.substr(5));
            const auto dash = rest.find('-');
            ok = dash != std::string::npos;
            if (ok) {
                sortCaption = Trim(rest.substr(0, dash));
                if (sortCaption.empty()) sortCaption = "Draw";
                sortMark = std::clamp(ToIntDef0(rest.substr(dash + 1)), 0, 1);
            }
        }
    }
    bool draw = false;
    std::vector<std::string> added;
    // The last item is the sort rule, so the loop stops one short of it.
    for (std::size_t i = 0; ok && i + 1 < items.size(); ++i) {
        const auto dash = items[i].find('-');
        if (dash == std::string::npos) {
            ok = false;
            break;
        }
        const std::string caption = Trim(items[i].substr(0, dash));
        // An empty or repeated caption voids the whole text, not just its own column.
        if (caption.empty() || std::find(added.begin(), added.end(), caption) != added.end()) {
            ok = false;
            break;
        }
        // "N-9" and "N-abc" both end at 25 pixels, and "N-900" at 400.
        const int width = std::clamp(ToIntDef0(items[i].substr(dash + 1)), 25, 400);
        AddColumn(caption, width, -1, caption == sortCaption ? sortMark : -1);
        added.push_back(caption);
        draw = draw || caption == "Draw";
    }
    // A set without Draw is refused because the Draw cells hold the object numbers of the rows.
    if (!ok || !draw) {
        reject();
        finish();
        return;
    }
    // Removing column 0 c times takes out exactly the old columns, while the new ones move down
    // into their places.
    for (int i = 0; i < c; ++i) Grid->removeColumn(0);
    finish();
}

// The ini section is the frame's object name, so frames need different names to keep separate
// column sets.
void TfrObjCustom::SaveColumns() {
    if (KezProfile && KezProfile->Ini) KezProfile->Ini->WriteString(objectName().toStdString(), "GridColumns", ColumnsToText());
}

// The defaults serve both a run without a profile and an ini file without an entry. The columns
// are unbound afterwards, so BindColumns has to run before the next Fill.
void TfrObjCustom::LoadColumns() {
    std::string text = DefaultColumns;
    if (KezProfile && KezProfile->Ini) text = KezProfile->Ini->ReadString(objectName().toStdString(), "GridColumns", DefaultColumns);
    TextToColumns(text);
}

void TfrObjCustom::BindColumns() {
    Grid->setUpdatesEnabled(false);
    // Goes from the last column down, so that a removal does not shift the ones still to be
    // checked. Captions unknown to Head are dropped, and without a Head all columns go.
    for (int c = Grid->columnCount() - 1; c >= 0; --c) {
        const int index = Head ? Head->IndexOf(Caption(c)) : -1;
        if (index < 0)
            Grid->removeColumn(c);
        else
            SetTag(c, index);
    }
    Grid->setUpdatesEnabled(true);
}

void TfrObjCustom::ClearRows() {
    // The row ids live in the items, which go with the rows.
    Grid->setRowCount(0);
    // A cleared grid shows no header until Fill turns it on again. The columns themselves stay,
    // with their tags and marks.
    Grid->horizontalHeader()->setVisible(false);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Selects the key first and then the fields in visual order, the order AddRowFromQuery counts on.
// Grouping by the key yields one row per object. Every column must be bound by now, because its
// tag is used to look up the field.
std::string TfrObjCustom::FillStatement(int64_t key) const {
    std::string sql = "select " + KeyColumn + ", ";
    const QHeaderView* header = Grid->horizontalHeader();
    for (int v = 0; v < Grid->columnCount(); ++v) sql += Head->GetField(FieldTag(header->logicalIndex(v))).DbName + ", ";
    // The list ends in a comma and a blank. Only the comma goes, and the blank is left to separate
    // the last field from "from".
    sql.erase(sql.size() - 2, 1);
    if (key >= 0) return sql + "from " + TableName + " where " + KeyColumn + " = " + std::to_string(key) + " group by " + KeyColumn;
    sql += "from " + TableName + " group by " + KeyColumn;
    for (int v = 0; v < Grid->columnCount(); ++v) {
        const int c = header->logicalIndex(v);
        const int mark = SortMark(c);
        // The first marked column in visual order decides the sorting, and the loop ends there.
        if (mark == -1) continue;
        if (mark == 0) sql += " order by " + Head->GetField(FieldTag(c)).DbName + " asc";
        if (mark == 1) sql += " order by " + Head->GetField(FieldTag(c)).DbName + " desc";
        break;
    }
    return sql;
}

void TfrObjCustom::AddRowFromQuery() {
    const TKezQuery& q = DataBase->Query;
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    const QHeaderView* header = Grid->horizontalHeader();
    const int drawColumn = DrawColumn();
    for (int v = 0; v < Grid->columnCount(); ++v) {
        const int c = header->logicalIndex(v);
        const TField field = Head->GetField(FieldTag(c));
        // Result field 0 is the key, so the column at visual position v reads field v + 1.
        const TKezField value = q.Field(v + 1);
        std::string text;
        if (!value.IsNull()) {
            switch (field.TxtType) {
            case txtFloat: text = FloatToStrDot(value.AsFloat()); break;
            case txtDate: text = DateToText(value.AsFloat()); break;
            case txtTime: text = TimeToText(value.AsFloat()); break;
            default: text = value.AsString(); break;
            }
        }
        auto* item = new QTableWidgetItem();
        if (field.TxtType == txtBool) {
            // A check box; the frames flip it themselves (click, Space), so Qt neither toggles
            // it nor opens a text editor over it.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // A null value shows as an unchecked box, in the other field types as an empty cell.
            item->setCheckState(!value.IsNull() && value.AsInteger() != 0 ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(QString::fromStdString(text));
            if (!Editable(Caption(c))) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
        // The object number travels with the Draw cell. Without a Draw column the row has none,
        // and RowId throws for it.
        if (c == drawColumn) item->setData(kRowIdRole, static_cast<qint64>(q.Field(0).AsInteger()));
        Grid->setItem(row, c, item);
    }
}

void TfrObjCustom::Fill() {
    ClearRows();
    Grid->setUpdatesEnabled(false);
    // The destructor turns the header and repainting back on even when the query or a conversion
    // throws, so a failed fill does not leave the grid frozen.
    struct End {
        TfrObjCustom* f;
        ~End() {
            f->Grid->horizontalHeader()->setVisible(true);
            f->Grid->setUpdatesEnabled(true);
        }
    } end{this};
    TKezQuery& q = DataBase->Query;
    q.Open(FillStatement());
    for (; !q.Eof(); q.Next()) AddRowFromQuery();
    q.Close();
    // Reached only after a complete fill. After an exception the scroll bars stay off, as
    // ClearRows left them.
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TfrObjCustom::AppendNew() {
    Grid->setUpdatesEnabled(false);
    struct End {
        QTableWidget* g;
        ~End() { g->setUpdatesEnabled(true); }
    } end{Grid};
    // All missing keys are collected and the query closed before any row is added, because the
    // statement for each row reuses the same query object.
    TRowIds keys;
    // The ids come from the grid, never from outside, so they go into the text as numbers.
    std::string sql = "select distinct(" + KeyColumn + ") from " + TableName;
    // An empty grid skips the condition, so no empty "not in ()" arises. Rows 3 and 7 give "not in
    // (3,7)", the last comma being overwritten by the bracket.
    if (Grid->rowCount() > 0) {
        sql += " where " + KeyColumn + " not in (";
        for (int r = 0; r < Grid->rowCount(); ++r) sql += std::to_string(RowId(r)) + ",";
        sql.back() = ')';
    }
    // New rows land below the present ones by ascending key, whatever column is marked for
    // sorting. The next Fill puts them in the marked order.
    sql += " order by " + KeyColumn + " asc";
    TKezQuery& q = DataBase->Query;
    q.Open(sql);
    for (; !q.Eof(); q.Next()) keys.Add(static_cast<int32_t>(q.Field(0).AsInteger()));
    q.Close();
    for (int i = 0; i < keys.Count(); ++i) {
        q.Open(FillStatement(keys.GetId(i)));
        // A key whose own query returns nothing is passed over.
        if (!q.Eof()) AddRowFromQuery();
        q.Close();
    }
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// An unsorted column becomes the only marked one and starts ascending; a marked one flips between
// ascending and descending. The database does the sorting, so the rows are rebuilt and cell
// changes that were not stored there are lost.
void TfrObjCustom::ToggleSort(int column) {
    const int mark = SortMark(column);
    if (mark < 0) {
        for (int c = 0; c < Grid->columnCount(); ++c) SetSortMark(c, -1);
        SetSortMark(column, 0);
    } else {
        SetSortMark(column, mark == 0 ? 1 : 0);
    }
    Fill();
}

// Uses the same limits of 25 and 400 pixels as TextToColumns, so a clamped width comes back
// unchanged after saving and loading.
void TfrObjCustom::ClampWidth(int column) {
    const int w = Grid->columnWidth(column);
    if (w <= 24) Grid->setColumnWidth(column, 25);
    else if (w > 400) Grid->setColumnWidth(column, 400);
}

std::string TfrObjCustom::ColumnHint(int column) const {
    const int tag = FieldTag(column);
    // An unbound column, or a tag outside the header's fields, has no unit and so gives an empty
    // hint.
    return Head && tag >= 0 && tag < Head->FieldCount() ? Head->GetField(tag).Units : std::string();
}

// Returns the logical index, which dragging columns does not change. The caption must match in
// case, as in TextToColumns.
int TfrObjCustom::DrawColumn() const {
    for (int c = 0; c < Grid->columnCount(); ++c)
        if (Caption(c) == "Draw") return c;
    return -1;
}

// Reads both forms the cell can take: a check box gives 1 or 0, and plain text gives its integer,
// so "2" gives 2. A missing cell or other text throws, instead of passing for 0.
int TfrObjCustom::DrawValue(int row) const {
    const QTableWidgetItem* item = Grid->item(row, DrawColumn());
    if (item && item->data(Qt::CheckStateRole).isValid()) return item->checkState() == Qt::Checked ? 1 : 0;
    bool ok = false;
    const int v = item ? item->text().toInt(&ok) : 0;
    if (!ok) throw EKezObjException("TfrObjCustom.DrawValue: not an integer in row " + std::to_string(row));
    return v;
}

// Keeps the cell's form, check box or number, and ignores a missing cell where DrawValue would
// throw. Nothing is written to the database here.
void TfrObjCustom::SetDrawValue(int row, int value) {
    QTableWidgetItem* item = Grid->item(row, DrawColumn());
    if (!item) return;
    if (item->data(Qt::CheckStateRole).isValid()) item->setCheckState(value != 0 ? Qt::Checked : Qt::Unchecked);
    else item->setText(QString::number(value));
}

// Searches the Draw column anew on each call. A loop over many rows can look it up once and call
// RowIdAt.
int32_t TfrObjCustom::RowId(int row) const { return RowIdAt(row, DrawColumn()); }

int32_t TfrObjCustom::RowIdAt(int row, int column) const {
    const QTableWidgetItem* item = Grid->item(row, column);
    // An unset value would convert to 0 and pass for an object number, so it is refused.
    if (!item || !item->data(kRowIdRole).isValid())
        throw EKezObjException("TfrObjCustom.RowId: no object in row " + std::to_string(row));
    return static_cast<int32_t>(item->data(kRowIdRole).toLongLong());
}

// With an exception it covers the grid with the message and returns true; with null it takes the
// panel away and returns false. The grid's rows are left alone either way, so a caller can pass
// the outcome of an attempt straight in.
bool TfrObjCustom::ShowError(const std::exception* e) {
    if (e) {
        Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A series without this kind of list has nothing wrong with it: a plain note.
        if (const auto* missing = dynamic_cast<const EKezObjListMissing*>(e)) {
            // Clears the red that an earlier error may have left on the panel.
            errorPanel_->setStyleSheet(QString());
            errorPanel_->setText(QString::fromStdString("\r\n\r\n\r\n\r\n" + rstextlistnotinseries + "\r\n" + missing->Path));
        } else {
            errorPanel_->setStyleSheet("color: red");
            errorPanel_->setText(QString::fromStdString("\r\n\r\n\r\n\r\n" + ExceptionClassName(*e) + "\r\n" +
                                                        e->what() + "\n\n---\n" +
                                                        "double-click mouse to hide this error message"));
        }
        // ErrorShown reads this property and not the panel's visibility, which would be false
        // whenever the frame itself is hidden.
        errorPanel_->setProperty("tag", 1);
        errorPanel_->setGeometry(Grid->geometry());
        errorPanel_->raise();
        errorPanel_->show();
        return true;
    }
    errorPanel_->hide();
    errorPanel_->clear();
    errorPanel_->setProperty("tag", 0);
    // ClearRows hides the header and Fill shows it, so the header tells whether scroll bars belong
    // on the grid. isHidden asks for the header's own state, even when a parent is not on screen.
    const Qt::ScrollBarPolicy p = !Grid->horizontalHeader()->isHidden() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    Grid->setHorizontalScrollBarPolicy(p);
    Grid->setVerticalScrollBarPolicy(p);
    return false;
}

bool TfrObjCustom::ErrorShown() const { return errorPanel_ && errorPanel_->property("tag").toInt() > 0; }

// Falls back to the frame's own window when there is no parent control or it has no parent itself.
QWidget* TfrObjCustom::HostForm() const {
    QWidget* owner = parentWidget();
    return owner && owner->parentWidget() ? owner->parentWidget()->window() : window();
}

void TfrObjCustom::ChooseColumns(const QPoint& at) {
    if (!Head) return;
    QDialog dialog(this);
    dialog.setObjectName("SelectColumns");
    dialog.setWindowTitle(QString::fromStdString(rstextselectcolumns));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.move(at);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("CheckListBox1");
    list->setFrameShape(QFrame::NoFrame);
    // Indexed by field number, as the list rows below are. It records which fields had a column
    // before the dialog, so that only newly checked ones are added later.
    std::vector<bool> shown(static_cast<std::size_t>(Head->FieldCount()), false);
    for (int c = 0; c < Grid->columnCount(); ++c)
        if (FieldTag(c) >= 0 && FieldTag(c) < Head->FieldCount()) shown[static_cast<std::size_t>(FieldTag(c))] = true;
    for (int i = 0; i < Head->FieldCount(); ++i) {
        const TField f = Head->GetField(i);
        auto* item = new QListWidgetItem(QString::fromStdString(f.Units.empty() ? f.Name : f.Name + " (" + f.Units + ")"), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(shown[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
        // Draw cannot be cleared.
        if (f.Name == "Draw") item->setFlags(Qt::ItemIsUserCheckable);
    }
    auto* ok = new QPushButton(QString::fromStdString(rstextok), &dialog);
    ok->setObjectName("BtnOk");
    auto* byDefault = new QPushButton(QString::fromStdString(rstextdefault), &dialog);
    byDefault->setObjectName("BtnDefault");
    auto* cancel = new QPushButton(QString::fromStdString(rstextcancel), &dialog);
    cancel->setObjectName("BtnCancel");
    // Differs from QDialog's Rejected (0) and Accepted (1), so the three buttons can be told
    // apart. Cancelling, or closing the window, leaves the grid as it was.
    constexpr int kDefault = 500;
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(byDefault, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kDefault); });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(byDefault);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // Runs downward because removals shift the later columns. Columns that stay keep their
        // place, width and sort mark, and unbound ones are removed as well.
        for (int c = Grid->columnCount() - 1; c >= 0; --c) {
            const int tag = FieldTag(c);
            if (tag < 0 || tag >= list->count() || list->item(tag)->checkState() != Qt::Checked) Grid->removeColumn(c);
        }
        for (int i = 0; i < list->count(); ++i) {
            // Fields that had a column already are skipped, otherwise they would appear twice.
            if (list->item(i)->checkState() != Qt::Checked || shown[static_cast<std::size_t>(i)]) continue;
            AddColumn(Head->GetField(i).Name, Grid->horizontalHeader()->defaultSectionSize(), i, -1);
        }
        bool sorted = false;
        for (int c = 0; c < Grid->columnCount(); ++c) sorted = sorted || SortMark(c) >= 0;
        // The sorted column may have just been removed. The leftmost column then takes over in
        // ascending order, so the list keeps a defined order.
        if (!sorted && Grid->columnCount() > 0) SetSortMark(Grid->horizontalHeader()->logicalIndex(0), 0);
        Fill();
    } else if (result == kDefault) {
        TextToColumns(DefaultColumns);
        // The default text holds captions only, so the field numbers must be looked up again
        // before Fill builds its statement.
        BindColumns();
        Fill();
    }
}
