/*
 * Builds the settings record for a series from built-in defaults, the shared profile of module
 * paths and the series' own XML configuration, in that order. LoadUserConf drives the steps: it
 * turns default names into paths, reads the profile, fills gaps, finds and loads the
 * configuration, and last strips executable suffixes and puts the program folder in front of the
 * module paths. SetBlanks and CheckModulsForPaths prefix whatever they find, so each may run only
 * once on a record. A broken profile is merely reported in the result, while a series without any
 * configuration ends in an exception.
 */
#include "vastrel/config/Settings.h"

#include <algorithm>
#include <vector>

#include "ConfResult.h"
#include "vastrel/files/FileSearch.h"
#include "vastrel/io/Log.h"
#include "vastrel/io/ResultFile.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {
namespace {

using confresult::Res;

// Profile keys and the slots they fill, in record order.
std::vector<std::pair<const char*, std::string*>> ProfileKeys(TExe& e) {
    // The pairs point into the record passed in, so they are valid only while it lives, and
    // writing through them changes it directly. FindOrbPath and DunmerePath have no key here and
    // cannot be set from the profile.
    return {
        {"FittingQVTPath", &e.FittingQVTPath},
        {"FastQVTPath", &e.FastQVTPath},
        {"HoughQVTPath", &e.HoughQVTPath},
        {"HoughGSOPath", &e.HoughGSOPath},
        {"HoughMOSKPath", &e.HoughMOSKPath},
        {"MakeCropPath", &e.MakeCropPath},
        {"CosmQVTPath", &e.CosmQVTPath},
        {"VKQVTPath", &e.VKQVTPath},
        {"VOQVTPath", &e.VOQVTPath},
        {"StackingPath", &e.StackingPath},
        {"RavikQVTPath", &e.RavikQVTPath},
        {"LocalPhotometryPath", &e.LocalPhotometryPath},
        {"SkyIdentPath", &e.SkyIdentPath},
        {"FHFQVTPath", &e.FHFQVTPath},
        {"QVTPath", &e.QVTPath},
        {"AstrometryNetPath", &e.AstrometryNetPath},
        {"ZolvixPath", &e.ZolvixPath},
        {"OpticalPolynomPath", &e.OpticalPolynomPath},
        {"AstapCliPath", &e.AstapCliPath},
    };
}

// Works only as a last step after the profile was read: a slot that already holds a path is kept.
void DefaultIfEmpty(std::string& slot, const std::string& value) {
    if (slot.empty()) slot = value;
}

// SetBlanks does not put Root in front of Product, so the path is the same for a fresh
// TSubfolders, as in SharedProfileState, and for one already processed, as in LoadUserConf.
std::string ProfilePath(const std::string& programFolder, const TSubfolders& folders) {
    return programFolder + "/" + folders.Product + "/" + ProfileFileName;
}

}  // namespace

// Code 138 means the profile does not exist, 139 that it cannot be parsed; in both cases exe is
// untouched. A document without a root counts as success with nothing to set.
TFuncRes lConfig(const std::string& profilePath, TExe& exe) {
    TFuncRes result = Res(0, "");
    if (!FileExists(profilePath)) {
        result = Res(138, "lConfig=" + profilePath);
        result.items.push_back(result.comment);
        return result;
    }
    TvastrelXmlDocument doc(profilePath);
    if (!doc.LoadFile()) {
        result = Res(139, profilePath);
        result.items.push_back(profilePath);
        return result;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) return result;
    const auto keys = ProfileKeys(exe);
    // Repeated modulesPaths elements are all read into the same slots, so for a key given twice
    // the later element wins.
    for (TiXmlElement* m = root->FirstChildElement("modulesPaths"); m; m = m->NextSiblingElement("modulesPaths"))
        for (const auto& [key, slot] : keys) GetText(m, key, *slot);
    return result;
}

// Checks the profile without changing any settings: the paths land in a scratch record that is
// dropped, and only the result record is returned.
TFuncRes SharedProfileState(const std::string& programFolder) {
    TExe scratch;
    return lConfig(ProfilePath(programFolder, TSubfolders()), scratch);
}

// Must run exactly once on a fresh record. A second call would prefix again, turning "r/logs" into
// "r/r/logs".
void SetBlanks(TPorogs& p) {
    TSubfolders& s = p.Subfolders;
    const std::string root = s.Root + "/";
    // The folders get their root first, because the output files below are built from the finished
    // folder paths.
    for (std::string* sub : {&s.Cosm, &s.DataPO, &s.DataVO, &s.Data, &s.MFits, &s.Logs, &s.LightCurves,
                             &s.LcTasks, &s.Tmp, &s.Reports, &s.TempUnpack, &s.Pack, &s.StackTmp, &s.Stacked})
        *sub = root + *sub;

    TOutput& o = p.Output;
    // With Root "r", Logs "logs" and ProcessLog "p.log" this gives "r/logs/p.log". Moved above the
    // folder loop, it would lose the "r/".
    o.ProcessLog = s.Logs + "/" + o.ProcessLog;
    for (std::string* list : {&o.LightCurveList, &o.ComparisonStarList, &o.VarStarList, &o.AsteroidList,
                              &o.AsteroidMpcList, &o.SatelliteList, &o.SatelliteCatList})
        *list = s.Data + "/" + *list;
    o.RepresentativeFile = s.DataPO + "/" + o.RepresentativeFile;
    o.VKIndFile = s.DataVO + "/" + o.VKIndFile;

    // These two lie under Product instead of Root and end in a slash, unlike the folders above, so
    // a file name can be appended to them directly.
    s.ProductLogs = s.Product + "/" + s.ProductLogs + "/";
    s.ProductConf = s.Product + "/" + s.ProductConf + "/";
}

// Returns an empty text when the folder offers no usable configuration, which LoadUserConf turns
// into error 123. A single .conf file is taken without looking inside; the content is examined
// only to choose among several.
std::string GetSeriaConfig(const std::string& seriesFolder) {
    std::vector<std::string> folders, files;
    FindFile(seriesFolder, "", ".conf", folders, files);
    if (files.empty()) return "";
    if (files.size() == 1) return files.front();
    // The listing order of a folder is arbitrary; sorted names give the same choice
    // on every run and every file system.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        const std::vector<std::string> lines = ReadFromFile(f);
        // Three lines are the least that can hold an opening tag, some content and a closing tag.
        // The check also guards the access to the first two lines below.
        if (lines.size() < 3) continue;
        auto isRoot = [](const std::string& l) { return l == "<root>" || l == "<Vastrel>"; };
        // The second line is tested too because an XML declaration may take the first. The whole
        // line has to equal the tag, so a root element with attributes is not recognised.
        if (isRoot(lines[0]) || isRoot(lines[1])) return f;
    }
    return "";
}

// Both spellings of the suffix are removed: a plain ".exe" and the "%exe%" mark used by the
// defaults in LoadUserConf, where "astap_cli%exe%" becomes "astap_cli".
void DelExtensionExe(TPorogs& p) {
    TExe& e = p.Exe;
    std::string* const slots[] = {&e.AstapCliPath, &e.ZolvixPath,      &e.CosmQVTPath,         &e.RavikQVTPath,
                                  &e.FindOrbPath,  &e.FastQVTPath,     &e.FittingQVTPath,      &e.FHFQVTPath,
                                  &e.HoughQVTPath, &e.HoughGSOPath,    &e.HoughMOSKPath,       &e.LocalPhotometryPath,
                                  &e.StackingPath, &e.SkyIdentPath,    &e.VKQVTPath,           &e.VOQVTPath};
    for (std::string* s : slots) *s = replaceFileNameExtension(*s, ".exe", "");
    for (std::string* s : slots) *s = replaceFileNameExtension(*s, "%exe%", "");
}

// The folder is taken by value because its trailing slash is cut off here: "/opt/v/" and
// "stacking" give "/opt/v/stacking". The prefix is added without looking at the slot, so the paths
// must still be relative and the call must not be repeated.
void CheckModulsForPaths(std::string programFolder, TPorogs& p) {
    DeleteLastSlash(programFolder, "/");
    TExe& e = p.Exe;
    // Not the Java runtime (found on the search path), the polynomial file (taken as
    // written) or the spare slot.
    for (std::string* s :
         {&e.FittingQVTPath, &e.FastQVTPath, &e.HoughQVTPath, &e.HoughGSOPath, &e.HoughMOSKPath, &e.MakeCropPath,
          &e.CosmQVTPath, &e.VKQVTPath, &e.VOQVTPath, &e.StackingPath, &e.RavikQVTPath, &e.LocalPhotometryPath,
          &e.SkyIdentPath, &e.FHFQVTPath, &e.QVTPath, &e.AstrometryNetPath, &e.ZolvixPath, &e.DunmerePath,
          &e.AstapCliPath, &e.FindOrbPath})
        *s = programFolder + "/" + *s;
}

// Ends in one of three ways. No configuration found throws with code 123; a configuration that
// fails to load returns its code and a record whose module paths are not yet finished; otherwise
// the result carries the profile's state, so a nonzero code can come with a fully loaded record.
TPorogs LoadUserConf(const std::string& seriesFolder, const std::string& programFolder,
                     const std::string& configPath, const std::string& logPath, TFuncRes& result,
                     bool loadTLE) {
    slog(logPath, "start load userConf");
    result = Res(0, "");

    TPorogs p;
    SetBlanks(p);
    p.Exe.JavaPath = "java";

    const std::string profile = ProfilePath(programFolder, p.Subfolders);
    slog(logPath, "loading orvex.conf: " + profile);
    // The profile holds only the module paths: one that is missing or broken leaves
    // their defaults, and must not cost the series its own configuration (nor hide that
    // the series has none).
    TFuncRes profileResult = Res(0, "");
    // Without a program folder there is no profile to look for, so neither the profile nor the
    // four defaults below are applied and no profile error arises.
    if (!programFolder.empty()) {
        profileResult = lConfig(profile, p.Exe);
        // The defaults come after lConfig because they only fill slots that are still empty.
        DefaultIfEmpty(p.Exe.AstrometryNetPath, AstrometryNetJarDefault);
        DefaultIfEmpty(p.Exe.FindOrbPath, "find_orb/fo%exe%");
        DefaultIfEmpty(p.Exe.AstapCliPath, "astap_cli%exe%");
        DefaultIfEmpty(p.Exe.StackingPath, "stacking%exe%");
        // Logged at once because a failing configuration returns early below, and the profile's
        // error would then appear nowhere else.
        if (profileResult.code != 0) SaveLogCode(logPath, profileResult);
    }

    // A folder is no configuration, even though it opens for reading.
    if (FileExists(configPath) && !DirectoryExists(configPath))
        p.Input.ConfigVastrelPath = configPath;
    else if (DirectoryExists(seriesFolder))
        p.Input.ConfigVastrelPath = GetSeriaConfig(seriesFolder);
    if (p.Input.ConfigVastrelPath.empty()) {
        result = Res(123, "");
        // The places looked at, so the caller can say where no configuration was found.
        if (!configPath.empty()) result.items.push_back(configPath);
        // The exception carries only text, comment and code, so the list of searched places
        // reaches the caller through the result reference, which is filled before the throw.
        result.items.push_back(seriesFolder);
        throw VastrelException(result.text, result.comment, result.code);
    }

    slog(logPath, "userConf.Config = " + p.Input.ConfigVastrelPath);
    result = LoadUserConfXML(p.Input.ConfigVastrelPath, p, loadTLE);
    if (result.code != 0) return p;

    // Done only after the configuration has been loaded, since that step receives the whole record
    // and may still change the paths.
    DelExtensionExe(p);
    CheckModulsForPaths(programFolder, p);
    slog(logPath, "end load userConf");
    // The configuration was read; what is left to report is the profile's failure.
    result = profileResult;
    return p;
}

}  // namespace vastrelUtils
