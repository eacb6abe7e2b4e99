// The new project window, offscreen: a registration run from it, the focus after a
// failed check, a cancel while it runs, a refusal of the service.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/NewProjectSetup.h"
#include "GuiTest.h"
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/files/uWulFilesUi.h"
#include "ufmNewProject.h"

namespace fs = std::filesystem;
using namespace wul;

namespace {

// ShowNewProject() does not return until its window is closed, so a test hands Run() a function
// that works on the window from inside. What the window showed is collected in dialogs and
// statusTexts and is checked mostly after Run() has returned.
class NewProjectWindow : public ::testing::Test {
protected:
    NewProjectWindow() = default;

    // Shows the window through ShowNewProject; fill runs on it once it is up, and the
    // texts of its status bar are collected.
    bool Run(const std::function<void(TfmNewProject&)>& fill, int64_t& projectId) {
        // Must be arranged before ShowNewProject(), which blocks. The status bar is connected
        // before fill runs, so that no text set by the test's own clicks is missed.
        guitest::WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TfmNewProject*>(modal);
            ASSERT_NE(form, nullptr);
            QObject::connect(form->sbarInfo, &TStatusPanel::textChanged,
                             [this](const QString& text) { statusTexts.push_back(text.toStdString()); });
            fill(*form);
        });
        // Overwrites the caller's value with one that is no valid id, so a later 7000 can only
        // have come from the registration.
        projectId = -1;
        return ShowNewProject(nullptr, projectId);
    }

    // The two sources cover both ways to name a configuration file: a short name from the
    // configuration folder and a path outside it. The database checks count on these amounts, two
    // raw sources and one task file.
    void FillValid(TfmNewProject& form) {
        form.edtName->setText("Night of 12 May");
        form.edtDownloadDirectory->setText(QString::fromStdString(setup.Download));
        form.AddRawSourceRow(QString::fromStdString(setup.RawA), "asteroids.conf");
        form.AddRawSourceRow(QString::fromStdString(setup.RawB), QString::fromStdString(setup.ConfOutside));
        form.AddTaskFileRow("task one.xml");
    }

    // The dialog texts in the order they were shown, so comparing the whole list checks both their
    // order and that no other dialog came up.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const guitest::Message& m : dialogs.Seen()) texts.push_back(m.Text);
        return texts;
    }

    // Looks for an exact text anywhere among those collected. It is meant for passing steps; the
    // final state is checked through statusTexts.back().
    bool Has(const std::string& status) const {
        return std::find(statusTexts.begin(), statusTexts.end(), status) != statusTexts.end();
    }

    // First: the watchdog's timer needs the application.
    QApplication& app = guitest::App();
    pmtest::NewProjectSetup setup;
    guitest::Dialogs dialogs;
    // A window registers twice in some tests, each time validating with the real tool.
    guitest::ModalWatchdog watchdog{120};
    // Collects over the whole test and is not cleared by Run(), so with several runs the texts of
    // the earlier ones are still in it.
    std::vector<std::string> statusTexts;
};

TEST_F(NewProjectWindow, StartsWithItsFieldsAndRegistersAProject) {
    int64_t projectId = 0;
    const bool created = Run(
        [&](TfmNewProject& form) {
            EXPECT_EQ(form.windowTitle(), "New Project");
            EXPECT_TRUE(form.edtName->text().startsWith("PROJECT 20")) << form.edtName->text().toStdString();
            // The default name holds the current date and time, so only its start and its length
            // can be checked. The sample has the same shape: 8 characters for the word and blank,
            // 10 for the date, a blank and 8 for the time, 27 in all.
            EXPECT_EQ(form.edtName->text().size(), QString("PROJECT 2025.03.07 21:05:09").size());
            EXPECT_TRUE(form.chbDownload->isChecked());
            EXPECT_EQ(form.edtDownloadDirectory->placeholderText(), "Enter a directory to download");
            EXPECT_EQ(form.grdRawSources->horizontalHeaderItem(0)->text(), "Directory");
            EXPECT_EQ(form.grdRawSources->horizontalHeaderItem(1)->text(), "Configuration file");
            EXPECT_EQ(form.grdTaskFiles->horizontalHeaderItem(0)->text(), "File");
            EXPECT_EQ(form.pageControl->tabText(0), "Raw sources");
            EXPECT_EQ(form.pageControl->tabText(1), "Task files");
            // The download folder follows the box.
            form.chbDownload->setChecked(false);
            EXPECT_FALSE(form.edtDownloadDirectory->isEnabled());
            form.chbDownload->setChecked(true);
            EXPECT_TRUE(form.edtDownloadDirectory->isEnabled());
            FillValid(form);
            form.btnStart->click();
            // The click returns with the registration under way, and the form is locked against
            // changes meanwhile. On success the window closes by itself, which lets Run() return.
            EXPECT_FALSE(form.btnStart->isEnabled());
            EXPECT_FALSE(form.edtName->isEnabled());
        },
        projectId);
    EXPECT_TRUE(created);
    EXPECT_EQ(projectId, 7000);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"New project \"Night of 12 May\" successfully created and registered"}));
    EXPECT_TRUE(Has("registration..."));
    EXPECT_TRUE(Has("register configuration files in the service"));
    ASSERT_FALSE(statusTexts.empty());
    EXPECT_EQ(statusTexts.back(), "registration complete");
    // The database file is named after the id given by the service, so it can be looked up only
    // once that id is known.
    const std::string db = ProjectDatabaseFileName(7000);
    // The query returns the columns joined with a bar. The status is 0 for a registered project;
    // the test that cancels late finds 1 in the same column.
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select project_name, project_status, user_id from project"),
              "Night of 12 May|0|4242\n");
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select count(*) from rawsources"), "2\n");
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select count(*) from taskfiles"), "1\n");
    // The repository stays after a success. The tests with an undone registration expect this list
    // to be empty.
    EXPECT_EQ(setup.Repositories().size(), 1u);
}

// One way to break a valid form and repair it again. The fields are functions because neither the
// window nor the folders exist yet when the table is built. %A and %T in the message stand for
// paths known only once the case runs.
struct FocusCase {
    const char* Name;
    std::function<void(TfmNewProject&, const pmtest::NewProjectSetup&)> Spoil;
    std::function<void(TfmNewProject&, const pmtest::NewProjectSetup&)> Mend;
    std::string Message;
    std::function<QWidget*(TfmNewProject&)> Focused;
    int Row;  // of the focused grid, from 0; -1 for a field
};

TEST_F(NewProjectWindow, AFailedCheckFocusesTheFieldAndAMendedFormRegisters) {
    // The cases cover single fields and grid rows. The empty download folder is mended by
    // unticking the box instead of entering a folder, which shows that the folder is checked only
    // while the box is ticked. The repeated task file is entered in two ways, "task one.xml" and
    // s.TaskFile, and still has to be recognised as one file.
    const std::vector<FocusCase> cases = {
        {"blank name", [](TfmNewProject& f, auto&) { f.edtName->setText("   "); },
         [](TfmNewProject& f, auto&) { f.edtName->setText("Mended"); }, "Project name is empty",
         [](TfmNewProject& f) -> QWidget* { return f.edtName; }, -1},
        {"empty download folder", [](TfmNewProject& f, auto&) { f.edtDownloadDirectory->clear(); },
         [](TfmNewProject& f, auto&) { f.chbDownload->setChecked(false); }, "Download directory \"\" does not exist",
         [](TfmNewProject& f) -> QWidget* { return f.edtDownloadDirectory; }, -1},
        {"nested raw sources",
         [](TfmNewProject& f, auto& s) {
             // The nested folder is really created, so that sharing a root is the one thing wrong
             // with it, not a missing directory.
             fs::create_directories(s.RawA + "/B");
             f.grdRawSources->item(1, 0)->setText(QString::fromStdString(s.RawA + "/B"));
         },
         [](TfmNewProject& f, auto& s) { f.grdRawSources->item(1, 0)->setText(QString::fromStdString(s.RawB)); },
         "Raw source are invalid. Directories \"%A\" and \"%A/B\" share the same root",
         [](TfmNewProject& f) -> QWidget* { return f.grdRawSources; }, 1},
        {"task file twice",
         [](TfmNewProject& f, auto& s) { f.AddTaskFileRow(QString::fromStdString(s.TaskFile)); },
         [](TfmNewProject& f, auto&) { f.grdTaskFiles->removeRow(1); },
         "Task files are invalid. File \"%T\" is repeated in the list",
         [](TfmNewProject& f) -> QWidget* { return f.grdTaskFiles; }, 1},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has a setup of its own, so its repositories are counted from none and its ids
        // begin at 7000 again.
        pmtest::NewProjectSetup fresh;
        std::string expected = c.Message;
        // Puts the real paths into the message. The inner loop repeats because a mark can occur
        // twice: with RawA as /t/a, the nested case becomes "/t/a" and "/t/a/B". It ends when no
        // mark is left, so a path must not contain one itself.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"%A", fresh.RawA}, {"%T", fresh.TaskFile}})
            for (size_t at; (at = expected.find(key)) != std::string::npos;) expected.replace(at, key.size(), value);
        // The wait below ends at the first dialog seen, so a message left from the previous case
        // would end it too early.
        dialogs.Clear();
        int64_t projectId = 0;
        const bool created = Run(
            [&](TfmNewProject& form) {
                form.edtName->setText("Focus");
                form.edtDownloadDirectory->setText(QString::fromStdString(fresh.Download));
                form.AddRawSourceRow(QString::fromStdString(fresh.RawA), "asteroids.conf");
                form.AddRawSourceRow(QString::fromStdString(fresh.RawB), "asteroids.conf");
                form.AddTaskFileRow("task one.xml");
                c.Spoil(form, fresh);
                form.btnStart->click();
                // Both conditions are needed: the error has been shown, and the form has returned
                // to its idle state 0. The message alone could be seen while the run is still
                // being undone, and the checks below would then come too soon.
                ASSERT_TRUE(guitest::Spin([&] { return !dialogs.Seen().empty() && form.State() == 0; },
                                          std::chrono::seconds(90)))
                    << form.State() << " " << form.ProgressText() << " " << dialogs.Seen().size()
                    << (dialogs.Seen().empty() ? "" : dialogs.Seen()[0].Text);
                EXPECT_EQ(dialogs.Seen().at(0).Kind, TWulDialogKind::Error);
                EXPECT_EQ(dialogs.Seen().at(0).Text, expected);
                // focusWidget() names the child that has the focus within the form, even when the
                // form is not the active window, which hasFocus() would require.
                EXPECT_EQ(form.focusWidget(), c.Focused(form));
                // For the grids the bad row must be selected too. Row 1 is the second one, the row
                // each grid case has spoiled or added.
                if (c.Row >= 0) {
                    EXPECT_EQ(qobject_cast<QTableWidget*>(c.Focused(form))->currentRow(), c.Row);
                }
                EXPECT_TRUE(form.isVisible());
                EXPECT_TRUE(form.btnStart->isEnabled());
                // The run was undone: nothing kept for the next one.
                EXPECT_FALSE(form.Project->Repository);
                EXPECT_TRUE(form.Project->RawSources.empty());
                EXPECT_TRUE(form.Project->TaskFiles.empty());
                EXPECT_TRUE(fresh.Repositories().empty());
                // The download folder still follows the box.
                form.chbDownload->setChecked(!form.chbDownload->isChecked());
                EXPECT_EQ(form.edtDownloadDirectory->isEnabled(), form.chbDownload->isChecked());
                form.chbDownload->setChecked(!form.chbDownload->isChecked());
                c.Mend(form, fresh);
                // The second run starts in the same window, so anything left over from the failed
                // one would show up in it. This one succeeds and closes the window.
                form.btnStart->click();
            },
            projectId);
        EXPECT_TRUE(created);
        // Still the first id: the failed check has not used one up.
        EXPECT_EQ(projectId, 7000);
        EXPECT_EQ(fresh.Repositories().size(), 1u);
    }
}

TEST_F(NewProjectWindow, ACancelDuringTheSettingsUploadsUndoesTheRegistration) {
    // The delay on the settings upload keeps that step running for a while, so the cancel arrives
    // in the middle of it.
    setup.Fake.SetScenario({{"accounts", {{{"email", pmtest::kNewProjectUser},
                                          {"password", pmtest::kNewProjectPassword},
                                          {"id", pmtest::kNewProjectUserId}}}},
                            {"firstId", 7000},
                            {"faults", {{"POST /user/4242/project/7000/settings", {{"delay", 0.3}}}}}});
    int64_t projectId = 0;
    const bool created = Run(
        [&](TfmNewProject& form) {
            FillValid(form);
            // Cancelling from inside the status change hits an exact step instead of relying on
            // timing. The form is passed as the context object, so the connection ends with it.
            QObject::connect(form.sbarInfo, &TStatusPanel::textChanged, &form, [&form, this](const QString& text) {
                if (text != "register configuration files in the service") return;
                // The answer has to be set first, since CancelRegistration() asks its question
                // before it returns.
                dialogs.Answer("Yes");
                form.CancelRegistration();
                // The state changes at once, but the work under way still has to come to an end
                // and be undone. The button is disabled meanwhile, so the user cannot cancel a
                // second time.
                EXPECT_EQ(form.State(), TfmNewProject::stCanceled);
                EXPECT_FALSE(form.btnCancel->isEnabled());
            });
            form.btnStart->click();
        },
        projectId);
    EXPECT_FALSE(created);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Cancel new project creation?", "New project canceled"}));
    EXPECT_EQ(statusTexts.back(), "canceled");
    const auto requests = setup.ProjectRequests();
    ASSERT_EQ(requests.size(), 4u);  // the project, both settings, the close; no task upload
    EXPECT_EQ(requests[3].at("method"), "PATCH");
    bool closed = false;
    // Reads the status header of the last request. If it is missing, closed stays false and the
    // test fails, so a PATCH without this header is not enough.
    for (const auto& [name, value] : pmtest::RecordHeaders(requests[3]))
        if (name == "projectStatus") closed = value == "PROJECT_CLOSE";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(setup.Repositories().empty());
    // Cancelled this early, the project leaves no database file. The next test cancels later and
    // finds the file kept.
    EXPECT_FALSE(fs::exists(ProjectDatabaseFileName(7000)));
}

TEST_F(NewProjectWindow, ACancelAfterTheLastDatabaseStepKeepsTheDatabaseClosed) {
    int64_t projectId = 0;
    const bool created = Run(
        [&](TfmNewProject& form) {
            FillValid(form);
            QObject::connect(form.sbarInfo, &TStatusPanel::textChanged, &form, [&form, this](const QString& text) {
                // By this step the project and its raw sources are already in the database. The
                // cancel then keeps the file and sets the project's status to 1, while the
                // repository is still removed.
                if (text != "register task files in the database") return;
                dialogs.Answer("Yes");
                form.CancelRegistration();
            });
            form.btnStart->click();
        },
        projectId);
    EXPECT_FALSE(created);
    EXPECT_EQ(Texts().back(), "New project canceled");
    EXPECT_EQ(setup.ProjectRequests().back().at("method"), "PATCH");
    EXPECT_TRUE(setup.Repositories().empty());
    const std::string db = ProjectDatabaseFileName(7000);
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select project_status from project"), "1\n");
    EXPECT_EQ(pmtest::NewProjectSetup::Sql(db, "select count(*) from rawsources"), "2\n");
}

TEST_F(NewProjectWindow, ACancelAnsweredNoGoesOnAndACancelBeforeStartCloses) {
    int64_t projectId = 0;
    bool created = Run(
        [&](TfmNewProject& form) {
            dialogs.Answer("No");
            // Answering "No" returns to the form in its idle state, still open and usable.
            form.btnCancel->click();
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.State(), 0);
            dialogs.Answer("Yes");
            // Qt calls reject() for the Escape key, so leaving the window that way has to pass the
            // same question as the button. That is why the text is expected twice.
            form.reject();  // Escape
        },
        projectId);
    EXPECT_FALSE(created);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Cancel new project creation?", "Cancel new project creation?"}));
}

TEST_F(NewProjectWindow, ARefusedProjectIsAnErrorAndIsUndone) {
    // The service refuses the project itself with status 503, before any settings are sent. The
    // reason "Busy" comes back in the details of the error message.
    setup.Fake.SetScenario({{"accounts", {{{"email", pmtest::kNewProjectUser},
                                          {"password", pmtest::kNewProjectPassword},
                                          {"id", pmtest::kNewProjectUserId}}}},
                            {"firstId", 7000},
                            {"faults", {{"POST /user/4242/project", {{"status", 503}, {"reason", "Busy"}}}}}});
    int64_t projectId = 0;
    const bool created = Run(
        [&](TfmNewProject& form) {
            FillValid(form);
            form.btnStart->click();
        },
        projectId);
    // The window has closed without a further step from the test. This differs from a failed check
    // of the fields, which leaves the form open to be mended.
    EXPECT_FALSE(created);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].Kind, TWulDialogKind::Error);
    EXPECT_EQ(dialogs.Seen()[0].Text,
              "New project registration error: EExceptRegistration, Failed to register the project in the service"
              "\n \nDetails:\n> Busy");
    EXPECT_EQ(statusTexts.back(), "registration error");
    EXPECT_TRUE(setup.Repositories().empty());
}

TEST_F(NewProjectWindow, PathCellsShortenInTheMiddleAndTheConfigurationCellListsTheFolder) {
    const QFont font;
    const QFontMetrics metrics(font);
    const QString path = "/a/very/long/folder/name/of/frames/night.fits";
    // Half of the path's own width forces it to be shortened whatever the font. The exact result
    // depends on the font, so only the beginning, the file name and the ellipsis character are
    // checked.
    const QString shown = TPathCellDelegate::ShownText(path, metrics, metrics.horizontalAdvance(path) / 2);
    EXPECT_TRUE(shown.startsWith("/a")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("night.fits")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    const QString plain = "no separator at all in this rather long text";
    // A text without a separator has no middle folders to leave out and comes back unchanged, even
    // though 10 pixels are far too few for it.
    EXPECT_EQ(TPathCellDelegate::ShownText(plain, metrics, 10), plain);

    TConfCellEditor editor;
    editor.setEditText("mine.conf");
    // Filling the list must not touch the text of the cell. "mine.conf" is not among the items and
    // is still the current text afterwards.
    editor.FillList();
    ASSERT_EQ(editor.count(), 2);
    EXPECT_EQ(editor.itemText(0), "asteroids.conf");
    EXPECT_EQ(editor.itemText(1), "Select configuration file...");
    EXPECT_EQ(editor.currentText(), "mine.conf");

    // The last item selects a file, starting at the cell's file; the choice's short name
    // becomes the text. A selection given up leaves the text as it was.
    struct FilesUi : TWulFilesUi {
        std::string Start, Folder, Answer;
        bool OpenFile(const std::string&, const std::string&, const std::string& folder,
                      std::string& fileName) override {
            Start = fileName;
            Folder = folder;
            if (Answer.empty()) return false;
            fileName = Answer;
            return true;
        }
        bool OpenFiles(const std::string&, const std::string&, const std::string&, std::vector<std::string>&) override {
            return false;
        }
        void EditTaskFile(const std::string&, const std::string&) override {}
    } ui;
    SetWulFilesUi(&ui);
    editor.setEditText("asteroids.conf");
    ui.Answer = setup.ConfOutside;
    // setCurrentIndex() does not raise activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. The current text is already that of the chosen entry by then, so
    // the editor must have remembered the cell's file to start the dialog at it.
    editor.setCurrentIndex(1);
    emit editor.activated(1);
    EXPECT_EQ(ui.Start, TWulConfFile::ConfDir() + "asteroids.conf");
    // ConfDir() ends in a slash and the folder passed to the dialog does not, so one is added for
    // the comparison.
    EXPECT_EQ(ui.Folder + "/", TWulConfFile::ConfDir());
    EXPECT_EQ(editor.currentText().toStdString(), setup.ConfOutside);
    EXPECT_EQ(editor.itemText(1).toStdString(), setup.ConfOutside);
    ui.Answer.clear();
    // After a choice, item 1 holds the chosen file. Filling the list again makes the last item the
    // one that selects a file, which the next two lines rely on.
    editor.FillList();  // as the list drops down again
    editor.setCurrentIndex(1);
    emit editor.activated(1);
    EXPECT_EQ(ui.Start, setup.ConfOutside);
    EXPECT_EQ(editor.currentText().toStdString(), setup.ConfOutside);
    // ui is a local object, so its pointer must be withdrawn before the test ends. The checks
    // since it was set are EXPECT ones; an ASSERT there could return early and leave the pointer
    // dangling.
    SetWulFilesUi(nullptr);
}

}  // namespace
