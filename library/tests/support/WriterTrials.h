#pragma once
// Trials of writers of a user's files, run as real processes: on a file system that is
// full, killed between writing a file and renaming it into place, and watched for a
// rename whose bytes were not flushed to the disk first (a preloaded library records
// every fsync, fdatasync and rename with what the file was at that moment).
#include <string>
#include <vector>

namespace orvextest {

// The exit status of a shell command line; 128 + the signal when the command was killed
// by one; -1 when it could not be run.
int RunShell(const std::string& commandLine);

// Runs the command line with `folder` covered by a fresh, small file system (tmpfs, in
// a mount namespace of the command's own) that holds a copy of what the folder held and
// has only about `freeBytes` left (whole pages). What the command leaves there is
// copied back into the folder afterwards. Works as root and, where user namespaces are
// allowed, as any user. Returns RunShell's status; 250 or more when the file system
// could not be made (the text is on standard error).
int RunOnFullDisk(const std::string& folder, long freeBytes, const std::string& commandLine);

struct FileState {
    unsigned long long dev = 0, ino = 0;
    long long size = -1, mtimeNs = -1;
    bool operator==(const FileState& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

struct SyncRecord {
    std::size_t order = 0;  // the line of the record
    long pid = 0;
    FileState file;
    bool folder = false;
};

struct RenameRecord {
    std::size_t order = 0;
    long pid = 0;
    FileState file;  // what was renamed, as it was at the rename
    unsigned long long folderDev = 0, folderIno = 0;  // the new name's folder
    std::string from, to;
};

struct TracedRun {
    int status = -1;
    // In the order of the calls.
    std::vector<SyncRecord> syncs;
    std::vector<RenameRecord> renames;
};

// Runs the command line with the recorder preloaded into it and every program it starts.
// With `killAtRename`, the first process that renames a file to exactly that name is
// killed (SIGKILL) just before the rename.
TracedRun RunTraced(const std::string& commandLine, const std::string& killAtRename = "");

// What is wrong with the run's renames to `target` (empty when nothing is): none at all,
// one whose file was not flushed in the state it was renamed in, or whose folder was not
// flushed after it.
std::string UnflushedRenames(const TracedRun& run, const std::string& target);
// What is wrong with the file as it is now (empty when nothing is): it was not flushed
// in this state by the run.
std::string UnflushedFile(const TracedRun& run, const std::string& path);

// The state of a file now (size -1 when missing).
FileState StateOf(const std::string& path);

// The names in the folder beginning with `prefix`, sorted.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix);

}  // namespace orvextest
