// Pack task of zembra, conversion task of quessel and the older conversion settings.
#include "TaskNumbers.h"
#include "vastrel/files/Paths.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/text/Text.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {

using taskread::firstChild;
using taskread::nextSibling;

namespace {

// The non-empty texts of the `item`/string elements of every `listName` child.
void appendStrings(TiXmlElement* root, const char* listName, const char* item, std::vector<std::string>& out) {
    // Both levels are walked, so several lists of the same name are joined in file order and added
    // behind what the output already holds.
    for (TiXmlElement* list = firstChild(root, listName); list; list = nextSibling(list, listName)) {
        for (TiXmlElement* el = firstChild(list, item); el; el = nextSibling(el, item)) {
            // Declared inside the loop so that an element without a string child gives an empty
            // text and is skipped, instead of repeating the one before.
            std::string text;
            GetText(el, "string", text);
            if (!text.empty()) out.push_back(text);
        }
    }
}

void noteBadExclude(TFuncRes& res, TiXmlElement* el, const std::string& group, const std::string& piece) {
    // The first bad piece is the one reported; later ones would only repeat the cause.
    if (res.code != 0) return;
    const std::string where = el ? "line " + IntToStr(el->Row()) + ": " : std::string();
    res = GetErrCode(5, where + "excludes group \"" + group + "\": \"" + piece + "\" is not a number");
}

// Groups separated by blanks, numbers by ";": object index first, then measurements.
std::vector<TExcludeList> parseExcludes(const std::string& text, TiXmlElement* el, TFuncRes& res) {
    // For example, "3;10;11 7" gives two entries, {3, 10, 11} and {7}. In "3;x;11" the bad piece
    // is reported and dropped, leaving {3, 11}, while "x;10" is reported and yields no entry.
    std::vector<TExcludeList> result;
    std::vector<std::string> groups;
    Pars9(text, groups, " ");
    for (const std::string& group : groups) {
        // Two blanks in a row leave an empty group: nothing to exclude.
        if (group.empty()) continue;
        std::vector<std::string> pieces;
        Pars9(group, pieces, ";");
        TExcludeList entry;
        bool indexOk = true;
        // The order of the pieces is kept because the first number has a different meaning from
        // those after it.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (auto v = taskread::wholeInt32(pieces[i])) {
                entry.items.push_back(*v);
                continue;
            }
            noteBadExclude(res, el, group, pieces[i]);
            // Without its object index the group's numbers would shift meaning.
            if (i == 0) {
                indexOk = false;
                break;
            }
        }
        if (indexOk) result.push_back(entry);
    }
    return result;
}

}  // namespace

// A missing or unreadable file leaves the pack untouched and is not reported. On success both
// lists are appended to, so a reused record keeps its earlier entries.
void lPACKxml(const std::string& path, T_PACK& pack) {
    if (!FileExists(path)) return;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    if (!root) return;
    GetText(root, "Mode", pack.Mode);
    GetText(root, "ResPath", pack.ResPath);
    appendStrings(root, "FitsList", "input", pack.FitsList);
    appendStrings(root, "OutputFitsList", "output", pack.OutputFitsList);
}

// Returns whatever series could be read and reports bad exclusions separately in res, which it
// writes only on such an error. Callers should therefore pass in a cleared record, as ltaskconv
// does.
std::vector<TSeria2> GetSeriaAndObjects(TiXmlElement* root, const std::string& listName, TFuncRes& res) {
    std::vector<TSeria2> list;
    // Only the first element of this name is used, unlike appendStrings, which walks all of them.
    TiXmlElement* paths = root ? root->FirstChildElement(listName.c_str()) : nullptr;
    TiXmlElement* first = firstChild(paths, "seria");
    // A first seria without child elements marks the whole list as empty, even if filled ones
    // follow it.
    if (!first || !first->FirstChildElement()) return list;
    for (TiXmlElement* el = first; el; el = nextSibling(el, "seria")) {
        if (!el->FirstChild()) continue;  // a seria without content names no series
        TSeria2 seria;
        // These placeholders stand when the file gives no filter or telescope for the series. They
        // are set afresh for each one, so nothing carries over from the series before.
        seria.filtr = "filter";
        seria.telescope = "telescope";
        GetText(el, "path", seria.path);
        GetText(el, "filtr", seria.filtr);
        GetText(el, "telescope", seria.telescope);
        std::string excludes;
        GetText(el, "excludes", excludes);
        // The element is passed along with its text only so that an error can name the line in the
        // file.
        seria.excludes = parseExcludes(excludes, el->FirstChildElement("excludes"), res);
        list.push_back(seria);
    }
    return list;
}

// For callers that do not need exclusion errors: bad numbers are still left out of the lists, but
// nobody is told.
std::vector<TSeria2> GetSeriaAndObjects(TiXmlElement* root, const std::string& listName) {
    TFuncRes ignored;
    return GetSeriaAndObjects(root, listName, ignored);
}

// Two outcomes have to be checked. False means the document could not be loaded or has no root,
// and res then stays clear; true with a nonzero res.code means the task was read but some
// exclusions were not.
bool ltaskconv(const std::string& path, TConvMea& conv, TFuncRes& res) {
    // Clears any earlier error first, since noteBadExclude keeps an existing code and would
    // otherwise never record a new one.
    res = TFuncRes{};
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    GetText(root, "path_in", conv.path_in);
    GetText(root, "out_dir", conv.out_dir);
    GetText(root, "outputextension", conv.outputextension);
    GetText(root, "inputformat", conv.inputformat);
    GetText(root, "outputformat", conv.outputformat);
    GetText(root, "originator", conv.originator);
    GetText(root, "REFERENCE_FRAME", conv.REFERENCE_FRAME);
    GetText(root, "PARTICIPANT_1", conv.PARTICIPANT_1);
    GetText(root, "autoname", conv.autoname);
    GetText(root, "longname", conv.longname);
    GetText(root, "autoTelescope", conv.autoTelescope);
    GetText(root, "whatSave", conv.whatSave);
    GetText(root, "interval", conv.interval);
    GetText(root, "toSeparateFile", conv.toSeparateFile);
    GetText(root, "object", conv.object);
    GetText(root, "path_res", conv.path_res);
    conv.paths = GetSeriaAndObjects(root, "paths", res);
    // Only this level knows the file name, so it is put in front of the line number and group
    // noted deeper down.
    if (res.code != 0) res.comment = path + ", " + res.comment;
    return true;
}

// On a refusal caused by exclusions, conv has already been filled, so its contents must not be
// taken as a sign of success.
bool ltaskconv(const std::string& path, TConvMea& conv) {
    TFuncRes res;
    // A task whose exclusions cannot be read is refused rather than reported with the
    // wrong measurements left in.
    return ltaskconv(path, conv, res) && res.code == 0;
}

// Every output keeps the caller's value when the file is missing or cannot be parsed, and no
// failure is signalled, so callers should set their defaults beforehand.
void lconvertmea(const std::string& path, std::string& path_in, std::string& path_out, std::string& format_in,
                 std::string& format_out, std::string& names_sat, std::string& pathHeader, int32_t& indMea,
                 std::string& AddFNCode, std::string& LogPath, std::string& ResPath) {
    if (!FileExists(path)) return;
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    if (!root) return;
    GetText(root, "path_in", path_in);
    GetText(root, "path_out", path_out);
    GetText(root, "format_in", format_in);
    GetText(root, "format_out", format_out);
    GetText(root, "names_sat", names_sat);
    GetText(root, "pathHeader", pathHeader);
    GetText(root, "indMea", indMea);
    GetText(root, "AddFNCode", AddFNCode);
    GetText(root, "LogPath", LogPath);
    GetText(root, "ResPath", ResPath);
}

void lThresConvFormats(const std::string& path, TThressConvFormats& conv) {
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return;
    TiXmlElement* root = doc.RootElement();
    // The keys sit one level below the root. All elements of this name write into the same record,
    // so for a key given more than once the last element decides.
    for (TiXmlElement* el = firstChild(root, "ConvertFormats"); el; el = nextSibling(el, "ConvertFormats")) {
        GetText(el, "pathMeasurment", conv.pathMeasurment);
        GetText(el, "pathIDNamesSat", conv.pathIDNamesSat);
        GetText(el, "pathListAddFNCode", conv.pathListAddFNCode);
        GetText(el, "AddFNCode", conv.AddFNCode);
        GetText(el, "toFormat", conv.toFormat);
        GetText(el, "OutPutDir", conv.OutPutDir);
        GetText(el, "pathLog", conv.pathLog);
        GetText(el, "pathRes", conv.pathRes);
    }
}

// Code 138 stands for a missing file and 139 for one that cannot be parsed or has no root. In both
// cases conf is untouched and the path is also put into items.
TFuncRes lConvToTable(const std::string& path, TConfConvert& conf) {
    TFuncRes res;
    if (!FileExists(path)) {
        const std::string comment = "lConvToTable=" + path;
        res = GetErrCode(138, comment);
        res.items.push_back(comment);
        return res;
    }
    TvastrelXmlDocument doc(path);
    TiXmlElement* root = doc.LoadFile() ? doc.RootElement() : nullptr;
    if (!root) {
        res = GetErrCode(139, path);
        res.items.push_back(path);
        return res;
    }
    GetText(root, "Mode", conf.Mode);
    GetText(root, "LogPath", conf.LogPath);
    GetText(root, "ResPath", conf.ResPath);
    GetText(root, "BlobTablePath", conf.BlobTablePath);
    GetText(root, "BlobBinPath", conf.BlobBinPath);
    GetText(root, "FitPath", conf.FitPath);
    GetText(root, "ConfigVastrelPath", conf.ConfigVastrelPath);
    return res;
}

// Counterpart of lConvToTable: the key names have to match those read there, so a new setting must
// be added in both places. Returns 0 when the file was written and 1 when saving failed.
int sConvToTable(const std::string& path, const TConfConvert& conf) {
    TvastrelXmlDocument doc(path);
    // The document takes ownership of every node linked into it, so the nodes made with new are
    // freed together with it and must not be deleted here.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("ConvToTableSettings");
    doc.LinkEndChild(root);
    // Holds pointers to the strings in conf instead of copies; they are used only within this
    // call. The array order is the order of the elements in the written file.
    const std::pair<const char*, const std::string*> items[] = {
        {"Mode", &conf.Mode},
        {"LogPath", &conf.LogPath},
        {"ResPath", &conf.ResPath},
        {"BlobTablePath", &conf.BlobTablePath},
        {"BlobBinPath", &conf.BlobBinPath},
        {"FitPath", &conf.FitPath},
        {"ConfigVastrelPath", &conf.ConfigVastrelPath},
    };
    for (const auto& [name, text] : items) root->LinkEndChild(setTextNode(name, *text, ""));
    // Writes to the path the document was constructed with.
    return doc.SaveFile() ? 0 : 1;
}

}  // namespace vastrelUtils
