#pragma once
// Helpers of the object lists' tests: the profile of a test program folder (its run
// folder holds the lists' databases), and the sqlite3 command, which reads those files
// independently of the code under test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ViewerTestEnv.h"
#include "uKezProfile.h"

namespace objectstest {

// QProcess wants an application object.
inline void EnsureCoreApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "objects-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs SQL with the sqlite3 command on a file and gives its output (rows one a line,
// columns split by "|"). A failing command fails the test.
inline std::string Sqlite3(const std::string& file, const std::string& sql) {
    EnsureCoreApp();
    QProcess p;
    p.start("sqlite3", {"-batch", QString::fromStdString(file), QString::fromStdString(sql)});
    const bool done = p.waitForFinished(60000);
    EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "sqlite3 failed on: " << sql << "\n"
        << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// The names in a folder that begin with a prefix, sorted.
inline std::vector<std::string> FilesOf(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The profile of a test program folder, as the global the lists use.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { KezProfile = new TKezProfile(f.Exe()); }
    void TearDown() override {
        delete KezProfile;
        KezProfile = nullptr;
    }
    std::string RunFolder() const { return KezProfile->TempDir; }

    viewertest::ViewerFolders f;
};

}  // namespace objectstest
