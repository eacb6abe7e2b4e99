/*
 * Each run spawns a child, drains a pipe tied to its standard output until end of file, then reaps
 * it for the exit code. The two helpers build on that call: the Python one turns a nonzero exit
 * into an exception, the xmllint one uses the output alone.
 */
#pragma once
// Runs a program with an argument list (no shell) and collects its standard output.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace pmtest {

struct ProcessResult {
    int exitCode = -1;
    std::string output;
};

// args[0] must be a path, since posix_spawn does not search PATH. Standard error is not captured
// and goes where the test's own goes.
inline ProcessResult RunProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    // The parent's write end is closed by now; left open, it would keep the read loop from ever
    // seeing end of file.
    ProcessResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    // Waiting comes after the drain because a child that fills the pipe blocks until somebody
    // reads it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and yields -1, so a comparison with 0 still
    // counts it as failed.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs one of the Python helpers beside the tests with Debian's interpreter.
inline std::string RunPythonHelper(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/python3", std::string(ORVEX_SOURCE_DIR) + "/projectmanager/tests/support/" + script};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(all);
    if (r.exitCode != 0) throw std::runtime_error(script + " failed with exit code " + std::to_string(r.exitCode));
    return r.output;
}

// The string value of an XPath expression over a file, as xmllint reads it.
inline std::string XmlLintString(const std::string& file, const std::string& xpath) {
    std::string out = RunProcess({"/usr/bin/xmllint", "--xpath", "string(" + xpath + ")", file}).output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace pmtest
