/*
 * Checks unpacking through UnzipFile: entries land under the target folder with their paths, and
 * an archive that is refused, damaged or too large raises EWulSysUtils. Archives are made by a
 * Python helper from a JSON list, which allows entries an ordinary zip tool would not write. After
 * a refusal the tests list the target folder as well as reading the message, because a refused
 * archive must leave the folder as it was. The last test bounds the limit used when the caller
 * gives none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../support/RunProcess.h"
#include "TempDir.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;
namespace fs = std::filesystem;

namespace {

// The JSON is an array of objects with a name and, as needed, data (the text), zeros (a count of
// zero bytes), link (the target of a symbolic link) or declare (the size the archive states in
// place of the real one).
void MakeZip(const std::string& archive, const std::string& entriesJson) {
    pmtest::RunPythonHelper("make_zip.py", {archive, entriesJson});
}

// Every path below the folder, as text relative to it.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator does not follow directory links by default, so a link is listed as one name and
    // what lies behind it stays out of the set.
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().lexically_relative(folder).string());
    return names;
}

}  // namespace

TEST(Unzip, UnpacksEntriesWithTheirPaths) {
    orvextest::TempDir tmp;
    const std::string archive = tmp.file("result.zip");
    MakeZip(archive, R"([{"name": "series/"},
                         {"name": "series/vastrel/obj.txt", "data": "objects"},
                         {"name": "frame 1.fits", "data": "frame"},
                         {"name": "./dot/x.txt", "data": "x"}])");
    const fs::path out = tmp.path() / "out";
    fs::create_directories(out);
    // An entry must replace a file that is already there, so this one starts with other content.
    orvextest::WriteAll((out / "frame 1.fits").string(), "old content");
    UnzipFile(archive, out.string());
    EXPECT_EQ(orvextest::ReadAll((out / "series/vastrel/obj.txt").string()), "objects");
    EXPECT_EQ(orvextest::ReadAll((out / "frame 1.fits").string()), "frame");
    EXPECT_EQ(orvextest::ReadAll((out / "dot/x.txt").string()), "x");
    EXPECT_EQ(Listing(out), (std::set<std::string>{"series", "series/vastrel", "series/vastrel/obj.txt",
                                                   "frame 1.fits", "dot", "dot/x.txt"}));
}

TEST(Unzip, RefusesUnsafeArchivesWhole) {
    orvextest::TempDir tmp;
    const fs::path outside = tmp.path() / "outside";
    fs::create_directories(outside);
    struct Case {
        const char* what;
        std::string entries;
        const char* reason;
    };
    // This entry comes first in each archive and is harmless on its own. If entries were checked
    // one at a time while unpacking, good.txt would already be in the folder when the bad one is
    // met.
    const std::string good = R"({"name": "good.txt", "data": "good"})";
    const Case cases[] = {
        {"absolute", "[" + good + R"(, {"name": ")" + outside.string() + R"(/abs.txt", "data": "x"}])",
         "is an absolute path"},
        {"parent part", "[" + good + R"(, {"name": "a/../../outside/up.txt", "data": "x"}])", "has a \"..\" part"},
        {"parent only", "[" + good + R"(, {"name": "..", "data": "x"}])", "has a \"..\" part"},
        {"symbolic link", "[" + good + R"(, {"name": "link", "link": ")" + outside.string() + R"("}])",
         "is a symbolic link"},
        {"through a link", "[" + good + R"(, {"name": "escape/through.txt", "data": "x"}])",
         "leads out of the folder through a link"},
        {"onto a link", "[" + good + R"(, {"name": "escape", "data": "x"}])",
         "leads out of the folder through a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = tmp.path() / (std::string("out-") + c.what);
        fs::create_directories(out);
        // The last two cases need this link in the target before unpacking: one entry name passes
        // through it, the other is the link's own name. Both would reach the outside folder if the
        // link were followed.
        fs::create_directory_symlink(outside, out / "escape");
        const std::string archive = (tmp.path() / (std::string(c.what) + ".zip")).string();
        MakeZip(archive, c.entries);
        try {
            UnzipFile(archive, out.string());
            ADD_FAILURE() << "the archive was unpacked";
        } catch (const EWulSysUtils& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
        }
        // Just the link made above may remain: no good.txt, no folder made for a parent path, and
        // nothing written through the link.
        EXPECT_EQ(Listing(out), std::set<std::string>{"escape"});
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST(Unzip, ReadErrorsReachTheCaller) {
    orvextest::TempDir tmp;
    const std::string notZip = tmp.file("not.zip");
    orvextest::WriteAll(notZip, "this is not an archive");
    EXPECT_THROW(UnzipFile(notZip, tmp.file("out")), EWulSysUtils);
    EXPECT_THROW(UnzipFile(tmp.file("missing.zip"), tmp.file("out")), EWulSysUtils);
    // Neither failed call may have made the target folder, so the archive has to be opened before
    // the folder is created.
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));

    // A damaged entry fails without leaving a half-written file.
    const std::string archive = tmp.file("damaged.zip");
    MakeZip(archive, R"([{"name": "big.txt", "data": ")" + std::string(5000, 'q') + R"("}])");
    std::string bytes = orvextest::ReadAll(archive);
    size_t at = bytes.find("big.txt");  // the local header's name, then the deflated data
    // A zip local header has 30 fixed bytes before the name, so an archive that starts with its
    // first entry has the name at offset 30. Another offset would mean the byte changed below is
    // not where the test expects it.
    ASSERT_EQ(at, 30u);
    // The name fills offsets 30 to 36, so with no extra field the data starts at 37 and this flips
    // bits in its fourth byte, at 40. The headers stay intact, so the archive still opens and the
    // failure comes while the entry is being unpacked.
    bytes[at + 10] = static_cast<char>(bytes[at + 10] ^ 0x55);
    orvextest::WriteAll(archive, bytes);
    EXPECT_THROW(UnzipFile(archive, tmp.file("out")), EWulSysUtils);
    EXPECT_FALSE(fs::exists(tmp.path() / "out" / "big.txt"));
}

// A small archive of zeros that unpacks to 64 MiB filled a small disk. The unpacker
// stops at its limit, says why, and leaves the folder as it was: files it had written
// are gone, a file an entry would replace keeps its old content.
TEST(Unzip, StopsAtTheLimitAndLeavesTheFolderAsItWas) {
    orvextest::TempDir tmp;
    const uint64_t MiB = uint64_t(1) << 20;
    struct Case {
        const char* what;
        std::string entries;
        uint64_t limit;
        const char* reason;  // nullptr: unpacked
    };
    const std::string first = R"({"name": "sub/first.txt", "data": "first"}, {"name": "kept.txt", "data": "new"})";
    // The two small entries hold 5 + 3 = 8 bytes, so the declared bomb adds up to 67108864 + 8 =
    // 67108872. With a declared size of 10 the sum is just 18 and passes, so the bytes must also
    // be counted as they are unpacked. The last row adds 1048568 + 8 = 1048576, exactly 1 MiB:
    // reaching the limit is allowed, passing it is not.
    const Case cases[] = {
        {"declared bomb", "[" + first + R"(, {"name": "bomb.bin", "zeros": 67108864}])", MiB,
         "its entries declare 67108872 bytes, more than the 1048576 bytes allowed; nothing of it is kept"},
        {"bomb declaring 10 bytes", "[" + first + R"(, {"name": "bomb.bin", "zeros": 67108864, "declare": 10}])",
         MiB, "its entry \"bomb.bin\" unpacks past the limit, more than the 1048576 bytes allowed"},
        {"no room at all", "[" + first + "]", 0, "its entries declare 8 bytes, more than the 0 bytes allowed"},
        {"exactly the limit", "[" + first + R"(, {"name": "bomb.bin", "zeros": 1048568}])", MiB, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = tmp.path() / (std::string("out-") + c.what);
        fs::create_directories(out);
        orvextest::WriteAll((out / "kept.txt").string(), "old");
        const std::string archive = (tmp.path() / (std::string(c.what) + ".zip")).string();
        MakeZip(archive, c.entries);
        // Zeros pack tightly, so the size of the archive says nothing about what it unpacks to.
        EXPECT_LT(fs::file_size(archive), 200000u);
        if (c.reason == nullptr) {
            UnzipFile(archive, out.string(), c.limit);
            EXPECT_EQ(fs::file_size(out / "bomb.bin"), 1048568u);
            EXPECT_EQ(orvextest::ReadAll((out / "kept.txt").string()), "new");
            EXPECT_EQ(Listing(out), (std::set<std::string>{"sub", "sub/first.txt", "kept.txt", "bomb.bin"}));
            continue;
        }
        try {
            UnzipFile(archive, out.string(), c.limit);
            ADD_FAILURE() << "the archive was unpacked";
        } catch (const EWulSysUtils& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(archive), std::string::npos) << e.what();
        }
        // In the row that declares 10 bytes the failure comes at the third entry, after two that
        // fit the limit. The sub folder must be gone with its file, and kept.txt must have its old
        // bytes back.
        EXPECT_EQ(Listing(out), std::set<std::string>{"kept.txt"});
        EXPECT_EQ(orvextest::ReadAll((out / "kept.txt").string()), "old");
    }
}

// Without a limit of its own the folder's free space, less a margin, bounds an archive.
TEST(Unzip, DefaultLimitIsTheFreeSpaceLessAMarginAndAtMostTheCeiling) {
    orvextest::TempDir tmp;
    const uint64_t limit = DefaultUnpackLimit(tmp.path().string());
    EXPECT_LE(limit, UnpackCeilingBytes);
    EXPECT_LE(limit, fs::space(tmp.path()).available);
    // The lower bound keeps the limit from being needlessly small. Free space is read again here
    // and may have moved since the limit was worked out, so 64 MiB of drift is allowed. Adding the
    // margin on the left avoids an unsigned subtraction that could wrap on a nearly full disk.
    EXPECT_GE(limit + UnpackMarginBytes + (uint64_t(64) << 20), std::min<uint64_t>(fs::space(tmp.path()).available, UnpackCeilingBytes + UnpackMarginBytes));
    // A folder still to be made counts with the space of the one it will be made in.
    const uint64_t missing = DefaultUnpackLimit((tmp.path() / "not" / "yet").string());
    // Both values are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    EXPECT_LE(missing > limit ? missing - limit : limit - missing, uint64_t(64) << 20);
}
