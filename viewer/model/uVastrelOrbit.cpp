/*
 * Loads the orbit library on demand and wraps its C calls so that failures arrive as
 * EVastrelOrbit. Each wrapper gets the process-wide function table through Loaded, which on first
 * use looks for a Java runtime, opens the library and looks up the four calls. The call then runs
 * under TMaskedFpu with a local error buffer, and its result is checked after the floating-point
 * state has been restored. Unload empties the table, so the next wrapper that needs it starts the
 * loading again.
 */
#include "uVastrelOrbit.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "uKezProfile.h"
#include "vastrelorbit.h"

namespace {

// The handle and the calls found in it. The types come from the C header, so a changed declaration
// there changes the pointers here too.
struct TLibrary {
    void* handle = nullptr;
    decltype(&vastrelorbit_create_ephems1) create1 = nullptr;
    decltype(&vastrelorbit_create_ephems2) create2 = nullptr;
    decltype(&vastrelorbit_delete_ephems) remove = nullptr;
    decltype(&vastrelorbit_merge_info) merge = nullptr;
};

TLibrary& Library() {
    static TLibrary library;
    return library;
}

// The calls are told one byte less, 1023, so the last byte of the zeroed buffer stays as the end
// of the text.
constexpr int kErrorSize = 1024;

// The JVM the library may be linked against, made visible to it before it loads.
void LoadJava() {
    const std::string home = TVastrelOrbit::JavaHome();
    if (home.empty()) return;
    for (const char* sub : {"/lib/server/libjvm.so", "/jre/lib/amd64/server/libjvm.so"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(home + sub, ec)) {
            // RTLD_GLOBAL lets the orbit library resolve its JVM symbols against this one. The
            // result is not checked: if the JVM was needed and did not load, opening the orbit
            // library reports it. The handle is not kept, so the JVM stays loaded even after
            // Unload.
            dlopen((home + sub).c_str(), RTLD_NOW | RTLD_GLOBAL);
            return;
        }
    }
}

TLibrary& Loaded() {
    TLibrary& lib = Library();
    if (lib.handle) return lib;
    // Without a profile the folder is empty and the path below becomes one in the current
    // directory.
    const std::string folder = KezProfile ? KezProfile->GetAppDir() : std::string();
    std::string path = folder + TVastrelOrbit::LibraryName;
    // A path with a slash: dlopen takes that file, never one found on a search path.
    if (path.find('/') == std::string::npos) path = "./" + path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw EVastrelOrbit("the orbit library is not found: " + path);
    LoadJava();
    // RTLD_NOW makes unresolved functions fail here, where the failure becomes an exception,
    // rather than in the middle of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw EVastrelOrbit("the orbit library cannot be loaded: " + std::string(why ? why : path));
    }
    // The table is filled aside and stored only when all four calls are found. A non-null handle
    // in the shared table therefore means that every pointer is usable, which is all the early
    // return above tests.
    TLibrary next;
    next.handle = handle;
    next.create1 = reinterpret_cast<decltype(next.create1)>(dlsym(handle, "vastrelorbit_create_ephems1"));
    next.create2 = reinterpret_cast<decltype(next.create2)>(dlsym(handle, "vastrelorbit_create_ephems2"));
    next.remove = reinterpret_cast<decltype(next.remove)>(dlsym(handle, "vastrelorbit_delete_ephems"));
    next.merge = reinterpret_cast<decltype(next.merge)>(dlsym(handle, "vastrelorbit_merge_info"));
    if (!next.create1 || !next.create2 || !next.remove || !next.merge) {
        dlclose(handle);
        throw EVastrelOrbit("the orbit library lacks its calls: " + path);
    }
    lib = next;
    return lib;
}

// Floating-point exceptions stay masked during a library call whatever the library does
// with them; the caller's state comes back afterwards.
class TMaskedFpu {
public:
    // feholdexcept saves the environment, clears the exception flags and turns trapping off.
    // fesetenv puts the saved state back without raising what the library left behind.
    TMaskedFpu() { std::feholdexcept(&env_); }
    ~TMaskedFpu() { std::fesetenv(&env_); }

private:
    std::fenv_t env_{};
};

// The buffers start zeroed, so an empty first byte means the library wrote no text.
std::string ErrorText(const char* error, const char* fallback) {
    return error[0] ? std::string(error) : std::string(fallback);
}

}  // namespace

std::string TVastrelOrbit::JavaHome() {
    const char* env = std::getenv("JAVA_HOME");
    if (env && *env) return env;
    const char* pathEnv = std::getenv("PATH");
    if (!pathEnv) return {};
    const std::string paths = pathEnv;
    std::size_t from = 0;
    while (from <= paths.size()) {
        // The last entry has no colon after it, so npos is cut to the length. For "/a:/b" the
        // entries are 0 to 2 and 3 to 5; from then becomes 6, past the length of 5, and the loop
        // ends.
        const std::size_t end = std::min(paths.find(':', from), paths.size());
        const std::string dir = paths.substr(from, end - from);
        from = end + 1;
        if (dir.empty()) continue;
        const std::string java = dir + "/java";
        if (::access(java.c_str(), X_OK) != 0) continue;
        std::error_code ec;
        // Resolving links matters because the "java" on PATH is often a link: /usr/bin/java
        // leading to /opt/jre/bin/java must give /opt/jre, not /usr.
        const std::filesystem::path real = std::filesystem::canonical(java, ec);
        if (ec) continue;
        // <home>/bin/java
        return real.parent_path().parent_path().string();
    }
    return {};
}

void TVastrelOrbit::Unload() {
    TLibrary& lib = Library();
    if (lib.handle) dlclose(lib.handle);
    // The pointers are cleared with the handle, as they are invalid once the library is closed.
    lib = TLibrary();
}

void* TVastrelOrbit::CreateEphems1() {
    TLibrary& lib = Loaded();
    char error[kErrorSize] = {0};
    void* ephems = nullptr;
    {
        TMaskedFpu mask;
        ephems = lib.create1(error, kErrorSize - 1);
    }
    if (!ephems) throw EVastrelOrbit(ErrorText(error, "the orbit library made no ephemeris"));
    return ephems;
}

void* TVastrelOrbit::CreateEphems2(const std::string& text, const std::string& norad) {
    TLibrary& lib = Loaded();
    char error[kErrorSize] = {0};
    void* ephems = nullptr;
    {
        TMaskedFpu mask;
        ephems = lib.create2(text.c_str(), norad.c_str(), error, kErrorSize - 1);
    }
    if (!ephems) throw EVastrelOrbit(ErrorText(error, "the orbit library made no ephemeris"));
    return ephems;
}

void TVastrelOrbit::DeleteEphems(void*& ephems) {
    // A null handle returns before Loaded, so clearing up after nothing never loads the library.
    // As the handle is nulled below, a second call is harmless.
    if (!ephems) return;
    TLibrary& lib = Loaded();
    {
        TMaskedFpu mask;
        lib.remove(ephems);
    }
    ephems = nullptr;
}

void TVastrelOrbit::MergeInfo(const std::vector<int32_t>& counts, const std::vector<int32_t>& years,
                              const std::vector<int32_t>& months, const std::vector<int32_t>& days,
                              const std::vector<int32_t>& hours, double latitude, double longitude, double altitude,
                              const std::vector<int32_t>& minutes, const std::vector<double>& seconds,
                              const std::vector<double>& ra, const std::vector<double>& de, void* ephems,
                              std::vector<double>& rmsRa, std::vector<double>& rmsDe) {
    // Counts of {3, 2} give 5 marks: each per-mark array must hold 5 entries, and the two result
    // arrays get 3, the joint solution first and then one for each group.
    std::size_t marks = 0;
    for (const int32_t c : counts) marks += c > 0 ? static_cast<std::size_t>(c) : 0;
    // The library reads as many entries as the counts say; shorter arrays would be read past.
    for (std::size_t size : {years.size(), months.size(), days.size(), hours.size(), minutes.size(), seconds.size(),
                             ra.size(), de.size()})
        if (size != marks) throw EVastrelOrbit("MergeInfo: the marks do not match the counts of the groups");
    // Sized before the call because the library writes straight into their storage. They keep this
    // size even when the call then fails.
    rmsRa.resize(counts.size() + 1);
    rmsDe.resize(counts.size() + 1);
    TLibrary& lib = Loaded();
    char error[kErrorSize] = {0};
    int result = 0;
    {
        TMaskedFpu mask;
        result = lib.merge(static_cast<int>(counts.size()), counts.data(), years.data(), months.data(), days.data(),
                           hours.data(), latitude, longitude, altitude, minutes.data(), seconds.data(), ra.data(),
                           de.data(), ephems, rmsRa.data(), rmsDe.data(), error, kErrorSize - 1);
    }
    if (result != 0) throw EVastrelOrbit(ErrorText(error, "the orbit library failed"));
}
