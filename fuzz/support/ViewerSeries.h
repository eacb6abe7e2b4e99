#pragma once
// What the viewer's list targets read into, made once per process: a profile whose run
// folder (where the lists keep their databases) lies in the target's work folder, a
// series of one STEP frame with a plate and an observation time, in view, and the hub of
// the object lists following it, as the viewer has them when a series is open. The lists
// report their failures to the hub; a failure that is not a refusal of the file (a
// std::runtime_error) is a finding, and so is any exception out of a drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "FuzzInput.h"
#include "SyntheticFrame.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"

namespace orvexfuzz {

class ViewerSeries {
public:
    // The frame's size and its observation time, for the seeds: 2024-05-06 21:30:00 UTC
    // (MJD 60436.895833), plate centre RA 150, Dec 30, 2 arc seconds per pixel.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    // Pages of the shared page cache.
    static constexpr int kPages = 2000;

    static ViewerSeries& Get() {
        static ViewerSeries* series = new ViewerSeries;  // lives to the end of the process
        return *series;
    }

    TKezObjects& Hub() { return *hub_; }
    TKezFits* Frame() const { return frame_; }

    // Draws the list over the frame in view, as the frame's own drawing does.
    void Draw(TKezObjectList* list) {
        image_.fill(Qt::white);
        QPainter canvas(&image_);
        canvas.setPen(Qt::black);
        canvas.setBrush(Qt::white);
        list->Draw(frame_, canvas, frame_->GetViewState());
    }

private:
    ViewerSeries() {
        namespace fs = std::filesystem;
        // SQLite (built without lookaside) takes every page of every connection from malloc,
        // and each input opens new connections: pages from one buffer for the process
        // spare the sanitizer's allocator most of that work.
        int header = 0;
        sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
        static std::vector<char> pages(static_cast<size_t>(4096 + header) * kPages);
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, pages.data(), 4096 + header, kPages);
        const std::string base = WorkFolder() + "/viewer/";
        for (const char* d : {"cfg", "tmp", "run", "prog/orvex", "series"}) fs::create_directories(base + d);
        fs::permissions(base + "run", fs::perms::owner_all);
        ::setenv("XDG_CONFIG_HOME", (base + "cfg").c_str(), 1);
        ::setenv("TMPDIR", (base + "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (base + "run").c_str(), 1);
        ::unsetenv("TEMP");
        ::unsetenv("TMP");
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Legends need fonts, which need the GUI application.
        static int argc = 1;
        static char name[] = "orvexfuzz";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
        KezProfile = new TKezProfile(base + "prog/peerlux");
        // Each commit of a list's database makes, syncs and deletes a journal file, which
        // took most of an input's time. With the journal in memory and no syncs on every
        // connection the lists read and write the same; only a power cut would differ.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&FastJournal));

        orvextest::SynthFrame f;
        f.width = kWidth;
        f.height = kHeight;
        f.stars = {{20.3, 15.7, 4.0e4, 1.5}};
        f.SetKey("DATE-OBS", "2024-05-06T21:30:00.000");
        f.SetKey("EXPTIME", 0.0);
        f.withPlate = true;
        f.plate = orvextest::QvtPlate(150, 30, 2.0, 0, kWidth, kHeight);
        const std::string path = base + "series/step001.fits";
        if (orvextest::WriteSyntheticFrame(path, f) != 0) Fail("cannot write the frame " + path);

        KezSurvey = new TKezSurvey;
        frame_ = KezSurvey->AddFits(path);
        hub_ = new TKezObjects;
        KezObjects = hub_;
        if (!hub_->EngineReady()) Fail("no database engine: " + hub_->EngineError());
        for (int e = evnAsteroidQvtOpen; e < kKezObjectsEventCount; ++e)
            hub_->Events.AddHandler(MakeObjectsHandler(&ViewerSeries::OnList, this), static_cast<TKezObjectsEvent>(e));
        frame_->SetSceneRect(0, 0, kWidth, kHeight);
        // The series becomes active with the frame in view (the lists look for their
        // files in the series' folder, find none and stay closed).
        frame_->SetActive(true);
        if (!frame_->HasEquSys() || !frame_->ObsTimeValid()) Fail("the frame has no plate or no time");
        image_ = QImage(kWidth, kHeight, QImage::Format_RGB32);
    }

    static int FastJournal(sqlite3* db, char**, const sqlite3_api_routines*) {
        return sqlite3_exec(db, "pragma journal_mode = memory; pragma synchronous = off; pragma locking_mode = exclusive", nullptr, nullptr, nullptr);
    }

    void OnList(const TKezObjectsEventArgs& args) {
        if (!args.Failure || dynamic_cast<const std::runtime_error*>(args.Failure)) return;
        Fail(std::string("a list failed with ") + typeid(*args.Failure).name() + ": " + args.Failure->what());
    }

    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "viewer series: %s\n", what.c_str());
        std::abort();
    }

    TKezObjects* hub_ = nullptr;
    TKezFits* frame_ = nullptr;
    QImage image_;
};

}  // namespace orvexfuzz

// Drawing legends loads fonts: fontconfig and Qt's offscreen platform keep what they load
// to the end of the process, which LeakSanitizer would report after the first input that
// draws text. (Each target program includes this header once.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
