/*
 * Hands the chosen series to an external converter and turns its outcome into text.
 * SaveThroughConverter picks the series, writes the task, runs the program and reads the outcome
 * back from a result file in the program folder. SaveLogLines and SaveMessage work on the returned
 * TFuncRes alone, where code 0 means saved and any other code is reported as a failure.
 */
#include "SaveModel.h"

#include "frontends/link/ConverterLink.h"
#include "frontends/runner/ProgramRunner.h"
#include "vastrel/files/Paths.h"

namespace {

TFuncRes NothingToSave() {
    TFuncRes res;
    res.code = kNothingToSave;
    res.text = "nothing to save";
    res.comment = "nothing to save";
    return res;
}

}  // namespace

TFuncRes SaveThroughConverter(const TSurveyTrackOrvex& survey, int32_t seriesIndex, int32_t objectIndex,
                              int32_t groupLength, bool autoNames, bool longNames, bool autoTelescope,
                              const std::string& programFolder, const std::string& whatSave,
                              const std::string& split, const std::string& format, const std::string& outFolder,
                              const std::string& telescope) {
    const std::string taskPath = programFolder + "/" + kTaskFileName;
    const std::string resultPath = programFolder + "/" + kResultFileName;

    TSurveyTrackOrvex included;
    if (whatSave == "survey") {
        included = survey;
    } else if (seriesIndex >= 0 && static_cast<size_t>(seriesIndex) < survey.size()) {
        // An index out of range adds nothing, so the empty check below ends the save before the
        // task is written or the old result deleted.
        included.push_back(survey[seriesIndex]);
    }
    // The observatory comes from the first track of the first series.
    if (included.empty() || included.front().Tracks.empty()) return NothingToSave();
    std::vector<std::string> paths;
    // One path per included series, in the same order, so an index means the same series in both
    // lists.
    for (const auto& s : included) paths.push_back(s.Path);

    WriteConvertTask(taskPath, "orvex", format, included.front().Tracks.front().Observatory, "", outFolder, format,
                     "ICRF", telescope, resultPath, whatSave, split, autoNames, longNames, autoTelescope, objectIndex,
                     groupLength, paths, included);
    vastrelUtils::deletefile(resultPath);
    RunProgram({taskPath}, programFolder + "/" + kConverterName, "", true, "", "");
    TFuncRes res;
    ReadResultFile(resultPath, res);
    return res;
}

std::vector<std::string> SaveLogLines(const TFuncRes& res) {
    std::vector<std::string> lines;
    lines.push_back(res.code == 0 ? "saved:" : "not saved: code=" + std::to_string(res.code) + " " + res.text);
    Tmy1ArrayStr pieces;
    SplitBySeparator(res.comment, ";", pieces);
    // An empty piece, such as one between two separators in "a;;b", would put a blank line in the
    // log.
    for (const auto& p : pieces)
        if (!p.empty()) lines.push_back(p);
    return lines;
}

std::string SaveMessage(const TFuncRes& res) {
    if (res.code == 0) return "saved: " + res.comment;
    return "not saved: code=" + std::to_string(res.code) + " " + res.text + ": " + res.comment;
}
