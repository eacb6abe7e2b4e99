#pragma once
// Whether a desktop program's windows can be used on the screen they open on: a window
// manager (openbox) on the test's X server, and the check of one window or tool window:
// it lies whole on the screen (or inside the area that hosts it), it is not smaller than
// its layout's least size, and no widget in it is too small for the text, icon or value
// it shows or placed outside its parent, where it would be cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace windowfit {

// Lets GUI events run until done() holds or the limit passes; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void Settle(int ms = 300) { PumpUntil([] { return false; }, ms); }

// openbox on the display, from its start until the end of the scope. It frames windows
// only once it has taken the screen: a small window is shown, anew and given longer each
// time, until it is framed.
class WindowManager {
public:
    WindowManager() {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (openbox.isEmpty()) {
            ADD_FAILURE() << "no window manager: openbox is not installed (scripts/setup installs it)";
            return;
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(openbox, {"--sm-disable"});
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "openbox did not start";
            return;
        }
        for (int wait = 250; wait <= 16000 && !managing_; wait *= 2) {
            QWidget probe;
            probe.setGeometry(20, 20, 60, 40);
            probe.show();
            managing_ = PumpUntil([&] { return probe.frameGeometry().top() < probe.geometry().top(); }, wait);
        }
        if (!managing_) ADD_FAILURE() << "openbox framed no window";
    }
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Managing() const { return managing_; }

private:
    QProcess process_;
    bool managing_ = false;
};

inline std::string Text(const QRect& r) {
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at (" + std::to_string(r.x()) + ", " +
           std::to_string(r.y()) + ")";
}

inline std::string Text(const QSize& s) { return std::to_string(s.width()) + " x " + std::to_string(s.height()); }

// A widget as a message names it: its object name, or its class, with its text.
inline std::string Name(const QWidget* w) {
    std::string name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    for (const char* property : {"text", "title", "windowTitle"}) {
        const QVariant v = w->property(property);
        if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty()) {
            name += " \"" + v.toString().left(40).toStdString() + "\"";
            break;
        }
    }
    return name;
}

// Inside a scroll area's viewport a widget may be larger than what shows: it scrolls.
inline bool Scrolls(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()))
            if (area->viewport() == p) return true;
    return false;
}

// The least size a widget needs to show what it holds whole, or an invalid size when it
// shows nothing of its own (a container: its children are looked at one by one) or
// gets by in any size (it scrolls, elides or folds what does not fit).
inline QSize LeastForContent(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull()) return {};
        if (label->wordWrap()) return QSize(0, label->heightForWidth(label->width()));
        return label->minimumSizeHint();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const auto* tool = qobject_cast<QToolButton*>(w);
        const Qt::ToolButtonStyle shows = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
        const bool textShown = !button->text().isEmpty() && (shows != Qt::ToolButtonIconOnly || button->icon().isNull());
        const bool iconShown = !button->icon().isNull() && shows != Qt::ToolButtonTextOnly;
        const QSize text = textShown ? fm.size(Qt::TextShowMnemonic, button->text()) : QSize();
        const QSize icon = iconShown ? button->iconSize() : QSize();
        int width = text.width() + icon.width() + (text.isValid() && icon.isValid() ? 4 : 0);
        int height = std::max(text.height(), icon.height());
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            width += w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) + 4;
            height = std::max(height, w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w));
        }
        return QSize(width, height);
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const QSize text = fm.size(Qt::TextSingleLine, combo->currentText());
        return QSize(text.width() + 24, std::max(text.height(), combo->minimumSizeHint().height()));
    }
    // A line scrolls its text sideways, but its text must show in its height (the line of
    // an editable combo box has no frame of its own: the box is judged).
    if (qobject_cast<QComboBox*>(w->parentWidget())) return {};
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return QSize(0, w->minimumSizeHint().height());
    if (qobject_cast<QSlider*>(w) || qobject_cast<QProgressBar*>(w)) return w->minimumSizeHint();
    // A box's title is not cut by the box, its children are looked at one by one.
    if (auto* box = qobject_cast<QGroupBox*>(w))
        if (!box->title().isEmpty()) return QSize(fm.size(Qt::TextShowMnemonic, box->title()).width() + 16, 0);
    return {};
}

// Which cells or column titles of a table are cut: a column narrower than a text it
// holds, where the table does not scroll sideways to show it.
inline std::vector<std::string> CutCells(const QTableView* table) {
    std::vector<std::string> problems;
    const QAbstractItemModel* model = table->model();
    if (!model || table->horizontalScrollBar()->isVisible()) return problems;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c)) continue;
        // A delegate of the program's own draws the column its own way (paths elided in
        // the middle, say): only the toolkit's plain one is judged by its text.
        const QAbstractItemDelegate* delegate =
            table->itemDelegateForColumn(c) ? table->itemDelegateForColumn(c) : table->itemDelegate();
        const bool plain = delegate && delegate->metaObject() == &QStyledItemDelegate::staticMetaObject;
        const int width = table->columnWidth(c);
        const auto cut = [&](const QString& text, const QFont& font, int padding) {
            return !text.isEmpty() && QFontMetrics(font).size(0, text).width() + padding > width;
        };
        const QString head = model->headerData(c, Qt::Horizontal).toString();
        if (!table->horizontalHeader()->isHidden() && cut(head, table->horizontalHeader()->font(), 8))
            problems.push_back(Name(table) + ": the title \"" + head.toStdString() + "\" of column " +
                               std::to_string(c) + " is cut (" + std::to_string(width) + " pixels)");
        for (int r = 0; plain && r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            if (cut(text, table->font(), 6)) {
                problems.push_back(Name(table) + ": \"" + text.toStdString() + "\" in row " + std::to_string(r) +
                                   ", column " + std::to_string(c) + " is cut (" + std::to_string(width) + " pixels)");
                break;
            }
        }
    }
    return problems;
}

// What is wrong inside `top`: each visible widget too small for what it shows, or
// reaching outside its parent.
inline std::vector<std::string> SqueezedInside(QWidget* top) {
    std::vector<std::string> problems;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // Qt's own parts (a tool bar's extension button) are Qt's business.
        if (w->isWindow() || !w->isVisibleTo(top) || Scrolls(w, top) || w->objectName().startsWith("qt_")) continue;
        const QWidget* parent = w->parentWidget();
        const QSize least = LeastForContent(w);
        if (least.isValid() && (w->width() < least.width() || w->height() < least.height()))
            problems.push_back(Name(w) + " in " + Name(parent) + " is " + Text(w->size()) + ", less than the " +
                               Text(least) + " it needs");
        if (parent && !Scrolls(parent, top) && !parent->rect().contains(w->geometry()))
            problems.push_back(Name(w) + " (" + Text(w->geometry()) + ") reaches outside " + Name(parent) + " (" +
                               Text(parent->size()) + ")");
        if (const auto* table = qobject_cast<const QTableView*>(w))
            for (const std::string& p : CutCells(table)) problems.push_back(p);
    }
    return problems;
}

// What is wrong with a window on the screen: it reaches off the screen's free area, it
// is smaller than its layout's least size, or something inside it is squeezed.
inline std::vector<std::string> WindowProblems(QWidget* window) {
    std::vector<std::string> problems;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    if (!free.contains(window->frameGeometry()))
        problems.push_back("the window (" + Text(window->frameGeometry()) + " with its frame) reaches off the screen (" +
                           Text(free) + ")");
    // A layout's least size is what its children need; a window held smaller squeezes
    // them (each squeezed one is named below).
    const QSize least = window->minimumSizeHint();
    if (least.isValid() && (window->width() < least.width() || window->height() < least.height()))
        problems.push_back("the window is " + Text(window->size()) + ", less than its layout's least " + Text(least));
    for (const std::string& p : SqueezedInside(window)) problems.push_back(p);
    return problems;
}

// The same for a part of a window that must lie inside `area` (a tool window inside the
// main window's docking area): `area` in the coordinates of `part`'s parent.
inline std::vector<std::string> PartProblems(QWidget* part, QWidget* content, const QRect& area) {
    std::vector<std::string> problems;
    if (!area.contains(part->geometry()))
        problems.push_back(Name(part) + " (" + Text(part->geometry()) + ") reaches outside its area (" + Text(area) +
                           ")");
    if (content->width() < content->minimumWidth() || content->height() < content->minimumHeight())
        problems.push_back(Name(content) + " is " + Text(content->size()) + ", less than its least " +
                           Text(content->minimumSize()));
    for (const std::string& p : SqueezedInside(part)) problems.push_back(p);
    return problems;
}

// Whether the window manager has framed the window (its title bar lies outside it).
inline bool Framed(QWidget* window, int limitMs = 30000) {
    return PumpUntil([&] { return window->frameGeometry().top() < window->geometry().top(); }, limitMs);
}

// Shows a dialog and lets it settle: framed, when the manager frames it at all (it may
// leave a message box without a title bar), and laid out.
inline void ShowDialog(QWidget* dialog) {
    dialog->show();
    Framed(dialog, 5000);
    Settle();
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "\n  " + l;
    return text;
}

}  // namespace windowfit
