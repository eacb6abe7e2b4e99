#pragma once
// Helpers for the tests that run the built quessel: task files, the run itself (with a
// chosen current folder), result files and other child processes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/io/ResultFile.h"

extern char** environ;

namespace quesseltest {

inline const std::string kQuessel = ORVEX_BINARY_DIR "/bin/quessel";

struct RunOutcome {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a program with these arguments (argv[0] = program) in folder `cwd` (the test's
// own folder when empty), capturing its standard output.
inline RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = "") {
    RunOutcome run;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // Standard error into a file of its own, read once the program has ended.
    char errName[] = "/tmp/quessel-stderr-XXXXXX";
    const int errFd = ::mkstemp(errName);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (errFd >= 0) {
            ::close(errFd);
            ::unlink(errName);
        }
        return run;
    }
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int st = 0;
    if (::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) run.exitCode = WEXITSTATUS(st);
    if (errFd >= 0) {
        ::lseek(errFd, 0, SEEK_SET);
        while ((n = ::read(errFd, buf, sizeof buf)) > 0) run.err.append(buf, static_cast<size_t>(n));
        ::close(errFd);
        ::unlink(errName);
    }
    return run;
}

inline std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

struct Seria {
    std::string path;
    std::string filtr = "R";
    std::string telescope = "SERTEL";
    std::string excludes;  // the task's text form, written only when not empty
};

// A conversion task in the layout the front ends write; `omit` names elements left out.
struct Task {
    std::string inputformat;
    std::string outputformat;
    std::string originator = "OBSY";
    std::string REFERENCE_FRAME = "ICRF";
    std::string path_in;
    std::string out_dir;
    std::string outputextension;
    std::string PARTICIPANT_1 = "TEL";
    std::string autoname = "true";
    std::string longname = "false";
    std::string autoTelescope = "true";
    std::string whatSave = "all";
    std::string interval = "30";
    std::string object = "-1";
    std::string toSeparateFile;
    std::string path_res;
    std::vector<Seria> paths;

    std::string Xml() const {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<quessels>\n";
        auto el = [&](const char* name, const std::string& v) {
            x += std::string("  <") + name + ">" + XmlEscape(v) + "</" + name + ">\n";
        };
        el("inputformat", inputformat);
        el("outputformat", outputformat);
        el("originator", originator);
        el("REFERENCE_FRAME", REFERENCE_FRAME);
        el("path_in", path_in);
        el("out_dir", out_dir);
        el("outputextension", outputextension);
        el("PARTICIPANT_1", PARTICIPANT_1);
        el("autoname", autoname);
        el("longname", longname);
        el("autoTelescope", autoTelescope);
        el("whatSave", whatSave);
        el("interval", interval);
        el("object", object);
        el("toSeparateFile", toSeparateFile);
        el("path_res", path_res);
        x += "  <paths>\n";
        for (const auto& s : paths) {
            x += "    <seria>\n      <path>" + XmlEscape(s.path) + "</path>\n      <filtr>" + XmlEscape(s.filtr) +
                 "</filtr>\n      <telescope>" + XmlEscape(s.telescope) + "</telescope>\n";
            if (!s.excludes.empty()) x += "      <excludes>" + XmlEscape(s.excludes) + "</excludes>\n";
            x += "    </seria>\n";
        }
        x += "  </paths>\n</quessels>\n";
        return x;
    }
};

// Writes the task as "task.xml" in the folder (its result path defaulting to
// "task.result" there), runs quessel on it in `cwd` and returns the result read back
// (and what it said on standard error into *err). Every run must end with exit code 0
// and a result file.
inline TFuncRes RunTask(const orvextest::TempDir& dir, Task task, const std::string& cwd = "",
                        std::string* err = nullptr) {
    if (task.path_res.empty()) task.path_res = dir.file("task.result");
    const std::string taskPath = dir.file("task.xml");
    std::filesystem::remove(task.path_res);
    orvextest::WriteAll(taskPath, task.Xml());
    const RunOutcome run = RunProgram(kQuessel, {taskPath}, cwd);
    if (err) *err = run.err;
    EXPECT_EQ(run.exitCode, 0);
    if (!std::filesystem::exists(task.path_res)) {
        ADD_FAILURE() << "no result file " << task.path_res;
        TFuncRes none;
        none.code = 12345;
        return none;
    }
    const auto all = vastrelUtils::lArrResXML(task.path_res);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? TFuncRes{} : all.back();
}

// Regular files under a folder, as paths relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace quesseltest
