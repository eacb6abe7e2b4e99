#pragma once
// The surroundings of a quesselgui test: a program folder holding a link to the built
// quessel, a home folder of its own and measurement files; the driver of modal dialogs
// is the viewer tests' own.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ModalDriver.h"
#include "TempDir.h"

namespace quesselguitest {

using viewertest::WhenModal;

// The one application object of a widget test program (offscreen, as CTest runs it).
inline QApplication* EnsureQtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "quesselgui-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// A program folder with "quessel" (a link to the built one, unless told otherwise), a
// home folder set as HOME, and a data folder.
struct Folders {
    orvextest::TempDir dir;
    std::string program, home, data;
    explicit Folders(bool withConverter = true) {
        const std::filesystem::path root = std::filesystem::canonical(dir.path());
        program = (root / "bin").string();
        home = (root / "home").string();
        data = (root / "data").string();
        for (const auto& f : {program, home, data}) std::filesystem::create_directories(f);
        if (withConverter)
            std::filesystem::create_symlink(ORVEX_BINARY_DIR "/bin/quessel", program + "/quessel");
        setenv("HOME", home.c_str(), 1);
    }
};

// Three positions of two satellites in the MEA format.
inline std::string MeaFile() {
    return "MEATEL 2000.0 UTC\n"
           "25544   140321 2105071200 0813496300 -0530000000 001 12.3\n"
           "25544   140321 2105171200 0813506300 -0530100000 001 12.4\n"
           "43013   140321 2106071200 0913496300 +1530000000 001 11.5\n";
}

}  // namespace quesselguitest
