#pragma once
// Photometry task files of a project: their folder "lctasks" beside the programs, short
// and full names, the dialogs that pick them, the check of their required elements and
// the built-in editor.
#include <string>
#include <vector>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class EWulTaskFile : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulTaskFile"; }
};

// An XML text that the parser refused; the message is the parser's, with its line.
class EXmlReadError : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EXmlReadError"; }
};

// Used through its class operations only, on the installed profile's folders.
class TWulTaskFile {
public:
    TWulTaskFile() = delete;

    // ProgramDir + "lctasks/".
    static std::string TaskDir();
    // The elements a task file must have once each, as paths from its root element.
    static const std::vector<std::string>& RequiredNodes();

    // The open-file dialog "Select task files..." (several files, appended to the list).
    static bool SelectFiles(std::vector<std::string>& list);
    // The open-file dialog "Select task file...".
    static bool SelectFile(std::string& fileName);

    // As for configuration files, with TaskDir.
    static std::string ShortName(const std::string& fileName);
    static std::string FullName(const std::string& fileName);

    // Checks that the file is XML with each required element exactly once.
    static bool Validate(const std::string& fileName, std::string& message);
    // Opens the file in the task file editor; the message holds an error, if any.
    static bool Edit(const std::string& fileName, std::string& message);
};

}  // namespace wul
