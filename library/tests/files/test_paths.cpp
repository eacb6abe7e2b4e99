/*
 * Tests the path-text functions, the folder and file helpers, copying and moving, and the staged
 * replacement of several files at once. The text functions are driven by tables and need no disk;
 * the rest works on real files in temporary folders. Conditions that can't be had in the test
 * process itself, such as a full write limit, lost root rights or a process that has ended, are
 * made in a child process, whose findings come back as bits in its exit code. The copy, move and
 * staging tests share one concern: after a failure the source and the old target must be as
 * before, with no temporary file left behind.
 */
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "Unprivileged.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace fs = std::filesystem;

namespace {

// One row of a table of text functions. The call is stored as a lambda, so it runs inside the
// checking loop, where a failure is reported with the row's label.
struct TextCase {
    const char* what;
    std::function<std::string()> call;
    const char* expected;
};

// Gives 0 when the path can't be examined. Two missing paths would thus look equal, so check that
// the path exists before comparing numbers.
ino_t InodeOf(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Fills n bytes with a repeatable pattern. i * 131 alone would repeat after 256 bytes and hide a
// block copied to the wrong place; adding i / 977 shifts the pattern by one every 977 bytes. Bytes
// 0, 1 and 2 are 0, 131 and 6, and byte 977 is 244 where it would otherwise be 243.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return s;
}

}  // namespace

TEST(PathTexts, TakeApartAndBuild) {
    // The rows pin down edge cases that callers may depend on. GetFileExt takes the last point of
    // the whole text, even one in a folder name, while ChangeFileExt and ExtractOnlyFileName look
    // at the last name. ExtractPath returns a text without a separator unchanged. calcpathlevelup
    // with false drops one trailing separator, so "/a/b//" becomes "/a/b/"; with true it first
    // strips the whole run and gives "/a/". replaceFileNameExtension replaces the first
    // occurrence, wherever it stands, and appends when there is none.
    const std::vector<TextCase> cases = {
        {"ext takes last point of whole text", [] { return GetFileExt("/data/s1.d/frame"); }, ".d/frame"},
        {"ext of name", [] { return GetFileExt("/x/archive.tar.gz"); }, ".gz"},
        {"ext without point", [] { return GetFileExt("/x/frame"); }, ""},
        {"only name ignores folder points", [] { return ExtractOnlyFileName("/data/s1.d/frame"); }, "frame"},
        {"only name cuts last point", [] { return ExtractOnlyFileName("/x/archive.tar.gz"); }, "archive.tar"},
        {"only name of hidden file", [] { return ExtractOnlyFileName("/x/.hidden"); }, ""},
        {"only name with backslashes", [] { return ExtractOnlyFileName("c:\\data\\m1.fit"); }, "m1"},
        {"path of top entry", [] { return ExtractPath("/a"); }, ""},
        {"path without separator", [] { return ExtractPath("m1.fit"); }, "m1.fit"},
        {"path with backslash", [] { return ExtractPath("c:\\d\\x.fit"); }, "c:\\d"},
        {"path of nested", [] { return ExtractPath("/d/s1/m1.fit"); }, "/d/s1"},
        {"name after slash", [] { return ExtractFileName("/a/b.fit", "/"); }, "b.fit"},
        {"name after given char or backslash", [] { return ExtractFileName("a\\b:c", ":"); }, "c"},
        {"name backslash always counts", [] { return ExtractFileName("x/a\\b", ":"); }, "b"},
        {"name without separator", [] { return ExtractFileName("abc", "/"); }, "abc"},
        {"normalise backslashes", [] { return normalizeSeparatorDir("a\\b\\"); }, "a/b"},
        {"normalise trailing run", [] { return normalizeSeparatorDir("/a/b///"); }, "/a/b"},
        {"normalise root", [] { return normalizeSeparatorDir("/"); }, "/"},
        {"normalise backslashes only", [] { return normalizeSeparatorDir("\\\\"); }, "/"},
        {"normalise empty", [] { return normalizeSeparatorDir(""); }, ""},
        {"delete one slash copy", [] { return DeleteLastSlash(std::string("/a//")); }, "/a/"},
        {"delete no slash copy", [] { return DeleteLastSlash(std::string("/a")); }, "/a"},
        {"up of file path", [] { return calcpathlevelup("/a/b/c", false); }, "/a/b/"},
        {"up of folder path", [] { return calcpathlevelup("/a/b/c/", false); }, "/a/b/"},
        {"up of top", [] { return calcpathlevelup("/a", false); }, "/"},
        {"up of root", [] { return calcpathlevelup("/", false); }, "/"},
        {"up of bare name", [] { return calcpathlevelup("c", false); }, "c/"},
        {"up drops one trailing separator", [] { return calcpathlevelup("/a/b//", false); }, "/a/b/"},
        {"up normalised", [] { return calcpathlevelup("/a/b//", true); }, "/a/"},
        {"up of backslash path", [] { return calcpathlevelup("c:\\d\\e", false); }, "c:\\d/"},
        {"up of separators normalised", [] { return calcpathlevelup("///", true); }, "/"},
        {"change ext", [] { return ChangeFileExt("/d/s1/m1.fit", ".toc"); }, "/d/s1/m1.toc"},
        {"change ext folder point", [] { return ChangeFileExt("/d/s1.old/m1", ".fit"); }, "/d/s1.old/m1.fit"},
        {"change ext trailing slash", [] { return ChangeFileExt("/d/s1/", ".txt"); }, "/d/s1.txt"},
        {"change ext double slash kept", [] { return ChangeFileExt("/d//m1.fit", ".toc"); }, "/d//m1.toc"},
        {"change ext hidden", [] { return ChangeFileExt(".hidden", ".txt"); }, ".txt"},
        {"change ext to none", [] { return ChangeFileExt("m1.tar.gz", ""); }, "m1.tar"},
        {"change ext of empty", [] { return ChangeFileExt("", ".fit"); }, ""},
        {"replace first occurrence", [] { return replaceFileNameExtension("tool.exe.bak", ".exe", ""); }, "tool.bak"},
        {"replace appends when missing", [] { return replaceFileNameExtension("tool", ".exe", ".bin"); }, "tool.bin"},
        {"replace empty old prepends", [] { return replaceFileNameExtension("tool", "", "x/"); }, "x/tool"},
        {"series part", [] { return GetInSeriaPath("/d/s1", "/d/s1/vastrel/data/x.txt"); }, "vastrel/data/x.txt"},
        {"series part with slash", [] { return GetInSeriaPath("/d/s1/", "/d/s1/vastrel/data/x.txt"); }, "vastrel/data/x.txt"},
        {"outside series only normalised", [] { return GetInSeriaPath("/d/s1", "/e/x/"); }, "/e/x"},
        {"drive", [] { return GetDrive("c:\\data"); }, "c:\\"},
        {"short drive", [] { return GetDrive("ab"); }, "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(Slash, "/");
    EXPECT_EQ(PathSeparator, "/");
}

TEST(PathTexts, InPlaceAndErrors) {
    std::string p = "/a//";
    // One call removes at most one separator, so "/a//" keeps a slash.
    DeleteLastSlash(p, "/");
    EXPECT_EQ(p, "/a/");
    p = "/a\\";
    // The second argument is a set of characters, not a suffix: a single trailing backslash is
    // removed although the text doesn't end in both.
    DeleteLastSlash(p, "/\\");
    EXPECT_EQ(p, "/a");
    DeleteLastSlash(p, "/");
    EXPECT_EQ(p, "/a");
    p.clear();
    // An empty text has no last character to look at and has to stay empty without an error.
    DeleteLastSlash(p, "/");
    EXPECT_EQ(p, "");

    // An empty text has no level above it and throws, whereas the root and a bare name both give a
    // result.
    EXPECT_THROW(calcpathlevelup("", false), std::out_of_range);
    EXPECT_THROW(calcpathlevelup("", true), std::out_of_range);
}

TEST(PathTexts, RemFileWithMaskTestsOnlyTheName) {
    std::vector<std::string> list = {"/a/x.fit", "/a/x_tmp.fit", "/b_tmp/c_tmp.txt", "/b_tmp/c.txt", "c:\\q\\z_tmp"};
    RemFileWithMask(list, "_tmp");
    // "/b_tmp/c.txt" stays because the mask occurs in its folder alone. The remaining entries keep
    // their order.
    EXPECT_EQ(list, (std::vector<std::string>{"/a/x.fit", "/b_tmp/c.txt"}));

    std::vector<std::string> all = {"/a/x.fit", "/a/y.fit"};
    // An empty mask would be found in every name, yet here it must remove nothing.
    RemFileWithMask(all, "");
    EXPECT_EQ(all.size(), 2u);

    std::vector<std::string> masks = {"x", "Y"};
    std::vector<std::string> many = {"/a/x.fit", "/a/y.fit", "/a/Y.fit"};
    // An entry goes when one of the masks fits, and case counts: "Y" removes "Y.fit" but leaves
    // "y.fit".
    RemFileWithMask(many, masks);
    EXPECT_EQ(many, (std::vector<std::string>{"/a/y.fit"}));
}

TEST(Folders, CreateExistAndRefuse) {
    TempDir t;
    const std::string deep = t.str() + "/data/x/y";
    EXPECT_FALSE(DirectoryExists(deep));
    // CreateDir makes the missing levels on the way, in contrast to CrtDir further down, which
    // needs the parent to be there.
    EXPECT_TRUE(CreateDir(deep, false));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(DirectoryExists(deep + "/"));
    // The same path written with backslashes has to lead to the same folder.
    std::string back = deep;
    for (char& c : back)
        if (c == '/') c = '\\';
    EXPECT_TRUE(DirectoryExists(back));
    EXPECT_FALSE(DirectoryExists(""));
    EXPECT_FALSE(DirectoryExists(t.file("missing")));

    // An existing tree is accepted as it is.
    ino_t before = InodeOf(deep);
    EXPECT_TRUE(CreateDir(deep + "///", true));
    EXPECT_TRUE(CrtDir(deep, false));
    // An unchanged inode number shows that the folder was left in place and not removed and made
    // anew.
    EXPECT_EQ(InodeOf(deep), before);

    // A level taken by a plain file stops the tree.
    WriteAll(t.file("plain"), "x");
    EXPECT_FALSE(DirectoryExists(t.file("plain")));
    // The level "plain" is a file, so nothing can be made below it; the file's contents are
    // checked afterwards.
    EXPECT_FALSE(CreateDir(t.file("plain") + "/sub/deeper", false));
    EXPECT_FALSE(fs::exists(t.file("plain") + "/sub"));
    EXPECT_FALSE(CrtDir(t.file("plain"), true));
    EXPECT_EQ(ReadAll(t.file("plain")), "x");

    // One level only: a missing parent fails.
    EXPECT_FALSE(CrtDir(t.file("no/such"), false));
    // The trailing backslash is dropped and doesn't become part of the folder's name, which is
    // valid on Linux and would otherwise appear on disk.
    EXPECT_TRUE(CrtDir(t.file("one") + "\\", true));
    EXPECT_TRUE(fs::is_directory(t.file("one")));
    EXPECT_FALSE(CreateDir("", false));

    // Relative paths are built from the working folder.
    fs::path old = fs::current_path();
    fs::current_path(t.path());
    EXPECT_TRUE(CreateDir("rel/a/b", true));
    fs::current_path(old);
    EXPECT_TRUE(fs::is_directory(t.file("rel/a/b")));
}

TEST(Files, ExistDeleteOpenAndMeasure) {
    TempDir t;
    const std::string f = t.file("a.bin");
    EXPECT_FALSE(FileExists(f));
    // Size and age are both 0 for a missing file, so a size of 0 can't tell a missing file from an
    // empty one.
    EXPECT_EQ(get_file_size(f), 0.0);
    EXPECT_EQ(FileAge(f), 0.0);
    EXPECT_EQ(fopen(t.file("no/such/file"), "wb"), nullptr);

    FILE* out = fopen(f, "wb");
    ASSERT_NE(out, nullptr);
    // 3145728 bytes are 3 times 1048576, hence the expected size of exactly 3.0: the unit is the
    // mebibyte.
    std::string data(3145728, 'z');
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), out), data.size());
    std::fclose(out);
    EXPECT_TRUE(FileExists(f));
    EXPECT_DOUBLE_EQ(get_file_size(f), 3.0);

    // A sparse file past 2 GiB keeps its full size.
    const std::string big = t.file("big.bin");
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing the data, so the file takes almost no room. 3 GiB
    // are 3072 MiB and 524288 bytes are half of one, which gives 3072.5; a signed 32-bit size
    // couldn't hold the byte count.
    ASSERT_EQ(::ftruncate(fd, 3LL * 1024 * 1024 * 1024 + 524288), 0);
    ::close(fd);
    EXPECT_DOUBLE_EQ(get_file_size(big), 3072.5);

    // The first entry is the access time and the second the modification time. FileAge has to give
    // the second, with the quarter of a second cut off.
    struct timeval tv[2] = {{1700000000, 0}, {1714986307, 250000}};
    ASSERT_EQ(::utimes(f.c_str(), tv), 0);
    EXPECT_EQ(FileAge(f), 1714986307.0);

    EXPECT_EQ(deletefile(f), 0);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(deletefile(f), -1);
    ASSERT_TRUE(fs::create_directory(t.file("empty")));
    // An empty folder is deleted like a file, but one with contents is refused and stays.
    EXPECT_EQ(deletefile(t.file("empty")), 0);
    ASSERT_TRUE(fs::create_directories(t.file("full/x")));
    EXPECT_EQ(deletefile(t.file("full")), -1);
}

// A file exists when a regular file is there: not a folder (which opens for reading
// too), a device or a pipe.
TEST(Files, OnlyARegularFileExists) {
    TempDir t;
    WriteAll(t.file("file"), "x");
    fs::create_directory(t.file("folder"));
    // Opening a pipe for reading waits until a writer comes, so a check that opened the path would
    // hang here.
    ASSERT_EQ(::mkfifo(t.file("pipe").c_str(), 0644), 0);
    fs::create_symlink(t.file("file"), t.file("link-to-file"));
    fs::create_symlink(t.file("folder"), t.file("link-to-folder"));
    fs::create_symlink(t.file("gone"), t.file("dangling"));
    // Links count as what they point to: a link to a file exists, one to a folder or to nothing
    // doesn't.
    const std::pair<std::string, bool> cases[] = {
        {t.file("file"), true},         {t.file("link-to-file"), true}, {t.file("folder"), false},
        {t.file("folder") + "/", false}, {t.file("link-to-folder"), false}, {t.file("dangling"), false},
        {t.file("pipe"), false},        {"/dev/null", false},           {t.file("missing"), false},
        {"", false},
    };
    for (const auto& [path, exists] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileExists(path), exists);
    }
}

TEST(Files, AnUnreadableFileExistsButHasNoSize) {
    TempDir t;
    const std::string secret = t.file("secret"), readable = t.file("readable");
    WriteAll(secret, "x");
    WriteAll(readable, "x");
    // Mode 0200 leaves the owner write permission alone. The file's type can still be looked up,
    // but opening it for reading fails for anyone but root.
    ASSERT_EQ(::chmod(secret.c_str(), 0200), 0);
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    // Another user must be able to pass through the folder, or the readable file would fail for
    // the wrong reason.
    ASSERT_EQ(::chmod(t.str().c_str(), 0755), 0);
    // Root reads every file, so the checks run where root has been given up. Each
    // failed check sets its own bit.
    const int failed = orvextest::RunUnprivileged([&] {
        int bits = 0;
        if (!FileExists(secret)) bits |= 1;
        if (get_file_size(secret) != 0.0) bits |= 2;
        // The readable file is the control: without it, a size of 0 for the unreadable one could
        // also come from a folder that can't be entered.
        if (!FileExists(readable) || get_file_size(readable) == 0.0) bits |= 4;
        return bits;
    });
    EXPECT_EQ(failed, 0) << "1: FileExists false, 2: size not 0, 4: readable file not measured, -1: child failed";
}

TEST(Files, FreeDiskSpaceMatchesPython) {
    TempDir t;
    // Computes the expected value independently: block size times free blocks, shifted right by 20
    // to get whole MiB. For example, 4096 times 262144 is 1073741824, which gives 1024. f_bfree
    // includes the blocks reserved for root, unlike f_bavail, so the two sides agree only if both
    // use it.
    std::string cmd = "/usr/bin/python3 -c \"import os; s=os.statvfs('" + t.str() +
                      "'); print((s.f_bsize*s.f_bfree)>>20)\"";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
    ::pclose(p);
    double expected = std::stod(buf);
    double got = FreeDiskSpace(t.str());
    // The result is a double but has to be a whole number of MiB, as the shift in the command
    // gives.
    EXPECT_EQ(got, std::floor(got));
    EXPECT_NEAR(got, expected, 64.0);  // other writers may change the disk meanwhile
    EXPECT_GT(got, 0.0);
    EXPECT_EQ(FreeDiskSpace(t.file("missing/x")), 0.0);
}

TEST(CopyMove, CopiesAndRespectsOverwrite) {
    TempDir t;
    const std::string src = t.file("src.bin"), dst = t.file("dst.bin");
    const std::string data = Pattern(300000);
    WriteAll(src, data);

    EXPECT_TRUE(copyfile(src, dst, false));
    EXPECT_EQ(ReadAll(dst), data);
    EXPECT_EQ(ReadAll(src), data);

    WriteAll(dst, "old");
    // With overwriting off, an existing target counts as success although nothing is copied. A
    // caller can't take true to mean that the contents now match.
    EXPECT_TRUE(copyfile(src, dst, false));
    EXPECT_EQ(ReadAll(dst), "old");
    EXPECT_TRUE(copyfile(src, dst, true));
    EXPECT_EQ(ReadAll(dst), data);

    // Copying a file onto itself succeeds and must leave it alone; opening it as a target first
    // would cut it to nothing.
    EXPECT_TRUE(copyfile(src, src, true));
    EXPECT_EQ(ReadAll(src), data);

    WriteAll(t.file("empty"), "");
    // No bytes are written for an empty source, yet the target has to be created.
    EXPECT_TRUE(copyfile(t.file("empty"), t.file("empty2"), true));
    EXPECT_TRUE(fs::exists(t.file("empty2")));
    EXPECT_EQ(fs::file_size(t.file("empty2")), 0u);
}

TEST(CopyMove, MissingSourceLeavesTargetAlone) {
    TempDir t;
    const std::string dst = t.file("dst.bin");
    WriteAll(dst, "keep me");
    // Overwriting is allowed here, so the old target survives only if the source is checked before
    // the target is touched.
    EXPECT_FALSE(copyfile(t.file("missing"), dst, true));
    EXPECT_EQ(ReadAll(dst), "keep me");
    EXPECT_FALSE(movefile(t.file("missing"), dst));
    EXPECT_EQ(ReadAll(dst), "keep me");
    EXPECT_FALSE(copyfile(t.file("missing"), t.file("new"), false));
    EXPECT_FALSE(fs::exists(t.file("new")));
}

// A folder opens for reading but is no file: it is refused before the target is touched.
TEST(CopyMove, FolderSourceLeavesTargetAlone) {
    TempDir t;
    ASSERT_TRUE(fs::create_directory(t.file("dir")));
    WriteAll(t.file("dir/inside"), "inner");
    const std::string dst = t.file("dst.bin");
    WriteAll(dst, "keep me");
    EXPECT_FALSE(copyfile(t.file("dir"), dst, true));
    EXPECT_EQ(ReadAll(dst), "keep me");
    EXPECT_FALSE(movefile(t.file("dir"), dst));
    EXPECT_EQ(ReadAll(dst), "keep me");
    EXPECT_EQ(ReadAll(t.file("dir/inside")), "inner");
    // A bare rename would carry a folder over to a free name without complaint, so the refusal has
    // to come from an explicit check of the source.
    EXPECT_FALSE(movefile(t.file("dir"), t.file("new")));
    EXPECT_FALSE(fs::exists(t.file("new")));
}

TEST(CopyMove, SameFileUnderOtherNamesIsRefused) {
    TempDir t;
    ASSERT_TRUE(fs::create_directory(t.file("d")));
    const std::string src = t.file("d/a.fit");
    WriteAll(src, "frame data");
    // A hard link is a second name for the same inode, which no comparison or tidying of path
    // texts can reveal.
    ASSERT_EQ(::link(src.c_str(), t.file("hard.fit").c_str()), 0);
    const std::vector<std::string> aliases = {t.str() + "/d/./a.fit", t.str() + "//d/a.fit",
                                              t.str() + "/d/../d/a.fit", t.file("hard.fit")};
    for (const auto& alias : aliases) {
        // Another spelling of the source is refused, whereas the identical text is accepted as
        // nothing to do, as the end of this test shows.
        EXPECT_FALSE(copyfile(src, alias, true)) << alias;
        EXPECT_EQ(ReadAll(src), "frame data") << alias;
        EXPECT_FALSE(movefile(src, alias)) << alias;
        EXPECT_EQ(ReadAll(src), "frame data") << alias;
        // The reverse direction matters too: the name being removed is now the alias, which may be
        // the very file meant to be kept.
        EXPECT_FALSE(movefile(alias, src)) << alias;
        EXPECT_EQ(ReadAll(src), "frame data") << alias;
    }
    EXPECT_TRUE(movefile(src, src));
    EXPECT_EQ(ReadAll(src), "frame data");
}

TEST(CopyMove, MoveReplacesTargetAndRemovesSource) {
    TempDir t;
    const std::string src = t.file("a.dat"), dst = t.file("b.dat");
    // An odd length, so that the last block of a copy made in blocks is a partial one.
    const std::string data = Pattern(200001);
    WriteAll(src, data);
    WriteAll(dst, "older");
    EXPECT_TRUE(movefile(src, dst));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(ReadAll(dst), data);

    // A target that cannot be made keeps the source.
    WriteAll(src, data);
    EXPECT_FALSE(movefile(src, t.file("no/such/dir/b.dat")));
    EXPECT_EQ(ReadAll(src), data);
}

// Write errors are made real by a file-size limit in a child process: every write past
// the limit fails with EFBIG.
TEST(CopyMove, FailedWritesAreReportedAndKeepTheSourceAndTheOldTarget) {
    TempDir t;
    const std::string src = t.file("src.bin");
    const std::string data = Pattern(1 << 20);
    WriteAll(src, data);
    WriteAll(t.file("old.bin"), "previous");

    // The limit is set in a child because it would otherwise hold for the rest of the test run.
    // The child leaves through _exit, which runs no destructors, so t is destroyed in the parent
    // alone, after the checks.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return the error that the copy has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 65536 bytes is a sixteenth of the source, so the copy starts well and
        // breaks off in the middle.
        struct rlimit rl {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        // Each wrong success sets its own bit, so an exit code of 5 would mean that both copies
        // claimed success and the move didn't. Test macros in the child wouldn't reach the parent.
        int code = 0;
        if (copyfile(src, t.file("copy.bin"), true)) code |= 1;
        if (movefile(src, t.file("moved.bin"))) code |= 2;
        if (copyfile(src, t.file("old.bin"), true)) code |= 4;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code to read, so this has to hold before the status
    // is taken apart.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed copy was reported as done";
    EXPECT_EQ(ReadAll(src), data);
    EXPECT_FALSE(fs::exists(t.file("copy.bin")));
    EXPECT_FALSE(fs::exists(t.file("moved.bin")));
    // A copy that fails over an old file leaves the old file, and no half copy beside it.
    EXPECT_EQ(ReadAll(t.file("old.bin")), "previous");
    for (const auto& e : fs::directory_iterator(t.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Files staged together take their places only all at once: one target that cannot be
// replaced keeps every old file and leaves nothing new; a replaced file keeps its mode;
// a staging folder of a process that is gone goes with the next one, that of a running
// process stays.
TEST(StagedFiles, AllOrNothing) {
    // In the blocked case "b.dat" is a folder, with replaceable targets beside it, so a commit
    // that stopped halfway would leave a mix of old and new files.
    struct Case {
        const char* what;
        bool blocked;  // one target is a folder
    } cases[] = {{"every target replaceable", false}, {"one target a folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string out = t.file("report");
        fs::create_directories(out);
        WriteAll(out + "/a.dat", "old a");
        ::chmod((out + "/a.dat").c_str(), 0640);
        WriteAll(t.file("report.pdf"), "old pdf");
        if (c.blocked) fs::create_directories(out + "/b.dat");
        {
            // The braces end the stage's life before the checks below, so the search for ".tmp"
            // names runs after its destructor.
            StagedFiles stage(t.path(), "report");
            ASSERT_TRUE(stage.opened()) << std::strerror(stage.error());
            // Each file holds its own name, so the checks can tell new contents from old. The name
            // is appended directly, which relies on path() ending in a separator.
            for (const char* name : {"a.dat", "b.dat", "c.dat", "report.pdf"}) WriteAll(stage.path() + name, name);
            // This file goes to a place of its own beside the folder; the others go into the
            // folder handed to commit.
            stage.place("report.pdf", t.file("report.pdf"));
            EXPECT_EQ(stage.commit(out), !c.blocked);
            if (c.blocked) {
                // EISDIR is the system's error for replacing a folder with a file, and the failed
                // path names the target to blame.
                EXPECT_EQ(stage.error(), EISDIR);
                EXPECT_EQ(stage.failedPath(), out + "/b.dat");
            }
        }
        // "a.dat" could have been replaced by itself, yet it has to hold its old contents when
        // "b.dat" can't be.
        EXPECT_EQ(ReadAll(out + "/a.dat"), c.blocked ? "old a" : "a.dat");
        EXPECT_EQ(ReadAll(t.file("report.pdf")), c.blocked ? "old pdf" : "report.pdf");
        EXPECT_EQ(fs::exists(out + "/c.dat"), !c.blocked);
        // A file given its own place must not turn up in the common folder as well.
        EXPECT_FALSE(fs::exists(out + "/report.pdf"));
        struct stat st {};
        ASSERT_EQ(::stat((out + "/a.dat").c_str(), &st), 0);
        // The mask cuts off the file-type bits. The old mode 0640 has to hold in both cases,
        // although the new file was written separately and didn't start with it.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        for (const auto& e : fs::directory_iterator(t.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST(StagedFiles, LeftoversOfGoneProcessesOnly) {
    TempDir t;
    pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    int status = 0;
    // Waiting clears the ended child away. Until then its number would still belong to a process
    // entry and could pass for a running one.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    // The name is made of the report's name, ".tmp", the process number, an underscore and a
    // counter, for example "report.tmp4711_0". The process number decides whether the folder is a
    // leftover.
    const std::string dead = t.file("report.tmp" + std::to_string(gone) + "_0");
    // The parent of the test process stands in for another running process, whose staging folder
    // must be left alone.
    const std::string alive = t.file("report.tmp" + std::to_string(::getppid()) + "_0");
    // This folder carries the ended process's number too, so the number by itself must not be
    // enough to remove it.
    const std::string other = t.file("notes.tmp" + std::to_string(gone) + "_1");
    for (const std::string& folder : {dead, alive, other}) {
        fs::create_directories(folder);
        WriteAll(folder + "/a.dat", "left");
    }
    fs::create_directories(other + "/inner");  // not a staging folder of ours: kept
    // Clearing up happens on opening: the checks below run without a commit and while the new
    // stage is still alive.
    StagedFiles stage(t.path(), "report");
    ASSERT_TRUE(stage.opened());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive + "/a.dat"));
    EXPECT_TRUE(fs::exists(other + "/inner"));
}
