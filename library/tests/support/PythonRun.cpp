/*
 * Starts the interpreter directly with posix_spawn and exchanges numbers with it through
 * headerless binary files, where the element count follows from the file size alone.
 */
#include "PythonRun.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orvextest {

int RunPython(const std::vector<std::string>& args) {
    std::vector<std::string> all{"/usr/bin/python3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not grow or change until the spawn
    // has returned; the null entry ends the vector.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteDoubles(const std::string& path, const std::vector<double>& values) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
}

namespace {
template <typename T>
std::vector<T> ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Integer division drops a partial element at the end: 20 bytes read as doubles give 2 values,
    // and the last 4 bytes are left out.
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::copy(bytes.data(), bytes.data() + out.size() * sizeof(T), reinterpret_cast<char*>(out.data()));
    return out;
}
}  // namespace

std::vector<double> ReadDoubles(const std::string& path) { return ReadRaw<double>(path); }
std::vector<int32_t> ReadInts(const std::string& path) { return ReadRaw<int32_t>(path); }

}  // namespace orvextest
