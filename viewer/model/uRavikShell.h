#pragma once
// The viewer's shell over the task-service client library: loading it by name, the
// connection, and a task of a plug-in from its ident to its output block. The library is
// process-wide state; the viewer loads it for one query and unloads it afterwards.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Loads the client library (empty path: "ravikclient.lib" in the program folder) and
// binds its six functions; 0, or 100 (exception), 101 (file missing), 102 (load failed).
int32_t ShellLoad(const std::string& libraryPath = std::string());
// The library's Connect: its code, 102 when no library is loaded, 103 when the library
// lacks the function.
int32_t ShellConnect();
// The library's Disconnect, with the same codes.
int32_t ShellDisconnect();
// Unloads the library; 0, or 100 on an exception.
int32_t ShellUnload();
// Whether a client library is loaded.
bool ShellLoaded();

namespace uravikshell {

// Task states that are not final.
constexpr int32_t kStatusQueued = 1;
constexpr int32_t kStatusRunning = 2;
// The input block could not be written; the output block could not be read.
constexpr int32_t kStatusInputFailed = 110;
constexpr int32_t kStatusOutputFailed = 111;

// One task of a plug-in. A descendant gives the input block and reads the output block;
// Start takes an ident, queues the task and asks its status once.
class TTask {
public:
    explicit TTask(std::string plugin);
    virtual ~TTask() = default;
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

    // Whether the task has ended (any status but queued and running); asks the service
    // while it has not. With status 0 the output block is read (status 111 when that fails).
    bool Check();

    int32_t Status = kStatusQueued;
    std::string TaskIdent;
    int32_t ItemCount = 0;

protected:
    // The constructor's steps after the descendant has stored its input.
    void Start();
    // The input block; an exception gives status 110.
    virtual std::string WriteInput() = 0;
    // Reads the output block's items; an exception gives status 111.
    virtual void ReadOutput(const std::string& block) = 0;

    std::string plugin_;

private:
    void AskStatus();
};

// The lines of a block as (name, value) pairs, in order; std::runtime_error for a line
// without "=".
std::vector<std::pair<std::string, std::string>> ParseBlock(const std::string& block);
// A number of a block: "." decimals, "NaN" for a missing one; std::runtime_error otherwise.
double BlockNumber(const std::string& text);
std::string BlockNumberText(double value);

}  // namespace uravikshell
