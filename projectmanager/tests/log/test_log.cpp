/*
 * Checks how TWulLog collects lines in memory and when they reach the file: at the fiftieth line,
 * at a forced flush and at destruction. Each test makes a log on its own temporary folder, writes
 * through it and reads the file back with FileLines, while MessageOf strips and checks the time
 * and process prefix. Other tests cover the restart of a file that has reached its size limit,
 * lines kept while the folder cannot be made, and writing from several threads. The last one
 * installs a log for the whole program and must remove it again before the log is destroyed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

#include "../support/Shapes.h"
#include "TempDir.h"
#include "projectmanager/log/uWulLog.h"

using namespace wul;
namespace fs = std::filesystem;

namespace {

// A file that does not exist gives an empty list, so a missing file shows up as a wrong count.
std::vector<std::string> FileLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The message of a line "yyyy-mm-ddThh:nn:ss.zzz [pid]: message" of this process; a
// failure when the line has another form.
std::string MessageOf(const std::string& line) {
    // The stamp is cut from the line itself, so its size never exceeds the line's, and the compare
    // below cannot throw on a short line.
    const std::string stamp = line.substr(0, pmtest::LogTimeShape.size());
    const std::string pid = " [" + std::to_string(::getpid()) + "]: ";
    if (!pmtest::HasShape(stamp, pmtest::LogTimeShape) || line.compare(stamp.size(), pid.size(), pid) != 0) {
        ADD_FAILURE() << "not a log line: " << line;
        return {};
    }
    return line.substr(stamp.size() + pid.size());
}

std::string LogFile(const orvextest::TempDir& dir) {
    return (dir.path() / "orvex" / "logs" / "orvexprojectmanager.log").string();
}

}  // namespace

TEST(Log, WritesFiftyLinesAtATime) {
    orvextest::TempDir tmp;
    const std::string file = LogFile(tmp);
    {
        TWulLog log(tmp.str());
        EXPECT_EQ(log.FileName(), file);
        for (int i = 1; i <= 49; ++i) log.WriteFmt("line %d of %s", i, "fifty");
        EXPECT_FALSE(fs::exists(tmp.path() / "orvex"));  // the folders come with the first flush
        // The fiftieth line makes Write flush by itself, so the file can be read without a call to
        // Flush.
        log.Write("line 50 of fifty");
        std::vector<std::string> lines = FileLines(file);
        ASSERT_EQ(lines.size(), 50u);

        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(MessageOf(lines[static_cast<size_t>(i)]), "line " + std::to_string(i + 1) + " of fifty");
        // The time is the local time of the call (the tests run with TZ=UTC).
        const std::string& first = lines[0];
        // tm counts years from 1900 and months from 0. With tm_isdst at -1, mktime finds out
        // itself whether summer time applies.
        tm t{};
        t.tm_year = std::stoi(first.substr(0, 4)) - 1900;
        t.tm_mon = std::stoi(first.substr(5, 2)) - 1;
        t.tm_mday = std::stoi(first.substr(8, 2));
        t.tm_hour = std::stoi(first.substr(11, 2));
        t.tm_min = std::stoi(first.substr(14, 2));
        t.tm_sec = std::stoi(first.substr(17, 2));
        t.tm_isdst = -1;
        EXPECT_LE(std::abs(std::difftime(std::time(nullptr), std::mktime(&t))), 60.0);

        // The flush emptied the buffer, so these three start a new count and stay in memory: the
        // file still has 50 lines.
        for (int i = 51; i <= 53; ++i) log.WriteFmt("line %d", i);
        EXPECT_EQ(FileLines(file).size(), 50u);
    }
    // Destroying the log writes what is buffered, even fewer than 50 lines.
    std::vector<std::string> lines = FileLines(file);
    // 50 flushed lines plus the 3 buffered ones; the last has index 52.
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(MessageOf(lines[52]), "line 53");
}

TEST(Log, RestartsAFileOfTwoMebibytes) {
    // Tries both sides of the limit: a file of exactly MaxFileSize is started anew, one byte less
    // is appended to.
    for (int64_t size : {TWulLog::MaxFileSize, TWulLog::MaxFileSize - 1}) {
        SCOPED_TRACE(size);
        orvextest::TempDir tmp;
        const std::string file = LogFile(tmp);
        fs::create_directories(fs::path(file).parent_path());
        // size - 1 letters and the line end make exactly size bytes.
        orvextest::WriteAll(file, std::string(static_cast<size_t>(size - 1), 'o') + "\n");
        {
            TWulLog log(tmp.str());
            log.Write("new line");
        }
        std::string content = orvextest::ReadAll(file);
        if (size >= TWulLog::MaxFileSize) {
            EXPECT_EQ(FileLines(file).size(), 1u);
            EXPECT_NE(content.find("]: new line\n"), std::string::npos);
        } else {
            // The old bytes, the new line and its line end: nothing was lost or added between
            // them.
            EXPECT_EQ(content.size(), static_cast<size_t>(size) + FileLines(file).back().size() + 1);
            EXPECT_EQ(content.substr(0, 3), "ooo");
            EXPECT_NE(content.find("]: new line\n", static_cast<size_t>(size)), std::string::npos);
        }
    }
}

TEST(Log, KeepsLinesWhileTheFileCannotBeWritten) {
    orvextest::TempDir tmp;
    // "orvex" is a file, so the folder of the log cannot be made.
    orvextest::WriteAll(tmp.file("orvex"), "in the way");
    const std::string file = LogFile(tmp);
    {
        TWulLog log(tmp.str());
        // The flush at the fiftieth line fails here, and its lines must stay in the buffer
        // together with the ten that follow.
        for (int i = 1; i <= 60; ++i) log.WriteFmt("kept %d", i);
        EXPECT_FALSE(fs::exists(file));
        fs::remove(tmp.file("orvex"));
        // With the obstacle gone, the forced flush makes the folders and writes all 60 lines, none
        // twice.
        log.Flush(true);
        EXPECT_EQ(FileLines(file).size(), 60u);
        log.Write("after");
    }
    std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_NE(lines[0].find("]: kept 1"), std::string::npos);
    EXPECT_NE(lines[60].find("]: after"), std::string::npos);
}

TEST(Log, ThreadsShareOneBuffer) {
    orvextest::TempDir tmp;
    const std::string file = LogFile(tmp);
    TWulLog log(tmp.str());
    // Starts the threads and joins them before it returns, which keeps the variables captured by
    // reference alive. t is captured by value, because the loop changes it while the threads run.
    auto writeFrom = [&](int threads, int each, const std::string& tag) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < each; ++i) log.WriteFmt("%s thread %d line %d %s", tag.c_str(), t, i, std::string(200, 'x').c_str());
            });
        for (auto& w : workers) w.join();
    };
    // 48 lines of four threads together stay below the threshold; two more make 50.
    writeFrom(4, 12, "first");
    EXPECT_FALSE(fs::exists(file));
    writeFrom(2, 1, "second");
    EXPECT_EQ(FileLines(file).size(), 50u);

    // 8 * 250 = 2000 lines, a multiple of 50, so the last one empties the buffer and the file
    // holds 50 + 2000 lines without a flush.
    writeFrom(8, 250, "many");
    std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 2050u);
    std::map<std::string, int> perThread;
    // The long tail makes mixed or cut lines visible: each line must end in exactly these 200
    // letters.
    const std::string tail = " " + std::string(200, 'x');
    for (const auto& line : lines) {
        std::string message = MessageOf(line);
        ASSERT_GT(message.size(), tail.size()) << line;
        ASSERT_EQ(message.substr(message.size() - tail.size()), tail) << line;
        // Counts by the text before " line ", for example "many thread 3", so a lost line shows in
        // the count of its thread.
        perThread[message.substr(0, message.find(" line "))]++;
    }
    for (int t = 0; t < 8; ++t) EXPECT_EQ((perThread["many thread " + std::to_string(t)]), 250);
}

TEST(Log, InstalledLogTakesTheProgramsLines) {
    orvextest::TempDir tmp;
    WulLogFmt("dropped %d", 1);  // no log yet
    {
        TWulLog log(tmp.str());
        SetWulLog(&log);
        EXPECT_EQ(WulLog(), &log);
        WulLogFmt("TfmMain.ExecuteSignin(), %s, %s", "EWulService", "Invalid password");
        // The log is a local variable, so the program must let go of it before it is destroyed.
        SetWulLog(nullptr);
    }
    std::vector<std::string> lines = FileLines(LogFile(tmp));
    // One line only: the one written before a log was installed was not kept for later.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("]: TfmMain.ExecuteSignin(), EWulService, Invalid password"), std::string::npos);
}
