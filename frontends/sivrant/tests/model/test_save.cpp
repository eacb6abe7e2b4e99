// Saving through the built quessel (a link in the test's program folder): the task the
// window writes, read back by quessel's own task reader; the reports without the removed
// measurements; the result read back, and failures that must not pass for a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "SaveModel.h"
#include "SivrantSurvey.h"
#include "SurveyLoader.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/formats/Mea.h"

namespace fs = std::filesystem;
using sivranttest::Survey;

namespace {

// The survey with the satellite series first.
TSurveyTrackOrvex Loaded(const Survey& s) {
    TSurveyTrackOrvex survey = LoadSurvey(s.survey);
    // The tests address the satellite series as survey[0], so the order LoadSurvey returns must
    // not matter. The comparison is true just for n1 against another series, and the stable sort
    // leaves the rest as loaded.
    std::stable_sort(survey.begin(), survey.end(),
                     [&](const auto& a, const auto& b) { return a.Path == s.n1List && b.Path != s.n1List; });
    return survey;
}

TConvMea TaskOf(const Survey& s) {
    TConvMea task;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; if
    // the read fails, the test goes on with what task holds.
    EXPECT_TRUE(vastrelUtils::ltaskconv(s.program + "/" + kTaskFileName, task));
    return task;
}

// The arguments of one save with their defaults; a test changes the fields it is about. series and
// object count from 0.
struct Save {
    int32_t series = 0, object = 0, group = 60;
    bool longNames = true, autoTelescope = false;
    std::string what = "object", split = "allobjects", format = "tdm.xml", telescope = "Telescope";
};

TFuncRes SaveWith(const Survey& s, const TSurveyTrackOrvex& survey, const Save& v) {
    return SaveThroughConverter(survey, v.series, v.object, v.group, true, v.longNames, v.autoTelescope, s.program,
                                v.what, v.split, v.format, s.output, v.telescope);
}

// Seconds after 20:00 of every measurement of a MEA report, by designation.
std::vector<std::pair<std::string, std::vector<long>>> MeaTimes(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<long>>> out;
    for (const auto& t : vastrelUtils::plMEATrack(path, "")) {
        // Rounded to whole seconds, since the day fractions in the report carry rounding errors
        // and the tests compare for equality.
        std::vector<long> seconds;
        for (const auto& b : t.Blobs)
            seconds.push_back(std::lround((b.date + b.time - sivranttest::kMjd) * 86400.0 - sivranttest::kStartSeconds));
        out.emplace_back(t.Header.ObjectName, seconds);
    }
    return out;
}

TEST(SaveTask, WhatTheTaskCarries) {
    Survey s;
    TSurveyTrackOrvex survey = Loaded(s);
    ASSERT_EQ(survey.size(), 2u);
    survey[0].Tracks[0].Points[1].Kept = 0;
    survey[0].Tracks[0].Points[3].Kept = 0;
    survey[0].Tracks[2].Points[0].Kept = 0;

    // "object" on object row 3 of the second series row.
    Save v;
    // The second row is n2, while the points removed above are all in the first, so the one path
    // of this task has no excludes.
    v.series = 1;
    v.object = 2;
    v.telescope = "T9";
    v.autoTelescope = true;
    SaveWith(s, survey, v);
    TConvMea task = TaskOf(s);
    EXPECT_EQ(task.inputformat, "orvex");
    EXPECT_EQ(task.outputformat, "tdm.xml");
    EXPECT_EQ(task.outputextension, "tdm.xml");
    EXPECT_EQ(task.whatSave, "object");
    EXPECT_EQ(task.object, 2);
    EXPECT_EQ(task.REFERENCE_FRAME, "ICRF");
    EXPECT_EQ(task.PARTICIPANT_1, "T9");
    EXPECT_EQ(task.path_in, "");
    EXPECT_EQ(task.out_dir, s.output);
    EXPECT_EQ(task.path_res, s.program + "/" + kResultFileName);
    EXPECT_TRUE(task.autoname);
    EXPECT_TRUE(task.longname);
    EXPECT_TRUE(task.autoTelescope);
    EXPECT_EQ(task.toSeparateFile, "allobjects");
    EXPECT_EQ(task.interval, 60);
    ASSERT_EQ(task.paths.size(), 1u);
    EXPECT_EQ(task.paths[0].path, s.n2List);
    EXPECT_EQ(task.paths[0].filtr, "filtr");
    EXPECT_EQ(task.paths[0].telescope, "telescope") << "an empty telescope reads as quessel's default";
    EXPECT_TRUE(task.paths[0].excludes.empty());
    EXPECT_EQ(task.originator, "observatory") << "an empty observatory reads as quessel's default";

    // "survey" names every series whatever series is selected, with its removed points.
    v = Save();
    v.what = "survey";
    // The selected row plays no part here: both series are named, and the originator comes from
    // the first one.
    v.series = 1;
    v.split = "eachgroup";
    v.group = 45;
    v.format = "mea";
    v.longNames = false;
    SaveWith(s, survey, v);
    task = TaskOf(s);
    EXPECT_EQ(task.whatSave, "survey");
    EXPECT_EQ(task.toSeparateFile, "eachgroup");
    EXPECT_EQ(task.interval, 45);
    EXPECT_FALSE(task.longname);
    EXPECT_FALSE(task.autoTelescope);
    EXPECT_EQ(task.outputformat, "mea");
    EXPECT_EQ(task.outputextension, "mea");
    EXPECT_EQ(task.originator, "Obs-conf") << "the first track of the first series";
    ASSERT_EQ(task.paths.size(), 2u);
    EXPECT_EQ(task.paths[0].path, s.n1List);
    EXPECT_EQ(task.paths[0].filtr, "V");
    EXPECT_EQ(task.paths[0].telescope, "Test-250");
    ASSERT_EQ(task.paths[0].excludes.size(), 2u);
    // Each entry starts with the track's index, followed by the indexes of its removed points: {0,
    // 1, 3} is track 0 without points 1 and 3, {2, 0} is track 2 without point 0. Track 1 lost
    // nothing and has no entry.
    EXPECT_EQ(task.paths[0].excludes[0].items, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(task.paths[0].excludes[1].items, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(task.paths[1].path, s.n2List);
    EXPECT_TRUE(task.paths[1].excludes.empty());
}

TEST(SaveRun, ReportsLeaveTheRemovedMeasurementsOut) {
    Survey s;
    TSurveyTrackOrvex survey = Loaded(s);
    survey[0].Tracks[0].Points[1].Kept = 0;
    survey[0].Tracks[0].Points[2].Kept = 0;
    Save v;
    v.what = "survey";
    v.split = "eachseria";
    v.format = "mea";
    v.longNames = false;
    const TFuncRes res = SaveWith(s, survey, v);
    ASSERT_EQ(res.code, 0) << res.text << ": " << res.comment;
    // Each path in the comment ends with a semicolon, the last one too. SaveLogLines must split
    // there without adding an empty line at the end, while SaveMessage repeats the text as it is.
    EXPECT_EQ(res.comment, s.output + "/n1.mea;" + s.output + "/n2.mea;");
    EXPECT_EQ(SaveLogLines(res), (std::vector<std::string>{"saved:", s.output + "/n1.mea", s.output + "/n2.mea"}));
    EXPECT_EQ(SaveMessage(res), "saved: " + res.comment);

    using Times = std::vector<std::pair<std::string, std::vector<long>>>;
    EXPECT_EQ(MeaTimes(s.output + "/n1.mea"),
              (Times{{"25544", {0, 1728, 2160}}, {"99000", {100, 200, 300}}, {"43013", {50, 150}}}));
    EXPECT_EQ(MeaTimes(s.output + "/n2.mea"), (Times{{"AST-1", {0, 600, 1200, 1800}}}));

    // "object" reports the one track (the third of the selected series).
    v.what = "object";
    // This save writes n1.mea again, so a report left over from the first save would still show
    // three tracks below.
    v.object = 2;
    const TFuncRes one = SaveWith(s, survey, v);
    ASSERT_EQ(one.code, 0) << one.comment;
    EXPECT_EQ(MeaTimes(s.output + "/n1.mea"), (Times{{"43013", {50, 150}}}));
}

TEST(SaveRun, FailuresAreNoSaves) {
    Survey s;
    const TSurveyTrackOrvex survey = Loaded(s);
    Save v;
    v.what = "seria";
    // A good save comes first so that a result file lies in the program folder; the check without
    // quessel proves something only with such a leftover in place.
    ASSERT_EQ(SaveWith(s, survey, v).code, 0);
    ASSERT_TRUE(fs::exists(s.program + "/" + kResultFileName));

    // quessel's own error: an object the series does not have.
    v.what = "object";
    // An object out of range is not treated as nothing to save: quessel runs, and its code and
    // text come back.
    v.object = 7;
    const TFuncRes bad = SaveWith(s, survey, v);
    EXPECT_NE(bad.code, 0);
    const auto lines = SaveLogLines(bad);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "not saved: code=" + std::to_string(bad.code) + " " + bad.text);
    EXPECT_EQ(SaveMessage(bad).rfind("not saved: code=", 0), 0u);

    // Without quessel the result of the save before must not be read as this one's.
    fs::remove(s.program + "/quessel");
    // Back to an object that exists, so that the failure comes from the missing program and not
    // from the index.
    v.object = 0;
    const TFuncRes missing = SaveWith(s, survey, v);
    // An old result has to be gone before the result is read; otherwise this call would return the
    // outcome of an earlier run instead of 2.
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.text, "No result file");
    EXPECT_EQ(missing.comment, s.program + "/" + kResultFileName);
    EXPECT_EQ(SaveLogLines(missing),
              (std::vector<std::string>{"not saved: code=2 No result file", s.program + "/" + kResultFileName}));
    EXPECT_EQ(SaveMessage(missing), "not saved: code=2 No result file: " + s.program + "/" + kResultFileName);
}

TEST(SaveRun, NothingToSaveWritesNoTask) {
    Survey s;
    const TSurveyTrackOrvex survey = Loaded(s);
    struct Case {
        const char* what;
        TSurveyTrackOrvex survey;
        int32_t series;
        std::string whatSave;
    };
    TSurveyTrackOrvex emptySeries = survey;
    emptySeries[0].Tracks.clear();
    // The last case selects a series that has tracks and is still refused: for "survey" a first
    // series without tracks is enough.
    const std::vector<Case> cases = {
        {"an empty survey", {}, 0, "survey"},
        {"no such series", survey, 5, "seria"},
        {"no series selected", survey, -1, "object"},
        {"a series without tracks", emptySeries, 0, "seria"},
        {"a survey whose first series has no tracks", emptySeries, 1, "survey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Save v;
        v.series = c.series;
        v.what = c.whatSave;
        const TFuncRes res = SaveWith(s, c.survey, v);
        EXPECT_EQ(res.code, kNothingToSave);
        // The phrase appears twice because the result's text and its comment both hold it.
        EXPECT_EQ(SaveMessage(res), "not saved: code=-1 nothing to save: nothing to save");
        // The cases share one program folder, so a task written by one would also fail those after
        // it.
        EXPECT_FALSE(fs::exists(s.program + "/" + kTaskFileName));
    }
    // A program folder that is gone: the task cannot be written.
    Survey gone;
    fs::remove_all(gone.program);
    // A task that cannot be written is reported by an exception and not by a code in TFuncRes, so
    // a caller has to handle both.
    EXPECT_THROW(SaveWith(gone, Loaded(gone), Save()), std::runtime_error);
}

}  // namespace
