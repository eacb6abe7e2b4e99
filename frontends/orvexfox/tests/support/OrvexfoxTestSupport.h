#pragma once
// A temporary program folder for orvexfox with its "orvex" folder, the key setting and
// the fake outside programs, and small helpers the tests share.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace foxtest {

inline const std::string kKey = "Tq7vRn2k";

inline std::string SupportFile(const std::string& name) { return std::string(ORVEXFOX_TEST_SUPPORT_DIR) + "/" + name; }

// Arguments written NUL-separated, as the fakes write them.
inline std::vector<std::string> SplitNul(const std::string& bytes) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : bytes) {
        if (c == '\0') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

class ProgramFolder {
public:
    ProgramFolder() { std::filesystem::create_directories(dir.path() / "orvex"); }

    std::string Dir() const { return dir.str() + "/"; }
    std::string File(const std::string& name) const { return dir.file(name); }
    std::string Profile() const { return dir.file("orvex/orvexfox.xml"); }
    std::string KeySettings() const { return dir.file("orvex/orvexfox.ini"); }

    void WriteProfile(const std::string& xml) const { orvextest::WriteAll(Profile(), xml); }
    void WriteKey(const std::string& key = kKey) const {
        orvextest::WriteAll(KeySettings(), "[General]\nCipherKey=" + key + "\n");
    }
    // Copies a support script into the folder under the name, executable.
    void Place(const std::string& script, const std::string& name) const {
        std::filesystem::copy_file(SupportFile(script), File(name), std::filesystem::copy_options::overwrite_existing);
        ::chmod(File(name).c_str(), 0755);
    }
    void PlaceGuest() const { Place("fake_orvexguest.sh", "orvexguest"); }
    void PlaceUpdater() const { Place("fake_orvexupdater.sh", "orvexupdater"); }

    orvextest::TempDir dir;
};

// Polls the condition, running `idle` between polls, until it holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs, const std::function<void()>& idle = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (idle)
            idle();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A process that has ended: gone, or a zombie nobody has reaped yet.
inline bool ProcessGone(long pid) {
    const std::string stat = orvextest::ReadAll("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

}  // namespace foxtest
