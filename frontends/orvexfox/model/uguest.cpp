/*
 * Turns the form's entries into an argument vector for the guest client, lists and kills the
 * children of a process, and gathers and merges the paths offered in drop-down lists.
 * PrepareGuestCommand checks the client file and the common entries, then passes the same vector
 * to the code for the chosen mode. A value is checked before it is added, so the first failure
 * throws and no half-built command reaches the caller. KillChildProcesses chains
 * ChildListingCommand, RunCommandCollect and ParseProcessIds. Nothing is kept between calls.
 */
#include "uguest.h"

#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "uKezStrConvert.h"

namespace {

namespace fs = std::filesystem;

// An empty folder stays empty, which keeps the joined path relative to the current directory;
// adding the slash would make it start at the root.
std::string WithSlash(const std::string& dir) {
    return (dir.empty() || dir.back() == '/') ? dir : dir + "/";
}

// A file in the sense of the checks: anything there but a folder.
bool FileThere(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link counts as what it points to and a dangling one as
    // absent.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderThere(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Require(bool ok, const char* message, TGuestField field) {
    if (!ok) throw EGuestEntryError(message, field);
}

void AddProcessArguments(const TGuestEntries& e, std::vector<std::string>& args) {
    args.push_back("process");
    Require(FileThere(e.PConfig), "Config file not found", TGuestField::PConfig);
    args.insert(args.end(), {"--config", e.PConfig});
    // This entry is optional: empty passes and leaves the option out, but a path that is given
    // must name a file.
    Require(e.PLctask.empty() || FileThere(e.PLctask), "Lctask file not found", TGuestField::PLctask);
    if (!e.PLctask.empty()) args.insert(args.end(), {"--lctask", e.PLctask});
    Require(!e.PSeriesRaw.empty(), "Enter path to series raw", TGuestField::PSeriesRaw);
    Require(FolderThere(e.PSeriesRaw), "Series raw folder not found", TGuestField::PSeriesRaw);
    args.insert(args.end(), {"--seriesraw", e.PSeriesRaw});
    Require(!e.PSeriesRes.empty(), "Enter path to series res", TGuestField::PSeriesRes);
    // The folder need not exist yet; it only has to be filled in and to differ, as text, from the
    // raw one.
    Require(e.PSeriesRes != e.PSeriesRaw, "For series res, enter a path different from series raw",
            TGuestField::PSeriesRes);
    args.insert(args.end(), {"--seriesres", e.PSeriesRes, "--formatres", e.PFormatRes});
}

void AddReceiveArguments(const TGuestEntries& e, std::vector<std::string>& args) {
    args.push_back("receive");
    Require(!e.RProjectId.empty(), "Enter project id", TGuestField::RProjectId);
    args.insert(args.end(), {"--projectid", e.RProjectId});
    Require(!e.RSeriesId.empty(), "Enter series id", TGuestField::RSeriesId);
    args.insert(args.end(), {"--seriesid", e.RSeriesId});
    Require(!e.RSeriesRes.empty(), "Enter path to series res", TGuestField::RSeriesRes);
    args.insert(args.end(), {"--seriesres", e.RSeriesRes, "--formatres", e.RFormatRes});
}

std::vector<std::string> FilesIn(const std::string& dir, const std::string& suffix, const std::string& skip) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw on file system errors: a folder that is absent or
    // unreadable gives an empty list, and an error midway ends the loop with what was found so
    // far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that one entry whose type cannot be read does not end the whole
        // listing; such an entry counts as no folder and stays in.
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name == skip) continue;
        // The length test comes first because the subtraction would wrap for a shorter name. For
        // "a.conf" and ".conf" the comparison starts at 6 - 5 = 1.
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        out.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting gives the lists a stable order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string GuestClientPath(const std::string& programDir) { return WithSlash(programDir) + "orvexguest"; }

std::string UpdaterPath(const std::string& programDir) { return WithSlash(programDir) + "orvexupdater"; }

TGuestCommand PrepareGuestCommand(const std::string& programDir, const TGuestEntries& e) {
    TGuestCommand command;
    command.Program = GuestClientPath(programDir);
    if (!FileThere(command.Program)) throw EGuestException("No orvexguest executable found:\n" + command.Program);
    command.WorkingDirectory = programDir;
    auto& args = command.Arguments;
    Require(!e.Address.empty(), "Enter orvex service address", TGuestField::None);
    args.insert(args.end(), {"--address", e.Address});
    Require(!e.Email.empty(), "Enter your email", TGuestField::Email);
    args.insert(args.end(), {"--authuser", e.Email});
    Require(!e.Password.empty(), "Enter your password", TGuestField::Password);
    args.insert(args.end(), {"--authpass", e.Password});
    // The common options stand before the mode word and the mode's own after it, as in: --address
    // A --authuser U --authpass P info --projectid 7.
    switch (e.Mode) {
        case TGuestMode::Process:
            AddProcessArguments(e, args);
            break;
        case TGuestMode::Receive:
            AddReceiveArguments(e, args);
            break;
        case TGuestMode::Info:
            args.push_back("info");
            Require(!e.IProjectId.empty(), "Enter project id", TGuestField::IProjectId);
            args.insert(args.end(), {"--projectid", e.IProjectId});
            break;
    }
    return command;
}

bool RunCommandCollect(const std::string& program, const std::vector<std::string>& args, std::string& output) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    QProcess process;
    process.start(QString::fromStdString(program), list);
    bool ok = process.waitForStarted(-1);
    if (ok) {
        // Gives the program end of file on its input, so one that reads there does not wait
        // forever.
        process.closeWriteChannel();
        // Waits without a time limit and blocks the calling thread. QProcess buffers the output
        // meanwhile, so a long one cannot fill the pipe and stall the program.
        process.waitForFinished(-1);
        ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    output += process.readAllStandardOutput().toStdString();
    return ok;
}

// The first element is the program and the rest are its arguments, which is how KillChildProcesses
// splits it. "h" drops the header line and "-o pid" leaves one number per line.
std::vector<std::string> ChildListingCommand(long long pid) {
    return {"/bin/bash", "-c", "ps h --ppid " + std::to_string(pid) + " -o pid"};
}

std::vector<long long> ParseProcessIds(const std::string& output) {
    std::vector<long long> ids;
    std::istringstream lines(TrimText(output));
    std::string line;
    while (std::getline(lines, line)) {
        int id = 0;
        // ps pads its numbers on the left, hence the trim: "  812\n 1044" gives 812 and 1044.
        if (TryStrToInt(TrimText(line), id)) ids.push_back(id);
    }
    return ids;
}

int KillChildProcesses(long long pid) {
    const std::vector<std::string> command = ChildListingCommand(pid);
    std::string output;
    // ps also exits with a non-zero status when it finds no children, so that case ends here with
    // 0 too.
    if (!RunCommandCollect(command.front(), {command.begin() + 1, command.end()}, output)) return 0;
    int signalled = 0;
    for (long long id : ParseProcessIds(output)) {
        // 0 and negative numbers would name process groups, even every process.
        if (id <= 0) continue;
        // A child that ended after the listing makes kill fail and is not counted. Only direct
        // children are listed, so grandchildren get no signal from here.
        if (::kill(static_cast<pid_t>(id), SIGKILL) == 0) ++signalled;
    }
    return signalled;
}

std::vector<std::string> ListConfigFiles(const std::string& programDir) {
    return FilesIn(WithSlash(programDir) + "orvex/conf", ".conf", "");
}

std::vector<std::string> ListLctaskFiles(const std::string& programDir) {
    return FilesIn(WithSlash(programDir) + "lctasks", "", ".gitkeep");
}

std::vector<std::string> MergePathItems(const std::vector<std::string>& items, const std::vector<std::string>& listed) {
    std::vector<std::string> out = items;
    for (const auto& path : listed) {
        if (std::find(out.begin(), out.end(), path) != out.end()) continue;
        // Inserting before the last item keeps that item in place: {x, last} merged with {a, b}
        // becomes {x, a, b, last}.
        out.insert(out.empty() ? out.end() : out.end() - 1, path);
    }
    // The last item is kept without a file check, so a list of one needs no filtering.
    if (out.size() > 1) {
        std::vector<std::string> kept;
        for (size_t i = 0; i + 1 < out.size(); ++i)
            if (FileThere(out[i])) kept.push_back(out[i]);
        kept.push_back(out.back());
        out = std::move(kept);
    }
    return out;
}
