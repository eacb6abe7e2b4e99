/*
 * Relates folder paths to one another and finds the path of the running program. Equality goes
 * through CompareFileNames, which compares names as the file system resolves them, while
 * containment is a prefix test on normalized absolute text. DirInDir and DirsShareRoot join the
 * two tests.
 */
#include <filesystem>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

// Absolute against the current folder, "." and ".." resolved, repeated separators gone;
// links are not followed.
std::string Expanded(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) p = name;
    return WithoutTrailingSeparators(p.lexically_normal().string());
}

// The separator put after the outer name makes the prefix end at a whole folder name: /data/abc
// does not lie inside /data/a. A folder does not lie inside itself, because the inner text must be
// longer.
bool LiesInside(const std::string& a, const std::string& b) {
    std::string inner = Expanded(a);
    std::string outer = Expanded(b);
    if (outer.empty() || outer.back() != '/') outer += '/';
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    return CompareFileNames(WithoutTrailingSeparators(a), WithoutTrailingSeparators(b)) == 0;
}

}  // namespace

// Stops at one character, so "/" and "///" both give the root and not an empty name.
std::string WithoutTrailingSeparators(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// canonical fails for a path that does not exist; the name then comes back as given, so such names
// are compared as plain text.
std::string ResolvedFileName(const std::string& name) {
    std::error_code ec;
    fs::path real = fs::canonical(name, ec);
    return ec ? name : real.string();
}

int CompareFileNames(const std::string& a, const std::string& b) {
    int c = ResolvedFileName(a).compare(ResolvedFileName(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool DirsShareRoot(const std::string& a, const std::string& b) {
    return SameFolder(a, b) || LiesInside(a, b) || LiesInside(b, a);
}

bool DirInDir(const std::string& a, const std::string& b) { return SameFolder(a, b) || LiesInside(a, b); }

std::string RunningExeName() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace wul
