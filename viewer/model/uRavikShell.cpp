/*
 * Loads the task-service client library at run time and runs tasks through it. ShellLoad fills one
 * table of function pointers that the other Shell functions and the tasks share, so it has to
 * succeed before a task can start. A task's Start gets an ident, queues the input block and asks
 * for the status once; the caller then repeats Check until it returns true. When the status
 * becomes 0, the output block goes to ReadOutput. Errors of the library are passed on as numbers,
 * in a return value or in Status, while ParseBlock and the number functions throw.
 */
#include "uRavikShell.h"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "uKezProfile.h"
#include "uRavikClient.h"
#include "vastrel/files/Paths.h"

namespace {

// These codes lie in the client library range 100-199, so RavikStatusMessage words them as a load
// error.
constexpr int32_t kShellException = 100;
constexpr int32_t kShellFileMissing = 101;
constexpr int32_t kShellNotLoaded = 102;
constexpr int32_t kShellNoFunction = 103;

struct TClient {
    void* handle = nullptr;
    TRavikConnect Connect = nullptr;
    TRavikDisconnect Disconnect = nullptr;
    TRavikGetTaskIdentExtent GetTaskIdentExtent = nullptr;
    TRavikGetTaskIdent GetTaskIdent = nullptr;
    TRavikPutTaskToQueue PutTaskToQueue = nullptr;
    TRavikEnqTaskStatus EnqTaskStatus = nullptr;
};

TClient& Client() {
    static TClient client;
    return client;
}

template <class F>
F Bind(void* handle, const char* name) {
    // A name the library does not export gives null, so the callers test a pointer before they
    // call through it.
    return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

int32_t ShellLoad(const std::string& libraryPath) {
    try {
        const std::string path = libraryPath.empty()
                                     ? (KezProfile ? KezProfile->GetAppDir() : std::string()) + "ravikclient.lib"
                                     : libraryPath;
        // Tested before the unload: a wrong path leaves the library now loaded in place, whereas a
        // failing dlopen leaves none.
        if (!vastrelUtils::FileExists(path)) return kShellFileMissing;
        ShellUnload();
        // A path with a slash: dlopen takes the file itself, never one found on a search path.
        const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
        // RTLD_NOW resolves the library's symbols here, so a missing one fails the load and not a
        // later call.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return kShellNotLoaded;
        TClient& c = Client();
        c.handle = handle;
        c.Connect = Bind<TRavikConnect>(handle, "Connect");
        c.Disconnect = Bind<TRavikDisconnect>(handle, "Disconnect");
        c.GetTaskIdentExtent = Bind<TRavikGetTaskIdentExtent>(handle, "GetTaskIdentExtent");
        c.GetTaskIdent = Bind<TRavikGetTaskIdent>(handle, "GetTaskIdent");
        c.PutTaskToQueue = Bind<TRavikPutTaskToQueue>(handle, "PutTaskToQueue");
        c.EnqTaskStatus = Bind<TRavikEnqTaskStatus>(handle, "EnqTaskStatus");
        return 0;
    } catch (...) {
        return kShellException;
    }
}

bool ShellLoaded() { return Client().handle != nullptr; }

int32_t ShellConnect() {
    const TClient& c = Client();
    if (!c.handle) return kShellNotLoaded;
    if (!c.Connect) return kShellNoFunction;
    return c.Connect();
}

int32_t ShellDisconnect() {
    const TClient& c = Client();
    if (!c.handle) return kShellNotLoaded;
    if (!c.Disconnect) return kShellNoFunction;
    return c.Disconnect();
}

int32_t ShellUnload() {
    try {
        TClient& c = Client();
        if (c.handle) dlclose(c.handle);
        // The function pointers lead into the closed library, so they are cleared along with the
        // handle.
        c = TClient{};
        return 0;
    } catch (...) {
        return kShellException;
    }
}

namespace uravikshell {

TTask::TTask(std::string plugin) : plugin_(std::move(plugin)) {}

void TTask::Start() {
    const TClient& c = Client();
    if (!c.handle) {
        Status = kShellNotLoaded;
        return;
    }
    if (!c.GetTaskIdentExtent || !c.GetTaskIdent || !c.PutTaskToQueue || !c.EnqTaskStatus) {
        Status = kShellNoFunction;
        return;
    }
    int32_t extent = 0;
    if (const int32_t code = c.GetTaskIdentExtent(plugin_.c_str(), &extent); code != 0) {
        Status = code;
        return;
    }
    // The extent comes from the library and sizes the buffer below, so only 1 to 4096 is accepted.
    if (extent <= 0 || extent > 4096) {
        Status = kShellException;
        return;
    }
    std::string ident(static_cast<std::size_t>(extent), '\0');
    if (const int32_t code = c.GetTaskIdent(plugin_.c_str(), ident.data(), extent); code != 0) {
        Status = code;
        return;
    }
    ident.resize(ident.find('\0'));
    TaskIdent = ident;
    std::string input;
    try {
        input = WriteInput();
    } catch (...) {
        Status = kStatusInputFailed;
        return;
    }
    if (const int32_t code = c.PutTaskToQueue(TaskIdent.c_str(), input.c_str()); code != 0) {
        Status = code;
        return;
    }
    Status = kStatusQueued;
    AskStatus();
}

void TTask::AskStatus() {
    const TClient& c = Client();
    if (!c.handle || !c.EnqTaskStatus) {
        Status = c.handle ? kShellNoFunction : kShellNotLoaded;
        return;
    }
    int32_t status = kStatusQueued, needed = 0;
    std::string output(4096, '\0');
    int32_t code = c.EnqTaskStatus(TaskIdent.c_str(), &status, output.data(), static_cast<int32_t>(output.size()),
                                   &needed);
    // The first call had room for 4096 bytes. A done task with a block of, say, 5000 sets needed
    // to 5000 and copies nothing, so it is asked again with that room.
    if (code == 0 && status == 0 && needed > static_cast<int32_t>(output.size())) {
        output.assign(static_cast<std::size_t>(needed), '\0');
        code = c.EnqTaskStatus(TaskIdent.c_str(), &status, output.data(), needed, &needed);
    }
    if (code != 0) {
        Status = code;
        return;
    }
    Status = status;
    if (Status != 0) return;
    try {
        // Still too large after the second call, or no size at all, means there is no block to
        // read.
        if (needed <= 0 || needed > static_cast<int32_t>(output.size())) throw std::runtime_error("no output block");
        output.resize(output.find('\0'));
        ReadOutput(output);
    } catch (...) {
        Status = kStatusOutputFailed;
    }
}

// True means ended, with an error as well as with success; an ended task is not asked about again.
bool TTask::Check() {
    if (Status == kStatusQueued || Status == kStatusRunning) AskStatus();
    return Status != kStatusQueued && Status != kStatusRunning;
}

std::vector<std::pair<std::string, std::string>> ParseBlock(const std::string& block) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t eol = block.find('\n', start);
        if (eol == std::string::npos) eol = block.size();
        std::string line = block.substr(start, eol - start);
        start = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Only the first "=" splits, so "Label=a=b" gives the value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) throw std::runtime_error("block line without \"=\": " + line);
        out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

double BlockNumber(const std::string& text) {
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, value);
    // from_chars ignores the locale and stops at the first character that does not fit, so the end
    // is checked: "12.5x" is refused, not read as 12.5.
    if (text.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(value))
        throw std::runtime_error("not a number: \"" + text + "\"");
    return value;
}

std::string BlockNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (!std::isfinite(value)) throw std::runtime_error("an infinite number");
    char buf[64];
    // Gives the shortest text that reads back as the same double, with "." in any locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace uravikshell
