/*
 * Covers the result files that a plate build leaves behind and the one-variable builder that fits
 * and evaluates polynomials. The first tests call the writers of PlatesBuilderBase directly; the
 * later ones go from fits on lists, through the readers and writers of parameter and plate files,
 * to whole runs started from a parameter file. A run reports through files: a stamped line is
 * added to the result file, a failure also writes an error file beside it, and a good fit adds the
 * plate and an XML file with its termination codes. The failure table checks the folder's contents
 * afterwards, so a stray output file fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/astrometry/PlatesBuilderBase.h"
#include "measure/astrometry/SimplePlatesBuilder.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/io/XmlDocument.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
using SimplePlatesBuilderNs::SimplePlatesBuilder;
namespace fs = std::filesystem;

namespace {

// Date, time and six decimals of a second take 26 characters and the blank after them makes 27,
// the length that AfterStamp cuts off.
const std::regex kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} )");

bool StartsWithStamp(const std::string& line) { return std::regex_search(line, kStamp); }

// The text after the stamp.
std::string AfterStamp(const std::string& line) { return line.size() > 27 ? line.substr(27) : std::string(); }

// xmllint's verdict; a missing xmllint (Debian package libxml2-utils) fails the check.
bool WellFormed(const std::string& path) {
    // The exit status of xmllint is the verdict; its messages are thrown away. The path is quoted
    // because the command goes through a shell.
    return orvextest::RunTool("xmllint --noout " + orvextest::ShellQuote(path) + " 2>/dev/null") == 0;
}

std::string Text(TiXmlElement* parent, const char* name) {
    // A null parent, a missing element and an element without text all give an empty string, so
    // callers can pass RootElement() unchecked.
    TiXmlElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    return e && e->GetText() ? e->GetText() : "";
}

// The result file's lines after their stamps; every line must carry one.
std::vector<std::string> Results(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : vastrelUtils::ReadFromFile(path)) {
        // A line without a stamp is reported but does not stop the loop, so the caller still gets
        // one entry per line.
        EXPECT_TRUE(StartsWithStamp(line)) << line;
        out.push_back(AfterStamp(line));
    }
    return out;
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PlatesBuilderResults, SuccessAndFailureLines) {
    TempDir dir;
    const std::string res = dir.file("run.txt");
    PlatesBuilderBase base;
    // An empty error text means success: the line gets Code=0 and no error file appears.
    base.writeResFile(res, "first run", "");
    EXPECT_FALSE(fs::exists(res + "_error.txt"));
    base.writeResFile(res, "second run", "no stars: a.txt");
    EXPECT_EQ(ReadAll(dir.file("run.txt_error.txt")), "no stars: a.txt");
    base.writeResFile(res, "third run", "count 5");
    // The error file holds just the latest message, while the result file keeps a line for every
    // run.
    EXPECT_EQ(ReadAll(dir.file("run.txt_error.txt")), "count 5");
    EXPECT_EQ(Results(res), (std::vector<std::string>{"Code=0//OK//first run", "Code=1//FAIL//second run",
                                                      "Code=1//FAIL//third run"}));
    // A message with line breaks stays one entry.
    base.writeResFile(res, "two\nlines\r\n", "");
    // Each break character becomes one blank: the first \n separates the words, and \r\n at the
    // end leaves two.
    EXPECT_EQ(Results(res).back(), "Code=0//OK//two lines  ");
    EXPECT_EQ(Results(res).size(), 4u);
    // A result file that cannot be written still leaves the error file.
    base.writeResFile(dir.file("none/run.txt"), "m", "e");
    EXPECT_FALSE(fs::exists(dir.file("none")));
    fs::create_directory(dir.file("ro"));
    // A folder cannot be opened as the result file, but the error file's name is the path plus a
    // suffix and lies beside the folder, so it can still be written.
    base.writeResFile(dir.file("ro"), "m", "folder as result");
    EXPECT_EQ(ReadAll(dir.file("ro_error.txt")), "folder as result");
}

TEST(PlatesBuilderResults, FaceFileHoldsBothCodes) {
    TempDir dir;
    const std::string path = dir.file("plate.txt.xml");
    PlatesBuilderBase().writeResFaceFile(path, 2, -4);
    ASSERT_TRUE(WellFormed(path));
    EXPECT_EQ(ReadAll(path).rfind("<?xml version=\"1.0\" ?>", 0), 0u);
    TvastrelXmlDocument doc(path);
    ASSERT_TRUE(doc.LoadFile());
    TiXmlElement* root = doc.RootElement();
    // Has to stop the test on failure, since root is dereferenced in the lines that follow.
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "PlatesBuildResult");
    EXPECT_EQ(Text(root, "TerminationTypeX"), "2");
    EXPECT_EQ(Text(root, "TerminationTypeY"), "-4");
    EXPECT_EQ(root->FirstChildElement()->Value(), std::string("TerminationTypeX"));
}

TEST(SimplePlates, ListFormFitsAndEvaluates) {
    SimplePlatesBuilder b;
    int code = 0;
    // The three points lie on y = 2x + 1. The slope comes first in CO1 and the constant term
    // second; CO2 is not used by a fit in one variable.
    const TPlateRec p = b.BuildPlates(2, {1, 2, 3}, {3, 5, 7}, {1, 1, 1}, code);
    ASSERT_EQ(p.CO1.size(), 2u);
    EXPECT_NEAR(p.CO1[0], 2, 1e-12);
    EXPECT_NEAR(p.CO1[1], 1, 1e-12);
    EXPECT_TRUE(p.CO2.empty());
    EXPECT_EQ(code, 1);
    EXPECT_THROW(b.BuildPlates(5, {1, 2, 3}, {3, 5, 7}, {1, 1, 1}, code), VastrelException);
    // The code is set although the call throws, so a caller that catches the exception can still
    // read it.
    EXPECT_EQ(code, -1);

    // Four constants: the cubic, whatever else the record holds.
    TPlateRec cubic;
    cubic.CO1 = {1, 0, 0, 1};
    cubic.CO2 = {5, 5};
    cubic.RA = 10;
    // With 1 in the first and fourth places the value is x^3 + x: 8 + 2 = 10 and -1 - 1 = -2. The
    // fourth constant therefore goes with x and is not the constant term.
    EXPECT_EQ(b.Calculate(cubic, {2, -1}), (std::vector<double>{10, -2}));
    cubic.CO1.push_back(3);
    // Five constants belong to no polynomial here, and every x gets -1 instead of an exception.
    EXPECT_EQ(b.Calculate(cubic, {2, -1}), (std::vector<double>{-1, -1}));
}

TEST(SimplePlates, PlateFileOfFiftyCharacterLines) {
    TempDir dir;
    SimplePlatesBuilder b;
    TPlateRec p;
    p.CO1 = {2, -0.25, 123.5};
    // Two of the three constants are saved, one per line with 35 decimals: 13 blanks, "2." and 35
    // zeros make 50 characters, as do 12 blanks, "-0.25" and 33 zeros.
    b.SavePlateRec(dir.file("p.txt"), 2, p);
    EXPECT_EQ(ReadAll(dir.file("p.txt")), "# 1\nModel\n2\n" + std::string(13, ' ') + "2." + std::string(35, '0') +
                                              "\n" + std::string(12, ' ') + "-0.25" + std::string(33, '0') + "\n");
    EXPECT_THROW(b.SavePlateRec(dir.file("q.txt"), 4, p), VastrelException);
    EXPECT_FALSE(fs::exists(dir.file("q.txt")));
}

TEST(SimplePlates, FitParameterReader) {
    TempDir dir;
    // Three head lines, then the points with y before x. The third field is sigma, which is 1
    // where it is missing, and a fourth field is ignored.
    WriteAll(dir.file("fit.txt"), "2\t//count\nout/plate.txt\t//name\ny\tx\n3\t1\t0.5\n5\t2\t0.5\t9\n7\t3\n");
    SimplePlatesBuilder b;
    int count = 0;
    std::string name;
    // The 100 stays in front of the values read: the loader appends to the lists and does not
    // clear them.
    std::vector<double> x{100}, y, sigma;
    b.loadplatesParams(dir.file("fit.txt"), count, name, x, y, sigma);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(name, "out/plate.txt");
    EXPECT_EQ(x, (std::vector<double>{100, 1, 2, 3}));
    EXPECT_EQ(y, (std::vector<double>{3, 5, 7}));
    EXPECT_EQ(sigma, (std::vector<double>{0.5, 1, 1}));

    // Two or three lines set the count and name only; none changes nothing.
    WriteAll(dir.file("two.txt"), "6\nname2\n");
    b.loadplatesParams(dir.file("two.txt"), count, name, x, y, sigma);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(name, "name2");
    // Still the three points of the first file, since a file without point lines leaves the lists
    // as they are.
    EXPECT_EQ(y.size(), 3u);
    b.loadplatesParams(dir.file("missing.txt"), count, name, x, y, sigma);
    EXPECT_EQ(count, 6);

    // A single line, or a point line of one field, is refused before anything changes.
    WriteAll(dir.file("one.txt"), "3\n");
    // A good point line stands before the bad one. The lists must not grow by it either, so all
    // lines have to be checked before the first is stored.
    WriteAll(dir.file("field.txt"), "3\nn\nt\n1\t2\n4\n");
    for (const char* file : {"one.txt", "field.txt"}) {
        SCOPED_TRACE(file);
        try {
            b.loadplatesParams(dir.file(file), count, name, x, y, sigma);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            // The message begins with the path of the file that was refused.
            EXPECT_EQ(e.getComment().rfind(dir.file(file), 0), 0u);
        }
        EXPECT_EQ(count, 6);
        EXPECT_EQ(y.size(), 3u);
    }
}

TEST(SimplePlates, BuildFromAParameterFile) {
    TempDir dir;
    const std::string plate = dir.file("plate.txt");
    WriteAll(dir.file("fit.txt"), "2\n" + plate + "\ny\tx\n3\t1\n5\t2\n7\t3\n");
    SimplePlatesBuilder b;
    const TPlateRec p = b.BuildPlates(dir.file("fit.txt"), "build of run 1", dir.file("res.txt"));
    ASSERT_EQ(p.CO1.size(), 2u);
    EXPECT_NEAR(p.CO1[0], 2, 1e-12);
    EXPECT_NEAR(p.CO1[1], 1, 1e-12);
    // The run also leaves the count and the plate's file name from the parameter file in the
    // builder's own members.
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.name, plate);
    const auto lines = vastrelUtils::ReadFromFile(plate);
    // Three head lines and one line for each of the two constants.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "2");
    EXPECT_EQ(lines[3].size(), 50u);
    // Rounding in the fit may leave the slope just below 2, which prints as 1.999..., so the first
    // digit is chosen from the fitted value.
    EXPECT_EQ(lines[3].substr(0, 14), std::string(13, ' ') + (p.CO1[0] < 2 ? "1" : "2"));
    EXPECT_NEAR(std::stod(lines[3]), 2, 1e-12);
    EXPECT_NEAR(std::stod(lines[4]), 1, 1e-12);
    ASSERT_TRUE(WellFormed(plate + ".xml"));
    TvastrelXmlDocument doc(plate + ".xml");
    ASSERT_TRUE(doc.LoadFile());
    EXPECT_EQ(Text(doc.RootElement(), "TerminationTypeX"), "1");
    EXPECT_EQ(Text(doc.RootElement(), "TerminationTypeY"), "1");
    EXPECT_EQ(Results(dir.file("res.txt")), (std::vector<std::string>{"Code=0//OK//build of run 1"}));
    EXPECT_FALSE(fs::exists(dir.file("res.txt_error.txt")));
}

// Whatever stops a build ends in a failure line and its error file, and no plate, face or
// value file.
TEST(SimplePlates, FailedRunsLeaveOnlyTheirResult) {
    // One row per way to fail. OUT and none/ in the content are placeholders that the loop
    // replaces with paths in the temporary folder.
    struct Case {
        const char* name;
        const char* content;  // nullptr: no parameter file
        bool evaluate;
    };
    const Case cases[] = {
        {"missing fit file", nullptr, false},
        {"empty fit file", "", false},
        {"count 5", "5\nOUT\nt\n3\t1\n5\t2\n7\t3\n", false},
        {"count 0", "0\nOUT\nt\n3\t1\n5\t2\n7\t3\n", false},
        {"one line", "2\n", false},
        {"a point line of one field", "2\nOUT\nt\n3\t1\n5\n", false},
        {"no points", "2\nOUT\nt\n", false},
        {"a sigma of 0", "2\nOUT\nt\n3\t1\t0\n5\t2\n7\t3\n", false},
        {"missing evaluation file", nullptr, true},
        {"evaluation file of two lines", "2\nOUT\n", true},
        {"fewer coefficients than the count", "3\nOUT\nPlatesHi 1 2\nt\nt\n1\n", true},
        {"value file in a missing folder", "2\nnone/values.txt\nPlatesHi 1 2\nt\nt\n1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string content = c.content ? c.content : "";
        const std::string out = dir.file("out.txt");
        // The output path lies in the watched folder, so a plate or value file written by mistake
        // shows up in the listing below.
        if (const auto at = content.find("OUT"); at != std::string::npos) content.replace(at, 3, out);
        // Only the four letters are replaced and the slash stays, which gives a path inside a
        // folder that is never created.
        if (const auto at = content.find("none/"); at != std::string::npos) content.replace(at, 4, dir.file("none"));
        // A null content leaves the parameter file out, while an empty string creates an empty
        // one; both must fail.
        if (c.content) WriteAll(dir.file("param.txt"), content);
        SimplePlatesBuilder b;
        if (c.evaluate) {
            b.Calculate(dir.file("param.txt"), "the run", dir.file("res.txt"));
        } else {
            // A failed build does not throw to its caller but returns a default record; the reason
            // is found in the error file.
            EXPECT_EQ(b.BuildPlates(dir.file("param.txt"), "the run", dir.file("res.txt")), TPlateRec());
        }
        EXPECT_EQ(Results(dir.file("res.txt")), (std::vector<std::string>{"Code=1//FAIL//the run"}));
        EXPECT_FALSE(ReadAll(dir.file("res.txt_error.txt")).empty());
        std::vector<std::string> want{"res.txt", "res.txt_error.txt"};
        // Goes to the front to keep the expected list in the sorted order that Names returns.
        if (c.content) want.insert(want.begin(), "param.txt");
        EXPECT_EQ(Names(dir), want);
    }
}

TEST(SimplePlates, EvaluateFromAParameterFile) {
    TempDir dir;
    const std::string values = dir.file("values.txt");
    // The output path follows the count, then come the coefficients and two lines that are
    // skipped. The x values start at the sixth line, one per line, with remarks after a tab cut
    // off.
    WriteAll(dir.file("eval.txt"), "2\n" + values + "\tcomment\nPlatesHi 1 0 99\nnot read\nnot read\n7\n0.1\t//x\n");
    SimplePlatesBuilder b;
    b.Calculate(dir.file("eval.txt"), "eval", dir.file("res.txt"));
    // A count of 2 uses only the coefficients 1 and 0, so each value equals its x and the 99 has
    // no effect. Values are written with up to 20 significant digits, which shows the binary
    // rounding of 0.1 but leaves 7 short.
    EXPECT_EQ(ReadAll(values), "Xf'\n7\n0.10000000000000000555\n");
    EXPECT_EQ(Results(dir.file("res.txt")), (std::vector<std::string>{"Code=0//OK//eval"}));

    // A count without a polynomial gives -1 for every x.
    WriteAll(dir.file("eval5.txt"), "5\n" + values + "\nPlatesHi 1 2 3 4 5\n\n\n1\n2\n3\n");
    b.Calculate(dir.file("eval5.txt"), "eval 5", dir.file("res.txt"));
    EXPECT_EQ(ReadAll(values), "Xf'\n-1\n-1\n-1\n");
    EXPECT_EQ(Results(dir.file("res.txt")).back(), "Code=0//OK//eval 5");

    // The reader's head: count, name, coefficients and all lines.
    int count = 0;
    std::string name;
    TPlateRec plate;
    std::vector<std::string> lines;
    b.loadParamsInputData(dir.file("eval.txt"), count, name, plate, lines);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(name, values);
    // The reader keeps all coefficients on the line, even the one beyond the count; the evaluation
    // is what limits itself to the count.
    EXPECT_EQ(plate.CO1, (std::vector<double>{1, 0, 99}));
    EXPECT_EQ(lines.size(), 7u);
}
