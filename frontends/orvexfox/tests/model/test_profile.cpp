/*
 * Tests how the address, user name and password are kept in the profile XML, with the password
 * enciphered under a key from a separate settings file. Each test writes the files it needs first
 * and then makes a TProfile on the folder. Setters store at once, so the file is often read back
 * while the object is still alive. Later TProfile objects on the same folder show what was really
 * stored.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "OrvexfoxTestSupport.h"
#include "uprofile.h"
#include "uutils.h"

namespace {

using foxtest::ProgramFolder;
using orvextest::ReadAll;

// User and password are empty but their elements exist. Setters fill existing elements and add
// none, so a test that stores all three values has to start from such a file.
const char* const kFull =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <address>localhost</address>\n"
    "  <authuser></authuser>\n  <authpass></authpass>\n</root>\n";

TEST(TProfile, RoundTripOfAddressUserAndPassword) {
    ProgramFolder folder;
    // Without the key no password would be stored or read.
    folder.WriteKey();
    folder.WriteProfile(kFull);
    {
        TProfile profile(folder.Dir());
        EXPECT_TRUE(profile.HasCipherKey());
        EXPECT_EQ(profile.GetAddress(), "localhost");
        EXPECT_EQ(profile.GetAuthUser(), "");
        EXPECT_EQ(profile.GetAuthPass(), "");
        profile.SetAddress("guest.example.org:8080");
        profile.SetAuthUser("observer@example.org");
        profile.SetAuthPass("s3cret pass");
    }
    const std::string stored = ReadAll(folder.Profile());
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << "the password is never stored as typed";
    TXml xml(folder.Profile());
    // Deciphers the stored text directly, so the check doesn't depend on GetAuthPass undoing
    // whatever SetAuthPass did.
    EXPECT_EQ(DecryptString(foxtest::kKey, xml.GetValue("/root/authpass", "")), "s3cret pass");
    struct stat st {};
    ASSERT_EQ(::stat(folder.Profile().c_str(), &st), 0);
    // The mask removes the file type bits: 0100600 & 0777 leaves 0600, read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new object can only know these values from the file.
    TProfile again(folder.Dir());
    EXPECT_EQ(again.GetAddress(), "guest.example.org:8080");
    EXPECT_EQ(again.GetAuthUser(), "observer@example.org");
    EXPECT_EQ(again.GetAuthPass(), "s3cret pass");
}

TEST(TProfile, AnEmptyPasswordIsAnEmptyElement) {
    ProgramFolder folder;
    folder.WriteKey();
    folder.WriteProfile(kFull);
    // Stores something first, so that the empty password has a value to remove.
    TProfile(folder.Dir()).SetAuthPass("something");
    TProfile(folder.Dir()).SetAuthPass("");
    const std::string stored = ReadAll(folder.Profile());
    // An empty password must be stored as no text at all, not as the cipher of an empty string.
    EXPECT_NE(stored.find("<authpass/>"), std::string::npos) << stored;
    EXPECT_EQ(TProfile(folder.Dir()).GetAuthPass(), "");
}

TEST(TProfile, MissingElementsReadAsDefaultsAndAreNotStored) {
    ProgramFolder folder;
    folder.WriteKey();
    // The address element exists but holds only blanks, while the other two elements are absent.
    // The first can therefore be stored below and the others cannot.
    folder.WriteProfile("<root><address>  \t </address></root>");
    TProfile profile(folder.Dir());
    EXPECT_EQ(profile.GetAddress(), "localhost") << "blanks read as the default";
    EXPECT_EQ(profile.GetAuthUser(), "");
    EXPECT_EQ(profile.GetAuthPass(), "");
    profile.SetAddress("other");
    profile.SetAuthUser("me");
    profile.SetAuthPass("pw");
    const std::string stored = ReadAll(folder.Profile());
    EXPECT_NE(stored.find("<address>other</address>"), std::string::npos);
    EXPECT_EQ(stored.find("authuser"), std::string::npos);
    EXPECT_EQ(stored.find("authpass"), std::string::npos);
}

TEST(TProfile, UnusableFilesGiveDefaultsAndAreNeverWritten) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"two address elements", "<root><address>a</address><address>b</address><authuser>u</authuser></root>"},
        {"malformed", "<root><address>a</address><authuser>u</authuser>"},
        {"no file", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.WriteKey();
        if (c.content) folder.WriteProfile(c.content);
        const std::string before = ReadAll(folder.Profile());
        TProfile profile(folder.Dir());
        EXPECT_EQ(profile.GetAddress(), "localhost");
        profile.SetAddress("changed");
        // The file with two addresses is well formed and has a single authuser, which can be read
        // and changed, so that case skips the user checks.
        if (std::string(c.name) != "two address elements") {
            EXPECT_EQ(profile.GetAuthUser(), "");
            profile.SetAuthUser("changed");
        }
        // The file with two addresses has no authpass element, so this changes nothing there
        // either.
        profile.SetAuthPass("changed");
        EXPECT_EQ(ReadAll(folder.Profile()), before);
        // Tells a file that was never made from an empty one.
        EXPECT_EQ(std::filesystem::exists(folder.Profile()), c.content != nullptr);
    }
}

TEST(TProfile, WithoutTheKeyNoPasswordIsReadOrWritten) {
    const struct {
        const char* name;
        const char* ini;  // nullptr: no settings file
    } cases[] = {
        {"no settings file", nullptr},
        {"no CipherKey", "[General]\nOther=1\n"},
        {"empty CipherKey", "[General]\nCipherKey=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        // Enciphered with the proper key, so that any change to a password this profile can't read
        // would show.
        const std::string stored = EncryptString(foxtest::kKey, "kept");
        folder.WriteProfile("<root><address>h</address><authuser>u</authuser><authpass>" + stored +
                            "</authpass></root>");
        if (c.ini) orvextest::WriteAll(folder.KeySettings(), c.ini);
        TProfile profile(folder.Dir());
        EXPECT_FALSE(profile.HasCipherKey());
        EXPECT_EQ(profile.GetAuthPass(), "");
        // Neither a new nor an empty password may replace the stored one while there is no key;
        // otherwise a lost settings file would also cost the user the password.
        profile.SetAuthPass("new");
        profile.SetAuthPass("");
        // The user name needs no key and is still stored. The old password has to survive this
        // write too.
        profile.SetAuthUser("v");
        EXPECT_EQ(TXml(folder.Profile()).GetValue("/root/authpass", ""), stored);
        EXPECT_EQ(TXml(folder.Profile()).GetValue("/root/authuser", ""), "v");
    }
}

TEST(TProfile, AStoredPasswordThatDoesNotDecipherReadsEmpty) {
    const struct {
        const char* name;
        // The three values are text that isn't Base64, a password enciphered with a different key,
        // and only the first eight characters of a good value.
        std::string stored;
    } cases[] = {
        {"not Base64", "#not base64#"},
        {"another key", EncryptString("Other#Ky", "password")},
        {"cut short", EncryptString(foxtest::kKey, "password").substr(0, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.WriteKey();
        folder.WriteProfile("<root><authpass>" + c.stored + "</authpass></root>");
        // The caller gets an empty password, not an exception or wrongly deciphered text.
        EXPECT_EQ(TProfile(folder.Dir()).GetAuthPass(), "");
    }
}

TEST(TProfile, TheInstalledFilesWork) {
    // What the build puts beside the program: a profile with the three elements and the
    // key setting with its installed value.
    ProgramFolder folder;
    // The setters below write to the profile, so they work on copies and leave the product's own
    // files alone.
    std::filesystem::copy_file(ORVEXFOX_PRODUCT_DIR "/orvexfox.xml", folder.Profile());
    std::filesystem::copy_file(ORVEXFOX_PRODUCT_DIR "/orvexfox.ini", folder.KeySettings());
    {
        TProfile profile(folder.Dir());
        EXPECT_EQ(profile.GetAddress(), "localhost");
        profile.SetAuthUser("u@example.org");
        profile.SetAuthPass("abcd");
    }
    const std::string stored = TXml(folder.Profile()).GetValue("/root/authpass", "");
    // Ties the installed setting to this literal key. With another key, passwords stored earlier
    // would read as empty.
    EXPECT_EQ(stored, EncryptString("Tq7vRn2k", "abcd"));
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_EQ(TProfile(folder.Dir()).GetAuthUser(), "u@example.org");
}

}  // namespace
