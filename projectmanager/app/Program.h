#pragma once
// The start and end of orvexprojectmanager: one copy per user, the log and the profile
// of the run, the main window, and the profiles and log written however the run ends.
#include <QWidget>

#include <functional>
#include <memory>

// Makes the main window once the log and the profile exist.
using TMainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Runs the program; answers its exit code. An error while the log, the profile or the
// main window are made or the window runs ends the program with its message on the
// standard error and exit code 1.
int RunProjectManager(int argc, char** argv, const TMainWindowFactory& createMainWindow);

// The program's main window, TfmMain.
std::unique_ptr<QWidget> CreateMainWindow();
