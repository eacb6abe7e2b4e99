#pragma once
// What the worker tests share: a program folder signed in to the fake service with a
// project the fake knows, its database with raw sources, synthetic frames written with
// CFITSIO, a host that runs the workers' synchronised calls in the test's thread, and
// readers of the database (through the sqlite3 program) and of the fake's uploads.
#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NewProjectSetup.h"
#include "SyntheticFrame.h"
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace pmtest {

inline QCoreApplication& CoreApp() {
    static int argc = 1;
    static char name[] = "projectmanager-worker-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() != nullptr ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

// Runs the event loop until done() holds or the time is up; answers done().
inline bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A page without a window: counts its workers and remembers which ended.
class TestHost : public QObject, public wul::TWorkerHost {
public:
    explicit TestHost(int64_t projectId) : projectId_(projectId) {}
    int64_t HostProjectId() const override { return projectId_; }
    QObject* Context() override { return this; }
    void WorkerStarted(wul::TWorker*) override { ++Running; }
    void WorkerEnded(wul::TWorker* worker) override {
        --Running;
        worker->NotifyEnded();
        Ended.insert(worker);
    }
    int Running = 0;
    std::set<wul::TWorker*> Ended;

private:
    int64_t projectId_;
};

inline constexpr int64_t kProjectId = 500;
inline constexpr int64_t kRawAConfId = 900;

// A frame file of a few pixels, so that thousands stay small.
inline void WriteFrame(const std::string& path, uint32_t seed = 1) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    orvextest::SynthFrame frame;
    frame.width = 16;
    frame.height = 12;
    frame.seed = seed;
    if (orvextest::WriteSyntheticFrame(path, frame) != 0) throw std::runtime_error("cannot write " + path);
}

class WorkerSetup : public NewProjectSetup {
public:
    // Projects the fake knows, each with one raw source (RawA for the first).
    explicit WorkerSetup(std::vector<int64_t> projects = {kProjectId}) {
        std::filesystem::create_directories(Folder.Product() + "orvexprojectmanager");
        nlohmann::json known = nlohmann::json::object();
        for (int64_t id : projects) known[std::to_string(id)] = {{"userId", kNewProjectUserId}};
        Fake.SetScenario({{"accounts", {{{"email", kNewProjectUser}, {"password", kNewProjectPassword},
                                         {"id", kNewProjectUserId}}}},
                          {"firstId", 7000},
                          {"projects", known}});
        for (int64_t id : projects) {
            wul::TWulDatabaseClient database(id);
            database.InsertProject("project " + std::to_string(id), wul::lpsOpen, kNewProjectUserId, Download);
        }
        AddRawSource(projects.front(), kRawAConfId, RawA);
    }

    void AddRawSource(int64_t projectId, int64_t confId, const std::string& dir) {
        wul::TWulDatabaseClient database(projectId);
        database.InsertRawSource(wul::TWulEntryRawSource::Make(confId, ConfInFolder, ConfOutside, dir));
    }

    // As NewProjectSetup::Sql, waiting while a worker writes.
    static std::string Sql(const std::string& database, const std::string& query) {
        ProcessResult result = RunProcess({"/usr/bin/sqlite3", "-readonly", "-cmd", ".timeout 20000", database, query});
        if (result.exitCode != 0) throw std::runtime_error("sqlite3 failed on " + database);
        return result.output;
    }

    static std::string DatabaseFile(int64_t projectId = kProjectId) {
        return wul::ProjectDatabaseFileName(projectId);
    }

    // Rows of the frames table as "name|status|report|reg id|reg name|settings id",
    // by file name.
    static std::map<std::string, std::vector<std::string>> Frames(int64_t projectId = kProjectId) {
        std::map<std::string, std::vector<std::string>> rows;
        const std::string text = Sql(DatabaseFile(projectId),
                                     "select fitsfile_origin_file_name, fitsfile_status, ifnull(fitsfile_report, ''), "
                                     "ifnull(fitsfile_reg_id, 0), ifnull(fitsfile_reg_name, ''), "
                                     "ifnull(conffile_id, 0) from fitsfiles order by fitsfile_id");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::vector<std::string> cells;
            const std::string line = text.substr(start, end - start);
            size_t s = 0;
            for (size_t e; (e = line.find('|', s)) != std::string::npos; s = e + 1) cells.push_back(line.substr(s, e - s));
            cells.push_back(line.substr(s));
            rows[cells.at(0)].push_back(line);
        }
        return rows;
    }

    static int CountRows(const std::string& where, int64_t projectId = kProjectId) {
        return std::stoi(Sql(DatabaseFile(projectId), "select count(*) from fitsfiles where " + where));
    }

    // The POST requests the fake received whose path ends with the suffix, in order.
    std::vector<nlohmann::json> Uploads(const std::string& suffix) const {
        std::vector<nlohmann::json> uploads;
        for (const nlohmann::json& r : Fake.Records()) {
            const std::string path = r.at("path");
            if (r.at("method") == "POST" && path.size() > suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                uploads.push_back(r);
        }
        return uploads;
    }
    std::vector<nlohmann::json> FrameUploads() const { return Uploads("/fitfile"); }
    std::vector<nlohmann::json> SettingsUploads() const { return Uploads("/settings"); }

    static std::string Header(const nlohmann::json& record, const std::string& name) {
        for (const auto& [n, v] : RecordHeaders(record))
            if (n == name) return v;
        return "<none>";
    }
};

}  // namespace pmtest
