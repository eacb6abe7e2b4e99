// Result downloads: the archive is received beside the results, unpacked, and removed.
#include "ServiceTest.h"

using namespace wul;
using namespace pmtest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Serves a scripted archive or fault at one result path, downloads it into a fresh folder, and
// judges the outcome by the error text and by everything the folder then holds. SetUp() connects
// the client before a test calls Serve(), so a failing download is tried once, without pauses.
// Serve() keeps the base account, so the token stays valid across scenarios. The ids in the path
// must match those in Download(), or the archive is not found.
const std::string IntraPath = "/user/17/project/5/series/7/resultIntraFrame/9";

// Lists subfolders as entries of their own, with paths relative to the folder. Sorting is needed
// because directory iteration has no fixed order. The folder must exist, since the iterator throws
// otherwise.
std::vector<std::string> FolderContents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class DownloadsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        client_ = SignedInClient(true);
        folder_ = tmp_.path() / "downloads" / "series 7";
        // Created here because the client does not do it: a download into a missing folder fails.
        fs::create_directories(folder_);
    }
    // The archive is a list of entries, a plain text sent in place of a ZIP, or null for a path
    // that answers 404. Each call replaces the previous archive and faults.
    void Serve(const json& archive, const json& faults = json::object()) {
        json scenario = BaseScenario();
        scenario["archives"] = {{IntraPath, archive}};
        scenario["faults"] = faults;
        fake_.SetScenario(scenario);
    }
    bool Download() { return client_->DownloadIntraFrameResult(5, 7, 9, folder_.string()); }

    std::unique_ptr<TWulServiceClient> client_;
    fs::path folder_;
};

TEST_F(DownloadsTest, TheArchiveIsUnpackedWithItsPathsAndRemoved) {
    const std::string frame = tmp_.file("result.fits");
    std::string bytes(2880 * 2, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values, zero and line ends included, so
    // any text conversion on the way would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    orvextest::WriteAll(frame, bytes);
    Serve({{{"name", "vastrel/"}},
           {{"name", "vastrel/series.conf"}, {"data", "[conf]"}},
           {{"name", "STEP-a.fits"}, {"file", frame}}});
    ASSERT_TRUE(Download()) << client_->LastError();
    EXPECT_EQ(client_->LastError(), "");
    // The full listing also proves that the received archive was removed, as it would appear
    // beside the results.
    EXPECT_EQ(FolderContents(folder_), (std::vector<std::string>{"STEP-a.fits", "vastrel", "vastrel/series.conf"}));
    EXPECT_EQ(orvextest::ReadAll((folder_ / "STEP-a.fits").string()), bytes);
    EXPECT_EQ(orvextest::ReadAll((folder_ / "vastrel" / "series.conf").string()), "[conf]");
}

TEST_F(DownloadsTest, FailedDownloadsLeaveNothingBehind) {
    struct Case {
        const char* name;
        json archive;
        json fault;
        std::string lastError;  // empty: the text must only say something
    };
    // An empty list is an archive without entries and gives "No download", while null means there
    // is no archive at all.
    const std::vector<Case> cases = {
        {"empty archive", json::array(), nullptr, "No download"},
        {"not found", nullptr, nullptr, "Unexpected response status code: 404"},
        {"dropped in the middle", {{{"name", "a.txt"}, {"data", std::string(100000, 'a')}}}, {{"drop", true}}, ""},
        {"refused status", {{{"name", "a.txt"}, {"data", "a"}}}, {{"status", 503}}, "Unexpected response status code: 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null fault becomes an empty object, so no fault is set for that case.
        Serve(c.archive, c.fault.is_null() ? json::object() : json{{"GET " + IntraPath, c.fault}});
        EXPECT_FALSE(Download());
        if (c.lastError.empty())
            EXPECT_FALSE(client_->LastError().empty());
        else
            EXPECT_EQ(client_->LastError(), c.lastError);
        EXPECT_TRUE(FolderContents(folder_).empty());
    }
    // A folder that does not exist gets no archive and no results.
    Serve({{{"name", "a.txt"}, {"data", "a"}}});
    const fs::path missing = tmp_.path() / "missing";
    EXPECT_FALSE(client_->DownloadInterFrameResult(5, 7, missing.string()));
    // Only the start of the message is compared, as the archive's file name is not fixed here.
    EXPECT_EQ(client_->LastError().rfind("Unable to create file \"" + missing.string() + "/", 0), 0u)
        << client_->LastError();
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fake_.Records().size() >= 4u);
}

TEST_F(DownloadsTest, AnArchiveThatCannotBeUnpackedIsAFailedDownload) {
    // Unsafe entries refuse the whole archive: the harmless entry before them is not
    // written either, and nothing lands outside the folder.
    const fs::path outside = tmp_.path() / "outside.txt";
    struct Case {
        const char* name;
        json archive;
        std::string why;
    };
    // The folder lies two levels below the temporary one, so "../../outside.txt" would land
    // exactly on the outside path checked below.
    const std::vector<Case> cases = {
        {"parent part", {{{"name", "ok.txt"}, {"data", "ok"}}, {{"name", "../../outside.txt"}, {"data", "x"}}},
         "has a \"..\" part"},
        {"absolute", {{{"name", "ok.txt"}, {"data", "ok"}}, {{"name", outside.string()}, {"data", "x"}}},
         "is an absolute path"},
        {"symbolic link", {{{"name", "ok.txt"}, {"data", "ok"}}, {{"name", "link"}, {"link", outside.string()}}},
         "is a symbolic link"},
        {"not an archive", "this is not a ZIP archive", "Cannot open the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.archive);
        EXPECT_FALSE(Download());
        EXPECT_NE(client_->LastError().find(c.why), std::string::npos) << client_->LastError();
        EXPECT_TRUE(FolderContents(folder_).empty());
        // symlink_status() does not follow links, so even a dangling link at that path would be
        // noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
    // The failed unpacking is logged under the request that fetched the archive, with its own
    // error class.
    EXPECT_NE(LogText().find("TWulServiceClient.RequestGet(), EWulSysUtils, "), std::string::npos);
}

// A result archive of 65 KB that unpacks to 64 MiB: with the profile's limit of 1 MiB the
// download fails, says why, and leaves nothing in the folder.
TEST_F(DownloadsTest, AnArchivePastTheUnpackLimitIsAFailedDownloadThatLeavesNothing) {
    TWulServiceCredentials credentials = Credentials();
    // Set before the client is made from these credentials; the client from SetUp() was made
    // without this limit and is replaced.
    credentials.UnpackLimitMB = 1;
    client_ = std::make_unique<TWulServiceClient>(&credentials);
    ASSERT_TRUE(client_->Connect()) << client_->LastError();
    // 64 << 20 is 67108864 bytes against a limit of 1 x 1024 x 1024 = 1048576. The small first
    // entry fits, yet must not remain either.
    Serve({{{"name", "STEP-a.fits"}, {"data", "frame"}}, {{"name", "bomb.bin"}, {"zeros", 64 << 20}}});
    EXPECT_FALSE(Download());
    EXPECT_NE(client_->LastError().find("more than the 1048576 bytes allowed"), std::string::npos)
        << client_->LastError();
    EXPECT_TRUE(FolderContents(folder_).empty());
}
