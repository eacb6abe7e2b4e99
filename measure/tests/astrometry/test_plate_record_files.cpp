/*
 * Exercises the text formats of plate records, conversion inputs and astrometry inputs through the
 * functions of vastrelUtils. A test writes its input into a temporary folder, or lets SavePlateRec
 * write it, and then compares the file text or the variables the loader filled. Those variables
 * start with marker values, so the checks can tell apart what a loader overwrites, appends to or
 * leaves alone. Refusals are checked by error code, together with proof that no output file or
 * variable was touched. The line positions used in the tests follow from fixed heads, after which
 * the constants or star lines begin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/astrometry/PlateRecordFiles.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/PlateFiles.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::ThrownCode;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

TPlateRec Plate(double ra, double de, std::vector<double> co1, std::vector<double> co2) {
    TPlateRec p;
    p.RA = ra;
    p.DE = de;
    p.CO1 = std::move(co1);
    p.CO2 = std::move(co2);
    return p;
}

// Nine lines: a whole number, four reals, a text, two coefficient lines and the titles. Star lines
// therefore start at the tenth. What follows a tab in the number and text lines is a remark that
// the loaders drop.
const std::string kConversionHead =
    "7\tmodel\n1.5\n-2.5\t// a comment\n1e3\n4\nplate text\tcomment\nPlatesHi 1 2  3\nPlatesEt 4 5 6\ntitles\n";

}  // namespace

TEST(PlateRecordFile, CountZeroGivesTheHeadOnly) {
    TempDir dir;
    vu::SavePlateRec(dir.file("p.txt"), 0, Plate(123.25, -45.5, {}, {}));
    EXPECT_EQ(ReadAll(dir.file("p.txt")),
              "# 1\nModel\n0\nRA0\n123.25000000000000000000\nDE0\n-45.50000000000000000000\n");
}

TEST(PlateRecordFile, NumberFieldsKeepABlankInFront) {
    TempDir dir;
    vu::SavePlateRec(dir.file("p.txt"), 2, Plate(0, 0, {0.25, 2}, {-3, 1.5e-7}));
    const auto lines = vu::ReadFromFile(dir.file("p.txt"));
    // Seven head lines, as in the test above, plus one line per constant. Line index 7 pairs
    // CO1[0] with CO2[0], index 8 pairs CO1[1] with CO2[1], each number in a field of 50
    // characters.
    ASSERT_EQ(lines.size(), 9u);
    // "%g" of 0.25 has 4 characters: 46 decimals, two blanks.
    EXPECT_EQ(lines[7].substr(0, 50), "  0.25" + std::string(44, '0'));
    EXPECT_EQ(lines[7].substr(50), " -3." + std::string(46, '0'));
    // A whole number would fill its field: its decimals are cut back to leave one blank.
    EXPECT_EQ(lines[8].substr(0, 50), " 2." + std::string(47, '0'));
    // 1.5e-07: 43 decimals, five blanks.
    EXPECT_EQ(lines[8].substr(50, 12), std::string(5, ' ') + "0.00000");
    EXPECT_EQ(lines[8].size(), 100u);
    EXPECT_EQ(vu::GetValueLength(0.25), 4);
    EXPECT_EQ(vu::GetValueLength(2), 1);
    EXPECT_EQ(vu::GetValueLength(1.5e-7), 7);
    // The length is that of the "%g" text: 1234567 is rounded to six digits and becomes
    // 1.23457e+06, which has 11 characters.
    EXPECT_EQ(vu::GetValueLength(1234567), 11);
}

// Every order, whole-number constants among them, reads back through the fixed-column
// reader.
TEST(PlateRecordFile, FixedColumnReaderReadsEveryOrderBack) {
    TempDir dir;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> mantissa(-9.99, 9.99);
    // Magnitudes run from tiny values, which "%g" writes with an exponent, up to 99900, so fields
    // with many and with few leading blanks both occur.
    std::uniform_int_distribution<int> exponent(-14, 4);
    // 3, 6, 10 and 21 are the term counts of full polynomials in two variables of degree 1, 2, 3
    // and 5.
    for (std::size_t count : {3u, 6u, 10u, 21u}) {
        SCOPED_TRACE(count);
        std::vector<double> co1, co2;
        for (std::size_t i = 0; i < count; ++i) {
            co1.push_back(mantissa(gen) * std::pow(10.0, exponent(gen)));
            co2.push_back(mantissa(gen) * std::pow(10.0, exponent(gen)));
        }
        // Whole numbers are the tight case, since their decimals have to be cut back to keep a
        // blank in front. The indexes stay below 3 so that they exist in the shortest list too.
        co1[0] = 2;
        co2[1] = -17;
        co1[2] = 0;
        co2[2] = 99999;
        const TPlateRec in = Plate(359.123456789012, -89.5, co1, co2);
        vu::SavePlateRec(dir.file("p.txt"), static_cast<int>(count), in);
        const TPlateRec out = vu::LoadArrAstroPlate(dir.file("p.txt"));
        // RA has no exact binary form and gets a tolerance; -89.5 has one and must come back
        // unchanged.
        EXPECT_NEAR(out.RA, in.RA, 1e-12);
        EXPECT_EQ(out.DE, in.DE);
        ASSERT_EQ(out.CO1.size(), count);
        ASSERT_EQ(out.CO2.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // The tolerance is relative, so for the planted 0 in CO1[2] it is 0 as well and that
            // constant must be read back exactly.
            EXPECT_NEAR(out.CO1[i], in.CO1[i], 1e-12 * std::fabs(in.CO1[i])) << i;
            EXPECT_NEAR(out.CO2[i], in.CO2[i], 1e-12 * std::fabs(in.CO2[i])) << i;
        }
    }
}

TEST(PlateRecordFile, CountBeyondTheListsIsRefused) {
    TempDir dir;
    // CO2 is one short of the count of 3, so a check of CO1 alone would let this record pass.
    const TPlateRec p = Plate(0, 0, {1, 2, 3}, {1, 2});
    EXPECT_EQ(ThrownCode([&] { vu::SavePlateRec(dir.file("p.txt"), 3, p); }), 403);
    EXPECT_EQ(ThrownCode([&] { vu::SavePlateRec(dir.file("p.txt"), -1, p); }), 5);
    // Both refusals come before the file is opened, so not even an empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.txt")));
    // A count of 2 fits both lists; here it is the missing folder that gives code 7.
    EXPECT_EQ(ThrownCode([&] { vu::SavePlateRec(dir.file("none/p.txt"), 2, p); }), 7);
}

TEST(PlateRecordFile, ReadPlatesSkipsTheLabel) {
    EXPECT_EQ(vu::readPlates("PlatesHi 1 2  3"), (std::vector<double>{1, 2, 3}));
    // Blanks before the label do not shift the fields, and a field that is no number, such as x,
    // is read as 0 instead of being dropped.
    EXPECT_EQ(vu::readPlates("  PlatesHi -1.5e-3 x "), (std::vector<double>{-1.5e-3, 0}));
    EXPECT_TRUE(vu::readPlates("PlatesHi").empty());
    EXPECT_TRUE(vu::readPlates("").empty());
}

TEST(ConversionFile, HeadPlateAndStars) {
    TempDir dir;
    const std::string path = dir.file("c.txt");
    WriteAll(path, kConversionHead + "150.5\t-20.25\n5\n10\t20\textra\n");
    int value = 0;
    double a = 0, b = 0, c = 0, d = 0;
    std::string text;
    std::vector<TStarsRec> stars(1);
    // The marked entry shows that the loader appends: it must still stand in front of the two
    // stars read from the file.
    stars[0].Mag = 9;
    TPlateRec plate;
    // The file has no plate centre, so RA must keep this value while CO1 and CO2 are filled.
    plate.RA = 77;
    vu::loadParamsRaDEToXY(path, value, a, b, c, d, text, stars, plate);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -2.5);
    EXPECT_EQ(c, 1000);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(text, "plate text");
    EXPECT_EQ(plate.CO1, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(plate.CO2, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(plate.RA, 77);
    // Appended, the one-field line skipped.
    ASSERT_EQ(stars.size(), 3u);
    EXPECT_EQ(stars[0].Mag, 9);
    TStarsRec want;
    want.RA = 150.5;
    want.DE = -20.25;
    // Comparing the whole record also proves that the fields other than RA and DE were left at
    // their defaults.
    EXPECT_EQ(stars[1], want);
    EXPECT_EQ(stars[2].RA, 10);
    EXPECT_EQ(stars[2].DE, 20);

    std::vector<TStarsRec> xy;
    // The same file through the other loader: the two numbers of a star line now land in X and Y,
    // and RA stays 0.
    vu::loadParamsXYToRaDE(path, value, a, b, c, d, text, xy, plate);
    ASSERT_EQ(xy.size(), 2u);
    EXPECT_EQ(xy[0].X, 150.5);
    EXPECT_EQ(xy[0].Y, -20.25);
    EXPECT_EQ(xy[0].RA, 0);

    std::vector<std::string> lines{"stale"};
    vu::loadParamsInputData(path, value, a, b, c, d, text, plate, lines);
    // Nine head lines and all three lines after them, the one-field line included, replace the
    // stale entry.
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "150.5\t-20.25");
}

TEST(ConversionFile, NineLinesHaveNoStarsAndShortFilesAreRefused) {
    TempDir dir;
    int value = 0;
    double a = 0, b = 0, c = 0, d = 0;
    std::string text;
    std::vector<TStarsRec> stars(2);
    TPlateRec plate;
    WriteAll(dir.file("nine.txt"), kConversionHead);
    vu::loadParamsRaDEToXY(dir.file("nine.txt"), value, a, b, c, d, text, stars, plate);
    EXPECT_EQ(stars.size(), 2u);
    EXPECT_EQ(value, 7);

    WriteAll(dir.file("seven.txt"), "1\n2\n3\n4\n5\n6\n7\n");
    // The file's first line would set value to 1, so a surviving 42 proves that the length is
    // checked before anything is assigned.
    value = 42;
    try {
        vu::loadParamsRaDEToXY(dir.file("seven.txt"), value, a, b, c, d, text, stars, plate);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_NE(e.getComment().find(dir.file("seven.txt")), std::string::npos);
    }
    EXPECT_EQ(value, 42);
    // A missing file reads as no lines and changes nothing.
    std::vector<std::string> lines{"stale"};
    vu::loadParamsInputData(dir.file("missing.txt"), value, a, b, c, d, text, plate, lines);
    EXPECT_EQ(value, 42);
    // The list of lines is the exception: it is emptied even when the file is missing.
    EXPECT_TRUE(lines.empty());
}

TEST(AstrometryFile, StarsErrorsAndTheFlag) {
    TempDir dir;
    // Eight lines: number, four reals, the weight flag, a name and the titles. Star lines start at
    // the ninth, with the fields X, Y, RA, DE, Mag and the two errors.
    const std::string head = "3\tc\n1\n2\n3\n4\ntrue\tuse errors\nname\ttext\ntitles\n";
    WriteAll(dir.file("a.txt"), head + "10\t-20\t150\t-30\t12.5\t500\t2000\n1\t2\t3\t4\t5\t6\t7\n");
    int value = 0;
    double a = 0, b = 0, c = 0, d = 0;
    std::string text;
    std::vector<TStarsRec> stars;
    bool flag = false;
    EXPECT_EQ(vu::loadParamAstroQVT(dir.file("a.txt"), value, a, b, c, d, text, stars, flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(text, "name");
    ASSERT_EQ(stars.size(), 2u);
    TStarsRec want;
    want.X = 10;
    want.Y = -20;
    want.RA = 150;
    want.DE = -30;
    want.Mag = 12.5;
    // Errors stand in the file in thousandths of the record's unit: 500 becomes 0.5 and 2000
    // becomes 2.
    want.ErrX = 0.5;
    want.ErrY = 2;
    EXPECT_EQ(stars[0], want);

    // One star of five or six fields clears the flag; that star keeps its old errors.
    const std::string lines[] = {"1\t2\t3\t4\t5", "1\t2\t3\t4\t5\t6"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        WriteAll(dir.file("b.txt"), head + "10\t-20\t150\t-30\t12.5\t500\t2000\n" + line + "\n");
        // Three old entries for two star lines: the list is cut to two, but its entries are
        // reused, which is why old[1] can keep its errors.
        std::vector<TStarsRec> old(3);
        old[1].ErrX = 0.25;
        old[1].ErrY = 0.75;
        flag = true;
        vu::loadParamAstroQVT(dir.file("b.txt"), value, a, b, c, d, text, old, flag);
        EXPECT_FALSE(flag);
        ASSERT_EQ(old.size(), 2u);
        EXPECT_EQ(old[1].Mag, 5);
        EXPECT_EQ(old[1].ErrX, 0.25);
        EXPECT_EQ(old[1].ErrY, 0.75);
    }
    // Line 6 other than "true" means equal weights; a star line of four fields is skipped.
    WriteAll(dir.file("c.txt"), "3\n1\n2\n3\n4\nTrue\nname\ntitles\n1\t2\t3\t4\n1\t2\t3\t4\t5\t6\t7\n");
    // Set to true beforehand, so that the false expected below must have been written by the
    // loader.
    flag = true;
    vu::loadParamAstroQVT(dir.file("c.txt"), value, a, b, c, d, text, stars, flag);
    EXPECT_FALSE(flag);
    // The two stars of the first load are gone: this loader replaces the list, where the
    // conversion loaders append.
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_EQ(stars[0].ErrY, 0.007);
}

TEST(AstrometryFile, SevenLinesNoStarsShorterRefusedMissingNothing) {
    TempDir dir;
    int value = 0;
    double a = 0, b = 0, c = 0, d = 0;
    std::string text;
    std::vector<TStarsRec> stars(4);
    bool flag = false;
    WriteAll(dir.file("seven.txt"), "3\n1\n2\n3\n4\ntrue\nname\n");
    EXPECT_EQ(vu::loadParamAstroQVT(dir.file("seven.txt"), value, a, b, c, d, text, stars, flag), 0);
    // Seven lines are the shortest valid file. The titles may be missing, and the old four stars
    // are still cleared.
    EXPECT_TRUE(stars.empty());
    EXPECT_TRUE(flag);

    stars.resize(4);
    value = 42;
    WriteAll(dir.file("six.txt"), "3\n1\n2\n3\n4\ntrue\n");
    try {
        vu::loadParamAstroQVT(dir.file("six.txt"), value, a, b, c, d, text, stars, flag);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
    EXPECT_EQ(value, 42);
    // A refused file leaves the list alone, unlike the valid file without stars above.
    EXPECT_EQ(stars.size(), 4u);
    EXPECT_EQ(vu::loadParamAstroQVT(dir.file("missing.txt"), value, a, b, c, d, text, stars, flag), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(stars.size(), 4u);
}
