/*
 * These tests cover loaders for photometry tasks, run inputs, fitting thresholds, frame edits,
 * frame selections and survey lists, fed with small XML files. The loaders answer an unreadable
 * file differently: lLCTask returns a default record, lRunTask, lFitEdit and LFrameSelector return
 * false, lThresFitting throws a VastrelException, and lAS_Compare leaves its list as it was. Where
 * blocks repeat, a later non-empty value replaces an earlier one while lists grow in document
 * order. List entries with empty text are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigTestHelpers.h"
#include "TempDir.h"
#include "vastrel/config/Tasks.h"

using namespace vastrelUtils;
using configtest::writeXml;
using orvextest::TempDir;
using orvextest::WriteAll;
using Strings = std::vector<std::string>;

namespace {

// The type element is complete although main is not closed, so a photometry reader that kept
// values from a broken document would show "x" instead of a default record.
std::string brokenFile(const TempDir& dir) { return writeXml(dir, "broken.xml", "<main><type>x</type>"); }

}  // namespace

// Positions are given as sexagesimal text, parted by blanks or colons, and come out in degrees.
// Right ascension is in hours, so "10 30 00" is 10.5 * 15 = 157.5, and "-20:30:00" is -20.5 with
// the sign applied to the whole value.
TEST(PhotometryTask, ReadsObjectsAndComparisonStars) {
    TempDir dir;
    const std::string path = writeXml(dir, "lc.xml",
                                      "<main><type>DIF</type><telescope>T-1</telescope><series>/s/2024</series>\n"
                                      "<MTYPE>ABS</MTYPE>\n"
                                      "<research>\n"
                                      "  <res><name>RR Lyr</name><ra>10 30 00</ra><de>-20:30:00</de></res>\n"
                                      "  <res><name>no dec</name><ra>01 00 00</ra><de></de></res>\n"
                                      "</research>\n"
                                      "<research><res><name>third</name></res></research>\n"
                                      "<comparison>\n"
                                      "  <cmp><name>C1</name><ra>06:00:00</ra><de>+45 15 00</de>"
                                      "<filters>V=12.31;B=12.95;</filters></cmp>\n"
                                      "  <cmp><name>C2</name><ra>12 00 00</ra>"
                                      "<filters>V=12.31;R;a=b=c;I=x</filters></cmp>\n"
                                      "  <cmp><name>C3</name></cmp>\n"
                                      "</comparison></main>");
    const TLCTask t = lLCTask(path);
    EXPECT_EQ(t.type, "DIF");
    EXPECT_EQ(t.telescope, "T-1");
    EXPECT_EQ(t.series, "/s/2024");
    EXPECT_EQ(t.MTYPE, "DIF");  // whatever the file says
    EXPECT_EQ(t.ResearchCoordMode, 0);
    EXPECT_EQ(t.CompCoordMode, 0);

    ASSERT_EQ(t.research.size(), 3u);
    EXPECT_EQ(t.research[0].name, "RR Lyr");
    // A research object keeps its position in two lists, with one entry here. Empty lists mean
    // that there is no position, which a plain 0 could not express.
    ASSERT_EQ(t.research[0].ra.size(), 1u);
    EXPECT_NEAR(t.research[0].ra[0], 157.5, 1e-9);
    ASSERT_EQ(t.research[0].de.size(), 1u);
    EXPECT_NEAR(t.research[0].de[0], -20.5, 1e-9);
    EXPECT_TRUE(t.research[1].ra.empty());  // a position needs both texts
    EXPECT_TRUE(t.research[1].de.empty());
    EXPECT_EQ(t.research[2].name, "third");

    ASSERT_EQ(t.comparison.size(), 3u);
    EXPECT_NEAR(t.comparison[0].ra, 90.0, 1e-9);
    // The minutes count as sixtieths: "+45 15 00" is 45 + 15/60 = 45.25.
    EXPECT_NEAR(t.comparison[0].de, 45.25, 1e-9);
    EXPECT_EQ(t.comparison[0].filters, (std::vector<TFiltrMag>{{"V", 12.31}, {"B", 12.95}}));
    // A comparison star is treated differently from a research object: its ra is kept although de
    // is absent, and de stays 0.0.
    EXPECT_NEAR(t.comparison[1].ra, 180.0, 1e-9);
    EXPECT_EQ(t.comparison[1].de, 0.0);
    // A filter entry must have exactly one equals sign, so "R" and "a=b=c" are dropped. "I=x" has
    // the right form and is kept, its unreadable magnitude reading as 0.0. The last entry needs no
    // closing semicolon.
    EXPECT_EQ(t.comparison[1].filters, (std::vector<TFiltrMag>{{"V", 12.31}, {"I", 0.0}}));
    EXPECT_EQ(t.comparison[2].name, "C3");
    EXPECT_TRUE(t.comparison[2].filters.empty());
}

TEST(PhotometryTask, MissingBrokenOrSparseFiles) {
    TempDir dir;
    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        const TLCTask t = lLCTask(p);
        EXPECT_EQ(t, TLCTask{});
        // The fixed MTYPE is already in the default record, so callers see it even when no file
        // could be read.
        EXPECT_EQ(t.MTYPE, "DIF");
    }
    // Without research and comparison elements both lists stay empty, and the record differs from
    // the default in just the two keys given.
    const TLCTask t = lLCTask(writeXml(dir, "s.xml", "<main><type>DIF</type><series>s1</series></main>"));
    TLCTask expected;
    expected.type = "DIF";
    expected.series = "s1";
    EXPECT_EQ(t, expected);
}

TEST(RunTask, ReadsPathsAndEveryFitsListString) {
    TempDir dir;
    const std::string path =
        writeXml(dir, "run.xml",
                 "<task><ProcessingType>intra</ProcessingType><IDFrame>42</IDFrame>"
                 "<ConfigVastrelPath>/c/u.conf</ConfigVastrelPath><SeriePath>/s</SeriePath><LogPath>/l</LogPath>"
                 "<ResPath>/r</ResPath><BlobPath>/b</BlobPath><FitPath>/f.fits</FitPath><PIDPath>/p</PIDPath>"
                 "<TaskPath>/t</TaskPath><PastPath>/past</PastPath>"
                 "<FitsList><string>a</string><string>b</string></FitsList>"
                 "<FitsList><string>c</string><string/><string>d</string></FitsList></task>");
    TInput in;
    // Preloaded to show that the loader adds to the list and does not replace it.
    in.FitsList = {"before"};
    ASSERT_TRUE(lRunTask(path, in));
    EXPECT_EQ(in.ProcessingType, "intra");
    // The frame id is kept as text, not turned into a number.
    EXPECT_EQ(in.IDFrame, "42");
    EXPECT_EQ(in.ConfigVastrelPath, "/c/u.conf");
    EXPECT_EQ(in.SeriePath, "/s");
    EXPECT_EQ(in.LogPath, "/l");
    EXPECT_EQ(in.ResPath, "/r");
    EXPECT_EQ(in.BlobPath, "/b");
    EXPECT_EQ(in.FitPath, "/f.fits");
    EXPECT_EQ(in.PIDPath, "/p");
    EXPECT_EQ(in.TaskPath, "/t");
    EXPECT_EQ(in.PastPath, "/past");
    // The empty string element between "c" and "d" leaves no blank entry behind.
    EXPECT_EQ(in.FitsList, (Strings{"before", "a", "b", "c", "d"}));
    EXPECT_TRUE(in.DontCreateTmp);  // left alone

    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        // A new record for each path, so that one failing load cannot hide what the other did.
        TInput untouched;
        EXPECT_FALSE(lRunTask(p, untouched));
        EXPECT_EQ(untouched, TInput{});
    }
}

TEST(FittingThresholds, ReadsEveryFittingBlock) {
    TempDir dir;
    const std::string path =
        writeXml(dir, "thr.xml",
                 "<r><Fitting><IDFrame>1</IDFrame>"
                 "<FitsList><string>/f1.fits</string><string>ignored</string>"
                 "<stringSubStract>/m1.fits</stringSubStract><stringSubStract/></FitsList>"
                 "<FitsList><string>/f2.fits</string><stringSubStract>/m2.fits</stringSubStract></FitsList>"
                 "<DetectBadPix>true</DetectBadPix><ConfigVastrelPath>/c</ConfigVastrelPath><LogPath>/l</LogPath>"
                 "<ResPath>/r</ResPath><SeriePath>/s</SeriePath></Fitting>"
                 "<Fitting><IDFrame>2</IDFrame></Fitting></r>");
    TInput in;
    EXPECT_TRUE(lThresFitting(path, in));
    // The second Fitting block holds nothing but IDFrame, so it replaces the "1" and leaves all
    // other values of the first block in place.
    EXPECT_EQ(in.IDFrame, "2");
    // Each FitsList offers its first string as FitPath and later strings in it are ignored; the
    // second list then replaces "/f1.fits".
    EXPECT_EQ(in.FitPath, "/f2.fits");
    // The frames to subtract are collected over both lists, and the empty stringSubStract is
    // skipped.
    EXPECT_EQ(in.SubtractList, (Strings{"/m1.fits", "/m2.fits"}));
    EXPECT_TRUE(in.DetectBadPix);
    EXPECT_EQ(in.ConfigVastrelPath, "/c");
    EXPECT_EQ(in.LogPath, "/l");
    EXPECT_EQ(in.ResPath, "/r");
    EXPECT_EQ(in.SeriePath, "/s");

    TInput untouched;
    // IDFrame directly under the root is outside any Fitting block and is not read. A file without
    // such a block is still a success, so true does not mean that something was filled in.
    EXPECT_TRUE(lThresFitting(writeXml(dir, "nofit.xml", "<r><IDFrame>9</IDFrame></r>"), untouched));
    EXPECT_EQ(untouched, TInput{});
}

// This loader reports through exceptions, with code 1 for a missing file and 5 for a broken one.
// The text names the kind of failure and the comment carries the path.
TEST(FittingThresholds, MissingAndBrokenFilesThrowTheirCodes) {
    TempDir dir;
    struct Case {
        std::string path;
        int code;
        std::string text;
    } cases[] = {
        {dir.file("none.xml"), 1, "Parameter file does not exist"},
        {brokenFile(dir), 5, "Failed to read parameter"},
    };
    for (const Case& c : cases) {
        // Declared outside the try block so that it can still be checked after the exception to be
        // unchanged.
        TInput in;
        try {
            lThresFitting(c.path, in);
            // Reached only if the call returned normally. ADD_FAILURE records the error without
            // leaving the test, so the remaining case still runs.
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(e.getComment(), c.path);
        }
        EXPECT_EQ(in, TInput{});
    }
}

TEST(FrameEditTask, CollectsExcludedTextsAndTakesTheLastBlocks) {
    TempDir dir;
    const std::string path = writeXml(dir, "edit.xml",
                                      "<r><task>fixheader</task>"
                                      "<fixheader><inputdirectory>/in1</inputdirectory>"
                                      "<exludedtext>a;b;c</exludedtext></fixheader>"
                                      "<fixheader><inputdirectory>/in2</inputdirectory>"
                                      "<exludedtext>d;</exludedtext></fixheader><fixheader/>"
                                      "<roundmillisecond><inputdirectory>/ri</inputdirectory>"
                                      "<outputdirectory>/ro</outputdirectory><add_time>0.5</add_time>"
                                      "</roundmillisecond></r>");
    TFitEdit e;
    ASSERT_TRUE(lFitEdit(path, e));
    EXPECT_EQ(e.task, "fixheader");
    // The empty fixheader that follows does not clear this value; the last block that gives a text
    // wins.
    EXPECT_EQ(e.fixheaderInput, "/in2");
    // Unlike the input directory, excluded texts add up over the blocks: "a;b;c" and then "d;"
    // give four entries, and the closing semicolon adds no empty one.
    EXPECT_EQ(e.exludedtext, (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(e.roundmillisecondInput, "/ri");
    EXPECT_EQ(e.roundmillisecondOutput, "/ro");
    // The added time stays text, exactly as written in the file.
    EXPECT_EQ(e.add_time, "0.5");
    TFitEdit untouched;
    EXPECT_FALSE(lFitEdit(brokenFile(dir), untouched));
    EXPECT_EQ(untouched, TFitEdit{});
}

TEST(FrameSelection, ReadsFramesAndObservationPaths) {
    TempDir dir;
    std::string frames, list;
    Strings paths;
    ASSERT_TRUE(LFrameSelector(writeXml(dir, "sel.xml",
                                        "<r><frames>12</frames><list_frames>1,2</list_frames><observations>"
                                        "<full_path>/a.fits</full_path><full_path/><full_path>/b.fits</full_path>"
                                        "</observations></r>"),
                               frames, list, paths));
    EXPECT_EQ(frames, "12");
    EXPECT_EQ(list, "1,2");
    // The empty full_path between the two others is skipped.
    EXPECT_EQ(paths, (Strings{"/a.fits", "/b.fits"}));

    Strings none;
    // A file without observations is still accepted. The frames text is overwritten, from "12" to
    // "3", and the list of paths stays empty.
    EXPECT_TRUE(LFrameSelector(writeXml(dir, "noobs.xml", "<r><frames>3</frames></r>"), frames, list, none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(frames, "3");
    EXPECT_FALSE(LFrameSelector(dir.file("none.xml"), frames, list, none));
}

TEST(SurveyComparison, SkipsEmptyPathsAndKeepsOrder) {
    TempDir dir;
    Strings surveys{"first"};
    lAS_Compare(writeXml(dir, "cmp.xml",
                         "<r><Survey><path>/s1</path></Survey><Survey><path></path></Survey><Survey/>"
                         "<Survey><path>/s3</path></Survey></r>"),
                surveys);
    // Four Survey elements give two paths, since an empty path and a Survey without one are both
    // skipped. They go behind the entry that was already there.
    EXPECT_EQ(surveys, (Strings{"first", "/s1", "/s3"}));
    lAS_Compare(brokenFile(dir), surveys);
    lAS_Compare(dir.file("none.xml"), surveys);
    // Neither failing call may clear the list or add to it, so the three entries remain.
    EXPECT_EQ(surveys.size(), 3u);
}
