/*
 * Checks the readers and writers of plate constants, of ASTAP solver results and of the parameter
 * and result files of the external models. Most tests write a small file into a temporary folder,
 * run one function and compare the text or record exactly, so column order, rounding and line
 * endings are all pinned. Failure is covered in its different forms: a plate reader returns a
 * default record, the ASTAP reader returns 0 and leaves the header alone, result readers leave
 * their lists as they were, and some writers throw a code. The small builders in the unnamed
 * namespaces supply the plates, fixed columns and headers the tests share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ThrownCode.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/PlateFiles.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/sky/SkyPlate.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::ThrownCode;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Sets just the centre and the two constant lists. The other fields keep their defaults, which the
// round trip below relies on when it expects CRPIX and NAXIS to be zero.
TPlateRec Plate(double ra, double de, std::vector<double> co1, std::vector<double> co2) {
    TPlateRec p;
    p.RA = ra;
    p.DE = de;
    p.CO1 = std::move(co1);
    p.CO2 = std::move(co2);
    return p;
}

// The constant right-aligned in the 50 characters of its fixed column.
std::string Column(const std::string& number) { return std::string(50 - number.size(), ' ') + number; }

// The last line gets its line feed too, so a file built here never ends in the middle of a line.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A plate the plate models refuse: no constants, nothing else read either.
void ExpectRefused(const TPlateRec& p) {
    // Comparing with a default record also covers RA and DE: a reader that had already parsed the
    // centre when it met the bad line must drop it again.
    EXPECT_EQ(p, TPlateRec{});
    try {
        // Shows why the empty record is enough as an error signal: a caller that passes it on to
        // the plate model gets code 403 instead of a plate.
        vu::SkyPlate plate(p.CO1, p.CO2, p.RA, p.DE);
        ADD_FAILURE() << "a plate without constants was taken";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 403);
    }
}

}  // namespace

TEST(PlateFiles, TabSeparatedPlateRoundTripsToSixDigits) {
    TempDir dir;
    const std::string path = dir.file("plate.txt");
    // Each value except -2.5e-7 has more than six significant digits, so the file text shows where
    // the rounding falls.
    const TPlateRec in = Plate(123.4567891, -45.6789123, {1.23456789e-5, -2.5e-7, 0.123456789},
                               {3.14159265e-5, 7.77777777e-8, -987.654321});
    vu::sAstroPlate(path, in);
    EXPECT_EQ(ReadAll(path), "3\n123.457\n-45.6789\n1.23457e-05\t3.14159e-05\n-2.5e-07\t7.77778e-08\n"
                             "0.123457\t-987.654\n");
    const TPlateRec out = vu::lAstroPlate(path);
    // Rounding to six significant digits moves a value by at most 5e-6 of its size. Here
    // 123.4567891 becomes 123.457, off by 0.00021 where about 0.00062 is allowed.
    EXPECT_NEAR(out.RA, in.RA, 5e-6 * std::fabs(in.RA));
    EXPECT_NEAR(out.DE, in.DE, 5e-6 * std::fabs(in.DE));
    ASSERT_EQ(out.CO1.size(), 3u);
    ASSERT_EQ(out.CO2.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out.CO1[i], in.CO1[i], 5e-6 * std::fabs(in.CO1[i])) << i;
        EXPECT_NEAR(out.CO2[i], in.CO2[i], 5e-6 * std::fabs(in.CO2[i])) << i;
    }
    EXPECT_EQ(out.CRPIX1, 0);
    EXPECT_EQ(out.CRPIX2, 0);
    EXPECT_EQ(out.NAXIS1, 0u);
    EXPECT_EQ(out.NAXIS2, 0u);
}

TEST(PlateFiles, TabSeparatedRowsStopAtTheShorterList) {
    TempDir dir;
    // The count on the first line must be the number of rows written, 2, and not the length of
    // CO1. With a 3 there the reader would miss a row and refuse the file.
    vu::sAstroPlate(dir.file("p.txt"), Plate(1, 2, {1, 2, 3}, {4, 5}));
    EXPECT_EQ(ReadAll(dir.file("p.txt")), "2\n1\n2\n1\t4\n2\t5\n");
    EXPECT_EQ(vu::lAstroPlate(dir.file("p.txt")).CO1, (std::vector<double>{1, 2}));
}

TEST(PlateFiles, ParameterTableRoundsItsColumns) {
    TempDir dir;
    // The centre gets six decimals and the rest two. 1.005 has no exact double and is held
    // slightly below, so it prints as 1.00, and -0.004 keeps its sign as -0.00.
    vu::SaveAstroParam(dir.file("param.txt"), 123.4567891, -5.5, 1.005, 2.449, 10, 20, 1500.126, -0.004);
    EXPECT_EQ(ReadAll(dir.file("param.txt")),
              "RA0\tDE0\tMx\tMy\tPoleRA\tPoleDE\tFocus\tGamma\n"
              "123.456789\t-5.500000\t1.00\t2.45\t10.00\t20.00\t1500.13\t-0.00\n");
}

TEST(PlateFiles, WritersThatCannotWriteThrowSeven) {
    TempDir dir;
    const std::string path = dir.file("no/such/folder/p.txt");
    EXPECT_EQ(ThrownCode([&] { vu::sAstroPlate(path, Plate(1, 2, {1}, {2})); }), 7);
    EXPECT_EQ(ThrownCode([&] { vu::SaveAstroParam(path, 1, 2, 3, 4, 5, 6, 7, 8); }), 7);
}

TEST(PlateFiles, FixedColumnFileReadsByColumns) {
    TempDir dir;
    const std::string path = dir.file("fixed.txt");
    // Column 1 is not read; a line of 51 characters has an empty second field.
    WriteAll(path, Lines({"# 1", "Model", "4", "RA0", "  210.25", "DE0", "-12.5",
                          " " + Column("0.000123") + Column("-4.5e-5"), " " + Column("-2") + Column("0.75") + "\r",
                          " " + Column("17.125") + "8", " " + Column("3")}));
    const TPlateRec p = vu::LoadArrAstroPlate(path);
    EXPECT_EQ(p.RA, 210.25);
    EXPECT_EQ(p.DE, -12.5);
    EXPECT_EQ(p.CO1, (std::vector<double>{0.000123, -2, 17.125, 3}));
    EXPECT_EQ(p.CO2, (std::vector<double>{-4.5e-5, 0.75, 8, 0}));
}

// Every malformed plate file gives the record without constants, never half a plate.
TEST(PlateFiles, MalformedPlateFilesGiveNoConstants) {
    TempDir dir;
    // The head announces two constant lines, so a case that adds one good line and nothing more is
    // one short.
    const std::string fixedHead = "# 1\nModel\n2\nRA0\n10\nDE0\n20\n";
    // 1 + 50 + 50 = 101 characters. Cutting it to 50 loses the last character of the first field;
    // 51 characters would be the shortest line that is accepted.
    const std::string good = " " + Column("1") + Column("2");
    struct Case {
        const char* name;
        std::string content;  // none: the file is missing
        bool fixed;
    };
    const Case cases[] = {
        {"tab: missing file", "", false},
        {"tab: fewer pair lines than the count", "3\n10\n20\n1\t2\n3\t4\n", false},
        {"tab: a pair line without a tab", "2\n10\n20\n1\t2\n3 4\n", false},
        {"tab: a negative count", "-1\n10\n20\n", false},
        {"tab: only two lines", "1\n10\n", false},
        {"fixed: missing file", "", true},
        {"fixed: fewer constant lines than the count", fixedHead + good + "\n", true},
        {"fixed: a line of exactly 50 characters", fixedHead + good + "\n" + good.substr(0, 50) + "\n", true},
        {"fixed: a short line", fixedHead + good + "\n  1.5\t2.5\n", true},
        {"fixed: fewer than seven lines", "# 1\nModel\n0\nRA0\n10\nDE0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("p.txt");
        // All cases share one path, so the file of the previous case has to go first. Otherwise a
        // "missing file" case would read its predecessor's content.
        std::filesystem::remove(path);
        if (!c.content.empty()) WriteAll(path, c.content);
        ExpectRefused(c.fixed ? vu::LoadArrAstroPlate(path) : vu::lAstroPlate(path));
    }
    // The well-formed neighbours of those files read.
    WriteAll(dir.file("ok.txt"), fixedHead + good + "\n" + good + "\n");
    EXPECT_EQ(vu::LoadArrAstroPlate(dir.file("ok.txt")).CO2, (std::vector<double>{2, 2}));
    // A third field on a pair line does no harm: the second value ends at the next TAB.
    WriteAll(dir.file("ok2.txt"), "2\n10\n20\n1\t2\n3\t4\textra\n");
    EXPECT_EQ(vu::lAstroPlate(dir.file("ok2.txt")).CO2, (std::vector<double>{2, 4}));
}

namespace {

// An ASTAP ".ini" as the solver leaves it; values picked by line, not by key.
std::string AstapIni(const std::string& first) {
    return first + "\r\nDIMENSIONS=1024 x 768\r\nFOV=1.2\r\nCRVAL1=150.1234567\r\nCRVAL2=-33.5\r\n"
                   "CDELT1=0.0003\r\nCDELT2=0.0003\r\nCROTA1=1.5\r\nCROTA2=1.5\r\n"
                   "CD1_1=-0.00028\r\nCD1_2=1.5E-6\r\nCD2_1=-1.4E-6\r\nCD2_2=0.00029\r\nWARNING=none\r\n";
}

TFitHead SomeHeader() {
    // Holds non-zero values both in fields the solution replaces (RA, DE, CD1_1) and in fields it
    // must leave (CRPIX1, CO1), so a missed write and a stray one both show.
    TFitHead h;
    h.FileName = "frame.fits";
    h.NAXIS1 = 1024;
    h.NAXIS2 = 768;
    h.RA = 149.9;
    h.DE = -33.4;
    h.CRPIX1 = 512.5;
    h.CD1_1 = 9;
    h.CO1 = {1, 2, 3};
    return h;
}

}  // namespace

TEST(PlateFiles, SolvedAstapResultFillsThePlateKeysOnly) {
    TempDir dir;
    WriteAll(dir.file("s.ini"), AstapIni("PLTSOLVD=T"));
    TFitHead head = SomeHeader();
    ASSERT_EQ(vu::lIniASTAP(dir.file("s.ini"), head), 1);
    TFitHead want = SomeHeader();
    want.RA = 150.1234567;  // CRVAL1
    want.DE = -33.5;        // CRVAL2
    want.CD1_1 = -0.00028;
    want.CD1_2 = 1.5e-6;
    want.CD2_1 = -1.4e-6;
    want.CD2_2 = 0.00029;
    EXPECT_EQ(head, want);
}

TEST(PlateFiles, UnsolvedOrMalformedAstapResultChangesNothing) {
    TempDir dir;
    std::string twelve = AstapIni("PLTSOLVD=T");
    twelve = twelve.substr(0, twelve.find("CD2_2"));
    std::string noEquals = AstapIni("PLTSOLVD=T");
    // Six characters replace six, so the line keeps its place and lacks only its equals sign.
    noEquals.replace(noEquals.find("CD1_2="), 6, "CD1_2 ");
    // The content "-" stands for no file at all, because an empty string is already the case of a
    // file that exists with nothing in it.
    const std::pair<const char*, std::string> cases[] = {
        {"unsolved", AstapIni("PLTSOLVD=F")}, {"empty", ""},
        {"twelve lines", twelve},              {"a value line without =", noEquals},
        {"missing", "-"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("r.ini");
        std::filesystem::remove(path);
        if (content != "-") WriteAll(path, content);
        TFitHead head = SomeHeader();
        EXPECT_EQ(vu::lIniASTAP(path, head), 0);
        // In the case without an equals sign, CRVAL1, CRVAL2 and CD1_1 come before the bad line
        // and are readable. The header may therefore be changed only once every value has been
        // parsed.
        EXPECT_EQ(head, SomeHeader());
    }
}

TEST(ModelFiles, Model61FileWrittenTwiceHoldsTheSecond) {
    TempDir dir;
    const std::string path = dir.file("qvt61.txt");
    vu::sParamAstroQVT_61(path, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 61, "/out/a");
    // Two rows after three: if the writer appended or did not truncate, remains of the first call
    // would show.
    vu::sParamAstroQVT_61(path, {0.5, 1234567.0}, {-1, 2}, {3, 4}, 7, "/out/b");
    EXPECT_EQ(ReadAll(path), "7\t//ModelAPl\n/out/b\t//pathOUT\nXc\tXf\tXw\n0.5\t-1\t3\n1.23457e+06\t2\t4\n");
    // Rows stop at the shortest list.
    vu::sParamAstroQVT_61(path, {1, 2, 3}, {4, 5}, {7, 8, 9}, 61, "o");
    EXPECT_EQ(ReadAll(path), "61\t//ModelAPl\no\t//pathOUT\nXc\tXf\tXw\n1\t4\t7\n2\t5\t8\n");
}

TEST(ModelFiles, Model61ResultsFromTheFourthLine) {
    TempDir dir;
    std::vector<double> values{9};
    WriteAll(dir.file("r.txt"), "a\nb\nc\n");
    vu::LoadResult61(dir.file("r.txt"), values);
    EXPECT_EQ(values, (std::vector<double>{9}));
    // Three lines are skipped. The unreadable "xyz" still takes a place, as 0, so later results
    // keep their positions, and new values go behind the 9 already in the list.
    WriteAll(dir.file("r.txt"), "a\nb\nc\n1.5\nxyz\n-2e3\r\n");
    vu::LoadResult61(dir.file("r.txt"), values);
    EXPECT_EQ(values, (std::vector<double>{9, 1.5, 0, -2000}));
    vu::LoadResult61(dir.file("missing.txt"), values);
    EXPECT_EQ(values.size(), 4u);
}

TEST(ModelFiles, AlmParametersWriteTheFirstNConstants) {
    TempDir dir;
    const std::string path = dir.file("alm.txt");
    // Five constants per axis with a count of 3 below: 4, 5 and 9, 10 must stay out of the file.
    const TPlateRec plate = Plate(123.45678912, -5.5, {1, 0.1, -3e-5, 4, 5}, {6, 7, 8, 9, 10});
    vu::MakeParamForALM(path, 11, {1.25, 2.5, 3}, {4, 5}, plate, 512.5, 384.25, 3, "/tmp/out");
    const auto lines = vu::ReadFromFile(path);
    // Eight head lines, the title and two rows. The third x has no y to go with it and is dropped.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "3\t//ModelAPl");
    EXPECT_EQ(lines[1], "512.500\t//X_center");
    EXPECT_EQ(lines[2], "384.250\t//Y_center");
    EXPECT_EQ(lines[3], "123.4567891\t//RA0");
    EXPECT_EQ(lines[4], "-5.5000000\t//DE0");
    EXPECT_EQ(lines[5], "/tmp/out\tpathOUT");
    // Twenty decimals expose the double nearest to 0.1, hence the digits 555 at the end.
    EXPECT_EQ(lines[6], "PlatesHi 1.00000000000000000000 0.10000000000000000555 -0.00003000000000000000 ");
    EXPECT_EQ(lines[7], "PlatesEt 6.00000000000000000000 7.00000000000000000000 8.00000000000000000000 ");
    EXPECT_EQ(lines[8], "xBlob\tyBlob");
    EXPECT_EQ(lines[9], "1.2500000000\t4.0000000000");
    EXPECT_EQ(lines[10], "2.5000000000\t5.0000000000");
    // Together with kind 11 above, these are the four accepted kinds: 11 and 22 title the rows as
    // blobs, 12 and 21 as catalogue positions. A count of 0 is valid and leaves "PlatesHi " bare.
    const std::pair<int, const char*> titles[] = {{22, "xBlob\tyBlob"}, {12, "RACat\tDECat"}, {21, "RACat\tDECat"}};
    for (const auto& [kind, title] : titles) {
        vu::MakeParamForALM(path, kind, {}, {}, plate, 0, 0, 0, "o");
        const auto l = vu::ReadFromFile(path);
        ASSERT_EQ(l.size(), 9u) << kind;
        EXPECT_EQ(l[6], "PlatesHi ") << kind;
        EXPECT_EQ(l[8], title) << kind;
    }
}

TEST(ModelFiles, AlmWriterRefusesWhatItCannotWrite) {
    TempDir dir;
    const std::string path = dir.file("alm.txt");
    // The old content proves that the arguments are checked before the file is opened, since
    // opening it for writing would already have emptied it.
    WriteAll(path, "old\n");
    const TPlateRec plate = Plate(1, 2, {1, 2, 3}, {4, 5, 6});
    // Code 403 means the plate has too few constants for the count: 4 wanted of 3, or 2 wanted
    // where CO2 holds 1. Code 5 is for a bad argument, the unknown kind 13 or a negative count.
    EXPECT_EQ(ThrownCode([&] { vu::MakeParamForALM(path, 11, {1}, {2}, plate, 0, 0, 4, "o"); }), 403);
    EXPECT_EQ(ThrownCode([&] { vu::MakeParamForALM(path, 11, {1}, {2}, Plate(1, 2, {1, 2, 3}, {4}), 0, 0, 2, "o"); }),
              403);
    EXPECT_EQ(ThrownCode([&] { vu::MakeParamForALM(path, 13, {1}, {2}, plate, 0, 0, 3, "o"); }), 5);
    EXPECT_EQ(ThrownCode([&] { vu::MakeParamForALM(path, 11, {1}, {2}, plate, 0, 0, -1, "o"); }), 5);
    EXPECT_EQ(ReadAll(path), "old\n");
    // A folder that is not there: nothing written, nothing reported.
    EXPECT_EQ(ThrownCode([&] { vu::MakeParamForALM(dir.file("none/alm.txt"), 11, {1}, {2}, plate, 0, 0, 3, "o"); }), 0);
    EXPECT_EQ(ThrownCode([&] { vu::sParamAstroQVT_61(dir.file("none/q.txt"), {1}, {2}, {3}, 61, "o"); }), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(ModelFiles, AlmResultsAppendPairs) {
    TempDir dir;
    std::vector<double> a{7}, b{8};
    WriteAll(dir.file("r.txt"), "title\n1\t2\n");
    vu::lResult_ALM(dir.file("r.txt"), a, b);
    EXPECT_EQ(a, (std::vector<double>{7, 1}));
    EXPECT_EQ(b, (std::vector<double>{8, 2}));
    // A line without a second field is passed over; further fields are not read.
    WriteAll(dir.file("r.txt"), "title\n5\n3.5\t-4\t99\r\n");
    // The line "5" adds to neither list. Storing its one value would shift a against b and break
    // the pairing by index.
    vu::lResult_ALM(dir.file("r.txt"), a, b);
    EXPECT_EQ(a, (std::vector<double>{7, 1, 3.5}));
    EXPECT_EQ(b, (std::vector<double>{8, 2, -4}));
    // The first line is skipped as a title whatever it holds, so this file adds nothing.
    WriteAll(dir.file("r.txt"), "1\t2\n");
    vu::lResult_ALM(dir.file("r.txt"), a, b);
    vu::lResult_ALM(dir.file("missing.txt"), a, b);
    EXPECT_EQ(a.size(), 3u);
}
