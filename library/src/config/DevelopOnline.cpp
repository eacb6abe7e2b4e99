// Developer settings of the on-line run and of inter-frame processing, and the on-line
// mode's settings file with its derived work folders.
#include "TaskNumbers.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

// The results are the caller's own variables, and a file that does not load or has no root leaves
// them all as they were, without any report. They must therefore hold usable defaults beforehand.
// Many neighbouring parameters are int32_t references, so two arguments swapped at a call compile
// without complaint; the names have to be checked one by one.
void lDevelopClon(const std::string& path, bool& DontCreateTmp, int32_t& keep_tle_days, int32_t& MaxTimeWaitInter,
                  int32_t& MinTimeWaitInter, int32_t& TimeWaitCosm, int32_t& TimeWaitPO, int32_t& TimeWaitVO1,
                  int32_t& TimeWaitVO2, int32_t& TimeWaitStack, int32_t& TimeWaitPhoto, int32_t& TimeWaitSpaceTrack,
                  int32_t& TimeWaitVSX, int32_t& AttemptsUpDownloadS3, int32_t& EveryNewFrames,
                  int32_t& NumInterFrames, bool& SaveSegments, bool& SaveFrameLog, bool& Local, bool& iTest,
                  std::string& Path, std::string& PathOutDir2) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    if (!root) return;
    GetText(root, "DontCreateTmp", DontCreateTmp);
    GetText(root, "keep_tle_days", keep_tle_days);
    GetText(root, "MaxTimeWaitInter", MaxTimeWaitInter);
    GetText(root, "MinTimeWaitInter", MinTimeWaitInter);
    GetText(root, "TimeWaitCosm", TimeWaitCosm);
    GetText(root, "TimeWaitPO", TimeWaitPO);
    GetText(root, "TimeWaitVO1", TimeWaitVO1);
    GetText(root, "TimeWaitVO2", TimeWaitVO2);
    GetText(root, "TimeWaitStack", TimeWaitStack);
    GetText(root, "TimeWaitPhoto", TimeWaitPhoto);
    GetText(root, "TimeWaitSpaceTrack", TimeWaitSpaceTrack);
    GetText(root, "TimeWaitVSX", TimeWaitVSX);
    GetText(root, "AttemptsUpDownloadS3", AttemptsUpDownloadS3);
    GetText(root, "SaveFrameLog", SaveFrameLog);
    GetText(root, "iTest", iTest);
    GetText(root, "EveryNewFrames", EveryNewFrames);
    GetText(root, "NumInterFrames", NumInterFrames);
    GetText(root, "SaveSegments", SaveSegments);
    // This output folder is a root key, while Path is read only from inside a Storage block. A
    // Path placed at the root is not picked up.
    GetText(root, "PathOutDir2", PathOutDir2);
    for (TiXmlElement* el = firstChild(root, "Storage"); el; el = nextSibling(el, "Storage")) {
        GetText(el, "Local", Local);
        GetText(el, "Path", Path);
    }
}

// False means the file did not load or has no root, and then dev and DontCreateTmp are untouched.
// True means only that the document was parsed: it does not promise that any key was found, so dev
// should carry its defaults in.
bool ldevelop_interaip(const std::string& path, TDevVO& dev, bool& DontCreateTmp) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    GetText(root, "DontCreateTmp", DontCreateTmp);
    GetText(root, "MinAllowMaxVHok", dev.MinAllowMaxVHok);
    GetText(root, "Threshold_Matching_DelNear", dev.Threshold_Matching_DelNear);
    GetText(root, "Threshold_Disp_DelNear", dev.Threshold_Disp_DelNear);
    GetText(root, "use_two_frames_for_mpc", dev.use_two_frames_for_mpc);
    GetText(root, "timewait_ravik_perframe_second", dev.timewait_ravik_perframe_second);
    GetText(root, "corr_response_checkframes", dev.corr_response_checkframes);
    GetText(root, "corr_response_threshold", dev.corr_response_threshold);
    GetText(root, "brac_all_ic", dev.brac_all_ic);
    // Several sat blocks share the one dev, so a later block overrides single keys of an earlier
    // one instead of describing a second set.
    for (TiXmlElement* el = firstChild(root, "sat"); el; el = nextSibling(el, "sat")) {
        GetText(el, "subseries_coefficient", dev.subseries_coefficient);
        GetText(el, "TrPersentRES", dev.TrPersentRES);
        GetText(el, "TrMinRES", dev.TrMinRES);
        GetText(el, "identification_radius", dev.identification_radius);
        GetText(el, "threshDiurnalSeria", dev.threshDiurnalSeria);
        GetText(el, "threshPersentMotionGroup", dev.threshPersentMotionGroup);
        GetText(el, "threshMinMotionGroup", dev.threshMinMotionGroup);
        GetText(el, "TrDispXTrack", dev.TrDispXTrack);
        GetText(el, "TrDispXYTrack", dev.TrDispXYTrack);
        GetText(el, "TrRMSBlesk", dev.TrRMSBlesk);
        GetText(el, "freshTLEdays", dev.freshTLEdays);
        GetText(el, "identify_with_catalog", dev.identify_with_catalog);
    }
    return true;
}

// Works in two steps: settings from the file, then folder names built from ProcessingFolderPath. A
// missing file returns before both, so the derived names keep their incoming values. A file that
// exists but cannot be parsed skips only the first step, and the folders are then built from the
// path the caller passed in.
void lUlmastXML(const std::string& path, std::string& ProcessingFolderPath, std::string& dbHost,
                std::string& dbPort, std::string& dbName, std::string& dbUser, std::string& dbPassword,
                std::string& stopFilePath, std::string& quarantineFolder, std::string& serviceFolder,
                std::string& tmpFolder, int32_t& TimeSleep, std::string& spaceTrackUser,
                std::string& spaceTrackPassword) {
    if (!FileExists(path)) return;
    TvastrelXmlDocument doc(path);
    // A failed load becomes a null root instead of a return, because the folder names below must
    // be set even when no setting could be read.
    TiXmlElement* root = doc.LoadFile() ? doc.RootElement() : nullptr;
    if (root) {
        GetText(root, "ProcessingFolderPath", ProcessingFolderPath);
        // The read order matters, since the iTest read that follows writes to the same variable.
        // With TimeSleep 60 and iTest 1 in the file, the caller gets 1; with iTest absent, 60
        // stays.
        GetText(root, "TimeSleep", TimeSleep);
        // Kept as the file format has always behaved: iTest shares TimeSleep's slot.
        GetText(root, "iTest", TimeSleep);
        // The port stays text like the other connection fields and is not checked here for being a
        // number. If there are several database blocks, their keys are merged, the later ones
        // winning.
        for (TiXmlElement* el = firstChild(root, "database"); el; el = nextSibling(el, "database")) {
            GetText(el, "host", dbHost);
            GetText(el, "port", dbPort);
            GetText(el, "name", dbName);
            GetText(el, "user", dbUser);
            GetText(el, "password", dbPassword);
        }
        for (TiXmlElement* el = firstChild(root, "space-track"); el; el = nextSibling(el, "space-track")) {
            GetText(el, "user", spaceTrackUser);
            GetText(el, "password", spaceTrackPassword);
        }
    }
    // Must come before base is put together, which appends "ulmast" directly to the path. With "/"
    // as Slash, "/data" becomes "/data/", base is "/data/ulmast/" and tmpFolder
    // "/data/ulmast/tmp/".
    AddSlash(ProcessingFolderPath, Slash);
    // Unlike the three folders below, this path is relative and does not depend on
    // ProcessingFolderPath, so it is resolved against the working directory of the process that
    // uses it.
    stopFilePath = "orvex" + Slash + "vizazozu.stop";
    const std::string base = ProcessingFolderPath + "ulmast" + Slash;
    quarantineFolder = base + "quarantin" + Slash;
    serviceFolder = base + "service" + Slash;
    tmpFolder = base + "tmp" + Slash;
}

}  // namespace vastrelUtils
