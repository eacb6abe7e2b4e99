#pragma once
// The command-line tool: validates a user configuration against the schema, or updates
// it in place onto the service's default configuration.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class Program {
public:
    Program(int argc, const char* const* argv);
    // Runs the chosen operation; the exit code (0 success, 1 failure).
    int process();

private:
    std::string name;
    std::string version;
    std::string schemaPath;
    std::string configPath;
    std::string defaultConfigPath;
    std::string consoleLogText;
    int32_t processType = 0;
    bool consoleLog = true;
    // The lines the console log would have shown, kept for a failure to say why.
    std::vector<std::string> quietLog;

    void _setup();
    void _parseArguments(int argc, const char* const* argv);
    void _checkIsWithConsoleLog();
    void _process_version();
    void _process_help();
    void _process_validate();
    void _process_update();
    void _toLog(const std::string& text);
};
