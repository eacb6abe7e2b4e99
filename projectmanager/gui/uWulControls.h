#pragma once
// The form and tab controls the project manager's windows are built on: a form that
// keeps its page control's close button in place, a page control whose project tabs get
// a drawn close button while the mouse is over them, tab sheets that hold a form, and a
// label whose shown text a handler may replace; and the path cells of grids.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace wul {

class TPageControl;
class TTabSheet;

// Pixels of a 96 dpi design scaled to the widget's screen.
int ScalePixels(const QWidget* widget, int pixels);

// A file name shortened to the width as file names are: folders in the middle give way
// to an ellipsis. A text without a separator is left as it is.
QString PathEllipsis(const QString& text, const QFontMetrics& metrics, int width);

// Cells of file and folder names: drawn shortened in the manner of paths; edited in a
// line with an ellipsis button when the column has a button handler.
class TPathCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TButtonHandler = std::function<void(const QModelIndex& index, QLineEdit* editor)>;
    explicit TPathCellDelegate(QObject* parent, TButtonHandler onButton = {});

    // The text drawn in a cell of that width.
    static QString ShownText(const QString& text, const QFontMetrics& metrics, int width);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TButtonHandler onButton_;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    // The first page control among the form's children, or none.
    TPageControl* PageControl() const;

protected:
    // Moves and size changes of the window refresh the page control's close button.
    bool event(QEvent* event) override;
};

// The close button of a tab: a square filled RGB #E78A61, red while the mouse pointer
// is inside it, with a white cross.
class TTabCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    TTabCloseButton(TTabSheet* sheet, QWidget* parent);
    TTabSheet* Sheet() const { return sheet_; }
    bool Hot() const { return hot_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TTabSheet* sheet_;
    bool hot_ = false;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    using TRenderHandler = std::function<void(TPageControl* sender, TTabSheet* sheet, bool& visible)>;
    using TClickHandler = std::function<void(TPageControl* sender, TTabSheet* sheet)>;

    explicit TPageControl(QWidget* parent = nullptr);

    TRenderHandler OnTabCloseButtonRender;
    TClickHandler OnTabCloseButtonClick;

    // The sheet whose close button shows, or none.
    TTabSheet* HotSheet() const { return hotSheet_; }
    TTabSheet* Sheet(int index) const;
    // Adds a sheet with the caption as the last tab.
    TTabSheet* AddSheet(const QString& caption);
    TTabCloseButton* CloseButton(int index) const;

    // Shows the close button of the tab under the mouse pointer when the render
    // handler lets it, and hides every other.
    void RefreshCloseButton();

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TTabSheet> hotSheet_;
    std::optional<QPoint> mouse_;  // in the tab bar, while the pointer is over it
};

// A tab sheet; a form placed into it fills it.
class TTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    TForm* Form() const { return form_; }
    void SetForm(TForm* form);

private:
    QPointer<TForm> form_;
};

// A label whose text passes through OnGetDisplayText before it is shown.
class TLabel : public QLabel {
    Q_OBJECT
public:
    using TDisplayTextHandler = std::function<void(TLabel* sender, QString& text)>;
    explicit TLabel(const QString& caption = QString(), QWidget* parent = nullptr);

    TDisplayTextHandler OnGetDisplayText;
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // Shows the caption again through the handler.
    void Refresh();

private:
    QString caption_;
};

}  // namespace wul
