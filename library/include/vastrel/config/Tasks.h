#pragma once
// Readers of the task files that start the processing programs and modules: the hand
// measurement tasks of mezlar, the peak list, the pack task of zembra, the conversion
// task of quessel and its older settings forms, the photometry task, and the run,
// fitting-threshold, frame-edit, frame-selection and survey-comparison tasks.
//
// Every reader takes the document's first element as its root whatever its name, reads
// a key from the first child element of that name, and leaves a target as it was when
// the element is missing or empty. Numbers are read as the C library reads them (a text
// without a number gives 0), flags are true only for "true".
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/records/Task.h"

// The peaks of a hand peak list.
struct TManualPeaks {
    std::vector<TRecPeak> PEAKS;  // in file order
    bool Flag = false;
    // Why the list stopped short: code 5 with the file, the line and the bad value when
    // a coordinate is not a 32-bit integer; 0 otherwise.
    TFuncRes Res;
};

// The pack task of zembra.
struct T_PACK {
    std::string Mode;  // "UNPACK", "PACK" or "ISPACK"
    std::string ResPath;
    std::vector<std::string> FitsList;
    std::vector<std::string> OutputFitsList;  // paired with FitsList by position
    bool operator==(const T_PACK&) const = default;
};

// The conversion task of quessel. The defaults are the ones a task without the
// element means.
struct TConvMea {
    bool autoname = true;
    bool longname = true;
    bool autoTelescope = true;
    int32_t object = -1;     // index of the reported object when whatSave is "object"
    double interval = 30.0;  // minutes
    std::string path_in;
    std::string out_dir;
    std::string outputextension;
    std::string inputformat;
    std::string outputformat;
    std::string originator = "observatory";
    std::string path_res;
    std::string REFERENCE_FRAME;
    std::string PARTICIPANT_1 = "telescope";
    std::string whatSave;
    std::string toSeparateFile;
    // Each series' excludes hold one entry per group: the object index first, then the
    // indices of its left-out measurements.
    std::vector<TSeria2> paths;
    bool operator==(const TConvMea&) const = default;
};

// The older conversion settings of many formats.
struct TThressConvFormats {
    std::string pathMeasurment;
    std::string toFormat;
    std::string pathIDNamesSat;
    std::string pathListAddFNCode;
    std::string AddFNCode;
    std::string OutPutDir;
    std::string pathLog;
    std::string pathRes;
    bool operator==(const TThressConvFormats&) const = default;
};

// Settings of a conversion of results into tables.
struct TConfConvert {
    std::string ConfigVastrelPath;
    std::string spareText;
    std::string Mode;
    std::string LogPath;
    std::string ResPath;
    std::string BlobTablePath;
    std::string BlobBinPath;
    std::string FitPath;
    bool operator==(const TConfConvert&) const = default;
};

// A frame editing task: header fixes and rounding of the time to milliseconds.
struct TFitEdit {
    std::string task;
    std::string spareText;
    std::string roundmillisecondInput;
    std::string roundmillisecondOutput;
    std::string add_time;
    std::string fixheaderInput;
    std::vector<std::string> exludedtext;
    bool operator==(const TFitEdit&) const = default;
};

namespace vastrelUtils {

// ---- measurement tasks ----

// The marks and peak task. Never fails: a missing or broken file gives the defaults
// with the path in Note. A cast text with fewer than three fields gives a zero cast;
// FRAMEINDEX is 0 unless the file gives it.
TParamFittingHAND lParamFittingXML(const std::string& path);
// The tracks task, in the same way. A TRACK without NUM has number 0.
TParamTrackHAND lParamTrackXML(const std::string& path);

// A peak list: root, one container element, Peak elements with X and Y. `ok` is false
// for a missing or broken file or one without a root element. A coordinate without
// digits, outside 32 bits, missing or empty ends the list there: `ok` is false and Res
// names the line; the peaks before it are kept.
TManualPeaks ReadPeaks(const std::string& path, bool& ok);
TManualPeaks plManualPeak(const std::string& path, bool& ok);

// ---- pack and conversion tasks ----

// Appends to the lists; a missing or broken file changes nothing.
void lPACKxml(const std::string& path, T_PACK& pack);

// False when the file cannot be opened or parsed (record unchanged). An excludes group
// with a piece that is not a number is kept without that piece; the overload with
// `res` reports it as code 5 with the line, and the short form then returns false.
bool ltaskconv(const std::string& path, TConvMea& conv);
bool ltaskconv(const std::string& path, TConvMea& conv, TFuncRes& res);
// The seria entries of the root's `listName` element; empty unless the first seria
// has a child element. Seria elements without content are skipped.
std::vector<TSeria2> GetSeriaAndObjects(TiXmlElement* root, const std::string& listName);
std::vector<TSeria2> GetSeriaAndObjects(TiXmlElement* root, const std::string& listName, TFuncRes& res);

void lconvertmea(const std::string& path, std::string& path_in, std::string& path_out, std::string& format_in,
                 std::string& format_out, std::string& names_sat, std::string& pathHeader, int32_t& indMea,
                 std::string& AddFNCode, std::string& LogPath, std::string& ResPath);
void lThresConvFormats(const std::string& path, TThressConvFormats& conv);
// 138 for a missing file, 139 for a broken one.
TFuncRes lConvToTable(const std::string& path, TConfConvert& conf);
// 0 when written, 1 when not.
int sConvToTable(const std::string& path, const TConfConvert& conf);

// ---- photometry task ----

// Missing or broken file: the empty task (MTYPE "DIF").
TLCTask lLCTask(const std::string& path);

// ---- run tasks, thresholds and processing lists ----

bool lRunTask(const std::string& path, TInput& input);
// Throws VastrelException 1 for a missing file and 5 for a broken one.
bool lThresFitting(const std::string& path, TInput& input);
bool lFitEdit(const std::string& path, TFitEdit& edit);
bool LFrameSelector(const std::string& path, std::string& frames, std::string& list_frames,
                    std::vector<std::string>& fullPaths);
// Appends every non-empty Survey path.
void lAS_Compare(const std::string& path, std::vector<std::string>& surveys);

}  // namespace vastrelUtils
