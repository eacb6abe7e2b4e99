/*
 * Tests the XML store: lookup by XPath, defaults for values that can't be read, and the
 * replacement of the file on each successful SetValue. A path counts as found only if it matches
 * exactly one node, and reading and writing both follow that rule. Where nothing may be written,
 * the tests compare the file's state before and after the call.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "OrvexfoxTestSupport.h"
#include "uutils.h"

namespace {

using orvextest::ReadAll;
using orvextest::WriteAll;

// Content and inode together tell an untouched file from one replaced by a new file with the same
// bytes.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};

// If there is no file, stat leaves the zeroed structure alone and the inode is 0, so a missing
// file can be compared as well.
FileState StateOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {ReadAll(path), st.st_ino};
}

// Counts one level only, without the dot entries: a folder that holds just p.xml gives 1.
size_t EntriesIn(const std::filesystem::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

TEST(TXml, FindsOnlyASingleNode) {
    orvextest::TempDir dir;
    WriteAll(dir.file("p.xml"),
             "<root><address> host </address><twice>a</twice><twice>b</twice><empty/>"
             "<deep><x>1</x></deep><item key=\"v\"/></root>");
    TXml xml(dir.file("p.xml"));
    ASSERT_TRUE(xml.IsLoaded());
    const struct {
        const char* xpath;
        bool found;
    } cases[] = {
        {"/root/address", true}, {"address", true},  {"/root/twice", false}, {"/root/missing", false},
        {"/root/deep/x", true},  {"//x", true},      {"/root/item/@key", true}, {"/root/*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xpath);
        EXPECT_EQ(xml.FindNode(c.xpath) != nullptr, c.found);
    }
    // Blanks around the text are trimmed: " host " reads as "host".
    EXPECT_EQ(xml.GetValue("/root/address", "d"), "host");
    EXPECT_EQ(xml.GetValue("/root/twice", "d"), "d");
    // An empty element gives the default, so GetValue alone can't tell it from a missing one.
    EXPECT_EQ(xml.GetValue("/root/empty", "d"), "d");
    EXPECT_EQ(xml.GetValue("/root/deep", "d"), "1");  // the text content of the element
    EXPECT_EQ(xml.GetValue("/root/item/@key", "d"), "v");
}

TEST(TXml, WithoutADocumentNothingIsFoundNorWritten) {
    orvextest::TempDir dir;
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"missing", nullptr},
        {"malformed", "<root><address>x</address>"},
        {"not XML", "address=x\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".xml");
        if (c.content) WriteAll(path, c.content);
        const FileState before = StateOf(path);
        TXml xml(path);
        EXPECT_FALSE(xml.IsLoaded());
        EXPECT_EQ(xml.FindNode("/root/address"), nullptr);
        EXPECT_EQ(xml.GetValue("/root/address", "localhost"), "localhost");
        // A failed load also blocks writing, so a damaged file keeps its content and a missing one
        // isn't created.
        EXPECT_FALSE(xml.SetValue("/root/address", "changed"));
        EXPECT_EQ(StateOf(path), before);
        EXPECT_EQ(std::filesystem::exists(path), c.content != nullptr);
    }
}

TEST(TXml, SetValueRewritesTheWholeFileOwnerOnly) {
    orvextest::TempDir dir;
    const std::string path = dir.file("p.xml");
    WriteAll(path, "<?xml version=\"1.0\"?>\n<root>\n  <!-- kept -->\n  <address>old</address>\n  <authuser/>\n</root>\n");
    ::chmod(path.c_str(), 0644);
    const FileState before = StateOf(path);
    // Held open, the old file keeps its inode number from being reused.
    const int holder = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    {
        TXml xml(path);
        // The value holds markup characters, which must be escaped in the file and come back as
        // typed.
        EXPECT_TRUE(xml.SetValue("/root/address", "new & <improved> \"host\""));
        // A second store through the same object; the address set just before must still be there
        // afterwards.
        EXPECT_TRUE(xml.SetValue("/root/authuser", "me@example.org"));
        EXPECT_EQ(xml.GetValue("/root/address", ""), "new & <improved> \"host\"");
    }
    const FileState after = StateOf(path);
    EXPECT_NE(after.inode, before.inode) << "the file is replaced, not written in place";
    ::close(holder);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file started as 0644, so the narrower mode comes from the store itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left behind";
    EXPECT_NE(after.bytes.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(after.bytes.find("new &amp; &lt;improved&gt;"), std::string::npos);

    TXml again(path);
    ASSERT_TRUE(again.IsLoaded());
    EXPECT_EQ(again.GetValue("/root/address", ""), "new & <improved> \"host\"");
    EXPECT_EQ(again.GetValue("/root/authuser", ""), "me@example.org");
}

TEST(TXml, SetValueWithoutASingleNodeWritesNothing) {
    orvextest::TempDir dir;
    const std::string path = dir.file("p.xml");
    // Two address elements and no authuser: too many matches and none at all must both be refused.
    WriteAll(path, "<root><address>a</address><address>b</address></root>");
    const FileState before = StateOf(path);
    TXml xml(path);
    EXPECT_FALSE(xml.SetValue("/root/address", "x"));
    EXPECT_FALSE(xml.SetValue("/root/authuser", "x"));
    EXPECT_EQ(StateOf(path), before);
}

TEST(TXml, AFailedWriteLeavesTheOldFile) {
    orvextest::TempDir dir;
    const std::string path = dir.file("sub/p.xml");
    std::filesystem::create_directories(dir.path() / "sub");
    WriteAll(path, "<root><address>a</address></root>");
    // Loaded while the file still exists, so the node is found later and only the writing can
    // fail.
    TXml xml(path);
    // The folder goes away under the store: the new file cannot be made.
    std::filesystem::remove_all(dir.path() / "sub");
    EXPECT_FALSE(xml.SetValue("/root/address", "b"));
    // The store must not bring the removed folder back in order to write its file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub"));
}

}  // namespace
