#include <atomic>

#include "projectmanager/files/uWulFilesUi.h"
#include "projectmanager/files/uWulTaskFile.h"

namespace wul {

namespace {

// Without windows there is nothing to choose from and nothing to edit in.
class TNoFilesUi : public TWulFilesUi {
public:
    bool OpenFile(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const std::string&, const std::string&, const std::string&, std::vector<std::string>&) override {
        return false;
    }
    void EditTaskFile(const std::string&, const std::string&) override {
        throw EWulTaskFile("The task file editor needs the program's windows");
    }
};

TNoFilesUi noFilesUi;
std::atomic<TWulFilesUi*> installed{nullptr};

}  // namespace

TWulFilesUi& WulFilesUi() {
    TWulFilesUi* ui = installed.load();
    return ui != nullptr ? *ui : noFilesUi;
}

void SetWulFilesUi(TWulFilesUi* ui) { installed.store(ui); }

}  // namespace wul
