// Reading what quessel leaves: result files (written by the library's result writer, as
// quessel writes them), the code texts, the result record helper, a configuration's two
// basic settings and numbers with a point or a comma.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "frontends/link/ConverterLink.h"
#include "vastrel/io/ResultFile.h"

using orvextest::TempDir;

namespace {

// Builds an expected record in the order code, text, comment, so that whole records can be
// compared in one check.
TFuncRes Res(int32_t code, const std::string& text, const std::string& comment) {
    TFuncRes r;
    r.code = code;
    r.text = text;
    r.comment = comment;
    return r;
}

// The list goes in with a stale entry of code 77. The tests compare the whole list, so a reader
// that appended, or left the list alone on failure, would be caught in every case that uses this
// helper.
std::vector<TFuncRes> List(const std::string& path) {
    std::vector<TFuncRes> list{Res(77, "stale", "stale")};
    ReadResultList(path, list);
    return list;
}

// Both readers report a missing file as an ordinary record and not by an exception: code 2, its
// fixed text, and the path that was looked for as the comment.
TEST(ResultReader, MissingFileIsCodeTwoWithThePath) {
    TempDir dir;
    const std::string path = dir.file("x.result");
    EXPECT_EQ(List(path), (std::vector<TFuncRes>{Res(2, "No result file", path)}));
    TFuncRes one;
    ReadResultFile(path, one);
    EXPECT_EQ(one, Res(2, "No result file", path));
}

TEST(ResultReader, WhatTheLibraryWritesReadsBack) {
    TempDir dir;
    const std::string path = dir.file("x.result");
    // Two results with different outcomes, a failure first and a success last, so the order of the
    // entries matters in both reads that follow.
    vastrelUtils::SaveLogCode(path, std::vector<TFuncRes>{Res(-1, "file reading error, check format is correct",
                                                                "/d/obs.mea"),
                                                            Res(0, "OK", "/d/obs.tdm.xml")});
    EXPECT_EQ(List(path), (std::vector<TFuncRes>{Res(-1, "file reading error, check format is correct", "/d/obs.mea"),
                                                 Res(0, "OK", "/d/obs.tdm.xml")}));
    TFuncRes last;
    // The single-record reader hands back the last entry. For this file that is code 0, although
    // the first result is -1, so a caller that must notice every failure needs the list reader.
    ReadResultFile(path, last);
    EXPECT_EQ(last, Res(0, "OK", "/d/obs.tdm.xml")) << "the second result";

    // Written over the file with two results: the list must come back with one entry, which shows
    // that saving replaces the old content.
    vastrelUtils::SaveLogCode(path, Res(7, "Error opening file", "/d/task.xml"));
    EXPECT_EQ(List(path), (std::vector<TFuncRes>{Res(7, "Error opening file", "/d/task.xml")}));
}

TEST(ResultReader, FilesThatTellNoOutcome) {
    TempDir dir;
    const std::string path = dir.file("x.result");
    // A file that exists but gives no result is code 3, with the same sentence as text and
    // comment. The path is not in the record, unlike with code 2.
    const TFuncRes unreadable = Res(3, "Error Opening File Results", "Error Opening File Results");
    struct Case {
        const char* name;
        std::string text;
        std::vector<TFuncRes> expected;
    };
    // The element names do not match the field names: Comment goes into text and Description into
    // comment, so the fifth row expects Res(4, "c", "d"). That row also shows blanks around a
    // number being accepted, Date being passed over and values outside a Result not counting.
    // Broken XML gives code 3 even where a Code of 0 stood before the break, while an empty Result
    // element reads as code 0 with empty texts. The root's name and the depth of Result make no
    // difference.
    const std::vector<Case> cases = {
        {"broken XML", "<ResultsList><Result><Code>0</Code>", {unreadable}},
        {"empty file", "", {unreadable}},
        {"no Result", "<ResultsList><Code>0</Code></ResultsList>", {unreadable}},
        {"Code not a number", "<ResultsList><Result><Code>zero</Code></Result></ResultsList>", {unreadable}},
        {"values before the first Result",
         "<ResultsList><Code>5</Code><Comment>x</Comment><Result><Code> 4 </Code><Comment>c</Comment>"
         "<Description>d</Description><Date>now</Date></Result></ResultsList>",
         {Res(4, "c", "d")}},
        {"Result without values", "<ResultsList><Result/></ResultsList>", {Res(0, "", "")}},
        {"nested deeper", "<R><Group><Result><Code>-2</Code></Result></Group></R>", {Res(-2, "", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvextest::WriteAll(path, c.text);
        EXPECT_EQ(List(path), c.expected);
    }
}

TEST(ResultRecord, SetFuncRes) {
    // The same record is used for all the calls below, so each expected value also shows what a
    // call leaves of the one before. An empty record has code 0 with empty texts, which differs
    // from a success that was set, where both texts are OK.
    TFuncRes r = EmptyFuncRes();
    EXPECT_EQ(r, Res(0, "", ""));
    SetFuncRes(r, 2, "/tmp/x.result");
    EXPECT_EQ(r, Res(2, "No result file", "/tmp/x.result"));
    // Without a description the code's text is used for the comment too, so the path from the
    // previous call does not survive.
    SetFuncRes(r, 0);
    EXPECT_EQ(r, Res(0, "OK", "OK"));
    // A code outside the table is kept as the number it is; the texts alone fall back to
    // UnknowError.
    SetFuncRes(r, 999);
    EXPECT_EQ(r, Res(999, "UnknowError", "UnknowError"));
    // -1 is the exception to the rule above: with no description the comment already in the record
    // stays, so a detail stored earlier is not lost.
    r.comment = "kept";
    SetFuncRes(r, -1);
    EXPECT_EQ(r, Res(-1, "UnknowError", "kept")) << "-1 without a description keeps it";
    SetFuncRes(r, -1, "given");
    EXPECT_EQ(r, Res(-1, "UnknowError", "given"));
}

TEST(ResultRecord, CodeTextsWhole) {
    // The texts are compared letter for letter, spelling and punctuation included, so a wording
    // changed in the code has to be changed here as well. Where a row has two literals side by
    // side, the compiler joins them into one string, and the blank at the end of the first is
    // needed between the words.
    const std::vector<std::pair<int32_t, std::string>> table = {
        {-3, "invalid control-test parametr"},
        {-2, "another application code"},
        {0, "OK"},
        {1, "Parameter file does not exist"},
        {2, "No result file"},
        {3, "Error Opening File Results"},
        {4, "Error creating file"},
        {5, "Directory not exists"},
        {6, "Exception while opening config file"},
        {7, "Unable to detect configuration file"},
        {100, "QVTClone has timed out. The program closed."},
        {101, "There is not enough free disk space. The program closed."},
        {102, "The program was closed by the users command."},
        {110, "Output directory not exists"},
        {111, "File ULMAST.xml not exists"},
        {112, "Process dir = Input dir"},
        {113, "Frame is service, processing is not possible."},
        {114, "File not available."},
        {115, "The file size changes."},
        {116, "This is a bias frame."},
        {117, "This is a dark frame."},
        {118, "This is a flat frame."},
        {200, "No light frames for processing"},
        {201, "No MBias or MDark frames for processing"},
        {202, "No MFlat frame for processing"},
        {203, "No flat frames for processing"},
        {210, "Master frame and light frames have different sizes"},
        {211, "The frames from which the master frame is made differ in size from the master-bias frame"},
        {212, "The frames from which the master frame is made differ in size from the master-dark frame"},
        {213, "Frames from which the master frame is made differ in size"},
        {214, "Failure during frame alignment program (FHF)"},
        {500, "Focus or pixel-size = 0."},
        {501, "RA0 or DE0 is not defined."},
        {502, "Did not exists file C__."},
        {503, "The number of identified stars is less than a given degree of astrometric polynomial. Try lowering the "
              "astrometric polynomial degree."},
        {504, "The result from the public plate-solving service did not come in time."},
        {505, "Working with the public plate-solving service failed."},
        {506, "Low quality astrometric frame solutions. Frame processing stopped."},
        {507, "The specified path to the local star catalog does not exist, please check the settings."},
        {508, "There is no \"INDEX.DAT\" file in the specified directory. Downloading TYCHO-2 star catalog is not "
              "possible."},
        {509, "There is no \"CATALOG.DAT\" file in the specified directory. Downloading TYCHO-2 star catalog is not "
              "possible."},
        {510, "Failed to load the star catalog. Please check the settings."},
        {600, "The number of measurements is less than five"},
        {601, "The low number of reference measurements"},
        {602, "Error reading fit-frame"},
        {603, "Error in the procedure for starting the fittings"},
        {604, "Error reading fit-head"},
        {605, "Error in the fittings program operation"},
        {700, "IC formation error"},
        {701, "No frames with astrometry"},
        {702, "For a series of frames, a task-file (.LCP) was not found"},
        {703, "Number of frames with astrometry less then 3"},
        {704, "Error while reading task-file"},
        {705, "Error while calculation 61"},
        {800, "Error in the interframe processing module"},
        {801, "Read error result of IC operation"},
        {802, "Failed to load parameters for VO"},
        {803, "Exception when loading static of IC"},
        {804, "Exception when loading index of IC"},
        {805, "Exception when loading result of IC"},
        {806, "Exception when loading the time code"},
        {807, "Running the module for detecting moving objects is not possible. Less than 3 frames available for "
              "processing."},
        {808, "Running the module for detecting moving objects is not possible. Found frames with missing date/time."},
        {1300, "Downloaded zero stars"},
        {1301, "Crash when loading star catalog, there may be problems with the Internet connection"},
        {1302, "Crash when loading local-star catalog"},
    };
    for (const auto& [code, text] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ResultCodeText(code), text);
    }
    // Codes just outside the blocks of the table: 8 follows 7, 99 comes before 100, 103 follows
    // 102, and so on up to 1303. -1 lies in the gap between -2 and 0 and has no text of its own.
    // The smallest int32_t would upset a lookup that negates the code or uses it as an offset.
    for (int32_t other : {-4, -1, 8, 99, 103, 119, 215, 511, 606, 706, 809, 1303, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(ResultCodeText(other), "UnknowError");
    }
}

TEST(ConfBasics, FirstBasicSettingsValueWins) {
    TempDir dir;
    const std::string conf = dir.file("s.conf");
    // The Telescope under HeaderSettings comes first in the file, so a search by element name
    // alone would return HEADER. Observatory has its text split by a nested element: "Obs " and
    // "One" must be joined, where the first piece alone would be cut short. The second
    // basicSettings block offers other values that must not win.
    orvextest::WriteAll(conf,
                        "<?xml version=\"1.0\"?>\n<root>\n"
                        "  <HeaderSettings><Telescope>HEADER</Telescope></HeaderSettings>\n"
                        "  <basicSettings><Telescope>T1</Telescope><Observatory>Obs <b>One</b></Observatory>"
                        "</basicSettings>\n"
                        "  <basicSettings><Telescope>T2</Telescope><Observatory>O2</Observatory></basicSettings>\n"
                        "</root>\n");
    TPorogs settings = DesktopPorogs();
    EXPECT_EQ(settings.BasicSettings.Telescope, "");
    EXPECT_EQ(settings.BasicSettings.Observatory, "");
    // Starts with a foreign code and texts, so the check after the call shows that success is
    // written into the record and not just left there.
    TFuncRes res = Res(9, "x", "y");
    ReadConfBasics(res, conf, settings);
    EXPECT_EQ(res, Res(0, "OK", "OK"));
    EXPECT_EQ(settings.BasicSettings.Telescope, "T1") << "a Telescope outside basicSettings is ignored";
    EXPECT_EQ(settings.BasicSettings.Observatory, "Obs One") << "the element's whole text";

    // Each field is judged on its own: the preset Telescope stays, while the Observatory, still
    // empty, is filled from the same file. Together with the case above this fits one rule, that a
    // field is filled only while it is empty.
    TPorogs preset = DesktopPorogs();
    preset.BasicSettings.Telescope = "T0";
    ReadConfBasics(res, conf, preset);
    EXPECT_EQ(preset.BasicSettings.Telescope, "T0") << "a value already there stays";
    EXPECT_EQ(preset.BasicSettings.Observatory, "Obs One");
}

TEST(ConfBasics, UnreadableFileIsCodeSix) {
    TempDir dir;
    // The Telescope element is complete and the file breaks off after it. The setting must still
    // stay empty, so nothing is taken from a document that fails to parse.
    orvextest::WriteAll(dir.file("broken.conf"), "<root><basicSettings><Telescope>T1</Telescope>");
    // Three ways to fail with one outcome: no such file, broken XML, and a folder in place of a
    // file. Each gives code 6 with the path as the comment.
    for (const std::string& path : {dir.file("missing.conf"), dir.file("broken.conf"), dir.str()}) {
        SCOPED_TRACE(path);
        TPorogs settings = DesktopPorogs();
        TFuncRes res;
        ReadConfBasics(res, path, settings);
        EXPECT_EQ(res, Res(6, "Exception while opening config file", path));
        EXPECT_EQ(settings.BasicSettings.Telescope, "");
    }
}

TEST(FloatParser, PointOrComma) {
    // Either sign can separate the fraction, also ahead of an exponent: "1,5E-1" is 0.15. Leading
    // blanks are accepted, and an empty text is 0 and not an error.
    const std::vector<std::pair<std::string, double>> good = {
        {"12.5", 12.5}, {"12,5", 12.5}, {"", 0.0}, {"-1.5e3", -1500.0}, {"+2", 2.0}, {"  3.25", 3.25}, {"1,5E-1", 0.15},
        {"7", 7.0}, {"-0,125", -0.125}};
    for (const auto& [text, value] : good) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(StrToFloatPointOrComma(text), value);
    }
    // At most one separator is allowed, so grouped digits such as "1,2,3" or "1.5,2" are refused
    // and not guessed at. A trailing blank is an error although leading ones are not, and a lone
    // blank is an error although the empty text is 0. The forms inf, nan and 0x10, which the C
    // function strtod would accept, must be refused too.
    for (const char* bad : {"abc", "1.2.3", "1,2,3", "1.5,2", "12.5 ", "inf", "nan", "0x10", "-", "e5", " "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToFloatPointOrComma(bad), EConvertError);
    }
}

}  // namespace
