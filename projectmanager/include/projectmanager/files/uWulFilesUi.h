#pragma once
// The file dialogs and the task file editor are windows; the plain file classes reach
// them through this interface, which the windowed program installs.
#include <string>
#include <vector>

namespace wul {

class TWulFilesUi {
public:
    virtual ~TWulFilesUi() = default;
    // An open-file dialog for one existing file. filter: "Name (*.x)|*.x|Other|*.y".
    // On OK the chosen full path replaces fileName and the answer is true.
    virtual bool OpenFile(const std::string& title, const std::string& filter, const std::string& folder,
                          std::string& fileName) = 0;
    // As OpenFile for one or more existing files, whose full paths are appended.
    virtual bool OpenFiles(const std::string& title, const std::string& filter, const std::string& folder,
                           std::vector<std::string>& fileNames) = 0;
    // Shows the task file editor modally and saves the text when the user wants it.
    // Errors are thrown.
    virtual void EditTaskFile(const std::string& fileName, const std::string& shortName) = 0;
};

// The installed interface; until one is installed the dialogs answer false and the
// editor throws EWulTaskFile.
TWulFilesUi& WulFilesUi();
// Installs the interface (not owned); nullptr restores the default.
void SetWulFilesUi(TWulFilesUi* ui);

}  // namespace wul
