#pragma once
// Starting another program from a desktop front end (the conversion program quessel, a
// Java tool), with a log line of each start.
#include <string>
#include <vector>

// Starts the program with the arguments as they are (no shell). A program path ending
// exactly in ".jar" runs through the Java path with "-jar" and the path first. Nothing
// happens when no file is at the program path or the start fails. With `wait` the call
// returns when the program has ended; without, the program runs on by itself. A start
// is logged as "running <program> PID=<id>" when the log path's folder exists, and as
// "<program> PID=<tab><id>" in a second log when one is given.
void RunProgram(const std::vector<std::string>& arguments, const std::string& programPath,
                const std::string& javaPath, bool wait, const std::string& logPath, const std::string& logPath2);

// Appends "<date> <time> <message>" (2021-03-04 12:34:56.789, local time) to the log
// when its folder is given and exists; sets the process-wide point formats. Never fails
// towards the caller.
void WriteLogLine(const std::string& logPath, const std::string& message);
