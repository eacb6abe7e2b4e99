/*
 * Checks the program's profile: its version information, the folders and XML files it derives from
 * the path of the executable, the module paths and the stored password. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so the password key is made and read there and not in the
 * user's own settings. Profiles are written when a TWulProfile is destroyed, so tests end its
 * scope before they look at the disk. The password tests join both parts: the cipher text lies in
 * the program's XML file, the key in the settings file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "../support/RunProcess.h"
#include "../support/Shapes.h"
#include "TempDir.h"
#include "projectmanager/profile/uWulProfile.h"

using namespace wul;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Every test gets its own configuration folder for the key setting.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (old != nullptr) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
        programDir_ = tmp_.path() / "bin";
        fs::create_directories(programDir_);
        // Only the path is needed; no executable is created there.
        exe_ = (programDir_ / "orvexprojectmanager").string();
    }
    void TearDown() override {
        // A variable that was not set is removed again, which is not the same as setting it to an
        // empty string.
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string SettingsFile() const { return (tmp_.path() / "config" / "Orvex" / "orvexprojectmanager.ini").string(); }

    orvextest::TempDir tmp_;
    fs::path programDir_;
    std::string exe_;
    std::string oldConfig_;
    bool hadConfig_ = false;
};

}  // namespace

TEST_F(ProfileTest, VersionInformationOfTheBuild) {
    TWulProfile profile(exe_);
    const TVersionInfo& v = profile.VersionInfo();
    EXPECT_EQ(v.ProductName, "Orvex");
    EXPECT_EQ(v.ProductVersion, "4.3.1.5");
    // Expected as local time, 3 February 2025 at 21:00.
    EXPECT_EQ(v.ProductDate, TWulDateTime{local_days{2025y / February / 3}} + 21h);
    EXPECT_EQ(v.InternalName, "orvexprojectmanager");
    EXPECT_EQ(v.FileDescription, "Orvex Project Manager");
    EXPECT_EQ(v.FileVersion, "1.1.0.2");
    EXPECT_FALSE(v.CompanyName.empty());
    EXPECT_FALSE(v.LegalCopyright.empty());
}

TEST_F(ProfileTest, FoldersAndDefaultsWithoutAProductFolder) {
    {
        TWulProfile profile(exe_);
        EXPECT_EQ(profile.ExeName(), exe_);
        EXPECT_EQ(profile.ProgramDir(), programDir_.string() + "/");
        EXPECT_EQ(profile.ProductDir(), programDir_.string() + "/orvex/");
        EXPECT_EQ(profile.SharedProfile().FileName(), programDir_.string() + "/orvex/orvex.xml");
        EXPECT_EQ(profile.Profile().FileName(), programDir_.string() + "/orvex/orvexprojectmanager.xml");
        // Neither file exists yet, so the reads give the defaults passed in, and the password is
        // empty.
        EXPECT_EQ(profile.SharedProfile().ReadString("./ServerAddress", "localhost"), "localhost");
        EXPECT_EQ(profile.Profile().ReadString("./credentials/authuser", ""), "");
        EXPECT_EQ(profile.ReadPassword(), "");
    }
    EXPECT_FALSE(fs::exists(programDir_ / "orvex"));  // nothing changed, nothing written
    {
        // A sign-in writes the address and the credentials; they reach disk at the end.
        TWulProfile profile(exe_);
        profile.SharedProfile().WriteString("./ServerAddress", "pm.example.org:8443");
        profile.Profile().WriteString("./credentials/authuser", "user@example.org");
        profile.WritePassword("pa55 word");
    }
    const std::string shared = (programDir_ / "orvex" / "orvex.xml").string();
    const std::string own = (programDir_ / "orvex" / "orvexprojectmanager.xml").string();
    // Read with an outside XML tool, so a mistake shared by the profile's own reading and writing
    // cannot hide. The "." of the keys is the root element of the file.
    EXPECT_EQ(pmtest::XmlLintString(shared, "/root/ServerAddress"), "pm.example.org:8443");
    EXPECT_EQ(pmtest::XmlLintString(own, "/root/credentials/authuser"), "user@example.org");
    std::string stored = pmtest::XmlLintString(own, "/root/credentials/authpass");
    EXPECT_EQ(DecryptText(stored, PasswordKey()), "pa55 word");
    // The password must not stand in the file as plain text.
    EXPECT_EQ(orvextest::ReadAll(own).find("pa55"), std::string::npos);

    // A new object has only the files to read from, so this covers the whole way through the disk.
    TWulProfile again(exe_);
    EXPECT_EQ(again.ReadPassword(), "pa55 word");
}

TEST_F(ProfileTest, ModulePaths) {
    fs::create_directories(programDir_ / "orvex");
    // The entries cover blanks around a value, two placeholders in one value, a value of blanks
    // only and a path with "." and ".." in it; ConfigManager is left out on purpose to get its
    // default.
    orvextest::WriteAll((programDir_ / "orvex" / "orvex.xml").string(), R"(<root><modulesPaths>
  <ConfigUpdater> ../tools/orvexconfigcli%exe% </ConfigUpdater>
  <ProductUpdater>upd%exe%-%exe%</ProductUpdater>
  <Blank>  </Blank>
  <Nested>./sub/./x/../prog</Nested>
</modulesPaths></root>)");
    TWulProfile profile(exe_);
    const std::string dir = programDir_.string() + "/";
    struct Case {
        const char* key;
        const char* defaultName;
        std::string expected;
    };
    // Paths are relative to the program folder. "../tools/orvexconfigcli%exe%" loses its blanks
    // and its placeholder and leads out of bin to the tools folder next to it. In "upd%exe%-%exe%"
    // only the first placeholder is replaced, here by nothing, which leaves "upd-%exe%". A missing
    // or blank entry falls back to the default name, and "./sub/./x/../prog" becomes "sub/prog".
    const Case cases[] = {
        {"ConfigManager", "orvexconfigmanager%exe%", dir + "orvexconfigmanager"},
        {"ConfigUpdater", "orvexconfigcli%exe%", (tmp_.path() / "tools" / "orvexconfigcli").string()},
        {"ProductUpdater", "orvexupdater%exe%", dir + "upd-%exe%"},
        {"Blank", "blank%exe%", dir + "blank"},
        {"Nested", "n", dir + "sub/prog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(profile.ModulePath(c.key, c.defaultName), c.expected);
    }
}

TEST_F(ProfileTest, PasswordKeyIsAPrivateSetting) {
    // The key is made by the first call of PasswordKey, not by the fixture, so there must be no
    // file before it.
    EXPECT_FALSE(fs::exists(SettingsFile()));
    const std::string key = PasswordKey();
    EXPECT_TRUE(pmtest::HasShape(key, "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}")) << key;
    EXPECT_EQ(PasswordKeySettingsFile(), SettingsFile());
    // Only the owner may read and write the file, because it holds the key to the stored password.
    EXPECT_EQ(fs::status(SettingsFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(orvextest::ReadAll(SettingsFile()).find(key), std::string::npos);
    EXPECT_EQ(PasswordKey(), key);  // made once, then read

    // A deployment's key, under which its older profiles were written.
    const std::string deployed = "{11111111-2222-3333-4444-555555555555}";
    orvextest::WriteAll(SettingsFile(), "[Credentials]\nCipherKey=" + deployed + "\n");
    // Qt keeps a settings file's values while its size and time stay the same: this rewrite
    // has the size of the first file and may fall in its millisecond.
    fs::last_write_time(SettingsFile(), fs::last_write_time(SettingsFile()) - std::chrono::seconds(10));
    // The key must come from the file on each call; a value remembered by the process would still
    // be the first one.
    EXPECT_EQ(PasswordKey(), deployed);
    fs::create_directories(programDir_ / "orvex");
    // Enciphers with the deployed key directly, so reading it back works only if the profile takes
    // its key from the settings file.
    orvextest::WriteAll((programDir_ / "orvex" / "orvexprojectmanager.xml").string(),
                        "<root><credentials><authpass>" + EncryptText("old secret", deployed) +
                            "</authpass></credentials></root>");
    TWulProfile profile(exe_);
    EXPECT_EQ(profile.ReadPassword(), "old secret");
}

TEST_F(ProfileTest, StoredPasswordsThatDoNotDecipherReadAsEmpty) {
    fs::create_directories(programDir_ / "orvex");
    const std::string own = (programDir_ / "orvex" / "orvexprojectmanager.xml").string();
    const std::string otherKey = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
    // One text enciphered under a different key, one with a character that base64 does not have,
    // and one of base64 characters only that was never enciphered. Each must read as an empty
    // password and not throw.
    for (const std::string& stored : {EncryptText("secret", otherKey), std::string("not*base64"), std::string("QUJD")}) {
        SCOPED_TRACE(stored);
        orvextest::WriteAll(own, "<root><credentials><authpass>" + stored + "</authpass></credentials></root>");
        // Made anew in each round, after the file was rewritten, so that it reads the current
        // text.
        TWulProfile profile(exe_);
        EXPECT_EQ(profile.ReadPassword(), "");
    }
}
