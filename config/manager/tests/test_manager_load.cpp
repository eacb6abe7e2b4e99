// The editor window on the shipped schema, in a temporary program folder under the
// offscreen platform: start-up, the update of an older configuration, the checks of a
// loaded file, a schema that fails, and loads that start from an empty tree.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <string>

#include "ManagerTestSupport.h"

using editortest::OnNextModal;
using orvextest::ReadAll;
using orvextest::WriteAll;
using namespace managertest;

namespace {

// Covers the update path from start-up to the rewritten file. Two elements are removed and one
// value is changed, so the result shows both directions: what the older file lacks is filled in,
// and what it holds is kept.
TEST_F(ManagerTest, StartWithAnOlderVersionRewritesTheFileInTheLatestVersion) {
    // An older configuration that lacks some elements and holds its own values.
    std::string text = ReadAll(folder.Default("asteroids"));
    text = Replace(text, "<Version>" + kLatest + "</Version>", "<Version>" + kOlder + "</Version>");
    text = Replace(text, "  <Telescope>telescope</Telescope>\n", "");
    text = Replace(text, "  <WaitLastFrame>ByTime</WaitLastFrame>\n", "");
    // A value that differs from the default's 9. If the update merely copied the default over the
    // file, the search for 12.5 below would fail.
    text = Replace(text, "<PixelWidth>9</PixelWidth>", "<PixelWidth>12.5</PixelWidth>");
    const std::string file = Conf("old.conf");
    WriteAll(file, text);

    auto w = Start(folder, {Q(file)});
    // This is an assertion and not an expectation because the next lines index `seen[0]`, which
    // must exist.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Warning!");
    EXPECT_EQ(boxes.seen[0].text, Q("The current working version of the user config is " + kLatest +
                                    ".\nYou are loaading an oldest version " + kOlder +
                                    ".\nThe manager try to update your config file."));

    const std::string rewritten = ReadAll(file);
    EXPECT_NE(rewritten.find("<Version>" + kLatest + "</Version>"), std::string::npos);
    EXPECT_NE(rewritten.find("<PixelWidth>12.5</PixelWidth>"), std::string::npos);
    EXPECT_NE(rewritten.find("<Telescope>telescope</Telescope>"), std::string::npos);
    EXPECT_NE(rewritten.find("<WaitLastFrame>ByTime</WaitLastFrame>"), std::string::npos);
    ExpectValid(folder, file);

    EXPECT_EQ(Info(w.get()), Q("Config version: " + kLatest + "\tService: asteroids"));
    EXPECT_EQ(w->windowTitle(), Caption(file));
    EXPECT_EQ(TitleLine(w.get()), "GENERAL");
    EXPECT_TRUE(Action(w.get(), "&Save")->isEnabled());
}

// The MPC header's NET line came after the configurations of this version were first
// written: one without it still validates and opens, and takes a NET that is saved.
TEST_F(ManagerTest, AConfigurationWithoutTheNetLineOpensAndSavesOne) {
    const std::string file = Conf("before-net.conf");
    // The whole line goes, with its three blanks and its line feed, so the file has no trace of
    // the element.
    WriteAll(file, Replace(ReadAll(folder.Default("asteroids")), "   <NET></NET>\n", ""));
    ExpectValid(folder, file);
    auto w = Start(folder, {Q(file)});
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(w->windowTitle(), Caption(file));

    Tree(w.get())->selectItem(Item(w.get(), "MPC report"));
    ParamSimple* row = Row(w.get(), "Reference catalogue (NET)");
    ASSERT_NE(row, nullptr);
    row->findChild<QLineEdit*>()->setText("Gaia DR3");
    // The edit alone must change the caption. The second argument of `Caption` is what tells this
    // state from the one checked after opening.
    EXPECT_EQ(w->windowTitle(), Caption(file, true));
    Action(w.get(), "&Save")->trigger();
    const std::string saved = ReadAll(file);
    // The search spans two lines in order to test the position as well: the new element has to
    // follow AC2 directly. The saved text is printed on failure, since a failed search alone would
    // not show what was written.
    EXPECT_NE(saved.find("<AC2></AC2>\n   <NET>Gaia DR3</NET>\n"), std::string::npos) << saved;
    ExpectValid(folder, file);
}

// Runs each faulty file through two routes, as the start-up argument and as a file opened over a
// good one, because the second could hide a failure behind values that are already loaded.
TEST_F(ManagerTest, FilesFailingTheVersionOrServiceCheckDoNotOpen) {
    const std::string text = ReadAll(folder.Default("asteroids"));
    const std::string version = "<Version>" + kLatest + "</Version>";
    struct Case {
        const char* name;
        std::string content;
        QString message;
    };
    // Each case damages one element of an otherwise unchanged default. The last differs from a
    // right file in one capital letter, so the service name is compared with regard to case.
    const Case cases[] = {
        {"greater version", Replace(text, version, "<Version>1.2.230901</Version>"), "Fail to check config version"},
        {"unknown version", Replace(text, version, "<Version>0.9</Version>"), "Fail to check config version"},
        {"no version", Replace(text, version, "<Version></Version>"), "Fail to check config version"},
        {"service case", Replace(text, "<Service>asteroids</Service>", "<Service>Asteroids</Service>"),
         "Fail to check config service"},
    };
    // The good file belongs to the other service, so anything left over from it could not pass for
    // content of the asteroids file.
    const std::string good = CopyDefault("satellites", "good.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = Conf("bad.conf");
        WriteAll(bad, c.content);

        // At start-up.
        boxes.seen.clear();
        auto w = Start(folder, {Q(bad)});
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].title, "Error!");
        EXPECT_EQ(boxes.seen[0].text, c.message);
        EXPECT_EQ(w->windowTitle(), kTitle);
        EXPECT_EQ(Info(w.get()), "");
        EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());

        // After another configuration was open: its values must not stand in.
        Open(*w, good);
        // Still the one box from start-up: opening the good file must add none. The count then
        // goes to 2 with the bad file.
        ASSERT_EQ(boxes.seen.size(), 1u);
        Open(*w, bad);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].text, c.message);
        // The caption goes on naming the good file while the info line is empty and Save is
        // disabled, so a refused load cannot be saved over the good file.
        EXPECT_EQ(w->windowTitle(), Caption(good));
        EXPECT_EQ(Info(w.get()), "");
        EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());
        EXPECT_TRUE(Action(w.get(), "&Open")->isEnabled());
        // A refused file must stay byte for byte as it was, which rules out that the update ran on
        // it.
        EXPECT_EQ(ReadAll(bad), c.content);
    }
}

TEST_F(ManagerTest, MissingFileAtStartShowsTheLoaderLog) {
    auto w = Start(folder, {Q(Conf("missing.conf"))});
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Error!");
    // This is the single message `loadXML_knStruct` logs for a file it cannot open. `validateXML`
    // would have added a line with the position.
    EXPECT_EQ(boxes.seen[0].text, "XML is not opened\n");
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(Info(w.get()), "");
    EXPECT_FALSE(Action(w.get(), "&Close")->isEnabled());
}

// Saves the same incomplete file from two windows, one of which had another configuration open
// before. Values left from the first file would show up as a difference between the two saved
// files.
TEST_F(ManagerTest, OpeningAfterAnotherConfigurationSavesTheSameBytes) {
    // A with values of its own; B lacking elements (loaded with warnings, not shown).
    std::string a = ReadAll(folder.Default("asteroids"));
    // The two values set here belong to the elements that are cut from the other file below. Those
    // are the places where a leftover could survive the second load.
    a = Replace(a, "<Telescope>telescope</Telescope>", "<Telescope>scope A</Telescope>");
    a = Replace(a, "<Filter></Filter>", "<Filter>R</Filter>");
    WriteAll(Conf("a.conf"), a);
    std::string b = ReadAll(folder.Default("satellites"));
    b = Replace(b, "  <Telescope>telescope</Telescope>\n", "");
    b = Replace(b, "  <Filter></Filter>\n", "");
    WriteAll(Conf("b.conf"), b);

    auto first = Start(folder);
    Open(*first, Conf("a.conf"));
    Open(*first, Conf("b.conf"));
    AnswerFileDialog(&dialogs, Conf("after-a.conf"));
    Action(first.get(), "S&ave As..")->trigger();

    auto second = Start(folder);
    Open(*second, Conf("b.conf"));
    AnswerFileDialog(&dialogs, Conf("alone.conf"));
    Action(second.get(), "S&ave As..")->trigger();

    EXPECT_TRUE(boxes.seen.empty());
    const std::string afterA = ReadAll(Conf("after-a.conf"));
    // Without this check two empty results would compare equal and the test would pass without
    // having saved anything.
    EXPECT_FALSE(afterA.empty());
    EXPECT_EQ(afterA, ReadAll(Conf("alone.conf")));
    EXPECT_EQ(afterA.find("scope A"), std::string::npos);
}

TEST_F(ManagerTest, SchemaFailuresAreReportedAndLeaveNoServices) {
    // Read once before the loop, which removes and overwrites the file. The damaged variants are
    // built from this copy, so one case does not carry over into the next.
    const std::string xsd = ReadAll(folder.Xsd());
    // Has to spell the schema's text exactly, with the line break and the indentation between the
    // two entries, because it is used as a search string.
    const std::string versionEnum = "<xs:enumeration value=\"1.0.230601\"/>\n              <xs:enumeration value=\"" + kLatest + "\"/>";
    struct Case {
        const char* name;
        std::string schema;
        QString message;
    };
    const Case cases[] = {
        {"missing", "", "XSD schema is not opened\nSchema file: " + Q(folder.Xsd()) + "\n"},
        {"not a schema", "not xml",
         "XSD schema is not load\nfile is invalid at: line: 1, column: 1\nSchema file: " + Q(folder.Xsd()) + "\n"},
        {"no versions", Replace(xsd, versionEnum, ""), "Init List of config versions fail"},
        {"Version not first", Replace(xsd, "<xs:element name=\"Version\">", "<xs:element name=\"Versions\">"),
         "Init List of config versions fail"},
        {"Service not second", Replace(xsd, "<xs:element name=\"Service\">", "<xs:element name=\"Services\">"),
         "Init Service List fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty schema text stands for a file that does not exist. The cases after it write the
        // file anew.
        if (c.schema.empty()) std::filesystem::remove(folder.Xsd());
        else WriteAll(folder.Xsd(), c.schema);
        boxes.seen.clear();
        auto w = Start(folder);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].title, "Open error");
        EXPECT_EQ(boxes.seen[0].text, c.message);
        EXPECT_EQ(w->windowTitle(), kTitle);
    }

    // With no services, New offers no choice and makes nothing.
    WriteAll(folder.Xsd(), "not xml");
    boxes.seen.clear();
    auto w = Start(folder);
    // Starts at -1 so that a dialog that never appeared can be told from one that appeared without
    // radio buttons.
    int choices = -1;
    // Registered before New is triggered, as the handler has to be waiting when the dialog opens.
    // It accepts the dialog, so the test covers confirming without a choice and not cancelling.
    OnNextModal([&choices](QWidget* modal) {
        choices = modal->findChildren<QRadioButton*>().size();
        static_cast<QDialog*>(modal)->accept();
    });
    Action(w.get(), "&New")->trigger();
    EXPECT_EQ(choices, 0);
    // The one box is the schema error from start-up; New itself must add no message.
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_FALSE(Action(w.get(), "&Save")->isEnabled());
}

}  // namespace
