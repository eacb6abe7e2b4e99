// Text files of super-objects and path models: what survives a round trip, what a short or
// odd file does to the model, the stroke models found beside a list of files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/streak/ModelTextFiles.h"

using namespace vastrelMath;
using orvextest::TempDir;

// Written text keeps six significant digits, so rounding costs at most 5e-6 of a value; the
// tolerances below are that bound. For example 123.456789 comes back as 123.457, off by about
// 1.7e-6 of itself.
TEST(ModelTextFiles, SuperObjectRoundTripKeepsSixDigits) {
    TempDir dir;
    TParamNumericallyModel m;
    m.Xc = 123.456789;
    m.Yc = -0.000123456789;
    // The last two fields, 7 and 8, are not written: a pixel line holds x, y and A alone, which is
    // why only those three are compared after reading.
    m.Pixels = {pixel{12, -3, 1234.56789, 7, 8}, pixel{0, 40000, -2.5e-7, 0, 0}};
    superObjToTxt(dir.str() + "/", "obj.txt", m);
    EXPECT_EQ(orvextest::ReadAll(dir.file("obj.txt")),
              "123.457\t-0.000123457\t1\n12\t-3\t1234.57\n0\t40000\t-2.5e-07\n");
    TParamNumericallyModel r;
    TxtTosuperObj(dir.file("obj.txt"), r);
    EXPECT_NEAR(r.Xc, m.Xc, 5e-6 * std::fabs(m.Xc));
    EXPECT_NEAR(r.Yc, m.Yc, 5e-6 * std::fabs(m.Yc));
    ASSERT_EQ(r.Pixels.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Pixels[i].x, m.Pixels[i].x);
        EXPECT_EQ(r.Pixels[i].y, m.Pixels[i].y);
        EXPECT_NEAR(r.Pixels[i].A, m.Pixels[i].A, 5e-6 * std::fabs(m.Pixels[i].A));
    }
}

TEST(ModelTextFiles, ShortFilesLeaveTheModelAndCoordinatesTruncate) {
    TempDir dir;
    const TParamNumericallyModel old{{pixel{1, 2, 3, 4, 5}, pixel{6, 7, 8, 0, 0}}, 9, 10};
    // A header without a pixel line changes nothing at all, so even the centre 5, 6 is not taken
    // over.
    for (const std::string& text : {std::string(), std::string("5\t6\t1\n")}) {
        SCOPED_TRACE(text);
        orvextest::WriteAll(dir.file("h.txt"), text);
        TParamNumericallyModel m = old;
        TxtTosuperObj(dir.file("h.txt"), m);
        EXPECT_EQ(m, old);
    }
    TParamNumericallyModel missing = old;
    TxtTosuperObj(dir.file("none.txt"), missing);
    EXPECT_EQ(missing, old);

    // Three old pixels, one line: the list shrinks, the kept pixel's extra fields stay.
    orvextest::WriteAll(dir.file("p.txt"), "1.5\t2.5\t1\n3.9\t-2.7\t10\n");
    TParamNumericallyModel m = old;
    TxtTosuperObj(dir.file("p.txt"), m);
    // The centre keeps its fractions while pixel coordinates are cut toward zero, 3.9 to 3 and
    // -2.7 to -2; 4 and 5 are left from the first old pixel.
    EXPECT_EQ(m, (TParamNumericallyModel{{pixel{3, -2, 10, 4, 5}}, 1.5, 2.5}));
}

TEST(ModelTextFiles, StrokeModelsOnlyWhereTheFileExists) {
    TempDir dir;
    const std::vector<std::string> paths{dir.file("a.fit"), dir.file("b.fit"), dir.file("c.fts")};
    TParamNumericallyModel b{{pixel{4, 5, 6, 0, 0}}, 1, 2};
    superObjToTxt(dir.str(), "/b.strokemodel", b);
    // The listed file exists but has no c.strokemodel beside it, so its model stays at the
    // default.
    orvextest::WriteAll(dir.file("c.fts"), "not a model\n");
    const auto models = plStrokeModel(paths);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0], TParamNumericallyModel{});
    EXPECT_EQ(models[1], b);
    EXPECT_EQ(models[2], TParamNumericallyModel{});
}

TEST(ModelTextFiles, UniformModelFileAndConversions) {
    TempDir dir;
    // Only A decides what deleteZeroElements drops, and by exact comparison: -0.0 equals zero and
    // goes, 1e-300 stays.
    TParamUniformModel u{{{1.25, -2, 3}, {0, 0, -0.0}, {4, 5, 1e-300}, {6, 7, 0}}, 1.5};
    IrregModelToTxt(dir.str() + "/", "u.irr", u);
    EXPECT_EQ(orvextest::ReadAll(dir.file("u.irr")),
              "1.5\t1.5\t1.5\n1.25\t-2\t3\n0\t0\t-0\n4\t5\t1e-300\n6\t7\t0\n");
    deleteZeroElements(u);
    EXPECT_EQ(u, (TParamUniformModel{{{1.25, -2, 3}, {4, 5, 1e-300}}, 1.5}));

    // The centre is subtracted from the positions and the background from A: 11 - 10 = 1, 19 - 20
    // = -1, 7 - 2 = 5. The sections' own last values, 1 and 2, are dropped in favour of the common
    // 1.1.
    const auto c = convertSectionParametrToUniformModelParametr(
        {TSectParam{10, 20, 5, 1}, TSectParam{11, 19, 7, 2}}, 10, 20, 1.1, 2);
    EXPECT_EQ(c, (TParamUniformModel{{{0, 0, 3}, {1, -1, 5}}, 1.1}));
    EXPECT_EQ(convertSectionParametrToUniformModelParametr({}, 1, 2, 3, 4),
              (TParamUniformModel{{}, 3}));
}
