#include "vastrel/formats/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "BinaryFilesIO.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// The bytes through a stream opened in the mode, in place.
bool WriteThrough(const std::string& path, std::string_view data, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// How a write ended: a file that could not be opened is passed over quietly by the
// writers that report nothing, bytes that did not all arrive never are.
enum class Written { Whole, NotOpened, Failed };

// Writes bytes to a temporary file beside the target and renames it over the target
// (FileReplacement: a link is followed, so the file it points to is replaced and the
// link stays; the replaced file keeps its permissions).
Written ReplaceFileBytes(const std::string& path, std::string_view data) {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
        if (S_ISDIR(old.st_mode)) return Written::NotOpened;
        // A device or pipe cannot be replaced by a file: write to it directly.
        return WriteThrough(path, data, "wb") ? Written::Whole : Written::Failed;
    }
    FileReplacement out(path);
    if (!out.opened()) return Written::NotOpened;
    out.put(data.data(), data.size());
    return out.commit() ? Written::Whole : Written::Failed;
}

// Appends all the bytes or none: a write that fails part way (a full disk) is cut back
// to the file's old end, and a file the append made is removed again.
Written AppendBytes(const std::string& path, std::string_view data) {
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Written::NotOpened;
    struct stat before {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    bool ok = true;
    for (size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (!ok && regular) (void)::ftruncate(fd, before.st_size);
    if (::close(fd) != 0) ok = false;
    if (!ok && regular && !existed) ::unlink(path.c_str());
    return ok ? Written::Whole : Written::Failed;
}

// The writers that report nothing still never pass a write that failed half way for done.
void QuietUnlessFailed(Written w, const std::string& path) {
    if (w == Written::Failed) ThrowErrCode(7, path);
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
    QuietUnlessFailed(ReplaceFileBytes(path, text + "\n"), path);
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    if (ReplaceFileBytes(path, JoinLines(lines)) != Written::Whole) ThrowErrCode(7, path);
}

void Write(const std::string& path, const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        out += Str9(v, 5);
        out += '\n';
    }
    QuietUnlessFailed(ReplaceFileBytes(path, out), path);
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
    QuietUnlessFailed(ReplaceFileBytes(path, out), path);
}

void append(const std::string& path, const std::vector<double>& values) {
    QuietUnlessFailed(AppendBytes(path, GeneralLines(values)), path);
}

void append(const std::string& path, double value) {
    QuietUnlessFailed(AppendBytes(path, FloatToStr(value) + "\n"), path);
}

void append(const std::string& path, const std::vector<std::string>& lines) {
    QuietUnlessFailed(AppendBytes(path, JoinLines(lines)), path);
}

void append(const std::string& path, const std::string& text) {
    QuietUnlessFailed(AppendBytes(path, text + "\n"), path);
}

void rewrite(const std::string& path, const std::vector<std::string>& lines) {
    QuietUnlessFailed(ReplaceFileBytes(path, JoinLines(lines)), path);
}

void rewrite(const std::string& path, const std::string& text) {
    QuietUnlessFailed(ReplaceFileBytes(path, text + "\n"), path);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    return ReplaceFileBytes(path, bytes) == Written::Whole;
}

void rewrite(const std::string& path, double value) {
    QuietUnlessFailed(ReplaceFileBytes(path, FloatToStr(value) + "\n"), path);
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
