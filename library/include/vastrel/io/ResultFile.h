#pragma once
// Result files: how a program tells its caller the outcome of its task. A path ending
// exactly in ".xml" or ".result" gets an XML "ResultsList" (replaced whole on every
// write); any other path gets appended text lines "<stamp> Code=<code>//<text>//<comment>".
#include <string>
#include <vector>

#include "vastrel/core/FuncRes.h"

namespace vastrelUtils {

// One result, written only when the folder of the path exists (a bare file name is in
// the current folder).
void SaveLogCode(const std::string& path, const TFuncRes& result);
// All results, with no folder test.
void SaveLogCode(const std::string& path, const std::vector<TFuncRes>& results);
// One result made of exactly these values (no code-table lookup), as the first form.
void SaveLogCode(const std::string& path, int code, const std::string& text, const std::string& comment);

// XML form; 0 when the file was saved, 1 otherwise.
int sResXML(const std::string& path, const TFuncRes& result);
int sResXML(const std::string& path, const std::vector<TFuncRes>& results);
// Text form, appended.
void sResTXT(const std::string& path, const TFuncRes& result);
void sResTXT(const std::string& path, const std::vector<TFuncRes>& results);

// Whether the last write of results to the path in this process failed (a full disk,
// no rights): an old result file left there is not this run's.
bool ResultFileFailed(const std::string& path);
// Every path whose last write of results in this process failed, sorted.
std::vector<std::string> FailedResultFiles();

// Reads an XML result file into one result (the last "Result" decides): code -1 for a
// missing file, 5 for one that does not parse.
TFuncRes lResXML(const std::string& path);
// Every "Result" of an XML result file: one result of code -1 for a missing file, of
// code 7 for one that does not parse; empty without a "ResultsList".
std::vector<TFuncRes> lArrResXML(const std::string& path);

// Writes the result of the code (its table text; an empty comment takes the text) to
// each of the three paths in order, passing over empty paths and missing folders.
void vastrelExceptionsAct(int code, const std::string& comment, const std::string& path1, const std::string& path2,
                          const std::string& path3);

// Writes the result into an existing result file, and an XML copy "LOG_<name of
// firstPath>.xml" into the result file's folder and into firstPath's folder.
void SaveExceptLogCode(const std::string& firstPath, const std::string& resultPath, const TFuncRes& result);

}  // namespace vastrelUtils
