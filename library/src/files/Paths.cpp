/*
 * Cuts and rebuilds path text, asks the file system about files and folders, and makes, copies,
 * moves and deletes them. The text helpers work on strings without touching the disk, and the
 * folder functions put their paths through normalizeSeparatorDir before asking about them.
 * copyfile and movefile share one route: refuse a target that is the source itself, fill a
 * temporary file beside the target, then rename it into place. No state is kept between calls, and
 * failures come back as return values, except that calcpathlevelup throws on an empty path.
 */
#include "vastrel/files/Paths.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "vastrel/files/Replace.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// A backslash counts as a separator as well, so paths written in the Windows manner split too;
// npos means there is none.
std::size_t LastSep(const std::string& s) { return s.find_last_of("/\\"); }

std::string NameOf(const std::string& path) {
    std::size_t p = LastSep(path);
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    Pars9(path, parts, "/");
    return parts;
}

// Both exist and are one file, however the paths are written.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Inode numbers are unique only within one device, so both must agree.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies the rest of `in` to `out`; false on a read or write error.
bool CopyStream(FILE* in, FILE* out, uint64_t& copied) {
    char buf[1 << 16];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, in);
        if (n > 0) {
            if (std::fwrite(buf, 1, n, out) != n) return false;
            copied += n;
        }
        // A short read means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes fills the first read; the second brings 0 bytes and ends the loop.
        if (n < sizeof buf) return !std::ferror(in);
    }
}

// Opens the source, then copies it into a temporary file beside the target and renames
// that over the target, so a failed copy leaves the old target as it was. With
// `durable`, or when an old target is replaced, the copy is on the disk before the
// rename.
bool CopyChecked(const std::string& source, const std::string& target, bool durable) {
    FILE* in = ::fopen(source.c_str(), "rb");
    if (!in) return false;
    struct stat sst {};
    // A folder opens for reading here but holds no bytes to copy: refuse it before
    // anything is written, or a move of a folder would cost the old target.
    if (::fstat(fileno(in), &sst) != 0 || S_ISDIR(sst.st_mode)) {
        std::fclose(in);
        return false;
    }
    struct stat tst {};
    const bool replacing = ::stat(target.c_str(), &tst) == 0;
    // Only a file is replaced by the copy.
    if (replacing && !S_ISREG(tst.st_mode)) {
        std::fclose(in);
        return false;
    }
    std::string temp;
    const int fd = CreateTempBeside(target, temp);
    // Once fdopen succeeds the stream owns the descriptor and fclose releases it; the raw
    // descriptor is closed by hand only when fdopen fails.
    FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
        }
        std::fclose(in);
        return false;
    }
    uint64_t copied = 0;
    bool ok = CopyStream(in, out, copied);
    // The flush and the close stand left of && so that they run even after a failed copy. The
    // flush must also come before the sync, which reaches only what has left the stream's buffer.
    ok = (std::fflush(out) == 0) && ok;
    if ((durable || replacing) && ok) ok = SyncDescriptor(fileno(out));
    ok = (std::fclose(out) == 0) && ok;
    std::fclose(in);
    // A regular source must have arrived whole.
    if (ok && S_ISREG(sst.st_mode)) ok = copied == static_cast<uint64_t>(sst.st_size);
    if (ok) ok = RenameOver(temp, target);
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string ExtractFileName(const std::string& path, const std::string& separators) {
    std::size_t p = path.find_last_of(separators + "\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Without a separator the path comes back whole, not empty; "/a" gives an empty string.
std::string ExtractPath(const std::string& path) {
    std::size_t p = LastSep(path);
    return p == std::string::npos ? path : path.substr(0, p);
}

// Only the last dot counts: "d/a.tar.gz" gives "a.tar", and ".x" gives an empty name.
std::string ExtractOnlyFileName(const std::string& path) {
    std::string name = NameOf(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The dot is part of the result: "m.fits" gives ".fits". FindFitFile compares against forms
// written that way.
std::string GetFileExt(const std::string& path) {
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The new extension is appended as given, so it must bring its own dot; a last component without a
// dot simply gains it.
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    std::vector<std::string> parts = Components(path);
    if (parts.empty()) return path;
    std::string last = parts.back();
    std::size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.erase(dot);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i] + "/";
    return out + last + ext;
}

// Replaces the first occurrence wherever it stands: "a.fit.fit" with ".fit" to ".x" becomes
// "a.x.fit". Text that is not found leads to newText being appended.
std::string replaceFileNameExtension(const std::string& path, const std::string& oldText,
                                     const std::string& newText) {
    std::size_t p = path.find(oldText);
    if (p == std::string::npos) return path + newText;
    std::string out = path;
    out.replace(p, oldText.size(), newText);
    return out;
}

void DeleteLastSlash(std::string& path, const std::string& chars) {
    if (!path.empty() && chars.find(path.back()) != std::string::npos) path.pop_back();
}

std::string DeleteLastSlash(const std::string& path) {
    std::string out = path;
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string normalizeSeparatorDir(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    while (!out.empty() && out.back() == '/') out.pop_back();
    // A path made of separators alone is the root; without this it would turn into the empty path.
    if (out.empty() && !path.empty()) return "/";
    return out;
}

// The first erase drops the end separator, the second the last component: "/a/b" becomes "/a/b/",
// "/a/b", "/a" and is returned as "/a/". The root stays "/".
std::string calcpathlevelup(std::string path, bool normalize) {
    if (normalize) path = normalizeSeparatorDir(path);
    if (path.empty()) throw std::out_of_range("calcpathlevelup: empty path");
    if (path.back() != '/') path += '/';
    path.erase(LastSep(path));
    std::size_t p = LastSep(path);
    if (p != std::string::npos) path.erase(p);
    return path + "/";
}

std::string GetInSeriaPath(const std::string& seriesDir, const std::string& path) {
    // The closing slash keeps "/s/1" from matching within "/s/10/x".
    std::string prefix = DeleteLastSlash(seriesDir) + "/";
    return normalizeSeparatorDir(replace(path, prefix, ""));
}

std::string GetDrive(const std::string& path) { return path.substr(0, 3); }

void RemFileWithMask(std::vector<std::string>& paths, const std::string& mask) {
    // An empty mask is found in any name and would clear the whole list.
    if (mask.empty()) return;
    std::vector<std::string> kept;
    kept.reserve(paths.size());
    for (auto& p : paths)
        if (NameOf(p).find(mask) == std::string::npos) kept.push_back(std::move(p));
    paths = std::move(kept);
}

void RemFileWithMask(std::vector<std::string>& paths, const std::vector<std::string>& masks) {
    for (const auto& m : masks) RemFileWithMask(paths, m);
}

// The global qualifier is needed: a plain fopen here would convert the arguments back to strings
// and call itself without end.
FILE* fopen(const std::string& path, const std::string& mode) { return ::fopen(path.c_str(), mode.c_str()); }

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    return ::stat(normalizeSeparatorDir(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level, so the parent must exist. A folder already there counts as success, anything
// else of that name as failure.
bool CrtDir(std::string path, bool normalize) {
    if (normalize) path = normalizeSeparatorDir(path);
    if (!path.empty()) {
        struct stat st {};
        if (::stat(normalizeSeparatorDir(path).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    }
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool CreateDir(std::string path, bool normalize) {
    if (normalize) path = normalizeSeparatorDir(path);
    std::vector<std::string> parts = Components(path);
    if (parts.empty()) return false;
    std::string prefix;
    bool ok = false;
    // Parts a, b and c are made as "a/", "a/b/", "a/b/c/", parents first. A failure stops the loop
    // and leaves the folders made so far.
    for (const auto& part : parts) {
        prefix += part + "/";
        ok = CrtDir(prefix, normalize);
        if (!ok) break;
    }
    return ok;
}

int deletefile(const std::string& path) { return std::remove(path.c_str()) == 0 ? 0 : -1; }

bool copyfile(const std::string& source, const std::string& target, bool overwrite) {
    if (source == target) return true;
    // True here means the old target was kept, not that its content equals the source.
    if (FileExists(target) && !overwrite) return true;
    // Copying a file onto itself would empty it.
    if (SameFile(source, target)) return false;
    return CopyChecked(source, target, false);
}

bool movefile(const std::string& source, const std::string& target) {
    if (source == target) return true;
    if (SameFile(source, target)) return false;
    // The copy is forced to the disk because the source is deleted next. If that deletion fails
    // the result is false, though the target is already complete.
    if (!CopyChecked(source, target, true)) return false;
    return std::remove(source.c_str()) == 0;
}

// In units of 1024 * 1024 bytes, with the fraction kept: 1572864 bytes give 1.5. A file that
// cannot be opened gives 0, just as an empty one does.
double get_file_size(const std::string& path) {
    FILE* f = ::fopen(path.c_str(), "rb");
    if (!f) return 0;
    struct stat st {};
    double size = ::fstat(fileno(f), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
    std::fclose(f);
    return size / 1024 / 1024;
}

// The time of last modification in seconds since the epoch, not the time elapsed since then; 0
// when the path cannot be examined.
double FileAge(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_mtime);
}

double FreeDiskSpace(const std::string& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return 0;
    uint64_t bytes = static_cast<uint64_t>(sv.f_bsize) * static_cast<uint64_t>(sv.f_bfree);
    // The shift divides by 1048576 and drops the fraction: 1572864 bytes give 1.
    return static_cast<double>(bytes >> 20);
}

}  // namespace vastrelUtils
