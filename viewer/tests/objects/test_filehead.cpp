// The typed header of the list files and the row reader and writer: items, types, units,
// the header's messages, the cells of a line, line ends, and the file written beside the
// old one and renamed into place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "uKezObjFile.h"
#include "uKezStrConvert.h"
#include "uKezTools.h"

namespace fs = std::filesystem;

namespace {

using Cells = std::vector<std::string>;

// The message of the EKezObjException that body raises ("" when it raises none).
template <class F>
std::string Failure(F body) {
    // Another exception type passes through and fails the test, so a wrong class is not mistaken
    // for a wrong message.
    try {
        body();
    } catch (const EKezObjException& e) {
        return e.what();
    }
    return "";
}

// The error is compared as whole text, so the quoted field and its index count too. FieldIndex is
// zero-based: the bad RA after a good N:Int is reported as 1.
struct HeadCase {
    const char* name;
    Cells items;
    std::string error;  // empty: the header builds
};

// Blanks are not trimmed, so where a stray blank stands decides the message: in front it spoils
// the name, behind it spoils the type word. The name is checked before the type, which is why an
// item without a colon is reported as an empty name.
TEST(FileHead, BuildsOrRefusesWithTheMessages) {
    const HeadCase cases[] = {
        {"one bool", {"Draw:Bool"}, ""},
        {"units with colons", {"RA:Float:deg:J2000"}, ""},
        {"a name may start with a digit", {"1st:Int"}, ""},
        {"underscore and long names", {"m_m:Float", std::string(300, 'x') + ":Text"}, ""},
        {"no items", {}, "TKezFileHead.Buid: an empty header"},
        {"type words are case-sensitive", {"ra:float"}, "TKezFileHead.Buid: an unknown type, Field = <ra:float>, FieldIndex = 0"},
        {"no colon", {"N:Int", "RA"}, "TKezFileHead.Buid: an empty name, Field = <RA>, FieldIndex = 1"},
        {"nothing before the colon", {":Int"}, "TKezFileHead.Buid: an empty name, Field = <:Int>, FieldIndex = 0"},
        {"a leading blank fails on the name",
         {" RA:Float"},
         "TKezFileHead.Buid: invalid characters in the name, Field = < RA:Float>, FieldIndex = 0"},
        {"a trailing blank fails on the type",
         {"N:Int", "DE:Float", "RA:Float "},
         "TKezFileHead.Buid: an unknown type, Field = <RA:Float >, FieldIndex = 2"},
        {"a hyphen", {"R-A:Float"}, "TKezFileHead.Buid: invalid characters in the name, Field = <R-A:Float>, FieldIndex = 0"},
        {"a letter above 127",
         {"N\xc3\xa4me:Text"},
         "TKezFileHead.Buid: invalid characters in the name, Field = <N\xc3\xa4me:Text>, FieldIndex = 0"},
        {"no type word", {"N:"}, "TKezFileHead.Buid: an unknown type, Field = <N:>, FieldIndex = 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKezFileHead head;
        // The header starts with one field, so a refused build that kept its old contents would
        // show a FieldCount of 1 instead of 0.
        head.Buid({"Old:Int"});
        EXPECT_EQ(Failure([&] { head.Buid(c.items); }), c.error);
        // A failed build always leaves the header empty.
        EXPECT_EQ(head.FieldCount(), c.error.empty() ? static_cast<int>(c.items.size()) : 0);
        // A header that built must return its items letter for letter, units and their inner
        // colons included.
        if (c.error.empty()) {
            EXPECT_EQ(head.HeadToList(), c.items);
        }
    }
}

// The first colon ends the name and the second ends the type word. What follows is units as one
// piece, so RA:Float:deg:J2000 has the units deg:J2000.
TEST(FileHead, FieldsOfTheItems) {
    TKezFileHead head;
    head.Buid({"Draw:Bool", "RA:Float:deg:J2000", "QVTName:Text", "N:Int", "c:Char", "date:Date", "time:Time"});
    const TField draw = head.GetField(0);
    EXPECT_EQ(draw.Name, "Draw");
    EXPECT_EQ(draw.TxtType, txtBool);
    EXPECT_EQ(draw.Units, "");
    // The database column name is the field name with F in front, and a Bool is stored as an
    // integer.
    EXPECT_EQ(draw.DbName, "FDraw");
    EXPECT_EQ(draw.SqlType, sqlInteger);
    EXPECT_EQ(head.GetField(1).Units, "deg:J2000");
    // The rows follow the items given to Buid above and are matched by position. A new item needs
    // its row at the same place, as the loop runs to FieldCount and would otherwise read past this
    // array.
    const std::pair<TTxtType, const char*> types[] = {{txtBool, "Integer"}, {txtFloat, "Real"}, {txtText, "Text"},
                                                      {txtInt, "Integer"},  {txtChar, "Text"},  {txtDate, "Real"},
                                                      {txtTime, "Real"}};
    for (int i = 0; i < head.FieldCount(); ++i) {
        SCOPED_TRACE(head.GetField(i).Name);
        EXPECT_EQ(head.GetField(i).TxtType, types[i].first);
        EXPECT_STREQ(SqlTypeWord(head.GetField(i).SqlType), types[i].second);
    }
    EXPECT_EQ(head.HeadToList()[1], "RA:Float:deg:J2000");
}

// Two fields may share a name. IndexOf gives the first, so N is 0 and the second N, of type Text,
// is reached through its index 2. The search is case-sensitive and gives -1 when nothing matches.
TEST(FileHead, DuplicatesIndexAndFieldAccess) {
    TKezFileHead head;
    head.Buid({"N:Int", "RA:Float", "N:Text"});
    EXPECT_EQ(head.FieldCount(), 3);
    EXPECT_EQ(head.IndexOf("N"), 0);
    EXPECT_EQ(head.IndexOf("RA"), 1);
    EXPECT_EQ(head.IndexOf("ra"), -1);
    EXPECT_EQ(head.IndexOf("X"), -1);
    EXPECT_EQ(head.GetField(2).TxtType, txtText);
    // These are the two values just outside the valid range 0 to 2.
    for (int bad : {-1, 3}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Failure([&] { head.GetField(bad); }),
                  "TKezFileHead.GetField: invalid index, FieldCount = 3, FieldIndex = " + std::to_string(bad));
    }
    head.Clear();
    EXPECT_EQ(head.FieldCount(), 0);
}

// Test asks whether the wanted fields are present. Their order does not matter, extra fields in
// the header are accepted, and an empty request passes.
TEST(FileHead, TestComparesNameAndTypeNotUnits) {
    TKezFileHead withUnits;
    withUnits.Buid({"N:Int", "RA:Float:deg"});
    EXPECT_EQ(Failure([&] { withUnits.Test({"RA:Float", "N:Int"}); }), "");
    EXPECT_EQ(Failure([&] { withUnits.Test({}); }), "");
    TKezFileHead asText;
    asText.Buid({"N:Int", "RA:Text"});
    // The message names the first item that fails: N:Int is found, RA exists but as Text, and DE
    // is not reported.
    EXPECT_EQ(Failure([&] { asText.Test({"N:Int", "RA:Float", "DE:Float"}); }),
              "TKezFileHead.Test: field <RA:Float> not found or is not the correct type");
    // Units are ignored on the header's side only. A requested item that carries units does not
    // match, even though N:Int is there.
    EXPECT_EQ(Failure([&] { asText.Test({"N:Int:deg"}); }),
              "TKezFileHead.Test: field <N:Int:deg> not found or is not the correct type");
    // Unlike a failed Buid, a failed Test leaves the fields in place.
    EXPECT_EQ(asText.FieldCount(), 2);
}

// An item holding the delimiter or a quote is wrapped in quotes and its inner quotes are doubled.
// The one-line text must survive both directions, so the successful rows compare the items and
// then the text written from them.
TEST(FileHead, TextFormReadsBackWhatItWrites) {
    struct Case {
        const char* name;
        std::string text;
        Cells items;
        std::string error;
    };
    const Case cases[] = {
        {"plain", "N:Int\tRA:Float:deg", {"N:Int", "RA:Float:deg"}, ""},
        {"units holding the delimiter", "\"A:Text:x\ty\"\tB:Int", {"A:Text:x\ty", "B:Int"}, ""},
        {"units holding a quote", "\"A:Text:say \"\"hi\"\"\"", {"A:Text:say \"hi\""}, ""},
        {"blanks belong to the items", "N:Int\t RA:Float", {},
         "TKezFileHead.Buid: invalid characters in the name, Field = < RA:Float>, FieldIndex = 1"},
        {"empty text", "", {}, "TKezFileHead.Buid: an empty header"},
        {"delimiter at the end", "N:Int\t", {}, "TKezFileHead.Buid: an empty name, Field = <>, FieldIndex = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKezFileHead head;
        EXPECT_EQ(Failure([&] { head.BuidText(c.text, '\t'); }), c.error);
        // A refused text leaves no items to compare or write back.
        if (!c.error.empty()) continue;
        EXPECT_EQ(head.HeadToList(), c.items);
        EXPECT_EQ(head.HeadToText('\t'), c.text);
    }
}

// The second argument is the number of cells the header asks for, -1 when there is none. Empty
// cells at the end are dropped unless they bring the row up to that number: a line of a and two
// TABs gives one cell at -1 but three at 3. Empty cells at the start or in the middle are kept.
TEST(Rows, CellsOfALine) {
    struct Case {
        const char* line;
        int needed;
        Cells cells;
    };
    const Case cases[] = {
        {"a\tb\t", -1, {"a", "b"}},
        {"a\tb", -1, {"a", "b"}},
        {"a\t\tb", -1, {"a", "", "b"}},
        {"\ta", -1, {"", "a"}},
        {"", -1, {}},
        {"---", -1, {"---"}},
        {"a\t\t", -1, {"a"}},
        // A row written with empty last cells comes back whole when the header needs them.
        {"a\tb\t", 3, {"a", "b", ""}},
        {"a\t\t", 3, {"a", "", ""}},
        {"a\t", 2, {"a", ""}},
        // Otherwise the rule above holds: a trailing TAB is a line end of the writer...
        {"a\tb\t", 2, {"a", "b"}},
        // ...and a line short of cells stays short, for the list to refuse.
        {"a\tb", 3, {"a", "b"}},
        {"a\t", 3, {"a"}},
        {"", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("<") + c.line + "> needing " + std::to_string(c.needed));
        EXPECT_EQ(SplitRow(c.line, c.needed), c.cells);
    }
}

TEST(Rows, LineEndsAndALastLineWithoutOne) {
    orvextest::TempDir dir;
    const std::string path = dir.file("list.txt");
    // The text mixes LF, CR LF and CR CR LF, has an empty line in the middle and ends without a
    // line end. The CRs must not stick to the last cell, and the bytes above 127 must pass
    // unchanged.
    orvextest::WriteAll(path, "v2\nN:Int\tm:Float\r\n1\t2.5\r\r\n---\n\xce\xa9\tx\t\n2\t3");
    TKezTextFile file(path, tfmRead);
    const std::vector<Cells> expected = {{"v2"}, {"N:Int", "m:Float"}, {"1", "2.5"}, {}, {"---"},
                                         {"\xce\xa9", "x"}, {"2", "3"}};
    Cells cells;
    for (const Cells& e : expected) {
        // An empty line returns true with no cells, so callers must tell the end of the file by
        // the result and not by empty cells.
        ASSERT_TRUE(file.ReadRow(cells));
        EXPECT_EQ(cells, e);
    }
    // At the end the cells of the previous row are cleared, and asking again gives the same
    // answer.
    EXPECT_FALSE(file.ReadRow(cells));
    EXPECT_TRUE(cells.empty());
    EXPECT_FALSE(file.ReadRow(cells));
}

TEST(Rows, ARowWithAnEmptyLastCellSurvivesWritingAndReading) {
    orvextest::TempDir dir;
    const std::string path = dir.file("list.txt");
    TKezFileHead head;
    head.Buid({"N:Int", "QVTName:Text", "MPCChecker:Text"});
    const std::vector<Cells> rows = {{"1", "2019 AB", ""}, {"2", "", ""}, {"3", "C", "K19A00B"}};
    {
        // The block closes the writer before the file is read back.
        TKezTextFile out(path, tfmWrite);
        out.WriteLine("v2");
        out.WriteRow(head.HeadToList());
        for (const Cells& r : rows) out.WriteRow(r);
        // A row without cells becomes an empty line, the last one in the text compared below.
        out.WriteRow({});
        out.Finish();
    }
    EXPECT_EQ(orvextest::ReadAll(path), "v2\nN:Int\tQVTName:Text\tMPCChecker:Text\n1\t2019 AB\t\n2\t\t\n3\tC\tK19A00B\n\n");
    TKezTextFile in(path, tfmRead);
    Cells cells;
    // The first read takes the version line and the second the header line, whose cells then build
    // the header used for the count.
    ASSERT_TRUE(in.ReadRow(cells));
    ASSERT_TRUE(in.ReadRow(cells));
    TKezFileHead back;
    back.Buid(cells);
    for (const Cells& r : rows) {
        // Without the count the row of 2 and two empty cells would come back as one cell, because
        // its line ends in two TABs.
        ASSERT_TRUE(in.ReadRow(cells, back.FieldCount()));
        EXPECT_EQ(cells, r);
    }
}

TEST(TextFile, AWriteReplacesTheOldFileOnlyWhenComplete) {
    orvextest::TempDir dir;
    const std::string path = dir.file("obj-asteroids-qvt.txt");
    orvextest::WriteAll(path, "old\n");
    // The mode 0640 is set so that the check after the second write can tell whether the
    // replacement took over the old file's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        // This writer leaves its block without Finish, which must discard the new text and its
        // temporary file.
        TKezTextFile out(path, tfmWrite);
        out.WriteLine("new");
        // Until it is finished the old file stays as it was.
        EXPECT_EQ(orvextest::ReadAll(path), "old\n");
    }
    EXPECT_EQ(orvextest::ReadAll(path), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a temporary file stayed";
    {
        TKezTextFile out(path, tfmWrite);
        out.WriteRow({"a", "b"});
        out.Finish();
    }
    EXPECT_EQ(orvextest::ReadAll(path), "a\tb\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TextFile, FileErrorsReachTheCaller) {
    orvextest::TempDir dir;
    // Both failures come from the constructor, before a line is read or written, and the two modes
    // raise different classes.
    EXPECT_THROW(TKezTextFile(dir.file("missing.txt"), tfmRead), EFOpenError);
    EXPECT_THROW(TKezTextFile(dir.file("no/folder.txt"), tfmWrite), EFCreateError);
    // A folder standing at the path: the new file cannot be put in its place.
    fs::create_directories(dir.file("list.txt/inside"));
    // The constructor succeeds here because the folder that holds the path exists. The failure
    // shows only in Finish, so a writer has to be ready for an exception there too.
    TKezTextFile out(dir.file("list.txt"), tfmWrite);
    out.WriteLine("x");
    EXPECT_THROW(out.Finish(), EFCreateError);
    // The failed replacement must leave the folder and its contents alone.
    EXPECT_TRUE(fs::is_directory(dir.file("list.txt/inside")));
}

}  // namespace
