// VSX variable-star lists and VSP comparison-star lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../text/CommaLocale.h"
#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/VarStarLists.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Two title lines, the second naming the 13 tab-separated columns of a row. LoadVSX skips both
// without requiring these texts.
const char* kVsxHeader =
    "v2\nN:Int\ttype:Text\tName:Text\tAUID:Text\tRA:Float:deg\tDE:Float:deg\tX:Float:pix\tY:Float:pix\t"
    "Const:Text\tVarType:Text\tPeriod:Text\tMagRange:Text\tDraw:Bool\n";

// The AUID takes the first three characters of the name, blanks included: "SS Cyg" gives
// "000-BCD-SS " with a trailing blank, which has to survive saving and loading. Spare keeps its
// default because the list has no column for it.
TVSX Star(const std::string& name, double ra, double de, double x, double y) {
    TVSX s;
    s.SpectralType = "M5e";
    s.Name = name;
    s.AUID = "000-BCD-" + name.substr(0, 3);
    s.RA2000 = ra;
    s.Declination2000 = de;
    s.X = x;
    s.Y = y;
    s.Constellation = "Cyg";
    s.VariabilityType = "UGSS";
    s.Period = "0.275130";
    s.MagRange = "12.1-8.2";
    return s;
}

}  // namespace

TEST(VsxObjectList, WrittenRowsAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("obj-varstars-vsx.txt");

    // An empty list still writes a file with the two title lines, and this reads back as no stars.
    vu::SaveVSX(path, {});
    EXPECT_EQ(ReadAll(path), kVsxHeader);
    EXPECT_TRUE(vu::LoadVSX(path).empty());

    // Covers a double blank inside a name, negative and very small numbers, and empty texts, which
    // leave two tabs side by side and must not shift the columns after them.
    TVSX odd = Star("V  two", -12.5, -0.000123456, 0, 2047.75);
    odd.Period.clear();
    odd.SpectralType.clear();
    const std::vector<TVSX> stars = {Star("SS Cyg", 123.4567891, 43.5862, 1024.5, 17), odd};
    vu::SaveVSX(path, stars);
    EXPECT_EQ(ReadAll(path), std::string(kVsxHeader) +
                                 "1\tM5e\tSS Cyg\t000-BCD-SS \t123.457\t43.5862\t1024.5\t17\tCyg\tUGSS\t0.275130\t"
                                 "12.1-8.2\t1\n"
                                 "2\t\tV  two\t000-BCD-V  \t-12.5\t-0.000123456\t0\t2047.75\tCyg\tUGSS\t\t12.1-8.2\t1\n");

    const auto back = vu::LoadVSX(path);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        TVSX want = stars[i];
        want.Spare = -1000.0;  // the list's unnamed value
        // 123.4567891 is written as 123.457, a change of about 0.8 arcseconds. The other numbers
        // used here fit in six digits and must come back exactly.
        if (i == 0) want.RA2000 = 123.457;  // six significant digits
        EXPECT_EQ(back[i], want);
    }
}

// A missing file and one with titles only both give an empty list. Blank lines are skipped without
// making an entry, and a row cut short is kept, with its missing numbers at 0 and its missing
// texts empty.
TEST(VsxObjectList, ReaderEdges) {
    TempDir dir;
    const std::string path = dir.file("vsx.txt");
    EXPECT_TRUE(vu::LoadVSX(dir.file("missing.txt")).empty());

    WriteAll(path, "v2\nheader\n");
    EXPECT_TRUE(vu::LoadVSX(path).empty());

    // CR LF lines, a blank line and a row cut short after the AUID.
    WriteAll(path, "v2\r\nheader\r\n1\tA0\tAlpha\tAU1\t10.5\t-5.25\t3\t4\tOri\tEA\t2.5\t9-10\t1\r\n\r\n2\tB1\tBeta\tAU2\r\n");
    const auto got = vu::LoadVSX(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Name, "Alpha");
    EXPECT_EQ(got[0].RA2000, 10.5);
    EXPECT_EQ(got[0].Declination2000, -5.25);
    EXPECT_EQ(got[0].MagRange, "9-10");
    EXPECT_EQ(got[1].Name, "Beta");
    EXPECT_EQ(got[1].AUID, "AU2");
    EXPECT_EQ(got[1].RA2000, 0);
    EXPECT_EQ(got[1].Constellation, "");
    EXPECT_EQ(got[1].Spare, -1000.0);
}

// Saving into a missing folder throws code 7, whereas loading a missing list above is no error.
TEST(VsxObjectList, UnwritableListIsReported) {
    TempDir dir;
    try {
        vu::SaveVSX(dir.file("none/obj.txt"), {Star("SS Cyg", 1, 2, 3, 4)});
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
    }
}

// lListVSX works on the caller's list: it resizes it to the number of lines after the single title
// line and overwrites only the fields a line holds. Entries are matched by position and not by
// name, so a kept value belongs to whatever star stood at that index before.
TEST(VsxPlainList, FillsTheCallersListInPlace) {
    TempDir dir;
    const std::string path = dir.file("vsx-plain.txt");
    // The values differ by index, so the checks below show which old entry each kept value comes
    // from: 100 from the first and 201 from the second.
    std::vector<TVSX> list(5);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].X = 100.0 + double(i);
        list[i].Y = 200.0 + double(i);
        list[i].Period = "old";
    }

    // Missing file: unchanged.
    vu::lListVSX(dir.file("missing.txt"), list);
    ASSERT_EQ(list.size(), 5u);

    WriteAll(path,
             "RA\tDE\ttype\tName\tAUID\tConst\tVarType\tPeriod\tMagRange\n"
             "310.5\t43.25\tK5V\tSS Cyg\t000-BCP-306\tCyg\tUGSS+E\t0.27513\t7.7-12.4\n"
             "1.5\t-2.5\tG\tShort\n");
    vu::lListVSX(path, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].RA2000, 310.5);
    EXPECT_EQ(list[0].Declination2000, 43.25);
    EXPECT_EQ(list[0].SpectralType, "K5V");
    EXPECT_EQ(list[0].Name, "SS Cyg");
    EXPECT_EQ(list[0].AUID, "000-BCP-306");
    EXPECT_EQ(list[0].Constellation, "Cyg");
    EXPECT_EQ(list[0].VariabilityType, "UGSS+E");
    EXPECT_EQ(list[0].Period, "0.27513");
    EXPECT_EQ(list[0].MagRange, "7.7-12.4");
    // Positions are not in this list: the old ones stay.
    EXPECT_EQ(list[0].X, 100);
    EXPECT_EQ(list[1].Y, 201);
    // A line of four fields leaves the rest of its entry as it was.
    EXPECT_EQ(list[1].Name, "Short");
    EXPECT_EQ(list[1].Period, "old");
    EXPECT_EQ(list[1].AUID, "");

    // More lines than entries: new ones are added with defaults.
    WriteAll(path, "title\n1\t2\n3\t4\n5\t6\n");
    vu::lListVSX(path, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].RA2000, 5);
    EXPECT_EQ(list[2].X, 0);

    // An empty file clears the list, while a missing one leaves it as it was.
    WriteAll(path, "");
    vu::lListVSX(path, list);
    EXPECT_TRUE(list.empty());
}

TEST(ComparisonStarLists, PlainListAndVspList) {
    TempDir dir;
    const std::string plain = dir.file("seqcharts.txt");
    WriteAll(plain,
             "title line\n"
             "310.25\t43.5\t1\t000-BBC-001\t105\t11.1\t10.2\t10.5\t0.75\t10.1\t9.8\t9.1\t8.9\t8.8\t7.5\tfrom chart\n");
    std::vector<TSeqcharts> seq(1);
    // The value 42 shows that lListSeqcharts fills an existing entry rather than replacing it by a
    // fresh one.
    seq[0].P = 42;
    vu::lListSeqcharts(plain, seq);
    ASSERT_EQ(seq.size(), 1u);
    TSeqcharts want;
    want.Ra = 310.25;
    want.De = 43.5;
    want.Sequence = "1";
    want.AUID = "000-BBC-001";
    want.Label = "105";
    want.U = 11.1;
    want.B = 10.2;
    want.V = 10.5;
    want.BV = 0.75;
    want.Rc = 10.1;
    want.Ic = 9.8;
    want.J = 9.1;
    want.H = 8.9;
    want.K = 8.8;
    want.Z = 7.5;
    want.Comments = "from chart";
    want.P = 42;  // not in this list
    EXPECT_EQ(seq[0], want);

    // lVSP returns a new list and skips two title lines, where the plain list has one. Columns do
    // not follow the numbers in the member names: the fourth field goes to Col1 and the fifth to
    // Col5.
    const std::string vsp = dir.file("obj-aavso-vsp.txt");
    EXPECT_TRUE(vu::lVSP(vsp).empty());
    WriteAll(vsp,
             "first title\nsecond title\n"
             "1\tSEQ1\t000-BBC-002\t310.5\t-43.75\t107\tNan\t10.25\t10.5\t0.25\tNan\t9.5\t9\t8.5\t8\t7\t6\tcomment\n"
             "2\tSEQ2\t000-BBC-003\t1\t2\t99\n");
    const auto got = vu::lVSP(vsp);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Col2, "SEQ1");
    EXPECT_EQ(got[0].Col3, "000-BBC-002");
    EXPECT_EQ(got[0].Col1, 310.5);
    EXPECT_EQ(got[0].Col5, -43.75);
    EXPECT_EQ(got[0].Col6, "107");
    // The eleven fields after the label, in file order. "Nan" is stored as 0, the same as a value
    // missing from a short row, so 0 here does not show which of the two it was.
    const double mags[11] = {0, 10.25, 10.5, 0.25, 0, 9.5, 9, 8.5, 8, 7, 6};
    for (int m = 0; m < 11; ++m) EXPECT_EQ(got[0].Values[m], mags[m]) << m;
    EXPECT_EQ(got[0].Extra, "comment");
    // A short row fills what it has.
    EXPECT_EQ(got[1].Col6, "99");
    EXPECT_EQ(got[1].Values[0], 0);
    EXPECT_EQ(got[1].Extra, "");
}

// With a decimal comma in force, locale-dependent functions would print 310.25 as "310,25" and
// stop reading "310.25" at the point, giving 310. Saving and both loaders are run under that
// locale.
TEST(VsxObjectList, NumbersIgnoreTheProcessLocale) {
    TempDir dir;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(dir.str())) << orvextest::kNoCommaLocale;
    const std::string path = dir.file("vsx.txt");
    vu::SaveVSX(path, {Star("SS Cyg", 310.25, -43.5, 1.5, 2.25)});
    const auto back = vu::LoadVSX(path);
    std::vector<TSeqcharts> seq;
    WriteAll(dir.file("seq.txt"), "t\n1.25\t-2.5\n");
    vu::lListSeqcharts(dir.file("seq.txt"), seq);
    // The locale is restored before the checks because a failing ASSERT leaves the test at once
    // and would hand the comma locale on to later tests.
    orvextest::RestoreCLocale();
    EXPECT_NE(ReadAll(path).find("\t310.25\t-43.5\t1.5\t2.25\t"), std::string::npos);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].RA2000, 310.25);
    EXPECT_EQ(back[0].X, 1.5);
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].Ra, 1.25);
    EXPECT_EQ(seq[0].De, -2.5);
}
