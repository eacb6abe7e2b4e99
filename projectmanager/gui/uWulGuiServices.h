#pragma once
// The windowed forms of the project manager's services: message boxes for the dialogs
// interface, and the file dialogs and task file editor for the file classes. The
// program installs both at its start.
#include <QStringList>

#include <string>
#include <vector>

#include "projectmanager/files/uWulFilesUi.h"
#include "projectmanager/sysutils/uWulDialogs.h"

namespace wul {

// Message boxes; a call from another thread is shown by the GUI thread while the caller
// waits. Every message is also written to the standard error.
class TWulQtDialogs : public TWulDialogs {
public:
    int Show(TWulDialogKind kind, const std::string& caption, const std::string& text,
             const std::vector<std::string>& buttons) override;
};

class TWulQtFilesUi : public TWulFilesUi {
public:
    bool OpenFile(const std::string& title, const std::string& filter, const std::string& folder,
                  std::string& fileName) override;
    bool OpenFiles(const std::string& title, const std::string& filter, const std::string& folder,
                   std::vector<std::string>& fileNames) override;
    void EditTaskFile(const std::string& fileName, const std::string& shortName) override;
};

// "Name (*.x)|*.x|All Files (*.*)|*.*" as the filter list of a Qt file dialog; "*.*"
// stands for every file.
QStringList QtFileFilters(const std::string& filter);

}  // namespace wul
