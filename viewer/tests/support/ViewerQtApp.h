#pragma once
// The one application object of a widget test program (offscreen, as CTest runs it): the
// viewer's own, so exceptions that leave event handlers reach its handler.
#include <QApplication>

#include "uKezApplication.h"

namespace viewertest {

inline QApplication* EnsureQtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    static int argc = 1;
    static char name[] = "viewer-test";
    static char* argv[] = {name, nullptr};
    return new TKezApplication(argc, argv);
}

}  // namespace viewertest
