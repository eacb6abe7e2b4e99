#pragma once
// What the download tests share: rows of finished series written and read with the
// sqlite3 program, and the fake's paths of their result archives.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/NewProjectSetup.h"
#include "../support/WorkerSetup.h"

namespace pmtest {

// Runs a statement on a project database, waiting while a worker writes.
inline void ExecSql(const std::string& database, const std::string& query) {
    ProcessResult result = RunProcess({"/usr/bin/sqlite3", "-cmd", ".timeout 20000", database, query});
    if (result.exitCode != 0) throw std::runtime_error("sqlite3 failed: " + result.output);
}

// The request path of a series' result (result 0) or of one frame's result.
inline std::string ResultPath(int64_t series, int64_t result = 0) {
    std::string path = "/user/" + std::to_string(kNewProjectUserId) + "/project/" + std::to_string(kProjectId) +
                       "/series/" + std::to_string(series);
    return result == 0 ? path + "/resultInterFrame" : path + "/resultIntraFrame/" + std::to_string(result);
}

// A finished series of raw source A and its processed frames (status 5).
inline void AddFinishedSeries(const std::string& database, int64_t id, const std::string& name,
                              const std::vector<int64_t>& results) {
    ExecSql(database, "insert into series values (" + std::to_string(id) + ", '" + name + "', 2, null, " +
                          std::to_string(kRawAConfId) + ", null, null, null, null)");
    for (int64_t res : results)
        ExecSql(database, "insert into fitsfiles values (" + std::to_string(res) + ", '/raw/" + std::to_string(res) +
                              "', " + std::to_string(res + 100000) + ", 'r" + std::to_string(res) + "', " +
                              std::to_string(res) + ", 'STEP-r" + std::to_string(res) + "', 5, null, " +
                              std::to_string(kRawAConfId) + ", " + std::to_string(id) + ", null, null)");
}

// "folder|capacity|status|report" of a series.
inline std::string SeriesDownload(const std::string& database, int64_t id) {
    return WorkerSetup::Sql(database, "select ifnull(download_directory, 'null'), ifnull(download_capacity, 'null'), "
                                      "ifnull(download_status, 'null'), ifnull(download_report, '') from series "
                                      "where series_id = " + std::to_string(id));
}

// "result id|status|report" of a series' frames, one line each.
inline std::string FrameDownloads(const std::string& database, int64_t series) {
    return WorkerSetup::Sql(database, "select fitsfile_res_id, ifnull(download_status, 'null'), "
                                      "ifnull(download_report, '') from fitsfiles where series_id = " +
                                          std::to_string(series) + " order by fitsfile_res_id");
}

}  // namespace pmtest
