#pragma once
// The one application object of a widget test program (offscreen, as CTest runs it).
#include <QApplication>

namespace viewertest {

inline QApplication* EnsureQtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "viewer-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

}  // namespace viewertest
