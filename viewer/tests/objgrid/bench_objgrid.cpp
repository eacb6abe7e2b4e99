// Filling an object grid of 10,000 objects from 100,000 marks, against the sqlite3
// command running the same grouped statement into a file (the reference).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTableWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "TempDir.h"
#include "uKezObjData.h"
#include "uKezObjFile.h"
#include "uKezProfile.h"
#include "ufrObjCustom.h"

namespace {

// Times how long a list frame takes to fill its table from SQLite, and how long the sqlite3
// command needs for the same query. One fixture sets up the application, the profile, the database
// and the frame at first use, and both benchmarks share it. BenchFrame supplies the table and
// leaves the settings and language hooks empty.
class BenchFrame : public TfrObjCustom {
public:
    explicit BenchFrame(QWidget* owner) : TfrObjCustom(owner) {
        grid = new QTableWidget(0, 5, this);
        const char* captions[] = {"Draw", "N", "Name", "RA", "m"};
        for (int c = 0; c < 5; ++c) grid->setHorizontalHeaderItem(c, new QTableWidgetItem(captions[c]));
    }
    void SaveSettings() override {}
    void LoadSettings() override {}
    void UpdateLanguage() override {}
    QTableWidget* grid;
};

// Made before any widget member of the grid.
struct App {
    App() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so both are static
        // rather than locals of this constructor.
        static int argc = 1;
        static char name[] = "bench-objgrid";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};

struct Grid : App {
    Grid() {
        ::setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
        ::setenv("TMPDIR", dir.str().c_str(), 1);
        KezProfile = new TKezProfile(dir.file("peerlux"));
        head.BuidText("N:Int Name:Text Draw:Bool RA:Float:deg m:Float", ' ');
        db = std::make_unique<TKezDataBase>("BenchList");
        db->ExecuteDirect("create table Marks (Fid Integer primary key, FN Integer, FName Text, FDraw Integer, FRA Real, Fm Real)");
        // Ten marks for each object: n = 3, k = 4 gives FN 3, FDraw 1 and RA 0.03 + 0.0004 =
        // 0.0304. Fid is left out, so SQLite numbers it as the integer primary key.
        for (int n = 1; n <= 10000; ++n)
            for (int k = 0; k < 10; ++k)
                db->ExecuteDirect("insert into Marks (FN, FName, FDraw, FRA, Fm) values (?, ?, ?, ?, ?)",
                                  {int64_t(n), "2024 A" + std::to_string(n), int64_t(n % 2), n * 0.01 + k * 1e-4, 17.5});
        db->ExecuteDirect("create index Marks_FN on Marks (FN)");
        // The sqlite3 process reads the file through its own connection and sees committed rows
        // only.
        db->Commit();
        frame = new BenchFrame(&host);
        frame->Setup(frame->grid, &head, db.get(), nullptr, "Marks", "FN");
        frame->TextToColumns("Draw-40:N-50:Name-100:RA-80:m-60:Sort-N-1");
        frame->BindColumns();
    }
    orvextest::TempDir dir;
    QWidget host;
    TKezFileHead head;
    std::unique_ptr<TKezDataBase> db;
    BenchFrame* frame = nullptr;
};

Grid& Shared() {
    // Built at the first call, which both benchmarks make ahead of their timed loops, and kept for
    // later runs, so the 100,000 inserts are not measured.
    static Grid g;
    return g;
}

void FillGrid(benchmark::State& state) {
    Grid& g = Shared();
    for (auto _ : state) g.frame->Fill();
    if (g.frame->Grid->rowCount() != 10000) state.SkipWithError("wrong row count");
}
BENCHMARK(FillGrid)->Unit(benchmark::kMillisecond)->MinTime(2);

void FillGrid_Reference(benchmark::State& state) {
    Grid& g = Shared();
    const std::string sql = g.frame->FillStatement();
    const std::string out = g.dir.file("rows.txt");
    for (auto _ : state) {
        // A new process each time, so its start and the opening of the database count in the
        // reference.
        QProcess p;
        p.setStandardOutputFile(QString::fromStdString(out));
        p.start("sqlite3", {"-batch", QString::fromStdString(g.db->FileName()), QString::fromStdString(sql)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(FillGrid_Reference)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
