#pragma once
// Starting other programs, waiting for them with a time limit, testing and stopping them.
// Programs are started with an argument vector through the executable search path, never
// through a shell. Time limits are seconds: negative waits without limit, 0 does not wait,
// N > 0 polls once a second N times and then kills the program.
#include <string>
#include <vector>

namespace vastrelUtils {

// Wraps each word of the command line that RunEXE logs.
inline const std::string quotes = "'";

// Starts a program (a ".jar" module through "java" with the Java option first) and waits
// as the time limit says. Returns the process identifier; -1000 when the program file
// does not exist, -1 when the start fails (status then holds the error number). With a
// negative limit, status holds the raw wait status.
int RunEXE(const std::vector<std::string>& params, const std::string& program, int timeLimit,
           const std::string& logPath, const std::string& logPath2, bool& timedOut, const std::string& javaOption,
           int& status);
int RunEXE(const std::string& param, const std::string& program, int timeLimit, const std::string& logPath,
           const std::string& logPath2, bool& timedOut, const std::string& javaOption, int& status);

// Starts the program with the parameters and waits as the time limit says. pid is -1 when
// the start failed (status holds the error number). The second log, when given, lists
// every start with its identifier (-1 for a failed one).
void CreateProcessLin(const std::string& program, const std::string& logPath, const std::string& logPath2,
                      const std::vector<std::string>& params, int timeLimit, int& pid, int& status, bool& timedOut);

// True for a time-out, a failed wait, a non-zero wait status or an identifier of 0 or below.
bool waitproc_lin(int pid, int timeLimit);
bool waitproc(int pid, int timeLimit);

// True while the process exists; a finished child of ours is reaped first.
bool isrunning(int pid);

// Sends SIGKILL: 0 when sent, -1 otherwise (always -1 for an identifier of 0 or below).
int KillProcess(int pid);

// Pauses the calling program; resumes after interrupting signals until the time is up.
void sleep(int milliseconds);

// Replaces the running program by the program file (no search path) with the argument
// vector, which ends in a null entry. Returns only when that fails.
void RestartSelvort(const std::string& program, const std::string& logPath, char* const argv[]);

}  // namespace vastrelUtils
