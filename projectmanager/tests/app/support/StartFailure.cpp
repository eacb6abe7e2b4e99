// orvexprojectmanager whose main window fails once it is made, after the window read the
// profiles, logged what it had to and a setting was changed: the end of the program must
// still write the profiles and the log, and report the error.
#include <memory>

#include "Program.h"
#include "projectmanager/profile/uWulProfile.h"
#include "ufmMain.h"

int main(int argc, char** argv) {
    return RunProjectManager(argc, argv, []() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<wul::TfmMain>();
        wul::WulProfile()->SharedProfile().WriteString("./ServerAddress", "changed.example:8443");
        throw wul::EfmMain("The main window could not be shown");
    });
}
