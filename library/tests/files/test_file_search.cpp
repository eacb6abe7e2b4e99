/*
 * Tests the file and folder searches and the tree deletions on real trees built in temporary
 * folders. Walk is a second, simple form of the search, and its result is the expected value
 * wherever the order comes from the directory listing, which the file system decides. Where a
 * literal list is expected instead and that order could vary, the result is sorted first. The
 * search functions differ in whether they replace or extend the caller's list, so many tests pass
 * in lists that already hold something. The deletion tests place files outside the tree, partly
 * behind links, to show that nothing beyond it is touched.
 */
#include "vastrel/files/FileSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "vastrel/files/Paths.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace fs = std::filesystem;

namespace {

using List = std::vector<std::string>;

// The expected walk, built independently: depth first, each folder's entries in the order
// the directory listing gives them, links not followed.
void Walk(const std::string& folder, const std::string& name, const std::string& ext, List& dirs, List& files) {
    // The iterator's order is unspecified, but it can serve as a reference as long as the tree
    // isn't changed between this walk and the search it is compared with.
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string entry = e.path().filename().string();
        std::string path = folder + "/" + entry;
        // is_directory() looks through a link, so the is_symlink() test is what sends a link to a
        // folder into the file branch and keeps the walk from entering it.
        if (e.is_directory() && !e.is_symlink()) {
            // The folder is noted before its contents, and without looking at the name or ext
            // filter; the filters apply to files alone.
            dirs.push_back(path);
            Walk(path, name, ext, dirs, files);
        } else {
            // The extension runs from the last point: "a.fit.bak" gives ".bak" and "noext" gives
            // an empty one. It is compared with case, so "a.FIT" doesn't match ".fit".
            auto dot = entry.rfind('.');
            std::string e2 = dot == std::string::npos ? "" : entry.substr(dot);
            if ((ext.empty() || e2 == ext) && (name.empty() || entry.find(name) != std::string::npos))
                files.push_back(path);
        }
    }
}

void MakeTree(const TempDir& t) {
    fs::create_directories(t.file("s1/sub/deeper"));
    fs::create_directories(t.file("s2"));
    fs::create_directories(t.file("x.fit"));  // a folder, never a match
    for (const char* f : {"STEP-m1.fit", "m1-STEP.fit", "step-m1.fit", "a.FIT", "a.fit.bak", "noext",
                          "s1/b.fit", "s1/sub/c.fit", "s1/sub/deeper/STEP.fit", "s2/d.fit", "s2/e.txt"})
        WriteAll(t.file(f), f);
    fs::create_symlink(t.file("s1"), t.file("link-to-s1.fit"));
    fs::create_symlink(t.file("gone"), t.file("dangling"));
}

}  // namespace

TEST(FindFile, FiltersInWalkOrder) {
    TempDir t;
    MakeTree(t);
    struct Case {
        const char* name;
        const char* ext;
    };
    for (Case c : {Case{"", ""}, Case{"", ".fit"}, Case{"STEP", ""}, Case{"STEP", ".fit"}, Case{"nothing", ""}}) {
        // The stale entries must vanish: these lists are replaced by the search, not extended.
        List dirs{"stale"}, files{"stale"}, wantDirs, wantFiles;
        Walk(t.str(), c.name, c.ext, wantDirs, wantFiles);
        FindFile(t.str(), c.name, c.ext, dirs, files);
        EXPECT_EQ(dirs, wantDirs) << c.name << "|" << c.ext;
        EXPECT_EQ(files, wantFiles) << c.name << "|" << c.ext;
    }

    List files;
    FindFile(t.str(), "", ".fit", files);
    for (const auto& f : files) {
        EXPECT_NE(f, t.file("a.FIT"));
        EXPECT_NE(f, t.file("a.fit.bak"));
        EXPECT_NE(f, t.file("x.fit"));
    }
    // A link to a folder is a file here and is not descended.
    EXPECT_NE(std::find(files.begin(), files.end(), t.file("link-to-s1.fit")), files.end());
    // Comparing the link's path with a slash behind it finds entries reached through the link, as
    // opposed to the link itself.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.find("link-to-s1.fit/") != std::string::npos; }),
              0);

    FindFile(t.str(), "STEP", "", files);
    // Listing order varies between file systems, so the result is sorted. "step-m1.fit" is missing
    // from the expected list because the name filter minds case.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (List{t.file("STEP-m1.fit"), t.file("m1-STEP.fit"), t.file("s1/sub/deeper/STEP.fit")}));

    FindFile(t.str(), "", "", files);
    for (const char* f : {"noext", "dangling", "link-to-s1.fit", "s2/e.txt"})
        EXPECT_NE(std::find(files.begin(), files.end(), t.file(f)), files.end()) << f;
}

TEST(FindFile, SubfolderResultsFollowTheSubfolder) {
    TempDir t;
    MakeTree(t);
    List dirs, files;
    FindFile(t.str(), "", ".fit", dirs, files);
    // s1/sub/c.fit must come after s1/b.fit's folder was entered and before s2's files.
    auto pos = [&](const std::string& f) { return std::find(files.begin(), files.end(), t.file(f)) - files.begin(); };
    auto dpos = [&](const std::string& f) { return std::find(dirs.begin(), dirs.end(), t.file(f)) - dirs.begin(); };
    EXPECT_LT(dpos("s1"), dpos("s1/sub"));
    // "deeper" is the sole folder inside "sub", so depth-first order puts it directly behind its
    // parent whatever the listing order.
    EXPECT_EQ(dpos("s1/sub") + 1, dpos("s1/sub/deeper"));
    EXPECT_EQ(pos("s1/sub/c.fit") + 1, pos("s1/sub/deeper/STEP.fit"));
}

TEST(FindFile, StartFolderTextIsKeptAndMissingFolders) {
    TempDir t;
    WriteAll(t.file("m1.fit"), "x");
    List files;
    // The start folder's text isn't tidied: its own slash and the joining one both stay, hence the
    // double slash in the result.
    FindFile(t.str() + "/", "", ".fit", files);
    EXPECT_EQ(files, List{t.str() + "//m1.fit"});

    List dirs{"old"}, found{"old"};
    FindFile(t.file("missing"), "", "", dirs, found);
    EXPECT_TRUE(dirs.empty());
    EXPECT_TRUE(found.empty());

    List kept{"old"};
    // An empty start folder leaves the list as it was, while a missing folder, tried next, clears
    // it.
    FindFile("", "", "", kept);
    EXPECT_EQ(kept, List{"old"});
    FindFile(t.file("missing"), "", "", kept);
    EXPECT_TRUE(kept.empty());

    pFindFileDirLin(t.str(), "", "", dirs, found);
    EXPECT_EQ(found, List{t.file("m1.fit")});
    List appended{"keep"};
    // Unlike FindFile, this one adds to the file list, so "keep" stays in front.
    FindFileRecur(t.str().c_str(), 0, "", "", dirs, appended);
    EXPECT_EQ(appended, (List{"keep", t.file("m1.fit")}));
}

TEST(FindFitFile, SixFormsInTheirOrder) {
    TempDir t;
    fs::create_directories(t.file("sub"));
    for (const char* f : {"a.fit", "b.FITS", "c.fts", "sub/d.fit", "e.Fit", "f.fits.gz", "g.FTS", "h.FIT", "i.fits"})
        WriteAll(t.file(f), f);
    List files;
    FindFitFile(t.str(), "", files);
    // Seven of the nine files match. "e.Fit" has a mixed case that is none of the six forms, and
    // "f.fits.gz" ends in ".gz".
    ASSERT_EQ(files.size(), 7u);
    // Two files share the form ".fit", so their mutual order depends on the listing and they are
    // sorted. The other forms have one file each, which fixes their order: .FIT, .fits, .FITS,
    // .fts, .FTS.
    List firstTwo(files.begin(), files.begin() + 2);
    std::sort(firstTwo.begin(), firstTwo.end());
    EXPECT_EQ(firstTwo, (List{t.file("a.fit"), t.file("sub/d.fit")}));
    EXPECT_EQ(List(files.begin() + 2, files.end()),
              (List{t.file("h.FIT"), t.file("i.fits"), t.file("b.FITS"), t.file("c.fts"), t.file("g.FTS")}));

    // A second call adds its seven matches to the seven already there; a caller wanting a fresh
    // result has to clear the list.
    FindFitFile(t.str(), "", files);
    EXPECT_EQ(files.size(), 14u);

    TempDir u;
    WriteAll(u.file("z.fts"), "z");
    List both;
    // Folders come before forms: "z.fts" from the first folder precedes "d.fit" from the second,
    // although ".fit" is searched ahead of ".fts" within a folder.
    FindFitFile(List{u.str(), t.str() + "/sub"}, "", both);
    EXPECT_EQ(both, (List{u.file("z.fts"), t.file("sub/d.fit")}));
    List named;
    // The name filter looks at the file name alone, so the "b" in the folder name "sub" doesn't
    // bring in "sub/d.fit".
    FindFitFile(t.str(), "b", named);
    EXPECT_EQ(named, List{t.file("b.FITS")});
}

TEST(FindDir, DescendsOnlyIntoNamedFolders) {
    TempDir t;
    fs::create_directories(t.file("data/x"));
    fs::create_directories(t.file("data/y/z"));
    fs::create_directories(t.file("data/data/q"));
    fs::create_directories(t.file("other/w"));
    WriteAll(t.file("data/file"), "f");

    List dirs{"stale"};
    // The name decides where the search goes down, not what it reports. "other" and "data/y" are
    // listed, but their folders "w" and "z" aren't, because neither parent is called "data".
    // "data/data" matches again, so "q" is found.
    FindDir(t.str(), "data", dirs);
    List got = dirs;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (List{t.file("data"), t.file("data/data"), t.file("data/data/q"), t.file("data/x"),
                         t.file("data/y"), t.file("other")}));

    List all, want, unusedFiles;
    // With an empty name the search goes down everywhere, so the result has to equal the plain
    // walk's folders, order included.
    pFindDirLin(t.str(), "", all);
    Walk(t.str(), "", "", want, unusedFiles);
    EXPECT_EQ(all, want);

    FindDir(t.file("missing"), "", all);
    EXPECT_TRUE(all.empty());
}

TEST(DeleteTrees, EmptyAndRemove) {
    TempDir t;
    fs::create_directories(t.file("tree/a/b"));
    WriteAll(t.file("tree/top"), "1");
    WriteAll(t.file("tree/a/b/deep"), "2");
    // Links are removed, never followed.
    fs::create_directories(t.file("outside"));
    WriteAll(t.file("outside/precious"), "keep");
    fs::create_symlink(t.file("outside"), t.file("tree/a/link"));

    // This function empties the folder but leaves the folder itself, whereas DeleteDir below
    // removes it too.
    EXPECT_TRUE(removedirectoryrecursively(t.file("tree").c_str()));
    EXPECT_TRUE(fs::is_directory(t.file("tree")));
    EXPECT_TRUE(fs::is_empty(t.file("tree")));
    // Had the link been followed, this file outside the tree would be gone.
    EXPECT_EQ(ReadAll(t.file("outside/precious")), "keep");
    EXPECT_FALSE(removedirectoryrecursively(t.file("missing").c_str()));
    EXPECT_FALSE(removedirectoryrecursively(nullptr));

    fs::create_directories(t.file("tree/c"));
    WriteAll(t.file("tree/c/f"), "3");
    fs::create_symlink(t.file("outside"), t.file("tree/c/link"));
    DeleteDir(t.file("tree") + "/");
    EXPECT_FALSE(fs::exists(t.file("tree")));
    EXPECT_EQ(ReadAll(t.file("outside/precious")), "keep");

    WriteAll(t.file("plain"), "p");
    // A plain file or a missing path is no folder to delete: the call returns quietly and the file
    // stays.
    DeleteDir(t.file("plain"));
    DeleteDir(t.file("missing"));
    EXPECT_EQ(ReadAll(t.file("plain")), "p");
}

// A tree whose paths run far past any path buffer is still removed entirely, and
// nothing whose name is a cut-off prefix of a deep path is touched.
TEST(DeleteTrees, PathsLongerThanAnyBuffer) {
    TempDir t;
    fs::create_directories(t.file("tree"));
    const std::string seg(200, 'd');
    // The tree is built through folder descriptors because the system refuses a path text beyond
    // its length limit, while a single 200-letter name is still allowed.
    int fd = ::open(t.file("tree").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::size_t length = t.file("tree").size();
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(::mkdirat(fd, seg.c_str(), 0755), 0);
        int sub = ::openat(fd, seg.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(sub, 0);
        int f = ::openat(sub, "file", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(f, 0);
        ::close(f);
        ::close(fd);
        // The new folder becomes the parent for the next round. Closing the old one above keeps
        // the number of open descriptors constant however deep the tree gets.
        fd = sub;
        length += seg.size() + 1;
    }
    ::close(fd);
    // Thirty levels of 201 bytes, the name and its slash, add 6030 bytes to the start path.
    ASSERT_GT(length, 5000u);

    // Siblings whose names are prefixes of the deep entry names.
    WriteAll(t.file("tree/" + seg.substr(0, 100)), "sibling");
    WriteAll(t.file("keep"), "k");

    DeleteDir(t.file("tree"));
    EXPECT_FALSE(fs::exists(t.file("tree")));
    EXPECT_EQ(ReadAll(t.file("keep")), "k");
}
