#pragma once
// The base of every object-list frame of the object manager: a table widget bound to a
// list's header and database, showing one row per object, with the column set stored as
// text ("Draw-40:N-50:Sort-N-1"), sorting by a column title and an error panel over the
// grid. Each data row remembers its object number.
#include <QFrame>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class QLabel;
class QPoint;
class QTableWidget;
class TKezFileHead;
class TKezDataBase;
class TKezDataLink;

// The object number of a grid row.
class TRowId {
public:
    explicit TRowId(int32_t id) : Id(id) {}
    int32_t Id;
};

class TRowIds {
public:
    void Add(int32_t id) { items_.emplace_back(id); }
    int Count() const { return static_cast<int>(items_.size()); }
    int32_t GetId(int index) const { return items_.at(static_cast<std::size_t>(index)).Id; }

private:
    std::vector<TRowId> items_;
};

class TfrObjCustom : public QFrame {
    Q_OBJECT
public:
    // Created hidden in the owner control.
    explicit TfrObjCustom(QWidget* owner);
    ~TfrObjCustom() override;

    virtual void ShowFrame() { show(); }
    virtual void HideFrame() { hide(); }
    virtual void Release() { deleteLater(); }
    virtual void SaveSettings() = 0;
    virtual void LoadSettings() = 0;
    virtual void UpdateLanguage() = 0;

    void Setup(QTableWidget* grid, TKezFileHead* head, TKezDataBase* dataBase, TKezDataLink* dataLink,
               const std::string& tableName, const std::string& keyColumn);
    std::string ColumnsToText() const;
    // An invalid text leaves the columns as they are; the data rows go in every case.
    void TextToColumns(const std::string& text);
    void SaveColumns();
    void LoadColumns();
    void BindColumns();
    void ClearRows();
    void Fill();
    void AppendNew();
    // The column chooser, with its top left at the point given (screen coordinates).
    void ChooseColumns(const QPoint& at);
    void ToggleSort(int column);
    void ClampWidth(int column);
    std::string ColumnHint(int column) const;
    // -1 when no column is titled "Draw".
    int DrawColumn() const;
    int DrawValue(int row) const;
    void SetDrawValue(int row, int value);
    int32_t RowId(int row) const;
    int32_t RowIdAt(int row, int column) const;
    bool ShowError(const std::exception* e);
    bool ErrorShown() const;
    // The form that hosts the frame: the parent of its parent control.
    QWidget* HostForm() const;

    // The statement that Fill runs (for one key when key >= 0, without ordering).
    std::string FillStatement(int64_t key = -1) const;
    std::string Caption(int column) const;
    int SortMark(int column) const;
    int FieldTag(int column) const;
    QLabel* ErrorPanel() const { return errorPanel_; }

    QTableWidget* Grid = nullptr;
    std::string DefaultColumns;
    TKezFileHead* Head = nullptr;
    TKezDataBase* DataBase = nullptr;
    TKezDataLink* DataLink = nullptr;
    std::string TableName;
    std::string KeyColumn;
    std::vector<std::string> EditableColumns{"Draw"};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddColumn(const std::string& caption, int width, int tag, int mark);
    void SetSortMark(int column, int mark);
    void SetTag(int column, int tag);
    void AddRowFromQuery();
    bool Editable(const std::string& caption) const;

    QLabel* errorPanel_ = nullptr;
};
