/*
 * Scales pixel sizes to the screen, shortens paths and builds the controls on top of that: tabs
 * with a close button, labels whose shown text may differ from their caption, and table cells that
 * show a shortened path but edit the whole one. The page control keeps the last pointer position
 * over its tab bar, and RefreshCloseButton alone decides from it which close button shows. Mouse
 * events, tab changes and moves or resizes of the surrounding form therefore all end in that
 * method.
 */
#include "uWulControls.h"

#include <QAction>
#include <QEnterEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace wul {

// Sizes are given for 96 dpi: 8 pixels become 12 at 144 dpi, and 5 become 8, since 7.5 is rounded
// away from zero. Without a widget, or with a dpi of 0 or less, the size stays as given.
int ScalePixels(const QWidget* widget, int pixels) {
    const int dpi = widget != nullptr ? widget->logicalDpiX() : 96;
    return static_cast<int>(std::lround(pixels * (dpi > 0 ? dpi : 96) / 96.0));
}

QString PathEllipsis(const QString& text, const QFontMetrics& metrics, int width) {
    // A text without a slash is no path and comes back whole, even when it is too wide. In a path
    // the middle gives way, so its start and the file name's end stay readable.
    if (!text.contains('/')) return text;
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

// ---- TForm ----

TForm::TForm(QWidget* parent) : QWidget(parent) {}

// Searches the children at all depths on each call and answers null if there is no page control,
// so there is no stored pointer to go stale.
TPageControl* TForm::PageControl() const { return findChild<TPageControl*>(); }

// Moving or sizing the form can shift the tabs under a resting pointer without a mouse event,
// hence the refresh. The answer is still that of the base class.
bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (TPageControl* pages = PageControl()) pages->RefreshCloseButton();
            break;
        default:
            break;
    }
    return handled;
}

// ---- TTabCloseButton ----

TTabCloseButton::TTabCloseButton(TTabSheet* sheet, QWidget* parent) : QAbstractButton(parent), sheet_(sheet) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip("Close");
}

QSize TTabCloseButton::sizeHint() const {
    // As high as a tab of the bar's font, less 2 pixels.
    const QWidget* bar = parentWidget();
    const int tabHeight = fontMetrics().height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, nullptr, bar);
    // A font height of 16 and a tab space of 8 give a tab of 24 and a button of 22 pixels at 96
    // dpi; small fonts stop at 12.
    const int side = std::max(ScalePixels(this, 12), tabHeight - ScalePixels(this, 2));
    return {side, side};
}

void TTabCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, hot_ ? QColor(0xFF, 0x00, 0x00) : QColor(0xE7, 0x8A, 0x61));
    QPen pen(Qt::white, ScalePixels(this, 2));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // In a button of 22 pixels at 96 dpi the cross runs from 5,5 to 16,16 and from 16,5 to 5,16;
    // the second line reuses the corners of the first.
    const int inset = ScalePixels(this, 5);
    const QPoint topLeft(r.left() + inset, r.top() + inset);
    const QPoint bottomRight(r.right() - inset, r.bottom() - inset);
    painter.drawLine(topLeft, bottomRight);
    painter.drawLine(QPoint(bottomRight.x(), topLeft.y()), QPoint(topLeft.x(), bottomRight.y()));
}

void TTabCloseButton::enterEvent(QEvent* event) {
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TTabCloseButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- TPageControl ----

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    // Without tracking, the bar would get mouse moves only while a mouse button is held down, and
    // the close button would not follow the pointer.
    tabBar()->setMouseTracking(true);
    tabBar()->installEventFilter(this);
    connect(this, &QTabWidget::currentChanged, this, [this] { RefreshCloseButton(); });
}

// Answers null for an index out of range or a page that is not a TTabSheet.
TTabSheet* TPageControl::Sheet(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }

TTabSheet* TPageControl::AddSheet(const QString& caption) {
    // Made without a parent because addTab takes it over. That call also runs tabInserted, so the
    // sheet already has its close button when it is returned.
    auto* sheet = new TTabSheet();
    addTab(sheet, caption);
    return sheet;
}

TTabCloseButton* TPageControl::CloseButton(int index) const {
    return qobject_cast<TTabCloseButton*>(tabBar()->tabButton(index, QTabBar::RightSide));
}

void TPageControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    // The button remembers its sheet and not its index, which changes when other tabs come or go.
    auto* button = new TTabCloseButton(Sheet(index), tabBar());
    button->hide();
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // The handler may remove the tab, so the button is not touched after this call; the
        // refresh looks only at the tabs that are left.
        if (OnTabCloseButtonClick) OnTabCloseButtonClick(this, button->Sheet());
        RefreshCloseButton();
    });
    tabBar()->setTabButton(index, QTabBar::RightSide, button);
    RefreshCloseButton();
}

void TPageControl::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    // The remaining tabs move up, and another one may now lie under the pointer.
    RefreshCloseButton();
}

bool TPageControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabBar()) {
        switch (event->type()) {
            case QEvent::MouseMove:
                // The position is in the tab bar's own coordinates, which tabAt expects.
                mouse_ = static_cast<QMouseEvent*>(event)->pos();
                RefreshCloseButton();
                break;
            case QEvent::Enter:
                mouse_ = static_cast<QEnterEvent*>(event)->pos();
                RefreshCloseButton();
                break;
            case QEvent::Leave:
                // With no position kept, the refresh finds no hot tab and hides the close buttons.
                mouse_.reset();
                RefreshCloseButton();
                break;
            default:
                break;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

// Works everything out afresh from the pointer position and the current tabs, so it can be called
// at any time and in any order.
void TPageControl::RefreshCloseButton() {
    QTabBar* bar = tabBar();
    int hot = -1;
    if (mouse_) {
        // Over a tab's own close button the pointer still belongs to that tab.
        hot = bar->tabAt(*mouse_);
        if (hot >= 0) {
            // The button shows unless the handler clears this flag; with no handler set, each tab
            // under the pointer gets one.
            bool visible = true;
            if (OnTabCloseButtonRender) OnTabCloseButtonRender(this, Sheet(hot), visible);
            if (!visible) hot = -1;
        }
    }
    hotSheet_ = hot >= 0 ? Sheet(hot) : nullptr;
    for (int i = 0; i < count(); ++i) {
        if (TTabCloseButton* button = CloseButton(i)) {
            if (i == hot) {
                button->raise();
                button->update();
            }
            // Also hides the button of the tab the pointer has left, so at most one is visible.
            button->setVisible(i == hot);
        }
    }
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TTabSheet::SetForm(TForm* form) {
    form_ = form;
    // The form must not be null. The sheet becomes its parent and deletes it along with itself.
    form->setParent(this);
    layout()->addWidget(form);
}

// ---- TLabel ----

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) { SetCaption(caption); }

void TLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    Refresh();
}

void TLabel::Refresh() {
    // Starts from the full caption each time, so a text shortened for a narrow label can grow
    // again when Refresh is called at a greater width.
    QString text = caption_;
    if (OnGetDisplayText) OnGetDisplayText(this, text);
    setText(text);
}

namespace {

QIcon CellEllipsisIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(pixmap.rect(), Qt::AlignCenter, "...");
    return QIcon(pixmap);
}

}  // namespace

// ---- TPathCellDelegate ----

TPathCellDelegate::TPathCellDelegate(QObject* parent, TButtonHandler onButton)
    : QStyledItemDelegate(parent), onButton_(std::move(onButton)) {}

QString TPathCellDelegate::ShownText(const QString& text, const QFontMetrics& metrics, int width) {
    return PathEllipsis(text, metrics, width);
}

void TPathCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base class has to run first: it fills in the text that is shortened below.
    QStyledItemDelegate::initStyleOption(option, index);
    // Elided here, by the path's own rule; the style must not elide it again.
    const int width = option->rect.width() - 8;
    // Only the copy in the option is shortened. The model keeps the full path, which setEditorData
    // loads for editing.
    option->text = ShownText(option->text, option->fontMetrics, width);
    option->textElideMode = Qt::ElideNone;
}

QWidget* TPathCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (onButton_) {
        QAction* button = editor->addAction(CellEllipsisIcon(), QLineEdit::TrailingPosition);
        // A persistent index keeps pointing at the same cell if rows are added or removed while
        // the editor is open.
        const QPersistentModelIndex cell(index);
        const TButtonHandler handler = onButton_;
        // The lambda holds its own copy of the handler and does not need the delegate; the
        // connection ends with the editor.
        connect(button, &QAction::triggered, editor, [handler, cell, editor] { handler(cell, editor); });
    }
    return editor;
}

void TPathCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The cast relies on createEditor, which makes nothing but QLineEdit editors; another editor
    // type would have to change setModelData too.
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void TPathCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void TPathCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

}  // namespace wul
