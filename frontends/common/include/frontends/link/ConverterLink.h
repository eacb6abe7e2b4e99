#pragma once
// What the desktop front ends say to the conversion program quessel and read back from
// it: the conversion task file, the result file with the code texts of the processing
// modules, the two basic settings of a series' configuration, and a number reader that
// takes a decimal point or a decimal comma.
//
// Results are the library's TFuncRes read the way the result file holds them: `code` is
// the element "Code", `text` the element "Comment" (the code's text), `comment` the
// element "Description" (the detail, usually a path).
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/types/TypesUnit.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"

class TiXmlDocument;
class TiXmlElement;

// 0 for ""; otherwise the number with "." as decimal separator, failing that with ",";
// EConvertError when neither reads the whole text.
double StrToFloatPointOrComma(const std::string& text);

// The text of a result code of the processing modules; "UnknowError" for any other.
std::string ResultCodeText(int32_t code);

// code, its text, and the description; without one the text doubles as description,
// except for code -1, whose description is left as it was.
void SetFuncRes(TFuncRes& res, int32_t code, const std::string& description = std::string());

// A result record as the desktop programs start one: code 0 and both texts empty.
TFuncRes EmptyFuncRes();

// The desktop programs' settings record: the library's, with the basic settings'
// Telescope and Observatory empty until a configuration gives them.
TPorogs DesktopPorogs();

// Writes the conversion task: the root "quessels", the task's values in their fixed
// order, and one "seria" per object list path (filter and telescope of the series'
// first track, and the indices of the points not kept as "excludes"). A task that
// cannot be written throws std::runtime_error; the old file is then left as it was.
void WriteConvertTask(const std::string& taskPath, const std::string& inputformat, const std::string& outputformat,
                      const std::string& originator, const std::string& path_in, const std::string& out_dir,
                      const std::string& outputextension, const std::string& REFERENCE_FRAME,
                      const std::string& PARTICIPANT_1, const std::string& path_res, const std::string& whatSave,
                      const std::string& toSeparateFile, bool autoname, bool longname, bool autoTelescope,
                      int32_t object, int32_t interval, const std::vector<std::string>& listPaths,
                      const TSurveyTrackOrvex& series);

// "object;point;point; " for each track of the series that has points not kept.
std::string ExclusionText(const TSeriaTrackOrvex& series);

// Element builders: a child element holding one text node.
void AddTextElement(TiXmlDocument& document, TiXmlElement* parent, const std::string& name, const std::string& text);
void AddIntElement(TiXmlDocument& document, TiXmlElement* parent, const std::string& name, int32_t value);
void AddBoolElement(TiXmlDocument& document, TiXmlElement* parent, const std::string& name, bool flag);

// Every "Result" of a result file in file order. A missing file gives the one result
// code 2 with the path; a file that does not parse, holds no "Result" or a "Code" that is
// not a whole number gives the one result code 3.
void ReadResultList(const std::string& resultPath, std::vector<TFuncRes>& list);
// The last result of the file, as ReadResultList reads it.
void ReadResultFile(const std::string& resultPath, TFuncRes& res);

// Fills the still empty basic-settings Telescope and Observatory of `settings` from the
// first "Telescope" and "Observatory" elements under a "basicSettings" element of a
// configuration file. res: code 0, or 6 with the path when the file cannot be read.
void ReadConfBasics(TFuncRes& res, const std::string& configPath, TPorogs& settings);
