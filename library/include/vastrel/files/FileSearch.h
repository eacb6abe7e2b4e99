#pragma once
// Recursive listing of files and folders with plain-text name and extension filters,
// the search for FITS frames, and removal of folder trees. Found paths are the start
// folder text as given, "/", and the entry names below it.
#include <string>
#include <vector>

namespace vastrelUtils {

void FindFile(const std::string& folder, const std::string& name, const std::string& ext,
              std::vector<std::string>& folders, std::vector<std::string>& files);
void FindFile(const std::string& folder, const std::string& name, const std::string& ext,
              std::vector<std::string>& files);
void pFindFileDirLin(const std::string& folder, const std::string& name, const std::string& ext,
                     std::vector<std::string>& folders, std::vector<std::string>& files);
void FindFileRecur(const char* folder, int level, const std::string& name, const std::string& ext,
                   std::vector<std::string>& folders, std::vector<std::string>& files);

void FindFitFile(const std::string& folder, const std::string& name, std::vector<std::string>& files);
void FindFitFile(const std::vector<std::string>& folders, const std::string& name,
                 std::vector<std::string>& files);

void FindDir(const std::string& folder, const std::string& name, std::vector<std::string>& folders);
void pFindDirLin(const std::string& folder, const std::string& name, std::vector<std::string>& folders);
void FindDirRecur(const char* folder, int level, const std::string& name,
                  std::vector<std::string>& folders);

void DeleteDir(const std::string& folder);
bool removedirectoryrecursively(const char* folder);

}  // namespace vastrelUtils
