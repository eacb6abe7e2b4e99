// scripts/demo on a clone with nothing built: it configures a Release build and asks for
// the programs it runs and nothing else, then says how to build the rest. The build is
// ninja's own plan (every command `ninja -t commands` lists for the targets the demo asks
// for, through a ninja that records them), so the test costs a configure, not a compile.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "SyntheticFrame.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::WriteAll;

namespace {

// The words of the demo's list `programs=(...)`, the one place that names them.
std::set<std::string> DemoPrograms() {
    const std::string demo = ReadAll(ORVEX_SOURCE_DIR "/scripts/demo");
    std::smatch m;
    if (!std::regex_search(demo, m, std::regex("\nprograms=\\(([^)]*)\\)"))) return {};
    std::istringstream words(m[1].str());
    std::set<std::string> names;
    for (std::string w; words >> w;) names.insert(w);
    return names;
}

}  // namespace

TEST(DemoBuild, AFreshCloneBuildsOnlyTheDemosProgramsInRelease) {
    const std::set<std::string> programs = DemoPrograms();
    ASSERT_GE(programs.size(), 5u);
    for (const char* p : {"samplesurvey", "mezlar", "quessel", "zembra", "orvexconfigcli"})
        EXPECT_EQ(programs.count(p), 1u) << p;

    orvextest::TempDir top;
    const std::string build = top.file("build"), tools = top.file("tools");
    fs::create_directories(tools);
    // Configure steps of cmake (its tools and trial compiles) reach the real ninja; the
    // build in the demo's folder is listed, not run.
    const std::string realNinja = [] {
        std::string path;
        FILE* pipe = ::popen("command -v ninja", "r");
        char line[4096] = {};
        if (pipe && std::fgets(line, sizeof line, pipe)) path = line;
        if (pipe) ::pclose(pipe);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        return path;
    }();
    ASSERT_FALSE(realNinja.empty());
    WriteAll(tools + "/ninja",
             "#!/bin/sh\n"
             "case \"$1\" in --version|-t|-C) exec " + ShellQuote(realNinja) + " \"$@\" ;; esac\n"
             "[ \"$PWD\" = " + ShellQuote(build) + " ] || exec " + ShellQuote(realNinja) + " \"$@\"\n"
             "echo \"$@\" >> " + ShellQuote(top.file("asked.txt")) + "\n"
             "targets=\n"
             "while [ $# -gt 0 ]; do\n"
             "  case $1 in -j) shift ;; -*) ;; *) targets=\"$targets $1\" ;; esac\n"
             "  shift\n"
             "done\n"
             "exec " + ShellQuote(realNinja) + " -t commands $targets > " + ShellQuote(top.file("plan.txt")) + "\n");
    fs::permissions(tools + "/ninja", fs::perms::owner_all);

    const int status = orvextest::RunTool(
        "cd " + ShellQuote(ORVEX_SOURCE_DIR) + " && PATH=" + ShellQuote(tools) + ":\"$PATH\" BUILD_DIR=" +
        ShellQuote(build) + " CCACHE_DIR=" + ShellQuote(top.file("ccache")) + " scripts/demo " +
        ShellQuote(top.file("demo")) + " > " + ShellQuote(top.file("stdout.txt")) + " 2> " +
        ShellQuote(top.file("stderr.txt")));
    const std::string said = ReadAll(top.file("stdout.txt")) + ReadAll(top.file("stderr.txt"));
    // Nothing was compiled, so the run itself stops at its first program.
    EXPECT_NE(status, 0) << said;

    const std::string cache = ReadAll(build + "/CMakeCache.txt");
    EXPECT_NE(cache.find("\nCMAKE_BUILD_TYPE:STRING=Release\n"), std::string::npos) << said;
    EXPECT_NE(cache.find("\nBUILD_TESTING:BOOL=OFF\n"), std::string::npos);

    // Every program linked is one of the demo's, and each of them is.
    std::set<std::string> linked;
    const std::string plan = ReadAll(top.file("plan.txt"));
    const std::regex link("-o bin/([A-Za-z0-9_]+)( |$)");
    for (auto it = std::sregex_iterator(plan.begin(), plan.end(), link); it != std::sregex_iterator(); ++it)
        linked.insert((*it)[1]);
    EXPECT_EQ(linked, programs) << ReadAll(top.file("asked.txt")) << plan;
    EXPECT_EQ(plan.find("peerlux"), std::string::npos);

    EXPECT_NE(said.find("scripts/setup builds the rest"), std::string::npos) << said;
}
