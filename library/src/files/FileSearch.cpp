#include "vastrel/files/FileSearch.h"

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "vastrel/files/Paths.h"

namespace vastrelUtils {

namespace {

bool IsDotEntry(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Entry types some file systems leave unknown are asked of the entry itself; a link is
// not followed.
bool IsDirEntry(DIR* dir, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool Matches(const std::string& entry, const std::string& name, const std::string& ext) {
    if (!ext.empty() && GetFileExt(entry) != ext) return false;
    return name.empty() || entry.find(name) != std::string::npos;
}

// Removes everything inside the open folder `fd` (and closes it). Entries are reached
// relative to their folder, never through a joined path text, so no path is ever cut
// short, depth is not limited by the path length, and links are removed, not followed.
void EmptyDirAt(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        if (IsDotEntry(e->d_name)) continue;
        const bool isDir = IsDirEntry(dir, e);
        if (isDir) {
            int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) EmptyDirAt(sub);
        }
        ::unlinkat(::dirfd(dir), e->d_name, isDir ? AT_REMOVEDIR : 0);
    }
    ::closedir(dir);
}

}  // namespace

// Paths are joined in full: a path cut to a fixed buffer could name another folder.
void FindFileRecur(const char* folder, int level, const std::string& name, const std::string& ext,
                   std::vector<std::string>& folders, std::vector<std::string>& files) {
    if (!folder) return;
    DIR* dir = ::opendir(folder);
    if (!dir) return;
    const std::string base = folder;
    while (dirent* e = ::readdir(dir)) {
        if (IsDotEntry(e->d_name)) continue;
        std::string path = base + "/" + e->d_name;
        if (IsDirEntry(dir, e)) {
            folders.push_back(path);
            FindFileRecur(path.c_str(), level + 1, name, ext, folders, files);
        } else if (Matches(e->d_name, name, ext)) {
            files.push_back(std::move(path));
        }
    }
    ::closedir(dir);
}

void pFindFileDirLin(const std::string& folder, const std::string& name, const std::string& ext,
                     std::vector<std::string>& folders, std::vector<std::string>& files) {
    folders.clear();
    files.clear();
    FindFileRecur(folder.c_str(), 0, name, ext, folders, files);
}

void FindFile(const std::string& folder, const std::string& name, const std::string& ext,
              std::vector<std::string>& folders, std::vector<std::string>& files) {
    folders.clear();
    files.clear();
    pFindFileDirLin(folder, name, ext, folders, files);
    folders.shrink_to_fit();
    files.shrink_to_fit();
}

void FindFile(const std::string& folder, const std::string& name, const std::string& ext,
              std::vector<std::string>& files) {
    if (folder.empty()) return;
    std::vector<std::string> folders;
    pFindFileDirLin(folder, name, ext, folders, files);
    files.shrink_to_fit();
}

void FindFitFile(const std::string& folder, const std::string& name, std::vector<std::string>& files) {
    static const char* const kForms[] = {".fit", ".FIT", ".fits", ".FITS", ".fts", ".FTS"};
    // One walk of the tree; the files are then listed form by form, in walk order.
    std::vector<std::string> found;
    FindFile(folder, name, "", found);
    for (const char* form : kForms)
        for (const auto& f : found)
            if (GetFileExt(f) == form) files.push_back(f);
}

void FindFitFile(const std::vector<std::string>& folders, const std::string& name,
                 std::vector<std::string>& files) {
    for (const auto& f : folders) FindFitFile(f, name, files);
}

void FindDirRecur(const char* folder, int level, const std::string& name, std::vector<std::string>& folders) {
    if (!folder) return;
    DIR* dir = ::opendir(folder);
    if (!dir) return;
    const std::string base = folder;
    while (dirent* e = ::readdir(dir)) {
        if (IsDotEntry(e->d_name) || !IsDirEntry(dir, e)) continue;
        std::string path = base + "/" + e->d_name;
        folders.push_back(path);
        if (name.empty() || name == e->d_name) FindDirRecur(path.c_str(), level + 1, name, folders);
    }
    ::closedir(dir);
}

void FindDir(const std::string& folder, const std::string& name, std::vector<std::string>& folders) {
    folders.clear();
    FindDirRecur(folder.c_str(), 0, name, folders);
}

void pFindDirLin(const std::string& folder, const std::string& name, std::vector<std::string>& folders) {
    FindDir(folder, name, folders);
}

void DeleteDir(const std::string& folder) {
    if (!DirectoryExists(folder)) return;
    removedirectoryrecursively(folder.c_str());
    std::remove(folder.c_str());
}

bool removedirectoryrecursively(const char* folder) {
    if (!folder) return false;
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    EmptyDirAt(fd);
    return true;
}

}  // namespace vastrelUtils
