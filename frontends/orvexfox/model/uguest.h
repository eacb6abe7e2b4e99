#pragma once
// What the guest front end does without widgets: the checks of the form's entries and
// the guest client's command line, the listing and ending of the client's child
// processes, and the lists of configuration and light-curve task files.
#include <stdexcept>
#include <string>
#include <vector>

class EGuestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The form's entries, one per field (the texts as entered).
enum class TGuestMode { Process, Receive, Info };

enum class TGuestField {
    None,
    Email,
    Password,
    PConfig,
    PLctask,
    PSeriesRaw,
    PSeriesRes,
    RProjectId,
    RSeriesId,
    RSeriesRes,
    IProjectId,
};

struct TGuestEntries {
    std::string Address;
    std::string Email;
    std::string Password;
    TGuestMode Mode = TGuestMode::Process;
    std::string PConfig, PLctask, PSeriesRaw, PSeriesRes, PFormatRes = "origin";
    std::string RProjectId, RSeriesId, RSeriesRes, RFormatRes = "origin";
    std::string IProjectId;
};

// A faulty entry: the message to show and the field that holds it (None for the address).
class EGuestEntryError : public EGuestException {
public:
    EGuestEntryError(const std::string& message, TGuestField field) : EGuestException(message), Field(field) {}
    TGuestField Field;
};

struct TGuestCommand {
    std::string Program;           // the client's path
    std::string WorkingDirectory;  // the program folder
    std::vector<std::string> Arguments;
};

// Paths of the outside programs in the program folder.
std::string GuestClientPath(const std::string& programDir);
std::string UpdaterPath(const std::string& programDir);

// The client's command line. Throws EGuestException when the client file does not exist,
// EGuestEntryError for the first entry of the mode that fails its check. Every value is
// one argument, unchanged.
TGuestCommand PrepareGuestCommand(const std::string& programDir, const TGuestEntries& entries);

// Runs a program (argument vector, no shell of ours) and collects its standard output.
// True when it started, exited normally and with status 0; what was read is kept also
// on failure.
bool RunCommandCollect(const std::string& program, const std::vector<std::string>& args, std::string& output);

// The command that lists the children of a process, built from its number alone.
std::vector<std::string> ChildListingCommand(long long pid);
// The process ids in the listing's output: every trimmed line that reads as an integer.
std::vector<long long> ParseProcessIds(const std::string& output);
// Sends signal 9 to every child process of pid (positive ids only) and returns how many
// it signalled; a failing listing signals none.
int KillChildProcesses(long long pid);

// Files for the drop-down lists, sorted by name, sub-folders not searched:
// "orvex/conf/*.conf", and every file of "lctasks" except ".gitkeep".
std::vector<std::string> ListConfigFiles(const std::string& programDir);
std::vector<std::string> ListLctaskFiles(const std::string& programDir);
// The merge of a drop-down list: each listed path the items lack goes in just before the
// last item; then every item before the last that names no existing file goes out. The
// last item stays last.
std::vector<std::string> MergePathItems(const std::vector<std::string>& items, const std::vector<std::string>& listed);
