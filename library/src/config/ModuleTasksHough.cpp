// Task files of the track-search modules.
#include "ModuleTaskFile.h"
#include "TaskNumbers.h"
#include "vastrel/config/ModuleTasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"

namespace vastrelUtils {

using namespace moduletask;
using taskread::firstChild;
using taskread::nextSibling;

namespace {

// Blobs-path with one Blobs per blob file, each holding its path.
void AddBlobPaths(TiXmlElement* root, const std::vector<std::string>& blobFiles) {
    // Each file gets its own Blobs wrapper, so two files give two Blobs with one path each, in
    // vector order. With no files the empty Blobs-path is still linked.
    Container list = NewContainer("Blobs-path");
    for (const std::string& file : blobFiles) {
        Container blobs = NewContainer("Blobs");
        Text(blobs.get(), "path", file);
        Add(list.get(), std::move(blobs));
    }
    Add(root, std::move(list));
}

// Appends the path of every Blobs of every Blobs-path; a Blobs without one adds an
// empty text.
void AppendBlobPaths(TiXmlElement* root, std::vector<std::string>& out) {
    for (TiXmlElement* list = firstChild(root, "Blobs-path"); list; list = nextSibling(list, "Blobs-path"))
        for (TiXmlElement* blobs = firstChild(list, "Blobs"); blobs; blobs = nextSibling(blobs, "Blobs"))
            out.push_back(ElementText(blobs->FirstChildElement("path")));
}

}  // namespace

int SaveThreshHough(const std::string& path, const std::string& pathConf, const std::string& ResPath,
                    const std::string& LogPath, const std::string& OutPathIndex, const std::string& OutPathStrobes,
                    int32_t width, int32_t height, int32_t threshNBlob, double minimumVelo, double maximumVelo,
                    double position_disp, double shine_disp, const std::vector<std::string>& blobFiles) {
    TaskFile file(path, "Hough");
    TiXmlElement* root = file.Root();
    Text(root, "pathConf", pathConf);
    // NumFr comes from the same vector that AddBlobPaths writes out below, so the stated number
    // and the number of Blobs agree for any input, zero included.
    Count(root, "NumFr", blobFiles.size());
    Int(root, "threshNBlob", threshNBlob);
    // The dispersions and speeds keep six decimals: 0.0000001 would reach the file as 0.000000, so
    // limits that small cannot be expressed here.
    Fixed(root, "position_disp", position_disp, 6);
    Fixed(root, "shine_disp", shine_disp, 6);
    Int(root, "width", width);
    Int(root, "height", height);
    Fixed(root, "minimumVelo", minimumVelo, 6);
    Fixed(root, "maximumVelo", maximumVelo, 6);
    Text(root, "LogPath", LogPath);
    Text(root, "ResPath", ResPath);
    Text(root, "OutPathIndex", OutPathIndex);
    Text(root, "OutPathStrobes", OutPathStrobes);
    AddBlobPaths(root, blobFiles);
    return file.SaveCode();
}

// Follows SaveThreshHough in its frame count, precision and blob list, but gives separate v_ra and
// v_de limits and writes no width or height. The element names must match those in
// LoadThreshHoughGSO, which looks each value up by name.
int SaveThreshHoughGSO(const std::string& path, const std::string& pathConf, const std::string& LogPath,
                       const std::string& ResPath, const std::string& OutPath, int32_t Thres_window,
                       double v_ra_min, double v_ra_max, double v_de_min, double v_de_max, double position_disp,
                       double shine_disp, double Mx, const std::vector<std::string>& blobFiles) {
    TaskFile file(path, "HoughGSO");
    TiXmlElement* root = file.Root();
    Text(root, "pathConf", pathConf);
    Count(root, "NumFr", blobFiles.size());
    Int(root, "Thres_window", Thres_window);
    Fixed(root, "position_disp", position_disp, 6);
    Fixed(root, "shine_disp", shine_disp, 6);
    Fixed(root, "Mx", Mx, 6);
    Fixed(root, "v_ra_min", v_ra_min, 6);
    Fixed(root, "v_ra_max", v_ra_max, 6);
    Fixed(root, "v_de_min", v_de_min, 6);
    Fixed(root, "v_de_max", v_de_max, 6);
    Text(root, "LogPath", LogPath);
    Text(root, "ResPath", ResPath);
    Text(root, "OutPath", OutPath);
    AddBlobPaths(root, blobFiles);
    return file.SaveCode();
}

int sThresHoughMOSK(const std::string& path, const std::string& OutPathDir, const std::string& LogPath,
                    const std::string& ResPath, const std::string& proirOrbitTLEPath, int32_t appereance_threshold,
                    const TObsSite& site, const std::vector<std::string>& blobFiles,
                    const std::vector<THeadBlobs>& frames, const std::vector<int32_t>& firstOfPair,
                    const std::vector<int32_t>& secondOfPair) {
    // Lists paired by position: a short one would leave entries without their partner.
    if (blobFiles.size() < frames.size())
        ThrowErrCode(5, "sThresHoughMOSK: " + std::to_string(blobFiles.size()) + " blob files for " +
                            std::to_string(frames.size()) + " frames");
    // Surplus entries pass both checks, since the loops below run over frames and firstOfPair and
    // do not look past those lengths. Three frames with four blob files are accepted and the
    // fourth file is left out. The checks come first because the later indexing relies on them.
    if (secondOfPair.size() < firstOfPair.size())
        ThrowErrCode(5, "sThresHoughMOSK: " + std::to_string(secondOfPair.size()) + " second numbers for " +
                            std::to_string(firstOfPair.size()) + " pairs");

    TaskFile file(path, "HoughSAT");
    TiXmlElement* root = file.Root();
    Int(root, "appereance_threshold", appereance_threshold);
    Container obssite = NewContainer("obssite");
    Fixed(obssite.get(), "latitude", site.latitude, 6);
    Fixed(obssite.get(), "longitude", site.longitude, 6);
    Fixed(obssite.get(), "altitude", site.altitude, 6);
    Add(root, std::move(obssite));
    // Without pairs SameTLEs is left out altogether, unlike Blobs-path in the other writers, which
    // stays as an empty container.
    if (!firstOfPair.empty()) {
        Container same = NewContainer("SameTLEs");
        // Pairs are joined by position into one text: first numbers 101, 102 with second numbers
        // 201, 202 give "101;201" and "102;202".
        for (size_t i = 0; i < firstOfPair.size(); ++i)
            Text(same.get(), "tle", std::to_string(firstOfPair[i]) + ";" + std::to_string(secondOfPair[i]));
        Add(root, std::move(same));
    }
    // Depends on the disk at the moment of writing: if nothing exists at this path yet, the
    // element is absent rather than empty. The file therefore has to be in place before this call.
    if (FileExists(proirOrbitTLEPath)) Text(root, "proirOrbitTLEPath", proirOrbitTLEPath);
    Text(root, "LogPath", LogPath);
    Text(root, "ResPath", ResPath);
    Text(root, "OutPathDir", OutPathDir);
    // These Blobs sit directly under the root, one per frame, and blobFiles[k] belongs to
    // frames[k]; sorting one list without the other would attach a blob file to the wrong time and
    // position.
    for (size_t k = 0; k < frames.size(); ++k) {
        const TFitHead& head = frames[k].Head;
        Container blobs = NewContainer("Blobs");
        TiXmlElement* b = blobs.get();
        Text(b, "BlobsPath", blobFiles[k]);
        // Day and fraction are summed into one number: 60000 and 0.25 give 60000.2500000000. Ten
        // decimals of a day resolve about 9 microseconds, and a double of this size still carries
        // them. With three decimals, as used for the fields of view, the time would be good to
        // only 86 seconds.
        Fixed(b, "BlobsTime", head.MJDDay + head.DayFraction, 10);
        Fixed(b, "Ra0", head.RA, 10);
        Fixed(b, "De0", head.DE, 10);
        Fixed(b, "FOVRA", head.FOVRA, 3);
        Fixed(b, "FOVDE", head.FOVDE, 3);
        Fixed(b, "STARRMSRA", head.RMS_RA_S, 3);
        Fixed(b, "STARRMSDE", head.RMS_DE_S, 3);
        Text(b, "StepName", ExtractFileName(head.FileName, "/"));
        Add(root, std::move(blobs));
    }
    return file.SaveCode();
}

// Returns 0 after reading and 1 when the file does not load or has no root; in the failing cases
// hough is untouched. A 0 does not tell whether every element was present.
int LoadThreshHough(const std::string& path, TInputHough& hough) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return 1;
    TiXmlElement* root = doc.RootElement();
    if (!root) return 1;
    GetText(root, "pathConf", hough.pathConf);
    GetText(root, "threshNBlob", hough.threshNBlob);
    GetText(root, "position_disp", hough.position_disp);
    GetText(root, "shine_disp", hough.shine_disp);
    GetText(root, "width", hough.width);
    GetText(root, "height", hough.height);
    GetText(root, "minimumVelo", hough.minimumVelo);
    GetText(root, "maximumVelo", hough.maximumVelo);
    GetText(root, "LogPath", hough.LogPath);
    GetText(root, "ResPath", hough.ResPath);
    GetText(root, "OutPathIndex", hough.OutPathIndex);
    GetText(root, "OutPathStrobes", hough.OutPathStrobes);
    // Appends to BlobPaths, so loading twice into the same object would hold both sets of paths.
    // NumFr is not read; the number of files is the number of paths.
    AppendBlobPaths(root, hough.BlobPaths);
    return 0;
}

// Has no error result: a file that fails to load or lacks a root gives the object just as
// constructed, which the caller can only tell by its values.
TParamHoughGSO LoadThreshHoughGSO(const std::string& path) {
    TParamHoughGSO gso;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return gso;
    TiXmlElement* root = doc.RootElement();
    if (!root) return gso;
    GetText(root, "pathConf", gso.pathConf);
    GetText(root, "Thres_window", gso.Thres_window);
    GetText(root, "position_disp", gso.position_disp);
    GetText(root, "shine_disp", gso.shine_disp);
    GetText(root, "Mx", gso.Mx);
    GetText(root, "LogPath", gso.LogPath);
    GetText(root, "ResPath", gso.ResPath);
    GetText(root, "OutPath", gso.OutPath);
    GetText(root, "v_ra_min", gso.v_ra_min);
    GetText(root, "v_ra_max", gso.v_ra_max);
    GetText(root, "v_de_min", gso.v_de_min);
    GetText(root, "v_de_max", gso.v_de_max);
    AppendBlobPaths(root, gso.BlobPaths);
    return gso;
}

}  // namespace vastrelUtils
