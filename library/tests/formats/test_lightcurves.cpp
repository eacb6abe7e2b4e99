// Light curves, local and instrumental magnitude files, variable-star curve files and
// the light-curve report head.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/time/Coords.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/LightCurves.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// A point in time as whole MJD day plus a fraction of it. Writers that print a Julian date add
// 2400000.5, so Blob(60000, 0.25) appears as 2460000.75. Magnitudes not set by the caller stay at
// their defaults, which the files show as 0.
TRecLabelPervichka_File Blob(int day, double frac) {
    TRecLabelPervichka_File b;
    b.date = day;
    b.time = frac;
    return b;
}

// The blobs are taken by value and moved in, so callers can pass a braced list.
TrackVtorichka Track(const std::string& name, std::vector<TRecLabelPervichka_File> blobs) {
    TrackVtorichka t;
    t.Header.ObjectName = name;
    t.Blobs = std::move(blobs);
    return t;
}

// LocErrMag refers to the place in the blob that holds the error, so it can be assigned to. The
// frame name may include a path, which the full-form writer cuts off.
TLocPhotoBlob Entry(int day, double frac, double mag, double err, const std::string& frame) {
    TLocPhotoBlob e;
    e.Blob = Blob(day, frac);
    e.Blob.mEnsemble = mag;
    vu::LocErrMag(e.Blob) = err;
    e.Head.FileName = frame;
    return e;
}

// Output and exit status of a command.
std::pair<int, std::string> RunCommand(const std::string& cmd) {
    // The shell runs the command, so callers have to quote paths. A status of -1 with no text can
    // mean that the pipe could not be opened.
    std::string text;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, text};
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // Called after reading to the end, because closing earlier could stop the command with SIGPIPE
    // and change its status. If a signal ends the shell, the result is -1 as well.
    const int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, text};
}

}  // namespace

// A track without blobs adds no line, since the object name is written on the lines of the blobs,
// followed by a tab.
TEST(TrackLightCurves, EveryMagnitudeKindPerBlob) {
    TempDir dir;
    const std::string path = dir.file("curve.txt");
    auto b1 = Blob(60000, 0.25);
    b1.m = 14.2;
    b1.mEnsemble = 14.123456;
    b1.mInstr = -8.5;
    b1.mInstr1000 = -7.25;
    // With five decimals this prints as 1.00000, while 14.123456 above is rounded up to 14.12346.
    b1.mInstrComp = 1.000004;
    auto b2 = Blob(60000, 0.5);
    // The other four magnitudes are left unset and must print as zero, not repeat those of b1.
    b2.m = 14.3;
    const std::vector<TrackVtorichka> tracks = {Track("2023 AB", {b1, b2}), Track("empty", {}),
                                                Track("SS Cyg", {Blob(59999, 0.125)})};
    // Content that must be gone afterwards: the writer replaces the file and does not append.
    WriteAll(path, "old content\n");
    vu::SaveLightCurve(path, tracks, "JD geocentric");
    const std::string want =
        "JD geocentric\tapparent\tensemble\tinstrumental\tinstr1000km\tinstrComp\tobject\n"
        "2460000.7500000\t14.20000\t14.12346\t-8.50000\t-7.25000\t1.00000\t2023 AB\t\n"
        "2460001.0000000\t14.30000\t0.00000\t0.00000\t0.00000\t0.00000\t2023 AB\t\n"
        "2459999.6250000\t0.00000\t0.00000\t0.00000\t0.00000\t0.00000\tSS Cyg\t\n";
    EXPECT_EQ(ReadAll(path), want);
    // Written again, the file holds one curve, not two.
    vu::SaveLightCurve(path, tracks, "JD geocentric");
    EXPECT_EQ(ReadAll(path), want);
}

TEST(TrackLightCurves, TrackMagnitudeFiles) {
    TempDir dir;
    auto b = Blob(60000, 0.5);
    b.m = 14.2;
    b.mInstr = -9.8765;
    auto c = Blob(60000, 0.75);
    c.m = 14.25;
    const TrackVtorichka tr = Track("t", {b, c});

    // Dates have ten decimals and magnitudes three. m comes first and mInstr second, so c, which
    // has no mInstr, ends in 0.000.
    vu::SaveManyInstr(dir.file("many.txt"), tr);
    EXPECT_EQ(ReadAll(dir.file("many.txt")),
              "JD+time\tm_cat\tmi_psf\tmi_strobe\tm_apert\tmi_apert\n"
              "2460001.0000000000\t14.200\t-9.877\n"
              "2460001.2500000000\t14.250\t0.000\n");

    // The last argument multiplies the Julian date: with 86400 it is in seconds, 2460001 * 86400 =
    // 212544086400. The second blob, a quarter of a day later, is 21600 higher.
    vu::SaveInstrVO(dir.file("vo.txt"), tr, 86400);
    EXPECT_EQ(ReadAll(dir.file("vo.txt")),
              "JD\tmi_apert\n"
              "212544086400.0000000000\t-9.877\n"
              "212544108000.0000000000\t0.000\n");

    // The middle entry is left alone and must still give its line of 0.00000, so that line numbers
    // match entry positions.
    std::vector<TLocPhotoBlob> entries(3);
    vu::LocMI(entries[0].Blob) = 12.345678;
    vu::LocMI(entries[2].Blob) = -1.5;
    vu::smI(dir.file("mi.txt"), entries);
    EXPECT_EQ(ReadAll(dir.file("mi.txt")), "12.34568\n0.00000\n-1.50000\n");
    // An empty list still truncates the file that the call before filled.
    vu::smI(dir.file("mi.txt"), {});
    EXPECT_EQ(ReadAll(dir.file("mi.txt")), "");
}

TEST(InstrumentalBrightness, WrittenAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("instr.txt");
    TFrameBrightnes f1;
    // Paths with slashes and with backslashes are both cut to the last part. For the second frame
    // this also removes the drive's colon, which the reader would take for the end of the name.
    f1.FrameName = "/data/series 1/f001.fit";
    f1.Entries = {{1, 2, 0.1234564, -5.5, 1e6}, {-3, 40, 0, 2.0000004, -0.000001}};
    TFrameBrightnes f2;
    f2.FrameName = "c:\\data\\f002.fit";
    TFrameBrightnes f3;
    f3.FrameName = "f003.fit";
    f3.Entries = {{7, 8, 1, 2, 3}};
    // The first line is the number with two decimals, then comes one line per frame: name, colon,
    // entries split by tabs and their five fields by semicolons. Rounding to six decimals makes
    // 2.0000004 read back as 2.
    vu::sInstrMag(path, 3.14159, {f1, f2, f3});
    EXPECT_EQ(ReadAll(path),
              "3.14\n"
              "f001.fit:1;2;0.123456;-5.500000;1000000.000000\t-3;40;0.000000;2.000000;-0.000001\n"
              "f002.fit:\n"
              "f003.fit:7;8;1.000000;2.000000;3.000000\n");

    double value = 0;
    // More frames than the file has, one of them with stale entries, so the reader has to shrink
    // the list as well as fill it.
    std::vector<TFrameBrightnes> frames(5);
    frames[1].Entries.resize(4);
    vu::lInstrMag(path, value, frames);
    // 3.14159 was saved as 3.14, so that is all that can come back.
    EXPECT_DOUBLE_EQ(value, 3.14);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].FrameName, "f001.fit");
    ASSERT_EQ(frames[0].Entries.size(), 2u);
    EXPECT_EQ(frames[0].Entries[0], (TBrightEntry{1, 2, 0.123456, -5.5, 1e6}));
    EXPECT_EQ(frames[0].Entries[1], (TBrightEntry{-3, 40, 0, 2, -0.000001}));
    // A frame of a file name and ":" alone has no entries, whatever it held before.
    EXPECT_EQ(frames[1].FrameName, "f002.fit");
    EXPECT_TRUE(frames[1].Entries.empty());
    EXPECT_EQ(frames[2].Entries.size(), 1u);
}

// A missing or empty file changes neither the number nor the frames, so callers keep what they
// passed in.
TEST(InstrumentalBrightness, ReaderEdges) {
    TempDir dir;
    const std::string path = dir.file("instr.txt");
    double value = 7;
    std::vector<TFrameBrightnes> frames(2);
    vu::lInstrMag(dir.file("missing.txt"), value, frames);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(frames.size(), 2u);

    WriteAll(path, "");
    vu::lInstrMag(path, value, frames);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(frames.size(), 2u);

    // The number alone: value read, frames untouched.
    WriteAll(path, "12.5\n");
    vu::lInstrMag(path, value, frames);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(frames.size(), 2u);

    // A line without ":" names a frame with no entries; a short entry sets what it has;
    // pieces after a second ":" are ignored.
    WriteAll(path, "x\nno-colon\nf.fit:5;6;1.5\ng.fit:1;2;3;4;5:9;9;9;9;9\n");
    // Frame 0 is reused for the line without a colon, so its old entry with 42 has to go.
    frames.assign(1, TFrameBrightnes{"old", {{0, 0, 0, 0, 42}}});
    vu::lInstrMag(path, value, frames);
    // The first line, x, is no number and gives 0, replacing the 12.5 read before.
    EXPECT_EQ(value, 0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].FrameName, "no-colon");
    EXPECT_TRUE(frames[0].Entries.empty());
    ASSERT_EQ(frames[1].Entries.size(), 1u);
    // This frame is new in the list, so the fields missing from the text are 0.
    EXPECT_EQ(frames[1].Entries[0], (TBrightEntry{5, 6, 1.5, 0, 0}));
    ASSERT_EQ(frames[2].Entries.size(), 1u);
    EXPECT_EQ(frames[2].Entries[0], (TBrightEntry{1, 2, 3, 4, 5}));

    TFrameBrightnes one{"f", {{9, 9, 9, 9, 9}, {8, 8, 8, 8, 8}}};
    // On entries that exist already, a short text changes the fields it names: 1 and 2 are set,
    // the other three stay 9. The second entry is dropped because the text holds one.
    vu::PutInstrMag("1;2", one);
    ASSERT_EQ(one.Entries.size(), 1u);
    EXPECT_EQ(one.Entries[0], (TBrightEntry{1, 2, 9, 9, 9}));  // kept in place
    vu::PutInstrMag("", one);
    EXPECT_TRUE(one.Entries.empty());
}

TEST(VariableStarCurves, FullFormRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("vs.txt");
    const std::vector<TLocPhotoBlob> entries = {Entry(60000, 0.25, 12.345678, 0.012345, "/data/s1/f001.fit"),
                                                Entry(60000, 0.3333333333, 12.5, 0.1, "c:\\obs\\f002.fits")};
    // Day and fraction are joined without the Julian offset, 60000 + 0.25, and printed to seven
    // decimals, a step of about 0.01 s.
    vu::sVarSLightCurvesVO(path, entries, "MJD", true);
    EXPECT_EQ(ReadAll(path),
              "MJD\tMag\tErrMag\tPathFit\n"
              "60000.2500000\t12.34568\t0.01235\tf001.fit\n"
              "60000.3333333\t12.50000\t0.10000\tf002.fits\n");

    // Read into a longer list of entries that carry other values.
    std::vector<TLocPhotoBlob> back(4);
    // Error and file name get values of their own because the file has both columns, yet the
    // reader must leave these two members as they are.
    vu::LocErrMag(back[0].Blob) = 9;
    back[0].Head.FileName = "keep";
    // With true the first line is skipped as the title. The list shrinks from four entries to two.
    vu::lVarSLightCurvesVO(path, true, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Blob.date, 60000);
    EXPECT_NEAR(back[0].Blob.time, 0.25, 1e-9);
    EXPECT_NEAR(back[0].Blob.mEnsemble, 12.34568, 1e-12);
    // The fraction was rounded to 0.3333333 in the file, so the comparison uses that value and not
    // the one saved.
    EXPECT_NEAR(back[1].Blob.time, 0.3333333, 1e-9);
    EXPECT_EQ(vu::LocErrMag(back[0].Blob), 9);  // not read back
    EXPECT_EQ(back[0].Head.FileName, "keep");

    // Read without skipping the title: one extra entry first, all zero.
    vu::lVarSLightCurvesVO(path, false, back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Blob.date, 0);
    EXPECT_EQ(back[0].Blob.time, 0);
    EXPECT_EQ(back[0].Blob.mEnsemble, 0);
    EXPECT_EQ(back[1].Blob.date, 60000);

    // Lines that are cut short or out of range read as zero rather than failing.
    WriteAll(path, "60001.5\n\n1e300\t3\ninf\tx\n-0.25\t1\n");
    vu::lVarSLightCurvesVO(path, false, back);
    // Five lines make five entries: the blank one counts too, so an entry's index follows its
    // line.
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0].Blob.date, 60001);
    EXPECT_EQ(back[0].Blob.time, 0.5);
    EXPECT_EQ(back[0].Blob.mEnsemble, 0);
    EXPECT_EQ(back[1].Blob.date, 0);
    // 1e300 does not fit in an integer day, and converting it directly would be undefined in C++.
    // The date is 0 instead, while the magnitude of 3 on the same line is still read.
    EXPECT_EQ(back[2].Blob.date, 0);
    EXPECT_EQ(back[2].Blob.mEnsemble, 3);
    EXPECT_EQ(back[3].Blob.date, 0);
    EXPECT_EQ(back[4].Blob.date, 0);
    EXPECT_EQ(back[4].Blob.time, 0.75);

    // Unlike lInstrMag, this reader empties the list when the file is missing.
    vu::lVarSLightCurvesVO(dir.file("missing.txt"), true, back);
    EXPECT_TRUE(back.empty());

    // The last argument, false, leaves the title out, so with no entries nothing is written at
    // all.
    vu::sVarSLightCurvesVO(path, {}, "MJD", false);
    EXPECT_EQ(ReadAll(path), "");
}

// The short form has date and magnitude and no switch for the title, which is written even for an
// empty list. The error of 1 and the name f passed here do not appear.
TEST(VariableStarCurves, ShortForm) {
    TempDir dir;
    const std::string path = dir.file("ve.txt");
    vu::sVarSLightCurvesVE(path, {Entry(59000, 0.125, 9.87654321, 1, "f")}, "HJD");
    EXPECT_EQ(ReadAll(path), "HJD\tMag\n59000.1250000\t9.87654\n");
    vu::sVarSLightCurvesVE(path, {}, "HJD");
    EXPECT_EQ(ReadAll(path), "HJD\tMag\n");
}

TEST(LightCurveWriters, AFileThatCannotBeWrittenIsReported) {
    TempDir dir;
    // The parent folder does not exist, so the file cannot be opened for writing.
    const std::string bad = dir.file("missing-folder/out.txt");
    const TrackVtorichka tr = Track("t", {Blob(60000, 0.5)});
    const std::vector<TLocPhotoBlob> entries = {Entry(60000, 0.5, 1, 1, "f")};
    // The lambdas hold references to the locals above and run in the loop below, still within
    // their lifetime. A further writer needs just one more line here to get the same check.
    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"SaveLightCurve", [&] { vu::SaveLightCurve(bad, {tr}, "JD"); }},
        {"SaveManyInstr", [&] { vu::SaveManyInstr(bad, tr); }},
        {"SaveInstrVO", [&] { vu::SaveInstrVO(bad, tr, 1); }},
        {"smI", [&] { vu::smI(bad, entries); }},
        {"sInstrMag", [&] { vu::sInstrMag(bad, 1, {TFrameBrightnes{"f", {}}}); }},
        {"sVarSLightCurvesVO", [&] { vu::sVarSLightCurvesVO(bad, entries, "JD", true); }},
        {"sVarSLightCurvesVE", [&] { vu::sVarSLightCurvesVE(bad, entries, "JD"); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        try {
            write();
            // Does not leave the test, unlike FAIL, so the remaining writers are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 7);
            EXPECT_EQ(e.getComment(), bad);
        }
    }
}

TEST(LightCurveHead, NoteWithFifteenChildren) {
    TempDir dir;
    const std::string path = dir.file("head.xml");
    TPorogs settings;
    THeadBlobs frame;
    // Two spaces in a row, which must survive in the XML text; the expected output below has both.
    frame.Head.Instrument = "ST-10  XME";
    frame.Head.Filter = "V";
    frame.Head.ExposureTime = 30;
    TLocPhotoBlob star;
    vu::LocNAME(star.Blob) = "SS Cyg";
    star.Blob.KNAME = "000-BBC-123";
    star.Blob.RA = 325.678;
    star.Blob.DE = 43.586;
    TLocPhotoBlob comparison;
    vu::LocMRef(comparison.Blob) = 11.2346;
    TReportVS report;
    report.TimeSystem = "HJD";
    // Here false means success; the last call of the test gets true for a path that cannot be
    // written.
    EXPECT_FALSE(vu::sHeadLightCurve(path, settings, frame, star, comparison, TLCTask{}, report));

    // Exit status 0 means the file is well-formed XML. The test needs xmllint on the search path;
    // without it the shell returns 127.
    EXPECT_EQ(RunCommand("xmllint --noout '" + path + "' 2>&1").first, 0);
    const std::string script = dir.file("read.py");
    // Prints the children in document order as name=text, so the comparison below also fixes their
    // order. The asserts end the script with a nonzero status if the root is not Note or a child
    // has attributes or children of its own.
    WriteAll(script,
             "import sys, xml.etree.ElementTree as ET\n"
             "raw = open(sys.argv[1]).read()\n"
             "assert raw.startswith('<?xml version=\"1.0\" ?>'), raw[:40]\n"
             "root = ET.parse(sys.argv[1]).getroot()\n"
             "assert root.tag == 'Note'\n"
             "for e in root:\n"
             "    assert not e.attrib and len(e) == 0\n"
             "    print(e.tag + '=' + (e.text or ''))\n");
    // Error output is merged in, so a failed assert shows up in the test's message.
    const auto [status, out] = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "' 2>&1");
    ASSERT_EQ(status, 0) << out;
    const std::string position =
        vu::RAToStr(325.678, 2, ":", true) + " " + vu::DEToStr(43.586, 1, ":", true);
    // RAToStr and DEToStr build the expected text, so the first is checked by itself: 325.678 / 15
    // is about 21.71187 h, which is 21:42:42.72.
    EXPECT_EQ(position.substr(0, 12), "21:42:42.72 ");
    // With default settings the first three texts are fixed words. The reference magnitude is
    // rounded from 11.2346 to 11.235.
    EXPECT_EQ(out,
              "Observatory=observatory\n"
              "Observer=CODEAAVSO\n"
              "Telescope=telescope\n"
              "Instrument=ST-10  XME\n"
              "Filter=V\n"
              "Exposure=30.00\n"
              "Target=SS Cyg\n"
              "Position=" + position + "\n"
              "MainComp=000-BBC-123\n"
              "Source=true\n"
              "ReferenceMagnitude=11.235\n"
              "MagnitudeSystem=User\n"
              "TimeSystem=HJD\n"
              "Reduction=Ensemble photometry with Orvex\n"
              "Comment=true\n");

    // Settings of the user configuration are taken over.
    settings.BasicSettings.Observatory = "Mt. Example";
    settings.Curves.AAVSOCode = "XYZ";
    // Saved to the same path, so the text read next has to be the new head and not the first one.
    EXPECT_FALSE(vu::sHeadLightCurve(path, settings, frame, star, comparison, TLCTask{}, report));
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("<Observatory>Mt. Example</Observatory>"), std::string::npos);
    EXPECT_NE(text.find("<Observer>XYZ</Observer>"), std::string::npos);

    // A head that cannot be saved is reported by the result, not thrown.
    EXPECT_TRUE(vu::sHeadLightCurve(dir.file("no/head.xml"), settings, frame, star, comparison, TLCTask{}, report));
}
