// Table "project": the project's one row.
#include "projectmanager/database/uWulDatabase.h"

namespace wul {

// The key is the id this client was constructed with, not one chosen by the database, so the row
// id returned by InsertRecord is ignored.
void TWulDatabaseClient::InsertProject(const std::string& name, TWulProjectStatus status, int64_t userId,
                                       const std::string& downloadDirectory) {
    InsertRecord("insert into \"project\" values (?, ?, ?, ?, ?)",
                 {IdValue(ProjectId()), TextValue(name), NumberValue(status), IdValue(userId),
                  TextValue(downloadDirectory)});
}

void TWulDatabaseClient::UpdateProjectStatus(TWulProjectStatus status) {
    // No where clause is needed, since the table holds a single row.
    UpdateRecord("update \"project\" set \"project_status\" = ?", {NumberValue(status)});
}

void TWulDatabaseClient::SetDownloadDirectory(const std::string& directory) {
    // The three statements share one transaction, so the new directory is never stored beside
    // download results that belong to the old one. If one fails, the earlier resets are undone as
    // well. Directories set for single series are cleared too.
    UpdateRecords({
        {"update \"fitsfiles\" set \"download_status\" = null, \"download_report\" = null", {}},
        {"update \"series\" set \"download_directory\" = null, \"download_capacity\" = null, "
         "\"download_status\" = null, \"download_report\" = null",
         {}},
        {"update \"project\" set \"download_directory\" = ?", {TextValue(directory)}},
    });
}

TWulEntryProjectSpec TWulDatabaseClient::SelectProjectSpec() {
    // The counts are subqueries rather than joins, so a project without sources or task files
    // still yields its row, with counts of 0.
    TWulSqlValues row = SelectRecord(
        "select \"project_id\", \"project_name\", \"project_status\", \"user_id\", \"download_directory\", "
        "(select count(*) from \"rawsources\"), (select count(*) from \"taskfiles\") from \"project\"",
        {});
    TWulEntryProjectSpec spec;
    // Before InsertProject has run there is no row, and the caller gets a default-constructed
    // spec.
    if (row.empty()) return spec;
    spec.Id = FieldInt64(row, 0);
    spec.Name = FieldText(row, 1);
    spec.Status = static_cast<TWulProjectStatus>(FieldInt32(row, 2));
    spec.UserId = FieldInt64(row, 3);
    spec.DownloadDirectory = FieldText(row, 4);
    spec.RawSourceCount = FieldInt32(row, 5);
    spec.TaskFileCount = FieldInt32(row, 6);
    return spec;
}

std::string TWulDatabaseClient::SelectDownloadDirectory() {
    TWulSqlValues row = SelectRecord("select \"download_directory\" from \"project\"", {});
    return row.empty() ? std::string() : FieldText(row, 0);
}

}  // namespace wul
