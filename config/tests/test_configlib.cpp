// Schema reading, loading, validation, writing and update of configuration files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QSourceLocation>
#include <QUrl>

#include "MessageHandler.h"
#include "OrvexConfigLib.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "WriterTrials.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
using Log = OrvexConfigLib::Log;

namespace {

// Runs the configuration library against a small schema and hand-written documents, and checks
// results, log lines and the files left on disk. A fixture writes the schema to a temporary folder
// and loads it into a parameter tree; tests then fill that tree from XML, change it through its
// setters, write it out or merge two files through it. Expected results follow one scale: 0 is
// success, 1 means the work was done but something was missing or left out, 2 is a refusal. The
// last tests run a separate save program, because a full disk or a kill must hit a whole process.
const char* kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="PasswordType"><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:complexType name="TLEType">
    <xs:sequence>
      <xs:element name="Line0" type="xs:string"/>
      <xs:element name="Line1" type="xs:string"/>
      <xs:element name="Line2" type="xs:string"/>
    </xs:sequence>
  </xs:complexType>
  <xs:element name="root">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Version">
          <xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="1.0"/><xs:enumeration value="1.1"/></xs:restriction></xs:simpleType>
        </xs:element>
        <xs:element name="num">
          <xs:annotation>
            <xs:documentation source="https://example.org/num">A number.</xs:documentation>
            <xs:appinfo>
              <name_en>Number</name_en>
              <dimension>px</dimension>
              <importance>1</importance>
              <services><service>a</service><other>b</other></services>
            </xs:appinfo>
          </xs:annotation>
          <xs:simpleType><xs:restriction base="xs:integer"><xs:minInclusive value="1"/><xs:maxInclusive value="10"/></xs:restriction></xs:simpleType>
        </xs:element>
        <xs:element name="sec">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="text">
                <xs:annotation><xs:appinfo><isvisible></isvisible><importance></importance></xs:appinfo></xs:annotation>
                <xs:simpleType><xs:restriction base="xs:string"/></xs:simpleType>
              </xs:element>
              <xs:element name="dec">
                <xs:simpleType><xs:restriction base="xs:decimal"><xs:minInclusive value="0.5"/></xs:restriction></xs:simpleType>
              </xs:element>
            </xs:sequence>
          </xs:complexType>
        </xs:element>
        <xs:element name="ints">
          <xs:complexType><xs:sequence minOccurs="1" maxOccurs="unbounded"><xs:element name="i" type="xs:integer"/></xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="strs">
          <xs:complexType><xs:sequence minOccurs="0" maxOccurs="unbounded"><xs:element name="s" type="xs:string"/></xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="tles">
          <xs:complexType><xs:sequence minOccurs="0" maxOccurs="unbounded"><xs:element name="TLE" type="TLEType"/></xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="named" type="xs:integer" minOccurs="0"/>
        <xs:element name="nosequence"><xs:complexType/></xs:element>
        <xs:element name="pw">
          <xs:simpleType><xs:restriction base="PasswordType"><xs:maxLength value="8"/></xs:restriction></xs:simpleType>
        </xs:element>
        <xs:element name="choice">
          <xs:simpleType><xs:restriction base="xs:integer"><xs:enumeration value="1"/><xs:enumeration value="2"/><xs:maxInclusive value="3"/></xs:restriction></xs:simpleType>
        </xs:element>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// A complete, valid configuration of kSchema; `over` replaces parts of it.
std::string Conf(const std::string& num = "3", const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n <Version>1.0</Version>\n <num>" + num +
           "</num>\n" + extra +
           " <sec>\n  <text>hello</text>\n  <dec>1.5</dec>\n </sec>\n <ints>\n  <i>4</i>\n  <i>5</i>\n </ints>\n"
           " <strs>\n  <s>x</s>\n </strs>\n <tles>\n  <TLE>\n   <Line0>SAT</Line0>\n   <Line1>1 a</Line1>\n"
           "   <Line2>2 b</Line2>\n  </TLE>\n </tles>\n <nosequence/>\n <pw>secret</pw>\n <choice>2</choice>\n"
           "</root>\n";
}

struct Fixture : ::testing::Test {
    // Declared before xsd, whose initializer calls dir.file; members are initialized in
    // declaration order, so swapping the two would use an unconstructed folder.
    TempDir dir;
    std::string xsd = dir.file("schema.xsd");
    // The raw string begins directly after its opening parenthesis because an XML declaration may
    // stand only at the very start of a file; a line break there would spoil the schema.
    void SetUp() override { WriteAll(xsd, kSchema); }
    // Loads a fresh tree from the fixture's schema and hands ownership to the caller. Two calls
    // give two independent trees, which the round-trip test relies on.
    std::unique_ptr<ParameterComplex> Tree() {
        Log log;
        ParameterComplex* root = nullptr;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. If the load fails, root stays null and the caller sees an
        // empty pointer.
        EXPECT_EQ(OrvexConfigLib::loadXSD(log, root, xsd), 0);
        return std::unique_ptr<ParameterComplex>(root);
    }
};

// Looks at direct children only and returns the first match, or null when no child has the key.
// Deeper nodes are reached by chaining, as with "sec" and then "text".
Parameter* Child(const ParameterComplex* node, const std::string& key) {
    for (Parameter* p : node->getChildrenPtrs())
        if (p && p->getParameterKey() == key) return p;
    return nullptr;
}
template <class T>
T* As(const ParameterComplex* node, const std::string& key) {
    // The result is null both for a missing key and for a node of another kind, because
    // dynamic_cast passes null through. Tests that dereference it unchecked would crash rather
    // than fail if the schema lost that node.
    return dynamic_cast<T*>(Child(node, key));
}
std::vector<std::string> Keys(const ParameterComplex* node) {
    std::vector<std::string> k;
    for (Parameter* p : node->getChildrenPtrs()) k.push_back(p->getParameterKey());
    return k;
}

// ------------------------------------------------------------------ schema reading

TEST_F(Fixture, SchemaBuildsTreeInSchemaOrder) {
    auto root = Tree();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getParameterKey(), "root");
    // "named" has only a type attribute and makes no node.
    EXPECT_EQ(Keys(root.get()), (std::vector<std::string>{"Version", "num", "sec", "ints", "strs", "tles",
                                                          "nosequence", "pw", "choice"}));
    auto* num = As<ParameterSimple>(root.get(), "num");
    ASSERT_TRUE(num);
    EXPECT_EQ(num->getSimpleType(), ParameterSimple::Integer);
    EXPECT_EQ(num->getFasets().type, ParameterSimple::Bounds);
    // The limits come from the minInclusive and maxInclusive facets of "num", 1 and 10.
    EXPECT_DOUBLE_EQ(num->getFasets().minInclusive, 1);
    EXPECT_DOUBLE_EQ(num->getFasets().maxInclusive, 10);
    const auto vp = num->getVisualParams();
    EXPECT_EQ(vp.name_en, "Number");
    EXPECT_EQ(vp.dimension, "px");
    EXPECT_EQ(vp.documentation, "A number.");
    EXPECT_EQ(vp.source, "https://example.org/num");
    EXPECT_EQ(vp.importance, 1);
    // The appinfo of "num" has no isvisible element, and a missing one means visible. An element
    // that is present but empty means hidden, as "text" shows below.
    EXPECT_TRUE(vp.isvisible);
    // Every child of services is taken whatever its name: one entry comes from a service element,
    // the other from an element called other.
    EXPECT_EQ(vp.services, (std::vector<std::string>{"a", "b"}));

    auto* sec = As<ParameterComplex>(root.get(), "sec");
    ASSERT_TRUE(sec);
    auto* text = As<ParameterSimple>(sec, "text");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->getVisualParams().isvisible);  // empty isvisible hides
    // An importance element that is present but empty reads as 0, while a node without any
    // annotation, such as "dec" below, gets 2.
    EXPECT_EQ(text->getVisualParams().importance, 0);
    // Levels count from the root at 0, so "sec" is at 1 and "text" inside it at 2.
    EXPECT_EQ(text->getLevel(), 2u);
    auto* dec = As<ParameterSimple>(sec, "dec");
    EXPECT_EQ(dec->getVisualParams().importance, 2);
    // The schema gives "dec" only a lower limit of 0.5; the missing upper limit is filled with
    // this default instead of being left open.
    EXPECT_DOUBLE_EQ(dec->getFasets().maxInclusive, 9999999.9);

    auto* ints = As<ParameterList>(root.get(), "ints");
    ASSERT_TRUE(ints);
    EXPECT_EQ(ints->getListKey(), "i");
    EXPECT_EQ(ints->getSimpleType(), ParameterSimple::Integer);
    // minOccurs="1" on the sequence makes an empty list unacceptable, whereas "strs" with
    // minOccurs="0" accepts one.
    EXPECT_FALSE(ints->setValues({}));
    // The schema sets no bounds on the item "i", yet the tree refuses "0". The tree can therefore
    // be stricter than the validator for integer list items.
    EXPECT_FALSE(ints->setValues({"0"}));
    auto* strs = As<ParameterList>(root.get(), "strs");
    ASSERT_TRUE(strs);
    EXPECT_TRUE(strs->setValues({}));
    auto* tles = As<ParameterListTLEs>(root.get(), "tles");
    ASSERT_TRUE(tles);
    EXPECT_EQ(tles->getListKey(), "TLE");
    auto* nosequence = As<ParameterComplex>(root.get(), "nosequence");
    ASSERT_TRUE(nosequence);
    // A complex type without a sequence still makes a node, but one with no children, and such a
    // section reports itself as not visible.
    EXPECT_FALSE(nosequence->isVisible_rec(""));
    EXPECT_EQ(As<ParameterSimple>(root.get(), "pw")->getSimpleType(), ParameterSimple::Password);
    auto* choice = As<ParameterSimple>(root.get(), "choice");
    EXPECT_EQ(choice->getFasets().type, ParameterSimple::Enumeration);
    EXPECT_TRUE(choice->setValue("1"));
    // The facets of "choice" mix the enumeration 1, 2 with maxInclusive 3. The enumeration
    // decides: "3" is within the bound but is not a listed value, so it is refused.
    EXPECT_FALSE(choice->setValue("3"));
}

TEST(SchemaPieces, TypeNamesAndPaths) {
    using orvexconf::_toSimpleType;
    EXPECT_EQ(_toSimpleType("xs:integer"), ParameterSimple::Integer);
    EXPECT_EQ(_toSimpleType("xs:decimal"), ParameterSimple::Decimal);
    EXPECT_EQ(_toSimpleType("xs:boolean"), ParameterSimple::Boolean);
    EXPECT_EQ(_toSimpleType("DirpathType"), ParameterSimple::Dirpath);
    EXPECT_EQ(_toSimpleType("FilepathType"), ParameterSimple::Filepath);
    EXPECT_EQ(_toSimpleType("EmailType"), ParameterSimple::Email);
    EXPECT_EQ(_toSimpleType("PasswordType"), ParameterSimple::Password);
    EXPECT_EQ(_toSimpleType("headerKeysType"), ParameterSimple::HeaderKeys);
    EXPECT_EQ(_toSimpleType("filterKeysType"), ParameterSimple::FilterKeys);
    EXPECT_EQ(_toSimpleType("TLEType"), ParameterSimple::TLE);
    // Matching is case-sensitive, and a name that is not recognised, the empty one included,
    // becomes String instead of an error.
    EXPECT_EQ(_toSimpleType("xs:Integer"), ParameterSimple::String);
    EXPECT_EQ(_toSimpleType(""), ParameterSimple::String);

    ParameterComplex root(nullptr, "root", {});
    // Passing the parent to the constructor is all it takes to attach a node; there is no separate
    // add call. The path of "c" is then built by following parents up to the root.
    auto* b = new ParameterComplex(&root, "b", {});
    auto* c = new ParameterSimple(b, "c", {}, ParameterSimple::String, {});
    // The double quotes are part of the returned text, which is why the log lines expected further
    // down show paths as "->root->num" with the quotes in place. A null node gives just the pair
    // of quotes.
    EXPECT_EQ(orvexconf::_hierarchy(&root), "\"->root\"");
    EXPECT_EQ(orvexconf::_hierarchy(c), "\"->root->b->c\"");
    EXPECT_EQ(orvexconf::_hierarchy(nullptr), "\"\"");
}

TEST_F(Fixture, SchemaFailures) {
    struct Case {
        std::string name;
        std::string content;  // empty: no file
        std::vector<std::string> firstLines;
    };
    // The 11 characters replaced are exactly name="root". The result is still a valid schema, so
    // it passes the schema loader and is refused only because the tree looks for a lower-case
    // root.
    const std::string wrongRoot = std::string(kSchema).replace(std::string(kSchema).find("name=\"root\""), 11,
                                                                "name=\"Root\"");
    // The same schema under the prefix "xsd": a valid schema, but not one the tree reads.
    std::string otherPrefix = kSchema;
    // Each pass searches from the start again. This ends because the replacement "xsd:" does not
    // itself contain "xs:". The namespace declaration has "xs=" rather than "xs:", so the loop
    // misses it and the next line changes it separately.
    for (size_t p; (p = otherPrefix.find("xs:")) != std::string::npos;) otherPrefix.replace(p, 3, "xsd:");
    otherPrefix.replace(otherPrefix.find("xmlns:xs="), 9, "xmlns:xsd=");
    const Case cases[] = {
        {"missing.xsd", "", {"XSD schema is not opened"}},
        {"garbage.xsd", "<not xml", {"XSD schema is not load"}},
        {"noschema.xsd", "<?xml version=\"1.0\"?><a/>", {"XSD schema is not load"}},
        {"wrongroot.xsd", wrongRoot, {"XSD schema is not orvex schema"}},
        {"prefix.xsd", otherPrefix, {"XSD schema is not orvex schema"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (!c.content.empty()) WriteAll(path, c.content);
        // The log starts with a line of its own to show that loadXSD appends to what the caller
        // already has and does not clear it. The new message is therefore at index 1.
        Log log{"earlier"};
        // A made-up address that is only compared, never dereferenced. Finding it unchanged proves
        // that a failed load does not write to the caller's pointer at all, not even null.
        auto* sentinel = reinterpret_cast<ParameterComplex*>(0x10);
        ParameterComplex* root = sentinel;
        EXPECT_EQ(OrvexConfigLib::loadXSD(log, root, path), 2) << c.name;
        EXPECT_EQ(root, sentinel) << c.name;
        ASSERT_GE(log.size(), 2u) << c.name;
        EXPECT_EQ(log[0], "earlier");
        EXPECT_EQ(log[1], c.firstLines[0]) << c.name;
        if (c.firstLines[0] == "XSD schema is not load") {
            // A schema that cannot be parsed or compiled adds a second line with the position.
            // Only its beginning is compared, so the test does not depend on the exact line and
            // column the parser reports.
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[2].rfind("file is invalid at: line: ", 0), 0u) << log[2];
        }
    }
}

TEST(MessageHandlerTest, KeepsLastMessage) {
    MessageHandler h;
    // Before any message arrives the location is null and its line is -1. The same -1 shows up in
    // the validation log when a document cannot be opened.
    EXPECT_TRUE(h.sourceLocation.isNull());
    EXPECT_EQ(h.sourceLocation.line(), -1);
    h.message(QtWarningMsg, "first", QUrl(), QSourceLocation(QUrl("file:///a"), 3, 4));
    h.message(QtFatalMsg, "second", QUrl(), QSourceLocation(QUrl("file:///a"), 7, 9));
    // Type, description and location must all come from the second call. A handler that kept the
    // first message, or mixed the two, would point the user to the wrong place.
    EXPECT_EQ(h.type, QtFatalMsg);
    EXPECT_EQ(h.description, "second");
    EXPECT_EQ(h.sourceLocation.line(), 7);
    EXPECT_EQ(h.sourceLocation.column(), 9);
}

// ------------------------------------------------------------------ validation

TEST_F(Fixture, ValidationVerdictsAndLocations) {
    const std::string good = dir.file("good.conf");
    WriteAll(good, Conf());
    Log log;
    // A valid document adds nothing to the log, so the two lines checked after the next call
    // belong to the bad file alone.
    EXPECT_EQ(OrvexConfigLib::validateXML(log, xsd, good), 0);
    EXPECT_TRUE(log.empty());

    // An element the schema does not allow, on line 4.
    const std::string bad = dir.file("bad.conf");
    WriteAll(bad, Conf("3", " <stray>1</stray>\n"));
    EXPECT_EQ(OrvexConfigLib::validateXML(log, xsd, bad), 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "XML is not valid");
    EXPECT_EQ(log[1].rfind("file is invalid at: line: 5, column: ", 0), 0u) << log[1];

    log.clear();
    EXPECT_EQ(OrvexConfigLib::validateXML(log, xsd, dir.file("none.conf")), 2);
    // A document that cannot be opened still gets a position line, with -1 for both numbers
    // because there is no place in a file to report. A schema that cannot be opened gives a single
    // line, as the next case shows.
    EXPECT_EQ(log, (Log{"XML is not opened", "file is invalid at: line: -1, column: -1"}));

    log.clear();
    EXPECT_EQ(OrvexConfigLib::validateXML(log, dir.file("none.xsd"), good), 2);
    EXPECT_EQ(log, (Log{"XSD schema is not opened"}));

    // Bounds and facets the tree ignores are still the validator's.
    for (const char* v : {"0", "11", "x"}) {
        // 0 and 11 lie just outside the range 1 to 10, and x is not an integer, so both the bounds
        // and the base type are covered.
        WriteAll(bad, Conf(v));
        log.clear();
        EXPECT_EQ(OrvexConfigLib::validateXML(log, xsd, bad), 2) << v;
    }
}

// ------------------------------------------------------------------ loading

TEST_F(Fixture, LoadFillsValues) {
    auto root = Tree();
    const std::string path = dir.file("c.conf");
    WriteAll(path, Conf());
    Log log;
    // The loader fills an existing tree and does not create one, so it gets a plain pointer while
    // root keeps the ownership.
    ParameterComplex* r = root.get();
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, path), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(As<ParameterSimple>(r, "num")->getValue(), "3");
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "text")->getValue(), "hello");
    EXPECT_EQ(As<ParameterList>(r, "ints")->getValues(), (std::vector<std::string>{"4", "5"}));
    auto tles = As<ParameterListTLEs>(r, "tles")->getTLEs();
    ASSERT_EQ(tles.size(), 1u);
    EXPECT_EQ(tles[0].line0, "SAT");
    EXPECT_EQ(tles[0].line2, "2 b");
}

TEST_F(Fixture, LoadFailuresLeaveTree) {
    auto root = Tree();
    ParameterComplex* r = root.get();
    struct Case {
        std::string name;
        std::string content;
        std::string line;
    };
    // The three files fail at successive stages: opening, parsing, and comparing the root name,
    // which is case-sensitive. An empty content means that the file is not written at all.
    const Case cases[] = {
        {"none.conf", "", "XML is not opened"},
        {"broken.conf", "<root><num>3</root>", "XML is not dom document"},
        {"upper.conf", "<Root><num>4</num></Root>", "Root parameter does not match root XML node"},
    };
    for (const auto& c : cases) {
        if (!c.content.empty()) WriteAll(dir.file(c.name), c.content);
        Log log;
        EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, dir.file(c.name)), 2) << c.name;
        EXPECT_EQ(log, Log{c.line}) << c.name;
        // Two of the refused files contain a num value, 3 and 4. An empty value here shows that
        // nothing was copied into the tree before the refusal.
        EXPECT_EQ(As<ParameterSimple>(r, "num")->getValue(), "") << c.name;
    }
    // This file is well formed and has the right root name, so the null tree pointer is the only
    // possible reason for the refusal that follows.
    WriteAll(dir.file("ok.conf"), "<root/>");
    ParameterComplex* none = nullptr;
    Log log;
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, none, dir.file("ok.conf")), 2);
    EXPECT_EQ(log, Log{"Root parameter is not initialized"});

    ParameterComplex bare(nullptr, "root", {});
    ParameterComplex* b = &bare;
    log.clear();
    // A tree with only a root has no nodes to look for, so an empty root element loads completely
    // and the result is 0, not 1.
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, b, dir.file("ok.conf")), 0);
}

// Elements nested deeper than the tree reaches are refused before a document is built;
// a file just as deep as the tree still loads.
TEST_F(Fixture, LoadRefusesFilesNestedDeeperThanTheTree) {
    auto root = Tree();
    ParameterComplex* r = root.get();
    int depth = 0;
    // Tries ever deeper files until one is refused. Depth 3, for example, gives root holding x
    // holding x. The counter is declared outside the loop because the final check needs the depth
    // at which it stopped.
    for (depth = 1;; ++depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += i == 0 ? "<root>" : "<x>";
            // Closing tags are put in front, so that they come out in the reverse order of the
            // opening ones.
            close = (i == 0 ? "</root>" : "</x>") + close;
        }
        WriteAll(dir.file("d.conf"), open + close);
        Log log;
        const int res = OrvexConfigLib::loadXML_knStruct(log, r, dir.file("d.conf"));
        // Only 2 ends the search. The shallower files lack the elements the schema asks for, which
        // is an incomplete load and not a refusal.
        if (res == 2) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].rfind("XML is nested deeper than the schema allows", 0), 0u) << log[0];
            break;
        }
        // Stops the test after 49 accepted depths; without this bound a loader that never refused
        // would keep it running forever.
        ASSERT_LT(depth, 50);
    }
    // The tree of the fixture holds sections within sections: the refusal comes after
    // the deepest level it knows.
    EXPECT_GT(depth, 4);
}

TEST_F(Fixture, LoadPartialFiles) {
    auto root = Tree();
    ParameterComplex* r = root.get();
    // No "num", no "sec"; a stray element and a second "choice"; a list with odd item
    // names; an empty ints list (refused: at least one item); a TLE list starting with
    // another element and holding an item without Line2; blanks kept as a value.
    const std::string path = dir.file("p.conf");
    WriteAll(path,
             "<root><Version>1.1</Version><stray>x</stray><choice>1</choice><choice>2</choice>"
             "<strs><a>one</a><b></b><s>three</s></strs><ints></ints>"
             "<tles><Item/><TLE><Line0>A</Line0><Line1>1</Line1><Line2>2</Line2></TLE>"
             "<TLE><Line0>B</Line0><Line1>1</Line1></TLE>"
             "<Other><Line0>C</Line0><Line1>1</Line1><Line2>2</Line2></Other></tles>"
             "<nosequence/><pw>   </pw></root>");
    // These values are set beforehand to show that loading does not reset the tree: "ints" meets
    // an empty list it refuses, "num" is absent from the file, and both must keep what they had.
    As<ParameterList>(r, "ints")->setValues({"7"});
    As<ParameterSimple>(r, "num")->setValue("9");
    Log log;
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, path), 1);
    // Only missing nodes and the broken TLE are logged, in schema order. The stray element, the
    // second "choice" and the refused empty list leave no line. TLE items are counted from 0
    // starting at the first element named TLE, so the one without Line2 is #1.
    EXPECT_EQ(log, (Log{"Node \"->root->num\" not found in XML", "Node \"->root->sec\" not found in XML",
                        "Unexpected structure TLE node #1"}));
    EXPECT_EQ(As<ParameterSimple>(r, "num")->getValue(), "9");
    EXPECT_EQ(As<ParameterSimple>(r, "Version")->getValue(), "1.1");
    // The file holds "choice" twice, 1 and then 2; the first one wins.
    EXPECT_EQ(As<ParameterSimple>(r, "choice")->getValue(), "1");
    // Item names are not compared with the schema's "s", and an empty item stays in the list as an
    // empty string.
    EXPECT_EQ(As<ParameterList>(r, "strs")->getValues(), (std::vector<std::string>{"one", "", "three"}));
    EXPECT_EQ(As<ParameterList>(r, "ints")->getValues(), (std::vector<std::string>{"7"}));
    auto tles = As<ParameterListTLEs>(r, "tles")->getTLEs();
    ASSERT_EQ(tles.size(), 2u);
    EXPECT_EQ(tles[0].line0, "A");
    EXPECT_EQ(tles[1].line0, "C");  // any name after the first "TLE" counts
    EXPECT_EQ(As<ParameterSimple>(r, "pw")->getValue(), "   ");

    // A refused value keeps the old one silently; an accepted empty one is stored.
    WriteAll(path, "<root><choice></choice><Version></Version></root>");
    log.clear();
    OrvexConfigLib::loadXML_knStruct(log, r, path);
    EXPECT_EQ(As<ParameterSimple>(r, "choice")->getValue(), "1");
    EXPECT_EQ(As<ParameterSimple>(r, "Version")->getValue(), "1.1");
    // The empty text is allowed for a plain string and replaces "t". The value 0.1 is below the
    // limit of 0.5, so "dec" keeps 2.
    WriteAll(path, "<root><sec><text></text><dec>0.1</dec></sec></root>");
    As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "text")->setValue("t");
    As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "dec")->setValue("2");
    OrvexConfigLib::loadXML_knStruct(log, r, path);
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "text")->getValue(), "");
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "dec")->getValue(), "2");
}

TEST_F(Fixture, LoadXsdAndXml) {
    const std::string good = dir.file("good.conf");
    WriteAll(good, Conf());
    Log log;
    ParameterComplex* root = nullptr;
    EXPECT_EQ(OrvexConfigLib::loadXSDandXML(log, root, xsd, good), 0);
    // Ownership is taken only after the call, because it is the call that sets the pointer.
    std::unique_ptr<ParameterComplex> owned(root);
    ASSERT_TRUE(root);
    EXPECT_EQ(As<ParameterSimple>(root, "pw")->getValue(), "secret");

    const std::string bad = dir.file("bad.conf");
    WriteAll(bad, Conf("77"));
    ParameterComplex* none = nullptr;
    log.clear();
    EXPECT_EQ(OrvexConfigLib::loadXSDandXML(log, none, xsd, bad), 2);
    // The document is valid XML but 77 is outside 1 to 10. Validation comes before the tree is
    // handed over, so the caller has nothing to free after this failure.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(log.front(), "XML is not valid");
}

// ------------------------------------------------------------------ writing

TEST(WriteXml, ExactForm) {
    TempDir dir;
    ParameterComplex root(nullptr, "root", {});
    Log log;
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &root, dir.file("empty.conf")), 0);
    EXPECT_EQ(ReadAll(dir.file("empty.conf")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n");

    auto* v = new ParameterSimple(&root, "v", {}, ParameterSimple::String, {});
    // Only < and & have to come out escaped; > and the double quotes stay as they are, and the
    // accented letter is written as its two UTF-8 bytes.
    v->setValue("a<b&c>\"d\" é");
    new ParameterSimple(&root, "empty", {}, ParameterSimple::String, {});
    auto* sec = new ParameterComplex(&root, "sec", {});
    auto* list = new ParameterList(sec, "list", "item", {}, ParameterSimple::String, {});
    list->setValues({"1", ""});
    // An empty list is written as a self-closing element, whereas an empty simple value gets an
    // opening and a closing tag. Both forms are fixed by the expected text below.
    new ParameterList(sec, "none", "item", {}, ParameterSimple::String, {});
    auto* tles = new ParameterListTLEs(&root, "TLEs", "TLE", {});
    // An empty first line still has to produce a Line0 element, since the loader rejects a TLE
    // item that lacks one of its lines.
    tles->setTLE({"", "1 x", "2 y"});
    tles->setTLE({"SAT", "1 z", "2 w"});
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &root, dir.file("c.conf")), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ReadAll(dir.file("c.conf")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root>\n"
              " <v>a&lt;b&amp;c>\"d\" \xC3\xA9</v>\n"
              " <empty></empty>\n"
              " <sec>\n"
              "  <list>\n"
              "   <item>1</item>\n"
              "   <item></item>\n"
              "  </list>\n"
              "  <none/>\n"
              " </sec>\n"
              " <TLEs>\n"
              "  <TLE>\n"
              "   <Line0></Line0>\n"
              "   <Line1>1 x</Line1>\n"
              "   <Line2>2 y</Line2>\n"
              "  </TLE>\n"
              "  <TLE>\n"
              "   <Line0>SAT</Line0>\n"
              "   <Line1>1 z</Line1>\n"
              "   <Line2>2 w</Line2>\n"
              "  </TLE>\n"
              " </TLEs>\n"
              "</root>\n");
}

TEST_F(Fixture, WriteThenLoadGivesSameValues) {
    auto a = Tree();
    ParameterComplex* r = a.get();
    As<ParameterSimple>(r, "num")->setValue("10");
    // Covers the characters that need escaping, a three-byte UTF-8 character, and blanks at both
    // ends, which would be lost if writer or reader trimmed values.
    As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "text")->setValue(" <&> \xE2\x82\xAC ");
    As<ParameterList>(r, "strs")->setValues({"p", "q&r"});
    As<ParameterListTLEs>(r, "tles")->setTLEs({{"A", "1 a", "2 a"}, {"", "", ""}});
    Log log;
    const std::string path = dir.file("rt.conf");
    ASSERT_EQ(OrvexConfigLib::writeXML(log, r, path), 0);

    // A second, untouched tree makes sure that the values compared below can only have come from
    // the file.
    auto b = Tree();
    ParameterComplex* s = b.get();
    // The result is 0 although "ints" was never filled: the writer still puts out an element for
    // it, so no node is missing, and the refusal of the empty list is silent.
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, s, path), 0);
    EXPECT_EQ(As<ParameterSimple>(s, "num")->getValue(), "10");
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(s, "sec"), "text")->getValue(), " <&> \xE2\x82\xAC ");
    EXPECT_EQ(As<ParameterList>(s, "strs")->getValues(), (std::vector<std::string>{"p", "q&r"}));
    auto tles = As<ParameterListTLEs>(s, "tles")->getTLEs();
    ASSERT_EQ(tles.size(), 2u);
    EXPECT_EQ(tles[0].line1, "1 a");
    EXPECT_EQ(tles[1].line0, "");
}

TEST_F(Fixture, ClearedTreeWritesAsFreshTree) {
    Log log;
    const std::string fresh = dir.file("fresh.conf"), cleared = dir.file("cleared.conf");
    ASSERT_EQ(OrvexConfigLib::writeXML(log, Tree().get(), fresh), 0);

    // Every kind of node filled, including values that the facets would not let a
    // caller set back to empty (an enumeration, a list of at least one item).
    auto root = Tree();
    ParameterComplex* r = root.get();
    const std::string full = dir.file("full.conf");
    WriteAll(full, Conf());
    ASSERT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, full), 0);
    // Shows that the ordinary setter cannot empty this list. clearValues_rec must therefore reset
    // values without going through the facet checks.
    ASSERT_FALSE(As<ParameterList>(r, "ints")->setValues({}));
    r->clearValues_rec();
    EXPECT_EQ(As<ParameterSimple>(r, "Version")->getValue(), "");
    EXPECT_EQ(As<ParameterList>(r, "ints")->getValue(), "");
    EXPECT_TRUE(As<ParameterList>(r, "ints")->getValues().empty());
    EXPECT_TRUE(As<ParameterListTLEs>(r, "tles")->getTLEs().empty());
    ASSERT_EQ(OrvexConfigLib::writeXML(log, r, cleared), 0);
    // Comparing whole files catches any leftover value in any kind of node, including those the
    // lines above do not look at.
    EXPECT_EQ(ReadAll(cleared), ReadAll(fresh));

    // A file that lacks elements, loaded after the reset, leaves them empty instead of
    // keeping the values of the file loaded before.
    ASSERT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, full), 0);
    const std::string partial = dir.file("partial.conf");
    WriteAll(partial, "<root><Version>1.1</Version><sec><dec>2.5</dec></sec></root>");
    // Without this reset the elements missing from the partial file, such as "num" and "strs",
    // would keep the values of the full one.
    r->clearValues_rec();
    EXPECT_EQ(OrvexConfigLib::loadXML_knStruct(log, r, partial), 1);
    EXPECT_EQ(As<ParameterSimple>(r, "Version")->getValue(), "1.1");
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "dec")->getValue(), "2.5");
    EXPECT_EQ(As<ParameterSimple>(As<ParameterComplex>(r, "sec"), "text")->getValue(), "");
    EXPECT_EQ(As<ParameterSimple>(r, "num")->getValue(), "");
    EXPECT_TRUE(As<ParameterList>(r, "strs")->getValues().empty());
}

TEST(WriteXml, Refusals) {
    TempDir dir;
    const std::string path = dir.file("keep.conf");
    WriteAll(path, "old");
    Log log;
    EXPECT_EQ(OrvexConfigLib::writeXML(log, nullptr, path), 2);
    ParameterComplex nameless(nullptr, "", {});
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &nameless, path), 2);
    ParameterComplex root(nullptr, "root", {});
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &root, dir.file("no/such/folder/x.conf")), 2);
    // One log collects all three refusals, which fixes both their texts and their order. The last
    // also shows that missing folders are not created.
    EXPECT_EQ(log, (Log{"Root parameter is not initialized", "Root parameter key is empty", "XML is not created"}));
    EXPECT_EQ(ReadAll(path), "old");

    // A child with an empty key is left out, the rest is written.
    new ParameterSimple(&root, "", {}, ParameterSimple::String, {});
    new ParameterSimple(&root, "k", {}, ParameterSimple::String, {});
    log.clear();
    // The result is 1, not 2: the file is written and replaces the old content, but it is not
    // complete, and the log names the parent of the skipped child.
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &root, path), 1);
    EXPECT_EQ(log, Log{"Some child in the node \"->root\" has empty key"});
    EXPECT_EQ(ReadAll(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n <k></k>\n</root>\n");
}

// A write that runs out of room (here: the file size limit) must be reported and must
// leave the old file and no temporary behind.
TEST(WriteXml, WriteErrorKeepsOldFile) {
    TempDir dir;
    const std::string path = dir.file("c.conf");
    WriteAll(path, "old content");
    ParameterComplex root(nullptr, "root", {});
    auto* v = new ParameterSimple(&root, "v", {}, ParameterSimple::String, {});
    // 10000 bytes are well over the limit of 4096 set below, so the write cannot succeed.
    v->setValue(std::string(10000, 'x'));  // less than one write buffer

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit
    // returns an error instead, which the writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process is
    // allowed to raise the soft one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Log log;
    const int r = OrvexConfigLib::writeXML(log, &root, path);
    // Limit and handler are restored before any result is checked, because both apply to the whole
    // process and would otherwise affect later tests and their output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r, 2);
    EXPECT_EQ(log, Log{"XML is not written"});
    EXPECT_EQ(ReadAll(path), "old content");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // The one entry is c.conf itself; a temporary file left behind would make it two.
    EXPECT_EQ(files, 1);
}

// The file is replaced as a whole, keeping its permissions; through a link, the linked
// file is the one replaced.
TEST(WriteXml, ReplacesFileKeepingModeAndLink) {
    TempDir dir;
    const std::string real = dir.file("real.conf");
    const std::string link = dir.file("link.conf");
    WriteAll(real, "old");
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, link);
    ParameterComplex root(nullptr, "root", {});
    Log log;
    EXPECT_EQ(OrvexConfigLib::writeXML(log, &root, link), 0);
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave real.conf with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n");
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);
}

// ------------------------------------------------------------------ update

TEST_F(Fixture, UpdateMergesUserOntoDefault) {
    const std::string def = dir.file("default.conf");
    WriteAll(def, Conf("3"));
    const std::string user = dir.file("user.conf");
    // No "num" (default kept), an out-of-range choice (default kept), an unknown element
    // (dropped), a new text, an empty strs list (replaces the default's).
    WriteAll(user,
             "<root><Version>1.1</Version><choice>3</choice><junk>1</junk><sec><text>mine</text></sec>"
             "<strs/><pw>hunter2</pw></root>");
    Log log;
    // The user file is both input and output, so it must be read completely before it is replaced.
    // The result is 0 even with entries in the log: taking a default is a normal part of an
    // update.
    EXPECT_EQ(OrvexConfigLib::updateXML(log, xsd, def, user, user), 0);
    // Missing nodes come first, in schema order, and refused values after them. The unknown
    // element is dropped without a line.
    EXPECT_EQ(log, (Log{"Node \"->root->num\" not found in XML", "Node \"->root->sec->dec\" not found in XML",
                        "Node \"->root->ints\" not found in XML", "Node \"->root->tles\" not found in XML",
                        "Node \"->root->nosequence\" not found in XML",
                        "Value \"3\" of \"->root->choice\" is not valid; the default \"2\" is taken"}));
    const std::string merged = ReadAll(user);
    EXPECT_NE(merged.find("<Version>1.1</Version>"), std::string::npos);
    EXPECT_NE(merged.find("<num>3</num>"), std::string::npos);
    EXPECT_NE(merged.find("<choice>2</choice>"), std::string::npos);
    EXPECT_NE(merged.find("<text>mine</text>"), std::string::npos);
    EXPECT_NE(merged.find("<dec>1.5</dec>"), std::string::npos);
    EXPECT_NE(merged.find(" <strs/>\n"), std::string::npos);
    EXPECT_NE(merged.find("<Line0>SAT</Line0>"), std::string::npos);
    EXPECT_EQ(merged.find("junk"), std::string::npos);
    log.clear();
    // The merged file must pass the same schema although the user file alone would not, since it
    // lacked elements and had a choice out of range.
    EXPECT_EQ(OrvexConfigLib::validateXML(log, xsd, user), 0);
}

TEST_F(Fixture, UpdateFailuresLeaveOutput) {
    const std::string def = dir.file("default.conf");
    const std::string user = dir.file("user.conf");
    const std::string out = dir.file("out.conf");
    struct Case {
        std::string name;
        std::string def;
        std::string user;
    };
    // A configuration without "choice". Updating from it must fail even though the user file is
    // complete, so gaps in the default are not filled from the user's side.
    std::string lacking = Conf();
    lacking.erase(lacking.find(" <choice>"), std::string(" <choice>2</choice>\n").size());
    const Case cases[] = {
        {"default lacks a parameter", lacking, Conf()},
        {"default invalid", Conf("99"), Conf()},
        {"user root", Conf(), "<Root><num>4</num></Root>"},
        {"user broken", Conf(), "<root>"},
    };
    for (const auto& c : cases) {
        WriteAll(def, c.def);
        WriteAll(user, c.user);
        // Written anew for each case, so a file damaged in one case cannot hide or cause a failure
        // in the next.
        WriteAll(out, "untouched");
        Log log;
        EXPECT_EQ(OrvexConfigLib::updateXML(log, xsd, def, user, out), 2) << c.name;
        EXPECT_EQ(ReadAll(out), "untouched") << c.name;
        EXPECT_FALSE(log.empty()) << c.name;
    }
}

}  // namespace

namespace {

// The two directory macros must expand to string literals, since they are joined to the path by
// placing literals side by side.
const std::string kSaveConfig = ORVEX_BINARY_DIR "/tests/configtool_saveconfig";
const std::string kUserSchema = ORVEX_SOURCE_DIR "/config/schema/schema-userconf.xsd";
const std::string kDefaultConf = ORVEX_SOURCE_DIR "/config/schema/asteroids-default.conf";

// A save of the default configuration over an earlier one in the folder "conf".
struct ConfigSave {
    std::string target, earlier, command;
};

// Puts only the target into the folder "conf". The error output goes to a file beside that folder,
// so it can still be written when "conf" is full and does not appear when the names in "conf" are
// listed.
ConfigSave PrepareSave(const TempDir& dir) {
    std::filesystem::create_directory(dir.file("conf"));
    ConfigSave s;
    s.target = dir.file("conf/series.conf");
    s.earlier = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n <Version>1</Version>\n</root>\n";
    WriteAll(s.target, s.earlier);
    s.command = orvextest::ShellQuote(kSaveConfig) + " " + orvextest::ShellQuote(kUserSchema) + " " +
                orvextest::ShellQuote(kDefaultConf) + " " + orvextest::ShellQuote(s.target) + " 2>" +
                orvextest::ShellQuote(dir.file("stderr.txt"));
    return s;
}

// The saved file is a whole configuration: it validates against the schema.
bool WholeConfiguration(const std::string& path) {
    Log log;
    return OrvexConfigLib::validateXML(log, kUserSchema, path) == 0;
}

}  // namespace

// The editor's save on a full disk fails with "XML is not written" and keeps the earlier
// file; with room it writes a configuration that validates.
TEST(WriteXml, AFullDiskFailsTheSaveAndKeepsTheEarlierFile) {
    // No free space at all, one block of 4096 bytes that is still too little for the
    // configuration, and 1 MiB, which is enough.
    for (const long freeBytes : {0L, 4096L, 1L << 20}) {
        SCOPED_TRACE(std::to_string(freeBytes) + " bytes free");
        TempDir dir;
        const ConfigSave s = PrepareSave(dir);
        const int status = orvextest::RunOnFullDisk(dir.file("conf"), freeBytes, s.command);
        // A status of 250 or more stands for a failure to set up the small file system, not for a
        // result of the save, so the test stops before judging it.
        ASSERT_LT(status, 250) << "no full file system could be made";
        if (freeBytes == 1L << 20) {
            EXPECT_EQ(status, 0) << ReadAll(dir.file("stderr.txt"));
        } else {
            EXPECT_EQ(status, 2);
            EXPECT_NE(ReadAll(dir.file("stderr.txt")).find("XML is not written"), std::string::npos);
        }
        if (status == 0) {
            EXPECT_TRUE(WholeConfiguration(s.target));
        } else {
            EXPECT_EQ(ReadAll(s.target), s.earlier);
        }
        // The empty prefix matches every name, so this shows that neither a failed nor a
        // successful save leaves a temporary file next to the target.
        EXPECT_EQ(orvextest::NamesStartingWith(dir.file("conf"), ""), std::vector<std::string>{"series.conf"});
    }
}

// Killed as it renames the saved file into place, the earlier file stays; a save puts its
// file in place only once it is on the disk, and flushes the folder after.
TEST(WriteXml, AKillBeforeTheRenameKeepsTheEarlierFileAndTheRenameIsFlushed) {
    {
        TempDir dir;
        const ConfigSave s = PrepareSave(dir);
        // With the target given as second argument the traced program is killed at its rename. A
        // process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
        EXPECT_EQ(orvextest::RunTraced(s.command, s.target).status, 128 + SIGKILL);
        EXPECT_EQ(ReadAll(s.target), s.earlier);
    }
    TempDir dir;
    const ConfigSave s = PrepareSave(dir);
    // Without a path to stop at, the save runs to its end, and the recorded run can be examined
    // for the order of flushes and renames.
    const auto run = orvextest::RunTraced(s.command);
    ASSERT_EQ(run.status, 0) << ReadAll(dir.file("stderr.txt"));
    EXPECT_TRUE(WholeConfiguration(s.target));
    // An empty text means that no rename onto the target was found without its flushes.
    EXPECT_EQ(orvextest::UnflushedRenames(run, s.target), "");
}
