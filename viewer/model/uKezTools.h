#pragma once
// Outside programs of the viewer: the path of a program from the shared profile
// ("/root/modulesPaths/<key>" beside the program), and the runs of the measurement program
// and the pack tool, which block until the program ends. Programs are started with an
// argument list, never through a shell, so arguments reach them unchanged. A program
// reports through the result file named in its task, never through its exit status.
// The Java settings tool, which keeps the GUI alive while it runs, is in uKezToolsGui.h.
#include <stdexcept>
#include <string>
#include <vector>

// Failures the viewer's runs of outside programs detect themselves.
class EKezExceptionTools : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system could not start a program (not executable, not a program at all).
class EKezProcessStart : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The full path of an outside program: the profile's value of the key (the default name
// when it is empty or cannot be read), its first "%exe%" removed, prefixed with the
// program folder, also when it begins with "/".
std::string GetModulePath(const std::string& key, const std::string& defaultName);

// Runs the measurement program with the task file and the mode ("peak", "marks",
// "tracks") in the program's own folder and returns when it has ended.
void RunMezlar(const std::string& taskFile, const std::string& mode);
// Runs the pack tool with the task file and returns when it has ended.
void RunZembra(const std::string& taskFile);

// Runs a program in a folder and waits for its end. EKezExceptionTools ("File not found",
// a line feed and the path) when there is no file at the path: nothing is started then.
void RunProgramAndWait(const std::string& path, const std::vector<std::string>& arguments);
// "File not found", a line feed and the path, when there is no file at the path.
void CheckProgramFile(const std::string& path);

// Starts a program in a folder without waiting for it; false when it could not start.
bool StartProgram(const std::string& path, const std::string& folder, const std::vector<std::string>& arguments);

// Called by the survey manager for each series added to the survey: nothing to do.
void OnSeriesAdded(const std::string& seriesFolder);
