// The viewer's profile on real folders: the configuration folder and ini file, the
// private run folder, the shared profile and the lookup of processing configurations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezProfile.h"

namespace fs = std::filesystem;

namespace {

using orvextest::ReadAll;
using orvextest::WriteAll;
using viewertest::FileMode;
using viewertest::ViewerFolders;

// lstat does not follow links, so a link to a folder is not taken for a folder, and a path that
// does not exist gives false.
bool IsDir(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Builds a profile only to get its failure text. If the start succeeds, the profile is destroyed
// at once and the fixed text is returned, which matches no expected message.
std::string Fatal(const std::string& exe) {
    try {
        TKezProfile p(exe);
    } catch (const EKezProfileFatal& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(Profile, RunFolderLivesAsLongAsTheProfile) {
    ViewerFolders f;
    std::string runFolder;
    {
        // The inner block matters: the profile's destructor deletes the run folder, and the checks
        // after the block look at what is left.
        TKezProfile p(f.Exe());
        runFolder = p.TempDir;
        EXPECT_EQ(runFolder, f.Root() + "00001/");
        EXPECT_TRUE(IsDir(runFolder));
        // Other users may not even list the folder; the root above it is closed in the same way.
        EXPECT_EQ(FileMode(runFolder), 0700u);
        EXPECT_EQ(FileMode(f.Root()), 0700u);
        EXPECT_EQ(p.ConfigDir, f.Cfg() + "peerlux/");
        EXPECT_EQ(p.Ini->FileName(), f.Ini());
        EXPECT_EQ(p.GetAppDir(), f.Prog());
        // Work inside the run folder goes with it.
        fs::create_directories(runFolder + "mezlar1/deeper");
        WriteAll(runFolder + "mezlar1/deeper/mezlar.data", "x");
        WriteAll(runFolder + "file.tmp", "y");
    }
    EXPECT_FALSE(fs::exists(runFolder));
    // The root is shared by all runs of the program, so only the numbered folder goes.
    EXPECT_TRUE(IsDir(f.Root()));
}

TEST(Profile, FlagsAreWrittenAsOneAndZero) {
    ViewerFolders f;
    {
        TKezProfile p(f.Exe());
        EXPECT_TRUE(p.AppSaveParameters);
        EXPECT_TRUE(p.AppSaveWindows);
        EXPECT_FALSE(p.DevMode);
    }
    // The expected flags are in the order AppSaveParameters, AppSaveWindows, DevMode. The ini is
    // read after the block because the profile writes its flags when it is destroyed.
    viewertest::ExpectProfileFlags(ReadAll(f.Ini()), "1", "1", "0");
    {
        TKezProfile p(f.Exe());
        p.AppSaveWindows = false;
        p.DevMode = true;
    }
    viewertest::ExpectProfileFlags(ReadAll(f.Ini()), "1", "0", "1");
    // A third profile reads the changed flags back, so writing and reading are checked against
    // each other.
    TKezProfile p(f.Exe());
    EXPECT_TRUE(p.AppSaveParameters);
    EXPECT_FALSE(p.AppSaveWindows);
    EXPECT_TRUE(p.DevMode);
}

TEST(Profile, OtherSectionsOfTheIniStay) {
    ViewerFolders f;
    fs::create_directories(f.Cfg() + "peerlux");
    // Sets a flag that differs from its default of true, so the check below proves that the file
    // was read.
    WriteAll(f.Ini(), "[fmMain]\nLeft=15\n[TKezProfile]\nAppSaveParameters=0\n");
    {
        TKezProfile p(f.Exe());
        EXPECT_FALSE(p.AppSaveParameters);
        EXPECT_EQ(p.Ini->ReadInteger("fmMain", "Left", 0), 15);
    }
    // Opened afresh after the profile has saved. The defaults passed here, 0 and true, differ from
    // the stored values, so a lost key cannot go unnoticed.
    TStorIni ini(f.Ini());
    EXPECT_EQ(ini.ReadInteger("fmMain", "Left", 0), 15);
    EXPECT_FALSE(ini.ReadBool("TKezProfile", "AppSaveParameters", true));
}

TEST(Profile, NextFreeNumberIsTaken) {
    for (const auto& r : viewertest::RunFolderCases()) {
        SCOPED_TRACE(r.expected);
        ViewerFolders f;
        // Also creates the root, except when the case lists no present folders.
        for (const auto& n : r.present) fs::create_directories(f.Root() + n);
        {
            TKezProfile p(f.Exe());
            EXPECT_EQ(p.TempDir, f.Root() + r.expected + "/");
        }
        // Left-overs of other runs are neither reused nor deleted.
        for (const auto& n : r.present) EXPECT_TRUE(IsDir(f.Root() + n)) << n;
    }
}

TEST(Profile, AnyEntryBlocksItsNumber) {
    ViewerFolders f;
    fs::create_directories(f.Root());
    WriteAll(f.Root() + "00001", "a file");
    // The link points at nothing, so a test with exists() would call 00002 free. The entry itself
    // has to count.
    fs::create_symlink(f.Base() + "nowhere", f.Root() + "00002");
    TKezProfile p(f.Exe());
    EXPECT_EQ(p.TempDir, f.Root() + "00003/");
}

TEST(Profile, TwoProfilesGetTwoFolders) {
    ViewerFolders f;
    // Both profiles are alive together, so the second finds 00001 taken by the first.
    TKezProfile a(f.Exe());
    TKezProfile b(f.Exe());
    EXPECT_EQ(a.TempDir, f.Root() + "00001/");
    EXPECT_EQ(b.TempDir, f.Root() + "00002/");
}

TEST(Profile, DeletingNeverFollowsLinks) {
    ViewerFolders f;
    const std::string outside = f.Base() + "outside/";
    fs::create_directories(outside + "sub");
    WriteAll(outside + "keep.txt", "keep");
    WriteAll(outside + "sub/keep2.txt", "keep");
    std::string runFolder;
    {
        TKezProfile p(f.Exe());
        runFolder = p.TempDir;
        fs::create_directories(runFolder + "work");
        // Placed one level down, so the recursive deletion meets the link inside a folder it is
        // emptying. Following it would delete the files outside.
        fs::create_directory_symlink(outside, runFolder + "work/linkdir");
        fs::create_symlink(outside + "keep.txt", runFolder + "linkfile");
    }
    // symlink_status looks at the entry itself, so a dangling link left behind would be seen too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(runFolder)));
    EXPECT_EQ(ReadAll(outside + "keep.txt"), "keep");
    EXPECT_EQ(ReadAll(outside + "sub/keep2.txt"), "keep");
}

TEST(Profile, RunFolderReplacedByALinkIsRemovedNotFollowed) {
    ViewerFolders f;
    const std::string outside = f.Base() + "outside/";
    fs::create_directories(outside);
    WriteAll(outside + "keep.txt", "keep");
    std::string runFolder;
    {
        TKezProfile p(f.Exe());
        runFolder = p.TempDir;
        // remove deletes only an empty folder, which the run folder still is at this point.
        fs::remove(runFolder);
        // The run folder's path ends in a slash, and parent_path only strips it: ".../00001/"
        // becomes ".../00001", the name under which the link has to be made.
        fs::create_directory_symlink(outside, fs::path(runFolder).parent_path());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(runFolder).parent_path())));
    EXPECT_EQ(ReadAll(outside + "keep.txt"), "keep");
}

TEST(Profile, UnusableTemporaryRootsStopTheStart) {
    const std::string message = "Unable to create app temporary directory:\n";
    {
        SCOPED_TRACE("the system temporary folder is a file");
        ViewerFolders f;
        // The program's root would lie below a plain file, so it cannot be created.
        WriteAll(f.Base() + "afile", "");
        f.env.Set("TMPDIR", f.Base() + "afile");
        const std::string m = Fatal(f.Exe());
        // Compared as a prefix: the message, the folder in question and a blank line. The text
        // after them is checked only for a web address.
        EXPECT_EQ(m.rfind(message + f.Base() + "afile/peerlux/\n\n", 0), 0u) << m;
        EXPECT_NE(m.find("http"), std::string::npos) << m;
    }
    {
        SCOPED_TRACE("the root is a link");
        ViewerFolders f;
        fs::create_directories(f.Base() + "elsewhere");
        fs::create_directory_symlink(f.Base() + "elsewhere", f.Tmp() + "peerlux");
        EXPECT_EQ(Fatal(f.Exe()).rfind(message + f.Root(), 0), 0u);
        // The link leads to a usable folder, yet the start must refuse it and create nothing
        // behind it.
        EXPECT_TRUE(fs::is_empty(f.Base() + "elsewhere"));
    }
    {
        SCOPED_TRACE("the root is a file");
        ViewerFolders f;
        WriteAll(f.Tmp() + "peerlux", "");
        EXPECT_EQ(Fatal(f.Exe()).rfind(message + f.Root(), 0), 0u);
    }
    {
        SCOPED_TRACE("the root belongs to another user");
        ViewerFolders f;
        // Both are variables because the two branches below reach a foreign root in different
        // ways.
        std::string exe = f.Exe();
        std::string root = f.Root();
        // Only the superuser may give a folder to another user, so only then can the test make a
        // foreign root itself.
        if (::geteuid() == 0) {
            fs::create_directories(f.Root());
            ASSERT_EQ(::chown(f.Root().c_str(), 65534, 65534), 0);
        } else {
            // Without the right to give a folder away: "/" + "usr" is root's own folder.
            f.env.Set("TMPDIR", "/");
            // The root is the temporary folder plus the program's name, so a program called "usr"
            // with "/" as temporary folder gets "/usr/".
            exe = f.Prog() + "usr";
            root = "/usr/";
        }
        EXPECT_EQ(Fatal(exe).rfind(message + root, 0), 0u);
    }
}

TEST(Profile, UncreatableConfigurationFolderStopsTheStart) {
    ViewerFolders f;
    WriteAll(f.Base() + "afile", "");
    // A folder below a plain file cannot be created, whatever rights the user has.
    f.env.Set("XDG_CONFIG_HOME", f.Base() + "afile/deeper");
    EXPECT_EQ(Fatal(f.Exe()), "Unable to create configuration directory:\n" + f.Base() + "afile/deeper/peerlux/");
    // No run folder is left behind by a start that stopped.
    EXPECT_FALSE(fs::exists(f.Root() + "00001"));
}

TEST(Profile, FoldersFromTheEnvironment) {
    ViewerFolders f;
    // nullopt removes the variable, so the configuration folder falls back to .config in HOME.
    f.env.Set("XDG_CONFIG_HOME", std::nullopt);
    f.env.Set("HOME", f.Base() + "home");
    f.env.Set("TEMP", f.Base() + "temp");
    // TEMP and TMP are both set, and TEMP is the one expected to win.
    f.env.Set("TMP", f.Base() + "tmp2");
    fs::create_directories(f.Base() + "temp");
    TKezProfile p(f.Exe());
    EXPECT_EQ(p.ConfigDir, f.Base() + "home/.config/peerlux/");
    EXPECT_TRUE(IsDir(p.ConfigDir));
    EXPECT_EQ(p.TempDir, f.Base() + "temp/peerlux/00001/");
}

TEST(Profile, ProgramNameNamesTheFiles) {
    ViewerFolders f;
    // The extension is dropped, so "viewer.bin" gives "viewer" for the folders and the ini file.
    // AppName and AppVendor do not follow the file name.
    TKezProfile p(f.Prog() + "viewer.bin");
    EXPECT_EQ(p.GetExeName(), "viewer");
    EXPECT_EQ(p.Ini->FileName(), f.Cfg() + "viewer/viewer.ini");
    EXPECT_EQ(p.TempDir, f.Tmp() + "viewer/00001/");
    EXPECT_EQ(p.AppName, "peerlux");
    EXPECT_EQ(p.AppVendor, "vastrel");
}

TEST(Profile, TemporaryNamesAreNeverHandedOutTwice) {
    ViewerFolders f;
    TKezProfile p(f.Exe());
    // One counter runs through the whole test: mezlar takes 1 and 2, img takes 3, skips the
    // existing 4 and 5 and takes 6, and zembra skips 7 and takes 8.
    const std::string a = p.NewTempDir("mezlar");
    const std::string b = p.NewTempDir("mezlar");
    EXPECT_EQ(a, p.TempDir + "mezlar1/");
    EXPECT_EQ(b, p.TempDir + "mezlar2/");
    // Only a name is handed out; creating the folder is left to the caller.
    EXPECT_FALSE(fs::exists(a));
    // Names that exist are passed over; files and folders share the counter.
    WriteAll(p.TempDir + "img4.tmp", "");
    fs::create_directories(p.TempDir + "img5.tmp");
    EXPECT_EQ(p.NewTempFile("img"), p.TempDir + "img3.tmp");
    // img3.tmp was never created, so only the counter keeps it from being handed out again.
    EXPECT_EQ(p.NewTempFile("img"), p.TempDir + "img6.tmp");
    fs::create_directories(p.TempDir + "zembra7");
    EXPECT_EQ(p.NewTempDir("zembra"), p.TempDir + "zembra8/");
}

TEST(Profile, SharedProfileGivesModeAndVersion) {
    // The type is trimmed and compared without regard to case; an unknown type or two types mean
    // full mode. Version parts that are no number or are absent become 0, and a fifth part is
    // ignored. Parts are cut to 16 bits: 70000 becomes 70000 - 65536 = 4464, and -1 becomes 65535.
    const struct {
        const char* xml;
        TAppMode mode;
        uint16_t major, minor, release, build;
    } rows[] = {
        {"<root><Type>sat</Type><Version>4.3</Version></root>", amSat, 4, 3, 0, 0},
        {"<root><Type>Stars</Type><Version>4.x.1.5</Version></root>", amFull, 4, 0, 1, 5},
        {"<root><Type>AS</Type><Type>VS</Type></root>", amFull, 0, 0, 0, 0},
        {"<root><Type> vs </Type><Version>1.2.3.4.5</Version></root>", amStar, 1, 2, 3, 4},
        {"<root><Type>as</Type><Version>70000.-1</Version></root>", amAster, 70000 - 65536, 65535, 0, 0},
        {"not xml", amFull, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.xml);
        ViewerFolders f;
        // Must come before the profile is built, because the mode and version are checked right
        // after construction.
        f.WriteProfile(r.xml);
        TKezProfile p(f.Exe());
        EXPECT_EQ(p.AppMode, r.mode);
        EXPECT_EQ(p.PackageInfo.Version.Major, r.major);
        EXPECT_EQ(p.PackageInfo.Version.Minor, r.minor);
        EXPECT_EQ(p.PackageInfo.Version.Release, r.release);
        EXPECT_EQ(p.PackageInfo.Version.Build, r.build);
    }
}

TEST(Profile, NoSharedProfile) {
    ViewerFolders f;
    TKezProfile p(f.Exe());
    // Without a file the call still returns an object, only one that has no document.
    EXPECT_FALSE(p.OpenXmlProfile()->HasDocument());
    EXPECT_EQ(p.AppMode, amFull);
    EXPECT_EQ(p.PackageInfo.Version.Major, 0);
    EXPECT_EQ(p.PackageInfo.Version.Build, 0);
    // The program's own version is built in; the package texts are copies of its own.
    EXPECT_EQ(p.AppInfo.Version.Major, 1);
    EXPECT_EQ(p.PackageInfo.LegalCopyright, p.AppInfo.LegalCopyright);
    // Without this check the comparison above would also pass with two empty texts.
    EXPECT_FALSE(p.AppInfo.LegalCopyright.empty());
}

TEST(Profile, ProcessingConfigurationLookup) {
    ViewerFolders f;
    // s3 has no slash at its end, unlike the other two; the lookup has to accept both forms.
    const std::string s1 = f.Base() + "s1/", s2 = f.Base() + "s2/", s3 = f.Base() + "s3";
    fs::create_directories(s1 + "vastrel");
    fs::create_directories(s2 + "vastrel/sub.conf");  // a folder is not a configuration
    fs::create_directories(s3 + "/vastrel");
    // Made in this order so that a listing in creation order would pick the later name.
    WriteAll(s3 + "/vastrel/b-user.conf", "<root><N>b</N></root>");
    WriteAll(s3 + "/vastrel/a-user.conf", "<root><N>a</N></root>");
    fs::create_directories(f.Prog() + "orvex/conf");
    WriteAll(f.Prog() + "orvex/conf/z-sat.conf", "<root><N>conf z-sat</N></root>");
    WriteAll(f.Prog() + "orvex/conf/m-sat.conf", "<root><N>conf m-sat</N></root>");
    WriteAll(f.Prog() + "orvex/conf/x-as.conf", "<root><N>conf as</N></root>");
    WriteAll(f.Prog() + "beside-vs.conf", "<root><N>beside vs</N></root>");
    TKezProfile p(f.Exe());
    // The default "(none)" tells a configuration that was not found from one that was.
    auto name = [](const std::unique_ptr<TStorXml>& x) { return x->ReadString("/root/N", "(none)"); };
    // Within a folder the first name in alphabetical order is taken.
    EXPECT_EQ(name(p.OpenConf(s3, amFull)), "a");
    // s1 is empty and s2 holds only a folder, so the search goes on to s3. Its file is taken
    // although x-as.conf in the program folder fits the mode, so the given folders come first.
    EXPECT_EQ(name(p.OpenConfList({s1, s2, s3}, amAster)), "a");
    // Full mode looks for a satellite configuration.
    EXPECT_EQ(name(p.OpenConf(s1, amFull)), "conf m-sat");
    EXPECT_EQ(name(p.OpenConf(s2, amSat)), "conf m-sat");
    // In the program's own folders the mode picks the file by the end of its name: -sat, -as or
    // -vs.
    EXPECT_EQ(name(p.OpenConf(s1, amAster)), "conf as");
    // orvex/conf has no -vs file, so the lookup goes on to the files beside the program.
    EXPECT_EQ(name(p.OpenConf(s1, amStar)), "beside vs");
    fs::remove(f.Prog() + "beside-vs.conf");
    // When nothing fits, the result is still a usable object with no document and an empty file
    // name, so callers test HasDocument and not the pointer.
    auto none = p.OpenConf(s1, amStar);
    EXPECT_FALSE(none->HasDocument());
    EXPECT_EQ(none->FileName(), "");
}

}  // namespace
