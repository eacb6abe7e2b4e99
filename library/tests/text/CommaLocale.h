#pragma once
// Puts the C library into a locale whose decimal separator is a comma, so that tests
// can show number texts do not follow the process locale.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace orvextest {

// Runs a program without a shell; its exit status, or -1 when it could not start.
inline int RunQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why SwitchToCommaLocale failed, for the test's message: localedef needs the locale
// sources of Debian's "locales" package, which scripts/setup installs.
inline constexpr const char* kNoCommaLocale =
    "no comma locale could be made: localedef needs the Debian package \"locales\" "
    "(scripts/debian-packages.txt)";

// An installed comma locale, or one built with localedef into `folder` (LOCPATH then
// points there). True when the C library now writes a comma.
inline bool SwitchToCommaLocale(const std::string& folder) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') return true;
    }
    std::setlocale(LC_ALL, "C");
    const std::string out = folder + "/de_DE.UTF-8";
    if (!std::filesystem::exists(out)) RunQuiet({"localedef", "-i", "de_DE", "-f", "UTF-8", out});
    if (!std::filesystem::exists(out)) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") && std::localeconv()->decimal_point[0] == ',';
}

// Back to "C" for the C library.
inline void RestoreCLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

}  // namespace orvextest
