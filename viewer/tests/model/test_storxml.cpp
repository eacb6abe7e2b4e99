// XPath reads of XML files and the ini store, on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "uKezProfile.h"

namespace {

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

// The raw string keeps its line breaks, so the text of Padded really has line ends and blanks
// around "true". Many elements serve more than one test below, so a changed or added value can
// alter counts and expected results elsewhere.
const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <Type>sat</Type>
  <Padded>
     true
  </Padded>
  <Yes>yes</Yes>
  <Upper>FALSE</Upper>
  <Number>42</Number>
  <Bad>4x</Bad>
  <Float>1.5</Float>
  <Comma>1,5</Comma>
  <Empty></Empty>
  <Blank>   </Blank>
  <Name>Звезда</Name>
  <Twice>a</Twice>
  <Twice>b</Twice>
  <Nested><Inner>deep</Inner></Nested>
  <Attr key="v1"/>
  <Personal><filterKeys><B/><V/><Rc/></filterKeys></Personal>
</root>
)";

class StorXml : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so p.xml is written afresh every time and a
    // test may overwrite it without disturbing the others.
    void SetUp() override { WriteAll(dir.file("p.xml"), kXml); }
    TempDir dir;
};

TEST_F(StorXml, TypedReads) {
    TStorXml x(dir.file("p.xml"));
    // Without a document the reads return their defaults, and the checks below would then fail one
    // after another without showing the cause.
    ASSERT_TRUE(x.HasDocument());
    EXPECT_EQ(x.ReadString("/root/Type", "FULL"), "sat");
    // Paths relative to the root element work too.
    EXPECT_EQ(x.ReadString("Type", "FULL"), "sat");
    EXPECT_EQ(x.ReadString("/root/Name", ""), "Звезда");
    EXPECT_EQ(x.ReadString("/root/Missing", "dflt"), "dflt");
    // Two values are no value.
    EXPECT_EQ(x.ReadString("/root/Twice", "dflt"), "dflt");
    // An element whose first child is an element has no value of its own.
    EXPECT_EQ(x.ReadString("/root/Nested", "dflt"), "dflt");
    EXPECT_EQ(x.ReadString("/root/Nested/Inner", ""), "deep");
    EXPECT_EQ(x.ReadString("/root/Attr/@key", ""), "v1");

    // For Padded and Upper the default is the opposite of the stored value, so a read that merely
    // fell back to it would be caught. Yes runs with both defaults, which shows that the default
    // comes back and not a fixed false.
    const struct {
        const char* path;
        bool def;
        bool expected;
    } bools[] = {
        {"/root/Padded", false, true},  // " true " with blanks and line ends around
        {"/root/Yes", false, false},    // "yes" is not a boolean: the default
        {"/root/Yes", true, true},
        {"/root/Upper", true, false},
        {"/root/Missing", true, true},
    };
    for (const auto& b : bools) {
        SCOPED_TRACE(b.path);
        EXPECT_EQ(x.ReadBool(b.path, b.def), b.expected);
    }
    EXPECT_EQ(x.ReadInteger("/root/Number", -1), 42);
    // The whole text must be a number: 4x does not read as 4, and 1.5 below is not cut to 1.
    EXPECT_EQ(x.ReadInteger("/root/Bad", -1), -1);
    EXPECT_EQ(x.ReadInteger("/root/Float", -1), -1);
    EXPECT_EQ(x.ReadFloat("/root/Float", -1), 1.5);
    EXPECT_EQ(x.ReadFloat("/root/Comma", -1), -1.0);
}

TEST_F(StorXml, FloatsIgnoreTheLocale) {
    TempDir locales;
    // If the switch fails the test stops, because the reads would then prove nothing about a comma
    // locale.
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(locales.str()));
    TStorXml x(dir.file("p.xml"));
    EXPECT_EQ(x.ReadFloat("/root/Float", -1), 1.5);
    EXPECT_EQ(x.ReadFloat("/root/Comma", -1), -1.0);
    // The locale belongs to the whole process, so it is put back for the tests that follow. A
    // failed EXPECT does not leave the function, so this line is still reached.
    orvextest::RestoreCLocale();
}

TEST_F(StorXml, ValuesAndNames) {
    TStorXml x(dir.file("p.xml"));
    std::vector<std::string> values{"kept"};
    // Empty and blank values are skipped; the list is appended to.
    EXPECT_EQ(x.ReadValues("/root/Twice | /root/Empty | /root/Blank | /root/Type", values), 3);
    // The union comes in document order, not in the order the paths are written: Type stands
    // before Twice in the file. The result 3 counts only what was added, while the list holds four
    // entries.
    EXPECT_EQ(values, (std::vector<std::string>{"kept", "sat", "a", "b"}));
    std::vector<std::string> names;
    EXPECT_EQ(x.ReadNames("/root/Personal/filterKeys/*", names), 3);
    // Empty elements count here, unlike in ReadValues: B, V and Rc hold no text and are still
    // listed.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "V", "Rc"}));
    names.clear();
    EXPECT_EQ(x.ReadNames("/root/Type/text()", names), 1);
    EXPECT_EQ(names.front(), "#text");
}

// The first expression does not parse; the other two are valid XPath but yield a number and a
// string. All three throw rather than return the default, so a wrong path is not mistaken for a
// missing value.
TEST_F(StorXml, ExpressionsThatAreNotNodeSetsThrow) {
    TStorXml x(dir.file("p.xml"));
    std::vector<std::string> v;
    EXPECT_THROW(x.ReadValues("/root/[", v), EXPathError);
    EXPECT_THROW(x.ReadString("count(/root/Twice)", ""), EXPathError);
    EXPECT_THROW(x.ReadNames("string(/root/Type)", v), EXPathError);
}

TEST_F(StorXml, MissingOrBrokenFilesReadAsEmpty) {
    WriteAll(dir.file("broken.xml"), "<root><Type>sat</Type>");
    WriteAll(dir.file("notxml.xml"), "just text");
    for (const std::string& name : {dir.file("missing.xml"), dir.file("broken.xml"), dir.file("notxml.xml"),
                                    dir.str(), std::string()}) {
        SCOPED_TRACE(name);
        TStorXml x(name);
        EXPECT_FALSE(x.HasDocument());
        std::vector<std::string> v;
        EXPECT_EQ(x.ReadValues("/root/Type", v), 0);
        // Nothing is evaluated without a document, not even a broken expression.
        EXPECT_EQ(x.ReadNames("/root/[", v), 0);
        EXPECT_EQ(x.ReadString("/root/Type", "FULL"), "FULL");
        // The defaults 7, true and 2.5 are not zero values, so a plain 0 or false would be
        // noticed.
        EXPECT_EQ(x.ReadInteger("/root/Type", 7), 7);
        EXPECT_TRUE(x.ReadBool("/root/Type", true));
        EXPECT_EQ(x.ReadFloat("/root/Type", 2.5), 2.5);
    }
}

TEST_F(StorXml, ReadsTheFileOnce) {
    TStorXml x(dir.file("p.xml"));
    WriteAll(dir.file("p.xml"), "<root><Type>AS</Type></root>");
    // The constructor ran before the file was overwritten, so the old value must come from memory;
    // newer content needs a new object.
    EXPECT_EQ(x.ReadString("/root/Type", ""), "sat");
}

TEST(StorIni, ValuesRoundTripAsText) {
    TempDir dir;
    const std::string file = dir.file("sub.ini");
    {
        // The inner block destroys the writer before the file is read back, so nothing below
        // depends on when its values reach the disk.
        TStorIni ini(file);
        ini.WriteBool("TKezProfile", "DevMode", true);
        ini.WriteBool("TKezProfile", "AppSaveWindows", false);
        ini.WriteInteger("fmMain", "Left", -12);
        ini.WriteFloat("fmMain", "Scale", 0.1 + 0.2);
        ini.WriteString("fmMain", "InitialDir", "/data/a, b/Звезда");
        EXPECT_TRUE(ini.SectionExists("fmMain"));
        EXPECT_FALSE(ini.SectionExists("fmOther"));
    }
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("[TKezProfile]"), std::string::npos);
    EXPECT_NE(text.find("DevMode=1"), std::string::npos) << text;
    EXPECT_NE(text.find("AppSaveWindows=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Scale=0.3"), std::string::npos) << text;

    TempDir locales;
    // The file was written before the switch and is read after it, so a stored "0.3" must not
    // depend on the reader's locale.
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(locales.str()));
    TStorIni ini(file);
    EXPECT_TRUE(ini.ReadBool("TKezProfile", "DevMode", false));
    EXPECT_FALSE(ini.ReadBool("TKezProfile", "AppSaveWindows", true));
    EXPECT_EQ(ini.ReadInteger("fmMain", "Left", 0), -12);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("fmMain", "Scale", 0), 0.3);
    EXPECT_EQ(ini.ReadString("fmMain", "InitialDir", ""), "/data/a, b/Звезда");
    EXPECT_EQ(ini.ReadString("fmMain", "Missing", "dflt"), "dflt");
    // The key exists but its text is no integer, which gives the default just as a missing key
    // does.
    EXPECT_EQ(ini.ReadInteger("fmMain", "InitialDir", 5), 5);
    orvextest::RestoreCLocale();
}

TEST(StorIni, HandWrittenValues) {
    TempDir dir;
    WriteAll(dir.file("h.ini"), "[S]\nA=true\nB=False\nC=yes\nD=a,b\nE=2\n");
    TStorIni ini(dir.file("h.ini"));
    EXPECT_TRUE(ini.ReadBool("S", "A", false));
    EXPECT_FALSE(ini.ReadBool("S", "B", true));
    // "yes" returns each default in turn, so it is not a boolean here either, while the number 2
    // below reads as true against a false default.
    EXPECT_TRUE(ini.ReadBool("S", "C", true));
    EXPECT_FALSE(ini.ReadBool("S", "C", false));
    EXPECT_TRUE(ini.ReadBool("S", "E", false));
    EXPECT_EQ(ini.ReadString("S", "D", ""), "a,b");
}

}  // namespace
