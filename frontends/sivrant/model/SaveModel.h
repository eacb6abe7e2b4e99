#pragma once
// Saving what the plot window shows (one object, one series or the whole survey) through
// the conversion program quessel: the conversion task "thresh.xml" in the program folder
// with the removed points of each series, the run, and the result "thresh.result.xml".
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/types/TypesUnit.h"
#include "vastrel/core/FuncRes.h"

inline constexpr const char* kTaskFileName = "thresh.xml";
inline constexpr const char* kResultFileName = "thresh.result.xml";
inline constexpr const char* kConverterName = "quessel";

// The result when there is nothing to save (an empty survey, no such series, a series
// without tracks): no task is written.
inline constexpr int32_t kNothingToSave = -1;

// Writes the task, runs quessel from the program folder and waits, and returns the last
// result of its result file (code 2 when it wrote none). A result left by an earlier save
// is removed first, so it never passes for this one. A task that cannot be written
// throws std::runtime_error.
TFuncRes SaveThroughConverter(const TSurveyTrackOrvex& survey, int32_t seriesIndex, int32_t objectIndex,
                              int32_t groupLength, bool autoNames, bool longNames, bool autoTelescope,
                              const std::string& programFolder, const std::string& whatSave,
                              const std::string& split, const std::string& format, const std::string& outFolder,
                              const std::string& telescope);

// The lines a save adds to the log: "saved:" and each file of the description, or for a
// failure its code and text, then the pieces of its description.
std::vector<std::string> SaveLogLines(const TFuncRes& res);
// The message a save shows.
std::string SaveMessage(const TFuncRes& res);
