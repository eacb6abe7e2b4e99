// Photometry task files: names, and the check of the required elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/ProgramFolder.h"
#include "TempDir.h"
#include "projectmanager/files/uWulTaskFile.h"

namespace fs = std::filesystem;
using orvextest::WriteAll;
using pmtest::ProgramFolder;
using wul::TWulTaskFile;

namespace {

// The order matters: it is the order in which Validate checks, and the tests below use it to
// predict which element is named first.
const std::vector<std::string> kElements = {"type", "telescope", "research", "comparison",
                                             "source", "sequenceid", "note"};

// A task file with the given elements below its root, in order.
std::string TaskXml(const std::vector<std::string>& elements) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PhotometryTask>\n";
    // A name given twice is written twice, which is how the tests make repeated elements.
    for (const std::string& e : elements) xml += "  <" + e + ">value of " + e + "</" + e + ">\n";
    return xml + "</PhotometryTask>\n";
}

TEST(TaskFile, FolderAndNames) {
    ProgramFolder folder;
    const std::string tasks = folder.Dir() + "lctasks/";
    EXPECT_EQ(TWulTaskFile::TaskDir(), tasks);
    // The nodes are paths relative to the root element, so the name of the root plays no part in
    // them.
    EXPECT_EQ(TWulTaskFile::RequiredNodes(),
              (std::vector<std::string>{"./type", "./telescope", "./research", "./comparison", "./source",
                                        "./sequenceid", "./note"}));
    // A bare name gets the task folder in front. An absolute path and an empty name come back
    // unchanged.
    EXPECT_EQ(TWulTaskFile::FullName("t.xml"), tasks + "t.xml");
    EXPECT_EQ(TWulTaskFile::FullName("/x/t.xml"), "/x/t.xml");
    EXPECT_EQ(TWulTaskFile::FullName(""), "");
    EXPECT_EQ(TWulTaskFile::ShortName(tasks + "t.xml"), "t.xml");
    // ShortName cuts the folder off only for a file directly inside it. A file in a subfolder
    // keeps its whole path instead of becoming "a/t.xml".
    EXPECT_EQ(TWulTaskFile::ShortName(tasks + "a/t.xml"), tasks + "a/t.xml");
    // The configuration folder is not the task folder.
    EXPECT_EQ(TWulTaskFile::ShortName(folder.Product() + "conf/t.xml"), folder.Product() + "conf/t.xml");
}

TEST(TaskFile, AFileWithEveryElementOnceIsValid) {
    ProgramFolder folder;
    const std::string file = folder.Outside("task.xml");
    WriteAll(file, TaskXml(kElements));
    std::string message;
    EXPECT_TRUE(TWulTaskFile::Validate(file, message));
    EXPECT_EQ(message, "Task file is valid\n\"" + file + "\"");

    // Order, other elements and attributes do not matter.
    std::vector<std::string> reordered(kElements.rbegin(), kElements.rend());
    // The file now holds the seven elements backwards plus one that is not required, and it must
    // still pass.
    reordered.push_back("extra");
    WriteAll(file, TaskXml(reordered));
    EXPECT_TRUE(TWulTaskFile::Validate(file, message)) << message;
}

TEST(TaskFile, TheFirstMissingOrRepeatedElementIsNamed) {
    ProgramFolder folder;
    const std::string file = folder.Outside("task.xml");
    struct Case {
        std::string what;
        std::vector<std::string> elements;
        std::string node;
    };
    std::vector<Case> cases;
    // One case for each required element: all the others are present, so the message can name just
    // the one left out.
    for (size_t i = 0; i < kElements.size(); ++i) {
        std::vector<std::string> without = kElements;
        without.erase(without.begin() + static_cast<long>(i));
        cases.push_back({"without " + kElements[i], without, "./" + kElements[i]});
    }
    std::vector<std::string> twoNotes = kElements;
    twoNotes.push_back("note");
    cases.push_back({"two notes", twoNotes, "./note"});
    // The note is the last of the list, so stopping one short of the end drops it. With a second
    // type added the file has two faults, and "./type" must be named because it is checked before
    // "./note".
    std::vector<std::string> twoTypesNoNote(kElements.begin(), kElements.end() - 1);
    twoTypesNoNote.push_back("type");
    cases.push_back({"two types and no note: the first in order", twoTypesNoNote, "./type"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, TaskXml(c.elements));
        std::string message;
        EXPECT_FALSE(TWulTaskFile::Validate(file, message));
        // A repeated element gets the same "not found" text as a missing one: the check asks for
        // exactly one match and does not tell none from two.
        EXPECT_EQ(message, "Task file is not valid\n\"" + file + "\"\n \nDetails:\n> EWulTaskFile, Node \"" + c.node +
                               "\" not found");
    }
}

TEST(TaskFile, ANestedElementDoesNotCount) {
    ProgramFolder folder;
    const std::string file = folder.Outside("task.xml");
    // Six of the seven elements, with the note left out so that the next step can put it in the
    // wrong place.
    std::string xml = TaskXml({"type", "telescope", "research", "comparison", "source", "sequenceid"});
    // The 9 is the length of "</source>". The result is a note inside source, which "./note" does
    // not match because it looks only at direct children of the root.
    xml.replace(xml.find("</source>"), 9, "<note>inside</note></source>");
    WriteAll(file, xml);
    std::string message;
    EXPECT_FALSE(TWulTaskFile::Validate(file, message));
    EXPECT_NE(message.find("EWulTaskFile, Node \"./note\" not found"), std::string::npos) << message;
}

TEST(TaskFile, AFileThatIsNotXmlFailsWithTheParsersError) {
    ProgramFolder folder;
    const std::string file = folder.Outside("task.xml");
    struct Case {
        std::string what, text, error;
    };
    // Each case has a different kind of bad input, and the expected text is a part of the parser's
    // message, with the line number where it gives one.
    const std::vector<Case> cases = {
        {"plain text", "type=1\nnote=2\n", "Line 1: Start tag expected, '<' not found"},
        {"unclosed element", "<task>\n<type>1</type>\n<note>\n</task>\n",
         "Line 4: Opening and ending tag mismatch: note line 3 and task"},
        {"empty file", "", "Document is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, c.text);
        std::string message;
        EXPECT_FALSE(TWulTaskFile::Validate(file, message));
        const std::string head = "Task file is not valid\n\"" + file + "\"\n \nDetails:\n> EXmlReadError, ";
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with head.
        EXPECT_EQ(message.rfind(head, 0), 0u) << message;
        // The search starts behind head, so the parser's text has to be in the details and cannot
        // be matched by the file's path.
        EXPECT_NE(message.find(c.error, head.size()), std::string::npos) << message;
    }
}

TEST(TaskFile, MissingFiles) {
    ProgramFolder folder;
    std::string message;
    const std::string none = folder.Outside("none.xml");
    // A missing file is reported in its own words, without the "Details" part that a file with
    // faults gets. Validate and Edit differ only in the name of the action.
    EXPECT_FALSE(TWulTaskFile::Validate(none, message));
    EXPECT_EQ(message, "Task file validation error: file \"" + none + "\" not found");
    EXPECT_FALSE(TWulTaskFile::Edit(none, message));
    EXPECT_EQ(message, "Task file editing error: file \"" + none + "\" not found");
}

TEST(TaskFile, WithoutWindowsEditingIsAnError) {
    ProgramFolder folder;
    const std::string file = folder.Outside("task.xml");
    // The file exists and is valid, so Edit gets past its "not found" check and the error comes
    // from the editing itself.
    WriteAll(file, TaskXml(kElements));
    std::string message;
    EXPECT_FALSE(TWulTaskFile::Edit(file, message));
    // Only the class name in front is fixed here; the wording after it may change without breaking
    // the test.
    EXPECT_EQ(message.rfind("EWulTaskFile, ", 0), 0u) << message;
}

}  // namespace
