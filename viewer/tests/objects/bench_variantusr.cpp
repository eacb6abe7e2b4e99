// Loading a user marks overlay of 1,000,000 marks over 50 frames into the list's tables,
// against the sqlite3 command's ".import" of the same file into one table (the
// reference); the target is within three times the reference.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "uKezObjects.h"
#include "uKezProfile.h"

namespace {

constexpr int kMarks = 1000000;
constexpr int kFrames = 50;

struct Overlay {
    Overlay() {
        static int argc = 1;
        static char name[] = "bench-variantusr";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ::setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        ::setenv("TMPDIR", dir.str().c_str(), 1);
        KezProfile = new TKezProfile(dir.file("peerlux"));
        path = dir.file("variantusr.toc");
        // Lines as the overlay writer writes them, the frames taking turns.
        static const char* kinds[] = {"Square", "Circle", "Triangle", "Cross", "Crossbuck", "Pixel"};
        std::ofstream os(path);
        os << "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n";
        char line[160];
        for (int i = 0; i < kMarks; ++i) {
            std::snprintf(line, sizeof line, "frame%03d.fits\t%d.%03d\t%d.%03d\t1\t%s\t%d\tFF8000\tmark %d\n",
                          i % kFrames, i % 4096, i % 1000, (i / 7) % 4096, (i * 3) % 1000, kinds[i % 6], 5 + i % 30, i);
            os << line;
        }
    }
    orvextest::TempDir dir;
    std::string path;
};

Overlay& Shared() {
    static Overlay o;
    return o;
}

void LoadOverlay(benchmark::State& state) {
    Overlay& o = Shared();
    // A list of its own (no hub): failures reach the benchmark as exceptions.
    TKezVariantUsr* list = new TKezVariantUsr(nullptr);
    for (auto _ : state) list->Open(o.path);
    if (list->State != lsOpen || list->Tables.Count() != kFrames) state.SkipWithError("not loaded");
    list->Release();
}
BENCHMARK(LoadOverlay)->Unit(benchmark::kMillisecond)->Iterations(1);

void LoadOverlay_Reference(benchmark::State& state) {
    Overlay& o = Shared();
    const std::string db = o.dir.file("reference.db");
    for (auto _ : state) {
        std::filesystem::remove(db);
        QProcess p;
        p.start("sqlite3", {"-batch", QString::fromStdString(db)});
        p.write(QByteArray(".mode tabs\n.import ") + QByteArray::fromStdString(o.path) + " marks\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(LoadOverlay_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
