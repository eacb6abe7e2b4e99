#pragma once
// Building the settings record of a processing run: the defaults, the module paths of
// the shared profile "orvex/orvex.xml" beside the programs, and the series' user
// configuration, in that order of precedence.
#include <string>

#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"

namespace vastrelUtils {

// Name of the shared profile inside the product folder.
inline const std::string ProfileFileName = "orvex.xml";
// Jar of the public plate-solving service, used when the profile names none.
inline const std::string AstrometryNetJarDefault = "astrometrynet.jar";

// Builds a fresh record. `result` receives the outcome: 138/139 for a missing/broken
// user configuration (the record holds the defaults and the profile's module paths),
// else 138/139 for a missing/broken shared profile, whose module paths then keep their
// defaults while the user configuration is still read (and its failure, when both fail,
// is the one reported; the profile's goes to the log path). Nothing is thrown for these.
// Throws VastrelException (123) when no user configuration can be named, whatever the
// profile; the result then lists the given configuration path (when not empty) and the
// series folder. An empty program folder skips the profile.
TPorogs LoadUserConf(const std::string& seriesFolder, const std::string& programFolder,
                     const std::string& configPath, const std::string& logPath, TFuncRes& result,
                     bool loadTLE);

// Outcome of reading the shared profile beside the programs of `programFolder` (code 0,
// or 138/139 as lConfig gives them); the paths read are dropped.
TFuncRes SharedProfileState(const std::string& programFolder);

// Module paths of the shared profile into `exe`; keys that are absent or empty keep
// their slot. Every "modulesPaths" element is read, later ones winning key by key.
TFuncRes lConfig(const std::string& profilePath, TExe& exe);

// Folder and default file names placed under the series result folder name.
void SetBlanks(TPorogs& porogs);

// The user configuration of a series ("*.conf" anywhere below it), or "". Among
// several, the first by path name whose first or second line is "<root>" or
// "<Vastrel>" (and that has at least three lines).
std::string GetSeriaConfig(const std::string& seriesFolder);

// Removes ".exe" and "%exe%" (the first of each) from the executable module paths.
void DelExtensionExe(TPorogs& porogs);

// Prefixes the module paths with the program folder (one trailing "/" dropped).
void CheckModulsForPaths(std::string programFolder, TPorogs& porogs);

}  // namespace vastrelUtils
