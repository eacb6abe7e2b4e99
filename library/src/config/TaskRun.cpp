// Run, fitting-threshold, frame-edit and frame-selection tasks and the survey list.
#include "TaskNumbers.h"
#include "vastrel/files/Paths.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

namespace {

// The text of every `name` child of `parent`; elements without text add nothing.
void appendTexts(TiXmlElement* parent, const char* name, std::vector<std::string>& out) {
    // A null parent gives no loop at all, so callers may pass the result of firstChild unchecked.
    // Texts are added after whatever the list already holds.
    for (TiXmlElement* el = firstChild(parent, name); el; el = nextSibling(el, name)) {
        // Only the first child node is read, so "<string>a.fit</string>" adds "a.fit".
        const TiXmlNode* node = el->FirstChild();
        if (node && !node->ValueStr().empty()) out.push_back(node->ValueStr());
    }
}

}  // namespace

// False means that the document did not load or has no root, and input is then unchanged. Absent
// keys are not reported. The FitsList texts of all such blocks are appended to the list the caller
// passed in.
bool lRunTask(const std::string& path, TInput& input) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    GetText(root, "ProcessingType", input.ProcessingType);
    GetText(root, "IDFrame", input.IDFrame);
    GetText(root, "ConfigVastrelPath", input.ConfigVastrelPath);
    GetText(root, "SeriePath", input.SeriePath);
    GetText(root, "LogPath", input.LogPath);
    GetText(root, "ResPath", input.ResPath);
    GetText(root, "BlobPath", input.BlobPath);
    GetText(root, "FitPath", input.FitPath);
    GetText(root, "PIDPath", input.PIDPath);
    GetText(root, "TaskPath", input.TaskPath);
    GetText(root, "PastPath", input.PastPath);
    for (TiXmlElement* list = firstChild(root, "FitsList"); list; list = nextSibling(list, "FitsList"))
        appendTexts(list, "string", input.FitsList);
    return true;
}

// Failures go through ThrowErrCode, with code 1 for a missing file and 5 for a document that does
// not load or has no root. The only value returned is true, so the result tells a caller nothing
// about the content.
bool lThresFitting(const std::string& path, TInput& input) {
    if (!FileExists(path)) ThrowErrCode(1, path);
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) ThrowErrCode(5, path);
    TiXmlElement* root = doc.RootElement();
    if (!root) ThrowErrCode(5, path);
    // All Fitting elements write to the same input: single values read from a later element go
    // over the earlier ones, while SubtractList keeps growing.
    for (TiXmlElement* fit = firstChild(root, "Fitting"); fit; fit = nextSibling(fit, "Fitting")) {
        GetText(fit, "IDFrame", input.IDFrame);
        for (TiXmlElement* list = firstChild(fit, "FitsList"); list; list = nextSibling(list, "FitsList")) {
            // Each list gives one frame to fit but any number of frames to subtract, hence a
            // single value here and a list below.
            GetText(list, "string", input.FitPath);
            appendTexts(list, "stringSubStract", input.SubtractList);
        }
        GetText(fit, "DetectBadPix", input.DetectBadPix);
        GetText(fit, "ConfigVastrelPath", input.ConfigVastrelPath);
        GetText(fit, "LogPath", input.LogPath);
        GetText(fit, "ResPath", input.ResPath);
        GetText(fit, "SeriePath", input.SeriePath);
    }
    return true;
}

// Returns false with edit untouched when the document does not load or has no root.
bool lFitEdit(const std::string& path, TFitEdit& edit) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    GetText(root, "task", edit.task);
    for (TiXmlElement* el = firstChild(root, "fixheader"); el; el = nextSibling(el, "fixheader")) {
        GetText(el, "inputdirectory", edit.fixheaderInput);
        std::string excluded;
        GetText(el, "exludedtext", excluded);
        std::vector<std::string> pieces;
        // The pieces go to a local list first and are then appended, so the exclusions of several
        // fixheader elements add up: "a;b" in one and "c" in the next leave a, b and c.
        Pars9(excluded, pieces, ";");
        edit.exludedtext.insert(edit.exludedtext.end(), pieces.begin(), pieces.end());
    }
    for (TiXmlElement* el = firstChild(root, "roundmillisecond"); el; el = nextSibling(el, "roundmillisecond")) {
        GetText(el, "inputdirectory", edit.roundmillisecondInput);
        GetText(el, "outputdirectory", edit.roundmillisecondOutput);
        GetText(el, "add_time", edit.add_time);
    }
    return true;
}

// Paths come from the first observations element only and are appended to fullPaths. Without that
// element the call still returns true.
bool LFrameSelector(const std::string& path, std::string& frames, std::string& list_frames,
                    std::vector<std::string>& fullPaths) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    GetText(root, "frames", frames);
    GetText(root, "list_frames", list_frames);
    appendTexts(firstChild(root, "observations"), "full_path", fullPaths);
    return true;
}

// There is no failure result: a document that does not load leaves surveys as it was, and a
// missing root is caught by firstChild.
void lAS_Compare(const std::string& path, std::vector<std::string>& surveys) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    for (TiXmlElement* el = firstChild(root, "Survey"); el; el = nextSibling(el, "Survey")) {
        // Declared inside the loop so that a Survey without a path is skipped and does not repeat
        // the path before it.
        std::string p;
        GetText(el, "path", p);
        if (!p.empty()) surveys.push_back(p);
    }
}

}  // namespace vastrelUtils
