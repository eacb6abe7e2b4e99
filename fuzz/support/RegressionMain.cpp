// A plain program around a fuzz target: feeds it every file named on the command line
// (folders: every file below them, in name order) once, as libFuzzer would, and stops
// at the first input that takes longer than the time limit. Outside AddressSanitizer,
// which reserves address space of its own, the address space is bounded too, so an
// input that makes a reader allocate without bound fails. Files ending in ".gz" are
// inflated first, so large regression inputs can be kept small in the tree.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"

namespace fs = std::filesystem;

namespace {

// Seconds one input may take; generous, so that a sanitized build on a loaded machine
// passes, yet a runaway loop is caught.
unsigned TimeLimit() {
    const char* v = std::getenv("ORVEX_FUZZ_TIME_LIMIT");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? static_cast<unsigned>(n) : 60;
}

// Megabytes of address space for a run without AddressSanitizer.
rlim_t MemoryLimitMb() {
    const char* v = std::getenv("ORVEX_FUZZ_MEMORY_LIMIT_MB");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? static_cast<rlim_t>(n) : 4096;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

char g_current[4096] = "";

void OnAlarm(int) {
    static const char text[] = "fuzz regression: time limit exceeded on ";
    (void)!::write(2, text, sizeof text - 1);
    (void)!::write(2, g_current, std::strlen(g_current));
    (void)!::write(2, "\n", 1);
    ::_exit(3);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (EndsWith(path, ".gz")) {
        gzFile gz = gzopen(path.c_str(), "rb");
        if (!gz) return false;
        uint8_t buf[65536];
        int n = 0;
        while ((n = gzread(gz, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        const bool ok = n == 0;
        gzclose(gz);
        return ok;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Collect(const std::string& arg, std::vector<std::string>& files) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(arg, ec))
            if (e.is_regular_file(ec)) found.push_back(e.path().string());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    } else if (fs::exists(arg, ec)) {
        files.push_back(arg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvexfuzz::RunEveryReader();
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) continue;
        Collect(argv[i], files);
    }
    if (files.empty()) {
        std::fprintf(stderr, "fuzz regression: no input files\n");
        return 2;
    }
    if (!kAddressSanitizer) {
        const rlim_t bytes = MemoryLimitMb() << 20;
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ::signal(SIGALRM, OnAlarm);
    const unsigned limit = TimeLimit();
    double slowest = 0;
    std::string slowestName;
    for (const std::string& f : files) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(f, bytes)) {
            std::fprintf(stderr, "fuzz regression: cannot read %s\n", f.c_str());
            return 2;
        }
        std::snprintf(g_current, sizeof g_current, "%s", f.c_str());
        ::alarm(limit);
        const auto t0 = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ::alarm(0);
        if (s > slowest) {
            slowest = s;
            slowestName = f;
        }
    }
    std::printf("%zu inputs passed, slowest %.3f s (%s)\n", files.size(), slowest, slowestName.c_str());
    return 0;
}
