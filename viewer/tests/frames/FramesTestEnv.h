#pragma once
// Helpers of the frame model's tests: a viewer program folder with the real pack tool
// beside the program and the profile made over it, synthetic frames, a recorder of the
// survey's events, and Debian's python3 (numpy, astropy) as the independent judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"

namespace framestest {

inline const std::string kZembra = ORVEX_BINARY_DIR "/bin/zembra";

// Names of the entries of a folder ("" for none), sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A program folder with the real pack tool, the profile over it (KezProfile) and a
// folder for series. Every test ends with an empty run folder: no work folder may stay.
class FramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_symlink(kZembra, f.Prog() + "zembra");
        KezProfile = new TKezProfile(f.Exe());
    }
    void TearDown() override {
        EXPECT_EQ(Entries(KezProfile->TempDir), std::vector<std::string>{}) << "work folders left behind";
        delete KezProfile;
        KezProfile = nullptr;
    }
    // A folder for a series, made; ends with "/".
    std::string Folder(const std::string& name) const {
        const std::string dir = f.Base() + name + "/";
        std::filesystem::create_directories(dir);
        return dir;
    }
    // A small frame with a few stars and noise.
    static orvextest::SynthFrame SmallFrame(int width = 64, int height = 48) {
        orvextest::SynthFrame s;
        s.width = width;
        s.height = height;
        s.stars = {{20.3, 15.7, 4.0e4, 1.5}, {45.0, 30.2, 9.0e4, 2.0}, {10.0, 40.0, 2.0e4, 1.2}};
        return s;
    }
    static void Write(const std::string& path, const orvextest::SynthFrame& s) {
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, s), 0) << path;
    }

    viewertest::ViewerFolders f;
};

// Every survey event as one line: the event, then its file or folder name and flag.
class EventLog {
public:
    explicit EventLog(TKezSurvey& survey) : survey_(survey) {
        for (int e = 0; e < kKezSurveyEventCount; ++e)
            survey_.Events.AddHandler(MakeSurveyHandler(&EventLog::On, this), static_cast<TKezSurveyEvent>(e));
    }
    ~EventLog() {
        for (int e = 0; e < kKezSurveyEventCount; ++e)
            survey_.Events.RemoveHandler(MakeSurveyHandler(&EventLog::On, this), static_cast<TKezSurveyEvent>(e));
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void On(const TKezSurveyEventArgs& a) {
        static const char* const names[] = {"ZonCreate", "ZonState", "ZonFree",  "FitCreate",
                                            "FitState",  "FitBase",  "FitDraw",  "FitFree"};
        std::string line = names[a.Event];
        if (a.Event == evnZonCreate || a.Event == evnZonState || a.Event == evnZonFree) {
            line += " " + std::filesystem::path(a.Zone->GetFolder()).parent_path().filename().string();
        } else {
            line += " " + (a.Fits ? ExtractFileName(a.Fits->GetFileName()) : std::string("none"));
        }
        if (a.Event == evnZonState || a.Event == evnFitState) line += a.State ? " 1" : " 0";
        lines.push_back(line);
    }
    // The lines of the events named, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> events) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            for (const char* e : events)
                if (l.rfind(std::string(e) + " ", 0) == 0) out.push_back(l);
        return out;
    }
    void Clear() { lines.clear(); }

    std::vector<std::string> lines;

private:
    TKezSurvey& survey_;
};

// Runs a python3 script text with arguments; the exit status.
inline int Python(const orvextest::TempDir& dir, const std::string& script, std::vector<std::string> args) {
    const std::string file = dir.file("judge.py");
    orvextest::WriteAll(file, script);
    args.insert(args.begin(), file);
    return orvextest::RunPython(args);
}

}  // namespace framestest
