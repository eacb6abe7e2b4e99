// The windows of the file classes: the task file editor and the file dialogs.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <filesystem>
#include <string>

#include "../support/ProgramFolder.h"
#include "GuiTest.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulTaskFile.h"
#include "uWulGuiServices.h"
#include "ufmTaskFileEditor.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::WriteAll;

namespace {

// The fixture gives the file classes a Qt implementation of their windows, and the tests call
// Edit(), SelectFile() and SelectFiles() against it. Those calls block in a modal window, so each
// is preceded by guitest::WhenModal() with a lambda that inspects and closes the window from
// inside the modal loop. The outcome is judged after the call returns, from its result, the
// message, the file's content and the recorded dialogs. kTask is the sample file, and the colour
// checks count on its exact lines and columns.
const std::string kTask =
    "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<task kind=\"photometry\">\n  <type>1</type>\n</task>\n";

class FileWindows : public ::testing::Test {
protected:
    FileWindows() {
        guitest::App();
        wul::SetWulFilesUi(&ui);
    }
    // The file classes keep a pointer to the ui member, so it is taken back here, before the
    // member is destroyed.
    ~FileWindows() override { wul::SetWulFilesUi(nullptr); }

    // Writes a fresh kTask and returns its path. The space in the name carries over into the
    // window title and the messages that the tests compare.
    std::string TaskFile() {
        const std::string file = folder.Dir() + "lctasks/task one.xml";
        fs::create_directories(fs::path(file).parent_path());
        WriteAll(file, kTask);
        return file;
    }

    pmtest::ProgramFolder folder;
    guitest::Dialogs dialogs;
    wul::TWulQtFilesUi ui;
    guitest::ModalWatchdog watchdog;
};

TEST_F(FileWindows, TheTaskEditorShowsTheFileInAFixedPitchFont) {
    const std::string file = TaskFile();
    // An ASSERT inside the lambda leaves only the lambda, and the lambda might not run at all.
    // This flag lets the test itself notice both.
    bool seen = false;
    guitest::WhenModal([&](QWidget* modal) {
        auto* editor = qobject_cast<wul::TfmTaskFileEditor*>(modal);
        ASSERT_NE(editor, nullptr);
        seen = true;
        EXPECT_EQ(editor->windowTitle(), "Task file editor: task one.xml");
        EXPECT_EQ(editor->size(), QSize(600, 600));
        EXPECT_EQ(editor->bvlTop->height(), 4);
        EXPECT_EQ(editor->synEdit->frameShape(), QFrame::NoFrame);
        // QFontInfo describes the font really in use, while QFont would only repeat what was asked
        // for.
        EXPECT_TRUE(QFontInfo(editor->synEdit->font()).fixedPitch());
        EXPECT_EQ(editor->synEdit->toPlainText().toStdString(), kTask);
        // Tags, attributes and comments are coloured; the element text is not.
        const QTextDocument* doc = editor->synEdit->document();
        // Looks up the highlighter's colour at a line and column, both counted from 0. Syntax
        // colours lie in the block layout's format ranges, not in the document's own character
        // formats. A range covers start up to, but not including, start + length; where none
        // covers the column, an invalid QColor comes back.
        auto formatAt = [&](int line, int column) {
            const QTextBlock block = doc->findBlockByNumber(line);
            for (const QTextLayout::FormatRange& r : block.layout()->formats())
                if (column >= r.start && column < r.start + r.length) return r.format.foreground().color();
            return QColor();
        };
        EXPECT_EQ(formatAt(1, 5), editor->synXml->CommentFormat.foreground().color());
        EXPECT_EQ(formatAt(2, 1), editor->synXml->TagFormat.foreground().color());
        EXPECT_EQ(formatAt(2, 7), editor->synXml->AttributeFormat.foreground().color());
        EXPECT_EQ(formatAt(2, 13), editor->synXml->ValueFormat.foreground().color());
        EXPECT_EQ(formatAt(3, 8), QColor());
        editor->reject();
    });
    // Preset to show that a successful Edit() clears the message.
    std::string message = "old";
    EXPECT_TRUE(wul::TWulTaskFile::Edit(file, message));
    EXPECT_TRUE(seen);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(dialogs.Seen().empty());  // nothing changed, nothing asked
}

TEST_F(FileWindows, AChangedTaskIsSavedOnlyOnYes) {
    const std::string file = TaskFile();
    // "No" comes first and the file is written only once, before the loop. Had "No" saved, its
    // comment would still be in the file at the end.
    for (const std::string answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        dialogs.Clear();
        // Given before the window opens, since the question comes up while Edit() is still
        // blocking.
        dialogs.Answer(answer);
        guitest::WhenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<wul::TfmTaskFileEditor*>(modal);
            ASSERT_NE(editor, nullptr);
            editor->synEdit->moveCursor(QTextCursor::End);
            editor->synEdit->insertPlainText("<!-- " + QString::fromStdString(answer) + " -->\n");
            editor->close();
        });
        std::string message;
        // Declining to save is no failure: Edit() returns true for both answers.
        EXPECT_TRUE(wul::TWulTaskFile::Edit(file, message)) << message;
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const guitest::Message m = dialogs.Seen()[0];
        EXPECT_EQ(m.Caption, "Task file editor: task one.xml");
        EXPECT_EQ(m.Text, "The task file has been changed. Do you want to save your changes?");
        EXPECT_EQ(m.Buttons, (std::vector<std::string>{"Yes", "No"}));
    }
    EXPECT_EQ(ReadAll(file), kTask + "<!-- Yes -->\n");
}

TEST_F(FileWindows, ASaveThatFailsSaysWhy) {
    const std::string file = TaskFile();
    dialogs.Answer("Yes");
    guitest::WhenModal([&](QWidget* modal) {
        auto* editor = qobject_cast<wul::TfmTaskFileEditor*>(modal);
        ASSERT_NE(editor, nullptr);
        editor->synEdit->insertPlainText("changed");
        // The folder went while the file was being edited.
        fs::remove_all(fs::path(file).parent_path());
        editor->close();
    });
    std::string message;
    EXPECT_FALSE(wul::TWulTaskFile::Edit(file, message));
    // rfind() with position 0 is a test for the beginning of the text. The reason after the colon
    // is left open and only printed when the check fails.
    EXPECT_EQ(message.rfind("EWulTaskFile, Cannot save \"" + file + "\": ", 0), 0u) << message;
}

TEST_F(FileWindows, FilterTexts) {
    // Descriptions and patterns alternate, separated by "|". "*.*" turns into "*", because in Qt
    // it would leave out names without a dot.
    EXPECT_EQ(wul::QtFileFilters("Configuration Files (*.conf)|*.conf|All Files (*.*)|*.*"),
              (QStringList{"Configuration Files (*.conf)", "All Files (*)"}));
    // The pattern after the "|" decides, not the one in the description: "*.xml;*.XML" replaces
    // "(*.xml)" as "(*.xml *.XML)".
    EXPECT_EQ(wul::QtFileFilters("Task Files (*.xml)|*.xml;*.XML"), QStringList{"Task Files (*.xml *.XML)"});
}

TEST_F(FileWindows, SelectingAConfigurationFile) {
    const std::string conf = wul::TWulConfFile::ConfDir();
    fs::create_directories(conf);
    WriteAll(conf + "a.conf", "x");
    const std::string other = folder.Outside("b.conf");
    WriteAll(other, "y");
    // given is the name passed in, folder the expected start folder with its trailing slash.
    // c.conf is never written: its folder alone has to exist. An empty name and a missing folder
    // both lead to the configuration folder.
    struct Case {
        std::string given, folder;
    };
    // The dialog starts in the folder of the given file when it exists.
    const std::vector<Case> cases = {{"", conf}, {folder.Outside("c.conf"), fs::path(other).parent_path().string() + "/"},
                                     {"/no/such/folder/c.conf", conf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        guitest::WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Select configuration file...");
            EXPECT_EQ(dialog->directory().absolutePath().toStdString() + "/", c.folder);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->nameFilters(), (QStringList{"Configuration Files (*.conf)", "All Files (*)"}));
            // Typed into the file name field: selectFile() leaves a field that has the
            // focus as it is.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(other));
            // QFileDialog narrows accept() to protected. Through QDialog it is public, and being
            // virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        std::string name = c.given;
        EXPECT_TRUE(wul::TWulConfFile::SelectFile(name));
        EXPECT_EQ(name, other);
    }
    // A cancelled dialog returns false and must leave the caller's name as it was.
    guitest::WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    std::string kept = "kept";
    EXPECT_FALSE(wul::TWulConfFile::SelectFile(kept));
    EXPECT_EQ(kept, "kept");
}

TEST_F(FileWindows, SelectingTaskFilesAppendsThem) {
    const std::string tasks = wul::TWulTaskFile::TaskDir();
    fs::create_directories(tasks);
    WriteAll(tasks + "a.xml", "x");
    WriteAll(tasks + "b.xml", "y");
    // An entry that is already in the list stays in front, even though no such file exists.
    std::vector<std::string> list = {"/no/such/first.xml"};
    guitest::WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select task files...");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString() + "/", tasks);
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"Task Files (*.xml)", "All Files (*)"}));
        // As the user types them into the file name field.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Several names are given in quotes with blanks between them, and are taken relative to
        // the dialog's folder.
        name->setText("\"a.xml\" \"b.xml\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(wul::TWulTaskFile::SelectFiles(list));
    std::vector<std::string> added(list.begin() + 1, list.end());
    // Sorted because the order in which the dialog returns the files does not matter here.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(list.front(), "/no/such/first.xml");
    EXPECT_EQ(added, (std::vector<std::string>{tasks + "a.xml", tasks + "b.xml"}));
}

}  // namespace
