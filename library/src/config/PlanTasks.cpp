// Observation plan scripts and the frame-adding task.
#include "vastrel/config/PlanTasks.h"

#include "ModuleTaskFile.h"
#include "TaskNumbers.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/XmlDocument.h"
#include "vastrel/text/Text.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

namespace {

// The text of the child, or an empty text when it is missing or has none.
std::string ChildText(TiXmlElement* parent, const char* name) {
    // Starts empty on every call, so a caller comparing the result never sees text left over from
    // an earlier element.
    std::string text;
    GetText(parent, name, text);
    return text;
}

}  // namespace

// True means only that the document loaded, not that the expected keys were in it. A caller that
// needs a particular field has to check it afterwards.
bool LoadAPTScriptGEOTLE(const std::string& path, TInputObsTask& task) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    GetText(root, "longitude", task.longitude);
    GetText(root, "latitude", task.latitude);
    GetText(root, "altitude", task.altitude);
    GetText(root, "frames", task.frames);
    GetText(root, "gain", task.gain);
    GetText(root, "slew_time", task.slew_time);
    GetText(root, "load_time", task.load_time);
    GetText(root, "exposure", task.exposure);
    GetText(root, "deltaTime", task.deltaTime);
    return true;
}

// Fills the same record type as LoadAPTScriptGEOTLE, adding the survey geometry, two coded
// choices, the area corners and an explicit point list. False comes back before the record is
// touched.
bool LoadAPTScriptSat(const std::string& path, TInputObsTask& task) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    GetText(root, "planName", task.planName);
    GetText(root, "fovRA", task.fovRA);
    GetText(root, "fovDE", task.fovDE);
    GetText(root, "overlap", task.overlap);
    GetText(root, "delta_min", task.delta_min);
    GetText(root, "delta_max", task.delta_max);
    GetText(root, "longitude", task.longitude);
    GetText(root, "latitude", task.latitude);
    GetText(root, "altitude", task.altitude);
    // Each text is read afresh: an unknown or missing text leaves its field.
    const std::string setting = ChildText(root, "settingPoints");
    // The two texts are matched exactly, case included: "setPointsList" gives 0 and
    // "calculationArea" gives 1. Any other spelling keeps the value the caller passed in.
    if (setting == "setPointsList") task.settingPoints = 0;
    if (setting == "calculationArea") task.settingPoints = 1;
    const std::string motion = ChildText(root, "motionType");
    if (motion == "diurnal") task.motionType = 0;
    if (motion == "static") task.motionType = 1;
    GetText(root, "frames", task.frames);
    GetText(root, "exposure", task.exposure);
    GetText(root, "deltaTime", task.deltaTime);
    GetText(root, "maxPointToFile", task.maxPointToFile);
    GetCorners(root, "corners", task);
    // Points are appended, so loading a second script into the same record adds to the earlier
    // list instead of replacing it.
    GetAngPoints(root, "pointsList", task.pointsList);
    return true;
}

// A null element yields a default point. GetCorners relies on this, because it passes on the
// result of a child lookup unchecked.
TObsPoint GetAngPoint(TiXmlElement* element) {
    TObsPoint point;
    if (!element) return point;
    const std::string when = ChildText(element, "datetime");
    point.datetime = StrToDateTime(when, "-", "T", ":");
    // A year below 1900 is taken as the sign that the "T" form did not match, and the text is read
    // again with a blank between date and time. The second reading is kept whatever it gives.
    if (point.datetime.year < 1900) point.datetime = StrToDateTime(when, "-", " ", ":");
    GetText(element, "object", point.object);
    GetText(element, "frames", point.frames);
    GetText(element, "exposure", point.exposure);
    const std::string kind = ChildText(element, "frame");
    // Must be settled before the angles are read, because it decides which pair angle1 and angle2
    // go into. Only the exact text "azalt" selects the horizontal frame.
    if (kind == "azalt") point.frame = 1;
    GetText(element, "az", point.az);
    GetText(element, "al", point.al);
    // Horizontal points give their angles as angle1 and angle2 too.
    if (point.frame == 1) {
        // Read after az and al, so the general names win when both are present: az 120 with angle1
        // 130 ends as 130.
        GetText(element, "angle1", point.az);
        GetText(element, "angle2", point.al);
    } else {
        GetText(element, "angle1", point.angle1);
        GetText(element, "angle2", point.angle2);
    }
    return point;
}

// Without the named element both corners stay as they were. With it both are replaced, and a
// corner whose own child is missing becomes a default point.
void GetCorners(TiXmlElement* element, const std::string& name, TInputObsTask& task) {
    TiXmlElement* corners = firstChild(element, name.c_str());
    if (!corners) return;
    task.leftTop = GetAngPoint(corners->FirstChildElement("leftTop"));
    task.rightBottom = GetAngPoint(corners->FirstChildElement("rightBottom"));
}

void GetAngPoints(TiXmlElement* element, const std::string& name, std::vector<TObsPoint>& points) {
    TiXmlElement* list = firstChild(element, name.c_str());
    TiXmlElement* first = firstChild(list, "point");
    // A list whose first point is empty counts as no list.
    if (!first || !first->FirstChildElement()) return;
    // Only the first point is tested for content. A later empty one still adds a default point, so
    // positions in the vector follow the order in the file.
    for (TiXmlElement* p = first; p; p = nextSibling(p, "point")) points.push_back(GetAngPoint(p));
}

// Unlike the script loaders above, this one reports failure through ThrowErrCode: 1 for a file
// that does not exist, 5 for one that cannot be parsed or has no root. The return value is
// therefore no failure signal.
bool lThresADD(const std::string& path, TAddPattern& pattern) {
    if (!FileExists(path)) ThrowErrCode(1, path);
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) ThrowErrCode(5, path);
    TiXmlElement* root = doc.RootElement();
    if (!root) ThrowErrCode(5, path);
    GetText(root, "AddType", pattern.AddType);
    GetText(root, "BaseFit", pattern.BaseFit);
    GetText(root, "ResPath", pattern.ResPath);
    GetText(root, "LogPath", pattern.LogPath);
    GetText(root, "SuperFit", pattern.SuperFit);
    moduletask::AppendListTexts(root, "FitsList", "string", pattern.FitsList);
    // The document may hold several ShiftList elements; their shifts are joined in file order,
    // behind whatever the pattern already held.
    for (TiXmlElement* list = firstChild(root, "ShiftList"); list; list = nextSibling(list, "ShiftList")) {
        for (TiXmlElement* shift = firstChild(list, "dxdy"); shift; shift = nextSibling(shift, "dxdy")) {
            std::vector<std::string> pieces;
            Pars9(moduletask::ElementText(shift), pieces, ";");
            // Both numbers or neither, so the two lists stay paired.
            if (pieces.size() < 2) continue;
            // A shift "1.5;-2" adds 1.5 to ShiftDx and -2 to ShiftDy. Pieces after the second are
            // ignored, and a lone "1.5" adds to neither list.
            pattern.ShiftDx.push_back(taskread::cReal(pieces[0]));
            pattern.ShiftDy.push_back(taskread::cReal(pieces[1]));
        }
    }
    return true;
}

}  // namespace vastrelUtils
