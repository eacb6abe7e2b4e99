/*
 * Runs shell command lines under controlled conditions and tells afterwards what they flushed and
 * renamed. RunShell is the base: RunOnFullDisk gives it a generated script that mounts a small
 * tmpfs over the folder, and RunTraced gives it the command with a recording library preloaded.
 * RunTraced turns the recorder's log into a TracedRun, in which syncs and renames share one
 * numbering, so their order can be compared. UnflushedRenames and UnflushedFile then search those
 * records and describe what they find missing.
 */
#include "WriterTrials.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SyntheticFrame.h"
#include "TempDir.h"

namespace orvextest {

namespace {

// Empty fields are kept, so "a\t\tb" gives three and a line without a TAB gives one. RunTraced
// relies on the count to recognise a record.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// Reads four fields from index `at` on: device, inode, size, mtime. The caller checks the field
// count first, as f is indexed without a bounds check; text that is no number makes stoull or
// stoll throw.
FileState StateFrom(const std::vector<std::string>& f, std::size_t at) {
    FileState s;
    s.dev = std::stoull(f[at]);
    s.ino = std::stoull(f[at + 1]);
    s.size = std::stoll(f[at + 2]);
    s.mtimeNs = std::stoll(f[at + 3]);
    return s;
}

std::string Describe(const FileState& s) {
    return "inode " + std::to_string(s.ino) + ", " + std::to_string(s.size) + " bytes, mtime " +
           std::to_string(s.mtimeNs);
}

}  // namespace

int RunShell(const std::string& commandLine) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    // A failed execl gives 127, the status shells use for a command not found. _exit leaves the
    // buffered output and exit handlers copied from the parent alone.
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // This is the form a shell also uses for a command of its own that was killed, so SIGKILL (9)
    // gives 137 in both cases.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// The order of the script's steps protects the folder's content. It is copied to stage before the
// mount hides it, and what the command left goes to back before umount discards the tmpfs. The
// real folder is emptied and refilled only after that copy and the umount have succeeded.
int RunOnFullDisk(const std::string& folder, long freeBytes, const std::string& commandLine) {
    TempDir scratch;
    const std::string script = scratch.file("full-disk.sh");
    const std::string f = ShellQuote(folder);
    std::ostringstream s;
    // The size counts whole 4096-byte pages: 10000 bytes in 3 entries with 8192 free give (2 + 3 +
    // 64) * 4096 + 8192 = 290816. dd is meant to stop when the disk is full, so its failure is not
    // checked; truncate then gives the free bytes back. The command runs in a subshell so that an
    // `exit` in it can't skip the copying back, and the newline before the closing parenthesis
    // keeps a trailing shell comment from swallowing it.
    s << "f=" << f << "\n"
      << "stage=" << ShellQuote(scratch.file("stage")) << "\n"
      << "back=" << ShellQuote(scratch.file("back")) << "\n"
      << "mkdir -p \"$stage\" \"$back\" || exit 250\n"
      << "cp -a \"$f/.\" \"$stage/\" || exit 250\n"
      // Room for what the folder holds (a page per file at least), then a filler takes
      // all of it but the free bytes asked for.
      << "bytes=$(du -sb \"$stage\" | cut -f1); files=$(find \"$stage\" | wc -l)\n"
      << "size=$(( (bytes / 4096 + files + 64) * 4096 + " << freeBytes << " ))\n"
      << "mode=$(stat -c %a \"$f\")\n"
      << "mount -t tmpfs -o size=$size,mode=$mode orvex-full \"$f\" || exit 251\n"
      << "cp -a \"$stage/.\" \"$f/\" || { umount \"$f\"; exit 252; }\n"
      << "dd if=/dev/zero of=\"$f/.orvex-filler\" bs=4096 2>/dev/null\n"
      << "fill=$(stat -c %s \"$f/.orvex-filler\")\n"
      << "keep=$(( fill > " << freeBytes << " ? fill - " << freeBytes << " : 0 ))\n"
      << "truncate -s $keep \"$f/.orvex-filler\" || { umount \"$f\"; exit 253; }\n"
      << "( " << commandLine << "\n)\n"
      << "rc=$?\n"
      << "rm -f \"$f/.orvex-filler\"\n"
      << "cp -a \"$f/.\" \"$back/\" || { umount \"$f\"; exit 254; }\n"
      << "umount \"$f\" || exit 254\n"
      << "find \"$f\" -mindepth 1 -delete && cp -a \"$back/.\" \"$f/\" || exit 254\n"
      << "exit $rc\n";
    {
        // The block closes the stream, so the script is completely written before the shell reads
        // it.
        std::ofstream out(script);
        out << s.str();
    }
    // Root makes a mount namespace of its own; another user one inside a user namespace.
    const std::string unshare = ::geteuid() == 0 ? "unshare -m --propagation private" : "unshare -Urm";
    return RunShell(unshare + " sh " + ShellQuote(script));
}

TracedRun RunTraced(const std::string& commandLine, const std::string& killAtRename) {
    TempDir scratch;
    const std::string log = scratch.file("shim.log");
    // AddressSanitizer's runtime stops a program when another library is loaded ahead of it, as a
    // preloaded one is; this option turns that check off. It is appended, so options already set
    // are kept.
    std::string asan = "verify_asan_link_order=0";
    if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0')
        asan = std::string(old) + ":" + asan;
    std::string env = "env LD_PRELOAD=" + ShellQuote(ORVEX_SYNCSHIM) + " ORVEX_SYNCSHIM_LOG=" + ShellQuote(log) +
                      " ASAN_OPTIONS=" + ShellQuote(asan);
    if (!killAtRename.empty()) env += " ORVEX_SYNCSHIM_KILL=" + ShellQuote(killAtRename);
    TracedRun run;
    run.status = RunShell(env + " sh -c " + ShellQuote(commandLine));
    // The recorder creates the log at its first record, so a run without one leaves both lists
    // empty.
    std::ifstream in(log);
    std::string line;
    // The number advances on every line, also on one that fits neither record, so it stays a
    // position in the whole log.
    for (std::size_t order = 0; std::getline(in, line); ++order) {
        const std::vector<std::string> f = Fields(line);
        // Seven fields are the kind, the pid, four of file state and the f or d mark; a rename has
        // ten, with the new folder's device and inode at 6 and 7 and the two names at 8 and 9.
        if (f.size() == 7 && f[0] == "sync") {
            SyncRecord r;
            r.order = order;
            r.pid = std::stol(f[1]);
            r.file = StateFrom(f, 2);
            r.folder = f[6] == "d";
            run.syncs.push_back(r);
        } else if (f.size() == 10 && f[0] == "rename") {
            RenameRecord r;
            r.order = order;
            r.pid = std::stol(f[1]);
            r.file = StateFrom(f, 2);
            r.folderDev = std::stoull(f[6]);
            r.folderIno = std::stoull(f[7]);
            r.from = f[8];
            r.to = f[9];
            run.renames.push_back(r);
        }
    }
    return run;
}

// `target` is compared with the new name as the recorder logged it, so a relative and an absolute
// spelling of one path don't match.
std::string UnflushedRenames(const TracedRun& run, const std::string& target) {
    std::string wrong;
    int seen = 0;
    for (const RenameRecord& r : run.renames) {
        if (r.to != target) continue;
        ++seen;
        // The whole state must agree: a file flushed at 100 bytes and grown to 120 before the
        // rename counts as unflushed. The flush must also come from the renaming process.
        const bool fileFlushed = std::any_of(run.syncs.begin(), run.syncs.end(), [&](const SyncRecord& s) {
            return !s.folder && s.order < r.order && s.pid == r.pid && s.file == r.file;
        });
        // The folder is matched by device and inode alone, because the rename itself changes the
        // folder's mtime.
        const bool folderFlushed = std::any_of(run.syncs.begin(), run.syncs.end(), [&](const SyncRecord& s) {
            return s.folder && s.order > r.order && s.pid == r.pid && s.file.dev == r.folderDev &&
                   s.file.ino == r.folderIno;
        });
        if (!fileFlushed) wrong += "renamed unflushed: " + r.from + " (" + Describe(r.file) + ")\n";
        if (!folderFlushed) wrong += "folder not flushed after renaming " + r.from + "\n";
    }
    // A writer that never renames to the target must not pass merely because there was nothing to
    // check.
    if (seen == 0) wrong = "no rename to " + target + "\n";
    return wrong;
}

std::string UnflushedFile(const TracedRun& run, const std::string& path) {
    const FileState now = StateOf(path);
    if (now.size < 0) return "missing: " + path;
    // A flush by any process at any point of the run counts here, as long as the file has not
    // changed since.
    const bool flushed =
        std::any_of(run.syncs.begin(), run.syncs.end(), [&](const SyncRecord& s) { return s.file == now; });
    return flushed ? std::string() : "not flushed as it is now: " + path + " (" + Describe(now) + ")";
}

FileState StateOf(const std::string& path) {
    FileState s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // The recorder computes nanoseconds the same way; the two must stay alike or no state would
    // compare equal.
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    // On an error the iterator starts at its end, so a missing folder gives an empty list.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        // Searching backwards from position 0 tests the start of the name alone; an empty prefix
        // matches every name.
        if (n.rfind(prefix, 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orvextest
