// Table "series": the series the service formed, with their download state.
#include "Statuses.h"
#include "projectmanager/database/uWulDatabase.h"

namespace wul {

using namespace status;

// The id comes with the series instead of being generated, and the values must follow the column
// order of the table. The four trailing nulls are the download directory, capacity, status and
// report, which stay unset until UpdateSeriesDownload or ResetSeriesDownload writes to them.
void TWulDatabaseClient::InsertSeries(const TWulEntrySeriesPull& series) {
    InsertRecord("insert into \"series\" values (?, ?, ?, ?, ?, null, null, null, null)",
                 {IdValue(series.Id), TextValue(series.Name), NumberValue(series.Status), TextValue(series.Report),
                  IdValue(series.ConfFileId)});
}

// Name, configuration file and download columns keep their values; a changed series name in the
// entry is not stored.
void TWulDatabaseClient::UpdateSeriesStatus(const TWulEntrySeriesPull& series) {
    UpdateRecord("update \"series\" set \"series_status\" = ?, \"series_report\" = ? where \"series_id\" = ?",
                 {NumberValue(series.Status), TextValue(series.Report), IdValue(series.Id)});
}

// Overwrites all four download columns at once, so the entry must be complete. Starting from one
// that SelectSeriesDownloads delivered avoids replacing a stored directory or capacity with a
// default value.
void TWulDatabaseClient::UpdateSeriesDownload(const TWulEntrySeriesDownload& series) {
    UpdateRecord(
        "update \"series\" set \"download_directory\" = ?, \"download_capacity\" = ?, \"download_status\" = ?, "
        "\"download_report\" = ? where \"series_id\" = ?",
        {TextValue(series.DownloadDirectory), NumberValue(series.DownloadCapacity), NumberValue(series.DownloadStatus),
         TextValue(series.DownloadReport), IdValue(series.Id)});
}

// Does for one series what SetDownloadDirectory does for the whole project. Frames and series are
// reset in one transaction, so the series never shows a new directory while its frames still carry
// old download results.
void TWulDatabaseClient::ResetSeriesDownload(int64_t seriesId, const std::string& directory) {
    UpdateRecords({
        {"update \"fitsfiles\" set \"download_status\" = null, \"download_report\" = null where \"series_id\" = ?",
         {IdValue(seriesId)}},
        {"update \"series\" set \"download_directory\" = ?, \"download_capacity\" = null, \"download_status\" = null, "
         "\"download_report\" = null where \"series_id\" = ?",
         {TextValue(directory), IdValue(seriesId)}},
    });
}

int32_t TWulDatabaseClient::SelectSeries(const THandler<TWulEntrySeriesPull>& handler) {
    return SelectRecords(
        "select \"series_id\", \"series_name\", \"conffile_id\", \"series_status\", \"series_report\" from \"series\"", {},
        [&](const TWulSqlValues& row) {
            // Here conffile_id comes third, before the status, unlike in the insert above; the
            // field indexes follow the select list, not the table.
            TWulEntrySeriesPull series;
            series.Id = FieldInt64(row, 0);
            series.Name = FieldText(row, 1);
            series.ConfFileId = FieldInt64(row, 2);
            series.Status = FieldInt32(row, 3);
            series.Report = FieldText(row, 4);
            handler(series);
        });
}

int32_t TWulDatabaseClient::SelectSeriesDownloads(const THandler<TWulEntrySeriesDownload>& handler) {
    // Failed series are included next to successful ones, because single frames in them may have
    // succeeded; SelectFitsFilesDownload then picks those by their own status. The join drops a
    // series whose configuration file has no row in "rawsources".
    return SelectRecords(
        "select \"series_id\", \"series_name\", \"conffile_file_name\", \"rawsource_directory\", \"download_directory\", "
        "\"download_capacity\", \"download_status\", \"download_report\" from \"series\", \"rawsources\" "
        "where ((\"series_status\" = ?) or (\"series_status\" = ?)) "
        "and (\"series\".\"conffile_id\" = \"rawsources\".\"conffile_id\")",
        {NumberValue(SeriesSuccess), NumberValue(SeriesFailed)}, [&](const TWulSqlValues& row) {
            TWulEntrySeriesDownload series;
            series.Id = FieldInt64(row, 0);
            series.Name = FieldText(row, 1);
            series.ConfFileName = FieldText(row, 2);
            series.RawSourceDirectory = FieldText(row, 3);
            series.DownloadDirectory = FieldText(row, 4);
            series.DownloadCapacity = FieldInt32(row, 5);
            series.DownloadStatus = FieldInt32(row, 6);
            series.DownloadReport = FieldText(row, 7);
            handler(series);
        });
}

// Counts the frames that SelectFitsFilesDownload would deliver for this series, by the same
// conditions.
int32_t TWulDatabaseClient::CountSeriesFitsFiles(int64_t seriesId) {
    TWulSqlValues row =
        SelectRecord("select count(*) from \"fitsfiles\" where (\"series_id\" = ?) and (\"fitsfile_status\" = ?)",
                     {IdValue(seriesId), NumberValue(FrameSuccess)});
    return row.empty() ? 0 : FieldInt32(row, 0);
}

int32_t TWulDatabaseClient::SelectSeriesQuantities(const THandler<TWulEntrySeriesQuantity>& handler) {
    // The join yields one row per frame, and grouping folds these into one row per series. For
    // five frames, three FrameSuccess, one FrameFailed and one FrameExecute, with two of them at
    // DownloadSuccess, the counts are 1 executing, 3 successful, 1 failed, 2 downloaded and 0
    // failed downloads. Frames in other statuses are in none of the first three counts. A series
    // without frames is missing from the result, so the sums need no ifnull.
    return SelectRecords(
        "select \"series\".\"series_id\", \"series_name\", \"series_status\", \"series_report\", "
        "\"rawsource_directory\", \"series\".\"download_directory\", \"series\".\"download_status\", "
        "\"series\".\"download_report\", "
        "sum(iif(\"fitsfile_status\" = ?, 1,0)), sum(iif(\"fitsfile_status\" = ?, 1,0)), "
        "sum(iif(\"fitsfile_status\" = ?, 1,0)), sum(iif(\"fitsfiles\".\"download_status\" = ?, 1,0)), "
        "sum(iif(\"fitsfiles\".\"download_status\" = ?, 1,0)) "
        "from \"series\", \"rawsources\", \"fitsfiles\" "
        "where (\"series\".\"conffile_id\" = \"rawsources\".\"conffile_id\") "
        "and (\"series\".\"series_id\" = \"fitsfiles\".\"series_id\") "
        "group by \"series\".\"series_id\" order by \"series\".\"series_id\" ",
        {NumberValue(FrameExecute), NumberValue(FrameSuccess), NumberValue(FrameFailed), NumberValue(DownloadSuccess),
         NumberValue(DownloadFailed)},
        [&](const TWulSqlValues& row) {
            TWulEntrySeriesQuantity series;
            series.Id = FieldInt64(row, 0);
            series.Name = FieldText(row, 1);
            series.Status = FieldInt32(row, 2);
            series.Report = FieldText(row, 3);
            series.RawSourceDirectory = FieldText(row, 4);
            series.DownloadDirectory = FieldText(row, 5);
            series.DownloadStatus = FieldInt32(row, 6);
            series.DownloadReport = FieldText(row, 7);
            // Columns 8 to 12 follow the order of the five bound statuses; reordering one list
            // means reordering the other.
            series.ExecuteCount = FieldInt32(row, 8);
            series.SuccessCount = FieldInt32(row, 9);
            series.FailedCount = FieldInt32(row, 10);
            series.DownloadSuccessCount = FieldInt32(row, 11);
            series.DownloadFailedCount = FieldInt32(row, 12);
            handler(series);
        });
}

TWulEntrySeriesSpec TWulDatabaseClient::SelectSeriesSpec(int64_t seriesId) {
    TWulSqlValues row = SelectRecord(
        "select \"series_id\", \"series_name\", \"series_status\", \"series_report\", \"rawsources\".\"conffile_id\", "
        "\"rawsources\".\"conffile_origin_file_name\", \"rawsources\".\"rawsource_directory\", \"download_directory\", "
        "\"download_status\", \"download_report\" from \"series\", \"rawsources\" "
        "where (\"series\".\"conffile_id\" = \"rawsources\".\"conffile_id\") and (\"series_id\" = ?)",
        {IdValue(seriesId)});
    TWulEntrySeriesSpec spec;
    // Empty for an unknown id, but also when the series' configuration file has no row in
    // "rawsources", since the join then finds nothing. Both cases return a default-constructed
    // spec.
    if (row.empty()) return spec;
    spec.Id = FieldInt64(row, 0);
    spec.Name = FieldText(row, 1);
    spec.Status = FieldInt32(row, 2);
    spec.Report = FieldText(row, 3);
    spec.ConfFileId = FieldInt64(row, 4);
    spec.ConfFileOriginFileName = FieldText(row, 5);
    spec.RawSourceDirectory = FieldText(row, 6);
    spec.DownloadDirectory = FieldText(row, 7);
    spec.DownloadStatus = FieldInt32(row, 8);
    spec.DownloadReport = FieldText(row, 9);
    return spec;
}

}  // namespace wul
