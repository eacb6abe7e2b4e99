/*
 * Pins the line layout of three kinds of text file: the fast-object parameter file, the Hough
 * parameter file and the result file of a module run. For the first, Settings() goes through the
 * writers, and the record read back is compared with Expected(), so writer and reader have to
 * agree on each line's position. The other two have only readers here, and their tests write the
 * text by hand. Each test works in its own TempDir, and none depends on what another leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/formats/ModuleParams.h"
#include "vastrel/formats/TextFile.h"

using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;
namespace fs = std::filesystem;

namespace {

// The numbers all differ from one another, so two settings written to each other's lines would
// show up in the comparison.
TPorogs Settings() {
    TPorogs p;
    p.VO.MinSpeed = 25;
    p.VO.speedlimit = 1234567.0;
    p.VO.dispersion_xy = 0.5;
    p.VO.dispersion_mag = 1.75;
    p.VO.corr_meaangle_traangle = 45;
    p.VO.rms_angle = 12.5;
    p.VO.confstrobe = 8;
    p.VO.use_find_orb = true;
    p.VO.thresh_find_orb = 2.25;
    p.DevVO.NumFramesForTie = 4;
    p.DevVO.NumFramesForRejectBranch = 3;
    p.DevVO.RMSForLengthBlobs = 9.5;
    p.DevVO.KoefLengthOfBlob = 3.5;
    p.DevVO.ResidualAngleDublTrack = 1.5;
    p.DevVO.ResidualVelocityDublTrack = 11;
    p.DevVO.ResidualPositionDublTrack = 12;
    p.Exe.FindOrbPath = "/opt/fo/find_orb";
    p.Input.LogPath = "/logs/run.log";
    return p;
}

// The record the parameter file of Settings() reads back into.
TParamFastObj Expected(int frames, int track, double exposure, int width, int height,
                       const std::vector<std::string>& paths) {
    // AngleMax, AngleMin and PathSpare are not set here because the file has no line for them;
    // they keep the record's defaults on both sides of the comparison.
    TParamFastObj e;
    e.AllFrames = frames;
    e.NumFramesTrack = track;
    e.NumFramesTie = 4;
    e.NumFramesReject = 3;
    e.MinSpeed = 25;
    e.MaxSpeed = 1234570;  // six significant digits
    e.VarianceXY = 0.5;
    e.VarianceMag = 1.75;
    e.AngleCorrespondence = 45;
    e.RmsAngle = 12.5;
    e.ResStrob2 = 8;
    e.RmsLength = 9.5;
    e.FrameWidth = width;
    e.FrameHeight = height;
    e.Exposure = exposure;
    e.KoefLength = 3.5;
    e.ResidAngle = 1.5;
    e.ResidVelocity = 11;
    e.ResidPosition = 12;
    e.UseFindOrb = true;
    e.ThreshResRADEC = 2.25;
    e.PathFindOrb = "/opt/fo/find_orb";
    e.PathOUT = "/out";
    e.PathLog = "/logs/run.log";
    e.PathRes = "/res.txt";
    e.BlobPaths = paths;
    return e;
}

// DE follows from ra, 150 giving -15, so each blob gets a negative declination of its own without
// another argument.
TRecLabelPervichka_File Blob(double x, double y, double ra, int day, double frac) {
    TRecLabelPervichka_File b;
    b.X_bf = x;
    b.Y_bf = y;
    b.RA = ra;
    b.DE = -ra / 10;
    b.Length = 3;
    b.m = 14.5;
    b.date = day;
    b.time = frac;
    return b;
}

}  // namespace

TEST(FastObjectParams, LinesValuesAndComments) {
    TempDir dir;
    const std::string path = dir.file("fast.txt");
    // The numbers after the settings are frame count, exposure, width, height and track threshold.
    // Expected() takes the track threshold second, so the two calls list the same values in
    // different order.
    vu::sParamFAST(path, "FAST v2", "/out", "/res.txt", Settings(), 3, 0.5, 2048, 1536, 5, {"a", "b", "c"});
    const auto lines = vu::ReadFromFile(path);
    const std::vector<std::string> want{
        "FAST v2",
        "3//All frames",
        "5//Tress Num Frames for make track",
        "4//Num Frames for Tie",
        "3//Num Frames for Reject Branch",
        "25//Tress min speed",
        "1.23457e+06//Tress max speed",
        "0.5//Tress XY variance",
        "1.75//Tress mag variance",
        "45//correspondence of the measurement angle and the trajectory angle",
        "12.5//Tress RMS angle of blobs for track",
        "8//Tress RES. for Strob2",
        "9.5//Tress RMS for length blobs",
        "2048//frame width",
        "1536//frame height",
        "0.5//exposure time",
        "3.5//Koef. length of blob",
        "1.5//residual angle for delete dubl track",
        "11//residual velosity for delete dubl track",
        "12//residual position for delete dubl track",
        "true//useFind_Orb",
        "2.25//threshResRADEC",
        "/opt/fo/find_orb//pathFindOrb",
        "/out//pathOUT",
        "/logs/run.log//pathLog",
        "/res.txt//pathRes",
        "a//path for 0 frames blobs",
        "b//path for 1 frames blobs",
        "c//path for 2 frames blobs",
    };
    EXPECT_EQ(lines, want);
    // The speed limit does not survive exactly: 1234567 is written as 1.23457e+06 and reads back
    // as 1234570, the value Expected() holds.
    EXPECT_EQ(vu::LTextParamForSearchFastAstroObj(path), Expected(3, 5, 0.5, 2048, 1536, {"a", "b", "c"}));
}

TEST(FastObjectParams, DefaultsOfTheSettings) {
    TempDir dir;
    vu::sParamFAST(dir.file("f.txt"), "h", "o", "r", TPorogs(), 0, 0, 0, 0, 0, {});
    const auto lines = vu::ReadFromFile(dir.file("f.txt"));
    // The header and 25 values make 26 fixed lines. Path lines start at index 26, and there are
    // none here.
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[3], "3//Num Frames for Tie");
    EXPECT_EQ(lines[4], "2//Num Frames for Reject Branch");
    EXPECT_EQ(lines[6], "200//Tress max speed");
    EXPECT_EQ(lines[7], "1.25//Tress XY variance");
    EXPECT_EQ(lines[12], "10//Tress RMS for length blobs");
    EXPECT_EQ(lines[20], "false//useFind_Orb");
    EXPECT_EQ(lines[21], "1//threshResRADEC");
}

TEST(FastObjectParams, ReaderTakesTheTextBeforeTheComment) {
    TempDir dir;
    // All the fixed lines are filled first, because the reader goes by position and not by the
    // text of the comment. The tests below then overwrite single indexes.
    std::vector<std::string> lines(26, "0//x");
    lines[1] = "2//All frames";
    lines[5] = "25//Tress min speed";
    // Leading blanks are skipped and the number ends at the first character that cannot belong to
    // it, so this reads as 640.
    lines[13] = "  640 px//frame width";
    lines[20] = "true//useFind_Orb";
    lines[22] = "/p/find orb";  // no comment: the whole line
    lines.push_back("first//path for 0 frames blobs");
    // The lambda is called on the spot to join the lines into the file's text.
    WriteAll(dir.file("p.txt"), [&] {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }());
    TParamFastObj p = vu::LTextParamForSearchFastAstroObj(dir.file("p.txt"));
    EXPECT_EQ(p.MinSpeed, 25);
    EXPECT_EQ(p.FrameWidth, 640);
    EXPECT_TRUE(p.UseFindOrb);
    EXPECT_EQ(p.PathFindOrb, "/p/find orb");
    EXPECT_EQ(p.AngleMax, 360.0);
    EXPECT_EQ(p.AngleMin, -360.0);
    EXPECT_EQ(p.PathSpare, "");
    // Fewer path lines than frames leave empty entries.
    EXPECT_EQ(p.BlobPaths, (std::vector<std::string>{"first", ""}));

    // Only the exact lower-case word switches the flag on; True reads as false.
    lines[20] = "True//useFind_Orb";
    lines[1] = "1//All frames";
    lines.push_back("second//path for 1 frames blobs");  // beyond AllFrames: ignored
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    WriteAll(dir.file("p.txt"), text);
    p = vu::LTextParamForSearchFastAstroObj(dir.file("p.txt"));
    EXPECT_FALSE(p.UseFindOrb);
    EXPECT_EQ(p.BlobPaths, (std::vector<std::string>{"first"}));

    // A short file leaves the fields of the lines it lacks at their defaults.
    WriteAll(dir.file("short.txt"), "h\n4//All frames\n");
    p = vu::LTextParamForSearchFastAstroObj(dir.file("short.txt"));
    EXPECT_EQ(p.AllFrames, 4);
    // This is the record's own default. It differs from the 1 that a default TPorogs writes, so a
    // missing line and a default setting are not the same thing.
    EXPECT_EQ(p.ThreshResRADEC, 0.1);
    EXPECT_EQ(p.BlobPaths, (std::vector<std::string>(4)));
    // A negative count gives an empty list. It must not reach the sizing of the vector, where it
    // would turn into a huge unsigned number.
    WriteAll(dir.file("neg.txt"), "h\n-3//All frames\n");
    EXPECT_TRUE(vu::LTextParamForSearchFastAstroObj(dir.file("neg.txt")).BlobPaths.empty());
}

TEST(FastObjectParams, WholeTaskWritesBlobFilesBesideTheParameterFile) {
    TempDir dir;
    std::vector<THeadBlobs> frames(3);
    frames[0].Head.ExposureTime = 2.5;
    frames[0].Head.NAXIS1 = 4096;
    frames[0].Head.NAXIS2 = 3072;
    frames[1].Head.ExposureTime = 99;  // only the first frame counts
    // Frame 1 is left without blobs on purpose. It still has to get its file, so that the number
    // in the file name stays equal to the frame's index.
    frames[0].Blobs = {Blob(1.5, 2.5, 150, 60000, 0.25), Blob(3, 4, 151, 60000, 0.5)};
    frames[2].Blobs = {Blob(5, 6, 152, 60001, 0.75)};
    const std::string path = dir.file("task/fast.txt");
    fs::create_directory(dir.file("task"));
    // The caller's list is appended to, not replaced, so this entry stays in front of the new
    // names.
    std::vector<std::string> paths{"earlier.bin"};
    vu::sParamFastObjVastrel2(path, "FAST", "/out", "/res.txt", Settings(), frames, 4, paths);
    const std::vector<std::string> names{"earlier.bin", dir.file("task/blobFast_0.bin"),
                                         dir.file("task/blobFast_1.bin"), dir.file("task/blobFast_2.bin")};
    EXPECT_EQ(paths, names);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(fs::exists(names[i + 1]));
        // The file holds the converted blob type, so the expected side goes through the same
        // conversion before the comparison.
        EXPECT_EQ(vu::lBlobFastVO(names[i + 1]), vu::TRecLabelPervichkaToTVOBlob(frames[i].Blobs));
    }
    // Every path line is written, the earlier one first; AllFrames counts the frames.
    EXPECT_EQ(vu::ReadFromFile(path).size(), 30u);
    // The file has 26 fixed lines and 4 paths, 30 in all. The reader takes as many paths as
    // AllFrames says, here 3, counted from the earlier entry. Exposure and frame size come from
    // the first frame.
    EXPECT_EQ(vu::LTextParamForSearchFastAstroObj(path),
              Expected(3, 4, 2.5, 4096, 3072, {names[0], names[1], names[2]}));
}

TEST(FastObjectParams, EmptyFrameListAndBareFileName) {
    TempDir dir;
    std::vector<std::string> paths;
    vu::sParamFastObjVastrel2(dir.file("f.txt"), "FAST", "/out", "/res.txt", Settings(), {}, 4, paths);
    EXPECT_TRUE(paths.empty());
    // With no first frame to take them from, exposure, width and height are written as 0.
    EXPECT_EQ(vu::LTextParamForSearchFastAstroObj(dir.file("f.txt")), Expected(0, 4, 0, 0, 0, {}));

    // A parameter file named without a folder lies in the current folder, its blobs too.
    const fs::path old = fs::current_path();
    // The current folder belongs to the whole process, so it is put back straight after the call,
    // before the checks and before other tests run.
    fs::current_path(dir.path());
    std::vector<THeadBlobs> frames(1);
    frames[0].Blobs = {Blob(1, 2, 3, 4, 0.5)};
    vu::sParamFastObjVastrel2("bare.txt", "FAST", "/out", "/res.txt", Settings(), frames, 4, paths);
    fs::current_path(old);
    // The name carries no folder prefix, and the same bare name stands in the parameter file.
    EXPECT_EQ(paths, (std::vector<std::string>{"blobFast_0.bin"}));
    // Read through the full path, which proves that the blob file landed in the folder that was
    // current during the call.
    EXPECT_EQ(vu::lBlobFastVO(dir.file("blobFast_0.bin")).size(), 1u);
    EXPECT_EQ(vu::LTextParamForSearchFastAstroObj(dir.file("bare.txt")).BlobPaths, paths);
}

TEST(FastObjectParams, UnwritableParameterFileThrowsSeven) {
    TempDir dir;
    try {
        vu::sParamFAST(dir.file("none/f.txt"), "h", "o", "r", TPorogs(), 0, 0, 0, 0, 0, {});
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case. The catch is written out because both the code and the comment of the exception
        // are checked.
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), dir.file("none/f.txt"));
    }
}

TEST(HoughParams, EveryFieldFromItsLine) {
    TempDir dir;
    // Line k holds 100 + k (+ a quarter for the reals' sake), so a field read from the
    // wrong line shows.
    std::string text = "hough text 1\n2\n";
    for (int k = 2; k < 24; ++k) {
        if (k == 20) {
            // This line feeds HokReal3, the one real that is rounded down to a whole number: 2.9
            // becomes 2.0.
            text += "2.9 rounded down\n";
        } else if (k == 22) {
            // The blanks around the text have to survive, since text lines are taken as they
            // stand.
            text += "  text two  \n";
        } else {
            text += std::to_string(100 + k) + ".25//comment\n";
        }
    }
    text += "1.5\n-2e3\nnot read\n";
    WriteAll(dir.file("h.txt"), text);
    const TParHOKv2 p = vu::lParHOKv2(dir.file("h.txt"));
    EXPECT_EQ(p.HokText1, "hough text 1");
    EXPECT_EQ(p.HokText2, "  text two  ");
    EXPECT_EQ(p.ValueCount, 2);
    const std::pair<int32_t, int> ints[] = {{p.HokInt1, 2},  {p.HokInt2, 3},   {p.HokInt3, 5},   {p.HokInt4, 4},
                                            {p.HokInt5, 13}, {p.HokInt6, 12},  {p.HokInt7, 7},   {p.HokInt8, 19},
                                            {p.HokInt9, 10}, {p.HokInt10, 9},  {p.HokInt11, 11}, {p.HokInt12, 14}};
    for (const auto& [value, line] : ints) EXPECT_EQ(value, 100 + line) << "line " << line;
    const std::pair<double, int> reals[] = {{p.HokReal1, 8},  {p.HokReal2, 15}, {p.HokReal4, 18}, {p.HokReal5, 6},
                                            {p.HokReal6, 16}, {p.HokReal7, 17}, {p.HokReal8, 21}};
    for (const auto& [value, line] : reals) EXPECT_EQ(value, 100.25 + line) << "line " << line;
    EXPECT_EQ(p.HokReal3, 2.0);
    EXPECT_EQ(p.Values, (std::vector<double>{1.5, -2000}));
}

TEST(HoughParams, NothingPastTheCountAndMissingLinesEmpty) {
    TempDir dir;
    std::string text = "t\n0\n";
    for (int k = 2; k <= 22; ++k) text += "7\n";
    WriteAll(dir.file("h.txt"), text);
    const TParHOKv2 p = vu::lParHOKv2(dir.file("h.txt"));
    EXPECT_TRUE(p.Values.empty());
    EXPECT_EQ(p.HokInt8, 7);
    EXPECT_EQ(p.HokText2, "7");

    WriteAll(dir.file("short.txt"), "t\n3\n5\n");
    // The count of 3 still sets the size of Values. Lines that are not there read as 0 or as empty
    // text, whereas a file that does not exist gives a default record and no exception.
    const TParHOKv2 s = vu::lParHOKv2(dir.file("short.txt"));
    EXPECT_EQ(s.HokInt1, 5);
    EXPECT_EQ(s.HokInt2, 0);
    EXPECT_EQ(s.HokText2, "");
    EXPECT_EQ(s.Values, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(vu::lParHOKv2(dir.file("missing.txt")), TParHOKv2());
}

// A count no file of that size could hold is refused before anything is sized from it;
// the largest count the file's bytes allow still reads, its missing entries empty.
TEST(ModuleParamCounts, CountBeyondTheFileIsRefused) {
    TempDir dir;
    const std::string regressions = ORVEX_SOURCE_DIR "/fuzz/regressions/taskparams/";
    struct Case {
        std::string path;
        bool hough;
    };
    // The first two files are kept in the source tree. The other two are only names at this point
    // and are written just below, before the loop opens them.
    const Case refused[] = {
        {regressions + "fast-count-claims-64GiB", false},
        {regressions + "hough-count-claims-16GiB", true},
        {dir.file("fast.txt"), false},
        {dir.file("hough.txt"), true},
    };
    // The limit is the file's size in bytes: h, newline, 5, newline makes 4, so a count of 5 is
    // refused. The same text with a 4 is exactly at the limit and is accepted further down.
    WriteAll(dir.file("fast.txt"), "h\n5\n");  // 4 bytes
    WriteAll(dir.file("hough.txt"), "h\n5\n");
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        try {
            if (c.hough)
                (void)vu::lParHOKv2(c.path);
            else
                (void)vu::LTextParamForSearchFastAstroObj(c.path);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            // Both readers refuse with code 5 and give the path as the comment, so the caller
            // learns which file was at fault.
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getComment(), c.path);
        }
    }
    WriteAll(dir.file("fast.txt"), "h\n4\n");
    EXPECT_EQ(vu::LTextParamForSearchFastAstroObj(dir.file("fast.txt")).BlobPaths, std::vector<std::string>(4));
    WriteAll(dir.file("hough.txt"), "h\n4\n");
    EXPECT_EQ(vu::lParHOKv2(dir.file("hough.txt")).Values, std::vector<double>(4));
}

TEST(ModuleResultLine, CodeAndTextOfTheThirdToken) {
    TempDir dir;
    const std::string path = dir.file("res.txt");
    // The last line decides: the earlier Code=0 must not hide the 12 that follows it.
    WriteAll(path, "2024-05-01 10:00:00.000001 Code=0//OK//first\n2024-05-01 10:00:01.5 Code=12//Busy\n");
    TFuncRes r = vu::LoadResultExe(path);
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.text, "Busy");
    // The comment tells how the reading went, not how the module did, so it is OK even beside code
    // 12.
    EXPECT_EQ(r.comment, "OK");
    WriteAll(path, "d t Code=7//Error opening file\r\n");
    r = vu::LoadResultExe(path);
    EXPECT_EQ(r.code, 7);
    // The third token ends at the next space, so only the first word of the text is kept, and the
    // carriage return at the line's end falls away with the rest.
    EXPECT_EQ(r.text, "Error");
    WriteAll(path, "d t Code=-3//Bad//more words\n");
    r = vu::LoadResultExe(path);
    EXPECT_EQ(r.code, -3);
    // A second // ends the text, so what follows it is dropped.
    EXPECT_EQ(r.text, "Bad");

    r = vu::LoadResultExe(dir.file("missing.txt"));
    // A missing result file is reported through the returned record, with -1 and the same word in
    // text and comment; nothing is thrown.
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.text, "errNoFileResult");
    EXPECT_EQ(r.comment, "errNoFileResult");
}

TEST(ModuleResultLine, MalformedLastLineIsNoSuccess) {
    TempDir dir;
    const std::string path = dir.file("res.txt");
    // Code=0//OK followed by an empty line fails because the empty line is then the last one. In
    // the entry with two spaces the empty piece between them counts as a token, which makes t the
    // third. The others lack the //, the number or the exact Code= prefix, or have a letter after
    // the digits.
    const char* lines[] = {"",          "d t Code=0//OK\n\n", "d t",          "d t Code=12",     "d t Code=//x",
                           "d t C=1//x", "d  t Code=1//x",      "d t Code=1x//y", "d t xCode=1//y", "d t 12//x"};
    for (const char* content : lines) {
        SCOPED_TRACE(std::string("\"") + content + "\"");
        WriteAll(path, content);
        const TFuncRes r = vu::LoadResultExe(path);
        // Code 5 keeps an unreadable result apart from a module's success, which is 0, and from a
        // missing file, which is -1.
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.comment, path);
    }
}
