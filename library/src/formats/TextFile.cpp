#include "vastrel/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "vastrel/FuncRes.h"
#include "vastrel/Paths.h"
#include "vastrel/Text.h"

namespace vastrelUtils {

namespace {

bool WriteAllFd(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes bytes to a temporary file beside the target and renames it over the target.
// A link is followed, so the file it points to is replaced and the link stays.
bool ReplaceFileBytes(const std::string& path, std::string_view data) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return false;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return false;
    if (existed && !S_ISREG(old.st_mode)) {
        // A device or pipe cannot be replaced by a file: write to it directly.
        FILE* f = std::fopen(target.c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        if (std::fclose(f) != 0) ok = false;
        return ok;
    }

    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = target.string() + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        // 0666 lets the process umask decide the mode of a new file, as a plain open would.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAllFd(fd, data);
    // The replaced file keeps its permissions; failing to copy them is no reason to fail.
    if (ok && existed) (void)::fchmod(fd, old.st_mode & 07777);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), target.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

bool AppendBytes(const std::string& path, std::string_view data) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const auto& l : lines) total += l.size() + 1;
    std::string out;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

std::string GeneralLines(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        out += FloatToStr(v);
        out += '\n';
    }
    return out;
}

}  // namespace

void Write(const std::string& path, const std::string& text) {
    ReplaceFileBytes(path, text + "\n");
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    if (!ReplaceFileBytes(path, JoinLines(lines))) ThrowErrCode(7, path);
}

void Write(const std::string& path, const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        out += Str9(v, 5);
        out += '\n';
    }
    ReplaceFileBytes(path, out);
}

void Write(const std::string& path, const std::vector<std::vector<double>>& table) {
    std::string out;
    for (const auto& row : table) {
        for (double v : row) {
            out += Str9(v, 5);
            out += '\t';
        }
        out += '\n';
    }
    ReplaceFileBytes(path, out);
}

void append(const std::string& path, const std::vector<double>& values) {
    AppendBytes(path, GeneralLines(values));
}

void append(const std::string& path, double value) {
    AppendBytes(path, FloatToStr(value) + "\n");
}

void append(const std::string& path, const std::vector<std::string>& lines) {
    AppendBytes(path, JoinLines(lines));
}

void append(const std::string& path, const std::string& text) {
    AppendBytes(path, text + "\n");
}

void rewrite(const std::string& path, const std::vector<std::string>& lines) {
    ReplaceFileBytes(path, JoinLines(lines));
}

void rewrite(const std::string& path, const std::string& text) {
    ReplaceFileBytes(path, text + "\n");
}

void rewrite(const std::string& path, double value) {
    ReplaceFileBytes(path, FloatToStr(value) + "\n");
}

namespace {

// Splits at line feeds; a last line without its line feed still counts.
template <class F>
void ForEachLine(FILE* f, F&& onLine) {
    std::string line;
    char buf[65536];
    size_t n;
    bool pending = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                line.append(buf + start, i - start);
                onLine(line);
                line.clear();
                pending = false;
                start = i + 1;
            }
        }
        if (start < n) {
            line.append(buf + start, n - start);
            pending = true;
        }
    }
    if (pending) onLine(line);
}

}  // namespace

std::vector<std::string> ReadFromFile(const std::string& path) {
    std::vector<std::string> lines;
    if (!FileExists(path)) return lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return lines;
    ForEachLine(f, [&](std::string& line) {
        mytrim_r(line);
        lines.push_back(line);
    });
    std::fclose(f);
    return lines;
}

std::vector<int> ReadFromFileInt(const std::string& path) {
    std::vector<int> values;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return values;
    ForEachLine(f, [&](std::string& line) {
        mytrim_r(line);
        values.push_back(static_cast<int>(std::strtol(line.c_str(), nullptr, 10)));
    });
    std::fclose(f);
    return values;
}

std::unique_ptr<double[]> ReadArrayFromFileDbl(const std::string& path, uint64_t count) {
    auto values = std::make_unique<double[]>(count);  // zeroed: a short file leaves zeros
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) ThrowErrCode(5, path);
    // Stored little-endian; this build runs on little-endian machines only.
    static_assert(sizeof(double) == 8);
    if (count > 0) (void)std::fread(values.get(), sizeof(double), count, f);
    std::fclose(f);
    return values;
}

std::string pad_right(const std::string& text, int width) {
    if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
    std::string out = text;
    out.resize(static_cast<size_t>(width), ' ');
    return out;
}

int GetDataID(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -2;
}

}  // namespace vastrelUtils
