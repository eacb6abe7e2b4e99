/*
 * Stores result records as XML or as plain text lines, and reads the XML form back. SaveLogCode
 * picks the form from the file extension: XML output replaces what the file held, text output is
 * appended. Both writers note per path how the last write ended in a mutex-guarded set, which
 * callers can query because SaveLogCode itself returns nothing. The two exception helpers send one
 * result to several files through SaveLogCode.
 */
#include "vastrel/io/ResultFile.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "vastrel/time/Dates.h"
#include "vastrel/files/Paths.h"
#include "vastrel/io/XmlDocument.h"

namespace vastrelUtils {
namespace {

bool isXmlForm(const std::string& path) {
    const std::string ext = GetFileExt(path);
    return ext == ".xml" || ext == ".result";
}

// Folder of a path; a bare file name lies in the current folder.
std::string folderOf(const std::string& path) {
    if (path.empty()) return std::string();
    if (path.find_first_of("/\\") == std::string::npos) return ".";
    return ExtractPath(path);
}

// A line break inside a text would start a line that readers take for a further result.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Code 5 with text "a" and comment "b", line break, "c" gives the stamp followed by " Code=5//a//b
// c".
std::string textLine(const std::string& stamp, const TFuncRes& r) {
    return stamp + " Code=" + std::to_string(r.code) + "//" + oneLine(r.text) + "//" + oneLine(r.comment) + "\n";
}

// The caller must link the returned element into a document, which then owns and frees it.
TiXmlElement* resultElement(const TFuncRes& r) {
    auto* el = new TiXmlElement("Result");
    el->LinkEndChild(setTextNode("Code", static_cast<int>(r.code), ""));
    el->LinkEndChild(setTextNode("Comment", r.text, ""));
    el->LinkEndChild(setTextNode("Description", r.comment, ""));
    el->LinkEndChild(setTextNode("Date", NowToDateTime(" "), ""));
    return el;
}

// Guards failedPaths, which is shared by the whole process. Paths are compared as plain strings,
// so two spellings of one file are tracked apart.
std::mutex failedLock;
std::set<std::string> failedPaths;

// Remembers how the last write to the path ended.
bool noteWrite(const std::string& path, bool written) {
    std::lock_guard<std::mutex> guard(failedLock);
    if (written)
        failedPaths.erase(path);
    else
        failedPaths.insert(path);
    // The flag is passed through so that saveXml can note the outcome and test it in one
    // expression.
    return written;
}

// Returns 0 when the file was saved and 1 when it was not. The document is built anew from the
// given results, so earlier ones in the file are not kept.
int saveXml(const std::string& path, const std::vector<TFuncRes>& results) {
    TvastrelXmlDocument doc(path);
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("ResultsList");
    doc.LinkEndChild(root);
    for (const TFuncRes& r : results) root->LinkEndChild(resultElement(r));
    return noteWrite(path, doc.SaveFile()) ? 0 : 1;
}

// A text field that is present but empty is read as empty, so what was written
// comes back whole; a missing one leaves the field as it was.
void readField(TiXmlElement* result, const char* name, std::string& field) {
    TiXmlElement* el = result->FirstChildElement(name);
    if (!el) return;
    // GetText does nothing for an element without a child node, so the old value has to be cleared
    // here.
    if (!el->FirstChild()) {
        field.clear();
        return;
    }
    GetText(result, name, field);
}

// "Comment" holds the code's text and "Description" the comment, as the writers put them.
void readResult(TiXmlElement* result, TFuncRes& r) {
    // Starting from the current code keeps it when the "Code" element is missing or empty.
    int code = r.code;
    GetText(result, "Code", code);
    r.code = code;
    readField(result, "Comment", r.text);
    readField(result, "Description", r.comment);
}

}  // namespace

// False also covers a path that was never written, so it does not prove that the file exists.
bool ResultFileFailed(const std::string& path) {
    std::lock_guard<std::mutex> guard(failedLock);
    return failedPaths.count(path) != 0;
}

std::vector<std::string> FailedResultFiles() {
    std::lock_guard<std::mutex> guard(failedLock);
    return {failedPaths.begin(), failedPaths.end()};
}

void SaveLogCode(const std::string& path, const TFuncRes& result) {
    if (path.empty()) return;
    // A missing folder ends the call before a write is tried, so the failed set stays as it was.
    if (!DirectoryExists(folderOf(path))) return;
    if (isXmlForm(path))
        sResXML(path, result);
    else
        sResTXT(path, result);
}

void SaveLogCode(const std::string& path, const std::vector<TFuncRes>& results) {
    if (isXmlForm(path))
        sResXML(path, results);
    else
        sResTXT(path, results);
}

void SaveLogCode(const std::string& path, int code, const std::string& text, const std::string& comment) {
    TFuncRes r;
    r.code = code;
    r.text = text;
    r.comment = comment;
    SaveLogCode(path, r);
}

int sResXML(const std::string& path, const TFuncRes& result) { return saveXml(path, {result}); }

int sResXML(const std::string& path, const std::vector<TFuncRes>& results) { return saveXml(path, results); }

void sResTXT(const std::string& path, const TFuncRes& result) { sResTXT(path, std::vector<TFuncRes>{result}); }

void sResTXT(const std::string& path, const std::vector<TFuncRes>& results) {
    // Besides appending, the "e" flag closes the file on exec, so programs started meanwhile do
    // not inherit it.
    FILE* fp = std::fopen(path.c_str(), "ae");
    if (!fp) {
        noteWrite(path, false);
        return;
    }
    const std::string stamp = NowToDateTime(" ");
    bool ok = true;
    for (const TFuncRes& r : results) {
        const std::string line = textLine(stamp, r);
        // Flushing per line gets finished lines out even if the program dies midway. One failure
        // marks the whole call as failed, but the remaining lines are still tried.
        if (std::fwrite(line.data(), 1, line.size(), fp) != line.size() || std::fflush(fp) != 0) ok = false;
    }
    // Closing can report a write error too, so it counts towards the outcome.
    if (std::fclose(fp) != 0) ok = false;
    noteWrite(path, ok);
}

// Folds the "Result" elements into one record, so later ones win: codes 0 and then 5 give 5. A
// field missing from a later element keeps the earlier value. Load errors come back as a record
// too, code -1 for a missing file and 5 for one that does not load.
TFuncRes lResXML(const std::string& path) {
    TFuncRes res;
    if (!FileExists(path)) return GetErrCode(-1, path);
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return GetErrCode(5, path);
    TiXmlElement* root = doc.FirstChildElement();
    if (!root) return res;
    for (TiXmlElement* r = root->FirstChildElement("Result"); r; r = r->NextSiblingElement("Result"))
        readResult(r, res);
    res.items.clear();
    return res;
}

// Here the root must be named "ResultsList"; any other root gives an empty list. A load error is
// returned as a single record, with code 7 where lResXML uses 5.
std::vector<TFuncRes> lArrResXML(const std::string& path) {
    if (!FileExists(path)) return {GetErrCode(-1, path)};
    TvastrelXmlDocument doc(path);
    if (!doc.LoadFile()) return {GetErrCode(7, path)};
    std::vector<TFuncRes> list;
    TiXmlElement* root = doc.FirstChildElement("ResultsList");
    if (!root) return list;
    for (TiXmlElement* r = root->FirstChildElement("Result"); r; r = r->NextSiblingElement("Result")) {
        TFuncRes res;
        readResult(r, res);
        list.push_back(std::move(res));
    }
    return list;
}

void vastrelExceptionsAct(int code, const std::string& comment, const std::string& path1, const std::string& path2,
                          const std::string& path3) {
    // SaveLogCode ignores an empty path, so callers can leave unused ones empty.
    const TFuncRes r = GetErrCode(code, comment);
    SaveLogCode(path1, r);
    SaveLogCode(path2, r);
    SaveLogCode(path3, r);
}

void SaveExceptLogCode(const std::string& firstPath, const std::string& resultPath, const TFuncRes& result) {
    // The result file itself is written only if it already exists; the LOG_ files below do not
    // need that.
    if (!resultPath.empty() && FileExists(resultPath)) SaveLogCode(resultPath, result);
    // For "/d/a.fit" the name is "LOG_a.xml", and its extension makes SaveLogCode choose the XML
    // form. If both folders are the same, the second save just replaces the first with the same
    // result.
    const std::string name = ChangeFileExt("LOG_" + ExtractFileName(firstPath, Slash), ".xml");
    const std::string resultDir = folderOf(resultPath);
    if (DirectoryExists(resultDir)) SaveLogCode(resultDir + "/" + name, result);
    SaveLogCode(folderOf(firstPath) + "/" + name, result);
}

}  // namespace vastrelUtils
