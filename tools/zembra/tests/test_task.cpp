// zembra's handling of its command line, its task file and its result file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ZembraRun.h"

using namespace zembratest;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

// Writes a frame of 32 by 24 pixels into the test's folder and returns its path. The status is
// checked with EXPECT because gtest's ASSERT macros need a function that returns void, so the path
// comes back even when the write failed.
std::string WriteFrame(const TempDir& dir, const std::string& name) {
    orvextest::SynthFrame f;
    f.width = 32;
    f.height = 24;
    const std::string path = dir.file(name);
    EXPECT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    return path;
}

// "Y-MM-DD hh:mm:ss.uuuuuu": the stamp that starts every text result line.
bool StartsWithStamp(const std::string& line, size_t& end) {
    // The year may have any number of digits, so its end is found by the first dash; a line with
    // no dash, or with nothing before it, has no stamp.
    const size_t dash = line.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    const std::string shape = "#-##-## ##:##:##.######";
    // The first # of the shape stands for the last digit of the year, so the match starts one
    // character before the dash. With a four-digit year dash is 4, from is 3 and, after the 23
    // characters of the shape, end is 26.
    const size_t from = dash - 1;
    // Keeps line[from + i] below inside the line.
    if (line.size() < from + shape.size()) return false;
    for (size_t i = 0; i < dash; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = line[from + i];
        // A # takes one digit, and the other characters must match themselves. The cast keeps
        // isdigit defined where char is signed and the byte is above 127.
        if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
    }
    end = from + shape.size();
    return true;
}

// The stamp differs from run to run, so only its shape is checked, while the text after it must
// match exactly. A failed ASSERT leaves this function alone; the calling test goes on with its
// next line.
void ExpectLine(const std::string& line, const std::string& rest) {
    size_t end = 0;
    ASSERT_TRUE(StartsWithStamp(line, end)) << line;
    EXPECT_EQ(line.substr(end), rest);
}

}  // namespace

// Each case must end with status 0 and leave the folder's listing as it was. The task files
// written here name a result file and an output, so a run that acted on one would add an entry.
TEST(ZembraTask, RunsThatWriteNothing) {
    struct Case {
        std::string name;
        // Prepares the folder and returns zembra's arguments.
        std::function<std::vector<std::string>(const TempDir&, const std::string& frame)> setup;
    };
    auto task = [](const TempDir& dir, const std::string& mode, const std::string& frame) {
        const std::string path = dir.file("zembra.xml");
        orvextest::WriteAll(path, TaskXml(mode, dir.file("zembra.result"), {frame}, {dir.file("out.fits")}));
        return path;
    };
    const std::vector<Case> cases = {
        {"no argument", [&](const TempDir& d, const std::string& f) {
             // A usable task file lies in the folder but its path is not passed, so it must not be
             // run.
             task(d, "PACK", f);
             return std::vector<std::string>{};
         }},
        {"two task paths", [&](const TempDir& d, const std::string& f) {
             const std::string t = task(d, "PACK", f);
             return std::vector<std::string>{t, t};
         }},
        {"mode in lower case", [&](const TempDir& d, const std::string& f) {
             return std::vector<std::string>{task(d, "unpack", f)};
         }},
        {"empty mode", [&](const TempDir& d, const std::string& f) {
             return std::vector<std::string>{task(d, "", f)};
         }},
        {"missing task file", [&](const TempDir& d, const std::string&) {
             return std::vector<std::string>{d.file("zembra.xml")};
         }},
        {"task that is not XML", [&](const TempDir& d, const std::string& f) {
             std::string text = TaskXml("PACK", d.file("zembra.result"), {f}, {d.file("out.fits")});
             // Half of the text lacks the end tag of the root element, which makes it malformed
             // for an XML parser.
             text.resize(text.size() / 2);
             orvextest::WriteAll(d.file("zembra.xml"), text);
             return std::vector<std::string>{d.file("zembra.xml")};
         }},
        {"empty argument", [&](const TempDir& d, const std::string& f) {
             task(d, "PACK", f);
             return std::vector<std::string>{""};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string frame = WriteFrame(dir, "frame.fits");
        const auto args = c.setup(dir, frame);
        // Taken after the setup, so that the frame and the task file count as already there.
        const auto before = Listing(dir);
        EXPECT_EQ(RunZembra(args), 0);
        EXPECT_EQ(Listing(dir), before);
    }
}

TEST(ZembraTask, ResultPathInMissingFolderLeavesNoResultButKeepsOutputs) {
    TempDir dir;
    const std::string frame = WriteFrame(dir, "frame.fits");
    const std::string out = dir.file("frame.fits.fz");
    const std::string task = dir.file("zembra.xml");
    // Nothing makes the folder "gone", so only the result path is unusable; the output path is
    // good.
    orvextest::WriteAll(task, TaskXml("PACK", dir.file("gone/zembra.result"), {frame}, {out}));
    // With no result file the exit status is left to say that the outcome is lost.
    EXPECT_EQ(RunZembra({task}), 1);
    // The packed frame stands beside the two files the test wrote, so losing the result neither
    // stops nor undoes the packing.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"frame.fits", "frame.fits.fz", "zembra.xml"}));
    EXPECT_TRUE(ReadFirstImage(out).compressed);
}

// Lists whose lengths do not suit the mode are refused as a whole: one result for the task, not
// one for each input, and no output file.
TEST(ZembraTask, RejectedListsGiveOneResult) {
    struct Case {
        std::string mode;
        int inputs;
        int outputs;
    };
    const std::vector<Case> cases = {
        {"UNPACK", 3, 2}, {"PACK", 1, 2}, {"PACK", 2, 0}, {"UNPACK", 0, 1}, {"ISPACK", 0, 2},
    };
    const std::string text = "Error in the input data, check the input/output filenames";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.inputs) + " inputs, " + std::to_string(c.outputs) + " outputs");
        TempDir dir;
        std::vector<std::string> inputs, outputs;
        // The inputs are real frames, so the refusal can only come from the counts and not from a
        // missing file.
        for (int i = 0; i < c.inputs; ++i) inputs.push_back(WriteFrame(dir, "in" + std::to_string(i) + ".fits"));
        for (int i = 0; i < c.outputs; ++i) outputs.push_back(dir.file("out" + std::to_string(i) + ".fits"));
        const auto results = RunTask(dir, c.mode, inputs, outputs);
        // results[0] needs an entry, hence ASSERT; a failure ends the whole test, including the
        // cases still to come.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, 1205);
        EXPECT_EQ(results[0].text, text);
        EXPECT_EQ(results[0].comment, text);
        for (const auto& o : outputs) EXPECT_FALSE(fs::exists(o)) << o;
    }
}

TEST(ZembraTask, TextResultFileIsAppended) {
    TempDir dir;
    const std::string a = WriteFrame(dir, "a.fits");
    const std::string missing = dir.file("missing.fits");
    RunTask(dir, "ISPACK", {a, missing}, {}, "zembra.txt");
    // The task file left by RunTask is run a second time, so both runs write to the same
    // zembra.txt.
    const std::string task = dir.file("zembra.xml");
    EXPECT_EQ(RunZembra({task}), 0);

    std::istringstream in(orvextest::ReadAll(dir.file("zembra.txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    for (int run = 0; run < 2; ++run) {
        ExpectLine(lines[2 * run], " Code=1204//the file is a not packed frame//" + a);
        ExpectLine(lines[2 * run + 1], " Code=4//File does not exist//" + missing);
    }
}
