/*
 * Turns command-line words into one operation on a schema and configuration files, and its outcome
 * into an exit code. The constructor fills the fields that process() later acts on, so the choice
 * of operation, the paths and the log setting are fixed before any work starts. An operation
 * signals trouble by throwing Failure, which process() turns into exit code 1. Progress lines pass
 * through _toLog, which prints them or holds them back in quietLog.
 */
#include "Program.h"

#include <cstdio>
#include <vector>

#include "OrvexConfigLib.h"

namespace {

// An operation's failure; its text follows "ERROR! ".
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes by length, so a null byte inside the text does not cut the line, and flushes so that each
// line is out before the next step begins.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

Program::Program(int argc, const char* const* argv) {
    // The order matters: _setup would wipe parsed values if it ran later, and the log check reads
    // the -clog text that parsing stores.
    _setup();
    _parseArguments(argc, argv);
    _checkIsWithConsoleLog();
}

void Program::_setup() {
    name = "Orvex Config CLI";
    version = "Version: 0.230724";
    schemaPath.clear();
    configPath.clear();
    defaultConfigPath.clear();
    consoleLogText.clear();
    // 0 stands for no operation chosen; _parseArguments sets 1 to 4, and the switch in process()
    // must use the same numbers.
    processType = 0;
    consoleLog = true;
}

void Program::_parseArguments(int argc, const char* const* argv) {
    // An argc of 1 means only the program name was given, which shows the help.
    if (argc == 1) {
        processType = 2;
        return;
    }
    // Words that match no flag are skipped. A later operation replaces an earlier one, so
    // "--validate --update" ends with processType 4.
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        if (a == "--version") processType = 1;
        else if (a == "--help") processType = 2;
        else if (a == "--validate") processType = 3;
        else if (a == "--update") processType = 4;
        else {
            std::string* target = nullptr;
            if (a == "-xsd") target = &schemaPath;
            else if (a == "-xml" || a == "-conf") target = &configPath;
            else if (a == "-dxml" || a == "-dconf") target = &defaultConfigPath;
            else if (a == "-clog") target = &consoleLogText;
            // The next word is taken as the value whatever it looks like: "-xml --help" sets
            // configPath to "--help" and shows no help. A flag in last place has no value and
            // leaves its field empty.
            if (target && i + 1 < argc) {
                *target = argv[i + 1] ? argv[i + 1] : "";
                ++i;
            }
        }
    }
}

void Program::_checkIsWithConsoleLog() {
    // Without a -clog value the default from _setup stays, which is to log.
    if (consoleLogText.empty()) return;
    consoleLog = consoleLogText == "true" || ParameterSimple::value2int(consoleLogText) != 0;
}

int Program::process() {
    try {
        switch (processType) {
            case 1: _process_version(); break;
            case 2: _process_help(); break;
            case 3: _process_validate(); break;
            case 4: _process_update(); break;
            // Reached when the arguments name no operation: "-xsd a.xsd" alone leaves processType
            // at 0.
            default: throw Failure("Uncknown process type");
        }
    } catch (const Failure& f) {
        // Logged before the quiet lines are written out, so the error comes last in them, after
        // the steps that led to it.
        _toLog(std::string("ERROR! ") + f.what());
        // Without the console log a failure still says why, on standard error.
        if (!consoleLog)
            for (const std::string& line : quietLog) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    return 0;
}

// Version and help use Print directly, because they are the requested output and must appear even
// with the console log off.
void Program::_process_version() {
    Print(name);
    Print(version);
}

void Program::_process_help() {
    static const char* const kLines[] = {
        "",
        "",
        "Process type:",
        " --version        - show version",
        " --help           - show help",
        " --validate       - validate config (xml) by shema (xsd)",
        " --update         - update config (xml) by shema (xsd)",
        "                    use default config",
        "",
        "Files path:",
        " -xsd             - path to XSD shema",
        " -xml or -conf    - path to XML config",
        " -dxml or -dconf  - path to default XML config",
        "                    (only update process type)",
        "",
        "Other variables:",
        " -clog            - use cout log? \"true\" or \"false\"",
        "",
        "Example:",
        "program --validate -xsd /path/to/xsd.xsd -xml /path/to/conf.xml -clog true",
        "",
    };
    Print(name);
    Print(version);
    for (const char* l : kLines) Print(l);
}

void Program::_process_validate() {
    _toLog("Start validate config...");
    // Paths are checked before the library is called, so a forgotten flag is reported by name.
    if (schemaPath.empty()) throw Failure("XSD path is empty");
    if (configPath.empty()) throw Failure("XML (config) path is empty");
    OrvexConfigLib::Log log;
    const int r = OrvexConfigLib::validateXML(log, schemaPath, configPath);
    // The library's lines are passed on before the result is judged, so the details come ahead of
    // the failure they explain.
    for (const auto& l : log) _toLog(l);
    if (r == 2) throw Failure("Validation config fail");
    _toLog("Config is OK");
}

void Program::_process_update() {
    _toLog("Start updating config...");
    if (schemaPath.empty()) throw Failure("XSD path is empty");
    if (configPath.empty()) throw Failure("XML (config) path is empty");
    if (defaultConfigPath.empty()) throw Failure("Default XML (config) path is empty");
    OrvexConfigLib::Log log;
    // configPath fills both of the last two arguments, which makes the update happen in place.
    const int r = OrvexConfigLib::updateXML(log, schemaPath, defaultConfigPath, configPath, configPath);
    for (const auto& l : log) _toLog(l);
    if (r == 2) throw Failure("Updation config fail");
    _toLog("Config is updated");
}

void Program::_toLog(const std::string& text) {
    if (consoleLog)
        Print(text);
    else
        quietLog.push_back(text);
}
