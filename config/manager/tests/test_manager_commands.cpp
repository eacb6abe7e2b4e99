// The editor window's commands on the shipped schema, in a temporary program folder under
// the offscreen platform: Open, New, Save, Save As, Close, Quit, About, the search and the
// unsaved-changes question. Message boxes go through the replaceable box function; file
// dialogs and the service dialog are answered as a user would.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QRadioButton>

#include <string>

#include "ManagerTestSupport.h"
#include "DialogNew.h"
#include "Filter.h"

using editortest::OnNextModal;
using orvextest::ReadAll;
using orvextest::WriteAll;
using namespace managertest;

namespace {

TEST_F(ManagerTest, OpenEditAndSaveMarkTheCaptionAndWriteTheEdit) {
    auto w = Start(folder);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    for (const char* a : {"&Save", "S&ave As..", "&Close"}) EXPECT_FALSE(Action(w.get(), a)->isEnabled()) << a;
    EXPECT_FALSE(Tree(w.get())->isEnabled());
    EXPECT_EQ(w->size(), QSize(900, 500));

    const std::string file = CopyDefault("satellites", "a.conf");
    QString startDir;
    AnswerFileDialog(&dialogs, file, &startDir);
    Action(w.get(), "&Open")->trigger();
    EXPECT_EQ(dialogs, QStringList{"Open Config File"});
    EXPECT_EQ(startDir, Q(folder.conf));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: satellites"));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_TRUE(Tree(w.get())->isEnabled());

    EditPixelWidth(*w, 15.25);
    EXPECT_EQ(TitleLine(w.get()), "Basic settings");
    EXPECT_EQ(w->windowTitle(), Caption(file, true));
    Action(w.get(), "&Save")->trigger();
    EXPECT_EQ(dialogs.size(), 1);  // the file is known: no dialog
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_NE(ReadAll(file).find("<PixelWidth>15.25</PixelWidth>"), std::string::npos);
    ExpectValid(folder, file);
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(ManagerTest, NewConfigurationHasNoFileUntilSaveAs) {
    const std::string defaultBefore = ReadAll(folder.Default("variablestars"));
    auto w = Start(folder);

    // Cancelled: nothing happens.
    OnNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Action(w.get(), "&New")->trigger();
    EXPECT_EQ(Info(w.get()), "");

    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<DialogNew*>(modal);
        ASSERT_NE(dialog, nullptr);
        QStringList services;
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>()) services << b->text();
        EXPECT_EQ(services, (QStringList{"asteroids", "satellites", "variablestars", "alignment", "identification",
                                         "vazudo"}));
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
            if (b->text() == "variablestars") b->click();
        dialog->accept();
    });
    Action(w.get(), "&New")->trigger();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: variablestars"));
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());

    EditPixelWidth(*w, 3.5);
    EXPECT_EQ(w->windowTitle(), kTitle);  // no file, so no mark
    const std::string saved = Conf("new.conf");
    AnswerFileDialog(&dialogs, saved);
    Action(w.get(), "&Save")->trigger();
    EXPECT_EQ(dialogs, QStringList{"Save Config File"});
    EXPECT_EQ(w->windowTitle(), Caption(saved));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_EQ(Tree(w.get())->getCurrentIndex(), Tree(w.get())->getFirstIndexItem());
    EXPECT_NE(ReadAll(saved).find("<PixelWidth>3.5</PixelWidth>"), std::string::npos);
    EXPECT_NE(ReadAll(saved).find("<Service>variablestars</Service>"), std::string::npos);
    ExpectValid(folder, saved);
    EXPECT_EQ(ReadAll(folder.Default("variablestars")), defaultBefore);
}

TEST_F(ManagerTest, SaveAsSelectsTheFirstItemAgain) {
    const std::string file = CopyDefault("alignment", "b.conf");
    auto w = Start(folder, {Q(file)});
    EditPixelWidth(*w, 7.75);
    ASSERT_EQ(TitleLine(w.get()), "Basic settings");
    const std::string other = Conf("c.conf");
    AnswerFileDialog(&dialogs, other);
    Action(w.get(), "S&ave As..")->trigger();
    EXPECT_EQ(w->windowTitle(), Caption(other));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_EQ(Tree(w.get())->getCurrentIndex(), Tree(w.get())->getFirstIndexItem());
    EXPECT_NE(ReadAll(other).find("<PixelWidth>7.75</PixelWidth>"), std::string::npos);
    EXPECT_EQ(ReadAll(file), ReadAll(folder.Default("alignment")));
    ExpectValid(folder, other);
}

TEST_F(ManagerTest, SearchCoversVisibleParametersOfNoService) {
    auto w = Start(folder, {Q(CopyDefault("asteroids", "s.conf"))});
    auto* filter = w->findChild<Filter*>();
    // These sections are in the tree for asteroids, but they name services, so the
    // search leaves out what they hold ("Observatory code", "F significance").
    EXPECT_TRUE(Item(w.get(), "Inter-frame: asteroids").isValid());
    EXPECT_TRUE(Item(w.get(), "Reports").isValid());
    struct Case {
        QString text;
        QStringList rows;
    };
    const Case cases[] = {
        {"observatory", {"Observatory"}},
        {"PIXELW", {"Pixel width", "Pixel width"}},  // the camera's and the header key's
        {"FSignificance", {}},
        {"Version", {}},  // hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        filter->setText(c.text);
        EXPECT_EQ(TitleLine(w.get()), "Search results");
        auto* page = qobject_cast<ParamsArea*>(Pages(w.get())->currentWidget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page, Pages(w.get())->getSearchAreaPtr());
        QStringList rows;
        for (ParamSimple* r : page->getParamSimples()) rows << r->toolTip();
        EXPECT_EQ(rows, c.rows);
        EXPECT_FALSE(Tree(w.get())->getCurrentIndex().isValid());
    }

    // An edit among the results is unsaved like any other.
    filter->setText("pixelw");
    Row(w.get(), "Pixel width")->findChild<QDoubleSpinBox*>()->setValue(4.5);
    EXPECT_TRUE(w->windowTitle().contains("* - "));

    // Emptying the box goes back to the first page.
    filter->clear();
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    // Choosing a tree item empties the box without a reset.
    filter->setText("pixel");
    Tree(w.get())->selectItem(Item(w.get(), "Basic settings"));
    EXPECT_EQ(filter->text(), "");
    EXPECT_EQ(TitleLine(w.get()), "Basic settings");
}

TEST_F(ManagerTest, UnsavedChangesGoOnOnlyWhenTheFileWasWritten) {
    auto w = Start(folder);
    w->show();
    OnNextModal([](QWidget* modal) {
        modal->findChildren<QRadioButton*>().front()->click();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&New")->trigger();
    EditPixelWidth(*w, 2.5);

    // Yes, then the Save As dialog cancelled: Quit does not quit, Open does not open.
    boxes.answers = {QMessageBox::Yes};
    AnswerFileDialog(&dialogs, "");
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), -5);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Warning!");
    EXPECT_EQ(boxes.seen[0].text, "Some changes were not saved.\nDo you want to save the config file?");
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(dialogs, QStringList{"Save Config File"});

    boxes.answers = {QMessageBox::Yes};
    AnswerFileDialog(&dialogs, "");
    Action(w.get(), "&Open")->trigger();
    EXPECT_EQ(dialogs, (QStringList{"Save Config File", "Save Config File"}));  // no Open dialog
    EXPECT_EQ(Row(w.get(), "Pixel width")->findChild<QDoubleSpinBox*>()->value(), 2.5);

    // Cancel keeps everything; the window's close button too.
    boxes.answers = {QMessageBox::Cancel};
    Action(w.get(), "&Close")->trigger();
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());
    boxes.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w->close());

    // A file whose folder is gone cannot be written: the edits stay.
    fs::create_directories(folder.conf + "/sub");
    const std::string file = CopyDefault("asteroids", "sub/gone.conf");
    boxes.answers = {QMessageBox::No};
    Open(*w, file);
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EditPixelWidth(*w, 6.5);
    fs::remove_all(folder.conf + "/sub");
    boxes.seen.clear();
    boxes.answers = {QMessageBox::Yes};
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), -5);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "Error!");
    EXPECT_EQ(boxes.seen[1].text, "XML is not created\n");
    EXPECT_EQ(w->windowTitle(), Caption(file, true));
    boxes.answers = {QMessageBox::Yes};
    EXPECT_FALSE(w->close());

    // No: the command goes on without saving.
    boxes.answers = {QMessageBox::No};
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), 0);
}

TEST_F(ManagerTest, CloseQuitAndAbout) {
    const std::string file = CopyDefault("vazudo", "v.conf");
    auto w = Start(folder, {Q(file)});
    w->show();
    // Close without changes: no question, back to no configuration.
    Action(w.get(), "&Close")->trigger();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    EXPECT_EQ(TitleLine(w.get()), "");
    EXPECT_EQ(Pages(w.get())->currentWidget(), Pages(w.get())->getEmptyAreaPtr());
    EXPECT_FALSE(Action(w.get(), "&Close")->isEnabled());

    QString aboutTitle, aboutText;
    OnNextModal([&](QWidget* modal) {
        aboutTitle = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) aboutText = box->text();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&About")->trigger();
    EXPECT_EQ(aboutTitle, "About");
    EXPECT_TRUE(aboutText.startsWith("Orvex Config Manager\nVersion: 0.9.240601\n\n")) << aboutText.toStdString();
    EXPECT_TRUE(aboutText.contains("Qt 5"));

    // Quit with nothing unsaved ends the loop with 0 and asks nothing.
    EXPECT_EQ(LoopResultAfter(Action(w.get(), "&Quit")), 0);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(w->close());
}

}  // namespace
