// Tables "rawsources" and "taskfiles": the folders of frames with their configuration
// files, and the task files, as registered with the service.
#include "projectmanager/database/uWulDatabase.h"

namespace wul {

// The configuration file's id serves as the key, and "fitsfiles" and "series" refer to it as
// conffile_id. The order of the values must match the table.
int64_t TWulDatabaseClient::InsertRawSource(const TWulEntryRawSource& rawSource) {
    return InsertRecord("insert into \"rawsources\" values (?, ?, ?, ?)",
                        {IdValue(rawSource.ConfFile.Id), TextValue(rawSource.ConfFile.FileName),
                         TextValue(rawSource.ConfFile.OriginFileName), TextValue(rawSource.Directory)});
}

int32_t TWulDatabaseClient::SelectRawSources(const THandler<TWulEntryRawSource>& handler) {
    // With "select *" the indexes depend on the table's own column order: id, file name, original
    // file name, directory, just as InsertRawSource writes them. A column added in between would
    // shift them.
    return SelectRecords("select * from \"rawsources\"", {}, [&](const TWulSqlValues& row) {
        handler(TWulEntryRawSource::Make(FieldInt64(row, 0), FieldText(row, 1), FieldText(row, 2), FieldText(row, 3)));
    });
}

int32_t TWulDatabaseClient::SelectRawSourceDirectories(const THandler<std::string>& handler) {
    return SelectRecords("select \"rawsource_directory\" from \"rawsources\"", {},
                         [&](const TWulSqlValues& row) { handler(FieldText(row, 0)); });
}

// The id is supplied by the caller, so the returned row id is dropped. SelectProjectSpec counts
// these rows for TaskFileCount.
void TWulDatabaseClient::InsertTaskFile(const TWulEntryTaskFile& taskFile) {
    InsertRecord("insert into \"taskfiles\" values (?, ?, ?)",
                 {IdValue(taskFile.Id), TextValue(taskFile.FileName), TextValue(taskFile.OriginFileName)});
}

}  // namespace wul
