#pragma once
// Configuration files of the raw sources (user configurations "*.conf"): their folder,
// short and full names, the dialog that picks one, validation by the configuration
// command-line tool and editing in the configuration editor.
#include <string>
#include <vector>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class EWulConfFile : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulConfFile"; }
};

// Used through its class operations only. The folders and programs are those of the
// installed profile (WulProfile()); without one the operations throw EWulConfFile.
class TWulConfFile {
public:
    TWulConfFile() = delete;

    // ProductDir + "conf/".
    static std::string ConfDir();
    // The configuration command-line tool ("ConfigUpdater", default "orvexconfigcli").
    static std::string ConfigUpdaterPath();
    // The configuration editor ("ConfigManager", default "orvexconfigmanager").
    static std::string ConfigManagerPath();
    // ProductDir + "default/schema-userconf.xsd".
    static std::string SchemaPath();

    // Appends the full paths of the "*.conf" files directly in ConfDir; answers how many.
    static int ListFiles(std::vector<std::string>& list);
    // The open-file dialog "Select configuration file...".
    static bool SelectFile(std::string& fileName);

    // The name alone for a file directly in ConfDir, else the full path.
    static std::string ShortName(const std::string& fileName);
    // A bare name is taken from ConfDir; anything else is returned as it is.
    static std::string FullName(const std::string& fileName);

    // Runs the command-line tool on the file against the schema and waits; the answer
    // is the validity, the message says it with the tool's output as details.
    static bool Validate(const std::string& fileName, std::string& message);
    // Runs the editor on the file and waits; true when it ended with exit code 0.
    static bool Edit(const std::string& fileName, std::string& message);
    // Starts the editor without a file in the program folder and does not wait.
    // Throws EWulConfFile when the editor is missing or cannot be started.
    static void RunEditor();
};

}  // namespace wul
