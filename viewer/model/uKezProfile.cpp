/*
 * Sets up what the viewer needs at its start and removes the temporary part at its end. The
 * constructor derives the program folder and name from the executable's path, then makes the
 * configuration folder and a numbered run folder, opens the ini file and reads mode and version
 * from the shared XML profile. A folder that cannot be made ends the start with an exception,
 * while missing settings fall back to defaults. During the run it hands out temporary names and
 * finds the configuration of a series; the destructor deletes the run folder and saves the flags.
 */
#include "uKezProfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <QCoreApplication>
#include <QString>

#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "uKezStrConvert.h"
#include "vastrel/files/FileSearch.h"
#include "vastrel/files/Paths.h"

#ifndef PEERLUX_FILE_VERSION
#define PEERLUX_FILE_VERSION "0.0.0.0"
#endif
#ifndef PEERLUX_LEGAL_COPYRIGHT
#define PEERLUX_LEGAL_COPYRIGHT ""
#endif
#ifndef PEERLUX_LEGAL_TRADEMARKS
#define PEERLUX_LEGAL_TRADEMARKS ""
#endif

TKezProfile* KezProfile = nullptr;

namespace {

const char* const kSection = "TKezProfile";
const char* const kNoConfigDir = "Unable to create configuration directory:\n%s";
const char* const kNoTempDir =
    "Unable to create app temporary directory:\n%s\n\n"
    "About temporary directories: https://en.wikipedia.org/wiki/Temporary_folder";
const char* const kTooManyTemp = "App temporary directory contains too many objects:\n%s\n\nPlease clean this directory";
constexpr int kMaxRunFolders = 1000000;

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string RunningProgram() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the length comes from its result.
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("peerlux");
}

std::string HomeDir() {
    std::string home = Env("HOME");
    if (home.empty()) {
        // HOME wins over the password database; the result stays empty when neither gives a
        // folder.
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return home;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat counts a link as present even when its target is gone, so such a name is not handed
    // out as free.
    return ::lstat(vastrelUtils::DeleteLastSlash(path).c_str(), &st) == 0;
}

// The regular files of a folder whose names match a pattern, sorted by name, so that the
// choice does not depend on the order in which the file system lists them.
std::string FirstMatch(const std::string& folder, const std::string& pattern) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::string();
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (::fnmatch(pattern.c_str(), e->d_name, 0) != 0) continue;
        struct stat st {};
        // stat follows links, so a link to a regular file counts. The name is appended as it is,
        // so folder must end with "/".
        if (::stat((folder + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    if (names.empty()) return std::string();
    return folder + *std::min_element(names.begin(), names.end());
}

}  // namespace

void RemoveFolderTree(const std::string& folder) {
    // With a trailing slash lstat would look through a link at the folder behind it, and the link
    // would not be unlinked below.
    const std::string path = vastrelUtils::DeleteLastSlash(folder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    vastrelUtils::removedirectoryrecursively(path.c_str());
    ::rmdir(path.c_str());
}

// These texts are also parts of file names: OpenConfList lower-cases them to build its pattern, so
// a change here changes which configurations are found.
const char* AppModeName(TAppMode mode) {
    switch (mode) {
        case amAster:
            return "AS";
        case amSat:
            return "SAT";
        case amStar:
            return "VS";
        case amFull:
        default:
            return "FULL";
    }
}

TAppVersion ParseAppVersion(const std::string& text) {
    uint16_t parts[4] = {0, 0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        int v = 0;
        if (!TryStrToInt(part, v)) v = 0;
        // The cast keeps the low 16 bits: 65537 becomes 1. For "3.12" the loop stores 3, then 12,
        // finds no further point and leaves the last two parts at 0.
        parts[i] = static_cast<uint16_t>(v);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    TAppVersion version;
    version.Major = parts[0];
    version.Minor = parts[1];
    version.Release = parts[2];
    version.Build = parts[3];
    return version;
}

TKezProfile::TKezProfile() : TKezProfile(RunningProgram()) {}

TKezProfile::TKezProfile(const std::string& exePath) {
    appDir_ = WithSlash(vastrelUtils::ExtractPath(exePath));
    exeName_ = vastrelUtils::ExtractOnlyFileName(exePath);
    // The destructor does not run for an object whose constructor throws, so the run folder has to
    // be removed here.
    try {
        Create();
    } catch (...) {
        // A start that stops half way leaves no run folder behind.
        if (!TempDir.empty()) RemoveFolderTree(TempDir);
        throw;
    }
}

// The order matters: OpenIni needs ConfigDir, the flags need Ini, and ReadPackageVersion copies
// the legal texts that ReadAppInfo sets.
void TKezProfile::Create() {
    TempCounter = 0;
    CreateConfigDir();
    CreateTempDir();
    OpenIni();
    AppSaveParameters = Ini->ReadBool(kSection, "AppSaveParameters", true);
    AppSaveWindows = Ini->ReadBool(kSection, "AppSaveWindows", true);
    AppVendor = "vastrel";
    AppName = "peerlux";
    ReadAppInfo();
    ReadAppMode();
    ReadPackageVersion();
    DevMode = Ini->ReadBool(kSection, "DevMode", false);
    if (QCoreApplication::instance()) QCoreApplication::setApplicationName(QString::fromStdString(AppName));
}

TKezProfile::~TKezProfile() {
    // TempDir is public, and whatever it names at this point is deleted with its contents, so it
    // must keep naming the run folder.
    if (!TempDir.empty()) RemoveFolderTree(TempDir);
    if (Ini) {
        Ini->WriteBool(kSection, "AppSaveParameters", AppSaveParameters);
        Ini->WriteBool(kSection, "AppSaveWindows", AppSaveWindows);
        Ini->WriteBool(kSection, "DevMode", DevMode);
        Ini->UpdateFile();
    }
}

void TKezProfile::Fatal(const std::string& format, const std::string& path) const {
    throw EKezProfileFatal(Format(format, {path}));
}

void TKezProfile::CreateConfigDir() {
    // With XDG_CONFIG_HOME empty, HOME "/home/u" and the program name "peerlux" this gives
    // "/home/u/.config/peerlux/".
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) base = WithSlash(HomeDir()) + ".config";
    ConfigDir = WithSlash(WithSlash(base) + exeName_);
    // Viewers started together race to make it: one that loses finds it made.
    if (!vastrelUtils::DirectoryExists(ConfigDir) && !vastrelUtils::CreateDir(ConfigDir, false) &&
        !vastrelUtils::DirectoryExists(ConfigDir))
        Fatal(kNoConfigDir, ConfigDir);
}

void TKezProfile::CreateTempDir() {
    std::string system;
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        system = Env(name);
        if (!system.empty()) break;
    }
    if (system.empty()) system = "/tmp/";
    const std::string root = WithSlash(WithSlash(system) + exeName_);
    const std::string rootPath = vastrelUtils::DeleteLastSlash(root);
    // EEXIST is no failure, as the root stays behind from earlier runs; the check below decides
    // whether the one found can be used.
    if (::mkdir(rootPath.c_str(), 0700) != 0 && errno != EEXIST) Fatal(kNoTempDir, root);
    // The run folders hold this user's work: the root must be a real folder of this user,
    // not a link somebody else could point elsewhere.
    struct stat st {};
    if (::lstat(rootPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        Fatal(kNoTempDir, root);
    for (int n = 1; n <= kMaxRunFolders; ++n) {
        // Numbers are padded to at least five digits: 1 gives "00001", 100000 gives "100000". The
        // search starts at 1 each time, so numbers freed by ended runs are used again.
        const std::string candidate = root + Format("%.5d", {n});
        if (Exists(candidate)) continue;
        // mkdir claims the name atomically: a name another viewer took meanwhile fails with
        // EEXIST and the search goes on.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            TempDir = candidate + "/";
            return;
        }
        if (errno == EEXIST) continue;
        Fatal(kNoTempDir, candidate + "/");
    }
    Fatal(kTooManyTemp, root);
}

void TKezProfile::OpenIni() { Ini = std::make_unique<TStorIni>(ConfigDir + exeName_ + ".ini"); }

void TKezProfile::ReadAppInfo() {
    AppInfo.Version = ParseAppVersion(PEERLUX_FILE_VERSION);
    AppInfo.LegalCopyright = PEERLUX_LEGAL_COPYRIGHT;
    AppInfo.LegalTrademarks = PEERLUX_LEGAL_TRADEMARKS;
}

void TKezProfile::ReadAppMode() {
    // A type that matches none of the four texts leaves this value; upper-casing lets "sat" match
    // "SAT".
    AppMode = amFull;
    const std::string type = UpperCaseAscii(OpenXmlProfile()->ReadString("/root/Type", "FULL"));
    for (TAppMode mode : {amFull, amAster, amSat, amStar}) {
        if (type == AppModeName(mode)) {
            AppMode = mode;
            break;
        }
    }
}

void TKezProfile::ReadPackageVersion() {
    PackageInfo.LegalCopyright = AppInfo.LegalCopyright;
    PackageInfo.LegalTrademarks = AppInfo.LegalTrademarks;
    PackageInfo.Version = ParseAppVersion(OpenXmlProfile()->ReadString("/root/Version", "0.0.0.0"));
}

// Nothing is created here, so the disk alone could not keep two calls with one prefix apart: the
// counter, shared with NewTempFile, moves on each time, and Exists skips names already taken. With
// the counter at 4, prefix "a" gives "a5/".
std::string TKezProfile::NewTempDir(const std::string& prefix) {
    std::string candidate;
    do {
        ++TempCounter;
        candidate = TempDir + prefix + std::to_string(TempCounter);
    } while (Exists(candidate));
    return candidate + "/";
}

std::string TKezProfile::NewTempFile(const std::string& prefix) {
    std::string candidate;
    do {
        ++TempCounter;
        candidate = TempDir + prefix + std::to_string(TempCounter) + ".tmp";
    } while (Exists(candidate));
    return candidate;
}

std::unique_ptr<TStorXml> TKezProfile::OpenXmlProfile() const {
    return std::make_unique<TStorXml>(appDir_ + "orvex/orvex.xml");
}

std::unique_ptr<TStorXml> TKezProfile::OpenConf(const std::string& seriesDir, TAppMode mode) const {
    return OpenConfList({seriesDir}, mode);
}

std::unique_ptr<TStorXml> TKezProfile::OpenConfList(const std::vector<std::string>& seriesDirs, TAppMode mode) const {
    for (const auto& dir : seriesDirs) {
        // The folders are tried in the order given, and the first match ends the search whether or
        // not that file then parses.
        const std::string found = FirstMatch(WithSlash(dir) + "vastrel/", "*.conf");
        if (!found.empty()) return std::make_unique<TStorXml>(found);
    }
    // The full mode has no pattern of its own and borrows that of amSat, "*-sat.conf"; amStar
    // looks for "*-vs.conf".
    const std::string pattern = "*-" + LowerCaseAscii(AppModeName(mode == amFull ? amSat : mode)) + ".conf";
    std::string found = FirstMatch(appDir_ + "orvex/conf/", pattern);
    if (found.empty()) found = FirstMatch(appDir_, pattern);
    // With no match the name is empty; the caller still gets a store, not a null pointer.
    return std::make_unique<TStorXml>(found);
}
