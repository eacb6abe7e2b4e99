#pragma once
// The runs of outside programs and services that keep the GUI alive while they wait: the
// Java settings tool "thresholds.jar" beside the program, report mail and the
// comparison-star query, behind the progress panel or with events running.
#include <cstdint>
#include <string>
#include <vector>

#include "uKezTools.h"

class QWidget;

// Runs the jar with the Java runtime ("java" found on the program path) in the jar's
// folder, and lets GUI events run until the runtime ends. EKezExceptionTools when there
// is no file at the path; EKezProcessStart when the runtime cannot be started.
void RunJavaJar(const std::string& jarPath);
// Shows the progress panel over the owner (none: the main window), runs "thresholds.jar"
// of the program folder and finishes the panel, also when the run fails; a failure then
// passes on.
void RunThresholdsTool(QWidget* owner);

// Sends one report by mail behind the progress panel over the owner. The first empty
// setting (host, port, sender, password, recipient, subject, in that order) raises
// EKezExceptionTools with its name, a line feed and "Value is not defined" before any
// connection; the mail's own failures pass on as EKezMailError. The panel is gone
// afterwards in every case.
void SendEmail(const std::string& host, const std::string& port, const std::string& from, const std::string& password,
               const std::string& whom, const std::string& subject, const std::vector<std::string>& lines,
               QWidget* owner);

// A mail whose steps move the progress panel: step × 100 / steps per cent, and the step's text.
class TSendMailProgress : public TSendMail {
public:
    void Progress(int step, int steps, const std::string& text) override;
};

// Comparison stars around (ra, de) within radius degrees down to the magnitude limit,
// through the task service's plug-in "seqcharts"; the number found, also the length of
// stars. A final status other than 0 raises its message; GUI events run every 100 ms
// while the task runs. The client library is unloaded afterwards in every case.
int32_t QueryVspStars(TCmpMarks& stars, double ra, double de, double radius, double limit);
