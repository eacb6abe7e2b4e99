/*
 * Checks slog, which appends stamped lines to a log, and the two functions that echo a task into
 * such a log, sInputMezlar and sInputHandPeak. The stamps change from run to run, so the helpers
 * check only their shape and compare the text after them exactly. Task supplies the filled-in
 * parameters that both echo tests start from.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/io/Log.h"
#include "vastrel/records/Task.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;

namespace {

// "2024-05-01 21:03:11.004512": the stamp that begins lines and fills "Date".
bool IsStamp(const std::string& s) {
    // N stands for any digit and the other characters must match as they are. Only the shape is
    // tested, so a month of 99 would pass.
    static const std::string form = "NNNN-NN-NN NN:NN:NN.NNNNNN";
    if (s.size() != form.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (form[i] == 'N' ? (s[i] < '0' || s[i] > '9') : s[i] != form[i]) return false;
    return true;
}

// True when the line is a stamp followed by exactly `rest`.
bool StampThen(const std::string& line, const std::string& rest) {
    // The length test comes first because substr throws when its start lies beyond the end of the
    // string.
    return line.size() >= 26 && IsStamp(line.substr(0, 26)) && line.substr(26) == rest;
}

// The texts of the log lines, each checked for its stamp.
std::vector<std::string> Texts(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(ReadAll(path));
    for (std::string l; std::getline(in, l);) {
        // A failed expectation does not stop the loop; a line too short to cut is then kept whole,
        // so the comparison in the test shows it.
        EXPECT_TRUE(l.size() >= 27 && IsStamp(l.substr(0, 26)) && l[26] == ' ') << l;
        out.push_back(l.size() >= 27 ? l.substr(27) : l);
    }
    return out;
}

TParamFittingHAND Task() {
    TParamFittingHAND t;
    t.FRAME = "/s/f1.fit";
    t.CODE = "/w/code.xml";
    t.DATA = "/w/data.txt";
    t.FRAMEINDEX = 12;
    // This value and the next show the number format of the echo: six significant digits, so
    // 1234.5678 is logged as 1234.57 and 0.00001 as 1e-05.
    t.SEARCHPEAK = 1234.5678;
    t.LEVELSNR = 0.00001;
    return t;
}

}  // namespace

// Three calls give four lines: the stamp is set once per call, so the text after an inner line
// break starts a line without one. An empty message still leaves a stamp and a blank.
TEST(Log, LinesAreStampedAndAppended) {
    TempDir dir;
    const std::string log = dir.file("mezlar.log");
    slog(log, "first");
    slog(log, "");
    slog(log, "two\nlines");
    std::istringstream in(ReadAll(log));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(StampThen(lines[0], " first"));
    EXPECT_TRUE(StampThen(lines[1], " "));
    EXPECT_TRUE(StampThen(lines[2], " two"));
    EXPECT_EQ(lines[3], "lines");
}

// An empty name, a missing folder and a folder in place of a file are all passed over without an
// exception, and the missing folder is not created.
TEST(Log, NothingIsWrittenWithoutAUsableFile) {
    TempDir dir;
    slog("", "x");
    slog(dir.file("missing/a.log"), "x");
    slog(dir.str(), "x");  // a folder
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Log, MarksTaskEcho) {
    TempDir dir;
    const std::string log = dir.file("a.log");
    TParamFittingHAND t = Task();
    sInputMezlar(log, "/w/mezlar.xml", t);
    // The order is title, FRAMEINDEX, LEVELSNR, SEARCHPEAK, DATA, CODE, FRAME and the number of
    // marks.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"INPUT /w/mezlar.xml", "12", "1e-05", "1234.57", "/w/data.txt",
                                                    "/w/code.xml", "/s/f1.fit", "0"}));

    t = TParamFittingHAND{};
    t.MARKS = {{10.5, 20}, {7, 8.25}};
    const std::string log2 = dir.file("b.log");
    sInputMezlar(log2, "", t);
    // A default task shows 3 for LEVELSNR and 5 for SEARCHPEAK. After the count of 2, each mark
    // takes two lines, one for each coordinate.
    EXPECT_EQ(Texts(log2), (std::vector<std::string>{"INPUT ", "0", "3", "5", "", "", "", "2", "10.5", "20", "7",
                                                     "8.25"}));
}

// The peak echo leaves out LEVELSNR and the marks; a mark is set here so that its absence from the
// log means something.
TEST(Log, PeakTaskEcho) {
    TempDir dir;
    const std::string log = dir.file("a.log");
    TParamFittingHAND t = Task();
    t.MARKS = {{1, 2}};
    sInputHandPeak(log, "title", t);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"INPUT title", "12", "1234.57", "/w/data.txt", "/w/code.xml",
                                                    "/s/f1.fit"}));
}
