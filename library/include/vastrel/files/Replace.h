#pragma once
// Replacing a file so that a crash or a power cut leaves the old file or the new one,
// whole: the new bytes go to a temporary file beside the target, named
// "<target>.tmp<pid>_<n>", which is flushed to the disk before it is renamed over the
// target, and the folder is flushed after. Temporary files left by a process that was
// killed are removed by the next process that writes into the same folder.
#include <string>

namespace vastrelUtils {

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

}  // namespace vastrelUtils
