#pragma once
// The runs of outside programs that keep the GUI alive while they wait: the Java settings
// tool "thresholds.jar" beside the program, behind the progress panel.
#include <string>

class QWidget;

// Runs the jar with the Java runtime ("java" found on the program path) in the jar's
// folder, and lets GUI events run until the runtime ends. EKezExceptionTools when there
// is no file at the path; EKezProcessStart when the runtime cannot be started.
void RunJavaJar(const std::string& jarPath);
// Shows the progress panel over the owner (none: the main window), runs "thresholds.jar"
// of the program folder and finishes the panel, also when the run fails; a failure then
// passes on.
void RunThresholdsTool(QWidget* owner);
