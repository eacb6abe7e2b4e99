#pragma once
// Path texts and file-system operations. Path texts are handled as text only: no "."
// or ".." is resolved and no link is followed. File-system calls report through plain
// results (bool, int, double, empty text) and throw nothing of their own.
#include <cstdio>
#include <string>
#include <vector>

namespace vastrelUtils {

inline const std::string Slash = "/";
inline const std::string PathSeparator = "/";

// Path texts. A backslash is accepted as a separator wherever a path is taken apart.
std::string ExtractFileName(const std::string& path, const std::string& separators);
std::string ExtractPath(const std::string& path);
std::string ExtractOnlyFileName(const std::string& path);
std::string GetFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string replaceFileNameExtension(const std::string& path, const std::string& oldText,
                                     const std::string& newText);
void DeleteLastSlash(std::string& path, const std::string& chars);
std::string DeleteLastSlash(const std::string& path);
std::string normalizeSeparatorDir(const std::string& path);
// Throws std::out_of_range for an empty path.
std::string calcpathlevelup(std::string path, bool normalize);
std::string GetInSeriaPath(const std::string& seriesDir, const std::string& path);
std::string GetDrive(const std::string& path);
void RemFileWithMask(std::vector<std::string>& paths, const std::string& mask);
void RemFileWithMask(std::vector<std::string>& paths, const std::vector<std::string>& masks);

// File system.
FILE* fopen(const std::string& path, const std::string& mode);
// True when the path names a regular file (a link is followed), readable or not; false
// for a folder, a device, a pipe, a missing or an empty path.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CrtDir(std::string path, bool normalize);
bool CreateDir(std::string path, bool normalize);
int deletefile(const std::string& path);
bool copyfile(const std::string& source, const std::string& target, bool overwrite);
bool movefile(const std::string& source, const std::string& target);
double get_file_size(const std::string& path);  // MiB
double FileAge(const std::string& path);        // seconds since 1970
double FreeDiskSpace(const std::string& path);  // whole MiB

}  // namespace vastrelUtils
