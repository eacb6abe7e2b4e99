// The task files of the outside modules that the library reads back (the intra-frame
// task, the two Hough tasks, the blob statistics), the blob statistics' folder check,
// and the calendar dates of the MPC loading task judged by ERFA.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <erfa.h>

#include "ConfigTestHelpers.h"
#include "EtreeRows.h"
#include "TempDir.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/text/Text.h"

using namespace vastrelUtils;
using configtest::writeXml;

namespace {

// A value as it comes back from a file written with six decimals.
double SixDecimals(double v) { return std::strtod(Str9(v, 6).c_str(), nullptr); }

// Files that no reader can take: missing, empty, not XML, cut short, a folder.
std::vector<std::string> UnreadableFiles(const orvextest::TempDir& dir) {
    // These files are made in the caller's folder and returned as plain paths, so the caller's
    // TempDir has to stay alive while they are read.
    orvextest::WriteAll(dir.file("empty.xml"), "");
    orvextest::WriteAll(dir.file("text.xml"), "just text\n");
    // The root is opened and not closed, yet pathConf before the cut is complete. A reader that
    // stored elements before knowing the whole document parses would hand back "x" here, and the
    // Hough test would see its "kept" replaced.
    orvextest::WriteAll(dir.file("cut.xml"), "<?xml version=\"1.0\" ?>\n<Hough><pathConf>x</pathConf>\n");
    // The folder carries a file's name, so a check that the path exists is not enough to turn it
    // away.
    std::filesystem::create_directory(dir.file("folder.xml"));
    // Nothing creates missing.xml. A caller must not use that name for a file of its own, or this
    // case tests nothing.
    return {dir.file("missing.xml"), dir.file("empty.xml"), dir.file("text.xml"), dir.file("cut.xml"),
            dir.file("folder.xml")};
}

}  // namespace

// ---- the intra-frame task ----

TEST(IntraFrameTaskReader, ReadsBackWhatTheWriterWroteAppendingTheFrame) {
    orvextest::TempDir dir;
    const std::string path = dir.file("intra.xml");
    // The writer also stores the process path "/r/pid", but the reader has no argument for it, so
    // that value is not compared below.
    ASSERT_EQ(sThresIntraXML(path, "/c/u conf", " /r/res.txt", "/r/log.txt ", "/r/pid", "/s/f 1.fit"), 0);
    std::vector<std::string> frames{"earlier"};
    std::string conf, res, log;
    LThresIntraXML(path, frames, conf, res, log);
    EXPECT_EQ(frames, (std::vector<std::string>{"earlier", "/s/f 1.fit"}));
    // Blanks are kept, at the ends too.
    EXPECT_EQ(conf, "/c/u conf");
    EXPECT_EQ(res, " /r/res.txt");
    EXPECT_EQ(log, "/r/log.txt ");
}

// The root has a foreign name and still counts. Strings are gathered from both FitsList elements
// although LogPath stands between them, and the element "other" among them is skipped.
TEST(IntraFrameTaskReader, AppendsEveryFitsListInOrderAndKeepsWhatTheFileLacks) {
    orvextest::TempDir dir;
    const std::string path = writeXml(dir, "two.xml",
                                      "<AnyRoot>\n"
                                      "  <FitsList><string>a</string><other>x</other><string>b</string></FitsList>\n"
                                      "  <LogPath>/log</LogPath>\n"
                                      "  <FitsList><string>c</string><string></string><string/></FitsList>\n"
                                      "  <ConfigVastrelPath></ConfigVastrelPath>\n"
                                      "</AnyRoot>\n");
    std::vector<std::string> frames;
    // The empty ConfigVastrelPath and the absent ResPath act alike: the caller's text stays. This
    // differs from the frame list, where an empty string adds an entry. The log starts empty to
    // show that a filled element does arrive.
    std::string conf = "conf kept", res = "res kept", log;
    LThresIntraXML(path, frames, conf, res, log);
    // A string without text keeps its place as an empty text.
    const std::vector<std::string> once{"a", "b", "c", "", ""};
    EXPECT_EQ(frames, once);
    EXPECT_EQ(conf, "conf kept");
    EXPECT_EQ(res, "res kept");
    EXPECT_EQ(log, "/log");

    // The reader does not clear the list, so five entries become ten. A caller who wants just one
    // file's frames must pass an empty vector.
    LThresIntraXML(path, frames, conf, res, log);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(frames, twice);
}

TEST(IntraFrameTaskReader, AnUnreadableFileChangesNothing) {
    orvextest::TempDir dir;
    for (const std::string& path : UnreadableFiles(dir)) {
        SCOPED_TRACE(path);
        std::vector<std::string> frames{"kept"};
        std::string conf = "c", res = "r", log = "l";
        LThresIntraXML(path, frames, conf, res, log);
        EXPECT_EQ(frames, std::vector<std::string>{"kept"});
        // The three one-letter texts are joined so that one comparison covers them all.
        EXPECT_EQ(conf + res + log, "crl");
    }
}

// ---- the Hough tasks ----

TEST(HoughTaskReader, GivesBackEveryValueButTheFrameCountToSixDecimals) {
    orvextest::TempDir dir;
    const std::string path = dir.file("hough.xml");
    const std::vector<std::string> blobs{"/b/one.blob", "/b/two blob", "/b/three.blob"};
    // The four real numbers are passed as lowest velocity, highest velocity, position_disp,
    // shine_disp. Three of them have more digits than the file holds, and 1e-7 is written as
    // 0.000000 and so comes back as zero.
    ASSERT_EQ(SaveThreshHough(path, "/c.conf", "/res", "/log", "/idx", "/str", 4096, -2048, 17, 0.1234567891,
                              -98.7654321, 1e-7, 12345.6789012, blobs),
              0);
    TInputHough h;
    ASSERT_EQ(LoadThreshHough(path, h), 0);
    // The expected record starts as a new one, so a field that is not assigned here must still
    // hold its default after reading.
    TInputHough want;
    want.pathConf = "/c.conf";
    want.ResPath = "/res";
    want.LogPath = "/log";
    want.OutPathIndex = "/idx";
    want.OutPathStrobes = "/str";
    want.width = 4096;
    want.height = -2048;
    want.threshNBlob = 17;
    want.minimumVelo = SixDecimals(0.1234567891);
    want.maximumVelo = SixDecimals(-98.7654321);
    want.position_disp = SixDecimals(1e-7);
    want.shine_disp = SixDecimals(12345.6789012);
    want.BlobPaths = blobs;
    EXPECT_EQ(h, want);

    // A second reading appends the blob files again and leaves the rest.
    ASSERT_EQ(LoadThreshHough(path, h), 0);
    // The scalar fields are overwritten with the same values, while the list grows from three
    // paths to six. A record used for a second file would therefore mix the blob files of both.
    want.BlobPaths.insert(want.BlobPaths.end(), blobs.begin(), blobs.end());
    EXPECT_EQ(h, want);
}

TEST(HoughTaskReader, ReadsLeadingDigitsOfANumberAndNotTheFrameCount) {
    orvextest::TempDir dir;
    // A leading blank and a sign are accepted, and reading stops at the first character that does
    // not belong to a whole number, so "+3.9" gives 3. Text without digits gives 0, but an element
    // without text leaves the field alone.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {" -7", -7}, {"+3.9", 3}, {"", 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = writeXml(dir, "n.xml",
                                          std::string("<Hough><threshNBlob>") + c.text +
                                              "</threshNBlob><NumFr>9</NumFr><minimumVelo>2.5e1x</minimumVelo>"
                                              "<Blobs-path><Blobs><path>p1</path></Blobs><Blobs/></Blobs-path>"
                                              "</Hough>");
        TInputHough h;
        // The preset 55 tells an untouched field from one set to 0, which is what separates the ""
        // case from the "abc" case.
        h.threshNBlob = 55;
        ASSERT_EQ(LoadThreshHough(path, h), 0);
        EXPECT_EQ(h.threshNBlob, c.value);
        // The exponent is part of the number and the trailing x is dropped: "2.5e1x" is 2.5 times
        // ten.
        EXPECT_EQ(h.minimumVelo, 25.0);
        // One path per Blobs, whatever NumFr says; a Blobs without a path gives an empty one.
        EXPECT_EQ(h.BlobPaths, (std::vector<std::string>{"p1", ""}));
    }
}

TEST(HoughTaskReader, AnUnreadableFileGivesOneAndLeavesTheRecord) {
    orvextest::TempDir dir;
    std::vector<std::string> files = UnreadableFiles(dir);
    // A declaration alone parses but has no root.
    files.push_back(writeXml(dir, "noroot.xml", ""));
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // Each file gets a new record, so a change made by one of them cannot hide behind the
        // next.
        TInputHough h;
        h.pathConf = "kept";
        h.width = 5;
        h.BlobPaths = {"x"};
        const TInputHough before = h;
        EXPECT_EQ(LoadThreshHough(path, h), 1);
        EXPECT_EQ(h, before);
    }
}

TEST(HoughGsoTaskReader, GivesBackWhatTheWriterWrote) {
    orvextest::TempDir dir;
    const std::string path = dir.file("gso.xml");
    // This writer takes the log path before the result path, the reverse of SaveThreshHough. Both
    // are strings, so swapping them would compile; the different texts make a swap show.
    ASSERT_EQ(SaveThreshHoughGSO(path, "/c.conf", "/log", "/res", "/out", -4, -1.0000004, 2.25, -3.5, 4.1234567, 0.5,
                                 6, 0.9, {"g1", "g2"}),
              0);
    TParamHoughGSO want;
    want.pathConf = "/c.conf";
    want.LogPath = "/log";
    want.ResPath = "/res";
    want.OutPath = "/out";
    want.Thres_window = -4;
    want.v_ra_min = SixDecimals(-1.0000004);
    want.v_ra_max = 2.25;
    want.v_de_min = -3.5;
    want.v_de_max = SixDecimals(4.1234567);
    want.position_disp = 0.5;
    want.shine_disp = 6;
    // A literal with at most six decimals survives the file unchanged: 0.9 is written as 0.900000
    // and parses to the same double. SixDecimals is needed just for the two values with seven.
    want.Mx = 0.9;
    want.BlobPaths = {"g1", "g2"};
    // This reader returns the record itself and has no status, so a failed reading can be
    // recognised only by the defaults, as the next test shows.
    EXPECT_EQ(LoadThreshHoughGSO(path), want);
}

TEST(HoughGsoTaskReader, AMissingOrBrokenFileGivesTheRecordAsMade) {
    orvextest::TempDir dir;
    for (const std::string& path : UnreadableFiles(dir)) {
        SCOPED_TRACE(path);
        const TParamHoughGSO gso = LoadThreshHoughGSO(path);
        // The number is spelled out because the comparison with a new record below would still
        // pass if the default itself changed.
        EXPECT_EQ(gso.Mx, 1.2);
        EXPECT_EQ(gso, TParamHoughGSO{});
    }
    // Elements that are missing keep the record's own values.
    const TParamHoughGSO partial = LoadThreshHoughGSO(writeXml(dir, "p.xml", "<G><OutPath>/o</OutPath></G>"));
    TParamHoughGSO want;
    want.OutPath = "/o";
    EXPECT_EQ(partial, want);
}

// ---- blob statistics ----

TEST(BlobStatistics, ReadBackGiveThirteenNumbersToSixDecimalsAndTheFrameKind) {
    orvextest::TempDir dir;
    for (TTypeFrame kind : {tfStroke, tfDiurnal}) {
        SCOPED_TRACE(TypeFrameToStr(kind));
        THeadBlob b;
        double v = 0.1234567891;
        // Each field gets the previous value times -3.3: SigFit is about -0.407, FwhmMath about
        // 1.344, and so on. All thirteen differ and the signs alternate, so two fields swapped or
        // a lost minus would show.
        for (double* m : {&b.SigFit, &b.FwhmMath, &b.FwhmSTD, &b.Ecentricity, &b.Width, &b.Length, &b.Angle,
                          &b.StepMath, &b.StepSTD, &b.RawMath, &b.RawSTD, &b.RMSFit, &b.RMSFitSTD})
            *m = (v = -v * 3.3);
        // Neither of these two equals its default. If the writer stored them, or the reader looked
        // for them, the defaults expected below would not match.
        b.ANGELM = 45;
        b.Extra = 7;
        b.TypeFrame = kind;
        const std::string path = dir.file("blob.xml");
        ASSERT_EQ(sHeadParams(path, b), 0);
        const THeadBlob r = lBlobHead(path);
        THeadBlob want = b;
        for (double* m : {&want.SigFit, &want.FwhmMath, &want.FwhmSTD, &want.Ecentricity, &want.Width, &want.Length,
                          &want.Angle, &want.StepMath, &want.StepSTD, &want.RawMath, &want.RawSTD, &want.RMSFit,
                          &want.RMSFitSTD})
            *m = SixDecimals(*m);
        // Not in the file: the defaults of a new record.
        want.ANGELM = -1;
        want.Extra = 1.0;
        EXPECT_EQ(r, want);
    }
}

TEST(BlobStatistics, TheFrameKindComparesExactlyAndMissingValuesStayAtTheirDefaults) {
    orvextest::TempDir dir;
    // Lower case "stroke" is not recognised and leaves the diurnal default. Width and Angle show
    // the two kinds of missing number: text that is not a number gives 0, an empty element keeps
    // -1.
    const THeadBlob small = lBlobHead(writeXml(dir, "small.xml",
                                               "<HeadBlob><TypeFrame>stroke</TypeFrame><Width>abc</Width>"
                                               "<Length>2.5</Length><Angle></Angle></HeadBlob>"));
    THeadBlob want;
    want.Width = 0;  // not a number
    want.Length = 2.5;
    EXPECT_EQ(small, want);
    EXPECT_EQ(small.TypeFrame, tfDiurnal);

    const THeadBlob stroke = lBlobHead(writeXml(dir, "stroke.xml", "<Other><TypeFrame>STROKE</TypeFrame></Other>"));
    EXPECT_EQ(stroke.TypeFrame, tfStroke);

    for (const std::string& path : UnreadableFiles(dir)) {
        SCOPED_TRACE(path);
        const THeadBlob d = lBlobHead(path);
        for (double m : {d.SigFit, d.FwhmMath, d.FwhmSTD, d.Ecentricity, d.Width, d.Length, d.Angle, d.ANGELM,
                         d.StepMath, d.StepSTD, d.RawMath, d.RawSTD, d.RMSFit, d.RMSFitSTD})
            EXPECT_EQ(m, -1.0);
        EXPECT_EQ(d.Extra, 1.0);
        EXPECT_EQ(d.TypeFrame, tfDiurnal);
    }
}

TEST(BlobStatistics, AMissingFolderThrowsSixWithTheFolderAndABareNameGoesToTheCurrentFolder) {
    orvextest::TempDir dir;
    // Two levels are missing. The exception must name the whole folder, and the check after the
    // catch looks at the upper level, so a writer that created even part of the path would fail.
    const std::string folder = dir.file("no/such");
    try {
        sHeadParams(folder + "/blob.xml", THeadBlob{});
        // This is reached only when the call returns normally, since a throw jumps straight to the
        // catch.
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 6);
        EXPECT_STREQ(e.what(), "Directory does not exist");
        EXPECT_EQ(e.getComment(), folder);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));

    // A file in place of the folder is no folder either.
    orvextest::WriteAll(dir.file("plain"), "x");
    EXPECT_THROW(sHeadParams(dir.file("plain") + "/blob.xml", THeadBlob{}), VastrelException);

    // The current folder belongs to the whole process. It is put back before the results are
    // checked, because later tests in the same program would otherwise run inside this one's
    // folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    THeadBlob b;
    // The width differs from the default -1, which is also what an unreadable file gives, so the
    // last check proves that the file was really written and read.
    b.Width = 4;
    const int written = sHeadParams("bare.xml", b);
    std::filesystem::current_path(before);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(lBlobHead(dir.file("bare.xml")).Width, 4.0);
}

// ---- MPC loading ----

TEST(MpcLoadingTask, CalendarDatesOfTheObservationDaysAgreeWithErfa) {
    orvextest::TempDir dir;
    // Several days sit on calendar edges: 51603 is 29 February 2000 and 51604 the day after, 15019
    // is the last day of 1899, 88069 is 1 January 2100, and -678575 is 1 January of year 1 in the
    // Gregorian calendar.
    const std::vector<int32_t> days{60000, 51544, 0, -678575, 15019, 51603, 51604, 88069, 33282, 59999, 2400000};
    std::vector<THeadBlobs> frames;
    for (int32_t d : days) {
        THeadBlobs f;
        f.Head.MJDDay = d;
        f.Head.DayFraction = 0.5;
        frames.push_back(f);
    }
    const std::string path = dir.file("mpc1.xml");
    ASSERT_EQ(sParamMPC1(path, TPorogs(), frames, 1.0, false, "", "", ""), 0);
    const std::vector<std::string> rows = configtest::EtreeRows(path);
    std::vector<std::string> got, want;
    // The known other children of a frame are dropped by name instead of picking out year, month
    // and day, so an unexpected new element would stay in the list and fail the comparison. The
    // prefix ends in a slash, which leaves out the row of the frame itself.
    for (const std::string& r : rows)
        if (r.rfind("MPC1/Frame/", 0) == 0 && r.find("/Time|") == std::string::npos &&
            r.find("/RA|") == std::string::npos && r.find("/DE|") == std::string::npos &&
            r.find("/FOV|") == std::string::npos)
            got.push_back(r);
    for (int32_t d : days) {
        int iy = 0, im = 0, id = 0;
        double fd = 0;
        // 2400000.5 is the Julian date at which the modified count starts, so the two parts add up
        // to the day. The day is whole, hence fd plays no part.
        ASSERT_EQ(eraJd2cal(2400000.5, d, &iy, &im, &id, &fd), 0) << d;
        want.push_back("MPC1/Frame/Year|" + std::to_string(iy));
        want.push_back("MPC1/Frame/Month|" + std::to_string(im));
        want.push_back("MPC1/Frame/Day|" + std::to_string(id));
    }
    EXPECT_EQ(got, want);
    // Time is the fraction of the day with nine decimals, not a clock time: noon is 0.5.
    EXPECT_EQ(configtest::EtreeValue(rows, "MPC1/Frame/Time"), "0.500000000");
}
