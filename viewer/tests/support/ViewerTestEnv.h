#pragma once
// Helpers of the viewer's tests: environment variables set for the length of a test, and
// a program folder of the viewer's own (the folder that holds "orvex/orvex.xml" and "lng/").
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"

namespace viewertest {

// Sets (or, with nullopt, unsets) environment variables and puts them back afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The message of the exception the call raises, or "(no error)".
template <class F>
std::string MessageOf(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Run folders present before a start, and the one the start must take.
struct RunFolderCase {
    std::vector<std::string> present;
    std::string expected;
};
inline std::vector<RunFolderCase> RunFolderCases() {
    return {
        {{"00001", "00002"}, "00003"},
        {{"00002"}, "00001"},
        {{"00001", "00003"}, "00002"},
    };
}

// The profile's three flags in the text of an ini file, as "1" or "0".
inline void ExpectProfileFlags(const std::string& ini, const char* saveParameters, const char* saveWindows,
                               const char* devMode) {
    EXPECT_NE(ini.find("[TKezProfile]"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("AppSaveParameters=") + saveParameters), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("AppSaveWindows=") + saveWindows), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("DevMode=") + devMode), std::string::npos) << ini;
}

// The permission bits of a path itself (a link is not followed).
inline unsigned FileMode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A test folder with a configuration home "cfg", a system temporary folder "tmp" and a
// program folder "prog" whose program is "prog/peerlux"; the environment points there
// (TEMP and TMP unset, so TMPDIR decides).
class ViewerFolders {
public:
    ViewerFolders() {
        std::filesystem::create_directories(Cfg());
        std::filesystem::create_directories(Tmp());
        std::filesystem::create_directories(Prog() + "orvex");
        env.Set("XDG_CONFIG_HOME", Cfg());
        env.Set("TMPDIR", Tmp());
        env.Set("TEMP", std::nullopt);
        env.Set("TMP", std::nullopt);
    }
    std::string Base() const { return dir.str() + "/"; }
    std::string Cfg() const { return Base() + "cfg/"; }
    std::string Tmp() const { return Base() + "tmp/"; }
    std::string Prog() const { return Base() + "prog/"; }
    std::string Exe() const { return Prog() + "peerlux"; }
    std::string Root() const { return Tmp() + "peerlux/"; }
    std::string Ini() const { return Cfg() + "peerlux/peerlux.ini"; }
    // Writes the shared profile beside the program.
    void WriteProfile(const std::string& xml) const { orvextest::WriteAll(Prog() + "orvex/orvex.xml", xml); }
    // Puts the shipped Russian translation into the program's "lng" folder.
    void InstallRussian() const {
        std::filesystem::create_directories(Prog() + "lng");
        std::filesystem::copy_file(ORVEX_SOURCE_DIR "/viewer/lng/peerlux.ru.po", Prog() + "lng/peerlux.ru.po",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    orvextest::TempDir dir;
    ScopedEnv env;
};

}  // namespace viewertest
