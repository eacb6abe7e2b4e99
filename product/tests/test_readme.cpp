// The worked examples of the README and of the pages in docs/, run as written: each block
// of shell commands marked "<!-- example NAME -->" runs with bash from a folder that stands
// for the top folder of a clone (its "build" is this build), and what it prints must be
// the block marked "<!-- example NAME: output -->".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::ShellQuote;

namespace {

struct Example {
    std::string page;  // the file it is written in, from the top folder
    std::string script;
    std::string output;
    bool hasOutput = false;
};

// The README and the pages of docs/, from the top folder.
std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(fs::path(ORVEX_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    pages.insert(pages.begin(), "README.md");
    return pages;
}

// Adds the marked blocks of one page to `examples`, by name; a name that another page
// has already used is reported, since one of the two would go unchecked.
void AddExamples(const std::string& page, const std::string& text, std::map<std::string, Example>& examples) {
    std::istringstream in(text);
    std::string line;
    std::string name;
    bool output = false;
    std::string* block = nullptr;
    while (std::getline(in, line)) {
        if (block) {
            if (line.rfind("```", 0) == 0) {
                block = nullptr;
                continue;
            }
            *block += line + "\n";
            continue;
        }
        const std::string open = "<!-- example ", close = " -->";
        if (line.rfind(open, 0) == 0 && line.size() > open.size() + close.size() &&
            line.compare(line.size() - close.size(), close.size(), close) == 0) {
            name = line.substr(open.size(), line.size() - open.size() - close.size());
            output = name.size() > 8 && name.compare(name.size() - 8, 8, ": output") == 0;
            if (output) name.resize(name.size() - 8);
            continue;
        }
        if (!name.empty() && line.rfind("```", 0) == 0) {
            Example& e = examples[name];
            if (e.page.empty()) e.page = page;
            EXPECT_EQ(e.page, page) << "example " << name << " is in two pages";
            block = output ? &e.output : &e.script;
            if (output) e.hasOutput = true;
            name.clear();
        }
    }
}

std::map<std::string, Example> Examples() {
    std::map<std::string, Example> examples;
    for (const std::string& page : Pages()) AddExamples(page, ReadAll(ORVEX_SOURCE_DIR "/" + page), examples);
    return examples;
}

// The names of the tests this build runs (ctest's files of every folder).
std::set<std::string> BuildTests() {
    std::set<std::string> names;
    const std::regex added("add_test\\(\\[=\\[([^\\]]+)\\]=\\]");
    for (const auto& entry : fs::recursive_directory_iterator(ORVEX_BINARY_DIR)) {
        if (entry.path().filename() != "CTestTestfile.cmake") continue;
        const std::string text = ReadAll(entry.path().string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), added); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
    }
    return names;
}

}  // namespace

// Every block of shell commands in the pages is run somewhere, so that no page drifts from
// the programs: it is an example this file runs, or the line before it names the tests
// that run it ("<!-- run by NAME, ... -->", .ci/run for CI's own commands), or says why it
// cannot run here ("<!-- not run: why -->").
TEST(Readme, EveryCommandBlockIsRunOrSaysWhy) {
    const std::set<std::string> tests = BuildTests();
    ASSERT_EQ(tests.count("product_test_readme"), 1u);
    const std::regex fence("^```(sh|bash|shell|console)\\s*$");
    const std::regex runBy("^<!-- run by (.+) -->$"), notRun("^<!-- not run: .{12,} -->$"),
        example("^<!-- example [^:]+ -->$");
    for (const std::string& page : Pages()) {
        std::istringstream in(ReadAll(ORVEX_SOURCE_DIR "/" + page));
        std::string line, before;
        bool inBlock = false;
        for (int number = 1; std::getline(in, line); ++number) {
            if (inBlock) {
                if (line.rfind("```", 0) == 0) inBlock = false;
                continue;
            }
            if (line.rfind("```", 0) == 0) {
                inBlock = true;
                SCOPED_TRACE(page + ":" + std::to_string(number));
                std::smatch m;
                if (std::regex_match(before, m, runBy)) {
                    std::istringstream names(m[1].str());
                    for (std::string name; std::getline(names >> std::ws, name, ',');) {
                        if (name == ".ci/run") EXPECT_TRUE(fs::exists(ORVEX_SOURCE_DIR "/.ci/run"));
                        else EXPECT_EQ(tests.count(name), 1u) << "no test " << name;
                    }
                } else if (std::regex_match(line, fence)) {
                    EXPECT_TRUE(std::regex_match(before, notRun) || std::regex_match(before, example))
                        << "a command block that no test runs and that does not say why: " << before;
                }
            }
            if (!line.empty()) before = line;
        }
    }
}

TEST(Readme, ExamplesRunAsWritten) {
    const std::map<std::string, Example> examples = Examples();
    // The roads a new user takes first; losing their marks would lose their test.
    for (const char* name : {"tracks", "quessel", "own-frames"}) EXPECT_EQ(examples.count(name), 1u) << name;
    for (const auto& [name, example] : examples) {
        SCOPED_TRACE(example.page + ": " + name);
        ASSERT_FALSE(example.script.empty());
        ASSERT_TRUE(example.hasOutput) << "no output block";
        orvextest::TempDir top;
        fs::create_directory_symlink(ORVEX_BINARY_DIR, top.path() / "build");
        const std::string script = top.file("example.sh");
        orvextest::WriteAll(script, example.script);
        const int status = orvextest::RunTool("cd " + ShellQuote(top.str()) + " && bash -euo pipefail example.sh > " +
                                              ShellQuote(top.file("stdout.txt")) + " 2> " +
                                              ShellQuote(top.file("stderr.txt")));
        EXPECT_EQ(status, 0) << ReadAll(top.file("stderr.txt"));
        EXPECT_EQ(ReadAll(top.file("stdout.txt")), example.output) << ReadAll(top.file("stderr.txt"));
    }
}
