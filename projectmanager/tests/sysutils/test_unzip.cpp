#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../support/RunProcess.h"
#include "TempDir.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;
namespace fs = std::filesystem;

namespace {

void MakeZip(const std::string& archive, const std::string& entriesJson) {
    pmtest::RunPythonHelper("make_zip.py", {archive, entriesJson});
}

// Every path below the folder, as text relative to it.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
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
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));

    // A damaged entry fails without leaving a half-written file.
    const std::string archive = tmp.file("damaged.zip");
    MakeZip(archive, R"([{"name": "big.txt", "data": ")" + std::string(5000, 'q') + R"("}])");
    std::string bytes = orvextest::ReadAll(archive);
    size_t at = bytes.find("big.txt");  // the local header's name, then the deflated data
    ASSERT_EQ(at, 30u);
    bytes[at + 10] = static_cast<char>(bytes[at + 10] ^ 0x55);
    orvextest::WriteAll(archive, bytes);
    EXPECT_THROW(UnzipFile(archive, tmp.file("out")), EWulSysUtils);
    EXPECT_FALSE(fs::exists(tmp.path() / "out" / "big.txt"));
}
