/*
 * Finds, names, validates and edits the configuration files in the product's conf/ folder. The
 * paths come from the installed profile, and without one these calls throw EWulConfFile. Validate
 * and Edit check that the files they need exist, run an external program to its end and judge by
 * its exit code. They report through a message that is also filled on success.
 */
#include <algorithm>
#include <filesystem>

#include "FilesCommon.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulFilesUi.h"
#include "projectmanager/files/uWulPrograms.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

TWulProfile& Profile() { return files::Profile<EWulConfFile>(); }

const char* const Filter = "Configuration Files (*.conf)|*.conf|All Files (*.*)|*.*";

}  // namespace

std::string TWulConfFile::ConfDir() { return Profile().ProductDir() + "conf/"; }

std::string TWulConfFile::ConfigUpdaterPath() { return Profile().ModulePath("ConfigUpdater", "orvexconfigcli%exe%"); }

std::string TWulConfFile::ConfigManagerPath() {
    return Profile().ModulePath("ConfigManager", "orvexconfigmanager%exe%");
}

std::string TWulConfFile::SchemaPath() { return Profile().ProductDir() + "default/schema-userconf.xsd"; }

// Appends to the list and keeps what it already holds; the result counts just the files found now.
// A folder that can't be read gives 0 instead of an exception.
int TWulConfFile::ListFiles(std::vector<std::string>& list) {
    std::vector<std::string> found;
    std::error_code ec;
    // The error code form of increment ends the loop on a failure, and the files found until then
    // are still returned.
    for (fs::directory_iterator it(ConfDir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The extension is compared with case, so "a.CONF" is passed over, as is a folder named
        // "a.conf".
        if (it->path().extension() == ".conf" && it->is_regular_file(typeError)) found.push_back(it->path().string());
    }
    list.insert(list.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

bool TWulConfFile::SelectFile(std::string& fileName) {
    // The name serves both ways: its folder, if it exists, is where the dialog starts, and the
    // dialog gets the same string for the choice.
    return WulFilesUi().OpenFile("Select configuration file...", Filter, files::StartFolder(fileName, ConfDir()),
                                 fileName);
}

std::string TWulConfFile::ShortName(const std::string& fileName) { return files::ShortNameIn(ConfDir(), fileName); }

std::string TWulConfFile::FullName(const std::string& fileName) { return files::FullNameIn(ConfDir(), fileName); }

// The file, the schema and the tool are checked in this order, and the message names the first one
// missing.
bool TWulConfFile::Validate(const std::string& fileName, std::string& message) {
    message.clear();
    if (!files::FileExists(fileName)) {
        message = "Configuration file validation error: file " + files::Quoted(fileName) + " not found";
        return false;
    }
    const std::string schema = SchemaPath();
    if (!files::FileExists(schema)) {
        message = "Configuration file validation error: xsd-scheme file " + files::Quoted(schema) + " not found";
        return false;
    }
    const std::string tool = ConfigUpdaterPath();
    if (!files::FileExists(tool)) {
        message = "Configuration file validation error: executable file " + files::Quoted(tool) + " not found";
        return false;
    }
    // Blocks until the tool ends, with no time limit.
    TWulProgramRun run =
        RunProgramAndWait(tool, {"--validate", "-xsd", schema, "-xml", fileName, "-clog", "true"});
    // A tool that didn't start or crashed counts as not valid, just like an exit code other than
    // 0.
    const bool valid = run.Started && run.ExitCode == 0;
    message = std::string(valid ? "Configuration file is valid" : "Configuration file is not valid") + "\n" +
              files::Quoted(fileName) + DetailsText(run.Output);
    return valid;
}

bool TWulConfFile::Edit(const std::string& fileName, std::string& message) {
    message.clear();
    if (!files::FileExists(fileName)) {
        message = "Configuration file editing error: file " + files::Quoted(fileName) + " not found";
        return false;
    }
    const std::string editor = ConfigManagerPath();
    if (!files::FileExists(editor)) {
        message = "Configuration file editing error: executable file " + files::Quoted(editor) + " not found";
        return false;
    }
    // Waits until the editor program ends, so the caller stands still while the user is editing.
    TWulProgramRun run = RunProgramAndWait(editor, {fileName});
    const bool done = run.Started && run.ExitCode == 0;
    message = std::string(done ? "Editing configuration file is successful" : "Error editing configuration file") +
              "\n" + files::Quoted(fileName) + DetailsText(run.Output);
    return done;
}

// Passes no file to the program, unlike Edit.
void TWulConfFile::RunEditor() {
    StartInProgramFolder<EWulConfFile>("Configuration File Manager", ConfigManagerPath(), {});
}

}  // namespace wul
