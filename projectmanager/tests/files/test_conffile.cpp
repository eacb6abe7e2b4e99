// Configuration files: names, the list of the configuration folder, validation by the
// built orvexconfigcli and editing through a stand-in editor that records its runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/ProgramFolder.h"
#include "TempDir.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::WriteAll;
using pmtest::ProgramFolder;
using wul::TWulConfFile;

namespace {

// ORVEX_SOURCE_DIR must be a string literal, as it is joined to the path at compile time. The file
// belongs to the source tree, so the tests work on copies of it.
const std::string kValidConf = ORVEX_SOURCE_DIR "/config/schema/asteroids-default.conf";

// A configuration that the schema refuses: a number where the schema wants one is text.
std::string InvalidConf(const std::string& path) {
    std::string text = ReadAll(kValidConf);
    const std::string from = "<PixelWidth>9</PixelWidth>";
    size_t at = text.find(from);
    // The file must contain exactly this text. If it does not, this check reports it and the
    // replace below throws std::out_of_range, because npos is no valid position.
    EXPECT_NE(at, std::string::npos);
    text.replace(at, from.size(), "<PixelWidth>nine</PixelWidth>");
    WriteAll(path, text);
    return path;
}

// Creates the parent folders first, since copy_file does not, and returns the target so that a
// call can stand where the path is needed.
std::string CopyOf(const std::string& source, const std::string& target) {
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
}

// A shared profile naming the programs the project manager starts.
void PointModule(ProgramFolder& folder, const std::string& key, const std::string& relative) {
    // The value is stored as given; the tests show it being resolved against the program folder
    // when the path is asked for.
    folder.Profile().SharedProfile().WriteString("./modulesPaths/" + key, relative);
}

TEST(ConfFile, FoldersAndProgramsFollowTheProfile) {
    ProgramFolder folder;
    EXPECT_EQ(TWulConfFile::ConfDir(), folder.Product() + "conf/");
    EXPECT_EQ(TWulConfFile::SchemaPath(), folder.Schema());
    EXPECT_EQ(TWulConfFile::ConfigUpdaterPath(), folder.Dir() + "orvexconfigcli");
    EXPECT_EQ(TWulConfFile::ConfigManagerPath(), folder.Dir() + "orvexconfigmanager");
    // The entry replaces the default name. The .. is folded away and %exe% turns into nothing
    // here, so the path ends in /tools/editor.
    PointModule(folder, "ConfigManager", "../tools/editor%exe%");
    EXPECT_EQ(TWulConfFile::ConfigManagerPath(), folder.Temp().str() + "/tools/editor");
}

TEST(ConfFile, WithoutProfileTheFoldersAreAnError) {
    // This test makes no ProgramFolder, so no profile should be set. One left over from an earlier
    // test would void the check below, hence the assertion.
    ASSERT_EQ(wul::WulProfile(), nullptr);
    EXPECT_THROW(TWulConfFile::ConfDir(), wul::EWulConfFile);
}

TEST(ConfFile, ShortAndFullNames) {
    ProgramFolder folder;
    const std::string conf = TWulConfFile::ConfDir();
    struct Case {
        std::string name, shortName, fullName;
    };
    // ShortName strips the folder just for files directly in the configuration folder, and it
    // resolves the path first: sub/../a.conf becomes a.conf. FullName completes a bare file name
    // and leaves a name containing a slash as written, so sub/a.conf passes through both
    // unchanged.
    const std::vector<Case> cases = {
        {"a.conf", "a.conf", conf + "a.conf"},
        {conf + "a.conf", "a.conf", conf + "a.conf"},
        {conf + "sub/a.conf", conf + "sub/a.conf", conf + "sub/a.conf"},
        {conf + "sub/../a.conf", "a.conf", conf + "sub/../a.conf"},
        {"/elsewhere/a.conf", "/elsewhere/a.conf", "/elsewhere/a.conf"},
        {"sub/a.conf", "sub/a.conf", "sub/a.conf"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(TWulConfFile::ShortName(c.name), c.shortName);
        EXPECT_EQ(TWulConfFile::FullName(c.name), c.fullName);
    }
}

TEST(ConfFile, ListFilesAppendsTheConfFilesOfTheFolderOnly) {
    ProgramFolder folder;
    const std::string conf = TWulConfFile::ConfDir();
    std::vector<std::string> list = {"kept"};
    // A missing folder counts as empty and does not raise an error.
    EXPECT_EQ(TWulConfFile::ListFiles(list), 0);  // no folder yet
    for (const char* name : {"a.conf", "b.conf", "c.xml", "d.conf.bak", "sub/e.conf"}) {
        fs::create_directories(fs::path(conf + name).parent_path());
        WriteAll(conf + name, "x");
    }
    // A folder whose name ends in .conf must not be taken for a file.
    fs::create_directories(conf + "folder.conf");
    // Of the five files a.conf and b.conf qualify. The others have a different ending or lie in a
    // subfolder, which is not searched. The result counts the names added, not the length of the
    // list, which is 3 with the entry already there.
    EXPECT_EQ(TWulConfFile::ListFiles(list), 2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "kept");
    std::vector<std::string> found(list.begin() + 1, list.end());
    // A directory is read in no particular order, so the new names are sorted before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{conf + "a.conf", conf + "b.conf"}));
}

TEST(ConfFile, ValidateRunsTheToolAndShowsItsOutput) {
    ProgramFolder folder;
    const std::string valid = CopyOf(kValidConf, folder.Outside("my asteroids.conf"));
    std::string message;
    EXPECT_TRUE(TWulConfFile::Validate(valid, message));
    // The message has a headline, the quoted file name, a line holding a single blank, and then
    // the tool's output with each line marked by an angle bracket. The output's final line break
    // leaves no empty line behind.
    EXPECT_EQ(message, "Configuration file is valid\n\"" + valid +
                           "\"\n \nDetails:\n> Start validate config...\n> Config is OK");

    const std::string invalid = InvalidConf(folder.Outside("bad.conf"));
    EXPECT_FALSE(TWulConfFile::Validate(invalid, message));
    // Searching backwards from position 0 can match just at the very start, so this tests for a
    // prefix. The pieces looked for below begin with a line break to make sure that they start a
    // line of the tool's output.
    EXPECT_EQ(message.rfind("Configuration file is not valid\n\"" + invalid + "\"\n \nDetails:\n", 0), 0u) << message;
    EXPECT_NE(message.find("\n> XML is not valid\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\n> ERROR! Validation config fail"), std::string::npos) << message;
}

TEST(ConfFile, ValidateHandsTheToolItsSevenArguments) {
    ProgramFolder folder;
    const std::string tool = folder.Dir() + "tools/checker";
    // The first value is the exit code and the second the text that the stub prints. The stub also
    // records its arguments, which are compared below.
    pmtest::WriteStub(tool, {0, "checked\n", 0});
    PointModule(folder, "ConfigUpdater", "tools/checker");
    // Blanks, quotes and a command substitution stay part of the one argument.
    const fs::path marker = fs::current_path() / "pwned";
    const std::string file = CopyOf(kValidConf, folder.Outside("my \"odd\" $(touch pwned) `touch pwned` 'x'.conf"));
    std::string message;
    EXPECT_TRUE(TWulConfFile::Validate(file, message));
    EXPECT_EQ(message, "Configuration file is valid\n\"" + file + "\"\n \nDetails:\n> checked");
    auto runs = pmtest::StubRuns(tool);
    ASSERT_EQ(runs.size(), 1u);
    // The file name, with its blanks and quotes, has to arrive as a single element; if it were
    // split or unquoted on the way, the list would differ.
    EXPECT_EQ(runs[0].Arguments,
              (std::vector<std::string>{"--validate", "-xsd", folder.Schema(), "-xml", file, "-clog", "true"}));
    // A shell expanding either form of substitution in the name would have created this file in
    // the working folder.
    EXPECT_FALSE(fs::exists(marker));

    // The exit code alone decides the verdict. With no output the message stops after the file
    // name, without the Details part.
    pmtest::WriteStub(tool, {1, "", 0});
    EXPECT_FALSE(TWulConfFile::Validate(file, message));
    EXPECT_EQ(message, "Configuration file is not valid\n\"" + file + "\"");
}

TEST(ConfFile, ValidateChecksFileSchemaAndToolBeforeRunning) {
    ProgramFolder folder;
    const std::string file = CopyOf(kValidConf, folder.Outside("a.conf"));
    // Filled beforehand to show that Validate replaces the text and does not append to it.
    std::string message = "old";
    EXPECT_FALSE(TWulConfFile::Validate(folder.Outside("missing.conf"), message));
    EXPECT_EQ(message, "Configuration file validation error: file \"" + folder.Outside("missing.conf") + "\" not found");

    // A folder is no configuration file.
    EXPECT_FALSE(TWulConfFile::Validate(folder.Dir(), message));
    EXPECT_EQ(message, "Configuration file validation error: file \"" + folder.Dir() + "\" not found");

    const std::string tool = folder.Dir() + "checker";
    // A working tool is put in place so that the schema is the one thing missing, and so that the
    // stub's record can prove that nothing was started.
    pmtest::WriteStub(tool);
    PointModule(folder, "ConfigUpdater", "checker");
    fs::remove(folder.Schema());
    EXPECT_FALSE(TWulConfFile::Validate(file, message));
    EXPECT_EQ(message, "Configuration file validation error: xsd-scheme file \"" + folder.Schema() + "\" not found");
    EXPECT_TRUE(pmtest::StubRuns(tool).empty());

    // The schema is put back, otherwise its check would fail first and the missing tool would
    // never be reported.
    fs::copy_file(ORVEX_SOURCE_DIR "/config/schema/schema-userconf.xsd", folder.Schema());
    PointModule(folder, "ConfigUpdater", "absent-tool%exe%");
    EXPECT_FALSE(TWulConfFile::Validate(file, message));
    EXPECT_EQ(message,
              "Configuration file validation error: executable file \"" + folder.Dir() + "absent-tool\" not found");
}

TEST(ConfFile, ValidateWithAToolThatCannotRunIsNotValid) {
    ProgramFolder folder;
    const std::string file = CopyOf(kValidConf, folder.Outside("a.conf"));
    WriteAll(folder.Dir() + "notaprogram", "plain text");  // exists, but not executable
    PointModule(folder, "ConfigUpdater", "notaprogram");
    std::string message;
    EXPECT_FALSE(TWulConfFile::Validate(file, message));
    // The file passes the check for existence, so the failure comes from starting it. It reads
    // like a tool that exits with an error and prints nothing, not like the messages for missing
    // files.
    EXPECT_EQ(message, "Configuration file is not valid\n\"" + file + "\"");
}

TEST(ConfFile, EditWaitsForTheEditorAndReportsItsExitCode) {
    ProgramFolder folder;
    const std::string editor = folder.Dir() + "orvexconfigmanager";
    const std::string file = CopyOf(kValidConf, folder.Outside("a b.conf"));
    // The stub takes a moment to end, so an Edit that returned early would find no finished run
    // below.
    pmtest::WriteStub(editor, {0, "saved\nclosed\n", 1});
    std::string message;
    EXPECT_TRUE(TWulConfFile::Edit(file, message));
    EXPECT_EQ(pmtest::StubRunsDone(editor), 1u);  // it had ended when Edit returned
    EXPECT_EQ(message, "Editing configuration file is successful\n\"" + file +
                           "\"\n \nDetails:\n> saved\n> closed");
    auto runs = pmtest::StubRuns(editor);
    ASSERT_EQ(runs.size(), 1u);
    // The path contains a blank and must still arrive as the one and only argument.
    EXPECT_EQ(runs[0].Arguments, std::vector<std::string>{file});

    // Any output would be shown under Details as for validation; here there is none, so a non-zero
    // exit code yields the error headline and the file name alone.
    pmtest::WriteStub(editor, {3, "", 0});
    EXPECT_FALSE(TWulConfFile::Edit(file, message));
    EXPECT_EQ(message, "Error editing configuration file\n\"" + file + "\"");
}

TEST(ConfFile, EditNeedsTheFileAndTheEditor) {
    ProgramFolder folder;
    std::string message;
    // The editor is missing as well at this point, yet the message names the file: the file is
    // checked first.
    EXPECT_FALSE(TWulConfFile::Edit(folder.Outside("none.conf"), message));
    EXPECT_EQ(message, "Configuration file editing error: file \"" + folder.Outside("none.conf") + "\" not found");
    const std::string file = CopyOf(kValidConf, folder.Outside("a.conf"));
    // Now the file exists, so the check gets as far as the editor.
    EXPECT_FALSE(TWulConfFile::Edit(file, message));
    EXPECT_EQ(message, "Configuration file editing error: executable file \"" + folder.Dir() +
                           "orvexconfigmanager\" not found");
}

TEST(ConfFile, RunEditorStartsTheEditorInTheProgramFolderWithoutWaiting) {
    ProgramFolder folder;
    const std::string editor = folder.Dir() + "orvexconfigmanager";
    try {
        // Having no message argument, RunEditor reports a missing editor by throwing. The line
        // after it is reached if nothing was thrown.
        TWulConfFile::RunEditor();
        ADD_FAILURE() << "a missing editor was started";
    } catch (const wul::EWulConfFile& error) {
        EXPECT_STREQ(error.what(), ("Configuration File Manager \"" + editor + "\" not found").c_str());
    }

    pmtest::WriteStub(editor, {0, "", 5});
    const auto start = std::chrono::steady_clock::now();
    TWulConfFile::RunEditor();
    // The limit of 4 seconds lies below the 5 given to the stub, so a RunEditor that waited for
    // the editor's end would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // The editor runs on its own, so its record may appear some time after RunEditor has returned;
    // reading it at once could find nothing.
    ASSERT_TRUE(pmtest::WaitUntil([&] { return pmtest::StubRuns(editor).size() == 1; }));
    // One run begun and none finished shows that the editor was still open after RunEditor
    // returned.
    EXPECT_EQ(pmtest::StubRunsDone(editor), 0u);
    auto run = pmtest::StubRuns(editor).at(0);
    EXPECT_EQ(run.WorkingFolder, folder.DirNoSlash());
    // Unlike Edit, this start names no file.
    EXPECT_TRUE(run.Arguments.empty());
}

}  // namespace
