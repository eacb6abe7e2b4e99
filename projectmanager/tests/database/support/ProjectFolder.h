#pragma once
// A program folder for database tests: a temporary folder with the program's place in
// it ("bin/orvexprojectmanager"), the project manager's folder inside the product folder,
// and the profile and log of the run installed for the library to find. Plus the sqlite3
// command, which judges the files independently of the code under test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../support/RunProcess.h"
#include "TempDir.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"

namespace pmtest {

class ProjectFolder {
public:
    ProjectFolder() {
        std::filesystem::create_directories(DatabaseDir());
        profile_ = std::make_unique<wul::TWulProfile>(ProgramDir() + "orvexprojectmanager");
        log_ = std::make_unique<wul::TWulLog>(ProgramDir());
        wul::SetWulProfile(profile_.get());
        wul::SetWulLog(log_.get());
    }
    ~ProjectFolder() {
        wul::SetWulLog(nullptr);
        wul::SetWulProfile(nullptr);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    std::string ProgramDir() const { return tmp_.str() + "/bin/"; }
    std::string DatabaseDir() const { return ProgramDir() + "orvex/orvexprojectmanager"; }
    std::string DatabaseFile(int64_t projectId) const {
        return DatabaseDir() + "/PROJECT-" + std::to_string(projectId) + ".db";
    }

    // The messages of the log lines written so far (the time and process id cut off).
    std::vector<std::string> LogMessages() {
        log_->Flush(true);
        std::vector<std::string> messages;
        std::ifstream in(log_->FileName());
        const std::string pid = " [" + std::to_string(::getpid()) + "]: ";
        for (std::string line; std::getline(in, line);) {
            size_t at = line.find(pid);
            messages.push_back(at == std::string::npos ? line : line.substr(at + pid.size()));
        }
        return messages;
    }

private:
    orvextest::TempDir tmp_;
    std::unique_ptr<wul::TWulProfile> profile_;
    std::unique_ptr<wul::TWulLog> log_;
};

// Runs SQL with the sqlite3 command on the file and gives its output (rows one a line,
// columns split by "|"). A failing command fails the test.
inline std::string Sqlite3(const std::string& file, const std::string& sql) {
    ProcessResult r = RunProcess({"/usr/bin/sqlite3", "-batch", file, sql});
    EXPECT_EQ(r.exitCode, 0) << "sqlite3 failed on: " << sql;
    return r.output;
}

}  // namespace pmtest
