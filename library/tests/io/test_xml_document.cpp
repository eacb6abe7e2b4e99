/*
 * Tests the XML document class on top of TinyXML, and the free functions that read and write
 * single records in its tree. Reading tests put text into a temporary file, load it and pass the
 * root element to a reader, which looks up a child by name and fills the caller's variable. A
 * reader with nothing to read leaves that variable as it was, so the tests preset values that tell
 * "not touched" from "read as zero". Writing tests go the other way: elements are built in memory,
 * saved and then checked as text, through a second load, or both. White space condensing and the
 * C++ locale are global to the process, so they can carry over from one test to the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

#include "TempDir.h"
#include "vastrel/io/XmlDocument.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// Loads "<T>body</T>" from a real file, as the task readers do.
struct Loaded {
    // Declared before doc because doc's constructor argument calls dir.file(), and members are
    // built in declaration order. Destruction runs in reverse, so the document goes before its
    // folder.
    TempDir dir;
    TvastrelXmlDocument doc;
    // The constructor only names the file. It is written in the body and loaded after that, and
    // the result is kept in ok for the test to assert.
    explicit Loaded(const std::string& body) : doc(dir.file("task.xml")) {
        WriteAll(dir.file("task.xml"), "<?xml version=\"1.0\"?>\n<T>" + body + "</T>\n");
        ok = doc.LoadFile();
    }
    // The element belongs to doc, so the pointer is good only while this Loaded lives.
    TiXmlElement* root() { return doc.RootElement(); }
    bool ok = false;
};

// Asks a second, independent parser whether a file is well formed. The path goes into a shell
// command between single quotes, so it must not contain one. If xmllint is not installed the shell
// returns a nonzero status, and the answer is false.
bool xmllintAccepts(const std::string& path) {
    std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(XmlDocument, ConstructionTurnsWhiteSpaceCondensingOff) {
    // The flag is a static of TinyXML shared by all documents. It is switched on first so that the
    // check below can only pass if the constructor switched it off.
    TiXmlBase::SetCondenseWhiteSpace(true);
    TvastrelXmlDocument doc("unused.xml");
    EXPECT_FALSE(TiXmlBase::IsWhiteSpaceCondensed());
    EXPECT_EQ(doc.ValueStr(), "unused.xml");
    EXPECT_FALSE(std::filesystem::exists("unused.xml"));
}

// An element that is missing, empty or blank leaves the preset 5.0, while text that is no number
// stores 0.0. Otherwise the longest leading number counts: "1,5" stops at the comma and gives 1,
// "1e" has no exponent digits and gives 1, and "0x10" stops at the x and gives 0. Overflow gives
// infinity with its sign, underflow gives 0.
TEST(XmlDocument, DoubleReaderKeepsPresetWithoutContent) {
    struct Case {
        std::string body;
        double expected;
    } cases[] = {
        {"", 5.0},
        {"<SEARCHPEAK></SEARCHPEAK>", 5.0},
        {"<SEARCHPEAK/>", 5.0},
        {"<SEARCHPEAK>   </SEARCHPEAK>", 5.0},
        {"<SEARCHPEAK>abc</SEARCHPEAK>", 0.0},
        {"<SEARCHPEAK>1,5</SEARCHPEAK>", 1.0},
        {"<SEARCHPEAK>2.5E+2</SEARCHPEAK>", 250.0},
        {"<SEARCHPEAK> -1e-3x</SEARCHPEAK>", -0.001},
        {"<SEARCHPEAK>+.5</SEARCHPEAK>", 0.5},
        {"<SEARCHPEAK>+-1</SEARCHPEAK>", 0.0},
        {"<SEARCHPEAK>1e</SEARCHPEAK>", 1.0},
        {"<SEARCHPEAK>0x10</SEARCHPEAK>", 0.0},
        {"<SEARCHPEAK>-1e999</SEARCHPEAK>", -HUGE_VAL},
        {"<SEARCHPEAK>1e-999</SEARCHPEAK>", 0.0},
        {"<SEARCHPEAK>0." + std::string(400, '0') + "1</SEARCHPEAK>", 0.0},
        {"<OTHER>7</OTHER>", 5.0},
        {"<X><SEARCHPEAK>7</SEARCHPEAK></X>", 5.0},  // deeper elements are not searched
    };
    for (const auto& c : cases) {
        Loaded f(c.body);
        ASSERT_TRUE(f.ok) << c.body;
        // Set anew for every case, because a reader that finds nothing must hand back exactly this
        // value.
        double v = 5.0;
        GetText(f.root(), "SEARCHPEAK", v);
        EXPECT_EQ(v, c.expected) << c.body;
    }
}

// Numbers too wide for the target keep their low bits instead of being clamped. 5000000000 less
// 2^32 is 705032704 as an int, and the low 16 bits of that are -3584 as a short. Likewise 70000 -
// 65536 = 4464. The first case value needs a 64-bit long.
TEST(XmlDocument, IntegerReadersTakeLeadingDigitsInTheirWidth) {
    struct Case {
        std::string text;
        long long asLong;
        int asInt;
        short asShort;
    } cases[] = {
        {"12abc", 12, 12, 12},
        {"3.9", 3, 3, 3},
        {" -7", -7, -7, -7},
        {"abc", 0, 0, 0},
        {"+42", 42, 42, 42},
        {"5000000000", 5000000000LL, 705032704, -3584},
        {"70000", 70000, 70000, 4464},
    };
    for (const auto& c : cases) {
        Loaded f("<N>" + c.text + "</N>");
        ASSERT_TRUE(f.ok);
        // No case expects these start values, so a reader that wrote nothing would show up, even
        // for "abc", which must store 0.
        long l = -1;
        int i = -1;
        short s = -1;
        unsigned long long u = 1;
        GetText(f.root(), "N", l);
        GetText(f.root(), "N", i);
        GetText(f.root(), "N", s);
        GetText(f.root(), "N", u);
        EXPECT_EQ(l, c.asLong) << c.text;
        EXPECT_EQ(i, c.asInt) << c.text;
        EXPECT_EQ(s, c.asShort) << c.text;
        // A negative text wraps in the unsigned reader: " -7" gives 2^64 - 7, the same as the
        // cast.
        EXPECT_EQ(u, static_cast<unsigned long long>(c.asLong)) << c.text;
    }
    Loaded empty("<N/>");
    int i = 9;
    long l = 9;
    GetText(empty.root(), "N", i);
    GetText(empty.root(), "N", l);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(l, 9);
}

TEST(XmlDocument, BoolIsTrueOnlyForExactTrue) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {{"true", true}, {"True", false}, {"1", false}, {"true ", false}, {" true", false}, {"false", false}};
    for (const auto& c : cases) {
        Loaded f("<B>" + c.text + "</B>");
        // Starts as the opposite of the expected value, so each case proves that the reader wrote
        // its result, false included.
        bool v = !c.expected;
        GetText(f.root(), "B", v);
        EXPECT_EQ(v, c.expected) << "'" << c.text << "'";
    }
    // With no element there is nothing to compare with "true", so the preset stays instead of
    // becoming false.
    Loaded missing("");
    bool v = true;
    GetText(missing.root(), "B", v);
    EXPECT_TRUE(v);
}

TEST(XmlDocument, StringReaderKeepsWhiteSpaceAndDecodesEntities) {
    // FRAME appears twice to show that the first match is read. In C the first child is a comment,
    // and in K it is an element, whose value in TinyXML is its tag name.
    Loaded f("<FRAME> a.fit </FRAME><FRAME>second</FRAME><E>&lt;a &amp; b&gt; &#x41;</E>"
             "<L>line1\nline2</L><C><!--note--></C><K><child/>text</K>");
    ASSERT_TRUE(f.ok);
    std::string s = "preset";
    GetText(f.root(), "FRAME", s);
    EXPECT_EQ(s, " a.fit ");
    GetText(f.root(), "E", s);
    EXPECT_EQ(s, "<a & b> A");
    GetText(f.root(), "L", s);
    EXPECT_EQ(s, "line1\nline2");
    // The first child node's value is what is read, whatever its kind.
    GetText(f.root(), "C", s);
    EXPECT_EQ(s, "note");
    GetText(f.root(), "K", s);
    EXPECT_EQ(s, "child");
    s = "preset";
    GetText(f.root(), "MISSING", s);
    EXPECT_EQ(s, "preset");
    // A null parent counts as a missing element, so callers may pass on the result of a failed
    // lookup.
    GetText(nullptr, "FRAME", s);
    EXPECT_EQ(s, "preset");
}

// The forms with limits or a list read the attributes only when the element has text. Each
// attribute is then handled on its own: A has no min, so mn keeps -100 while mx becomes 9. Limits
// are narrowed like values, so a min of 70000 read into a short is 4464.
TEST(XmlDocument, ValueWithMinMaxAndList) {
    Loaded f("<A max=\"9\">4</A><B min=\"1\" max=\"2\"/><C min=\"-1.5\" max=\"2.5e1\">0.25</C>"
             "<S min=\"70000\" max=\"-3\">7</S><L list=\"a;b\">x</L><M list=\"m\"></M><Q list=\"q\">12</Q>");
    ASSERT_TRUE(f.ok);
    int v = 0, mn = -100, mx = -100;
    GetText(f.root(), "A", v, mn, mx);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(mn, -100);
    EXPECT_EQ(mx, 9);

    v = 5, mn = 6, mx = 7;
    GetText(f.root(), "B", v, mn, mx);  // attributes but no text: nothing read
    EXPECT_EQ(v, 5);
    EXPECT_EQ(mn, 6);
    EXPECT_EQ(mx, 7);

    double d = 0, dmn = 0, dmx = 0;
    GetText(f.root(), "C", d, dmn, dmx);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(dmn, -1.5);
    EXPECT_EQ(dmx, 25.0);

    short s = 0, smn = 0, smx = 0;
    GetText(f.root(), "S", s, smn, smx);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(smn, 4464);
    EXPECT_EQ(smx, -3);

    std::string t = "t", list = "l";
    GetText(f.root(), "L", t, list);
    EXPECT_EQ(t, "x");
    EXPECT_EQ(list, "a;b");
    t = "t", list = "l";
    // M carries list="m" but no text, so neither output changes. GetAttr, further down, does read
    // the same attribute.
    GetText(f.root(), "M", t, list);
    EXPECT_EQ(t, "t");
    EXPECT_EQ(list, "l");
    short q = 0;
    GetText(f.root(), "Q", q, list);
    EXPECT_EQ(q, 12);
    EXPECT_EQ(list, "q");

    // The attribute readers read whether or not the element has content.
    int amn = 0, amx = 0;
    GetAttrMinMax(f.root(), "B", amn, amx);
    EXPECT_EQ(amn, 1);
    EXPECT_EQ(amx, 2);
    double bmn = 9, bmx = 9;
    GetAttrMinMax(f.root(), "A", bmn, bmx);
    EXPECT_EQ(bmn, 9);
    EXPECT_EQ(bmx, 9.0);
    short cmn = 0, cmx = 0;
    GetAttrMinMax(f.root(), "S", cmn, cmx);
    EXPECT_EQ(cmn, 4464);
    EXPECT_EQ(cmx, -3);
    std::string attr = "unchanged";
    GetAttr(f.root(), "M", "list", attr);
    EXPECT_EQ(attr, "m");
    // A missing attribute, a missing element and a null parent must each leave the outputs from
    // the earlier calls alone.
    GetAttr(f.root(), "M", "nothere", attr);
    GetAttr(f.root(), "NOELEMENT", "list", attr);
    GetAttrMinMax(nullptr, "B", amn, amx);
    EXPECT_EQ(attr, "m");
    EXPECT_EQ(amn, 1);
}

TEST(XmlDocument, GetTXTTellsWhetherThereWasText) {
    Loaded f("<A>x y</A><B></B>");
    bool found = false;
    EXPECT_EQ(GetTXT(f.root(), "A", found), "x y");
    EXPECT_TRUE(found);
    EXPECT_EQ(GetTXT(f.root(), "B", found), "");
    EXPECT_FALSE(found);
    // Set to true first, to show that a missing element clears the flag instead of leaving it.
    found = true;
    EXPECT_EQ(GetTXT(f.root(), "C", found), "");
    EXPECT_FALSE(found);
}

// Doubles are written with six fixed decimals, so 1e-7 becomes "0.000000" and 1234567.1234567 is
// rounded to end in 123457. The "literal" case guards overload choice: C++ prefers converting a
// char pointer to bool over building a std::string, so without an overload for char pointers the
// text would be "true".
TEST(XmlDocument, SetTextNodeTextForms) {
    struct Case {
        TiXmlElement* el;
        std::string text;
    } cases[] = {
        {setTextNode("d", 1e-7, ""), "0.000000"},
        {setTextNode("d", 0.8, ""), "0.800000"},
        {setTextNode("d", -2.5, ""), "-2.500000"},
        {setTextNode("d", 1234567.1234567, ""), "1234567.123457"},
        {setTextNode("i", -5, ""), "-5"},
        {setTextNode("i", INT_MIN, ""), "-2147483648"},
        {setTextNode("b", false, ""), "false"},
        {setTextNode("b", true, ""), "true"},
        {setTextNode("u", 4000000000UL, ""), "4000000000"},
        {setTextNode("s", "literal", ""), "literal"},
        {setTextNode("s", std::string(" a "), ""), " a "},
    };
    for (auto& c : cases) {
        ASSERT_NE(c.el->FirstChild(), nullptr);
        ASSERT_NE(c.el->FirstChild()->ToText(), nullptr);
        EXPECT_EQ(c.el->FirstChild()->ValueStr(), c.text);
        // An empty comment argument must add no attribute at all, not an empty one.
        EXPECT_EQ(c.el->Attribute("comment"), nullptr);
        // The element was never linked into a document, so the test owns it; deleting it also
        // frees its text child.
        delete c.el;
    }
    TiXmlElement* withComment = setTextNode("x", 1, "x");
    ASSERT_NE(withComment->Attribute("comment"), nullptr);
    EXPECT_STREQ(withComment->Attribute("comment"), "x");
    EXPECT_EQ(withComment->ValueStr(), "x");
    delete withComment;
}

TEST(XmlDocument, NumbersIgnoreTheGlobalLocale) {
    // Decimal comma and digits grouped in threes. A stream using this locale would group the
    // digits of 12345.5 and write a comma before its decimals, and would read "1.25" only as far
    // as 1.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object takes over the new facet and frees it, so there is no delete here.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
    TiXmlElement* el = setTextNode("d", 12345.5, "");
    EXPECT_EQ(el->FirstChild()->ValueStr(), "12345.500000");
    delete el;
    Loaded f("<D>1.25</D>");
    double d = 0;
    GetText(f.root(), "D", d);
    EXPECT_EQ(d, 1.25);
    // Later tests in the same process would otherwise run with the decimal comma. Keep early
    // returns such as ASSERT macros out of the lines between the switch and this one.
    std::locale::global(old);
}

TEST(XmlDocument, WrittenRecordsReadBack) {
    TempDir dir;
    const std::string path = dir.file("conf.xml");
    {
        // The scope ends the writing document before the file is read, so everything checked below
        // comes from disk. Linked nodes belong to the document and are freed with it.
        TvastrelXmlDocument doc(path);
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        auto* root = new TiXmlElement("root");
        doc.LinkEndChild(root);
        writeRecord(root, "D", 0.8, "gamma");
        writeRecord(root, "I", -5, "");
        writeRecord(root, "B", true, "");
        writeRecord(root, "S", std::string("a <b> & \"c\" 'd'\nnext"), "");
        writeRecord(root, "E", std::string(), "");
        writeRecord(root, "L", "lit", "");
        // Texts that look like character references stay plain text.
        writeRecord(root, "H", std::string("&#x41; &#x</H><Z>1</Z>;"), "&#xbroken");
        ASSERT_TRUE(doc.SaveFile());
    }
    EXPECT_TRUE(xmllintAccepts(path));
    const std::string text = ReadAll(path);
    // Exact text matters here: the comment becomes an attribute, and an empty string is written as
    // a start and end tag, not as "<E />".
    EXPECT_NE(text.find("<D comment=\"gamma\">0.800000</D>"), std::string::npos) << text;
    EXPECT_NE(text.find("<E></E>"), std::string::npos) << text;

    TvastrelXmlDocument doc(path);
    ASSERT_TRUE(doc.LoadFile());
    TiXmlElement* root = doc.RootElement();
    double d = 0;
    int i = 0;
    bool b = false;
    std::string s, e = "preset", l, h, hc;
    GetText(root, "D", d);
    GetText(root, "I", i);
    GetText(root, "B", b);
    GetText(root, "S", s);
    GetText(root, "E", e);
    GetText(root, "L", l);
    GetText(root, "H", h);
    GetAttr(root, "H", "comment", hc);
    // Exact equality holds because 0.8 fits in six decimals: "0.800000" parses to the same double
    // as the literal. A value with more decimals would come back rounded.
    EXPECT_EQ(d, 0.8);
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "a <b> & \"c\" 'd'\nnext");
    EXPECT_EQ(e, "preset");  // an empty value has no content
    EXPECT_EQ(l, "lit");
    EXPECT_EQ(h, "&#x41; &#x</H><Z>1</Z>;");
    EXPECT_EQ(hc, "&#xbroken");
    // Had the text from "&#x" to the semicolon been written without escaping, its "</H>" would
    // have closed the record and Z would have become an element of its own.
    EXPECT_EQ(root->FirstChildElement("Z"), nullptr);
}

TEST(XmlDocument, SaveFileReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("out.xml");
    // Much longer than the new content, so any part of the old file left behind would show in the
    // comparison.
    WriteAll(path, std::string(5000, 'x'));
    // Gives the old file a distinct mode, to check that the replacement takes it over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TvastrelXmlDocument doc(path);
    doc.LinkEndChild(new TiXmlElement("root"));
    ASSERT_TRUE(doc.SaveFile());
    ASSERT_TRUE(doc.SaveFile());  // may be called again
    EXPECT_EQ(ReadAll(path), "<root />\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int files = 0;
    // Counts the folder's entries before the link below is added: only out.xml may be there, so a
    // leftover temporary file makes the count 2.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);

    // Saving through a link replaces the file it points to and keeps the link.
    std::filesystem::create_symlink(path, dir.file("link.xml"));
    TvastrelXmlDocument viaLink(dir.file("link.xml"));
    viaLink.LinkEndChild(new TiXmlElement("other"));
    ASSERT_TRUE(viaLink.SaveFile());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.xml")));
    EXPECT_EQ(ReadAll(path), "<other />\n");
}

// Two targets that cannot be written: a file in a folder that does not exist, which must not be
// created on the way, and a path that is itself a folder, which must survive.
TEST(XmlDocument, SaveFileIntoMissingFolderFailsAndCreatesNothing) {
    TempDir dir;
    TvastrelXmlDocument doc(dir.file("missing/out.xml"));
    doc.LinkEndChild(new TiXmlElement("root"));
    EXPECT_FALSE(doc.SaveFile());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    TvastrelXmlDocument onFolder(dir.str());
    onFolder.LinkEndChild(new TiXmlElement("root"));
    EXPECT_FALSE(onFolder.SaveFile());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(XmlDocument, LoadFileFailures) {
    TempDir dir;
    WriteAll(dir.file("empty.xml"), "");
    WriteAll(dir.file("broken.xml"), "<a><b></a>");
    // In order: no such file, a file without content, an end tag that does not match the open
    // element, and a folder in place of a file.
    for (const std::string& p : {dir.file("none.xml"), dir.file("empty.xml"), dir.file("broken.xml"), dir.str()}) {
        TvastrelXmlDocument doc(p);
        EXPECT_FALSE(doc.LoadFile()) << p;
    }
    WriteAll(dir.file("good.xml"), "<a>1</a>");
    TvastrelXmlDocument doc(dir.file("good.xml"));
    EXPECT_TRUE(doc.LoadFile());
    EXPECT_TRUE(doc.LoadFile());  // a second load replaces the tree
    // Counts the top-level nodes. If the second load added to the tree instead of replacing it,
    // there would be two.
    int n = 0;
    for (TiXmlNode* c = doc.FirstChild(); c; c = c->NextSibling()) ++n;
    EXPECT_EQ(n, 1);
}

TEST(XmlDocument, FilesEndingInUtf8LeadBytesFailWithoutReadingPastTheText) {
    // Found by fuzzing: runs of 0xF3 at the end made the parser step past the end of its
    // text. Under AddressSanitizer a read outside the text fails the test.
    const std::string dir = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/";
    for (const char* name : {"tinyxml-oob-1.xml", "tinyxml-oob-2.xml", "tinyxml-oob-3.xml"}) {
        SCOPED_TRACE(name);
        TvastrelXmlDocument doc(dir + name);
        EXPECT_FALSE(doc.LoadFile());
        EXPECT_TRUE(doc.Error());
    }
    TempDir tmp;
    // Each tail promises more bytes than follow: 0xF3 and 0xF0 start four-byte characters, 0xC3 a
    // two-byte one. The file ends there, inside a tag name, so a parser that steps by the promised
    // length would leave the text.
    for (const std::string tail : {"\xF3", "\xF3\xF3\xF3", "\xF0\x9F", "\xC3"}) {
        WriteAll(tmp.file("t.xml"), "<a><b" + tail);
        TvastrelXmlDocument doc(tmp.file("t.xml"));
        EXPECT_FALSE(doc.LoadFile());
    }
}

// The first text is built with an explicit length of 32, because a string made from the literal
// alone would end at the NUL and never hold the "<c/>" behind it.
TEST(XmlDocument, LoadFileKeepsLineEndsBlanksAndStopsAtNul) {
    TempDir dir;
    // Line ends of every kind read as "\n"; blanks around a text stay; a NUL ends the
    // text as in TinyXML's own reader.
    WriteAll(dir.file("t.xml"), std::string("<a>\r\n <b>  x \r y\r\n</b>\n</a>\0<c/>", 32));
    TvastrelXmlDocument doc(dir.file("t.xml"));
    ASSERT_TRUE(doc.LoadFile());
    std::string b;
    GetText(doc.RootElement(), "b", b);
    // The lone "\r" and the "\r\n" pair each become one "\n", and the two leading blanks survive
    // because condensing is off.
    EXPECT_EQ(b, "  x \n y\n");
    // The "<c/>" after the NUL would be a sibling of the root if it had been read.
    EXPECT_EQ(doc.RootElement()->NextSiblingElement(), nullptr);
    // UTF-8 text passes unchanged.
    WriteAll(dir.file("u.xml"), "<a><b>\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\xAD</b></a>");
    TvastrelXmlDocument u(dir.file("u.xml"));
    ASSERT_TRUE(u.LoadFile());
    GetText(u.RootElement(), "b", b);
    EXPECT_EQ(b, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\xAD");
}

TEST(XmlDocument, FilesNestedTooDeepAreRefusedBeforeParsing) {
    // The parser descends once per level: a hundred thousand levels overflowed its
    // stack. End tags hidden where they end nothing (comments, CDATA, quoted values,
    // text) must not make a deep file look shallow.
    TempDir dir;
    struct Case {
        const char* what;
        std::string open;
        std::string close;
        int levels;
        bool loads;
    };
    // In the hidden cases a naive count adds one for "<a>" and takes one off for the false end, so
    // it stays near 0 through all 100000 levels. The last case guards the other side: 40 real
    // levels with comments, attributes and empty elements must still load.
    const Case cases[] = {
        {"plain", "<a>", "</a>", 100000, false},
        {"end tags in comments", "<a><!--</a>-->", "</a>", 100000, false},
        {"end tags in CDATA", "<a><![CDATA[</a>]]>", "</a>", 100000, false},
        {"empty-element marks in text", "<a>/>", "</a>", 100000, false},
        {"empty-element marks in quoted values", "<a v=\"/>\" w = '</a>'>", "</a>", 100000, false},
        {"a file of ordinary depth", "<a k=\"1\"><!-- c --><b/>", "</a>", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "<?xml version=\"1.0\"?>\n";
        for (int i = 0; i < c.levels; ++i) text += c.open;
        for (int i = 0; i < c.levels; ++i) text += c.close;
        WriteAll(dir.file("deep.xml"), text);
        TvastrelXmlDocument doc(dir.file("deep.xml"));
        EXPECT_EQ(doc.LoadFile(), c.loads);
    }
    // A stored deep file, kept compressed and unpacked into the temporary folder. The assertion on
    // gzip's status keeps a failed unpacking from passing as a refused load.
    std::string gz = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/deep.conf.gz";
    ASSERT_EQ(std::system(("gzip -dc '" + gz + "' > '" + dir.file("deep.conf") + "'").c_str()), 0);
    TvastrelXmlDocument doc(dir.file("deep.conf"));
    EXPECT_FALSE(doc.LoadFile());
}
