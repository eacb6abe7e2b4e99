#pragma once
// Replacing a file so that a crash or a power cut leaves the old file or the new one,
// whole: the new bytes go to a temporary file beside the target, named
// "<target>.tmp<pid>_<n>", which is flushed to the disk before it is renamed over the
// target, and the folder is flushed after. Temporary files left by a process that was
// killed are removed by the next process that writes into the same folder.
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vastrelUtils {

// The one way a writer of a user's file replaces it: the new content goes to a temporary
// file beside the target, and only once every byte was written and flushed to the disk
// does it take the target's place. On any failure (a full disk, a write error, no rename)
// the old file stays as it was and the temporary file is removed. A link is followed, so
// the file it names is the one replaced; a replaced file keeps its permissions. A
// target that exists and is no regular file (a folder, a device) is not replaced.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the temporary file could not be made.
    bool opened() const { return file_ != nullptr; }
    // The temporary file's stream, for writers that print (nullptr when not opened).
    std::FILE* stream() const { return file_; }
    // The temporary file's name, for writers that open it themselves (appenders).
    const std::string& tempPath() const { return temp_; }
    // Gives the name up to a writer that must create the file itself (CFITSIO refuses an
    // existing one): the stream is closed and the empty file removed; commit() flushes
    // what the writer left under the name.
    void releaseName();
    // The file that will be replaced: the target, or what its link names.
    const std::string& targetPath() const { return target_; }
    void put(const void* data, std::size_t size);
    void put(const std::string& text) { put(text.data(), text.size()); }
    // Marks the content as failed: commit() then keeps the old file.
    void fail(int error);
    // Flushes, closes and renames the temporary file over the target; false, with the old
    // file untouched, when anything failed, put's writes and writes by name included.
    bool commit();
    // What failed first (an errno value; 0 when nothing did).
    int error() const { return error_; }

private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool released_ = false;
};

// Replacing the files of a report together: each is written by its own name into a
// staging folder, and only once every one is whole does commit() flush them all and
// rename each over its target, so a run that fails (a full disk, a crash) leaves every
// old file as it was and no file of the failed run in its place. Without a commit the
// staging folder and all in it are removed. A staging folder left by a killed process
// is removed by the next process that stages files in the same folder.
class StagedFiles {
public:
    // Makes the staging folder "<folder>/<name>.tmp<pid>_<n>" (`folder` must exist).
    StagedFiles(const std::string& folder, const std::string& name);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // False when the staging folder could not be made (error() says why).
    bool opened() const { return !stage_.empty(); }
    // The staging folder, ending in "/": writers put their files there by their own names.
    const std::string& path() const { return stage_; }
    // At commit the staged file `name` takes the place of `target` (on the same file
    // system) instead of its namesake in the commit's folder.
    void place(const std::string& name, const std::string& target);
    // Every staged file takes the place of its namesake in `folder` (made when missing),
    // or of the target placed for it; those placed go last, in the order placed. Nothing
    // is renamed until every file is flushed and every target is known to be replaceable
    // (a regular file or none, on the staging folder's file system); a replaced file
    // keeps its permissions. False on failure, with error() and failedPath() set.
    bool commit(const std::string& folder);
    // What failed first (an errno value; 0 when nothing did), and the file it failed on.
    int error() const { return error_; }
    const std::string& failedPath() const { return failed_; }

private:
    std::string stage_;
    std::vector<std::pair<std::string, std::string>> placed_;
    int error_ = 0;
    std::string failed_;
};

// The whole text as the file's new content through a FileReplacement; false (and
// `error` set) when it could not be written.
bool ReplaceFileContent(const std::string& target, const std::string& content, int* error = nullptr);

// Creates a new temporary file beside `target` (exclusively, mode 0666 less the umask)
// and returns its descriptor, or -1 with `temp` empty. The first call for a folder in a
// process removes the leftovers of dead processes there.
int CreateTempBeside(const std::string& target, std::string& temp);

// Flushes an open file's bytes to the disk.
bool SyncDescriptor(int fd);
// Flushes a closed file (by path) to the disk.
bool SyncPath(const std::string& path);

// Renames `temp` over `target` and flushes their folder; the temporary file must be
// flushed already. False (nothing renamed) on failure.
bool RenameOver(const std::string& temp, const std::string& target);

// Removes "<name>.tmp<pid>_<n>" files in `folder` whose process is gone; a file of a
// running process (this one included) is kept. Returns how many were removed.
int RemoveDeadTemporaries(const std::string& folder);
// Removes "<name>.tmp<pid>_<n>" staging folders in `folder` whose process is gone and
// that hold nothing but regular files. Returns how many were removed.
int RemoveDeadStagingFolders(const std::string& folder);

}  // namespace vastrelUtils
