#pragma once
// The window that creates a new project: the project's name, the download folder, the
// raw sources with their configuration files and the task files. Start runs the
// registration (TProject) in a thread of its own while the window shows its progress;
// the window closes only when the registration is complete, canceled or failed.
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "projectmanager/registration/uWulNewProject.h"
#include "uWulControls.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QThread;
class QToolBar;
class QToolButton;

namespace wul {

// A status bar of one owner-drawn panel: the text in dark grey, 8 pixels from the left,
// vertically centred, ended with an ellipsis when it does not fit.
class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);
    QString Text() const { return text_; }
    void SetText(const QString& text);
    // Where the panel's text is drawn: as wide as the bar less 16 pixels.
    QRect PanelRect() const;
    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The editor of a "Configuration file" cell: a list of the configuration folder's files
// by short name, filled when it drops down, and "Select configuration file..." last.
class TConfCellEditor : public QComboBox {
    Q_OBJECT
public:
    static const char* const SelectItem;
    explicit TConfCellEditor(QWidget* parent = nullptr);
    // Fills the list, keeping the text.
    void FillList();
    void showPopup() override;

private:
    void ItemChosen(int index);
    // The cell's text before the last item was chosen: where the selection starts.
    QString text_;
};

class TConfCellDelegate : public TPathCellDelegate {
    Q_OBJECT
public:
    explicit TConfCellDelegate(QObject* parent) : TPathCellDelegate(parent) {}
    // The next editor made drops its list down at once.
    bool DropDownNext = false;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

class TfmNewProject : public QDialog, private TWulNewProjectForm {
    Q_OBJECT
public:
    enum TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };
    enum TState { stIdle = 0, stRegistering = 1, stComplete = 2, stCanceled = 3, stFailed = 4, stError = 5 };

    explicit TfmNewProject(QWidget* owner = nullptr);
    ~TfmNewProject() override;

    QLabel* lblName;
    QLineEdit* edtName;
    QCheckBox* chbDownload;
    QLineEdit* edtDownloadDirectory;
    QPushButton* btnStart;
    QPushButton* btnCancel;
    QTabWidget* pageControl;
    QWidget* tabRawSource;
    QWidget* tabTaskFiles;
    QTableWidget* grdRawSources;
    QTableWidget* grdTaskFiles;
    QToolBar* tbRawSources;
    QToolBar* tbTaskFiles;
    QMenu* pmRawSources;
    QMenu* pmTaskFiles;
    TStatusPanel* sbarInfo;
    TConfCellDelegate* ConfCellEditor;

    QAction* actRawSourceAdd;
    QAction* actRawSourceRemove;
    QAction* actRawSourceRemoves;
    QAction* actRawSourceBrowse;
    QAction* actRawSourceEdit;
    QAction* actTaskFileAdd;
    QAction* actTaskFileRemove;
    QAction* actTaskFileRemoves;
    QAction* actTaskFileEdit;

    std::unique_ptr<TProject> Project;

    TModalResult ModalResult() const { return modalResult_; }
    int State() const;
    std::string ProgressText() const;
    bool Confirming() const;
    // Whether a registration thread is running.
    bool Running() const;

    // What the buttons, Escape and closing the window ask for: OK starts the
    // registration, Cancel cancels it.
    void CloseQuery(TModalResult result);
    void StartRegistration();
    void CancelRegistration();

    void actRawSourceAddExecute();
    void actRawSourceRemoveExecute();
    void actRawSourceRemovesExecute();
    void actRawSourceBrowseExecute();
    void actRawSourceEditExecute();
    void actTaskFileAddExecute();
    void actTaskFileRemoveExecute();
    void actTaskFileRemovesExecute();
    void actTaskFileEditExecute();
    // The update handlers of all actions at once.
    void UpdateActions();

    // Appends a raw source row with the folder and the configuration file.
    int AddRawSourceRow(const QString& directory, const QString& confFile = QString());
    int AddTaskFileRow(const QString& file);

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildRawSourcesTab();
    void BuildTaskFilesTab();
    QAction* NewAction(const QString& caption, const QKeySequence& shortcut, int image, void (TfmNewProject::*execute)());

    // TWulNewProjectForm, called by the registration's thread.
    std::string ReadName() override;
    void ReadDownload(bool& download, std::string& directory) override;
    std::vector<std::pair<std::string, std::string>> ReadRawSources() override;
    std::vector<std::string> ReadTaskFiles() override;
    void SetProgress(const std::string& text) override;
    void CheckCancel() override;

    void SetBusy(bool busy);
    void ExecuteRegistration();
    void FinishRegistration();
    void QueueFinishRegistration();
    void Focus(TRegistrationFocus control, int row);
    void chbDownloadChange();
    void grdRawSourcesResize(int oldWidth);
    void grdRawSourcesHeaderSized(int logicalIndex);
    void FitRawSourceColumns(int firstWidth);
    void grdRawSourcesEditButtonClick(const QModelIndex& index, QLineEdit* editor);
    void grdTaskFilesEditButtonClick(const QModelIndex& index, QLineEdit* editor);
    void SelectDirectory(QString& directory);
    QString SelectedCell(QTableWidget* grid, int column) const;
    void ShowErrorBox(const std::string& text);
    // Runs work in the GUI thread and waits for it.
    void InGuiThread(const std::function<void()>& work);

    mutable std::mutex StateLock;
    std::string ProgressText_;
    int State_ = stIdle;
    bool Confirming_ = false;
    std::string ErrorText;
    int FocusRow = 0;
    TRegistrationFocus FocusControl = TRegistrationFocus::None;

    TModalResult modalResult_ = mrNone;
    bool closing_ = false;
    bool busy_ = false;
    bool sizingColumns_ = false;
    QPointer<QThread> thread_;
};

// Creates the window over the owner, shows it modally and frees it. True, with the new
// project's id, when a project was created.
bool ShowNewProject(QWidget* owner, int64_t& projectId);

}  // namespace wul
