/*
 * Checks how the settings record is built from two sources: the shared profile below the program
 * folder, which gives the module paths, and the configuration of a series, which gives everything
 * else. Most tests lay out both in a temporary folder and run LoadUserConf, which reports a broken
 * or missing profile and a broken configuration through its result argument but throws 123 when no
 * configuration is found. The remaining tests take the steps singly: SetBlanks derives folders and
 * file names from the result folder, DelExtensionExe strips suffixes, lConfig reads the profile,
 * and GetSeriaConfig picks a file among several.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/config/Settings.h"
#include "vastrel/formats/TextFile.h"

using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Some values are chosen to show a rule and not just a copy: two different peak limits, a
// fractional rangeX for a whole number, two header keys in one element, and filterKeys given
// twice. The tests compare against these values, so a change here has to be followed there.
const std::string kConf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root>\n"
    "  <Version>3.1</Version>\n"
    "  <basicSettings><Observatory>Hill top</Observatory></basicSettings>\n"
    "  <intraframeProcessing><ImageDetection><snrPeakPointObject>3</snrPeakPointObject></ImageDetection>\n"
    "    <DifferenceFrame><snrPeak>4</snrPeak></DifferenceFrame></intraframeProcessing>\n"
    "  <interframeasteroids><use_find_orb>true</use_find_orb></interframeasteroids>\n"
    "  <interframesatellites><VelocityFast>120</VelocityFast></interframesatellites>\n"
    "  <autoframestacking><rangeX>7.9</rangeX></autoframestacking>\n"
    "  <HeaderSettings><headerKeys><ExposureTime><string>EXPTIME</string><string>EXPOSURE</string>"
    "</ExposureTime></headerKeys>\n"
    "    <filterKeys><R><string>Rc</string></R></filterKeys><filterKeys><R><string>Red</string></R></filterKeys>"
    "</HeaderSettings>\n"
    "  <TLEs><TLE><Line0>SAT</Line0><Line1>1 1</Line1><Line2>2 2</Line2></TLE></TLEs>\n"
    "</root>\n";

// A program folder with the shared profile and a series folder with one configuration.
struct Install {
    // Must stay the first member: the paths below are initialised from it in declaration order,
    // and it is destroyed last, after all of them.
    TempDir dir;
    std::string prog = dir.file("bin");
    std::string series = dir.file("series");
    std::string profile = prog + "/orvex/orvex.xml";
    std::string conf = series + "/night.conf";
    std::string log = dir.file("load.log");

    // Writes the configuration but no profile, so a test that doesn't call Profile() runs with the
    // profile missing. Some tests depend on that.
    Install() {
        fs::create_directories(prog + "/orvex");
        fs::create_directories(series);
        WriteAll(conf, kConf);
    }
    // The text goes in unescaped between the root tags, so a test can pass broken markup to get a
    // broken profile, or an empty string for a readable one without any paths.
    void Profile(const std::string& modules) {
        WriteAll(profile, "<?xml version=\"1.0\"?>\n<orvex>\n" + modules + "</orvex>\n");
    }
};

// Creates the parent folders first, so a configuration can lie several levels below the series
// folder.
void MkFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    WriteAll(path, text);
}

}  // namespace

TEST(LoadUserConf, BuildsModulePathsFromProfileAndReadsTheSeriesConfiguration) {
    Install in;
    // The two modulesPaths elements are read one after the other: the later CosmQVTPath replaces
    // "first", while the empty FittingQVTPath leaves the earlier value alone. VOQVTPath stands
    // under another element and must be ignored.
    in.Profile(
        "<modulesPaths>\n"
        "  <FittingQVTPath>modules/fitting%exe%</FittingQVTPath>\n"
        "  <HoughQVTPath>hough.exe</HoughQVTPath>\n"
        "  <CosmQVTPath>first</CosmQVTPath>\n"
        "  <MakeCropPath>crop.exe</MakeCropPath>\n"
        "  <QVTPath>qvt%exe%</QVTPath>\n"
        "  <OpticalPolynomPath> poly/model.exe </OpticalPolynomPath>\n"
        "</modulesPaths>\n"
        "<other><VOQVTPath>ignored</VOQVTPath></other>\n"
        "<modulesPaths>\n"
        "  <CosmQVTPath>cosm.exe%exe%</CosmQVTPath>\n"
        "  <FittingQVTPath></FittingQVTPath>\n"
        "  <AstapCliPath>tools/astap</AstapCliPath>\n"
        "</modulesPaths>\n");
    TFuncRes res;
    TPorogs p = LoadUserConf(in.series, in.prog, "", in.log, res, true);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(res.comment, "");
    EXPECT_EQ(p.Input.ConfigVastrelPath, in.conf);

    const std::string b = in.prog + "/";
    const TExe& e = p.Exe;
    // Most paths get the program folder in front; JavaPath, OpticalPolynomPath and SparePath
    // don't. The suffixes go just from certain slots: "hough.exe" becomes "hough", but "crop.exe"
    // and "qvt%exe%" stay whole. A slot without a key ends as the bare folder or, as with
    // StackingPath, as the folder plus a default name.
    struct {
        const char* name;
        std::string got, want;
    } cases[] = {
        {"FittingQVTPath", e.FittingQVTPath, b + "modules/fitting"},  // empty key keeps it
        {"FastQVTPath", e.FastQVTPath, b},                              // absent: folder + "/"
        {"HoughQVTPath", e.HoughQVTPath, b + "hough"},
        {"CosmQVTPath", e.CosmQVTPath, b + "cosm"},  // later element wins, both suffixes go
        {"MakeCropPath", e.MakeCropPath, b + "crop.exe"},
        {"QVTPath", e.QVTPath, b + "qvt%exe%"},
        {"VOQVTPath", e.VOQVTPath, b},
        {"StackingPath", e.StackingPath, b + "stacking"},
        {"AstapCliPath", e.AstapCliPath, b + "tools/astap"},
        {"FindOrbPath", e.FindOrbPath, b + "find_orb/fo"},
        {"AstrometryNetPath", e.AstrometryNetPath, b + AstrometryNetJarDefault},
        {"DunmerePath", e.DunmerePath, b + "dunmere.jar"},
        {"JavaPath", e.JavaPath, "java"},
        {"OpticalPolynomPath", e.OpticalPolynomPath, " poly/model.exe "},
        {"SparePath", e.SparePath, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

    EXPECT_EQ(p.BasicSettings.Observatory, "Hill top");
    EXPECT_EQ(p.Version, "3.1");
    // The file has 3 under ImageDetection and 4 as snrPeak under DifferenceFrame; the second value
    // is the one that ends up in this field.
    EXPECT_DOUBLE_EQ(p.Fitt.snrPeakPointObject, 4);
    EXPECT_TRUE(p.VO.use_find_orb);
    // Not given in kConf, so 200 is a default.
    EXPECT_DOUBLE_EQ(p.VO.speedlimit, 200.0);
    EXPECT_DOUBLE_EQ(p.InterFrameSatellites.VelocityFast, 120);
    // Filled because the last argument of the load was true; the next test passes false and
    // expects none.
    EXPECT_EQ(p.InterFrameSatellites.TLEs, (std::vector<TTLEstr>{{"SAT", "1 1", "2 2"}}));
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(p.Stacking.rangeX, 7);
    EXPECT_EQ(p.HeaderKeys.ExposureTime, (Strings{"EXPTIME", "EXPOSURE"}));
    // The filter names are there even though the file mentions just R. Spellings runs parallel to
    // them, so index 0 belongs to R, and it collects "Rc" and "Red" from both filterKeys elements.
    EXPECT_EQ(p.FiltersID.Filters, (Strings{"R", "V", "B", "I"}));
    EXPECT_EQ(p.FiltersID.Spellings[0], (Strings{"Rc", "Red"}));
    // kConf names no result folder, and the paths then start with "vastrel".
    EXPECT_EQ(p.Subfolders.Data, "vastrel/data");
    EXPECT_EQ(p.Output.ProcessLog, "vastrel/logs/process.log");

    // Looks for the lines anywhere in the log, so their order isn't checked.
    const std::string log = ReadAll(in.log);
    for (const std::string& line : Strings{"start load userConf", "loading orvex.conf: " + in.profile,
                                    "userConf.Config = " + in.conf, "end load userConf"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(LoadUserConf, TrailingSlashIsDroppedAndTleListNeedsTheFlag) {
    Install in;
    in.Profile("<modulesPaths><SkyIdentPath>sky</SkyIdentPath></modulesPaths>");
    TFuncRes res;
    // With the slash kept, joining would give "bin//sky" and the string comparison below would
    // fail.
    TPorogs p = LoadUserConf(in.series, in.prog + "/", "", "", res, false);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(p.Exe.SkyIdentPath, in.prog + "/sky");
    EXPECT_TRUE(p.InterFrameSatellites.TLEs.empty());  // not asked for
}

// The profile holds only module paths: missing or broken, it is reported while the
// series' configuration is still read, and a series without one still throws 123.
TEST(LoadUserConf, MissingOrBrokenProfileIsReportedAndTheConfigurationStillRead) {
    // Each round builds its own Install, because the body deletes the configuration and would
    // spoil the second round.
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "missing");
        Install in;
        // StackingPath is left open, which makes the whole profile unreadable. Its value "x" must
        // not come through, so the default "stacking" is expected further down.
        if (broken) in.Profile("<modulesPaths><StackingPath>x</modulesPaths>");
        TFuncRes res;
        TPorogs p;
        // The record is declared outside, because the checks after this macro need it; a throw
        // here would end the test.
        ASSERT_NO_THROW(p = LoadUserConf(in.series, in.prog, "", in.log, res, true));
        if (broken) {
            // The two failures differ in more than the code: 139 carries the bare path of the
            // profile, while 138 puts "lConfig=" in front of it, both in the comment and in the
            // items.
            EXPECT_EQ(res.code, 139);
            EXPECT_EQ(res.text, "Error loading configuration file, file broken.");
            EXPECT_EQ(res.comment, in.profile);
            EXPECT_EQ(res.items, std::vector<std::string>{in.profile});
        } else {
            EXPECT_EQ(res.code, 138);
            EXPECT_EQ(res.text, "Error loading configuration parameters, file missing: ");
            EXPECT_EQ(res.comment, "lConfig=" + in.profile);
            EXPECT_EQ(res.items, std::vector<std::string>{"lConfig=" + in.profile});
        }
        // Asking for the state of the profile on its own must give the same code as a full load,
        // so the two can't drift apart.
        EXPECT_EQ(SharedProfileState(in.prog).code, res.code);
        // The log names the profile's failure.
        EXPECT_NE(ReadAll(in.log).find(" Code=" + std::to_string(res.code) + "//"), std::string::npos);
        // The series' configuration is in, and the module paths are the loader's
        // defaults below the program folder.
        EXPECT_EQ(p.Input.ConfigVastrelPath, in.conf);
        EXPECT_EQ(p.BasicSettings.Observatory, "Hill top");
        EXPECT_EQ(p.InterFrameSatellites.TLEs.size(), 1u);
        EXPECT_EQ(p.Exe.StackingPath, in.prog + "/stacking");
        EXPECT_EQ(p.Exe.FindOrbPath, in.prog + "/find_orb/fo");
        EXPECT_EQ(p.Exe.JavaPath, "java");

        // Nothing to find: no profile hides that the series has no configuration.
        fs::remove(in.conf);
        try {
            LoadUserConf(in.series, in.prog, "", "", res, true);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& ex) {
            EXPECT_EQ(ex.getCode(), 123);
        }
    }

    // A configuration that is broken too is the failure reported.
    Install in;
    // No profile was written for this Install, so there are two failures, 138 for the profile and
    // 139 for the configuration. The comment, which names the configuration, shows which one is
    // left in the result.
    WriteAll(in.conf, "<root><Version>");
    TFuncRes res;
    LoadUserConf(in.series, in.prog, "", "", res, true);
    EXPECT_EQ(res.code, 139);
    EXPECT_EQ(res.comment, "Load user conf. " + in.conf);

    // A readable profile reads as such.
    in.Profile("");
    // An empty root element is enough; a profile needs no paths to count as readable.
    EXPECT_EQ(SharedProfileState(in.prog).code, 0);
}

TEST(LoadUserConf, NoConfigurationThrows123) {
    Install in;
    in.Profile("");
    struct {
        std::string series, config;
    } cases[] = {
        {in.dir.file("no-such-series"), ""},
        {in.dir.file("no-such-series"), in.dir.file("missing.conf")},
        {in.dir.file("empty-series"), ""},  // exists, holds no ".conf"
    };
    // The third case needs a folder that exists but has no configuration in it; the first two use
    // a folder that is never created.
    fs::create_directories(in.dir.file("empty-series"));
    for (const auto& c : cases) {
        TFuncRes res;
        try {
            LoadUserConf(c.series, in.prog, c.config, "", res, false);
            ADD_FAILURE() << "no exception for " << c.series;
        } catch (const VastrelException& ex) {
            EXPECT_EQ(ex.getCode(), 123);
            EXPECT_STREQ(ex.what(), "Error downloading configuration file.");
            EXPECT_EQ(ex.getComment(), "");
        }
        // The result argument is filled before the exception leaves, so a caller who catches it
        // can still read the code and the places searched.
        EXPECT_EQ(res.code, 123);
        EXPECT_EQ(res.comment, "");
        // The items list the places in the order they were tried: the given file first, if there
        // was one, then the series folder.
        std::vector<std::string> looked;
        if (!c.config.empty()) looked.push_back(c.config);
        looked.push_back(c.series);
        EXPECT_EQ(res.items, looked);
    }
}

TEST(LoadUserConf, GivenConfigurationWinsAndAMissingOneFallsBackToTheSeries) {
    Install in;
    in.Profile("");
    // The name ends in ".xml", so a path given directly isn't held to the ".conf" ending that the
    // search in a series uses.
    const std::string own = in.dir.file("own.xml");
    WriteAll(own, "<root><basicSettings><Observatory>Own</Observatory></basicSettings></root>");

    TFuncRes res;
    TPorogs p = LoadUserConf(in.series, in.prog, own, "", res, false);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(p.Input.ConfigVastrelPath, own);
    EXPECT_EQ(p.BasicSettings.Observatory, "Own");

    // The series still has its night.conf, so the missing file costs nothing: the code is 0 and
    // the path in the record shows which file was used.
    p = LoadUserConf(in.series, in.prog, in.dir.file("gone.conf"), "", res, false);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(p.Input.ConfigVastrelPath, in.conf);

    // A folder is not a configuration file.
    p = LoadUserConf(in.series, in.prog, in.dir.str(), "", res, false);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(p.Input.ConfigVastrelPath, in.conf);
}

TEST(LoadUserConf, BrokenConfigurationReturnsTheRecordBeforeAnySection) {
    Install in;
    // The value is given with its suffix so that the check at the end can tell whether the later
    // steps ran.
    in.Profile("<modulesPaths><HoughGSOPath>gso.exe</HoughGSOPath></modulesPaths>");
    // basicSettings is never closed. The Observatory before the break must not be taken, so the
    // section is expected to equal its default.
    WriteAll(in.conf, "<root><basicSettings><Observatory>X</Observatory></root>");
    TFuncRes res;
    TPorogs p;
    ASSERT_NO_THROW(p = LoadUserConf(in.series, in.prog, "", "", res, false));
    EXPECT_EQ(res.code, 139);
    EXPECT_EQ(res.comment, "Load user conf. " + in.conf);
    EXPECT_EQ(res.items, std::vector<std::string>{in.conf});
    // The path is recorded even though the file couldn't be read, so the record tells which file
    // was chosen.
    EXPECT_EQ(p.Input.ConfigVastrelPath, in.conf);
    EXPECT_EQ(p.BasicSettings, TBasicSettings{});
    // After a full load this would be the program folder plus "gso"; the raw text shows that
    // neither the folder was added nor the suffix removed.
    EXPECT_EQ(p.Exe.HoughGSOPath, "gso.exe");  // post-steps not reached
}

TEST(LoadUserConf, EmptyProgramFolderSkipsTheProfile) {
    Install in;
    TFuncRes res;
    // No profile exists here either, yet the code is 0: with an empty program folder the profile
    // isn't looked for, so its absence is no failure.
    TPorogs p = LoadUserConf(in.series, "", "", "", res, false);
    EXPECT_EQ(res.code, 0);
    // The prefix is the empty folder plus "/". StackingPath and AstrometryNetPath stay at that
    // prefix without a default name, while DunmerePath still gets its file name.
    EXPECT_EQ(p.Exe.StackingPath, "/");
    EXPECT_EQ(p.Exe.AstrometryNetPath, "/");
    EXPECT_EQ(p.Exe.DunmerePath, "/dunmere.jar");
    EXPECT_EQ(p.Exe.JavaPath, "java");
    EXPECT_EQ(p.BasicSettings.Observatory, "Hill top");
}

TEST(Settings, SetBlanksPlacesFoldersAndFilesUnderTheResultFolder) {
    TPorogs p;
    // The result folder has to be set before the call, because the names below are built from it
    // at that moment and don't follow a later change.
    p.Subfolders.Root = "res";
    SetBlanks(p);
    const TSubfolders& s = p.Subfolders;
    EXPECT_EQ(s.Root, "res");
    // The order here must match the order of the expected list, as the two are compared position
    // by position.
    const std::vector<std::string> subs = {s.Cosm, s.DataPO, s.DataVO, s.Data, s.MFits, s.Logs, s.LightCurves,
                                           s.LcTasks, s.Tmp, s.Reports, s.TempUnpack, s.Pack, s.StackTmp,
                                           s.Stacked};
    const std::vector<std::string> want = {"res/cosm", "res/dataPO", "res/dataVO", "res/data", "res/mfits",
                                           "res/logs", "res/lightcurves", "res/lctasks", "res/tmp",
                                           "res/reports", "res/temp-unpack", "res/pack", "res/stack_tmp",
                                           "res/stacked"};
    EXPECT_EQ(subs, want);
    // The product folders are fixed names and don't lie below the result folder.
    EXPECT_EQ(s.Product, "orvex");
    EXPECT_EQ(s.ProductLogs, "orvex/logs/");
    EXPECT_EQ(s.ProductConf, "orvex/conf/");

    const TOutput& o = p.Output;
    EXPECT_EQ(o.ProcessLog, "res/logs/process.log");
    EXPECT_EQ(o.LightCurveList, "res/data/obj-lightcurve-qvt.txt");
    EXPECT_EQ(o.ComparisonStarList, "res/data/obj-aavso-vsp.txt");
    EXPECT_EQ(o.VarStarList, "res/data/obj-varstars-vsx.txt");
    EXPECT_EQ(o.AsteroidList, "res/data/obj-asteroids-qvt.txt");
    EXPECT_EQ(o.AsteroidMpcList, "res/data/obj-asteroids-mpc.txt");
    EXPECT_EQ(o.SatelliteList, "res/data/obj-satellites-qvt.txt");
    EXPECT_EQ(o.SatelliteCatList, "res/data/obj-satellites-cat.txt");
    // A bare file name, unlike its neighbours, so whoever uses it has to add the folder.
    EXPECT_EQ(o.MpcAutoReport, "rpt-asteroids-mpc-auto.txt");
    EXPECT_EQ(o.RepresentativeFile, "res/dataPO/representative.bin");
    EXPECT_EQ(o.VKIndFile, "res/dataVO/VKInd.txt");
}

TEST(Settings, DelExtensionExeStripsOnlyTheExecutableSlots) {
    TPorogs p;
    p.Exe.ZolvixPath = "z.exe";
    p.Exe.FindOrbPath = "find_orb/fo%exe%";
    // The first ".exe" goes, leaving "a/b%exe%.exe", and then the first "%exe%", leaving
    // "a/b.exe". The second ".exe" stays because one of each is removed, not all.
    p.Exe.VOQVTPath = "a.exe/b%exe%.exe";  // first of each only
    p.Exe.MakeCropPath = "crop.exe%exe%";
    p.Exe.QVTPath = "qvt%exe%";
    p.Exe.AstrometryNetPath = "solve.exe";
    p.Exe.OpticalPolynomPath = "poly%exe%";
    DelExtensionExe(p);
    EXPECT_EQ(p.Exe.ZolvixPath, "z");
    // The suffix is removed from a path with a folder in front as well; the folder part isn't
    // touched.
    EXPECT_EQ(p.Exe.FindOrbPath, "find_orb/fo");
    EXPECT_EQ(p.Exe.VOQVTPath, "a/b.exe");
    // From here on the slots are ones the function must leave alone, so both suffixes survive.
    EXPECT_EQ(p.Exe.MakeCropPath, "crop.exe%exe%");
    EXPECT_EQ(p.Exe.QVTPath, "qvt%exe%");
    EXPECT_EQ(p.Exe.AstrometryNetPath, "solve.exe");
    EXPECT_EQ(p.Exe.OpticalPolynomPath, "poly%exe%");
}

TEST(Settings, lConfigReadsKeysExactlyAndKeepsAbsentOnes) {
    TempDir dir;
    const std::string path = dir.file("orvex.xml");
    WriteAll(path,
             "<?xml version=\"1.0\"?>\n<x><modulesPaths><VKQVTPath>  vk\n tool </VKQVTPath>"
             "<ZolvixPath/><FHFQVTPath>fhf</FHFQVTPath></modulesPaths></x>");
    TExe exe;
    // Markers for two ways a value can stay: ZolvixPath has an element without text in the file,
    // and DunmerePath has no element at all.
    exe.ZolvixPath = "kept";
    exe.DunmerePath = "other.jar";
    TFuncRes res = lConfig(path, exe);
    EXPECT_EQ(res.code, 0);
    // Blanks and the line break inside the text come through unchanged, which needs a document
    // that doesn't condense white space.
    EXPECT_EQ(exe.VKQVTPath, "  vk\n tool ");
    EXPECT_EQ(exe.ZolvixPath, "kept");
    EXPECT_EQ(exe.FHFQVTPath, "fhf");
    EXPECT_EQ(exe.DunmerePath, "other.jar");  // no key fills it

    // A declaration alone has no root: nothing read, no failure.
    WriteAll(path, "<?xml version=\"1.0\"?>\n");
    // Compared whole afterwards, so no slot may change. lThresADD treats such a file as broken,
    // whereas here it is simply a profile with nothing in it.
    TExe before = exe;
    res = lConfig(path, exe);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(exe, before);
}

TEST(GetSeriaConfig, ChoosesTheConfiguration) {
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    const std::string good = decl + "<root>\n<Version>1</Version>\n</root>\n";
    // A lone ".conf" file is taken unread. With several, a file qualifies if its first or second
    // line is exactly <root> or <Vastrel> and it has at least three lines, and the first
    // qualifying name wins. If none qualifies the answer is an empty string, not a guess.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative path, content
        std::string want;                                        // relative path or ""
    } cases[] = {
        {"none", {{"frame.fits", "x"}}, ""},
        {"one anywhere, whatever its content", {{"a/b/junk.conf", "not xml"}}, "a/b/junk.conf"},
        {"second line <root>", {{"bad.conf", "x\ny\nz\n"}, {"good.conf", good}}, "good.conf"},
        {"first line <Vastrel>, CR LF", {{"a.conf", "<Vastrel>\r\n<k/>\r\n</Vastrel>\r\n"}, {"b.conf", "1\n2\n3\n"}},
         "a.conf"},
        {"attributes or trailing blanks do not qualify",
         {{"a.conf", decl + "<root a=\"1\">\n</root>\n"}, {"b.conf", decl + "<root> \n</root>\n"}},
         ""},
        {"two lines do not qualify", {{"a.conf", decl + "<root/>\n"}, {"b.conf", decl + "<root>"}}, ""},
        {"several qualify: first by name", {{"z.conf", good}, {"m/x.conf", good}, {"c.conf", good}}, "c.conf"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, since a file left from the one before would take part in
        // the choice.
        TempDir dir;
        const std::string series = dir.file("series");
        fs::create_directories(series);
        for (const auto& [rel, text] : c.files) MkFile(series + "/" + rel, text);
        // The answer is a full path below the series folder, or an empty string when nothing was
        // chosen.
        EXPECT_EQ(GetSeriaConfig(series), c.want.empty() ? "" : series + "/" + c.want) << c.what;
    }
}

TEST(GetSeriaConfig, SameChoiceWhateverTheCreationOrder) {
    const std::string good = "<?xml version=\"1.0\"?>\n<root>\n</root>\n";
    std::vector<std::string> names = {"k.conf", "b.conf", "x.conf", "d.conf", "a1.conf", "q.conf"};
    for (int round = 0; round < 2; ++round) {
        TempDir dir;
        // A directory listing comes in no promised order, so the files are written in mixed order
        // and all of them qualify; just a sort by name can give the same answer each time.
        for (const auto& n : names) WriteAll(dir.file(n), good);
        const std::string got = GetSeriaConfig(dir.str());
        EXPECT_EQ(got, dir.file("a1.conf"));
        // The second round creates the files in the opposite order, so a choice that followed the
        // first or last file created would change between the rounds.
        std::reverse(names.begin(), names.end());
    }
}
