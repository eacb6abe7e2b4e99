/*
 * Checks TWulXmlFile, which reads and writes single values by path and saves a changed document
 * when the object is destroyed. The inner blocks matter for that reason: the file is checked after
 * the closing brace has run the destructor. Saved files are read back with xmllint, so a fault
 * shared by the class's own reader and writer would still show. Bad paths and unparsable files
 * give the caller's default on reading, while a bad path on writing throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "../support/RunProcess.h"
#include "TempDir.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

using namespace wul;
namespace fs = std::filesystem;

TEST(XmlFile, WritesCreateThePathAndChangesAreSaved) {
    orvextest::TempDir tmp;
    const std::string file = (tmp.path() / "orvex" / "own.xml").string();
    {
        TWulXmlFile xml(file);
        EXPECT_EQ(xml.ReadString("./credentials/authpass", "none"), "none");
        xml.WriteString("./credentials/authpass", "c2VjcmV0");
        EXPECT_TRUE(xml.Modified());
        EXPECT_EQ(xml.ReadString("./credentials/authpass", ""), "c2VjcmV0");
        xml.WriteString("./credentials/authuser", "user@example.org");
        xml.WriteString("./ServerAddress", "a&b <c> \"d\"");
        EXPECT_FALSE(fs::exists(file));  // written when the document is freed
    }
    EXPECT_EQ(pmtest::XmlLintString(file, "/root/credentials/authpass"), "c2VjcmV0");
    EXPECT_EQ(pmtest::XmlLintString(file, "/root/credentials/authuser"), "user@example.org");
    // The second write under credentials must find the element made by the first; a new one for
    // each write would give 2 here.
    EXPECT_EQ(pmtest::XmlLintString(file, "count(/root/credentials)"), "1");
    EXPECT_EQ(pmtest::XmlLintString(file, "/root/ServerAddress"), "a&b <c> \"d\"");

    TWulXmlFile again(file);
    EXPECT_EQ(again.ReadString("./ServerAddress", ""), "a&b <c> \"d\"");
    // Writing the value already stored does not count as a change, so freeing this object has
    // nothing to save.
    again.WriteString("./credentials/authpass", "c2VjcmV0");
    EXPECT_FALSE(again.Modified());
}

TEST(XmlFile, ReadsByPath) {
    orvextest::TempDir tmp;
    const std::string file = tmp.file("shared.xml");
    orvextest::WriteAll(file, R"(<?xml version="1.0"?>
<root>
  <ServerAddress>  host:8443
  </ServerAddress>
  <Blank>   </Blank>
  <modulesPaths><A>a1</A><A>a2</A><B k="attr">b</B></modulesPaths>
</root>)");
    TWulXmlFile xml(file);
    struct Case {
        const char* path;
        const char* expected;
    };
    // Text is trimmed, and text that is blank after that counts as absent. A path has to match
    // exactly one node: A alone matches two and gives the default, while A[2] picks one. A path
    // that does not parse also gives the default and does not throw.
    const Case cases[] = {
        {"./ServerAddress", "host:8443"},
        {"./Blank", "default"},
        {"./modulesPaths/A", "default"},  // two nodes: none
        {"./modulesPaths/A[2]", "a2"},
        {"./modulesPaths/B/@k", "attr"},
        {"./Missing", "default"},
        {"ServerAddress", "host:8443"},
        {"./[broken", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(xml.ReadString(c.path, "default"), c.expected);
    }
    // An element name cannot hold a space. The valid first part, new, must not be left behind
    // either, so the whole path has to be checked before nodes are added.
    EXPECT_THROW(xml.WriteString("./new/bad name", "x"), EWulSysUtils);
    EXPECT_FALSE(xml.Modified());
    EXPECT_EQ(xml.ReadString("./new", "none"), "none");  // nothing of the refused path was made
}

TEST(XmlFile, UnparsableFilesReadAsEmpty) {
    orvextest::TempDir tmp;
    const std::string file = tmp.file("broken.xml");
    const std::string broken = "<root><ServerAddress>host</root";
    orvextest::WriteAll(file, broken);
    {
        TWulXmlFile xml(file);
        EXPECT_EQ(xml.ReadString("./ServerAddress", "localhost"), "localhost");
    }
    EXPECT_EQ(orvextest::ReadAll(file), broken);  // not modified: not written
    {
        TWulXmlFile xml(file);
        // The unparsable content counts as an empty document, so this write builds a new root and
        // the save replaces the broken text.
        xml.WriteString("./ServerAddress", "host2");
    }
    EXPECT_EQ(pmtest::XmlLintString(file, "/root/ServerAddress"), "host2");
}

TEST(XmlFile, ModifiedDocumentReplacesTheFile) {
    orvextest::TempDir tmp;
    const std::string file = tmp.file("own.xml");
    orvextest::WriteAll(file, "<root><a>1</a></root>");
    ::chmod(file.c_str(), 0600);
    // A second name of the old file keeps the old bytes when the file is replaced,
    // and would see the new ones if it were rewritten in place.
    fs::create_hard_link(file, tmp.file("old-name.xml"));
    {
        TWulXmlFile xml(file);
        xml.WriteString("./a", "2");
    }
    EXPECT_EQ(orvextest::ReadAll(tmp.file("old-name.xml")), "<root><a>1</a></root>");
    EXPECT_EQ(pmtest::XmlLintString(file, "/root/a"), "2");
    // The replacement is a new file, so the owner-only mode 0600 has to be carried over to it;
    // default permissions could let other users read it.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Listing the folder shows that the save leaves no temporary file beside the two expected
    // names.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"own.xml", "old-name.xml"}));
}
