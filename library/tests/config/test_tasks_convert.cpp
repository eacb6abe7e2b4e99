/*
 * These GoogleTest cases pin down how XML conversion settings are read into plain records, and how
 * one such record is written out and read back. The tests write small documents into a TempDir,
 * hand the path to a loader and compare the filled record. The loaders fill variables passed by
 * reference, so many cases preload them to show which values survive, which are replaced and which
 * lists are appended to. Failure shows in different ways that the tests keep apart: an untouched
 * record, a false return, or a TFuncRes with code, text and comment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ConfigTestHelpers.h"
#include "TempDir.h"
#include "vastrel/config/Tasks.h"

using namespace vastrelUtils;
using configtest::writeXml;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
using Strings = std::vector<std::string>;

namespace {

// The root element is not closed, so the file exists and opens but cannot be parsed. This keeps
// the broken case separate from the missing one.
std::string brokenFile(const TempDir& dir) { return writeXml(dir, "broken.xml", "<root><a>1</a>"); }

// Wraps one group so that expected values read like their source text: ex({3, 5, 7}) stands for
// "3;5;7;". The first number of a group is the object index.
TExcludeList ex(std::vector<int32_t> v) { return TExcludeList{std::move(v)}; }

}  // namespace

// An input whose string is empty, or which has no string child, adds nothing. Repeated FitsList
// blocks accumulate in document order.
TEST(PackTask, ReadsModeAndBothListsAppendingNonEmptyPaths) {
    TempDir dir;
    const std::string path = writeXml(dir, "pack.xml",
                                      "<PackPattern><Mode>UNPACK</Mode><ResPath>/w/zembra.result</ResPath>\n"
                                      "<FitsList><input><string>/s/a.fits.fz</string></input>"
                                      "<input><string></string></input><input/>"
                                      "<input><string>/s/b.fits.fz</string></input></FitsList>\n"
                                      "<FitsList><input><string>/s/c.fits.fz</string></input></FitsList>\n"
                                      "<OutputFitsList><output><string>/t/a.fits</string></output>"
                                      "<output><string>/t/b.fits</string></output></OutputFitsList>\n"
                                      "</PackPattern>");
    T_PACK pack;
    // Preloaded because the loader appends: if it cleared the list first, "earlier" would be gone
    // from the comparison below.
    pack.FitsList = {"earlier"};
    lPACKxml(path, pack);
    EXPECT_EQ(pack.Mode, "UNPACK");
    EXPECT_EQ(pack.ResPath, "/w/zembra.result");
    // Five input elements in two blocks give three paths, and the preloaded entry stays in front
    // of them.
    EXPECT_EQ(pack.FitsList, (Strings{"earlier", "/s/a.fits.fz", "/s/b.fits.fz", "/s/c.fits.fz"}));
    EXPECT_EQ(pack.OutputFitsList, (Strings{"/t/a.fits", "/t/b.fits"}));
}

// Failure is judged here by the record alone: it must still equal the copy made before the call.
TEST(PackTask, MissingOrBrokenFileChangesNothing) {
    TempDir dir;
    // All four initialisers are non-empty, so clearing any one of them on failure would break the
    // equality.
    T_PACK before{"PACK", "r", {"x"}, {"y"}};
    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        T_PACK pack = before;
        lPACKxml(p, pack);
        EXPECT_EQ(pack, before);
    }
}

// Interval 7.5, object 2 and autoname false differ from the defaults 30.0, 0 and true, so a pass
// shows that they came from the file.
TEST(ConversionTask, ReadsEveryKeyAndTheSeries) {
    TempDir dir;
    // In excludes a semicolon ends a number and a blank ends a group, so "3;5;7; 4;1; " gives the
    // two groups {3,5,7} and {4,1}. The trailing blank opens no third group.
    const std::string path = writeXml(dir, "task.xml",
                                      "<quessels>\n"
                                      "  <inputformat>orvex</inputformat><outputformat>mpc</outputformat>\n"
                                      "  <originator>Hill top</originator><REFERENCE_FRAME>EME2000</REFERENCE_FRAME>\n"
                                      "  <path_in>/in/a.tdm</path_in><out_dir>/out/</out_dir>\n"
                                      "  <outputextension>txt</outputextension><PARTICIPANT_1>T-1</PARTICIPANT_1>\n"
                                      "  <autoname>false</autoname><longname>TRUE</longname>"
                                      "<autoTelescope>true</autoTelescope>\n"
                                      "  <whatSave>object</whatSave><interval>7.5</interval><object>2</object>\n"
                                      "  <toSeparateFile>eachgroup</toSeparateFile><path_res>/w/q.result</path_res>\n"
                                      "  <paths>\n"
                                      "    <seria><path>/s/1/obj.txt</path><filtr>R</filtr><telescope>T1</telescope>"
                                      "<excludes>3;5;7; 4;1; </excludes></seria>\n"
                                      "    <seria><path>/s/2/obj.txt</path><excludes>2</excludes></seria>\n"
                                      "    <seria></seria>\n"
                                      "    <seria><path>/s/3/obj.txt</path><excludes>0;2;5; 3;1;</excludes></seria>\n"
                                      "  </paths>\n"
                                      "</quessels>\n");
    TConvMea conv;
    TFuncRes res;
    ASSERT_TRUE(ltaskconv(path, conv, res));
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(conv.inputformat, "orvex");
    EXPECT_EQ(conv.outputformat, "mpc");
    EXPECT_EQ(conv.originator, "Hill top");
    EXPECT_EQ(conv.REFERENCE_FRAME, "EME2000");
    EXPECT_EQ(conv.path_in, "/in/a.tdm");
    EXPECT_EQ(conv.out_dir, "/out/");
    EXPECT_EQ(conv.outputextension, "txt");
    EXPECT_EQ(conv.PARTICIPANT_1, "T-1");
    EXPECT_FALSE(conv.autoname);
    EXPECT_FALSE(conv.longname);  // only the exact text "true"
    EXPECT_TRUE(conv.autoTelescope);
    EXPECT_EQ(conv.whatSave, "object");
    EXPECT_DOUBLE_EQ(conv.interval, 7.5);
    EXPECT_EQ(conv.object, 2);
    EXPECT_EQ(conv.toSeparateFile, "eachgroup");
    EXPECT_EQ(conv.path_res, "/w/q.result");

    ASSERT_EQ(conv.paths.size(), 3u);  // the seria without content names no series
    EXPECT_EQ(conv.paths[0], (TSeria2{"/s/1/obj.txt", "R", "T1", {ex({3, 5, 7}), ex({4, 1})}}));
    // This seria has neither filtr nor telescope, so both fields hold the default words "filter"
    // and "telescope", not empty strings.
    EXPECT_EQ(conv.paths[1], (TSeria2{"/s/2/obj.txt", "filter", "telescope", {ex({2})}}));
    // Zero is an ordinary number here, even as the first of a group: "0;2;5; 3;1;" keeps it.
    EXPECT_EQ(conv.paths[2].excludes, (std::vector<TExcludeList>{ex({0, 2, 5}), ex({3, 1})}));

    // The overload without a TFuncRes must fill an equal record. It returns true here because
    // every exclusion in the file could be read.
    TConvMea viaShortForm;
    EXPECT_TRUE(ltaskconv(path, viaShortForm));
    EXPECT_EQ(viaShortForm, conv);
}

// A key with empty text counts as absent: originator is present but empty and still ends up as
// "observatory".
TEST(ConversionTask, AbsentKeysKeepTheRecordDefaults) {
    TempDir dir;
    const std::string path = writeXml(dir, "task.xml",
                                      "<quessels><inputformat>tdm</inputformat><outputformat>mpc</outputformat>"
                                      "<path_in>/a.tdm</path_in><path_res>/r.result</path_res>"
                                      "<originator></originator><object>two</object></quessels>");
    TConvMea conv;
    // An old entry is planted to show that paths is not appended to, unlike FitsList of the pack
    // task.
    conv.paths = {TSeria2{"/old", "V", "T", {}}};
    ASSERT_TRUE(ltaskconv(path, conv));
    EXPECT_TRUE(conv.autoname);
    EXPECT_TRUE(conv.longname);
    EXPECT_TRUE(conv.autoTelescope);
    EXPECT_EQ(conv.object, 0);  // a word reads as 0
    EXPECT_DOUBLE_EQ(conv.interval, 30.0);
    EXPECT_EQ(conv.originator, "observatory");
    EXPECT_EQ(conv.PARTICIPANT_1, "telescope");
    EXPECT_TRUE(conv.paths.empty());  // replaced even without a paths element
}

// The first seria decides for the whole list. If it has no child elements, the later seria with a
// path is not taken either, and bare text does not count as content. An empty seria further down,
// as in the test of every key, is merely skipped. The last case shows that the container must be
// named paths.
TEST(ConversionTask, SeriesListIsEmptyWhenTheFirstSeriaIsEmpty) {
    TempDir dir;
    for (const std::string& paths :
         {std::string("<paths><seria/><seria><path>/s/1</path></seria></paths>"),
          std::string("<paths><seria>text only</seria><seria><path>/s/1</path></seria></paths>"),
          std::string("<paths/>"), std::string("<other><seria><path>/s/1</path></seria></other>")}) {
        SCOPED_TRACE(paths);
        TConvMea conv;
        // The root is called q here and quessels elsewhere, and both are accepted, so the loader
        // does not depend on that name.
        ASSERT_TRUE(ltaskconv(writeXml(dir, "t.xml", "<q>" + paths + "</q>"), conv));
        EXPECT_TRUE(conv.paths.empty());
    }
}

// An unreadable piece is dropped and the rest of its group kept, unless it is the first piece,
// whose loss drops the group. The long form still returns true, so a caller has to look at
// res.code to learn that something was left out.
TEST(ConversionTask, BadExclusionPieceIsReportedWithItsLineAndLeftOut) {
    // Pieces are read strictly: "5x" is not taken as 5, so "3;5x;" leaves {3}. An empty piece, as
    // in "3;;5;", is reported, while an empty group between two blanks is not. 99999999999 does
    // not fit int32_t and is dropped. A single plus sign is fine, so "+3;5;" gives {3,5}, but
    // "+-1" is refused.
    struct Case {
        std::string excludes;
        std::vector<TExcludeList> expected;
        bool reported;
    } cases[] = {
        {"3;5;7; 4;1; ", {ex({3, 5, 7}), ex({4, 1})}, false},
        {"3;5;  4;1;", {ex({3, 5}), ex({4, 1})}, false},  // empty group: nothing to exclude
        {"  ", {}, false},
        {"3;x;5; 4;1;", {ex({3, 5}), ex({4, 1})}, true},
        {"3;5x; 4;1;", {ex({3}), ex({4, 1})}, true},
        {"x;1; 4;2;", {ex({4, 2})}, true},  // no object index: the whole group is left out
        {"3;;5;", {ex({3, 5})}, true},
        {"3;99999999999;", {ex({3})}, true},
        {"4;+-1; +3;5;", {ex({4}), ex({3, 5})}, true},  // one sign per number
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excludes);
        const std::string path = writeXml(dir, "t.xml",
                                          "<quessels>\n<paths>\n<seria><path>/s</path>\n<excludes>" + c.excludes +
                                              "</excludes></seria>\n</paths>\n</quessels>\n");
        TConvMea conv;
        TFuncRes res;
        // A number that cannot be read must come back as a code and not as an exception, even when
        // it overflows.
        ASSERT_NO_THROW(EXPECT_TRUE(ltaskconv(path, conv, res)));
        ASSERT_EQ(conv.paths.size(), 1u);
        EXPECT_EQ(conv.paths[0].excludes, c.expected);
        if (c.reported) {
            EXPECT_EQ(res.code, 5);
            EXPECT_NE(res.comment.find(path + ", line 5: "), std::string::npos) << res.comment;
            // The message must also contain the first two characters of the excludes text, for
            // example "3;" for "3;x;5; 4;1;".
            EXPECT_NE(res.comment.find(c.excludes.substr(0, 2)), std::string::npos) << res.comment;
        } else {
            EXPECT_EQ(res.code, 0);
        }
        // The short form refuses a task whose exclusions it could not read.
        TConvMea again;
        EXPECT_EQ(ltaskconv(path, again), !c.reported);
    }
}

TEST(ConversionTask, MissingOrBrokenFileIsRefusedUnchanged) {
    TempDir dir;
    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        TConvMea conv;
        // One value differs from the defaults, so a record that was reset on failure would be
        // noticed as well as one that was partly filled.
        conv.path_in = "kept";
        EXPECT_FALSE(ltaskconv(p, conv));
        TConvMea expected;
        expected.path_in = "kept";
        EXPECT_EQ(conv, expected);
    }
}

// The file gives nine of the ten values. The one for res is left out, so res must still hold
// "kept" afterwards.
TEST(OlderConversionSettings, ConvertMeaReadsTenKeys) {
    TempDir dir;
    const std::string path = writeXml(dir, "c.xml",
                                      "<r><path_in>a</path_in><path_out>b</path_out><format_in>tdm</format_in>"
                                      "<format_out>mea</format_out><names_sat>n.txt</names_sat>"
                                      "<pathHeader>h.txt</pathHeader><indMea>12</indMea><AddFNCode>X1</AddFNCode>"
                                      "<LogPath>l.log</LogPath></r>");
    std::string in, out, fin, fout, names, header, add, log, res = "kept";
    int32_t ind = -5;
    lconvertmea(path, in, out, fin, fout, names, header, ind, add, log, res);
    // Nine of the outputs are strings passed side by side, where the compiler cannot notice a
    // swap. Distinct texts show that each one lands in its own variable.
    EXPECT_EQ((Strings{in, out, fin, fout, names, header, add, log, res}),
              (Strings{"a", "b", "tdm", "mea", "n.txt", "h.txt", "X1", "l.log", "kept"}));
    EXPECT_EQ(ind, 12);

    in = "x";
    // The first argument now holds "x" instead of the "a" from the file, so both failing calls
    // must leave it alone. The index likewise stays at the 12 read before.
    lconvertmea(brokenFile(dir), in, out, fin, fout, names, header, ind, add, log, res);
    lconvertmea(dir.file("none.xml"), in, out, fin, fout, names, header, ind, add, log, res);
    EXPECT_EQ(in, "x");
    EXPECT_EQ(ind, 12);
}

// The second block replaces pathMeasurment with "m2", but its empty pathRes does not blank "r1",
// and keys it lacks keep the values of the first block.
TEST(OlderConversionSettings, LaterConvertFormatsOverridesEarlier) {
    TempDir dir;
    const std::string path = writeXml(dir, "f.xml",
                                      "<r><ConvertFormats><pathMeasurment>m1</pathMeasurment><toFormat>tdm</toFormat>"
                                      "<pathIDNamesSat>ids</pathIDNamesSat><pathListAddFNCode>l</pathListAddFNCode>"
                                      "<AddFNCode>A</AddFNCode><OutPutDir>/o</OutPutDir><pathLog>g</pathLog>"
                                      "<pathRes>r1</pathRes></ConvertFormats>"
                                      "<ConvertFormats><pathMeasurment>m2</pathMeasurment><pathRes></pathRes>"
                                      "</ConvertFormats></r>");
    TThressConvFormats f;
    lThresConvFormats(path, f);
    EXPECT_EQ(f, (TThressConvFormats{"m2", "tdm", "ids", "l", "A", "/o", "g", "r1"}));
    TThressConvFormats g{"keep", "", "", "", "", "", "", ""};
    lThresConvFormats(brokenFile(dir), g);
    EXPECT_EQ(g.pathMeasurment, "keep");
}

TEST(TableConversionSettings, WrittenFileReadsBackAndIsPlainXml) {
    TempDir dir;
    const std::string path = dir.file("conv.xml");
    // The initialiser order is not the file order: Mode is third here but the first element
    // written. The second value goes to spareText, which the writer leaves out, so the expected
    // record has it cleared.
    const TConfConvert conf{"/c/u.conf", "not written", "blobs", "/l/x.log", "/r/x.result",
                            "/b/t.tableblob", "/b/b.bin", "/f/a.fits"};
    ASSERT_EQ(sConvToTable(path, conf), 0);

    TConfConvert back;
    const TFuncRes res = lConvToTable(path, back);
    // A successful read must give a result equal to a default-built one, so its text, comment and
    // items are covered along with the code.
    EXPECT_EQ(res, TFuncRes{});
    TConfConvert expected = conf;
    expected.spareText.clear();
    EXPECT_EQ(back, expected);

    // Both outside checks go through the shell, so xmllint and /usr/bin/python3 have to be
    // installed; a missing program gives a non-zero status and fails the test. The single quotes
    // keep a path with blanks in one piece.
    ASSERT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    // Element order, no attributes and the declaration, judged by another parser.
    const std::string script =
        "import sys, xml.dom.minidom as m\n"
        "d = m.parse(sys.argv[1]); r = d.documentElement\n"
        "assert r.tagName == 'ConvToTableSettings', r.tagName\n"
        "names = [e.tagName for e in r.childNodes if e.nodeType == 1]\n"
        "assert names == ['Mode','LogPath','ResPath','BlobTablePath','BlobBinPath','FitPath','ConfigVastrelPath'], "
        "names\n"
        "assert all(not e.attributes.length for e in r.childNodes if e.nodeType == 1)\n"
        "assert r.getElementsByTagName('Mode')[0].firstChild.data == 'blobs'\n";
    const std::string scriptPath = dir.file("check.py");
    // A failed assert ends Python with a non-zero status, which is what the next check sees. The
    // script filters on nodeType 1, so white space between the elements is not judged.
    WriteAll(scriptPath, script);
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + scriptPath + "' '" + path + "'").c_str()), 0);
    // With position 0, rfind can match only at the start, so the declaration must be the first
    // thing in the file.
    EXPECT_EQ(ReadAll(path).rfind("<?xml version=\"1.0\"", 0), 0u);
}

// An element written with empty text must not wipe the value the reader's record already holds.
TEST(TableConversionSettings, EmptyTextsKeepReaderValuesAndFailuresGiveCodes) {
    TempDir dir;
    const std::string path = dir.file("conv.xml");
    ASSERT_EQ(sConvToTable(path, TConfConvert{}), 0);
    // Distinct letters make a wiped or swapped field visible. The second field stays empty because
    // the file does not carry it.
    TConfConvert back{"c", "", "m", "l", "r", "t", "b", "f"};
    EXPECT_EQ(lConvToTable(path, back).code, 0);
    EXPECT_EQ(back, (TConfConvert{"c", "", "m", "l", "r", "t", "b", "f"}));

    const std::string missing = dir.file("none.xml");
    // A missing file gives 138 and a broken one 139. Here the comment is the path behind
    // "lConvToTable=", for a broken file it is the bare path; in both cases items repeats the
    // comment as its single entry.
    TFuncRes r = lConvToTable(missing, back);
    EXPECT_EQ(r.code, 138);
    EXPECT_EQ(r.text, "Error loading configuration parameters, file missing: ");
    EXPECT_EQ(r.comment, "lConvToTable=" + missing);
    EXPECT_EQ(r.items, Strings{"lConvToTable=" + missing});

    const std::string broken = brokenFile(dir);
    r = lConvToTable(broken, back);
    EXPECT_EQ(r.code, 139);
    EXPECT_EQ(r.text, "Error loading configuration file, file broken.");
    EXPECT_EQ(r.comment, broken);
    EXPECT_EQ(r.items, Strings{broken});
    // The record has been through both failing loads by now and still holds its own Mode.
    EXPECT_EQ(back.Mode, "m");

    // The writer does not create missing folders; it returns 1 when the target folder is not
    // there.
    EXPECT_EQ(sConvToTable(dir.file("no/such/folder/conv.xml"), TConfConvert{}), 1);
}
