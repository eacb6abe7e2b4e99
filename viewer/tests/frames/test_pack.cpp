// Packed frames through the pack tool: the real zembra packs, tests and unpacks; a fake
// tool answers what the real one does not (error codes, missing and broken results).
// No run leaves a work folder behind (checked after every test).
#include <gtest/gtest.h>

#include <libxml/tree.h>
#include <sys/stat.h>

#include <sstream>

#include "FramesTestEnv.h"
#include "uKezLanguage.h"
#include "uKezTools.h"

namespace {

using orvextest::ReadAll;
using orvextest::SynthFrame;
using orvextest::WriteAll;

// A stand-in for the pack tool: it keeps a copy of its task beside itself, copies
// "<itself>.target" to the output of an UNPACK task, and writes "<itself>.ispack" or
// "<itself>.unpack" as the result file, each only when present.
const char* const kFakeTool = R"(#!/bin/sh
cp "$1" "$0.task"
res=$(sed -n 's:.*<ResPath>\(.*\)</ResPath>.*:\1:p' "$1")
mode=$(sed -n 's:.*<Mode>\(.*\)</Mode>.*:\1:p' "$1")
if [ "$mode" = UNPACK ]; then
  out=$(sed -n '/<output>/,/<\/output>/s:.*<string>\(.*\)</string>.*:\1:p' "$1")
  if [ -f "$0.target" ]; then cp "$0.target" "$out"; fi
  if [ -f "$0.unpack" ]; then cp "$0.unpack" "$res"; fi
else
  if [ -f "$0.ispack" ]; then cp "$0.ispack" "$res"; fi
fi
exit 0
)";

// Both arguments go into the XML as they are, without escaping, so a caller may pass only text
// that holds no markup. The Comment is fixed to "c": an expected message that carries the text of
// a case can only have come from Description.
std::string Result(const std::string& code, const std::string& description = "d") {
    return "<?xml version=\"1.0\"?>\n<ResultsList><Result><Code>" + code + "</Code><Comment>c</Comment><Description>" +
           description + "</Description></Result></ResultsList>\n";
}

// The elements of a task file, one line each: path of the element, then its text; read
// by python's own XML parser.
const char* const kTaskLines = R"(
import sys
import xml.etree.ElementTree as ET
def walk(e, path):
    path = path + '/' + e.tag
    text = (e.text or '').strip()
    print(path + (' = ' + text if text else ''))
    for c in e:
        walk(c, path)
walk(ET.parse(sys.argv[1]).getroot(), '')
with open(sys.argv[1], 'rb') as f:
    print(f.readline().decode().strip())
)";

// Each test first picks its tool: with the profile untouched the calls reach the real one, after
// UseFake() they reach the script. What the script answers is set by files written beside it, so a
// test writes those before the call it wants to steer, and reads the task back with TaskLines()
// afterwards.
class Pack : public framestest::FramesTest {
protected:
    // The base class goes first, because the lines below already use the program folder of f.
    void SetUp() override {
        FramesTest::SetUp();
        fake = f.Prog() + "fakezembra";
        // The file has to exist before chmod can mark it executable; without that bit the script
        // could not be started by its path.
        WriteAll(fake, kFakeTool);
        ::chmod(fake.c_str(), 0755);
    }
    // The path in the profile is relative and is looked up below f.Prog(), so "fakezembra" names
    // the very file that SetUp wrote to fake.
    void UseFake() {
        f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths><ZembraPath>fakezembra</ZembraPath>"
                       "</modulesPaths></root>\n");
    }
    // A plain frame with a plate, and its copy packed by the real pack tool.
    void PlainAndPacked(const std::string& plain, const std::string& packed) {
        // Packing is done by running the tool directly with a hand-written task, so the packed
        // input does not depend on the viewer code under test. The helper returns void because
        // gtest's ASSERT macros need that; a failed one ends this helper only.
        SynthFrame s = SmallFrame(64, 48);
        s.withPlate = true;
        s.plate = orvextest::QvtPlate(150, 30, 2.0, 0, 64, 48);
        Write(plain, s);
        const std::string task = f.Base() + "pack.xml";
        // In element text only & and < must be replaced; spaces and apostrophes may stay. The
        // folder "night & day 'one'" becomes "night &amp; day 'one'" in the task.
        auto escape = [](const std::string& s) {
            std::string out;
            for (char c : s) out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
            return out;
        };
        WriteAll(task, "<PackPattern><Mode>PACK</Mode><ResPath>" + f.Base() + "pack.result</ResPath><FitsList><input>"
                       "<string>" + escape(plain) + "</string></input></FitsList><OutputFitsList><output><string>" +
                           escape(packed) + "</string></output></OutputFitsList></PackPattern>");
        ASSERT_EQ(orvextest::RunTool(orvextest::ShellQuote(framestest::kZembra) + " " + orvextest::ShellQuote(task)), 0);
        ASSERT_TRUE(std::filesystem::exists(packed));
    }
    // Shows the task of the latest run of the fake tool, as each run overwrites the same ".task"
    // file. The last entry is not an element but the first line of the raw file, the XML
    // declaration, which a parser would not report.
    std::vector<std::string> TaskLines() {
        orvextest::TempDir dir;
        const std::string out = dir.file("lines.txt");
        WriteAll(dir.file("lines.py"), kTaskLines);
        EXPECT_EQ(orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(dir.file("lines.py")) + " " +
                                     orvextest::ShellQuote(fake + ".task") + " > " + orvextest::ShellQuote(out)),
                  0);
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(out));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Full path of the script, and the stem of its control files: ".ispack", ".unpack" and
    // ".target" steer it, ".task" is what it received.
    std::string fake;
};

using viewertest::MessageOf;

// A frame tile-compressed by the pack tool is read as it is: no copy is unpacked and the
// pack tool is not asked (a tool that is not there would fail the frame otherwise).
TEST_F(Pack, APackedFrameOpensAsItIs) {
    // A folder name that XML and a shell would both misread if handled carelessly.
    const std::string series = Folder("night & day 'one'");
    const std::string plain = f.Base() + "plain.fits", packed = series + "step0001.fits";
    PlainAndPacked(plain, packed);
    // These two checks do ask the pack tool, so they must come before the profile is pointed at a
    // tool that does not exist.
    EXPECT_TRUE(IsPackedFits(packed));
    EXPECT_FALSE(IsPackedFits(plain));
    f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths><ZembraPath>tools/nothere</ZembraPath>"
                   "</modulesPaths></root>\n");

    TKezSurvey survey;
    TKezFits* frame = survey.AddFits(packed);
    // The same file answered true to IsPackedFits above. False here, together with an opened name
    // equal to the file name, shows that the frame was read directly and not through an unpacked
    // copy.
    EXPECT_FALSE(frame->IsPacked());
    EXPECT_EQ(frame->GetFileName(), packed);
    EXPECT_EQ(frame->GetOpenedName(), packed);
    EXPECT_EQ(frame->GetKind(), fkStep);
    EXPECT_TRUE(frame->ObsTimeValid());
    EXPECT_TRUE(frame->HasEquSys());
    TFitsBitmap original;
    original.Open(plain);
    EXPECT_EQ(orvextest::KeptCards(frame->HeaderCards()), orvextest::KeptCards(original.HeaderCards()));
    // The frame is 64 x 48 pixels counted from 0, so (0, 0) and (63, 47) are opposite corners and
    // (20, 16) lies inside.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 16}, std::pair{63, 47}})
        EXPECT_EQ(frame->PixelValue(x, y), original.PixelValue(x, y));
    EXPECT_FALSE(std::filesystem::exists(series + "vastrel"));
    // Releasing a frame may clean up a temporary copy, but here the opened file is the user's own,
    // so it must still be there afterwards.
    frame->Release();
    EXPECT_TRUE(std::filesystem::exists(packed));
    EXPECT_EQ(survey.ZoneCount(), 0);
}

TEST_F(Pack, UnpackingMakesTheFolderAndASecondUnpackReplacesTheCopy) {
    const std::string series = Folder("series");
    PlainAndPacked(f.Base() + "plain.fits", series + "step1.fits");
    ASSERT_FALSE(std::filesystem::exists(series + "vastrel"));
    std::string target;
    UnpackFrame(target, series + "step1.fits");
    EXPECT_EQ(target, series + "vastrel/temp-unpack/step1.fits");
    const std::string first = ReadAll(target);
    ASSERT_FALSE(first.empty());
    // Spoiling the copy makes the second call prove something: had it kept an existing target, the
    // comparison with first below would read this text instead.
    WriteAll(target, "an old copy that is no FITS file");
    std::string again;
    UnpackFrame(again, series + "step1.fits");
    EXPECT_EQ(again, target);
    EXPECT_EQ(ReadAll(target), first);
    TFitsBitmap b;
    b.Open(target);
    EXPECT_EQ(b.Width(), 64);
    // A series that is a folder without a writable place for the result folder.
    const std::string locked = Folder("locked");
    // A plain file under the folder's name blocks its creation for any user, even one whom a
    // read-only folder would not stop.
    WriteAll(locked + "vastrel", "a file where the folder should be");
    // No step1.fits exists in this folder, yet the message is about the directory: the target
    // folder is made before a missing frame is noticed.
    EXPECT_EQ(MessageOf([&] { UnpackFrame(target, locked + "step1.fits"); }),
              "Can not create directory\n" + locked + "vastrel/temp-unpack/");
}

TEST_F(Pack, AnyAnswerButPackedReadsNotPacked) {
    UseFake();
    const std::string frame = Folder("fake") + "step1.fits";
    const std::pair<std::string, bool> answers[] = {
        {"1203", true}, {"1204", false}, {"1202", false}, {"4", false}, {"1205", false}, {"0", false}, {"-1", false},
    };
    // Only 1203 means packed; 0, which counts as success when unpacking, does not. The frame
    // itself is never written, as the script answers without looking at it.
    for (const auto& [code, packed] : answers) {
        SCOPED_TRACE(code);
        WriteAll(fake + ".ispack", Result(code));
        EXPECT_EQ(IsPackedFits(frame), packed);
    }
    // Seven entries are six elements and the XML declaration. They belong to the last run of the
    // loop, the one answered with -1.
    const auto lines = TaskLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "/PackPattern");
    EXPECT_EQ(lines[1], "/PackPattern/Mode = ISPACK");
    EXPECT_EQ(lines[2], "/PackPattern/FitsList");
    EXPECT_EQ(lines[3], "/PackPattern/FitsList/input");
    EXPECT_EQ(lines[4], "/PackPattern/FitsList/input/string = " + frame);
    // The name of the work folder after "Zembra" is not known to the test, so only the start of
    // the path and, below, its last 14 characters ("/zembra.result") are compared.
    EXPECT_EQ(lines[5].rfind("/PackPattern/ResPath = " + KezProfile->TempDir + "Zembra", 0), 0u) << lines[5];
    EXPECT_EQ(lines[5].substr(lines[5].size() - 14), "/zembra.result");
    EXPECT_EQ(lines[6], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

TEST_F(Pack, UnpackFailuresAreRaisedWithTheirMessages) {
    UseFake();
    const std::string series = Folder("fails");
    const std::string frame = series + "step1.fits", target = series + "vastrel/temp-unpack/step1.fits";
    struct Case {
        std::string name;
        std::string result;  // "" for no result file
        std::string expected;  // message; a leading "*" matches the end only
    };
    // Code 0 alone is not enough: the script has no ".target" to copy, so the promised output is
    // absent and the error names it. For other codes the Description becomes the message, and
    // "..." stands in where a needed text is absent or empty.
    const Case cases[] = {
        {"code 0 without a target", Result("0"), "Error a packer module!\nFile not found\n" + target},
        {"a failure code", Result("1200", "IOFITS code= 104  " + frame),
         "Error a packer module!\nIOFITS code= 104  " + frame},
        {"no result file", "", "*/zembra.result"},
        {"a root without a result", "<ResultsList/>", "*/zembra.result"},
        {"a result without a code", "<ResultsList><Result><Comment>c</Comment></Result></ResultsList>", "..."},
        {"a code that is no integer", Result("12a"), "\"12a\" is an invalid integer"},
        {"an empty description", Result("1200", ""), "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the answer of the case before, or "no result file" would still find one. Removing
        // a file that is not there is no error, which covers the first pass.
        std::filesystem::remove(fake + ".unpack");
        if (!c.result.empty()) WriteAll(fake + ".unpack", c.result);
        const std::string message = MessageOf([&] {
            std::string out;
            UnpackFrame(out, frame);
        });
        if (c.expected[0] == '*') {
            const std::string tail = c.expected.substr(1);
            ASSERT_GE(message.size(), tail.size()) << message;
            EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
        } else {
            EXPECT_EQ(message, c.expected);
        }
        // The work folder has to be gone after a failure too, so it must be removed on the way out
        // of an exception as well.
        EXPECT_EQ(framestest::Entries(KezProfile->TempDir), std::vector<std::string>{});
    }
    // The loop compared only the ends of these messages. Here their starts are checked, which
    // tells a result file without the expected node from no result file at all; rfind(text, 0) ==
    // 0 means "starts with".
    WriteAll(fake + ".unpack", "<ResultsList/>");
    EXPECT_EQ(MessageOf([&] { std::string out; UnpackFrame(out, frame); }).rfind("Invalid format file!\nNode not found\n" +
                                                                                 KezProfile->TempDir + "Zembra", 0),
              0u);
    std::filesystem::remove(fake + ".unpack");
    EXPECT_EQ(MessageOf([&] { std::string out; UnpackFrame(out, frame); }).rfind("File not found\n" +
                                                                                 KezProfile->TempDir + "Zembra", 0),
              0u);
    // Elements left open are not well-formed XML, so this fails in the parser, with a different
    // exception type than a readable file that lacks a node.
    WriteAll(fake + ".unpack", "<ResultsList><Result>");
    EXPECT_THROW(
        {
            std::string out;
            UnpackFrame(out, frame);
        },
        EXMLReadError);
    // The task names the target as the one output.
    const auto lines = TaskLines();
    // Nine elements and the XML declaration. The script saves its task before it answers, so the
    // run that ended in the exception above still left it to read.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "/PackPattern/Mode = UNPACK");
    EXPECT_EQ(lines[4], "/PackPattern/FitsList/input/string = " + frame);
    EXPECT_EQ(lines[5], "/PackPattern/OutputFitsList");
    EXPECT_EQ(lines[6], "/PackPattern/OutputFitsList/output");
    EXPECT_EQ(lines[7], "/PackPattern/OutputFitsList/output/string = " + target);
    EXPECT_EQ(lines[8].rfind("/PackPattern/ResPath = ", 0), 0u);
}

TEST_F(Pack, AFrameWhoseCopyDoesNotOpenLeavesNoCopy) {
    UseFake();
    const std::string series = Folder("badcopy");
    const std::string frame = series + "step1.fits";
    // The frame must be unreadable itself: one that opens directly, as in the first test, would
    // never lead AddFits to the tool.
    WriteAll(frame, "not a FITS file");
    WriteAll(fake + ".ispack", Result("1203"));
    WriteAll(fake + ".unpack", Result("0"));
    WriteAll(fake + ".target", "not a FITS file either");
    TKezSurvey survey;
    EXPECT_THROW(survey.AddFits(frame), EFitsError);
    // The script did put a copy here, as ".target" exists, so its absence shows that the failed
    // open removed it.
    EXPECT_FALSE(std::filesystem::exists(series + "vastrel/temp-unpack/step1.fits"));
    // A frame the tool calls not packed: the error of the FITS layer.
    WriteAll(fake + ".ispack", Result("1204"));
    EXPECT_THROW(survey.AddFits(frame), EFitsError);
}

TEST_F(Pack, AMissingPackToolIsFileNotFound) {
    f.WriteProfile("<?xml version=\"1.0\"?>\n<root><modulesPaths><ZembraPath>tools/nothere</ZembraPath>"
                   "</modulesPaths></root>\n");
    const std::string frame = Folder("notool") + "x.fits";
    WriteAll(frame, "text");
    EXPECT_EQ(MessageOf([&] { IsPackedFits(frame); }), "File not found\n" + f.Prog() + "tools/nothere");
    TKezSurvey survey;
    // The frame exists but is not FITS, which brings AddFits to the pack tool; the error then
    // names the tool's path, not the frame.
    EXPECT_EQ(MessageOf([&] { survey.AddFits(frame); }), "File not found\n" + f.Prog() + "tools/nothere");
}

TEST(PackXml, ElementsAndChildTexts) {
    TKezXmlDocument doc;
    _xmlNode* root = doc.NewRoot("R");
    AddChild(root, NewTextElement(doc.Doc(), "T", "a < b & 'c'"));
    AddChild(root, NewIntElement(doc.Doc(), "I", -42));
    // 0.1 has no exact binary form; the text must still be the short "0.1" and not a run of 17
    // digits.
    AddChild(root, NewFloatElement(doc.Doc(), "F", 0.1));
    AddChild(root, NewTextElement(doc.Doc(), "E", ""));
    AddChild(root, NewTextElement(doc.Doc(), "S", " 12 "));
    AddChild(root, NewTextElement(doc.Doc(), "B", "12a"));
    orvextest::TempDir dir;
    doc.Save(dir.file("x.xml"));
    const std::string text = ReadAll(dir.file("x.xml"));
    EXPECT_NE(text.find("<T>a &lt; b &amp; 'c'</T>"), std::string::npos) << text;
    EXPECT_NE(text.find("<F>0.1</F>"), std::string::npos) << text;
    const auto back = TKezXmlDocument::Load(dir.file("x.xml"));
    _xmlNode* r = back->Root();
    EXPECT_EQ(GetChildText(r, "T"), "a < b & 'c'");
    EXPECT_EQ(GetChildInt(r, "I"), -42);
    EXPECT_EQ(GetChildText(r, "F"), "0.1");
    // Blanks around a number are accepted, so " 12 " reads as 12, while trailing letters as in
    // "12a" raise EConvertError.
    EXPECT_EQ(GetChildInt(r, "S"), 12);
    // An empty element and a missing one give the same message, which is where the "..." of the
    // unpack failures comes from.
    EXPECT_EQ(MessageOf([&] { GetChildText(r, "E"); }), "...");
    EXPECT_EQ(MessageOf([&] { GetChildText(r, "missing"); }), "...");
    EXPECT_THROW(GetChildInt(r, "B"), EConvertError);
    EXPECT_THROW(doc.Save(dir.file("no/such/folder/x.xml")), EFCreateError);
}

}  // namespace
