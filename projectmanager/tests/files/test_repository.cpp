// The repository of registered configuration files: numbered copies in a folder of its
// own, and a folder that goes when nothing was copied.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../support/ProgramFolder.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "projectmanager/files/uWulRepository.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::WriteAll;
using pmtest::ProgramFolder;
using wul::TWulRepository;

namespace {

// Makes the missing parent folders first, so a test can name a nested path such as
// "one/site.conf". The path comes back so that the call can stand as the argument of Register.
std::string File(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    WriteAll(path, text);
    return path;
}

// Counts the direct entries only, without going into subfolders. Errors land in ec instead of
// being thrown, so a folder that cannot be opened counts as 0, the same as an empty one.
size_t Entries(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

TEST(Repository, APathOfItsOwnAndNothingOnDiskYet) {
    ProgramFolder folder;
    TWulRepository a;
    TWulRepository b;
    // The pattern ends in a slash, and the other tests rely on that when they append
    // "0000/site.conf" straight to Path().
    const std::regex pattern(folder.Product() +
                             "orvexprojectmanager/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/");
    EXPECT_TRUE(std::regex_match(a.Path(), pattern)) << a.Path();
    EXPECT_NE(a.Path(), b.Path());
    // Constructing a repository only chooses its path. The folder appears with the first Register
    // that gets as far as copying.
    EXPECT_FALSE(fs::exists(a.Path()));
    EXPECT_EQ(a.Count(), 0);
}

TEST(Repository, FilesOfOneNameGetNumberedFolders) {
    ProgramFolder folder;
    const std::string first = File(folder.Outside("one/site.conf"), "first");
    const std::string second = File(folder.Outside("two/site.conf"), "second");
    const std::string other = File(folder.Outside("one/other.conf"), "other");
    std::string path;
    {
        // The inner block ends the repository's life early, so that the check after it sees what
        // the destructor left on disk.
        TWulRepository repository;
        path = repository.Path();
        // Register answers the item's index in order of registration, which is not the number of
        // the folder. The third file gets index 2 here, yet its copy lies in folder 0000, because
        // only site.conf was taken there.
        EXPECT_EQ(repository.Register(first), 0);
        EXPECT_EQ(repository.Register(second), 1);
        EXPECT_EQ(repository.Register(other), 2);
        EXPECT_EQ(ReadAll(path + "0000/site.conf"), "first");
        EXPECT_EQ(ReadAll(path + "0001/site.conf"), "second");
        // The first free number whose folder lacks the name.
        EXPECT_EQ(ReadAll(path + "0000/other.conf"), "other");

        // Registered again: the index it has, nothing copied again.
        WriteAll(first, "changed since");
        // The origin's path decides whether a file is already known, not its content: the text has
        // changed, but the old index comes back and the copy still reads "first".
        EXPECT_EQ(repository.Register(first), 0);
        EXPECT_EQ(ReadAll(path + "0000/site.conf"), "first");
        // Three files need just two folders: 0000 holds site.conf and other.conf, 0001 holds the
        // second site.conf.
        EXPECT_EQ(Entries(path), 2u);

        ASSERT_EQ(repository.Count(), 3);
        TWulRepository::TItem item;
        repository.Get(1, item);
        EXPECT_EQ(item.FileName, path + "0001/site.conf");
        EXPECT_EQ(item.OriginFileName, second);
        // Valid indexes run from 0 to Count() - 1, so with three items index 3 is the first to
        // throw.
        EXPECT_THROW(repository.Get(3, item), wul::EWulRepository);
        EXPECT_EQ(repository.IndexOf(other), 2);
        // The origin is looked up by its path as written. This spelling leads to the same file as
        // the one registered, but it is not normalized and so is not found.
        EXPECT_EQ(repository.IndexOf(folder.Outside("one/../one/other.conf")), -1);
    }
    // Copies stay when the repository is freed.
    EXPECT_EQ(ReadAll(path + "0001/site.conf"), "second");
}

TEST(Repository, ARepositoryWithoutCopiesLeavesNoFolder) {
    ProgramFolder folder;
    std::string path;
    {
        TWulRepository repository;
        path = repository.Path();
        // The origin does not exist, so Register throws without adding an item, and the destructor
        // then has no copies to keep.
        EXPECT_THROW(repository.Register(folder.Outside("none.conf")), wul::EWulRepository);
    }
    EXPECT_FALSE(fs::exists(path));

    // A folder made before a failed copy goes with it.
    {
        TWulRepository repository;
        path = repository.Path();
        // Stands in for a Register that failed halfway: the folder and a file are there, but no
        // item was added. The destructor must go by the items, not by what is on disk, and remove
        // a folder that is not empty.
        fs::create_directories(path + "0000");
        WriteAll(path + "0000/stray", "x");
    }
    EXPECT_FALSE(fs::exists(path));
    // Just the repository's own folder goes. The folder above it, where other repositories have
    // theirs, stays.
    EXPECT_TRUE(fs::exists(folder.Product() + "orvexprojectmanager"));
}

TEST(Repository, DropRemovesEverything) {
    ProgramFolder folder;
    TWulRepository repository;
    repository.Register(File(folder.Outside("a.conf"), "a"));
    ASSERT_TRUE(fs::exists(repository.Path()));
    // Unlike the destructor, Drop removes the folder even though a registered copy is in it.
    repository.Drop();
    EXPECT_FALSE(fs::exists(repository.Path()));
    repository.Drop();  // nothing left to drop
    folder.Uninstall();
    // A folder that is already gone must not count as a failed drop, which would have been logged.
    EXPECT_FALSE(fs::exists(folder.LogFile()));
}

TEST(Repository, RegisterErrorsLeaveTheItems) {
    ProgramFolder folder;
    TWulRepository repository;
    const std::string good = File(folder.Outside("good.conf"), "g");
    // This copy takes the name good.conf in folder 0000, which forces the later file of the same
    // name on to 0001.
    repository.Register(good);

    const std::string missing = folder.Outside("missing.conf");
    try {
        repository.Register(missing);
        ADD_FAILURE();
    } catch (const wul::EWulRepository& e) {
        EXPECT_STREQ(e.what(), ("Error registering file in repository: original file \"" + missing + "\" not found").c_str());
    }
    // A folder is not a file to register.
    EXPECT_THROW(repository.Register(folder.Outside("")), wul::EWulRepository);

    // The next numbered folder cannot be made: a file has its name.
    const std::string other = File(folder.Outside("x/good.conf"), "other");
    // A plain file called 0001 blocks the directory of that name, so Register fails before it
    // tries to copy.
    WriteAll(repository.Path() + "0001", "in the way");
    try {
        repository.Register(other);
        ADD_FAILURE();
    } catch (const wul::EWulRepository& e) {
        EXPECT_STREQ(e.what(), ("Error registering file in repository: failed to create directory \"" +
                                repository.Path() + "0001\"").c_str());
    }
    // Neither the missing origin nor the blocked folder added an item; the one registered at the
    // start is still the only one.
    EXPECT_EQ(repository.Count(), 1);
}

TEST(Repository, AFileThatCannotBeReadIsNotCopied) {
    ProgramFolder folder;
    // Others need the execute bit to pass through the temporary folder once the code runs as
    // another user. The origin itself is closed by its mode 0600, so the copy fails at the file
    // and not on the way to it.
    fs::permissions(folder.Temp().path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const std::string origin = File(folder.Outside("secret.conf"), "s");
    ::chmod(origin.c_str(), 0600);
    // The product folder of another user lets nobody write there.
    fs::create_directories(folder.Product() + "orvexprojectmanager");
    ::chown(folder.Product().c_str(), 65534, 65534);
    ::chown((folder.Product() + "orvexprojectmanager").c_str(), 65534, 65534);
    // The outcome comes back as a single number, so each failed check returns its own code and 0
    // means that all held.
    int code = orvextest::RunUnprivileged([&] {
        TWulRepository repository;
        try {
            repository.Register(origin);
            return 1;
        } catch (const wul::EWulRepository& e) {
            const std::string expected = "Error registering file in repository: failed to copy \"" + origin +
                                         "\" to \"" + repository.Path() + "0000/secret.conf\"";
            if (e.what() != expected) return 2;
        }
        if (repository.Count() != 0) return 3;
        if (!fs::is_directory(repository.Path() + "0000")) return 4;  // made before the copy failed
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(Repository, AFailedDropIsOnlyLogged) {
    ProgramFolder folder;
    fs::permissions(folder.Temp().path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const std::string origin = File(folder.Outside("a.conf"), "a");
    ::chown(folder.Product().c_str(), 65534, 65534);
    int code = orvextest::RunUnprivileged([&] {
        // The log must be in place before Drop runs, because the failure is reported there and
        // nowhere else.
        wul::TWulLog log(folder.Dir());
        wul::SetWulLog(&log);
        TWulRepository repository;
        repository.Register(origin);
        // A folder whose entries cannot be removed.
        ::chmod((repository.Path() + "0000").c_str(), 0555);
        // Removing a file needs write permission on the folder that holds it, and mode 0555 takes
        // that away. Drop has to return normally all the same; an exception would end the function
        // before its checks.
        repository.Drop();
        if (!fs::exists(repository.Path() + "0000/a.conf")) return 1;
        // The log is flushed before the file is read, so that the line is certain to be looked for
        // on disk and not in a buffer.
        log.Flush(true);
        const std::string line = "TWulRepository.Drop(), Failed to drop repository \"" + repository.Path() + "\"\n";
        const std::string text = ReadAll(folder.LogFile());
        // Compares just the end of the text, as the log may put something in front of the message.
        // The size check must come first: with a shorter text the unsigned subtraction would wrap
        // round to a huge position.
        if (text.size() < line.size() || text.compare(text.size() - line.size(), line.size(), line) != 0) return 2;
        if (text.find('\n') != text.size() - 1) return 3;  // one line
        ::chmod((repository.Path() + "0000").c_str(), 0755);
        // With the permission back, the same object can drop its folder. The failed attempt must
        // not have made it forget the path.
        repository.Drop();
        return fs::exists(repository.Path()) ? 4 : 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
