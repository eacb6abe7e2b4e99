/*
 * Puts fuzz bytes into a file and decides which readers see them. WriteInput and RemoveBelowWork
 * build on WorkFolder, whose static object makes the folder at the first call and deletes it at
 * normal exit. RunEveryReader sets a flag that RunsReader and BeyondFuzzLimit consult, so it has
 * to come before them.
 */
#include "FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace orvexfuzz {

namespace {

std::string MakeFolder() {
    std::error_code ec;
    const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/orvexfuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make the fuzz work folder");
    return pattern;
}

struct Folder {
    std::string path = MakeFolder();
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& WorkFolder() {
    static Folder folder;
    return folder.path;
}

const std::string& WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    // Shared by all calls: the next one changes the path behind a reference returned earlier.
    static std::string path;
    path = WorkFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write the fuzz input " + path);
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        throw std::runtime_error("cannot write the fuzz input " + path);
    }
    std::fclose(f);
    return path;
}

void RemoveBelowWork(const std::string& path) {
    std::error_code ec;
    // The slash in the prefix leaves out the work folder itself and siblings whose names merely
    // begin alike.
    if (path.rfind(WorkFolder() + "/", 0) == 0) std::filesystem::remove_all(path, ec);
}

namespace {
bool g_everyReader = false;
}  // namespace

bool RunsReader(size_t size, int reader, int readers) {
    // With 4 readers, an input of 10 bytes goes to reader 2, since 10 % 4 = 2.
    return g_everyReader || readers <= 1 || size % static_cast<size_t>(readers) == static_cast<size_t>(reader);
}

void RunEveryReader() { g_everyReader = true; }

bool BeyondFuzzLimit(size_t size, size_t limit) { return !g_everyReader && size > limit; }

}  // namespace orvexfuzz
