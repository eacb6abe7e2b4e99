/*
 * Collects the name, download directory, raw sources and task files of a new project in a modal
 * dialog, then registers the project in a worker thread. Start moves the state from idle to
 * registering and launches the worker, which leaves its outcome in the state. FinishRegistration
 * reads that outcome back in the GUI thread and either closes the dialog or returns it to idle for
 * another try. The state, error text and focus target are shared by both threads under StateLock,
 * while widgets are touched through InGuiThread. Every way of closing the window leads through
 * CloseQuery until closing_ is set.
 */
#include "ufmNewProject.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulTaskFile.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/sysutils/uWulDialogs.h"
#include "uWulControls.h"
#include "udmMain.h"

namespace wul {

namespace {

const QColor DarkGrey(0x55, 0x55, 0x55);

// Reads the bytes as UTF-8, the encoding toStdString writes, so text keeps its characters on the
// way between the widgets and the std::string functions.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Draws the three dots at run time, so no image resource is needed. QPixmap requires the
// application object, so this must not run during static initialization.
QIcon EllipsisIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(DarkGrey);
    p.drawText(pixmap.rect(), Qt::AlignCenter, "...");
    return QIcon(pixmap);
}

}  // namespace

// ---- TStatusPanel ----

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {}

void TStatusPanel::SetText(const QString& text) {
    // An unchanged text causes neither a repaint nor a textChanged signal.
    if (text == text_) return;
    text_ = text;
    update();
    emit textChanged(text_);
}

QRect TStatusPanel::PanelRect() const {
    const int margin = ScalePixels(this, 8);
    // The margin is taken off both sides: with a margin of 8, a width of 200 leaves 184. A panel
    // narrower than both margins gets width 0 instead of a negative one.
    return QRect(margin, 0, std::max(0, width() - 2 * margin), height());
}

QSize TStatusPanel::sizeHint() const { return QSize(200, fontMetrics().height() + ScalePixels(this, 8)); }

void TStatusPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(DarkGrey);
    const QRect r = PanelRect();
    // Text too long for the rectangle is cut with an ellipsis at its right end; text_ itself keeps
    // the full string.
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text_, Qt::ElideRight, r.width()));
}

// ---- TConfCellEditor ----

const char* const TConfCellEditor::SelectItem = "Select configuration file...";

TConfCellEditor::TConfCellEditor(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &TConfCellEditor::ItemChosen);
    // text_ remembers the last real entry. The select entry passes through the edit field too when
    // it is chosen, and is skipped here so that ItemChosen can still go back to what stood there
    // before.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (text != SelectItem) text_ = text;
    });
}

// Rebuilds the list from the files found now and puts the select entry last, where ItemChosen
// expects it. The text being edited survives the rebuild.
void TConfCellEditor::FillList() {
    const QString text = currentText();
    std::vector<std::string> files;
    try {
        // A listing that fails is only logged; the list is still built and still ends with the
        // select entry, so a file can be picked by hand.
        TWulConfFile::ListFiles(files);
    } catch (const std::exception& error) {
        WulLogFmt("TfmNewProject.TConfCellEditor.FillList(), %s, %s", ExceptionClassName(error).c_str(), error.what());
    }
    // clear() empties the edit field as well. With signals on, editTextChanged would report that
    // and text_ would lose the remembered entry.
    blockSignals(true);
    clear();
    for (const std::string& file : files) addItem(Q(TWulConfFile::ShortName(file)));
    addItem(SelectItem);
    setEditText(text);
    blockSignals(false);
}

void TConfCellEditor::showPopup() {
    FillList();
    QComboBox::showPopup();
}

void TConfCellEditor::ItemChosen(int index) {
    // Only the last entry with the select text opens the file dialog. Any other choice is an
    // ordinary file name that the combo box has already put in its field.
    if (index != count() - 1 || itemText(index) != SelectItem) return;
    const QString before = text_;
    std::string fileName = TWulConfFile::FullName(before.toStdString());
    if (TWulConfFile::SelectFile(fileName)) {
        const QString chosen = Q(TWulConfFile::ShortName(fileName));
        // The select entry itself takes the chosen name, so the list and the edit field agree. The
        // next FillList brings the select entry back.
        setItemText(index, chosen);
        setEditText(chosen);
    } else {
        // Without a chosen file the field would keep showing the select text, so the earlier entry
        // is put back.
        setEditText(before);
    }
}

// ---- TConfCellDelegate ----

QWidget* TConfCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new TConfCellEditor(parent);
    editor->setFrame(false);
    return editor;
}

void TConfCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<TConfCellEditor*>(editor);
    combo->FillList();
    combo->setEditText(index.data(Qt::EditRole).toString());
    // A one-time request, set just before a cell is opened for editing. It is cleared here so that
    // later edits of other cells don't drop their list down by themselves.
    if (DropDownNext) {
        const_cast<TConfCellDelegate*>(this)->DropDownNext = false;
        // Queued, because the view is still in the middle of opening the editor at this point; the
        // popup opens once control is back in the event loop.
        QMetaObject::invokeMethod(combo, &TConfCellEditor::showPopup, Qt::QueuedConnection);
    }
}

void TConfCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QString text = static_cast<TConfCellEditor*>(editor)->currentText();
    // An editor closed while it still shows the select text must not store that text as a file
    // name, so the cell keeps its old value.
    if (text == TConfCellEditor::SelectItem) text = index.data(Qt::EditRole).toString();
    model->setData(index, text, Qt::EditRole);
}

void TConfCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

// ---- TfmNewProject ----

TfmNewProject::TfmNewProject(QWidget* owner) : QDialog(owner) {
    setWindowTitle("New Project");
    FormCreate();
}

TfmNewProject::~TfmNewProject() {
    // The window closes only once its registration ended; this waits for the thread
    // object to finish winding down.
    if (thread_) thread_->wait();
}

// Creates an action whose handler is a method of this dialog, and refreshes the enabled states
// after each run, since a handler may have changed rows or selection.
QAction* TfmNewProject::NewAction(const QString& caption, const QKeySequence& shortcut, int image,
                                  void (TfmNewProject::*execute)()) {
    auto* action = new QAction(ActionIcon(image), caption, this);
    action->setToolTip(caption);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, execute] {
        (this->*execute)();
        UpdateActions();
    });
    // Adding the action to the dialog itself makes its shortcut work wherever the focus is in the
    // window, not just in the toolbar or grid.
    addAction(action);
    return action;
}

// Builds the dialog in a fixed order: the actions first, because both tabs put them into toolbars
// and menus, then the tabs, then the project object and the initial enabled states.
void TfmNewProject::FormCreate() {
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    lblName = new QLabel("Project name", this);
    edtName = new QLineEdit(this);
    edtName->setText("PROJECT " + QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss"));
    lblName->setBuddy(edtName);
    nameRow->addWidget(lblName);
    nameRow->addWidget(edtName, 1);
    layout->addLayout(nameRow);

    auto* downloadRow = new QHBoxLayout;
    chbDownload = new QCheckBox("Download processed frames", this);
    chbDownload->setChecked(true);
    edtDownloadDirectory = new QLineEdit(this);
    edtDownloadDirectory->setPlaceholderText("Enter a directory to download");
    QAction* browse = edtDownloadDirectory->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, [this] {
        QString directory = edtDownloadDirectory->text();
        SelectDirectory(directory);
        edtDownloadDirectory->setText(directory);
    });
    downloadRow->addWidget(chbDownload);
    downloadRow->addWidget(edtDownloadDirectory, 1);
    layout->addLayout(downloadRow);
    connect(chbDownload, &QCheckBox::toggled, this, [this] { chbDownloadChange(); });

    pageControl = new QTabWidget(this);
    tabRawSource = new QWidget;
    tabTaskFiles = new QWidget;
    pageControl->addTab(tabRawSource, "Raw sources");
    pageControl->addTab(tabTaskFiles, "Task files");
    layout->addWidget(pageControl, 1);

    // Both tabs use the same keys for add, remove and edit. That works because UpdateActions keeps
    // the actions of the hidden tab disabled, and a disabled action doesn't compete for its
    // shortcut.
    const QKeySequence add(int(Qt::CTRL) | int(Qt::KeypadModifier) | int(Qt::Key_Plus));
    const QKeySequence remove(int(Qt::CTRL) | int(Qt::KeypadModifier) | int(Qt::Key_Minus));
    actRawSourceAdd = NewAction("Add item", add, 2, &TfmNewProject::actRawSourceAddExecute);
    actRawSourceRemove = NewAction("Remove item", remove, 4, &TfmNewProject::actRawSourceRemoveExecute);
    actRawSourceRemoves = NewAction("Remove all items", {}, 5, &TfmNewProject::actRawSourceRemovesExecute);
    actRawSourceBrowse = NewAction("Browse directory", QKeySequence(int(Qt::CTRL) | int(Qt::Key_O)), 8,
                                   &TfmNewProject::actRawSourceBrowseExecute);
    actRawSourceEdit = NewAction("Edit configuration file", QKeySequence(int(Qt::CTRL) | int(Qt::Key_E)), 1,
                                 &TfmNewProject::actRawSourceEditExecute);
    actTaskFileAdd = NewAction("Add item", add, 2, &TfmNewProject::actTaskFileAddExecute);
    actTaskFileRemove = NewAction("Remove item", remove, 4, &TfmNewProject::actTaskFileRemoveExecute);
    actTaskFileRemoves = NewAction("Remove all items", {}, 5, &TfmNewProject::actTaskFileRemovesExecute);
    actTaskFileEdit = NewAction("Edit task file", QKeySequence(int(Qt::CTRL) | int(Qt::Key_E)), 7,
                                &TfmNewProject::actTaskFileEditExecute);
    BuildRawSourcesTab();
    BuildTaskFilesTab();
    // Connected only after both tabs are built: adding the first page already changes the current
    // tab, and UpdateActions reads both grids.
    connect(pageControl, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });

    sbarInfo = new TStatusPanel(this);
    layout->addWidget(sbarInfo);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStart = new QPushButton("Start", this);
    btnCancel = new QPushButton("Cancel", this);
    btnStart->setDefault(true);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The buttons don't close the dialog. They ask CloseQuery, which starts or cancels the
    // registration, and the window goes later in FinishRegistration.
    connect(btnStart, &QPushButton::clicked, this, [this] { CloseQuery(mrOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseQuery(mrCancel); });

    Project = std::make_unique<TProject>(static_cast<TWulNewProjectForm&>(*this));
    resize(ScalePixels(this, 640), ScalePixels(this, 480));
    // Brings the enabled states in line with the initial contents, which needs all controls to
    // exist. With both grids empty, only the add action of the raw sources tab is enabled.
    chbDownloadChange();
    UpdateActions();
}

void TfmNewProject::BuildRawSourcesTab() {
    auto* layout = new QVBoxLayout(tabRawSource);
    tbRawSources = new QToolBar(tabRawSource);
    pmRawSources = new QMenu(tabRawSource);
    for (QAction* a : {actRawSourceAdd, actRawSourceRemove, actRawSourceRemoves, actRawSourceBrowse, actRawSourceEdit}) {
        tbRawSources->addAction(a);
        pmRawSources->addAction(a);
    }
    grdRawSources = new QTableWidget(0, 2, tabRawSource);
    grdRawSources->setHorizontalHeaderLabels({"Directory", "Configuration file"});
    grdRawSources->verticalHeader()->hide();
    grdRawSources->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdRawSources->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows stay in the order added until the user clicks a title.
    grdRawSources->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdRawSources->setSortingEnabled(true);
    grdRawSources->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdRawSources->horizontalHeader()->setStretchLastSection(true);
    grdRawSources->setItemDelegateForColumn(
        0, new TPathCellDelegate(grdRawSources, [this](const QModelIndex& index, QLineEdit* editor) {
            grdRawSourcesEditButtonClick(index, editor);
        }));
    ConfCellEditor = new TConfCellDelegate(grdRawSources);
    grdRawSources->setItemDelegateForColumn(1, ConfCellEditor);
    grdRawSources->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdRawSources, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmRawSources->popup(grdRawSources->viewport()->mapToGlobal(at)); });
    connect(grdRawSources, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(grdRawSources, &QTableWidget::itemChanged, this, [this] { UpdateActions(); });
    connect(grdRawSources->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int) { grdRawSourcesHeaderSized(index); });
    // The filter sits on the viewport, whose width is the space the columns really have, without
    // the frame or a vertical scroll bar.
    grdRawSources->viewport()->installEventFilter(this);
    layout->addWidget(tbRawSources);
    layout->addWidget(grdRawSources, 1);
}

void TfmNewProject::BuildTaskFilesTab() {
    auto* layout = new QVBoxLayout(tabTaskFiles);
    tbTaskFiles = new QToolBar(tabTaskFiles);
    pmTaskFiles = new QMenu(tabTaskFiles);
    for (QAction* a : {actTaskFileAdd, actTaskFileRemove, actTaskFileRemoves, actTaskFileEdit}) {
        tbTaskFiles->addAction(a);
        pmTaskFiles->addAction(a);
    }
    grdTaskFiles = new QTableWidget(0, 1, tabTaskFiles);
    grdTaskFiles->setHorizontalHeaderLabels({"File"});
    grdTaskFiles->verticalHeader()->hide();
    grdTaskFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTaskFiles->horizontalHeader()->setStretchLastSection(true);
    grdTaskFiles->setItemDelegateForColumn(
        0, new TPathCellDelegate(grdTaskFiles, [this](const QModelIndex& index, QLineEdit* editor) {
            grdTaskFilesEditButtonClick(index, editor);
        }));
    grdTaskFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdTaskFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmTaskFiles->popup(grdTaskFiles->viewport()->mapToGlobal(at)); });
    connect(grdTaskFiles, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(grdTaskFiles, &QTableWidget::itemChanged, this, [this] { UpdateActions(); });
    layout->addWidget(tbTaskFiles);
    layout->addWidget(grdTaskFiles, 1);
}

int TfmNewProject::AddRawSourceRow(const QString& directory, const QString& confFile) {
    const bool sorting = grdRawSources->isSortingEnabled();
    // With sorting on, filling the first cell could move the new row at once, and the second
    // setItem would then write into another row. Sorting returns to its earlier setting once both
    // cells are filled.
    grdRawSources->setSortingEnabled(false);
    const int row = grdRawSources->rowCount();
    grdRawSources->insertRow(row);
    grdRawSources->setItem(row, 0, new QTableWidgetItem(directory));
    grdRawSources->setItem(row, 1, new QTableWidgetItem(confFile));
    grdRawSources->setSortingEnabled(sorting);
    UpdateActions();
    return row;
}

// Appends at the end. This grid doesn't sort, so the returned index stays that of the new row
// until rows are removed.
int TfmNewProject::AddTaskFileRow(const QString& file) {
    const int row = grdTaskFiles->rowCount();
    grdTaskFiles->insertRow(row);
    grdTaskFiles->setItem(row, 0, new QTableWidgetItem(file));
    UpdateActions();
    return row;
}

// Gives an empty string when there is no current row or the cell has no item, so callers need only
// one test for nothing to work on.
QString TfmNewProject::SelectedCell(QTableWidget* grid, int column) const {
    const int row = grid->currentRow();
    if (row < 0) return QString();
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// Recomputes every action from the busy flag, the visible tab and the grids. Anything that changes
// one of these must lead here, or buttons and shortcuts keep a stale state.
void TfmNewProject::UpdateActions() {
    const bool enabled = !busy_;
    const bool raw = pageControl->currentWidget() == tabRawSource;
    const bool task = !raw;
    // The current row alone isn't enough: a cell can stay current after its selection has been
    // cleared.
    const bool rawSelected = grdRawSources->currentRow() >= 0 && !grdRawSources->selectedItems().isEmpty();
    const bool taskSelected = grdTaskFiles->currentRow() >= 0 && !grdTaskFiles->selectedItems().isEmpty();
    actRawSourceAdd->setEnabled(enabled && raw);
    actRawSourceRemove->setEnabled(enabled && raw && rawSelected);
    actRawSourceRemoves->setEnabled(enabled && raw && grdRawSources->rowCount() > 0);
    actRawSourceBrowse->setEnabled(enabled && raw && rawSelected && !SelectedCell(grdRawSources, 0).isEmpty());
    actRawSourceEdit->setEnabled(enabled && raw && rawSelected && !SelectedCell(grdRawSources, 1).isEmpty());
    actTaskFileAdd->setEnabled(enabled && task);
    actTaskFileRemove->setEnabled(enabled && task && taskSelected);
    actTaskFileRemoves->setEnabled(enabled && task && grdTaskFiles->rowCount() > 0);
    actTaskFileEdit->setEnabled(enabled && task && taskSelected && !SelectedCell(grdTaskFiles, 0).isEmpty());
}

void TfmNewProject::SelectDirectory(QString& directory) {
    const QString chosen = QFileDialog::getExistingDirectory(this, "Select directory...", directory);
    // A canceled dialog leaves the caller's value as it was. The add action relies on this to see
    // an empty string, and the cell button to keep the old text.
    if (!chosen.isEmpty()) directory = chosen;
}

void TfmNewProject::actRawSourceAddExecute() {
    QString directory;
    SelectDirectory(directory);
    if (directory.isEmpty()) return;
    const int row = AddRawSourceRow(directory);
    grdRawSources->setCurrentCell(row, 1);
    // Must be set before editItem, which opens the editor and fills it through setEditorData,
    // where the flag is read.
    ConfCellEditor->DropDownNext = true;
    grdRawSources->editItem(grdRawSources->item(row, 1));
}

void TfmNewProject::actRawSourceRemoveExecute() {
    if (grdRawSources->currentRow() >= 0) grdRawSources->removeRow(grdRawSources->currentRow());
}

void TfmNewProject::actRawSourceRemovesExecute() { grdRawSources->setRowCount(0); }

void TfmNewProject::actRawSourceBrowseExecute() {
    const QString directory = SelectedCell(grdRawSources, 0);
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so it ends in
    // the same warning as a missing directory.
    if (!std::filesystem::is_directory(directory.toStdString(), ec)) {
        ShowWarning(windowTitle().toStdString(), "Directory \"" + directory.toStdString() + "\" does not exist");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(directory));
}

namespace {

// Validates, asks whether to go on with an invalid file, then runs the editor.
template <typename TFile>
void EditFile(const QString& caption, const QString& cell, const std::string& question) {
    const std::string fileName = TFile::FullName(cell.toStdString());
    std::string message;
    if (!TFile::Validate(fileName, message)) {
        // The result is the index of the button, so 0 is Yes; with any other result the editor
        // isn't started.
        if (WulDialogs().Show(TWulDialogKind::Confirmation, caption.toStdString(), message + "\n \n" + question,
                              {"Yes", "No"}) != 0)
            return;
    }
    if (!TFile::Edit(fileName, message)) ShowError(caption.toStdString(), message);
}

}  // namespace

void TfmNewProject::actRawSourceEditExecute() {
    EditFile<TWulConfFile>(windowTitle(), SelectedCell(grdRawSources, 1),
                           "Do you want to continue editing this configuration file?");
}

void TfmNewProject::actTaskFileAddExecute() {
    std::vector<std::string> files;
    // The check for an empty list also ensures that the loop runs at least once and row is a real
    // index below.
    if (!TWulTaskFile::SelectFiles(files) || files.empty()) return;
    int row = -1;
    for (const std::string& file : files) row = AddTaskFileRow(Q(TWulTaskFile::ShortName(file)));
    grdTaskFiles->setCurrentCell(row, 0);
    grdTaskFiles->setFocus();
}

void TfmNewProject::actTaskFileRemoveExecute() {
    if (grdTaskFiles->currentRow() >= 0) grdTaskFiles->removeRow(grdTaskFiles->currentRow());
}

void TfmNewProject::actTaskFileRemovesExecute() { grdTaskFiles->setRowCount(0); }

void TfmNewProject::actTaskFileEditExecute() {
    EditFile<TWulTaskFile>(windowTitle(), SelectedCell(grdTaskFiles, 0), "Do you want to continue editing this task file?");
}

void TfmNewProject::grdRawSourcesEditButtonClick(const QModelIndex&, QLineEdit* editor) {
    QString directory = editor->text();
    SelectDirectory(directory);
    // Writes to the open editor rather than to the cell. After a canceled dialog this is the same
    // text again.
    editor->setText(directory);
}

void TfmNewProject::grdTaskFilesEditButtonClick(const QModelIndex&, QLineEdit* editor) {
    std::string fileName = TWulTaskFile::FullName(editor->text().toStdString());
    if (TWulTaskFile::SelectFile(fileName)) editor->setText(Q(TWulTaskFile::ShortName(fileName)));
}

// Sets the first column near the wished width and gives the rest to the second, each at least the
// scaled 100. With a client width of 600 and a minimum of 100, a wish of 550 gives 500 and 100,
// and a wish of 50 gives 100 and 500.
void TfmNewProject::FitRawSourceColumns(int firstWidth) {
    // resizeSection emits sectionResized, which comes back here through grdRawSourcesHeaderSized;
    // the flag stops that recursion.
    if (sizingColumns_) return;
    sizingColumns_ = true;
    const int client = grdRawSources->viewport()->width();
    const int least = ScalePixels(this, 100);
    int first = std::min(firstWidth, client - least);
    // The lower limit is applied last so that it wins in a narrow grid: a client width of 150
    // gives 100 and 100, wider than the viewport, rather than a column of 50.
    first = std::max(first, least);
    grdRawSources->horizontalHeader()->resizeSection(0, first);
    grdRawSources->horizontalHeader()->resizeSection(1, std::max(client - first, least));
    sizingColumns_ = false;
}

void TfmNewProject::grdRawSourcesResize(int oldWidth) {
    const int first = grdRawSources->horizontalHeader()->sectionSize(0);
    const int client = grdRawSources->viewport()->width();
    // Keeps the first column's share of the width: 200 of 400 becomes 300 of 600. A first resize
    // has no valid old width, and the columns then start at half each.
    const int share = oldWidth > 0 ? static_cast<int>(std::lround(double(first) * client / oldWidth)) : client / 2;
    FitRawSourceColumns(share);
}

void TfmNewProject::grdRawSourcesHeaderSized(int logicalIndex) {
    if (sizingColumns_) return;
    (void)logicalIndex;
    // Whichever column was dragged, the first one's width decides and the second is set to the
    // remainder.
    FitRawSourceColumns(grdRawSources->horizontalHeader()->sectionSize(0));
}

bool TfmNewProject::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: the event is passed on, so the grid still handles its own resizing.
    if (watched == grdRawSources->viewport() && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        grdRawSourcesResize(resize->oldSize().width());
    }
    return QDialog::eventFilter(watched, event);
}

// Depends on two things, the check box and the busy flag, so SetBusy calls it too after changing
// busy_.
void TfmNewProject::chbDownloadChange() { edtDownloadDirectory->setEnabled(chbDownload->isChecked() && !busy_); }

// ---- the registration's state ----

int TfmNewProject::State() const {
    // The mutex isn't recursive: code that already holds StateLock must read the field directly
    // instead of calling this or the other locked getters.
    std::lock_guard<std::mutex> lock(StateLock);
    return State_;
}

std::string TfmNewProject::ProgressText() const {
    std::lock_guard<std::mutex> lock(StateLock);
    return ProgressText_;
}

bool TfmNewProject::Confirming() const {
    std::lock_guard<std::mutex> lock(StateLock);
    return Confirming_;
}

bool TfmNewProject::Running() const { return thread_ && thread_->isRunning(); }

// Runs work in the dialog's thread and returns only when it is done, which is why callers can
// capture local variables by reference and use the results right after.
void TfmNewProject::InGuiThread(const std::function<void()>& work) {
    // A blocking queued call to the own thread would wait for itself forever, so the GUI thread
    // runs the work directly.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The caller sleeps until the GUI thread reaches its event loop. It must not hold StateLock
    // meanwhile, as the GUI thread may be waiting for that lock.
    QMetaObject::invokeMethod(this, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

std::string TfmNewProject::ReadName() {
    std::string name;
    InGuiThread([&] { name = edtName->text().toStdString(); });
    return name;
}

void TfmNewProject::ReadDownload(bool& download, std::string& directory) {
    InGuiThread([&] {
        download = chbDownload->isChecked();
        directory = edtDownloadDirectory->text().toStdString();
    });
}

std::vector<std::pair<std::string, std::string>> TfmNewProject::ReadRawSources() {
    std::vector<std::pair<std::string, std::string>> rows;
    InGuiThread([&] {
        auto text = [this](int row, int column) {
            const QTableWidgetItem* item = grdRawSources->item(row, column);
            return item != nullptr ? item->text().toStdString() : std::string();
        };
        // A missing item gives an empty string and the row is still added, so positions in the
        // result match the rows in the grid.
        for (int row = 0; row < grdRawSources->rowCount(); ++row) rows.emplace_back(text(row, 0), text(row, 1));
    });
    return rows;
}

std::vector<std::string> TfmNewProject::ReadTaskFiles() {
    std::vector<std::string> rows;
    InGuiThread([&] {
        for (int row = 0; row < grdTaskFiles->rowCount(); ++row) {
            const QTableWidgetItem* item = grdTaskFiles->item(row, 0);
            rows.push_back(item != nullptr ? item->text().toStdString() : std::string());
        }
    });
    return rows;
}

// The lock covers just the stored text and is released before the GUI call, which would otherwise
// risk both threads waiting for each other.
void TfmNewProject::SetProgress(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(StateLock);
        ProgressText_ = text;
    }
    InGuiThread([&] { sbarInfo->SetText(Q(text)); });
}

// Cancellation point for the worker. While the cancel question is open it polls every 25 ms, so
// the work stands still until the user has answered; after Yes it throws ECancelRegistration. On
// the GUI thread this loop would keep the question from being answered.
void TfmNewProject::CheckCancel() {
    do std::this_thread::sleep_for(std::chrono::milliseconds(25));
    while (Confirming());
    if (State() == stCanceled) throw ECancelRegistration();
}

void TfmNewProject::SetBusy(bool busy) {
    busy_ = busy;
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    // Cancel isn't in this list, since it must stay usable during a registration. Disabling the
    // page control covers both grids.
    for (QWidget* w : std::initializer_list<QWidget*>{lblName, edtName, chbDownload, pageControl, btnStart})
        w->setEnabled(!busy);
    chbDownloadChange();
    // Cancel is disabled only after the user has confirmed the cancellation, when
    // CancelRegistration calls this with the question still marked as open.
    btnCancel->setEnabled(!(busy && Confirming()));
    UpdateActions();
}

void TfmNewProject::CloseQuery(TModalResult result) {
    if (result == mrOK)
        StartRegistration();
    else if (result == mrCancel)
        CancelRegistration();
}

void TfmNewProject::StartRegistration() {
    {
        std::lock_guard<std::mutex> lock(StateLock);
        // Test and change happen under one lock, so a second Start during a registration does
        // nothing.
        if (State_ != stIdle) return;
        State_ = stRegistering;
    }
    SetProgress("registration...");
    SetBusy(true);
    try {
        QThread* worker = QThread::create([this] { ExecuteRegistration(); });
        thread_ = worker;
        // Queued, so the outcome is handled in the GUI thread. ExecuteRegistration has set the
        // final state before the thread reports its end.
        connect(worker, &QThread::finished, this, &TfmNewProject::FinishRegistration, Qt::QueuedConnection);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    } catch (const std::exception& error) {
        {
            std::lock_guard<std::mutex> lock(StateLock);
            State_ = stError;
            ErrorText = "New project registration start error: " + ExceptionClassName(error) + ", " + error.what();
        }
        WulLogFmt("TfmNewProject.StartRegistration(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        // Without a running worker no finished signal will come, so the error is brought to
        // FinishRegistration by hand.
        QueueFinishRegistration();
    }
}

// Asks for confirmation and then either stops the running registration or, when idle, closes the
// dialog. Answering No changes nothing, and the worker goes on.
void TfmNewProject::CancelRegistration() {
    {
        std::lock_guard<std::mutex> lock(StateLock);
        if (State_ == stCanceled) return;
        // From here on CheckCancel holds the worker, so it doesn't go past its next check before
        // the answer is known.
        Confirming_ = true;
    }
    try {
        if (WulDialogs().Show(TWulDialogKind::Confirmation, windowTitle().toStdString(), "Cancel new project creation?",
                              {"Yes", "No"}) == 0) {
            SetProgress("cancel...");
            SetBusy(true);
            bool running;
            {
                std::lock_guard<std::mutex> lock(StateLock);
                // The state is read again after the question, since the worker may have changed it
                // while the box was open.
                running = State_ != stIdle;
                if (running) State_ = stCanceled;
            }
            // When idle there is no worker whose end would lead to FinishRegistration, so it is
            // queued here; the state is still stIdle, which closes the dialog without a further
            // message.
            if (!running) QueueFinishRegistration();
        }
    } catch (const std::exception& error) {
        {
            std::lock_guard<std::mutex> lock(StateLock);
            State_ = stError;
            ErrorText = "Error canceling new project: " + ExceptionClassName(error) + ", " + error.what();
        }
        WulLogFmt("TfmNewProject.CancelRegistration(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        QueueFinishRegistration();
    }
    std::lock_guard<std::mutex> lock(StateLock);
    // Cleared only after the state is set. In the opposite order the worker could leave
    // CheckCancel before seeing stCanceled and carry on.
    Confirming_ = false;
}

// Runs in the worker and turns each way Register can end into a state and an error text. No
// std::exception leaves the try block, and each handler calls UnRegister before it publishes its
// state.
void TfmNewProject::ExecuteRegistration() {
    try {
        Project->Register();
        // One last check after Register: if the question is still open, the worker waits, and a
        // Yes given now still leads to UnRegister instead of stComplete.
        CheckCancel();
        std::lock_guard<std::mutex> lock(StateLock);
        State_ = stComplete;
    } catch (const ECancelRegistration& error) {
        // Called before the lock is taken, so the GUI thread can read the state while this runs.
        Project->UnRegister();
        std::lock_guard<std::mutex> lock(StateLock);
        ErrorText = error.what();
        State_ = stCanceled;
    } catch (const EFailedRegistration& error) {
        Project->UnRegister();
        std::lock_guard<std::mutex> lock(StateLock);
        ErrorText = error.what();
        FocusRow = error.Row;
        FocusControl = error.FocusControl;
        State_ = stFailed;
    } catch (const std::exception& error) {
        Project->UnRegister();
        const std::string name = ExceptionClassName(error);
        WulLogFmt("TfmNewProject.ExecuteRegistration(), %s, %s", name.c_str(), error.what());
        std::lock_guard<std::mutex> lock(StateLock);
        ErrorText = "New project registration error: " + name + ", " + error.what();
        State_ = stError;
    }
}

void TfmNewProject::QueueFinishRegistration() {
    // Always queued, even from the GUI thread, so that the calling method finishes first;
    // CancelRegistration, for example, has cleared Confirming_ by then.
    QMetaObject::invokeMethod(this, &TfmNewProject::FinishRegistration, Qt::QueuedConnection);
}

void TfmNewProject::Focus(TRegistrationFocus control, int row) {
    auto onRow = [row](QTableWidget* grid) {
        // Rows are counted from 1 here: row 3 selects index 2. 0 means no particular row, and a
        // number beyond the grid is ignored; the grid gets the focus either way.
        if (row > 0 && row <= grid->rowCount()) grid->setCurrentCell(row - 1, 0);
        grid->setFocus();
    };
    switch (control) {
        case TRegistrationFocus::Name:
            edtName->setFocus();
            break;
        case TRegistrationFocus::DownloadDirectory:
            edtDownloadDirectory->setFocus();
            break;
        case TRegistrationFocus::RawSources:
            // The tab must be brought to the front first, as a widget on a hidden page can't show
            // the focus.
            pageControl->setCurrentWidget(tabRawSource);
            onRow(grdRawSources);
            break;
        case TRegistrationFocus::TaskFiles:
            pageControl->setCurrentWidget(tabTaskFiles);
            onRow(grdTaskFiles);
            break;
        case TRegistrationFocus::None:
            break;
    }
}

// Ends every attempt in the GUI thread. A failed registration returns to the form with its entries
// kept; the other outcomes close the dialog, and only stComplete does so with mrYes.
void TfmNewProject::FinishRegistration() {
    // Comes first because Focus below needs the controls enabled; a disabled widget doesn't accept
    // the focus.
    SetBusy(false);
    const std::string caption = windowTitle().toStdString();
    int state;
    std::string errorText;
    {
        // Copies are taken so that the lock is free while the message boxes run their own event
        // loops.
        std::lock_guard<std::mutex> lock(StateLock);
        state = State_;
        errorText = ErrorText;
    }
    auto close = [this](TModalResult result) {
        modalResult_ = result;
        // Set before closing, so that done, reject and closeEvent let the window go instead of
        // asking the user again.
        closing_ = true;
        QDialog::done(result == mrYes ? QDialog::Accepted : QDialog::Rejected);
    };
    switch (state) {
        case stIdle:
            SetProgress("");
            close(mrNo);
            break;
        case stComplete:
            SetProgress("registration complete");
            WulDialogs().Show(TWulDialogKind::Information, caption,
                              "New project \"" + Project->Name + "\" successfully created and registered", {"OK"});
            close(mrYes);
            break;
        case stCanceled:
            SetProgress("canceled");
            WulDialogs().Show(TWulDialogKind::Information, caption, "New project canceled", {"OK"});
            close(mrNo);
            break;
        case stFailed: {
            SetProgress("registration failed");
            ShowError(caption, errorText);
            SetProgress("");
            TRegistrationFocus control;
            int row;
            {
                // Clears the remains of this attempt in one step. Back in stIdle, Start works
                // again.
                std::lock_guard<std::mutex> lock(StateLock);
                control = FocusControl;
                row = FocusRow;
                FocusControl = TRegistrationFocus::None;
                ErrorText.clear();
                FocusRow = 0;
                State_ = stIdle;
            }
            Focus(control, row);
            break;
        }
        default:
            SetProgress("registration error");
            ShowError(caption, errorText);
            close(mrNo);
            break;
    }
}

// Until closing_ is set, an accept or reject from Qt is only a request: it becomes a start or a
// cancellation, and the dialog stays open.
void TfmNewProject::done(int result) {
    if (closing_) {
        QDialog::done(result);
        return;
    }
    CloseQuery(result == QDialog::Accepted ? mrOK : mrCancel);
}

// Takes the Escape key, which QDialog turns into reject, through the same cancel question as the
// button.
void TfmNewProject::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    CloseQuery(mrCancel);
}

void TfmNewProject::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // The event is refused because the question comes first; if the user agrees,
    // FinishRegistration closes the window later.
    event->ignore();
    CloseQuery(mrCancel);
}

void TfmNewProject::ShowErrorBox(const std::string& text) { ShowError(windowTitle().toStdString(), text); }

bool ShowNewProject(QWidget* owner, int64_t& projectId) {
    TfmNewProject form(owner);
    form.exec();
    // Decided by ModalResult, not by the value of exec. projectId is written only after a
    // completed registration, so on false the caller's variable keeps its value.
    if (form.ModalResult() != TfmNewProject::mrYes) return false;
    projectId = form.Project->ProjectId;
    return true;
}

}  // namespace wul
