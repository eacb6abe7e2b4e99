/*
 * Shortens and completes file names relative to a folder, and checks what exists on disk. File
 * system errors are taken as "not there" instead of being thrown.
 */
#include "FilesCommon.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace wul::files {

namespace {

// Works on the text of the path: "a/../b" becomes "b", symbolic links aren't followed, and the
// file need not exist.
fs::path Absolute(const std::string& name) {
    std::error_code ec;
    fs::path path = fs::absolute(name, ec);
    if (ec) path = name;
    return path.lexically_normal();
}

}  // namespace

std::string ShortNameIn(const std::string& folder, const std::string& fileName) {
    fs::path file = Absolute(fileName);
    fs::path dir = Absolute(folder);
    // "a/b/" normalises to "a/b/" with an empty last part; compare without it.
    if (!dir.has_filename()) dir = dir.parent_path();
    // For "/p/conf/", "/p/conf/x.conf" gives "x.conf", but "/p/conf/sub/x.conf" stays whole.
    return file.parent_path() == dir && file.has_filename() ? file.filename().string() : fileName;
}

std::string FullNameIn(const std::string& folder, const std::string& fileName) {
    if (fileName.empty()) return fileName;
    // The folder must end with a slash, since the name is simply appended.
    if (fileName.find('/') == std::string::npos) return folder + fileName;
    return fileName;
}

bool FileExists(const std::string& fileName) {
    std::error_code ec;
    return !fileName.empty() && fs::is_regular_file(fileName, ec);
}

std::string StartFolder(const std::string& fileName, const std::string& fallback) {
    std::error_code ec;
    const std::string folder = fs::path(fileName).parent_path().string();
    return !folder.empty() && fs::is_directory(folder, ec) ? folder : fallback;
}

}  // namespace wul::files
