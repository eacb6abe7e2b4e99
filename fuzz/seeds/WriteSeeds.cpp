// Writes the seed corpus of every fuzz target with the library's own writers (and, for
// formats that only come from outside, small files like those the tests write):
//   fuzz_seeds OUTPUT-FOLDER
// makes OUTPUT-FOLDER/<target>/ for each target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FitTable.h"
#include "FormatsTestHelpers.h"
#include "SyntheticFrame.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/formats/Catalogue.h"
#include "vastrel/fits/FitsCompress.h"
#include "vastrel/formats/LightCurves.h"
#include "vastrel/formats/Mea.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/formats/ModuleParams.h"
#include "vastrel/formats/Mpc.h"
#include "vastrel/formats/PlateFiles.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/Residuals.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/formats/SatLists.h"
#include "vastrel/formats/Tdm.h"
#include "vastrel/formats/Telegram.h"
#include "vastrel/formats/VarStarLists.h"
#include "vastrel/formats/Voved.h"
#include "measure/overlay/PeerLuxWriter.h"

namespace fs = std::filesystem;
namespace vu = vastrelUtils;

namespace {

// Set once by main before a writer runs. Seed builds each path on it, and an empty root would put
// the target folders in the current directory.
std::string g_root;

// Makes the target's folder but not the file, so the returned path can go straight to a library
// writer that creates the file itself. A folder that already exists is fine; one that cannot be
// made throws, and main ends the run.
std::string Seed(const std::string& target, const std::string& name) {
    const fs::path folder = fs::path(g_root) / target;
    fs::create_directories(folder);
    return (folder / name).string();
}

// Binary mode and the string's own length keep the bytes exactly as given: the "\r\n" in a
// catalogue seed and the zero bytes of the archive reach the file unchanged.
void Text(const std::string& target, const std::string& name, const std::string& text) {
    std::ofstream(Seed(target, name), std::ios::binary) << text;
}

// A measurement as the format tests make them, placed on a frame.
TRecLabelPervichka_File Meas(int day, double frac, double ra, double de, double m) {
    // The qualifier is needed: a plain Meas would call this function again without end.
    TRecLabelPervichka_File b = formatstest::Meas(day, frac, ra, de, m);
    b.X_bf = 120.25;
    b.Y_bf = 80.5;
    b.FrameNo = 1;
    return b;
}

// Gives the track writers two kinds of object: the first has an MPCChecker value and an empty
// NORAD, the second the reverse. A writer that branches on either field thus meets it both filled
// and empty.
std::vector<TrackVtorichka> Tracks() {
    std::vector<TrackVtorichka> tracks(2);
    for (size_t t = 0; t < tracks.size(); ++t) {
        TrackVtorichka& tr = tracks[t];
        tr.Header.ObjectName = t == 0 ? "1998 KY26" : "25544";
        tr.Header.NORAD = t == 0 ? "" : "25544";
        tr.Header.MPCChecker = t == 0 ? "K98K26Y" : "";
        tr.Header.Observatory = "C32";
        tr.Header.Telescope = "T1";
        for (int k = 0; k < 3; ++k) {
            // Day 60384 is an MJD, 2024-03-15, and 0.1425 of a day is 03:25:12. Each mark comes
            // 0.0007 day, about 60.5 seconds, after the last; the third (k = 2) lies at 0.1439, RA
            // 150.1434, Dec -12.3056.
            tr.Blobs.push_back(Meas(60384, 0.1425 + 0.0007 * k, 150.1234 + 0.01 * k, -12.3456 + 0.02 * k, 15.2));
            // MPCData runs parallel to Blobs, so each mark gets an entry here, even if only a
            // default one.
            tr.MPCData.emplace_back();
        }
        // Taken after the loop so that the header's count equals the marks really held, here 3.
        tr.Header.RowCount = static_cast<int32_t>(tr.Blobs.size());
    }
    return tracks;
}

void TextFormats() {
    const auto tracks = Tracks();
    // The three object lists share the same tracks and arguments; only the file name and the last
    // argument, which picks the columns, differ.
    vu::sListTrack(Seed("objectlist", "tracks.txt"), "AST", "C32", tracks, "/data/s1/frame.fits", false, true,
                   vu::getHeadTrack());
    vu::sListTrack(Seed("objectlist", "blobs.txt"), "AST", "C32", tracks, "/data/s1/frame.fits", false, true,
                   vu::getHeadBlob());
    vu::sListTrack(Seed("objectlist", "mpc.txt"), "AST", "C32", tracks, "/data/s1/frame.fits", false, true,
                   vu::getHeadMPC());
    vu::sMPC(Seed("mpc", "report.txt"), tracks);
    vu::sTDM(Seed("tdm", "obs.tdm"), tracks);
    (void)vu::sTDMxml(Seed("tdm", "obs.tdm.xml"), tracks);
    (void)vu::sTDMPOLxml(Seed("tdm", "pol.tdm.xml"), tracks);
    vu::sTelegramma(Seed("telegram", "telegram.txt"), tracks);
    vu::sMEA(Seed("mea", "obs.mea"), tracks);
    vu::sMEA_TLE(Seed("mea", "tle.mea"), tracks);
    vu::sVOVED(Seed("mea", "voved.txt"), tracks);
    // The second row is the awkward one: fewer decimals in the time, whole seconds in the
    // declination, and a minus sign on zero degrees. -00:30:36 is -0.51 degrees, but degrees read
    // as an integer would lose the sign, so it has to come from the text.
    Text("blockfile", "block.txt",
         "MEASUREMENTS\nZeiss 600 / camera 2\na\nb\nc\nd\n25544 1998-067A\n"
         "14.03.2021 21:05:07.123 x 08:13:49.63 -05:30:00.0 y 12.3\n"
         "14.03.2021 21:05:08.5 x 00:00:00.36 -00:30:36 y 9\nEND OF OBJECT\n");
    // Data rows stand between $$SOE and $$EOE. The second is a millisecond before midnight, has a
    // declination of -00 degrees whose sign only the text carries, and ends in columns of other
    // widths than the first.
    Text("horizons", "eros.txt",
         "Target body name: 433 Eros (A898 PA)              {source: JPL#659}\n"
         " Date__(UT)__HR:MN:SC.fff     R.A._____(ICRF)_____DEC  dRA*cosD d(DEC)/dt  APmag   S-brt   "
         "      Sky_motion  Sky_mot_PA\n$$SOE\n"
         " 2024-Mar-15 03:25:30.500 *m  10 20 30.12 +10 20 30.1   -1.234567    0.567890   15.32   6.123    "
         "12.34567    123.4567\n"
         " 2024-Mar-15 23:59:59.999 *m  10 20 31.50 -00 20 30.1   -1.234599    0.567801   15.33   6.124        "
         "12.5       124.0\n$$EOE\n");
    // SaveResidAMU takes a folder and a base name, not a full path. Seed is asked for a dummy name
    // just to make the folder; no file "x" appears. parent_path drops the closing slash, so the
    // call puts it back.
    const fs::path residFolder = fs::path(Seed("residuals", "x")).parent_path();
    vu::SaveResidAMU(residFolder.string() + "/", "resid", tracks);
    Text("residuals", "columns.txt",
         "  N  NORAD  TYPE COD       DATE       TIME          MAG   ERR        RA           DE\n"
         "  1  40001  OBS  C32       2024-03-15 03:25:30.500   1.2345  0.5        150.123456   -12.345678\n");
    Text("residuals", "etalon.txt", "# head\n2024-03-15T03:25:30.5 10.5 -12.25\n");
    // The epoch 21073.87855466 is day 73 of 2021, 14 March, and 0.87855466 of a day is
    // 21:05:07.12, the time of the first row in the block file above.
    vu::s3LEstr(Seed("satlists", "sets.tle"),
                {{"0 ISS", "1 25544U 98067A   21073.87855466  .00001264  00000-0  31385-4 0  9993",
                  "2 25544  51.6443 107.5831 0003082 143.5513 302.0198 15.48957415273842"}});
    // The last row stops after the name, so the reader also meets a line with fewer columns than
    // the heading.
    Text("satlists", "names.txt", "Number\tName\tDesignation\n12345\tNAME\tDESIGNATION\n77\tONLY NAME\n");
    Text("satlists", "checker.txt",
         "header of the checker\n1 25544U 98067A   21073.87855466 x\n2 25544  51.6443 107.5831 0003082 143.5513\n");
}

// Most records keep their default values; one field or list is set here and there. Two or three
// records per file make a reader step from one record to the next, where a wrong record size would
// show.
void BinaryFormats() {
    std::vector<VihodFullBranch_file> full(2);
    full[1].X = 12.5;
    vu::SaveToFile(Seed("binary", "full.bin"), full);
    std::vector<VihodExt> ext(2);
    // The first record gets two pixels and the second none, so the writer handles a filled list
    // followed by an empty one. The contours, branches and segments below follow the same pattern.
    ext[0].Pixels = {pixel{1, 2, 3.5, 0, 0}, pixel{2, 2, 4.5, 0, 0}};
    vu::SaveToFile(Seed("binary", "ext.bin"), ext);
    (void)vu::sBadPix(Seed("binary", "badpix.bin"), {pixel{5, 6, 100, 1, 0}, pixel{7, 8, -3, 2, 0}});
    std::vector<TObjKontur> kontur(2);
    kontur[0].Pixels = {pixel{1, 1, 5, 0, 0}};
    vu::SavePixelObj(Seed("binary", "pixelobj.bin"), kontur);
    std::vector<TRepresent> rep(3);
    (void)vu::sIndVKBin(Seed("binary", "ind.bin"), 7, rep);
    (void)vu::sXYIndVKBin(Seed("binary", "xyind.bin"), rep);
    vu::sRecCatLight(Seed("binary", "catlight.bin"), std::vector<TRecCatLight>(2));
    vu::sBlobFastVO(Seed("binary", "fastvo.bin"), std::vector<TVOBlobFile>(2));
    std::vector<TBranch> branches(2);
    branches[0].entries.resize(3);
    (void)vu::SaveFastObj(Seed("binary", "fastobj.bin"), branches);
    std::vector<DTSegment> segments(2);
    segments[0].Pixels = {DTSegmentPixel{1, 2, 3.0}};
    vu::SaveSegment(Seed("binary", "segment.bin"), segments);
}

void CatalogueAndCurves() {
    TAdvanceCat cat;
    // These sizes belong together: two stars, two IDs, two bands with their error names, and
    // matrices of 2 by 2. Adding a star or a band means resizing the matrices and the matching
    // lists as well.
    cat.Stars.resize(2);
    cat.Bands = {"V", "B"};
    cat.BandsErr = {"eV", "eB"};
    cat.IDs = {"a", "b"};
    cat.Mag = Matrix2D<double>(2, 2);
    cat.MagErr = Matrix2D<double>(2, 2);
    vu::sPhStar(Seed("catalogue", "phstar.txt"), cat);
    vu::sStars(Seed("catalogue", "stars.txt"), std::vector<TRecCat2>(2));
    Text("catalogue", "bands.mag", "I\t\tR\r\nnext\tline\n");

    std::vector<TVSX> vsx(2);
    vsx[0].RA2000 = 310.5;
    vu::SaveVSX(Seed("varstars", "vsx.txt"), vsx);
    Text("varstars", "list.txt",
         "RA\tDE\ttype\tName\tAUID\tConst\tVarType\tPeriod\tMagRange\n"
         "310.5\t43.25\tK5V\tSS Cyg\t000-BCP-306\tCyg\tUGSS+E\t0.27513\t7.7-12.4\n");
    Text("varstars", "seqcharts.txt",
         "title line\n310.25\t43.5\t1\t000-BBC-001\t105\t11.1\t10.2\t10.5\t0.75\t10.1\t9.8\t9.1\t8.9\t8.8\t7.5\tc\n");
    // Differs from the chart list above in having two title lines rather than one, a negative
    // declination, and the word Nan in two columns where a magnitude may be absent.
    Text("varstars", "vsp.txt",
         "first title\nsecond title\n"
         "1\tSEQ1\t000-BBC-002\t310.5\t-43.75\t107\tNan\t10.25\t10.5\t0.25\tNan\t9.5\t9\t8.5\t8\t7\t6\tcomment\n");

    // The second frame stays without a name and without entries, next to a first one that has
    // both.
    std::vector<TFrameBrightnes> frames(2);
    frames[0].FrameName = "f.fit";
    frames[0].Entries.resize(2);
    vu::sInstrMag(Seed("lightcurves", "instr.txt"), 12.5, frames);
    // Only the first entry holds a measurement, at 0.25 of a day or 06:00; the second keeps its
    // defaults. Both light curve writers get the same list.
    std::vector<TLocPhotoBlob> entries(2);
    entries[0].Blob = Meas(60384, 0.25, 10, 20, 11.5);
    vu::sVarSLightCurvesVO(Seed("lightcurves", "vo.txt"), entries, "label", true);
    vu::sVarSLightCurvesVE(Seed("lightcurves", "ve.txt"), entries, "label");
}

// Everything goes below the output folder; sourceDir is only read, for the settings schemas at the
// end.
void TaskFiles(const std::string& sourceDir) {
    vu::TMezlarPeakTask peak;
    peak.Frame = "/data/s1/frame.fits";
    peak.Mark.X = 100.5;
    peak.Mark.Y = 80.25;
    peak.Data = "/tmp/run/mezlar.data";
    peak.Code = "/tmp/run/mezlar.result";
    (void)vu::WritePeakTask(Seed("taskxml", "peak.xml"), peak);
    vu::TMezlarMarksTask marks;
    marks.Frame = peak.Frame;
    (void)vu::WriteMarksTask(Seed("taskxml", "marks.xml"), marks);
    vu::TMezlarTracksTask tracks;
    tracks.FrameBase = peak.Frame;
    (void)vu::WriteTracksTask(Seed("taskxml", "tracks.xml"), tracks);
    (void)vu::sResXML(Seed("taskxml", "result.xml"), std::vector<TFuncRes>{vu::GetErrCode(0, ""),
                                                                           vu::GetErrCode(406, "x = 1.0")});
    Text("taskxml", "pack.xml",
         "<?xml version=\"1.0\" ?>\n<PackPattern><Mode>UNPACK</Mode><ResPath>/tmp/z.result</ResPath>"
         "<FitsList><input><string>/data/a.fits</string></input></FitsList>"
         "<OutputFitsList><output><string>/data/b.fits</string></output></OutputFitsList></PackPattern>\n");
    // The excludes list is untidy on purpose of its own text: the numbers are out of order, a
    // space precedes the 3, and a separator and a blank follow the last number, so splitting at
    // ";" leaves a blank item.
    Text("taskxml", "convert.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<quessels><inputformat>orvex</inputformat>"
         "<outputformat>mpc</outputformat><toSeparateFile>eachgroup</toSeparateFile><interval>30</interval>"
         "<path_res>/tmp/r.result</path_res><paths><seria><path>/data/list.txt</path><filtr>R</filtr>"
         "<telescope>T1</telescope><excludes>0;2;5; 3;1; </excludes></seria></paths></quessels>\n");

    // Two targets start from the same .conf files. A missing schema folder throws here and ends
    // the run. overwrite_existing lets the program run again into the same output folder; without
    // it copy_file would fail on the copies already there.
    for (const auto& e : fs::directory_iterator(sourceDir + "/config/schema")) {
        if (e.path().extension() != ".conf") continue;
        fs::copy_file(e.path(), Seed("settings", e.path().filename().string()), fs::copy_options::overwrite_existing);
        fs::copy_file(e.path(), Seed("config", e.path().filename().string()), fs::copy_options::overwrite_existing);
    }
}

void ParameterFiles() {
    vu::sParamFAST(Seed("taskparams", "fast.txt"), "FAST", "/out", "/res.txt", TPorogs(), 2, 2.5, 48, 40, 2,
                   {"/b/blobFast_0.bin", "/b/blobFast_1.bin"});
    std::string hough = "hough\n2\n";
    for (int k = 2; k < 24; ++k) hough += std::to_string(100 + k) + ".25//comment\n";
    Text("taskparams", "hough.txt", hough + "1.5\n-2e3\n");
    Text("taskparams", "result.txt", "2024-05-01 10:00:00.000001 Code=0//OK//first\n");
    (void)vu::sThresIntraXML(Seed("taskparams", "intra.xml"), "/c/vastrel.conf", "/r.result", "/l.log", "/p.pid",
                             "/data/a.fits");
    (void)vu::SaveThreshHough(Seed("taskparams", "thresh-hough.xml"), "/c.conf", "/r.result", "/l.log", "/ind",
                              "/strobes", 48, 40, 3, 0.5, 20, 1.5, 0.25, {"/b/0.bin", "/b/1.bin"});
    THeadBlob head;
    head.SigFit = 1.5;
    (void)vu::sHeadParams(Seed("taskparams", "blobhead.xml"), head);
    // The two corners use different coordinate frames, azalt and rade, and the point has its own
    // frame count of 3 beside the plan's 5.
    Text("taskparams", "plan.xml",
         "<plan><planName>survey 1</planName><fovRA>2.5</fovRA><fovDE>1.75</fovDE><overlap>0.1</overlap>"
         "<longitude>30.25</longitude><latitude>50.5</latitude><altitude>180</altitude>"
         "<settingPoints>calculationArea</settingPoints><motionType>static</motionType><frames>5</frames>"
         "<corners><leftTop><frame>azalt</frame><angle1>100</angle1><angle2>30</angle2></leftTop>"
         "<rightBottom><frame>rade</frame><angle1>150</angle1><angle2>-5</angle2></rightBottom></corners>"
         "<pointsList><point><object>sat A</object><datetime>2024-03-05T21:30:15.5</datetime><frames>3</frames>"
         "<frame>rade</frame><angle1>250.5</angle1><angle2>-20.25</angle2></point></pointsList></plan>\n");
    // Two files but a single shift, so the two lists differ in length.
    Text("taskparams", "add.xml",
         "<?xml version=\"1.0\" ?>\n<a><FitsList><string>f1</string><string>f2</string></FitsList>"
         "<Shift><string>1.5;2</string></Shift><ResPath>/r.result</ResPath></a>\n");

    TPlateRec plate;
    plate.RA = 150.25;
    plate.DE = -12.5;
    plate.CO1 = {1.5, 2e-5, 3e-7};
    plate.CO2 = {-0.5, 1e-5, 4e-7};
    vu::sAstroPlate(Seed("plates", "plate.txt"), plate);
    vu::SaveAstroParam(Seed("plates", "param.txt"), 150.25, -12.5, 1.5, 1.5, 0, 90, 1000, 0.5);
    vu::sParamAstroQVT_61(Seed("plates", "qvt61.txt"), {1, 2}, {3, 4}, {5, 6}, 3, "/out");
    // The keys agree with one another: with no rotation the CD matrix is just CDELT on its
    // diagonal, 0.001 degree or 3.6 arc seconds per pixel. Change the scale in both places to keep
    // it so.
    Text("plates", "astap.ini",
         "PLTSOLVD=T\nCRPIX1=24\nCRPIX2=20\nCRVAL1=150.25\nCRVAL2=-12.5\nCDELT1=0.001\nCDELT2=0.001\n"
         "CROTA1=0\nCROTA2=0\nCD1_1=0.001\nCD1_2=0\nCD2_1=0\nCD2_2=0.001\n");
    Text("plates", "alm.txt", "x\ty\n1.5\t2.5\n3\t4\n");

    Text("tle", "iss.tle",
         "ISS (ZARYA)\n1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n"
         "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n");
}

void OtherPrograms() {
    // The ids form a consistent tree: result file 3 names series 2, the series that contains it.
    Text("service", "statistic.json",
         "{\"id\": 12, \"token\": \"abc\", \"userStatus\": \"ACTIVE\", \"project\": {\"projectStatus\": "
         "\"PROJECT_CLOSE\"}, \"listAllCountInputFitFiles\": [{\"id\": 1, \"fileOriginName\": \"a.fits\"}], "
         "\"listSeriesResult\": [{\"series\": {\"id\": 2}, \"listResultFitFiles\": [{\"id\": 3, "
         "\"fileOriginName\": \"b.fits\", \"idSeries\": 2}]}]}");
    // Two small entries, deflated (written by Python's zipfile).
    static const char zip[] = "\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\x50\x1b\x92\x5d\x95\xcc\xba\x56\x0b\x00\x00\x00\x09\x00\x00\x00\x13\x00\x00\x00\x72\x65\x73\x75\x6c\x74\x2f\x66\x72\x61\x6d\x65\x2e\x72\x65\x73\x75\x6c\x74\xb3\x29\xb2\x33\xb0\xd1\x2f\xb2\xe3\x02\x00\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\x50\x1b\x92\x5d\x7d\x0e\x16\xda\x05\x00\x00\x00\x03\x00\x00\x00\x0e\x00\x00\x00\x72\x65\x73\x75\x6c\x74\x2f\x6c\x6f\x67\x2e\x74\x78\x74\xcb\xcf\xe6\x02\x00\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x08\x00\x50\x1b\x92\x5d\x95\xcc\xba\x56\x0b\x00\x00\x00\x09\x00\x00\x00\x13\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00\x72\x65\x73\x75\x6c\x74\x2f\x66\x72\x61\x6d\x65\x2e\x72\x65\x73\x75\x6c\x74\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x08\x00\x50\x1b\x92\x5d\x7d\x0e\x16\xda\x05\x00\x00\x00\x03\x00\x00\x00\x0e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x3c\x00\x00\x00\x72\x65\x73\x75\x6c\x74\x2f\x6c\x6f\x67\x2e\x74\x78\x74\x50\x4b\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00\x7d\x00\x00\x00\x6d\x00\x00\x00\x00\x00";
    // The length must be given because the data holds zero bytes; a string made from the pointer
    // alone would end at the first of them. The minus one drops the zero that the compiler adds to
    // the literal.
    Text("archive", "result.zip", std::string(zip, sizeof zip - 1));
    // Covers three kinds of entry: the header with an empty msgid, a translated entry with a
    // reference, and a fuzzy one with an empty translation and no reference.
    Text("translation", "peerlux.po",
         "msgid \"\"\nmsgstr \"\"\n\"Language: ru\\n\"\n\n#: ukezlanguage.rsfmmaincaption\n"
         "msgctxt \"ukezlanguage.rsfmmaincaption\"\nmsgid \"peerlux\"\nmsgstr \"peerlux ru\"\n\n"
         "#, fuzzy\nmsgctxt \"ukezlanguage.b\"\nmsgid \"File\"\nmsgstr \"\"\n");
    // flag x y raRef ra decRef dec snr magRef mag fwhm frameIndex
    Text("tolvane", "stars.txt",
         "1 10 20 150.5 150.501 -5 -5.001 40 12 12.1 2.5 3\n0 11 21 151 151.001 -4 -4.001 41 13 13.1 2.6 4\n");
    Text("tolvane", "reference.dat", "frame1\t0.25 0.5 0.75 rest\nframe2\t1 2 3\n");
    Text("tolvane", "config.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ReportAstrometry>\n  <starsCountMax>100</starsCountMax>\n"
         "  <strobMinRa>100</strobMinRa>\n</ReportAstrometry>\n");
    std::vector<TBlobTable> rows(3);
    rows[1].ra = 150.25;
    // This writer reports failure by its return value, so it is turned into an exception for main
    // to print.
    if (writeFITSTable(rows, Seed("tolvane", "frame.tableblob"), "") != 0)
        throw std::runtime_error("cannot write the blob table");
}

// The viewer's lists and overlay, over the fuzz targets' frame "step001.fits" (64 x 48
// pixels, plate centre RA 150, Dec 30, 2 arc seconds per pixel, taken 2024-05-06
// 21:30:00, MJD 60436): two tracks with a mark at the frame's time and one without.
void ViewerFiles() {
    // 77400 / 86400 = 0.895833, the fraction of the day at which the frame was taken.
    const double atFrame = (21 * 3600 + 30 * 60) / 86400.0;
    std::vector<TrackVtorichka> tracks(2);
    for (size_t t = 0; t < tracks.size(); ++t) {
        TrackVtorichka& tr = tracks[t];
        tr.Header.N = static_cast<int32_t>(t + 1);
        tr.Header.ObjectName = t == 0 ? "2019 AB" : "K19A01B";
        tr.Header.NORAD = t == 0 ? "25544" : "";
        tr.Header.m_m = 18.25;
        for (int k = 0; k < 3; ++k) {
            // The second track begins a minute after the frame: no position at its time.
            const double when = atFrame + (60.0 * k + 60.0 * static_cast<double>(t)) / 86400.0;
            // The marks stay inside the picture. The farthest, RA 150.009, is 0.009 * 3600 * cos
            // 30 = 28 arc seconds or 14 pixels from the plate centre, with 32 pixels to the edge.
            // Moving them much further would leave nothing to draw.
            tr.Blobs.push_back(Meas(60436, when, 150.002 + 0.0015 * k + 0.004 * static_cast<double>(t),
                                    30.001 + 0.0008 * k, 17.5));
        }
        tr.Header.RowCount = static_cast<int32_t>(tr.Blobs.size());
    }
    vu::sListTrack(Seed("viewerlists", "qvt.txt"), "", "", tracks, "/data/s1/step001.fits", false, true,
                   vu::getHeadTrack());
    vu::sListTrack(Seed("viewerlists", "mpc.txt"), "", "", tracks, "/data/s1/step001.fits", false, true,
                   vu::getHeadMPC());
    // The heading comes from the library, so it follows any change of the columns, but the rows
    // are typed by hand and must then be changed too. The second star has an empty period.
    Text("viewerlists", "vsx.txt",
         "v2\n" + vu::getHeadVSX() +
             "\n7\tVSX\tV Ori\t000-BBB-001\t150.00500000\t30.00200000\t20.5\t15.5\tOri\tEA\t1.234\t10.5-11.2\t1\n"
             "8\tVSX\tAB Ori\t000-BBB-002\t149.99000000\t29.99500000\t45.0\t30.0\tOri\tM\t\t9-12\t0\n");
    // A line of dashes closes each object. The first is at the frame's time, the second a minute
    // later.
    Text("viewerlists", "satcat.txt",
         "v2\n" + vu::getHeadSAT() +
             "\n3\t1\t2024-05-06\t21:30:00.000\t25544\t150.003\t30.002\t1\n---\n"
             "4\t1\t2024-05-06\t21:31:00.000\t40001\t149.995\t29.998\t1\n---\n");

    std::ostringstream toc;
    toc << tocHeader << "\n";
    // The marks vary in shape, in having a colour or not, and in having a label or an empty one.
    // They collect in memory and are written in one go after the header.
    PeerLuxWriter::writeSquareColor(toc, "/data/s1/step001.fits", 20.5, 15.25, 10, "peak 1", "FF0000");
    PeerLuxWriter::writeCircleColor(toc, "/data/s1/step001.fits", 40, 30, 7, "", "00FF00");
    PeerLuxWriter::writeTriangle(toc, "/data/s1/step001.fits", 10, 40, 6, "tri");
    PeerLuxWriter::writeCrossBackColor(toc, "/data/s1/step001.fits", 55.5, 5.5, 4, "x", "0000FF");
    PeerLuxWriter::writePixel(toc, "/data/s1/step001.fits", 3, 3, "");
    // The only mark that names step002.fits, so a reader must sort marks by frame and not take the
    // whole file for one picture.
    PeerLuxWriter::writeCross(toc, "/data/s1/step002.fits", 12, 12, 8, "other frame");
    Text("vieweroverlay", "variantusr.toc", toc.str());
}

// Each pixel type yields four files: a plain frame, its copies for the header and picture targets,
// and a packed version beside the plain one.
void Frames() {
    const int bitpixes[] = {8, 16, 32, -32, -64};
    for (const int bitpix : bitpixes) {
        orvextest::SynthFrame f;
        f.width = 48;
        f.height = 40;
        f.bitpix = bitpix;
        f.stars.push_back({20.3, 18.7, 5.0e4});
        // Only the 16-bit frame carries a plate, so the readers see headers both with and without
        // one.
        f.withPlate = bitpix == 16;
        if (f.withPlate) f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 10.0);
        // In FITS a negative BITPIX means floating point. The "f" keeps 32 and -32 apart as
        // frame32 and frame32f; without it the later would replace the earlier.
        const std::string name = "frame" + std::to_string(bitpix < 0 ? -bitpix : bitpix) + (bitpix < 0 ? "f" : "");
        const std::string plain = Seed("fitsimage", name + ".fits");
        if (orvextest::WriteSyntheticFrame(plain, f) != 0) throw std::runtime_error("cannot write " + plain);
        fs::copy_file(plain, Seed("fitsheader", name + ".fits"), fs::copy_options::overwrite_existing);
        fs::copy_file(plain, Seed("fitspicture", name + ".fits"), fs::copy_options::overwrite_existing);
        const std::string packed = Seed("fitsimage", name + ".fits.fz");
        std::error_code ec;
        // Clears the packed file of an earlier run, so that packing starts with no file at that
        // path. The error code keeps a failed removal from throwing.
        fs::remove(packed, ec);
        int status = 0;
        vu::ToCompressFit_v2(plain, packed, status);
        if (status != 0) throw std::runtime_error("cannot pack " + plain);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTPUT-FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    // The first exception ends the run with code 1 and skips the remaining groups; seeds already
    // written stay in the folder. Code 2 is kept for wrong usage.
    try {
        TextFormats();
        BinaryFormats();
        CatalogueAndCurves();
        TaskFiles(ORVEX_SOURCE_DIR);
        ParameterFiles();
        OtherPrograms();
        ViewerFiles();
        Frames();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
