// The task files of the outside modules: every writer's document (declaration, root,
// elements in order with their value forms) as Python's xml.etree and xmllint read it,
// a missing folder, and a file written over.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EtreeRows.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;
using configtest::EtreeRows;
using configtest::EtreeValue;
using Rows = std::vector<std::string>;

namespace {

// One call of a writer with fixed arguments and what must be in its file. Three tests run over the
// same table, so a writer added here is checked for content, for a missing folder and for
// overwriting at once.
struct WriterCase {
    // Shown by SCOPED_TRACE when a check fails, which is how a failing case is found among the
    // many in one loop.
    std::string name;
    // True when the writer reports the file written.
    std::function<bool(const std::string& path)> write;
    // One row per element in document order, as the path from the root, then a bar and the text,
    // then another bar for an attribute. An element with children has no bar, while an empty one
    // ends in a bar with nothing after it, so "FitsList" and "FitsList|" mean different things.
    Rows rows;
    // sHeadParams refuses a missing folder by throwing.
    bool throwsForMissingFolder = false;
};

// Fields that are not arguments keep the defaults of a new record; the satellite case relies on
// this for the star errors of its second frame.
THeadBlobs Frame(const std::string& file, int32_t mjd, double fraction, double ra, double de) {
    THeadBlobs f;
    f.Head.FileName = file;
    f.Head.MJDDay = mjd;
    f.Head.DayFraction = fraction;
    f.Head.RA = ra;
    f.Head.DE = de;
    return f;
}

// Every writer with arguments that show each value form; `tle` is a readable file.
std::vector<WriterCase> AllWriters(const std::string& tle) {
    std::vector<WriterCase> c;

    // The smallest document: whole numbers are written without decimals and the minus sign is
    // kept.
    c.push_back({"sThresPeakXML", [](const std::string& p) { return sThresPeakXML(p, 10, -3) == 0; },
                 {"Fitting", "Fitting/Peaks", "Fitting/Peaks/Peak", "Fitting/Peaks/Peak/X|10", "Fitting/Peaks/Peak/Y|-3"}});

    // The frames to subtract share FitsList with the main frame but have their own element name,
    // and they follow it in the order given.
    c.push_back({"sParamFittXML, two frames to subtract",
                 [](const std::string& p) {
                     // The paths are passed as log, result, series and written as series, result,
                     // log. Each has its own text, so a mix-up between them would show in the
                     // rows.
                     return sParamFittXML(p, "id7", true, "/c/user.conf", "/s/f1.fit", {"/s/f0.fit", "/s/f2.fit"},
                                          "/s/log.txt", "/s/res.txt", "/s/series") == 0;
                 },
                 {"VastrelSettings", "VastrelSettings/Fitting", "VastrelSettings/Fitting/FitsList",
                  "VastrelSettings/Fitting/FitsList/string|/s/f1.fit",
                  "VastrelSettings/Fitting/FitsList/stringSubStract|/s/f0.fit",
                  "VastrelSettings/Fitting/FitsList/stringSubStract|/s/f2.fit", "VastrelSettings/Fitting/IDFrame|id7",
                  "VastrelSettings/Fitting/DetectBadPix|true", "VastrelSettings/Fitting/ConfigVastrelPath|/c/user.conf",
                  "VastrelSettings/Fitting/SeriePath|/s/series", "VastrelSettings/Fitting/ResPath|/s/res.txt",
                  "VastrelSettings/Fitting/LogPath|/s/log.txt"}});

    // Without frames to subtract no stringSubStract element appears at all. Empty texts, in
    // contrast, still get their elements, so a reader finds the same set of names whatever was
    // filled in.
    c.push_back({"sParamFittXML, nothing to subtract and empty texts",
                 [](const std::string& p) { return sParamFittXML(p, "", false, "", "/s/f1.fit", {}, "", "", "") == 0; },
                 {"VastrelSettings", "VastrelSettings/Fitting", "VastrelSettings/Fitting/FitsList",
                  "VastrelSettings/Fitting/FitsList/string|/s/f1.fit", "VastrelSettings/Fitting/IDFrame|",
                  "VastrelSettings/Fitting/DetectBadPix|false", "VastrelSettings/Fitting/ConfigVastrelPath|",
                  "VastrelSettings/Fitting/SeriePath|", "VastrelSettings/Fitting/ResPath|",
                  "VastrelSettings/Fitting/LogPath|"}});

    // The processing type PO is not among the arguments: the writer puts it in itself. The
    // inter-frame writer below takes the type from its caller instead.
    c.push_back({"sThresIntraXML",
                 [](const std::string& p) {
                     return sThresIntraXML(p, "/c/u.conf", "/r/res.txt", "/r/log.txt", "/r/pid", "/s/f.fit") == 0;
                 },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|PO", "VastrelPattern/FitsList",
                  "VastrelPattern/FitsList/string|/s/f.fit", "VastrelPattern/ConfigVastrelPath|/c/u.conf",
                  "VastrelPattern/ResPath|/r/res.txt", "VastrelPattern/LogPath|/r/log.txt",
                  "VastrelPattern/PIDPath|/r/pid"}});

    c.push_back({"sThresInterXML",
                 [](const std::string& p) {
                     // The series path is passed with a slash at its end and expected without it.
                     // The last argument, the task path, lands before the frame list, which closes
                     // the document.
                     return sThresInterXML(p, "VO", "/s/series/", "/c/u.conf", "/past", "/r/res", "/r/log", "/r/pid",
                                           {"a.fit", "b.fit"}, "/task.xml") == 0;
                 },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|VO", "VastrelPattern/ResPath|/r/res",
                  "VastrelPattern/LogPath|/r/log", "VastrelPattern/PIDPath|/r/pid", "VastrelPattern/SeriePath|/s/series",
                  "VastrelPattern/ConfigVastrelPath|/c/u.conf", "VastrelPattern/PastPath|/past",
                  "VastrelPattern/TaskPath|/task.xml", "VastrelPattern/FitsList", "VastrelPattern/FitsList/string|a.fit",
                  "VastrelPattern/FitsList/string|b.fit"}});

    // An empty frame list still leaves its element, now without children, and that is why its row
    // ends in a bar.
    c.push_back({"sThresInterXML, empty texts and frame list",
                 [](const std::string& p) { return sThresInterXML(p, "", "", "", "", "", "", "", {}, "") == 0; },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|", "VastrelPattern/ResPath|",
                  "VastrelPattern/LogPath|", "VastrelPattern/PIDPath|", "VastrelPattern/SeriePath|",
                  "VastrelPattern/ConfigVastrelPath|", "VastrelPattern/PastPath|", "VastrelPattern/TaskPath|",
                  "VastrelPattern/FitsList|"}});

    c.push_back({"sThresCosmetic, every list empty",
                 [](const std::string& p) {
                     // The long run of flags alternates between false and true, so values that
                     // slip by one place would turn rows such as UseBias and UseDark around. The
                     // five empty lists each keep an element of their own.
                     return sThresCosmetic(p, "/c/u.conf", "MF", "mask", "/r/res", "/r/pid", "/r/fhf", "/r/log", "/out",
                                           3.0, -3, {}, {}, {}, {}, {}, true, "/common", false, true, false, true,
                                           false, true, 2, false, true) == 0;
                 },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|MF", "VastrelPattern/FitsList|",
                  "VastrelPattern/FitsListBias|", "VastrelPattern/FitsListDark|", "VastrelPattern/FitsListDarkFlat|",
                  "VastrelPattern/FitsListFlat|", "VastrelPattern/AddMask|mask", "VastrelPattern/PathRes|/r/res",
                  "VastrelPattern/PIDPath|/r/pid", "VastrelPattern/PathLog|/r/log", "VastrelPattern/OutPutFolder|/out",
                  "VastrelPattern/NSigm|3.000000", "VastrelPattern/PathFHF|/r/fhf", "VastrelPattern/winFHF5|-3",
                  "VastrelPattern/HorizontalBandsFilter|true", "VastrelPattern/BinningCoefficient|2",
                  "VastrelPattern/CommonFolder|/common", "VastrelPattern/DeleteTMP|true", "VastrelPattern/UseBias|false",
                  "VastrelPattern/UseDark|true", "VastrelPattern/UseDarkFlat|false", "VastrelPattern/UseFlat|true",
                  "VastrelPattern/UseFHF|false", "VastrelPattern/UseCommonFolder|true",
                  "VastrelPattern/SpecifiedMasterFrames|false", "VastrelPattern/ConfigVastrelPath|/c/u.conf"}});

    // Every list names its entries differently, from stringFL for the frames to stringFLDF for the
    // dark flats, so a frame put in the wrong list is visible even by its element name. The first
    // list has two entries to show their order.
    c.push_back({"sThresCosmetic, a frame in every list",
                 [](const std::string& p) {
                     // All flags are false here, which together with the case before shows both
                     // values for DeleteTMP, UseDark, UseFlat, UseCommonFolder and
                     // HorizontalBandsFilter.
                     return sThresCosmetic(p, "", "MF", "", "", "", "", "", "", 2.5, 5, {"f1", "f2"}, {"b1"}, {"d1"},
                                           {"df1"}, {"fl1"}, false, "", false, false, false, false, false, false, 1,
                                           false, false) == 0;
                 },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|MF", "VastrelPattern/FitsList",
                  "VastrelPattern/FitsList/stringFL|f1", "VastrelPattern/FitsList/stringFL|f2",
                  "VastrelPattern/FitsListBias", "VastrelPattern/FitsListBias/stringFLB|b1", "VastrelPattern/FitsListDark",
                  "VastrelPattern/FitsListDark/stringFLD|d1", "VastrelPattern/FitsListDarkFlat",
                  "VastrelPattern/FitsListDarkFlat/stringFLDF|df1", "VastrelPattern/FitsListFlat",
                  "VastrelPattern/FitsListFlat/stringFLF|fl1", "VastrelPattern/AddMask|", "VastrelPattern/PathRes|",
                  "VastrelPattern/PIDPath|", "VastrelPattern/PathLog|", "VastrelPattern/OutPutFolder|",
                  "VastrelPattern/NSigm|2.500000", "VastrelPattern/PathFHF|", "VastrelPattern/winFHF5|5",
                  "VastrelPattern/HorizontalBandsFilter|false", "VastrelPattern/BinningCoefficient|1",
                  "VastrelPattern/CommonFolder|", "VastrelPattern/DeleteTMP|false", "VastrelPattern/UseBias|false",
                  "VastrelPattern/UseDark|false", "VastrelPattern/UseDarkFlat|false", "VastrelPattern/UseFlat|false",
                  "VastrelPattern/UseFHF|false", "VastrelPattern/UseCommonFolder|false",
                  "VastrelPattern/SpecifiedMasterFrames|false", "VastrelPattern/ConfigVastrelPath|"}});

    // This writer returns true for success where most others return 0, so the result is passed on
    // without a comparison. Writing "== 0" here by habit would turn its meaning round.
    c.push_back({"SaveThresholdFHF",
                 [](const std::string& p) { return SaveThresholdFHF(p, "/in.fit", "/out.fit", 15, -2, true, "/res.txt"); },
                 {"FhfSettings", "FhfSettings/logAndInitFile", "FhfSettings/logAndInitFile/FullNameLogFile|",
                  "FhfSettings/logAndInitFile/FullNameResFile|/res.txt", "FhfSettings/logAndInitFile/FullNameInitFile|---",
                  "FhfSettings/inversMedianFilter", "FhfSettings/inversMedianFilter/IsInversMedianFilter|1",
                  "FhfSettings/inversMedianFilter/FullNameFitInInversMedianFilter|/in.fit",
                  "FhfSettings/inversMedianFilter/FullNameFitOutInversMedianFilter|/out.fit",
                  "FhfSettings/inversMedianFilter/InversMedianWindow|15", "FhfSettings/inversMedianFilter/Binning|-2",
                  "FhfSettings/inversMedianFilter/ColorOrBw|0", "FhfSettings/inversMedianFilter/SmallOrBig|0",
                  "FhfSettings/inversMedianFilter/HorizontalBandsFilter|true"}});

    // NumFr is not passed in but is the length of the blob list, here 3. Every blob file gets a
    // Blobs element of its own with one path inside.
    c.push_back({"SaveThreshHough, three blob files",
                 [](const std::string& p) {
                     // The velocities come before position_disp and shine_disp in the call but
                     // after them in the file: 0.5 and 12.25 are the velocities, 2.5 and -0.125
                     // the other two.
                     return SaveThreshHough(p, "/c.conf", "/res", "/log", "/idx", "/str", 4096, 2048, -3, 0.5, 12.25,
                                            2.5, -0.125, {"b1", "b2", "b3"}) == 0;
                 },
                 {"Hough", "Hough/pathConf|/c.conf", "Hough/NumFr|3", "Hough/threshNBlob|-3",
                  "Hough/position_disp|2.500000", "Hough/shine_disp|-0.125000", "Hough/width|4096", "Hough/height|2048",
                  "Hough/minimumVelo|0.500000", "Hough/maximumVelo|12.250000", "Hough/LogPath|/log", "Hough/ResPath|/res",
                  "Hough/OutPathIndex|/idx", "Hough/OutPathStrobes|/str", "Hough/Blobs-path", "Hough/Blobs-path/Blobs",
                  "Hough/Blobs-path/Blobs/path|b1", "Hough/Blobs-path/Blobs", "Hough/Blobs-path/Blobs/path|b2",
                  "Hough/Blobs-path/Blobs", "Hough/Blobs-path/Blobs/path|b3"}});

    // With no blob files the count is 0 and Blobs-path remains as an empty element, so the
    // document keeps its full set of names.
    c.push_back({"SaveThreshHough, no blob files",
                 [](const std::string& p) { return SaveThreshHough(p, "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, {}) == 0; },
                 {"Hough", "Hough/pathConf|", "Hough/NumFr|0", "Hough/threshNBlob|0", "Hough/position_disp|0.000000",
                  "Hough/shine_disp|0.000000", "Hough/width|0", "Hough/height|0", "Hough/minimumVelo|0.000000",
                  "Hough/maximumVelo|0.000000", "Hough/LogPath|", "Hough/ResPath|", "Hough/OutPathIndex|",
                  "Hough/OutPathStrobes|", "Hough/Blobs-path|"}});

    // The window is a whole number and stays 7, while shine_disp is written as a real number even
    // when the caller passes 3. Four velocity limits replace the two of the plain Hough task.
    c.push_back({"SaveThreshHoughGSO",
                 [](const std::string& p) {
                     return SaveThreshHoughGSO(p, "/c.conf", "/log", "/res", "/out", 7, -1.5, 1.5, -0.75, 0.75, 2.5, 3,
                                               1.2, {"g1"}) == 0;
                 },
                 {"HoughGSO", "HoughGSO/pathConf|/c.conf", "HoughGSO/NumFr|1", "HoughGSO/Thres_window|7",
                  "HoughGSO/position_disp|2.500000", "HoughGSO/shine_disp|3.000000", "HoughGSO/Mx|1.200000",
                  "HoughGSO/v_ra_min|-1.500000", "HoughGSO/v_ra_max|1.500000", "HoughGSO/v_de_min|-0.750000",
                  "HoughGSO/v_de_max|0.750000", "HoughGSO/LogPath|/log", "HoughGSO/ResPath|/res", "HoughGSO/OutPath|/out",
                  "HoughGSO/Blobs-path", "HoughGSO/Blobs-path/Blobs", "HoughGSO/Blobs-path/Blobs/path|g1"}});

    // The path is captured by value because tle is a reference parameter and the stored function
    // runs after AllWriters has returned.
    c.push_back({"sThresHoughMOSK, pairs, a readable TLE file and two frames",
                 [tle](const std::string& p) {
                     // The day and its fraction are joined into one time with ten decimals, 60000
                     // and 0.25 giving 60000.2500000000. The position has ten decimals too.
                     THeadBlobs f1 = Frame("/data/s1/frame01.fit", 60000, 0.25, 123.456789, -12.5);
                     f1.Head.FOVRA = -0.25;
                     // The field and the star errors are rounded to three decimals, so 0.4567
                     // becomes 0.457 and 0.1234 becomes 0.123.
                     f1.Head.FOVDE = 0.4567;
                     f1.Head.RMS_RA_S = 0.1234;
                     f1.Head.RMS_DE_S = 2.0;
                     // The name uses backslashes, and the step name must still be just
                     // frame02.fit, so both kinds of separator end the folder part. The star
                     // errors are left unset and appear as -1.000.
                     const THeadBlobs f2 = Frame("C:\\data\\frame02.fit", 60001, 0.0, 0, 0);
                     TObsSite site;
                     site.latitude = 48.5;
                     site.longitude = -2.25;
                     site.altitude = 120;
                     // The blob files and second numbers are one longer than their partners. The
                     // frames and the first numbers set the count, so "/b/3" and the 9 are left
                     // out: the pairs are 1;2 and 3;4. The opposite mismatch throws, as the last
                     // test in the file shows.
                     return sThresHoughMOSK(p, "/out", "/log", "/res", tle, 3, site, {"/b/1.blob", "/b/2.blob", "/b/3"},
                                            {f1, f2}, {1, 3}, {2, 4, 9}) == 0;
                 },
                 {"HoughSAT", "HoughSAT/appereance_threshold|3", "HoughSAT/obssite", "HoughSAT/obssite/latitude|48.500000",
                  "HoughSAT/obssite/longitude|-2.250000", "HoughSAT/obssite/altitude|120.000000", "HoughSAT/SameTLEs",
                  "HoughSAT/SameTLEs/tle|1;2", "HoughSAT/SameTLEs/tle|3;4", "HoughSAT/proirOrbitTLEPath|" + tle,
                  "HoughSAT/LogPath|/log", "HoughSAT/ResPath|/res", "HoughSAT/OutPathDir|/out", "HoughSAT/Blobs",
                  "HoughSAT/Blobs/BlobsPath|/b/1.blob", "HoughSAT/Blobs/BlobsTime|60000.2500000000",
                  "HoughSAT/Blobs/Ra0|123.4567890000", "HoughSAT/Blobs/De0|-12.5000000000", "HoughSAT/Blobs/FOVRA|-0.250",
                  "HoughSAT/Blobs/FOVDE|0.457", "HoughSAT/Blobs/STARRMSRA|0.123", "HoughSAT/Blobs/STARRMSDE|2.000",
                  "HoughSAT/Blobs/StepName|frame01.fit", "HoughSAT/Blobs", "HoughSAT/Blobs/BlobsPath|/b/2.blob",
                  "HoughSAT/Blobs/BlobsTime|60001.0000000000", "HoughSAT/Blobs/Ra0|0.0000000000",
                  "HoughSAT/Blobs/De0|0.0000000000", "HoughSAT/Blobs/FOVRA|0.000", "HoughSAT/Blobs/FOVDE|0.000",
                  "HoughSAT/Blobs/STARRMSRA|-1.000", "HoughSAT/Blobs/STARRMSDE|-1.000",
                  "HoughSAT/Blobs/StepName|frame02.fit"}});

    // Here, unlike in the other writers, what is absent leaves no element: there is no SameTLEs,
    // no proirOrbitTLEPath and no Blobs. The TLE path is not empty but names a file that does not
    // exist, so the writer looks at the disk before it mentions it.
    c.push_back({"sThresHoughMOSK, no pairs, no TLE file, no frames",
                 [tle](const std::string& p) {
                     return sThresHoughMOSK(p, "", "", "", tle + ".missing", 0, TObsSite{}, {}, {}, {}, {}) == 0;
                 },
                 {"HoughSAT", "HoughSAT/appereance_threshold|0", "HoughSAT/obssite", "HoughSAT/obssite/latitude|0.000000",
                  "HoughSAT/obssite/longitude|0.000000", "HoughSAT/obssite/altitude|0.000000", "HoughSAT/LogPath|",
                  "HoughSAT/ResPath|", "HoughSAT/OutPathDir|"}});

    c.push_back({"sParamSkyIdentXML",
                 [](const std::string& p) {
                     // The series folder and the frame's name come first in the call, yet the file
                     // starts with the name and puts the series after the configuration. The eight
                     // texts all differ, so each row shows which argument it came from.
                     return sParamSkyIdentXML(p, "/s", "id1", "/c.conf", "/s/f.fit", "/s/f.blob", "/log", "/pid",
                                              "/res") == 0;
                 },
                 {"SkyIdent", "SkyIdent/IDFrame|id1", "SkyIdent/FitPath|/s/f.fit", "SkyIdent/BlobPath|/s/f.blob",
                  "SkyIdent/ConfigVastrelPath|/c.conf", "SkyIdent/SeriePath|/s", "SkyIdent/ResPath|/res",
                  "SkyIdent/LogPath|/log", "SkyIdent/PIDPath|/pid"}});

    // The single frame is still wrapped in a FitsList with one string, the same shape the
    // intra-frame task uses.
    c.push_back({"sThresPatternAstrometryNetXML",
                 [](const std::string& p) {
                     return sThresPatternAstrometryNetXML(p, "/s/f.fit", "en", "/a.cfg", "/c.conf", "/res", "/log",
                                                          "/s") == 0;
                 },
                 {"AstrometryPattern", "AstrometryPattern/FitsList", "AstrometryPattern/FitsList/string|/s/f.fit",
                  "AstrometryPattern/Language|en", "AstrometryPattern/ConfigAstrometryPath|/a.cfg",
                  "AstrometryPattern/ConfigVastrelPath|/c.conf", "AstrometryPattern/ResPath|/res",
                  "AstrometryPattern/LogPath|/log", "AstrometryPattern/SeriePath|/s"}});

    // The caller supplies just the WCS path and the two scale limits. The other elements are
    // constants of the writer: the switches for WCS and the centre pixel are on, those for the
    // remaining products off, their paths empty, and the three questions about use and publication
    // answered "n".
    c.push_back({"sAstrometryNetSettings",
                 [](const std::string& p) { return sAstrometryNetSettings(p, "/s/f.wcs", 0.5, 2) == 0; },
                 {"AstrometrySettings", "AstrometrySettings/UseWCS|true", "AstrometrySettings/UseCenterPixel|true",
                  "AstrometrySettings/WCSPath|/s/f.wcs", "AstrometrySettings/RDLSPath|", "AstrometrySettings/AXYPath|",
                  "AstrometrySettings/CorrPath|", "AstrometrySettings/CalibrationPath|",
                  "AstrometrySettings/AnnotationsPath|", "AstrometrySettings/NewImagePath|",
                  "AstrometrySettings/UseNewImage|false", "AstrometrySettings/UseRDLS|false",
                  "AstrometrySettings/UseAXY|false", "AstrometrySettings/UseCorr|false",
                  "AstrometrySettings/UseCalibration|false", "AstrometrySettings/UseAnnotations|false",
                  "AstrometrySettings/AllowCommercialUse|n", "AstrometrySettings/AllowModifications|n",
                  "AstrometrySettings/PubliclyVisible|n", "AstrometrySettings/ScaleUnits|arcsecperpix",
                  "AstrometrySettings/ScaleType|ul", "AstrometrySettings/ScaleLower|0.500000",
                  "AstrometrySettings/ScaleUpper|2.000000"}});

    // The root is called AstrometrySettings as in the case before, but the children differ, for
    // example useCenterPixel with a small first letter. The root name alone does not tell the two
    // documents apart.
    c.push_back({"sZolvixSettings",
                 [](const std::string& p) {
                     // The image size precedes the sky position in the call and closes the
                     // document in the file. It stays whole, while the radius 2 is written as
                     // 2.000000.
                     return sZolvixSettings(p, "/b", "/f", "/w", "/l", "/r", 1.25, 1.75, 4096, 3072, 210.5, -33.25, 2) ==
                            0;
                 },
                 {"AstrometrySettings", "AstrometrySettings/useCenterPixel|true", "AstrometrySettings/BlobPath|/b",
                  "AstrometrySettings/FitPath|/f", "AstrometrySettings/WCSPath|/w", "AstrometrySettings/LogPath|/l",
                  "AstrometrySettings/ResPath|/r", "AstrometrySettings/ScaleLower|1.250000",
                  "AstrometrySettings/ScaleUpper|1.750000", "AstrometrySettings/CRVAL1|210.500000",
                  "AstrometrySettings/CRVAL2|-33.250000", "AstrometrySettings/Radius|2.000000",
                  "AstrometrySettings/NAXIS1|4096", "AstrometrySettings/NAXIS2|3072"}});

    // The processing type is fixed by the writer. The catalogue and the magnitude band are both
    // short texts and stand far apart in the file, as TypeCat near the top and TypeMag after the
    // date.
    c.push_back({"sThresGetiNetXML",
                 [](const std::string& p) {
                     return sThresGetiNetXML(p, 15.5, -20.25, 1.5, 16, 60000.5, "UCAC4", "V", "/cat", "/res", "/out",
                                             "/log") == 0;
                 },
                 {"VastrelPattern", "VastrelPattern/ProcessingType|GetiNet", "VastrelPattern/TypeCat|UCAC4",
                  "VastrelPattern/RA0|15.500000", "VastrelPattern/DE0|-20.250000", "VastrelPattern/FOV|1.500000",
                  "VastrelPattern/VLim|16.000000", "VastrelPattern/DATEOBS|60000.500000", "VastrelPattern/TypeMag|V",
                  "VastrelPattern/Pathcat|/cat", "VastrelPattern/PathRes|/res", "VastrelPattern/PathOut|/out",
                  "VastrelPattern/PathLog|/log"}});

    // Each element carries an explaining attribute, and its text is part of the expected row, so
    // rewording one in the writer fails this case.
    c.push_back({"sWCSXML",
                 [](const std::string& p) {
                     TAstroData a;
                     a.CRVAL1 = 123.4;
                     a.CRVAL2 = -5.25;
                     a.CRPIX1 = 1024.5;
                     // The number of decimals depends on the quantity: seven for the reference
                     // coordinates, two for the reference pixel, ten for the matrix. Here 768.126
                     // is rounded to 768.13.
                     a.CRPIX2 = 768.126;
                     a.CD1_1 = 0.0001;
                     // Small coefficients must come out in fixed notation, -0.0000025000 and not
                     // -2.5e-06. With six decimals this one would keep a single rounded digit.
                     a.CD1_2 = -2.5e-6;
                     a.CD2_1 = 0;
                     a.CD2_2 = -0.0001;
                     a.SCALEX = 99;  // not written
                     a.SCALE = 1.456;
                     a.Rotation = -0.5;
                     // Focal length, field, scale and rotation share the two decimals of the
                     // reference pixel, so the scale 1.456 above becomes 1.46.
                     a.FOV = 61.25;
                     a.FOCUS = 1000;
                     return sWCSXML(p, a) == 0;
                 },
                 {"WCS", "WCS/CRVAL1|123.4000000|comment=World coordinate value (RA) at the reference point of Axis X[deg.]",
                  "WCS/CRVAL2|-5.2500000|comment=World coordinate value (DE) at the reference point of Axis Y[deg.]",
                  "WCS/CRPIX1|1024.50|comment=Reference point in the image for Axis X[pixel]",
                  "WCS/CRPIX2|768.13|comment=Reference point in the image for Axis Y[pixel]",
                  "WCS/CD1_1|0.0001000000|comment=Transformation matrix coefficient",
                  "WCS/CD1_2|-0.0000025000|comment=Transformation matrix coefficient",
                  "WCS/CD2_1|0.0000000000|comment=Transformation matrix coefficient",
                  "WCS/CD2_2|-0.0001000000|comment=Transformation matrix coefficient",
                  "WCS/FOCUS|1000.00|comment=Focal length [mm]", "WCS/FOV|61.25|comment=Field of view [arcmin]",
                  "WCS/SCALE|1.46|comment=Pixel scale[arcsec per pixel]",
                  "WCS/Rotation|-0.50|comment=Camera rotation angle[deg.]"}});

    c.push_back({"sDunmere",
                 [](const std::string& p) {
                     // The date is a text and is copied as it stands, without being parsed into a
                     // day count. The site is nested one level deeper, in location inside
                     // VastrelTelescope, though the call passes it flat.
                     return sDunmere(p, "2023-02-25T12:00:00", "/out", "/res", "/log", 250.5, -10.25, 5, 48.5, -2.25,
                                     120) == 0;
                 },
                 {"CheckerPattern", "CheckerPattern/OutputPath|/out", "CheckerPattern/ResPath|/res",
                  "CheckerPattern/LogPath|/log", "CheckerPattern/VastrelTelescope",
                  "CheckerPattern/VastrelTelescope/alphaZero|250.500000",
                  "CheckerPattern/VastrelTelescope/deltaZero|-10.250000",
                  "CheckerPattern/VastrelTelescope/radius|5.000000",
                  "CheckerPattern/VastrelTelescope/date|2023-02-25T12:00:00", "CheckerPattern/VastrelTelescope/location",
                  "CheckerPattern/VastrelTelescope/location/latitude|48.500000",
                  "CheckerPattern/VastrelTelescope/location/longitude|-2.250000",
                  "CheckerPattern/VastrelTelescope/location/altitude|120.000000"}});

    c.push_back({"sParamMPC1, two frames",
                 [](const std::string& p) {
                     // Three values come out of different parts of the settings record: the
                     // configuration path from Input, the magnitude limit LimMMPC from VO and the
                     // code MPCCode from the MPC header.
                     TPorogs porogs;
                     porogs.Input.ConfigVastrelPath = "/c/user.conf";
                     porogs.VO.mpc_load_mag = 19.5;
                     porogs.MPC.Header.COD = "C32";
                     // Day 60000 becomes 2023, 2, 25 and day 51544 becomes 2000, 1, 1, with no
                     // leading zeros. The fraction is rounded to nine decimals, 0.0123456789
                     // giving 0.012345679, and the one field of view 2.5 is repeated in every
                     // frame.
                     return sParamMPC1(p, porogs,
                                       {Frame("a", 60000, 0.5, 10.25, -5.5), Frame("b", 51544, 0.0123456789, 0, 89.5)},
                                       2.5, true, "/mpc1", "/res", "/log") == 0;
                 },
                 {"MPC1", "MPC1/Frame", "MPC1/Frame/Year|2023", "MPC1/Frame/Month|2", "MPC1/Frame/Day|25",
                  "MPC1/Frame/Time|0.500000000", "MPC1/Frame/RA|10.250000", "MPC1/Frame/DE|-5.500000",
                  "MPC1/Frame/FOV|2.500000", "MPC1/Frame", "MPC1/Frame/Year|2000", "MPC1/Frame/Month|1",
                  "MPC1/Frame/Day|1", "MPC1/Frame/Time|0.012345679", "MPC1/Frame/RA|0.000000", "MPC1/Frame/DE|89.500000",
                  "MPC1/Frame/FOV|2.500000", "MPC1/sendMPC2|true", "MPC1/ConfigVastrelPath|/c/user.conf",
                  "MPC1/LogPath|/log", "MPC1/MPC1Path|/mpc1", "MPC1/ResPath|/res", "MPC1/LimMMPC|19.500000",
                  "MPC1/MPCCode|C32"}});

    // Without frames there is no Frame element, and the document starts with sendMPC2. The limit
    // 25 and the code 500 are the defaults of a new TPorogs, so changing those defaults breaks
    // this case.
    c.push_back({"sParamMPC1, no frames",
                 [](const std::string& p) { return sParamMPC1(p, TPorogs(), {}, 1, false, "", "", "") == 0; },
                 {"MPC1", "MPC1/sendMPC2|false", "MPC1/ConfigVastrelPath|", "MPC1/LogPath|", "MPC1/MPC1Path|",
                  "MPC1/ResPath|", "MPC1/LimMMPC|25.000000", "MPC1/MPCCode|500"}});

    c.push_back({"SaveParamMultiformat",
                 [](const std::string& p) {
                     // Like the FHF writer, this one returns true when the file is written. The
                     // single input and output are still put in lists, whose entries are called
                     // String with a capital letter.
                     return SaveParamMultiformat(p, "/in.fit", "/out.png", true, "/c.conf", "/res", "/log", "/head");
                 },
                 {"Root", "Root/InputFilesList", "Root/InputFilesList/String|/in.fit", "Root/OutputFilesList",
                  "Root/OutputFilesList/String|/out.png", "Root/ToGrayscale|true", "Root/ConfigVastrelPath|/c.conf",
                  "Root/ResPath|/res", "Root/LogPath|/log", "Root/HeaderPath|/head"}});

    c.push_back({"sStorageUpDownLoad",
                 [](const std::string& p) {
                     // The file name and the three identifiers are gathered under S3Path at the
                     // end, although the call passes them before the storage flag and the storage
                     // folder.
                     return sStorageUpDownLoad(p, "upload", "result", "/local/f.txt", "/log", "/res", "u1", "p2", "s3",
                                               "f.txt", false, "/store") == 0;
                 },
                 {"S3UpDownLoad", "S3UpDownLoad/Mode|upload|comment=upload,download",
                  "S3UpDownLoad/TaskType|result|comment=input,output,result,settings,service,lctask",
                  "S3UpDownLoad/LocalFileName|/local/f.txt", "S3UpDownLoad/LogPath|/log", "S3UpDownLoad/ResPath|/res",
                  "S3UpDownLoad/LocalStorage|false", "S3UpDownLoad/PathStorage|/store", "S3UpDownLoad/S3Path",
                  "S3UpDownLoad/S3Path/IDuser|u1", "S3UpDownLoad/S3Path/IDproject|p2", "S3UpDownLoad/S3Path/IDseria|s3",
                  "S3UpDownLoad/S3Path/FileName|f.txt"}});

    // An element with no text but an attribute shows two bars in a row: the first opens the empty
    // text, the second the attribute.
    c.push_back({"sStorageUpDownLoad, empty values keep the comments",
                 [](const std::string& p) {
                     return sStorageUpDownLoad(p, "", "", "", "", "", "", "", "", "", true, "") == 0;
                 },
                 {"S3UpDownLoad", "S3UpDownLoad/Mode||comment=upload,download",
                  "S3UpDownLoad/TaskType||comment=input,output,result,settings,service,lctask",
                  "S3UpDownLoad/LocalFileName|", "S3UpDownLoad/LogPath|", "S3UpDownLoad/ResPath|",
                  "S3UpDownLoad/LocalStorage|true", "S3UpDownLoad/PathStorage|", "S3UpDownLoad/S3Path",
                  "S3UpDownLoad/S3Path/IDuser|", "S3UpDownLoad/S3Path/IDproject|", "S3UpDownLoad/S3Path/IDseria|",
                  "S3UpDownLoad/S3Path/FileName|"}});

    c.push_back({"sHeadParams, trailed images",
                 [](const std::string& p) {
                     // The values are picked to fit in six decimals, down to 0.0625, so the rows
                     // are exact and no rounding is involved. The order in the file is not that of
                     // the record: the widths come first and the frame kind last.
                     THeadBlob b;
                     b.SigFit = 1.5;
                     b.FwhmMath = 2.5;
                     b.FwhmSTD = 0.25;
                     b.Ecentricity = 0.125;
                     b.Width = 3;
                     b.Length = 40.5;
                     b.Angle = -12.75;
                     b.ANGELM = 7;  // not written
                     b.StepMath = 1000.5;
                     b.StepSTD = 12.25;
                     b.RawMath = 900;
                     b.RawSTD = 11;
                     b.RMSFit = 0.0625;
                     b.RMSFitSTD = 0.5;
                     b.Extra = 3;  // not written
                     b.TypeFrame = tfStroke;
                     return sHeadParams(p, b) == 0;
                 },
                 {"HeadBlob", "HeadBlob/FwhmMath|2.500000", "HeadBlob/FwhmSTD|0.250000", "HeadBlob/SigFit|1.500000",
                  "HeadBlob/RMSFit|0.062500", "HeadBlob/RMSFitSTD|0.500000", "HeadBlob/Ecentricity|0.125000",
                  "HeadBlob/Width|3.000000", "HeadBlob/Length|40.500000", "HeadBlob/Angle|-12.750000",
                  "HeadBlob/StepMath|1000.500000", "HeadBlob/StepSTD|12.250000", "HeadBlob/RawMath|900.000000",
                  "HeadBlob/RawSTD|11.000000", "HeadBlob/TypeFrame|STROKE"},
                 true});

    // A new record is written as it is, with -1 for every number that was not measured. The reader
    // gives the same -1 for an element it does not find, so after reading the two cannot be told
    // apart.
    c.push_back({"sHeadParams, point images",
                 [](const std::string& p) { return sHeadParams(p, THeadBlob{}) == 0; },
                 {"HeadBlob", "HeadBlob/FwhmMath|-1.000000", "HeadBlob/FwhmSTD|-1.000000", "HeadBlob/SigFit|-1.000000",
                  "HeadBlob/RMSFit|-1.000000", "HeadBlob/RMSFitSTD|-1.000000", "HeadBlob/Ecentricity|-1.000000",
                  "HeadBlob/Width|-1.000000", "HeadBlob/Length|-1.000000", "HeadBlob/Angle|-1.000000",
                  "HeadBlob/StepMath|-1.000000", "HeadBlob/StepSTD|-1.000000", "HeadBlob/RawMath|-1.000000",
                  "HeadBlob/RawSTD|-1.000000", "HeadBlob/TypeFrame|DIURNAL"},
                 true});
    return c;
}

// GoogleTest builds a new object for every test, so each starts with its own folder that holds
// nothing but the TLE file.
class ModuleTaskWriters : public ::testing::Test {
protected:
    orvextest::TempDir dir;
    std::string tle;
    void SetUp() override {
        tle = dir.file("prior.tle");
        // The file has to exist before the cases run, because the satellite writer names the TLE
        // path just when it finds the file. Without this line the first satellite case would lack
        // a row.
        orvextest::WriteAll(tle, "ISS\n1 25544U\n2 25544\n");
    }
};

// The first line of a file.
std::string FirstLine(const std::string& path) {
    const std::string all = orvextest::ReadAll(path);
    // Without a line feed find returns npos and the whole text comes back. A carriage return
    // before the line feed would stay in the result and fail the comparison with the declaration.
    return all.substr(0, all.find('\n'));
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count as well: "aa"
    // is found twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(ModuleTaskWriters, EveryWriterWritesItsElementsInOrderUnderTheBareDeclaration) {
    // Each case writes a file of its own, so nothing left by an earlier writer can be taken for
    // the output of a later one.
    int k = 0;
    for (const WriterCase& w : AllWriters(tle)) {
        SCOPED_TRACE(w.name);
        const std::string path = dir.file("task" + std::to_string(k++) + ".xml");
        // A failed write ends the whole test, since there would be no file to examine; the cases
        // after it are then not run.
        ASSERT_TRUE(w.write(path));
        const std::string text = orvextest::ReadAll(path);
        EXPECT_EQ(FirstLine(path), "<?xml version=\"1.0\" ?>");
        // Together with the check of the first line this means that the declaration is there once
        // and that no other processing instruction follows.
        EXPECT_EQ(Count(text, "<?"), 1u) << text;
        // xmllint is a second parser beside Python's and gives exit status 0 for a well-formed
        // document. The text is added to the failure message because the file itself is in a
        // temporary folder.
        EXPECT_EQ(orvextest::RunTool("xmllint --noout " + orvextest::ShellQuote(path)), 0) << text;
        // The whole list is compared, so an extra, a missing or a moved element fails just as a
        // wrong value does.
        EXPECT_EQ(EtreeRows(path), w.rows) << text;
    }
}

TEST_F(ModuleTaskWriters, APathInAMissingFolderIsNotWrittenAndCreatesNothing) {
    const std::string missing = dir.file("missing");
    const std::string path = missing + "/task.xml";
    for (const WriterCase& w : AllWriters(tle)) {
        SCOPED_TRACE(w.name);
        // The two blob statistics cases throw, while the rest report the failure through their
        // result. A caller has to handle both ways.
        if (w.throwsForMissingFolder) {
            try {
                w.write(path);
                ADD_FAILURE() << "no exception";
            } catch (const VastrelException& e) {
                EXPECT_EQ(e.getCode(), 6);
                EXPECT_STREQ(e.what(), "Directory does not exist");
                EXPECT_EQ(e.getComment(), missing);
            }
        } else {
            // The function in the table already turns each writer's own result into true for
            // written, so one check suits writers that return 0 and those that return true.
            EXPECT_FALSE(w.write(path));
        }
        // Checked after each case, so the trace names the writer that created the folder.
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    // Only the TLE file the cases read is in the folder.
    size_t entries = 0;
    // The comparison yields 0 or 1, and the sum counts everything but the TLE file. This finds
    // files written beside the missing folder, for example under a shortened path.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path() != tle;
    EXPECT_EQ(entries, 0u);
}

TEST_F(ModuleTaskWriters, AnExistingFileIsReplacedWhole) {
    int k = 0;
    for (const WriterCase& w : AllWriters(tle)) {
        SCOPED_TRACE(w.name);
        // Both names use the same number, and k is raised in the second one, so the two files of a
        // case stay a pair.
        const std::string fresh = dir.file("fresh" + std::to_string(k) + ".xml");
        const std::string old = dir.file("old" + std::to_string(k++) + ".xml");
        ASSERT_TRUE(w.write(fresh));
        // Longer than any task file, so a write over it without truncation would show.
        orvextest::WriteAll(old, "<old>" + std::string(20000, 'x') + "</old>\n");
        ASSERT_TRUE(w.write(old));
        // Equal bytes mean that nothing of the old text is left, and also that a document depends
        // on its arguments alone: a path of its own or a time of writing inside it would make the
        // two files differ.
        EXPECT_EQ(orvextest::ReadAll(old), orvextest::ReadAll(fresh));
    }
}

TEST_F(ModuleTaskWriters, TheInterFrameTaskDropsOneTrailingSlashOfTheSeriesPath) {
    // Just one slash is taken away, so two at the end leave one behind. A lone slash becomes an
    // empty text, and a path without a slash at its end is unchanged.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"a/b/", "a/b"}, {"a/b//", "a/b/"}, {"a/b", "a/b"}, {"", ""}, {"/", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // The same file is used in every round, which works because a writer replaces what is
        // there, as the test above shows.
        const std::string path = dir.file("inter.xml");
        ASSERT_EQ(sThresInterXML(path, "VO", c.given, "", "", "", "", "", {"f"}, ""), 0);
        EXPECT_EQ(EtreeValue(EtreeRows(path), "VastrelPattern/SeriePath"), c.written);
    }
}

TEST_F(ModuleTaskWriters, TheSatelliteSearchRefusesListsTooShortForTheirPartners) {
    const std::string path = dir.file("sat.xml");
    const THeadBlobs frame;
    try {
        // One blob file cannot serve two frames. More blob files than frames are accepted, as in
        // the first satellite case of the table.
        sThresHoughMOSK(path, "", "", "", "", 0, TObsSite{}, {"one"}, {frame, frame}, {}, {});
        ADD_FAILURE() << "no exception for one blob file and two frames";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
    try {
        // With no blob files and no frames the first check has nothing to object to, so this
        // exception can come only from the number lists. Both refusals share code 5, apart from
        // the 6 used for a missing folder.
        sThresHoughMOSK(path, "", "", "", "", 0, TObsSite{}, {}, {}, {1, 2}, {3});
        ADD_FAILURE() << "no exception for two first numbers and one second";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
    // Neither call may leave a file behind, so the lengths have to be checked before the output is
    // opened.
    EXPECT_FALSE(std::filesystem::exists(path));
}
