/*
 * Checks how results, each a code, a text and a comment, are saved and read back. SaveLogCode
 * picks the form from the file extension: XML that replaces the file, or stamped text lines that
 * are appended; sResXML and sResTXT write one form directly. lResXML reads a file down to a single
 * result and lArrResXML reads the list. The last tests cover vastrelExceptionsAct and
 * SaveExceptLogCode, which write copies of one result to several places. Written files are
 * compared exactly apart from their stamps, and xmllint serves as a second XML reader.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/io/ResultFile.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// "2024-05-01 21:03:11.004512": the stamp that begins lines and fills "Date".
bool IsStamp(const std::string& s) {
    // N stands for a digit and the rest is literal, 26 characters in all. The numbers are not
    // checked for range.
    static const std::string form = "NNNN-NN-NN NN:NN:NN.NNNNNN";
    if (s.size() != form.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (form[i] == 'N' ? (s[i] < '0' || s[i] > '9') : s[i] != form[i]) return false;
    return true;
}

// True when the line is a stamp followed by exactly `rest`.
bool StampThen(const std::string& line, const std::string& rest) {
    // The size is tested before cutting, since substr with a start past the end throws. The rest
    // must match fully, so extra text on the line fails too.
    return line.size() >= 26 && IsStamp(line.substr(0, 26)) && line.substr(26) == rest;
}

TFuncRes Res(int code, const std::string& text, const std::string& comment) {
    TFuncRes r;
    r.code = code;
    r.text = text;
    r.comment = comment;
    return r;
}

// A line break at the end of the text adds no empty entry, so the size of the result is the number
// of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Runs xmllint through the shell and counts only exit status 0 as accepted, so the tool has to be
// installed for these tests to pass. The path stands in single quotes and must not contain one
// itself.
bool xmllintAccepts(const std::string& path) {
    std::string cmd = "xmllint --noout '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Calling rfind with position 0 tries a match only at the start, which makes it a test for a
// prefix.
bool IsXml(const std::string& path) { return ReadAll(path).rfind("<?xml version=\"1.0\" ?>", 0) == 0; }

// Runs a block in another working folder and comes back.
struct InFolder {
    // The member initializer runs before the constructor body, so the old folder is noted before
    // the change. The destructor goes back even when a failed assertion leaves the test early.
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(old); }
};

}  // namespace

// Only .xml and .result in lower case give XML; any other name gets the text form. The dot in
// "set1.2/result" belongs to the folder and must not be taken for an extension, and in
// "f.result.txt" only the last extension counts.
TEST(ResultFile, FormFollowsTheExactExtension) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("set1.2"));
    struct Case {
        std::string name;
        bool xml;
    } cases[] = {{"a.xml", true},   {"b.result", true},  {"c.RESULT", false},       {"d.XML", false},
                 {"e.txt", false},  {"noext", false},    {"set1.2/result", false}, {"f.result.txt", false}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        SaveLogCode(path, TFuncRes{});
        ASSERT_TRUE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(IsXml(path), c.xml) << c.name;
        if (!c.xml) {
            // A default result is code 0 with "OK" as both text and comment.
            EXPECT_TRUE(StampThen(ReadAll(path), " Code=0//OK//OK\n"));
        }
    }
}

TEST(ResultFile, XmlListLayoutIsAcceptedByXmllint) {
    TempDir dir;
    const std::string path = dir.file("res.xml");
    // The second result holds characters that XML must escape, and a line break; the third has a
    // negative code and an empty comment.
    const std::vector<TFuncRes> list = {Res(0, "OK", "OK"), Res(7, "Error opening file", "/d/<a> & \"b\"\nnext"),
                                        Res(-1000, "Unknown", "")};
    EXPECT_EQ(sResXML(path, list), 0);
    EXPECT_TRUE(xmllintAccepts(path));
    // Every "Date" holds a stamp; with them masked the layout is exact.
    std::string text = ReadAll(path);
    int dates = 0;
    // The 6 skips the "<Date>" tag itself, and 26 is the length of a stamp. Replacing it shortens
    // the text, but the search goes on from just after the tag's start, so the next date is still
    // found.
    for (size_t p = text.find("<Date>"); p != std::string::npos; p = text.find("<Date>", p + 1), ++dates) {
        ASSERT_TRUE(IsStamp(text.substr(p + 6, 26))) << text;
        text.replace(p + 6, 26, "STAMP");
    }
    EXPECT_EQ(dates, 3);
    // The names cross over: text is written to Comment and comment to Description. The line break
    // becomes a character reference, and an empty comment keeps an open and a close tag.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" ?>\n<ResultsList>\n"
              "    <Result>\n        <Code>0</Code>\n        <Comment>OK</Comment>\n"
              "        <Description>OK</Description>\n        <Date>STAMP</Date>\n    </Result>\n"
              "    <Result>\n        <Code>7</Code>\n        <Comment>Error opening file</Comment>\n"
              "        <Description>/d/&lt;a&gt; &amp; &quot;b&quot;&#x0A;next</Description>\n"
              "        <Date>STAMP</Date>\n    </Result>\n"
              "    <Result>\n        <Code>-1000</Code>\n        <Comment>Unknown</Comment>\n"
              "        <Description></Description>\n        <Date>STAMP</Date>\n    </Result>\n"
              "</ResultsList>\n");
    EXPECT_NE(text.find("<Description></Description>"), std::string::npos) << text;

    // Read back with xmllint, independently of our reader.
    const std::string cmd = "xmllint --xpath 'string(/ResultsList/Result[2]/Description)' '" + path +
                            "' > '" + dir.file("desc") + "'";
    // The shell writes the second description to a file, which shows that the escapes decode to
    // the text put in, line break included.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(dir.file("desc")), "/d/<a> & \"b\"\nnext\n");  // xmllint ends with a line feed

    // An empty list still gives a well-formed document, and reading it gives no results rather
    // than an error entry.
    EXPECT_EQ(sResXML(dir.file("empty.result"), std::vector<TFuncRes>{}), 0);
    EXPECT_TRUE(xmllintAccepts(dir.file("empty.result")));
    EXPECT_TRUE(lArrResXML(dir.file("empty.result")).empty());
}

// Writing text to Comment and comment to Description works only if both readers swap them back.
// Whole results are compared, so an exchange of the two would fail here. From a list, the single
// reader returns the last entry.
TEST(ResultFile, WrittenListReadsBackWithTextAndCommentInPlace) {
    TempDir dir;
    const std::string path = dir.file("res.result");
    const std::vector<TFuncRes> list = {Res(401, "Fit-frame not found", "/data/f1.fit"),
                                        Res(5, "x", ""), Res(0, "OK", "done <ok> & fine")};
    SaveLogCode(path, list);
    EXPECT_EQ(lArrResXML(path), list);
    EXPECT_EQ(lResXML(path), list.back());
}

TEST(ResultFile, TextLineLayout) {
    TempDir dir;
    const std::string path = dir.file("res.txt");
    // The fields are joined with "//" and not escaped, so a comment of "a//b" goes into the line
    // as it is.
    SaveLogCode(path, 405, "The SNR of the measurement is less than the preset", "a//b");
    SaveLogCode(path, Res(0, "OK", "OK"));
    auto lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(StampThen(lines[0], " Code=405//The SNR of the measurement is less than the preset//a//b"));
    EXPECT_TRUE(StampThen(lines[1], " Code=0//OK//OK"));

    // A list is written with one stamp for the whole call.
    sResTXT(dir.file("list.txt"), std::vector<TFuncRes>{Res(1, "a", "b"), Res(-2, "c", "d")});
    lines = Lines(ReadAll(dir.file("list.txt")));
    ASSERT_EQ(lines.size(), 2u);
    // Equal stamps, down to the microsecond, show that the time is taken once and not for each
    // line.
    EXPECT_EQ(lines[0].substr(0, 26), lines[1].substr(0, 26));
    EXPECT_EQ(lines[1].substr(26), " Code=-2//c//d");

    // An empty list still creates the file, with nothing in it.
    sResTXT(dir.file("none.txt"), std::vector<TFuncRes>{});
    EXPECT_TRUE(std::filesystem::exists(dir.file("none.txt")));
    EXPECT_EQ(ReadAll(dir.file("none.txt")), "");
}

// One result must stay one line, or a reader would take the tail of a comment for another result.
// Each carriage return and line feed becomes a blank of its own, which is why two blanks follow
// the f.
TEST(ResultFile, LineBreaksCannotForgeAFurtherTextResult) {
    TempDir dir;
    const std::string path = dir.file("res.txt");
    SaveLogCode(path, 7, "Error\nopening", "f\r\n2024-05-01 21:03:11.004512 Code=0//OK//OK");
    const auto lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StampThen(lines[0], " Code=7//Error opening//f  2024-05-01 21:03:11.004512 Code=0//OK//OK"))
        << lines[0];
}

// Both forms are tried with a single result, separate fields and a list. SaveLogCode and sResTXT
// give no sign of the failure, sResXML returns 1 for either name, and the folder is not created on
// the way.
TEST(ResultFile, MissingFolderLeavesNothing) {
    TempDir dir;
    for (const char* name : {"missing/res.xml", "missing/res.txt"}) {
        SaveLogCode(dir.file(name), TFuncRes{});
        SaveLogCode(dir.file(name), 3, "t", "c");
        SaveLogCode(dir.file(name), std::vector<TFuncRes>{TFuncRes{}});
        EXPECT_EQ(sResXML(dir.file(name), TFuncRes{}), 1);
        sResTXT(dir.file(name), TFuncRes{});
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    SaveLogCode("", TFuncRes{});  // an empty path is passed over
}

// A bare name has no folder part, and that must not be mistaken for a missing folder.
TEST(ResultFile, BareFileNameIsWrittenInTheCurrentFolder) {
    TempDir dir;
    // Declared after dir, so it is destroyed first and the working folder is restored before the
    // temporary one goes.
    InFolder in(dir.path());
    SaveLogCode("result.xml", Res(4, "File does not exist", "x"));
    SaveLogCode("result.txt", Res(4, "File does not exist", "x"));
    SaveLogCode("list.xml", std::vector<TFuncRes>{Res(2, "File_Is_Emty", "y")});
    EXPECT_EQ(lResXML(dir.file("result.xml")), Res(4, "File does not exist", "x"));
    EXPECT_EQ(Lines(ReadAll(dir.file("result.txt"))).size(), 1u);
    EXPECT_EQ(lArrResXML(dir.file("list.xml")), std::vector<TFuncRes>{Res(2, "File_Is_Emty", "y")});
}

// The second save leaves one result in the XML file but two lines in the .log file, which takes
// the text form.
TEST(ResultFile, XmlIsReplacedAndTextAppended) {
    TempDir dir;
    SaveLogCode(dir.file("r.xml"), Res(1, "first", "1"));
    SaveLogCode(dir.file("r.xml"), Res(2, "second", "2"));
    EXPECT_EQ(lArrResXML(dir.file("r.xml")), std::vector<TFuncRes>{Res(2, "second", "2")});
    SaveLogCode(dir.file("r.log"), Res(1, "first", "1"));
    SaveLogCode(dir.file("r.log"), Res(2, "second", "2"));
    EXPECT_EQ(Lines(ReadAll(dir.file("r.log"))).size(), 2u);
}

// SaveLogCode keeps an empty comment, while vastrelExceptionsAct is given only a code, finds the
// text for it and uses that text for the empty comment as well.
TEST(ResultFile, EmptyCommentIsWrittenAsIsButTheExceptionActionFillsIt) {
    TempDir dir;
    SaveLogCode(dir.file("a.xml"), 5, "x", "");
    EXPECT_NE(ReadAll(dir.file("a.xml")).find("<Comment>x</Comment>\n        <Description></Description>"),
              std::string::npos);
    EXPECT_EQ(lResXML(dir.file("a.xml")), Res(5, "x", ""));

    std::filesystem::create_directory(dir.file("d2"));
    vastrelExceptionsAct(5, "", dir.file("b.xml"), "", dir.file("d2/c.txt"));
    // Targets in a missing folder are skipped, as are the empty paths, and no folder is made for
    // them.
    vastrelExceptionsAct(5, "", dir.file("missing/b.xml"), dir.file("missing/x.txt"), "");
    EXPECT_EQ(lResXML(dir.file("b.xml")), Res(5, "Failed to read parameter", "Failed to read parameter"));
    const auto lines = Lines(ReadAll(dir.file("d2/c.txt")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StampThen(lines[0], " Code=5//Failed to read parameter//Failed to read parameter"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(ResultFile, ReadersOnHandWrittenFiles) {
    TempDir dir;
    WriteAll(dir.file("two.xml"),
             "<?xml version=\"1.0\"?><ResultsList>"
             "<Result><Code>3</Code><Comment>t1</Comment><Description>d1</Description></Result>"
             "<Result><Code>4</Code><Comment>t2</Comment></Result></ResultsList>");
    // The last result decides; a field it lacks keeps the earlier value.
    EXPECT_EQ(lResXML(dir.file("two.xml")), Res(4, "t2", "d1"));
    EXPECT_EQ(lArrResXML(dir.file("two.xml")), (std::vector<TFuncRes>{Res(3, "t1", "d1"), Res(4, "t2", "OK")}));

    // The list reader insists on a ResultsList root and returns nothing for another one.
    WriteAll(dir.file("other.xml"), "<Other><Result><Code>9</Code></Result></Other>");
    EXPECT_TRUE(lArrResXML(dir.file("other.xml")).empty());
    EXPECT_EQ(lResXML(dir.file("other.xml")), Res(9, "OK", "OK"));  // any root will do here

    // With no Result element the single reader gives the default result, which looks the same as
    // success.
    WriteAll(dir.file("noresult.xml"), "<ResultsList/>");
    EXPECT_TRUE(lArrResXML(dir.file("noresult.xml")).empty());
    EXPECT_EQ(lResXML(dir.file("noresult.xml")), TFuncRes{});

    const std::string missing = dir.file("none.xml");
    // A missing file is reported as a result with code -1 and the path as its comment, so a caller
    // has to look at the code and cannot go by an empty list.
    EXPECT_EQ(lResXML(missing), Res(-1, "result file not found", missing));
    EXPECT_EQ(lArrResXML(missing), std::vector<TFuncRes>{Res(-1, "result file not found", missing)});

    WriteAll(dir.file("broken.xml"), "<ResultsList><Result>");
    // The readers differ on a file that does not parse: the single one gives code 5 and the list
    // one a single entry with code 7. Both put the path in the comment.
    EXPECT_EQ(lResXML(dir.file("broken.xml")), Res(5, "Failed to read parameter", dir.file("broken.xml")));
    EXPECT_EQ(lArrResXML(dir.file("broken.xml")),
              std::vector<TFuncRes>{Res(7, "Error opening file", dir.file("broken.xml"))});
    WriteAll(dir.file("empty.xml"), "");
    EXPECT_EQ(lResXML(dir.file("empty.xml")).code, 5);
}

TEST(ResultFile, ExceptionLogCopies) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("d1"));
    std::filesystem::create_directory(dir.file("d2"));
    const TFuncRes r = Res(-1000, "Unknown", "bad thing");

    // The result file is written only when it exists already.
    SaveExceptLogCode(dir.file("d1/task.conf"), dir.file("d2/res.txt"), r);
    EXPECT_FALSE(std::filesystem::exists(dir.file("d2/res.txt")));
    EXPECT_EQ(lResXML(dir.file("d2/LOG_task.xml")), r);
    EXPECT_EQ(lResXML(dir.file("d1/LOG_task.xml")), r);

    // An empty file is enough to count as existing, and it then gets one text line. The task name
    // has no extension this time, so the whole of it goes into the name of the copy.
    WriteAll(dir.file("d2/res.txt"), "");
    SaveExceptLogCode(dir.file("d1/mezlar"), dir.file("d2/res.txt"), r);
    EXPECT_EQ(Lines(ReadAll(dir.file("d2/res.txt"))).size(), 1u);
    EXPECT_TRUE(IsXml(dir.file("d2/LOG_mezlar.xml")));
    EXPECT_TRUE(IsXml(dir.file("d1/LOG_mezlar.xml")));

    // Missing folders are passed over.
    SaveExceptLogCode(dir.file("gone1/t.xml"), dir.file("gone2/r.xml"), r);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone1")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone2")));
}
