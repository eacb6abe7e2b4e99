// The parameter tree: value checks, list rules, visibility and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Parameter.h"

namespace {

using F = ParameterSimple::Fasets;
using T = ParameterSimple::SimpleType;

// Both ends belong to the range: with Bounds(1, 10) the table below accepts 1 and 10 and refuses 0
// and 11. For a list the same pair limits the number of items as well as each numeric item.
F Bounds(double lo, double hi) {
    F f;
    f.type = ParameterSimple::Bounds;
    f.minInclusive = lo;
    f.maxInclusive = hi;
    return f;
}

// The list may hold the empty string as a member; that is how an empty value gets accepted under
// an enumeration.
F Enum(std::vector<std::string> e) {
    F f;
    f.type = ParameterSimple::Enumeration;
    f.enumeration = std::move(e);
    return f;
}

// An empty service list leaves the node open to whichever service asks, while visible = false
// hides it even then.
Parameter::VisualParams Services(std::vector<std::string> s, bool visible = true) {
    Parameter::VisualParams vp;
    vp.services = std::move(s);
    vp.isvisible = visible;
    return vp;
}

TEST(ParameterCheck, ValueTable) {
    struct Case {
        std::string value;
        F fasets;
        T type;
        bool accepted;
    };
    // With default fasets a number still has limits: the integer 9999999 passes and 10000000 does
    // not, and a decimal may go up to at least 9999999.9. Empty text is accepted under Bounds(1,
    // 10) although "0" is refused there, so it must not be converted to 0 and then compared. Under
    // an enumeration empty text gets no such pass and has to be a member.
    const Case cases[] = {
        {"9999999", F{}, ParameterSimple::Integer, true},
        {"-9999999", F{}, ParameterSimple::Integer, true},
        {"10000000", F{}, ParameterSimple::Integer, false},
        {"-10000000", F{}, ParameterSimple::Integer, false},
        {"9999999.9", F{}, ParameterSimple::Decimal, true},
        {"10000000", F{}, ParameterSimple::Decimal, false},
        {"1", Bounds(1, 10), ParameterSimple::Integer, true},
        {"10", Bounds(1, 10), ParameterSimple::Integer, true},
        {"0", Bounds(1, 10), ParameterSimple::Integer, false},
        {"11", Bounds(1, 10), ParameterSimple::Integer, false},
        {"", Bounds(1, 10), ParameterSimple::Integer, true},
        {"abc", Bounds(1, 10), ParameterSimple::Integer, false},  // reads as 0
        {"5abc", Bounds(1, 10), ParameterSimple::Integer, true},  // leading number
        // A number beyond 32 bits must not wrap round into the range.
        {"4294967297", Bounds(1, 10), ParameterSimple::Integer, false},
        {"1.5", Bounds(1, 1.5), ParameterSimple::Decimal, true},
        {"1.6", Bounds(1, 1.5), ParameterSimple::Decimal, false},
        {"nan", F{}, ParameterSimple::Decimal, false},
        {"inf", F{}, ParameterSimple::Decimal, false},
        {"yes", Enum({"yes", "no"}), ParameterSimple::Integer, true},
        {"Yes", Enum({"yes", "no"}), ParameterSimple::String, false},
        {"", Enum({"yes", "no"}), ParameterSimple::String, false},
        {"", Enum({"a", ""}), ParameterSimple::String, true},
        {"99999999999", F{}, ParameterSimple::String, true},  // only numbers are checked
        {"zzz", Bounds(1, 2), ParameterSimple::Boolean, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterSimple::checkValue(c.value, c.fasets, c.type), c.accepted)
            << "value '" << c.value << "' type " << c.type;
}

// The facet type picks the rule. 500 lies outside 1 to 2 but is a member, so it passes; 1 lies
// inside the bounds but is no member, so it fails, even for an Integer.
TEST(ParameterCheck, EnumerationIgnoresBoundsAndType) {
    F f = Enum({"500"});
    f.minInclusive = 1;
    f.maxInclusive = 2;
    EXPECT_TRUE(ParameterSimple::checkValue("500", f, ParameterSimple::Integer));
    EXPECT_FALSE(ParameterSimple::checkValue("1", f, ParameterSimple::Integer));
}

TEST(ParameterCheck, HugeBoundsDoNotOverflow) {
    // Bounds beyond 32 bits saturate rather than wrap.
    EXPECT_TRUE(ParameterSimple::checkValue("5", Bounds(-1e12, 1e12), ParameterSimple::Integer));
    // Held at the 32-bit maximum, the lower bound is still far above 5, so the value stays out of
    // range.
    EXPECT_FALSE(ParameterSimple::checkValue("5", Bounds(1e12, 2e12), ParameterSimple::Integer));
}

// Conversion skips leading blanks, reads as much of the text as forms a number and drops the rest;
// text without a leading number gives 0 and no error.
TEST(ParameterConvert, TextToValues) {
    EXPECT_EQ(ParameterSimple::value2int("  -42xyz"), -42);
    EXPECT_EQ(ParameterSimple::value2int("abc"), 0);
    EXPECT_EQ(ParameterSimple::value2int("+7"), 7);
    // The exponent is part of the number: 2.5e1 is read as 25 and "rest" is dropped.
    EXPECT_DOUBLE_EQ(ParameterSimple::value2double(" 2.5e1rest"), 25.0);
    EXPECT_DOUBLE_EQ(ParameterSimple::value2double("x"), 0.0);
    struct B {
        const char* text;
        bool value;
    };
    // True is the exact lower-case word "true" or a number other than 0, so "-3" counts as true
    // while "True" and "yes" do not.
    for (const B& b : {B{"true", true}, B{"1", true}, B{"-3", true}, B{"True", false}, B{"false", false},
                       B{"", false}, B{"yes", false}, B{"TRUE", false}, B{"0", false}})
        EXPECT_EQ(ParameterSimple::value2bool(b.text), b.value) << b.text;
}

TEST(ParameterSimpleValue, RefusedValueKeepsOld) {
    ParameterComplex root(nullptr, "root", {});
    // The constructor hangs the node into its parent, which then owns it. The tests therefore
    // create children with new and never delete them; they go when the root on the stack is
    // destroyed.
    auto* p = new ParameterSimple(&root, "n", {}, ParameterSimple::Integer, Bounds(1, 10));
    // A new node starts out empty even where the bounds demand 1 to 10.
    EXPECT_EQ(p->getValue(), "");
    EXPECT_TRUE(p->setValue("5"));
    EXPECT_FALSE(p->setValue("11"));
    EXPECT_EQ(p->getValue(), "5");
    EXPECT_EQ(p->getGlobalType(), Parameter::Simple);
    // The level counts the steps down from the root: 1 for its child, 2 for a grandchild.
    EXPECT_EQ(p->getLevel(), 1u);
    EXPECT_EQ(p->getParantPtr(), &root);
}

TEST(ParameterListValues, CountsAndItems) {
    ParameterComplex root(nullptr, "root", {});
    // Bounds(1, 3) works twice here: the list needs one to three items, and each item must itself
    // be 1 to 3. That is why the empty list is refused.
    auto* needsOne = new ParameterList(&root, "a", "item", {}, ParameterSimple::Integer, Bounds(1, 3));
    EXPECT_EQ(needsOne->getGlobalType(), Parameter::List);
    EXPECT_EQ(needsOne->getListKey(), "item");
    EXPECT_FALSE(needsOne->setValues({}));
    EXPECT_TRUE(needsOne->setValues({"2", "3"}));
    EXPECT_EQ(needsOne->getValue(), "2");
    // Too many items, or an item out of range: refused, old values kept.
    EXPECT_FALSE(needsOne->setValues({"1", "1", "1", "1"}));
    // The first item is fine and the second is not, so all items have to be checked before the
    // stored list is touched.
    EXPECT_FALSE(needsOne->setValues({"1", "0"}));
    EXPECT_EQ(needsOne->getValues(), (std::vector<std::string>{"2", "3"}));

    // A minimum of 0 is what allows this list to be emptied again.
    auto* open = new ParameterList(&root, "b", "s", {}, ParameterSimple::String, Bounds(0, 9999999.9));
    EXPECT_TRUE(open->setValues({"x"}));
    EXPECT_TRUE(open->setValues({}));
    EXPECT_EQ(open->getValue(), "");
    EXPECT_TRUE(open->getValues().empty());

    // Two items are stored, so a third still fits the maximum of three; it goes to the end.
    EXPECT_TRUE(needsOne->addValue("1"));
    EXPECT_FALSE(needsOne->addValue("9"));
    EXPECT_EQ(needsOne->getValues(), (std::vector<std::string>{"2", "3", "1"}));
    // Positions count from 0, so 3 is one past the last of three items and nothing is removed.
    EXPECT_FALSE(needsOne->removeValue(3));
    EXPECT_TRUE(needsOne->removeValue(0));
    EXPECT_EQ(needsOne->getValues(), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(needsOne->getValue(), "2");  // only setValues moves the first value
}

TEST(ParameterListTLE, StoresRecordsAsGiven) {
    ParameterComplex root(nullptr, "root", {});
    auto* t = new ParameterListTLEs(&root, "TLEs", "TLE", {});
    EXPECT_EQ(t->getGlobalType(), Parameter::ListTLEs);
    EXPECT_EQ(t->getSimpleType(), ParameterSimple::TLE);
    // The lines are not checked for TLE form, and even a record of three empty texts is kept and
    // counted.
    t->setTLE({"ISS", "1 x", "2 y"});
    t->setTLE({"", "", ""});
    // An assertion that stops the test, because the next line indexes into the list.
    ASSERT_EQ(t->getTLEs().size(), 2u);
    EXPECT_EQ(t->getTLEs()[0].line1, "1 x");
    t->setTLEs({});
    EXPECT_TRUE(t->getTLEs().empty());
    EXPECT_EQ(t->getValue(), "");
}

TEST(ParameterVisibility, ServicesAndSections) {
    ParameterComplex root(nullptr, "root", {});
    auto* hidden = new ParameterSimple(&root, "h", Services({}, false), ParameterSimple::String, {});
    auto* all = new ParameterSimple(&root, "all", Services({}), ParameterSimple::String, {});
    auto* ab = new ParameterSimple(&root, "ab", Services({"a", "b"}), ParameterSimple::String, {});
    EXPECT_FALSE(hidden->isVisible("a"));
    EXPECT_TRUE(all->isVisible(""));
    EXPECT_TRUE(ab->isVisible("a"));
    // Service names are compared exactly, letter case included.
    EXPECT_FALSE(ab->isVisible("A"));
    EXPECT_FALSE(ab->isVisible(""));

    auto* section = new ParameterComplex(&root, "s", {});
    new ParameterSimple(section, "x", Services({"a"}), ParameterSimple::String, {});
    auto* empty = new ParameterComplex(section, "e", {});
    // A section without any leaf below it is hidden, whatever its own settings allow.
    EXPECT_FALSE(empty->isVisible_rec("a"));
    EXPECT_TRUE(section->isVisible_rec("a"));
    EXPECT_FALSE(section->isVisible_rec("b"));  // its one leaf is hidden for b

    // This section has no leaf of its own, only one two levels down, so the search has to go
    // deeper than the direct children.
    auto* deep = new ParameterComplex(&root, "d", {});
    auto* inner = new ParameterComplex(deep, "i", {});
    new ParameterSimple(inner, "y", {}, ParameterSimple::String, {});
    EXPECT_TRUE(deep->isVisible_rec("any"));
}

TEST(ParameterTree, ChildRegistration) {
    ParameterComplex root(nullptr, "root", {});
    auto* a = new ParameterComplex(&root, "a", {});
    EXPECT_EQ(root.getChildrenPtrs().size(), 1u);
    EXPECT_FALSE(root.addChildPtr(a));  // already there
    EXPECT_FALSE(root.addChildPtr(nullptr));
    // Without a parent this node is on the root's own level, so it cannot become its child. It
    // also lives on the stack, and a root that took it would delete it.
    ParameterComplex sameLevel(nullptr, "other", {});
    EXPECT_FALSE(root.addChildPtr(&sameLevel));
    EXPECT_EQ(root.getChildrenPtrs().size(), 1u);
    auto* b = new ParameterSimple(a, "b", {}, ParameterSimple::String, {});
    EXPECT_EQ(b->getLevel(), 2u);
}

// Counts destructions so that the root's ownership can be seen.
int g_destroyed = 0;
struct Counted : ParameterSimple {
    Counted(ParameterComplex* p, const std::string& k) : ParameterSimple(p, k, {}, String, {}) {}
    // The override compiles only while the base destructor is virtual, which deleting through
    // Parameter* depends on.
    ~Counted() override { ++g_destroyed; }
};
struct CountedSection : ParameterComplex {
    CountedSection(ParameterComplex* p, const std::string& k) : ParameterComplex(p, k, {}) {}
    ~CountedSection() override { ++g_destroyed; }
};

TEST(ParameterTree, RootDestroysEveryNodeOnce) {
    // The counter is global, so a repeated run in the same process would otherwise start from the
    // old count.
    g_destroyed = 0;
    Parameter* root = new CountedSection(nullptr, "root");
    auto* s1 = new CountedSection(static_cast<ParameterComplex*>(root), "s1");
    new Counted(s1, "a");
    new Counted(s1, "b");
    new Counted(static_cast<ParameterComplex*>(root), "c");
    delete root;  // through the base pointer
    // Two sections and three leaves make 5. A lower count means a node was leaked, a higher one
    // that a node was destroyed twice.
    EXPECT_EQ(g_destroyed, 5);
}

}  // namespace
