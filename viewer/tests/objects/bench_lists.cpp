// Object lists at the sizes of a long night: opening a list of 100,000 marks (2,000
// objects of 50 marks) over 20 STEP frames, and what drawing 5,000 objects adds to the
// redraw of a 4096 x 4096 frame (ListsOn against ListsOff).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SeriesFrames.h"
#include "TempDir.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "vastrel/formats/ObjectList.h"

namespace {

void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench-lists";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// The viewer's folders in a temporary one: settings, run folder and program folder.
struct Folders {
    Folders() {
        // The next night's folder must not be made inside this one, which goes first.
        if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
        for (const char* sub : {"cfg", "tmp", "prog/orvex"}) std::filesystem::create_directories(dir.file(sub));
        ::setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        ::unsetenv("TEMP");
        ::unsetenv("TMP");
    }
    ~Folders() {
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    std::string Base() const { return dir.str() + "/"; }
    std::string Exe() const { return Base() + "prog/peerlux"; }
    std::string oldTmp;
    orvextest::TempDir dir;
};

// A profile, a survey and a hub over a series of STEP frames with plate and time.
struct Night {
    Night(int frames, int width, int height) {
        EnsureGuiApp();
        KezProfile = new TKezProfile(folders.Exe());
        KezSurvey = &survey;
        hub = std::make_unique<TKezObjects>();
        dir = folders.Base() + "night/";
        std::filesystem::create_directories(dir + "vastrel/data");
        for (int i = 0; i < frames; ++i) {
            viewertest::FrameSpec s = viewertest::At(i * 60, width, height);
            s.stars = {};
            s.withPlate = true;
            s.plate = orvextest::QvtPlate(150, 30, 2.0, 0, width, height);
            char name[32];
            std::snprintf(name, sizeof name, "step%03d.fits", i + 1);
            fits.push_back(survey.AddFits(viewertest::WriteFrame(dir, name, s)));
        }
    }
    ~Night() {
        hub.reset();
        KezSurvey = nullptr;
        survey.CloseAll();
        delete KezProfile;
        KezProfile = nullptr;
    }
    // A track of marks at the frames' times, from (x, y) on by (dx, dy) a frame.
    TrackVtorichka Track(int n, double x, double y, double dx, double dy, int marks) const {
        TrackVtorichka t;
        t.Header.N = n;
        t.Header.ObjectName = "K" + std::to_string(n);
        for (int k = 0; k < marks; ++k) {
            TRecLabelPervichka_File b;
            b.date = 60436;
            b.time = (77400 + 60.0 * (k % static_cast<int>(fits.size()))) / 86400.0;
            fits[0]->XYToRaDe(x + k * dx, y + k * dy, b.RA, b.DE);
            b.m = 17;
            t.Blobs.push_back(b);
        }
        return t;
    }

    Folders folders;
    TKezSurvey survey;
    std::unique_ptr<TKezObjects> hub;
    std::string dir;
    std::vector<TKezFits*> fits;
};

void OpenList(benchmark::State& state) {
    Night night(20, 512, 512);
    std::vector<TrackVtorichka> tracks;
    for (int n = 1; n <= 2000; ++n) tracks.push_back(night.Track(n, 20 + n % 470, 20 + n / 5, 0.2, 0.1, 50));
    const std::string path = night.dir + TKezObjects::AsteroidQvtFile;
    vastrelUtils::sListTrack(path, "", "", tracks, night.dir + "step001.fits", false, true, vastrelUtils::getHeadTrack());
    night.fits[0]->SetActive(true);
    for (auto _ : state) {
        night.hub->AsteroidQvt->Open(path);
        if (night.hub->AsteroidQvt->State != lsOpen) state.SkipWithError("the list did not open");
    }
    state.counters["marks"] = 100000;
}
BENCHMARK(OpenList)->Unit(benchmark::kMillisecond)->Iterations(3);

void Redraw(benchmark::State& state, bool lists) {
    Night night(1, 4096, 4096);
    std::vector<TrackVtorichka> tracks;
    for (int n = 1; n <= 5000; ++n) tracks.push_back(night.Track(n, 40 + (n * 53) % 4000, 40 + (n * 97) % 4000, 0, 0, 1));
    vastrelUtils::sListTrack(night.dir + TKezObjects::AsteroidMpcFile, "", "", tracks, night.dir + "step001.fits", false,
                             true, vastrelUtils::getHeadMPC());
    TKezFits* fits = night.fits[0];
    fits->SetSceneRect(0, 0, 4096, 4096);
    fits->SetActive(true);
    night.hub->SetDrawEnable(lists);
    bool flip = false;
    for (auto _ : state) {
        // A tone change redraws the whole picture, and the objects over it.
        flip = !flip;
        fits->SetTone(flip ? 0.01 : 0, 1, 1);
        fits->Redraw();
    }
}
void ListsOff(benchmark::State& state) { Redraw(state, false); }
void ListsOn(benchmark::State& state) { Redraw(state, true); }
BENCHMARK(ListsOff)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ListsOn)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
