// Table "fitsfiles": one row per frame file, on its way through search, upload,
// processing and download.
#include "Statuses.h"
#include "projectmanager/database/uWulDatabase.h"

namespace wul {

using namespace status;

// Values are matched to the twelve columns by position, so a change to the table's layout has to
// be repeated here. The leading null leaves the key to the database, and the caller gets the new
// row id back from InsertRecord. The other nulls are columns that later stages fill in:
// registration, result, configuration file, series and download.
int64_t TWulDatabaseClient::InsertFitsFile(const TWulEntryFitsFileSearch& fitsFile) {
    return InsertRecord(
        "insert into \"fitsfiles\" values (null, ?, null, null, null, null, ?, ?, null, null, null, null)",
        {TextValue(fitsFile.OriginFileName), NumberValue(fitsFile.Status), TextValue(fitsFile.Report)});
}

// Touches only the search columns, so ids and names stored by a later stage survive.
void TWulDatabaseClient::UpdateFitsFileSearch(const TWulEntryFitsFileSearch& fitsFile) {
    UpdateRecord(
        "update \"fitsfiles\" set \"fitsfile_origin_file_name\" = ?, \"fitsfile_status\" = ?, \"fitsfile_report\" = ? "
        "where \"fitsfile_id\" = ?",
        {TextValue(fitsFile.OriginFileName), NumberValue(fitsFile.Status), TextValue(fitsFile.Report),
         IdValue(fitsFile.Id)});
}

// The row is still found by its local fitsfile_id here, since the registration id is only now
// being stored. That id must be written before UpdateFitsFilePull can find the row.
void TWulDatabaseClient::UpdateFitsFileRegister(const TWulEntryFitsFileRegister& fitsFile) {
    UpdateRecord(
        "update \"fitsfiles\" set \"fitsfile_origin_file_name\" = ?, \"fitsfile_reg_id\" = ?, \"fitsfile_reg_name\" = ?, "
        "\"conffile_id\" = ?, \"fitsfile_status\" = ?, \"fitsfile_report\" = ? where \"fitsfile_id\" = ?",
        {TextValue(fitsFile.OriginFileName), IdValue(fitsFile.RegId), TextValue(fitsFile.RegName),
         IdValue(fitsFile.ConfFileId), NumberValue(fitsFile.Status), TextValue(fitsFile.Report), IdValue(fitsFile.Id)});
}

// Finds the row by the registration id that UpdateFitsFileRegister stored, not by the local id. It
// also stores fitsfile_res_id, the key for UpdateFitsFileDownload, and series_id, which the
// per-series queries filter on. An id that matches no row changes nothing and raises no error
// here.
void TWulDatabaseClient::UpdateFitsFilePull(const TWulEntryFitsFilePull& fitsFile) {
    UpdateRecord(
        "update \"fitsfiles\" set \"fitsfile_reg_name\" = ?, \"fitsfile_res_id\" = ?, \"fitsfile_res_name\" = ?, "
        "\"conffile_id\" = ?, \"series_id\" = ?, \"fitsfile_status\" = ?, \"fitsfile_report\" = ? "
        "where \"fitsfile_reg_id\" = ?",
        {TextValue(fitsFile.RegName), IdValue(fitsFile.ResId), TextValue(fitsFile.ResName),
         IdValue(fitsFile.ConfFileId), IdValue(fitsFile.SeriesId), NumberValue(fitsFile.Status),
         TextValue(fitsFile.Report), IdValue(fitsFile.RegId)});
}

// Keyed by the result id that UpdateFitsFilePull stored. The frame's processing status and report
// are left alone, because download progress is kept in its own pair of columns.
void TWulDatabaseClient::UpdateFitsFileDownload(const TWulEntryFitsFileDownload& fitsFile) {
    UpdateRecord(
        "update \"fitsfiles\" set \"download_status\" = ?, \"download_report\" = ? where \"fitsfile_res_id\" = ?",
        {NumberValue(fitsFile.DownloadStatus), TextValue(fitsFile.DownloadReport), IdValue(fitsFile.ResId)});
}

// There is no filter, so frames at later stages are passed on as well, and the handler has to look
// at Status if it wants only some of them. The return value is the number of rows handled.
int32_t TWulDatabaseClient::SelectFitsFilesSearch(const THandler<TWulEntryFitsFileSearch>& handler) {
    return SelectRecords(
        "select \"fitsfile_id\", \"fitsfile_origin_file_name\", \"fitsfile_status\", \"fitsfile_report\" "
        "from \"fitsfiles\"",
        {}, [&](const TWulSqlValues& row) {
            TWulEntryFitsFileSearch fitsFile;
            fitsFile.Id = FieldInt64(row, 0);
            fitsFile.OriginFileName = FieldText(row, 1);
            fitsFile.Status = FieldInt32(row, 2);
            fitsFile.Report = FieldText(row, 3);
            handler(fitsFile);
        });
}

// Picks the frames ready for registration: those whose search succeeded and those whose earlier
// registration failed, so that a failed one can be tried again.
int32_t TWulDatabaseClient::SelectFitsFilesRegister(const THandler<TWulEntryFitsFileRegister>& handler) {
    return SelectRecords(
        "select \"fitsfile_id\", \"fitsfile_origin_file_name\", \"fitsfile_reg_id\", \"fitsfile_reg_name\", "
        "\"conffile_id\", \"fitsfile_status\", \"fitsfile_report\" from \"fitsfiles\" "
        "where (\"fitsfile_status\" = ?) or (\"fitsfile_status\" = ?)",
        {NumberValue(FrameSearchSuccess), NumberValue(FrameRegisterFailed)}, [&](const TWulSqlValues& row) {
            TWulEntryFitsFileRegister fitsFile;
            fitsFile.Id = FieldInt64(row, 0);
            fitsFile.OriginFileName = FieldText(row, 1);
            fitsFile.RegId = FieldInt64(row, 2);
            fitsFile.RegName = FieldText(row, 3);
            fitsFile.ConfFileId = FieldInt64(row, 4);
            fitsFile.Status = FieldInt32(row, 5);
            fitsFile.Report = FieldText(row, 6);
            handler(fitsFile);
        });
}

// Selects frames that got through registration. The "greater than" test depends on the numeric
// order of the status constants: whatever is numbered above FrameRegisterFailed counts as a later
// stage, while FrameRegisterFailed itself stays out. A new status must be numbered with this in
// mind. The local fitsfile_id is not read, since UpdateFitsFilePull finds its row by RegId.
int32_t TWulDatabaseClient::SelectFitsFilesPull(const THandler<TWulEntryFitsFilePull>& handler) {
    return SelectRecords(
        "select \"fitsfile_reg_id\", \"fitsfile_reg_name\", \"fitsfile_res_id\", \"fitsfile_res_name\", "
        "\"conffile_id\", \"series_id\", \"fitsfile_status\", \"fitsfile_report\" from \"fitsfiles\" "
        "where (\"fitsfile_status\" = ?) or (\"fitsfile_status\" > ?)",
        {NumberValue(FrameRegisterSuccess), NumberValue(FrameRegisterFailed)}, [&](const TWulSqlValues& row) {
            TWulEntryFitsFilePull fitsFile;
            fitsFile.RegId = FieldInt64(row, 0);
            fitsFile.RegName = FieldText(row, 1);
            fitsFile.ResId = FieldInt64(row, 2);
            fitsFile.ResName = FieldText(row, 3);
            fitsFile.ConfFileId = FieldInt64(row, 4);
            fitsFile.SeriesId = FieldInt64(row, 5);
            fitsFile.Status = FieldInt32(row, 6);
            fitsFile.Report = FieldText(row, 7);
            handler(fitsFile);
        });
}

// Only frames with FrameSuccess are offered for download. CountSeriesFitsFiles uses the same two
// conditions, so change both together or the count will no longer match the rows handled here.
int32_t TWulDatabaseClient::SelectFitsFilesDownload(int64_t seriesId,
                                                    const THandler<TWulEntryFitsFileDownload>& handler) {
    return SelectRecords(
        "select \"fitsfile_res_id\", \"fitsfile_res_name\", \"series_id\", \"download_status\", \"download_report\" "
        "from \"fitsfiles\" where (\"series_id\" = ?) and (\"fitsfile_status\" = ?)",
        {IdValue(seriesId), NumberValue(FrameSuccess)}, [&](const TWulSqlValues& row) {
            TWulEntryFitsFileDownload fitsFile;
            fitsFile.ResId = FieldInt64(row, 0);
            fitsFile.ResName = FieldText(row, 1);
            fitsFile.SeriesId = FieldInt64(row, 2);
            fitsFile.DownloadStatus = FieldInt32(row, 3);
            fitsFile.DownloadReport = FieldText(row, 4);
            handler(fitsFile);
        });
}

int32_t TWulDatabaseClient::SelectFitsFileSpecs(int64_t seriesId, const THandler<TWulEntryFitsFileSpec>& handler) {
    // Left joins keep a frame that has no configuration file or series yet; its joined columns are
    // then null. The download columns need their table prefix because "series" has columns of the
    // same names.
    std::string sql =
        "select \"fitsfile_origin_file_name\", \"fitsfile_reg_id\", \"fitsfile_reg_name\", \"fitsfile_res_id\", "
        "\"fitsfile_res_name\", \"fitsfile_status\", \"fitsfile_report\", \"fitsfiles\".\"download_status\", "
        "\"fitsfiles\".\"download_report\", \"rawsources\".\"conffile_id\", \"rawsources\".\"conffile_origin_file_name\", "
        "\"series\".\"series_id\", \"series\".\"series_name\", \"series\".\"download_directory\" from \"fitsfiles\" "
        "left join \"rawsources\" on (\"fitsfiles\".\"conffile_id\" = \"rawsources\".\"conffile_id\") "
        "left join \"series\" on (\"fitsfiles\".\"series_id\" = \"series\".\"series_id\")";
    TWulSqlValues values;
    // A seriesId of 0 means no filter, so frames of every series and those without one are listed.
    // The placeholder and its value are added together to keep them in step.
    if (seriesId != 0) {
        sql += " where (\"fitsfiles\".\"series_id\" = ?)";
        values.push_back(IdValue(seriesId));
    }
    return SelectRecords(sql, values, [&](const TWulSqlValues& row) {
        TWulEntryFitsFileSpec spec;
        spec.OriginFileName = FieldText(row, 0);
        spec.RegId = FieldInt64(row, 1);
        spec.RegName = FieldText(row, 2);
        spec.ResId = FieldInt64(row, 3);
        spec.ResName = FieldText(row, 4);
        spec.Status = FieldInt32(row, 5);
        spec.Report = FieldText(row, 6);
        spec.DownloadStatus = FieldInt32(row, 7);
        spec.DownloadReport = FieldText(row, 8);
        // Taken from the joined "rawsources" row rather than from the frame, so it is null in the
        // result when no such row matches.
        spec.ConfFileId = FieldInt64(row, 9);
        spec.ConfFileOriginFileName = FieldText(row, 10);
        spec.SeriesId = FieldInt64(row, 11);
        spec.SeriesName = FieldText(row, 12);
        spec.DownloadDirectory = FieldText(row, 13);
        handler(spec);
    });
}

TWulFitsFileCounters TWulDatabaseClient::SelectFitsFileStatistic() {
    // Builds one row of counters in a single pass over the table. With N as FrameStatusCount,
    // column 0 is the total, columns 1 to N count the frame statuses 0 to N-1, column N+1 counts
    // frames without a download status, and the download statuses start at column N+2.
    std::string sql = "select count(*)";
    TWulSqlValues values;
    for (int32_t s = 0; s < FrameStatusCount; ++s) {
        // A sum over an empty table is null in SQL, and ifnull turns that into 0.
        sql += ", ifnull(sum(iif(\"fitsfile_status\" == ?, 1,0)), 0)";
        values.push_back(NumberValue(s));
    }
    // Null equals no value in SQL, so frames without a download status need a test of their own.
    // For three frames with null, DownloadFailed and null, this column gives 2 and the one for
    // DownloadFailed gives 1.
    sql += ", ifnull(sum(iif(\"download_status\" is null, 1,0)), 0)";
    for (int32_t s = DownloadExecute; s <= DownloadFailed; ++s) {
        sql += ", ifnull(sum(iif(\"download_status\" == ?, 1,0)), 0)";
        values.push_back(NumberValue(s));
    }
    sql += " from \"fitsfiles\"";

    TWulSqlValues row = SelectRecord(sql, values);
    TWulFitsFileCounters counters;
    if (row.empty()) return counters;
    size_t column = 0;
    counters.All = FieldInt32(row, column++);
    // Reads the columns in the order they were added above. The Status array must have
    // FrameStatusCount elements and the Download array one for each status from DownloadExecute to
    // DownloadFailed, or the later counters shift.
    for (int32_t& count : counters.Status) count = FieldInt32(row, column++);
    counters.NoDownload = FieldInt32(row, column++);
    for (int32_t& count : counters.Download) count = FieldInt32(row, column++);
    return counters;
}

}  // namespace wul
