#pragma once
// The project database: one SQLite file per project, "PROJECT-<id>.db" in the project
// manager's folder inside the product folder. TWulDatabase is the store (the connection,
// the schema version and the project's lock); TWulDatabaseClient is the only way the rest
// of the program reads and writes it: transactions, generic operations over SQL text with
// bound values, and one named operation per statement, grouped by table, each taking or
// giving the entry records.
//
// Values never become part of the SQL text: every statement is prepared with "?" marks
// and its values are bound.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wul {

class EWulDatabase : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulDatabase"; }
};

// An error that SQLite reported; Code() is its extended result code.
class EWulSqlite : public EWulDatabase {
public:
    EWulSqlite(int code, const std::string& message) : EWulDatabase(message), code_(code) {}
    const char* ClassName() const noexcept override { return "EWulSqlite"; }
    int Code() const noexcept { return code_; }

private:
    int code_;
};

// A value bound to a statement or read from a row: null, integer, real or text.
using TWulSqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using TWulSqlValues = std::vector<TWulSqlValue>;

// The value rules of every statement: an id of 0 and an empty text are null, so a key of
// 0 matches no row; statuses, counts and capacities are numbers, 0 included.
TWulSqlValue IdValue(int64_t id);
TWulSqlValue NumberValue(int32_t number);
TWulSqlValue TextValue(const std::string& text);

// Readers of a row's values: null reads as 0 or as an empty text; a text read as a
// number gives its leading integer (0 when it has none). A column beyond the row throws
// std::out_of_range.
std::string FieldText(const TWulSqlValues& row, size_t column);
int64_t FieldInt64(const TWulSqlValues& row, size_t column);
int32_t FieldInt32(const TWulSqlValues& row, size_t column);

// Full path of a project's database: the product folder of the installed profile, the
// program's internal name, "/" and "PROJECT-<id>.db". Throws EWulDatabase when no
// profile is installed.
std::string ProjectDatabaseFileName(int64_t projectId);

class TWulDatabase {
public:
    // The lock of every TWulDatabase of one project, in any thread:
    // "{2D83132A-35C4-4ADE-A8A1-3D1F4251C3E8-<id>}".
    class TLocker : public TWulLocker {
    public:
        explicit TLocker(int64_t projectId);
    };

    // The schema version this program reads and writes.
    static constexpr int32_t SchemaVersion = 1;
    // How long a statement waits for another process (the sqlite3 command, say) that
    // holds the file, before it fails as busy.
    static constexpr int BusyTimeoutMs = 5000;

    // Opens the project's database, creating the file and its tables when the schema
    // version is 0 (no table "main", or no version in it). Under the project's lock.
    // Failures (an unopenable file or folder, an SQL error, a version other than 0 and
    // 1) are logged and thrown; a wrong version leaves the file as it was.
    explicit TWulDatabase(int64_t projectId);
    // Closes the connection under the project's lock.
    ~TWulDatabase();
    TWulDatabase(const TWulDatabase&) = delete;
    TWulDatabase& operator=(const TWulDatabase&) = delete;

    int64_t ProjectId() const { return projectId_; }
    TLocker& Locker() { return locker_; }
    const std::string& FileName() const { return fileName_; }

    // Work on the connection, for the client; the caller holds the lock.
    // Begin: "begin immediate" when the transaction will write (so a busy file is waited
    // for at its start), else a deferred "begin".
    void Begin(bool forWriting);
    void Commit();
    // Rolls back an open transaction; errors are swallowed (nothing is left to undo).
    void Rollback() noexcept;
    // Prepares one statement, binds the values in order and steps it; every row goes to
    // onRow until it answers false. More or fewer values than the statement's marks, or
    // text after its first statement, throw EWulDatabase; SQLite's errors EWulSqlite.
    void Run(const std::string& sql, const TWulSqlValues& values,
             const std::function<bool(TWulSqlValues&&)>& onRow = {});
    int64_t LastInsertRowId() const;
    // This connection's commits no longer wait for the disk; the log is written through
    // at checkpoints and at every other connection's commit. A crash of the machine (not
    // of the program) can lose its last commits but never leaves the file inconsistent:
    // for writers whose rows are found again, such as the searcher's frames.
    void SyncAtCheckpoints();

private:
    // Statements are prepared once per connection and kept, reset, between runs. One that
    // cannot be kept (the store is full, or its kept twin is still stepping) is prepared
    // for this run alone and handed back in `temporary` for the caller to finalize.
    static constexpr size_t MaxPreparedStatements = 128;
    sqlite3_stmt* Prepared(const std::string& sql, sqlite3_stmt*& temporary);
    void FinalizeStatements() noexcept;
    int32_t ReadSchemaVersion();
    void CreateSchema();

    int64_t projectId_;
    TLocker locker_;
    std::string fileName_;
    sqlite3* connection_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// One client per thread and project. Outside a transaction every operation takes the
// project's lock, runs in a transaction of its own and releases the lock; between
// StartTransaction and Commit the operations run in that one transaction, which holds
// the lock. A failing operation logs the error with its SQL text, rolls back (an open
// transaction too: the caller must not Commit it), releases the lock and throws again.
class TWulDatabaseClient {
public:
    template <typename Entry>
    using THandler = std::function<void(const Entry&)>;
    using TRowHandler = std::function<void(const TWulSqlValues&)>;
    struct TStatement {
        std::string Sql;
        TWulSqlValues Values;
    };

    explicit TWulDatabaseClient(int64_t projectId);
    // A transaction still open is rolled back, so the lock never outlives its owner.
    ~TWulDatabaseClient();
    TWulDatabaseClient(const TWulDatabaseClient&) = delete;
    TWulDatabaseClient& operator=(const TWulDatabaseClient&) = delete;

    TWulDatabase& Database() { return database_; }
    int64_t ProjectId() const { return database_.ProjectId(); }
    bool InTransaction() const { return inTransaction_; }

    // ---- Transactions (owned by the calling thread) ----

    // Takes the lock and begins a writing transaction. Throws EWulDatabase when one is
    // already open.
    void StartTransaction();
    // Commits and releases the lock; a commit that fails is rolled back before the error
    // is thrown. Throws EWulDatabase when no transaction is open.
    void Commit();
    // Rolls back and releases the lock; nothing happens when no transaction is open
    // (a failed operation has ended it already).
    void Rollback();

    // ---- Generic operations ----

    // Runs one statement; the row id SQLite gave the last inserted row.
    int64_t InsertRecord(const std::string& sql, const TWulSqlValues& values);
    void UpdateRecord(const std::string& sql, const TWulSqlValues& values);
    // Runs the statements in order in one transaction.
    void UpdateRecords(const std::vector<TStatement>& statements);
    // The first row's values in column order; empty when there is no row.
    TWulSqlValues SelectRecord(const std::string& sql, const TWulSqlValues& values);
    // Every row, in the order returned, to the handler; the number of rows.
    int32_t SelectRecords(const std::string& sql, const TWulSqlValues& values, const TRowHandler& handler);

    // ---- Table "project" ----

    // The client's project id, then the arguments.
    void InsertProject(const std::string& name, TWulProjectStatus status, int64_t userId,
                       const std::string& downloadDirectory);
    void UpdateProjectStatus(TWulProjectStatus status);
    // Forgets every download state of the project and sets the new root folder.
    void SetDownloadDirectory(const std::string& directory);
    // The cleared record (status lpsClose) when there is no project row.
    TWulEntryProjectSpec SelectProjectSpec();
    // Empty when there is no project row or no folder.
    std::string SelectDownloadDirectory();

    // ---- Table "rawsources" ----

    int64_t InsertRawSource(const TWulEntryRawSource& rawSource);
    int32_t SelectRawSources(const THandler<TWulEntryRawSource>& handler);
    int32_t SelectRawSourceDirectories(const THandler<std::string>& handler);

    // ---- Table "taskfiles" ----

    void InsertTaskFile(const TWulEntryTaskFile& taskFile);

    // ---- Table "series" ----

    // Id, name, status, report and settings file id; the download columns null.
    void InsertSeries(const TWulEntrySeriesPull& series);
    // Status and report, by series id.
    void UpdateSeriesStatus(const TWulEntrySeriesPull& series);
    // Download folder, capacity, status and report, by series id.
    void UpdateSeriesDownload(const TWulEntrySeriesDownload& series);
    // The series' frames and the series forget their downloads; the series gets the folder.
    void ResetSeriesDownload(int64_t seriesId, const std::string& directory);
    int32_t SelectSeries(const THandler<TWulEntrySeriesPull>& handler);
    // Series in status 2 or 3 whose raw source exists, with its file name and folder.
    int32_t SelectSeriesDownloads(const THandler<TWulEntrySeriesDownload>& handler);
    // The series' frames in status 5.
    int32_t CountSeriesFitsFiles(int64_t seriesId);
    // Series with at least one frame and an existing raw source, in ascending id, with
    // their frame counts.
    int32_t SelectSeriesQuantities(const THandler<TWulEntrySeriesQuantity>& handler);
    // The cleared record when there is no such series (or its raw source is missing).
    TWulEntrySeriesSpec SelectSeriesSpec(int64_t seriesId);

    // ---- Table "fitsfiles" ----

    // Origin file name, status and report; the new frame id.
    int64_t InsertFitsFile(const TWulEntryFitsFileSearch& fitsFile);
    // By frame id.
    void UpdateFitsFileSearch(const TWulEntryFitsFileSearch& fitsFile);
    // By frame id.
    void UpdateFitsFileRegister(const TWulEntryFitsFileRegister& fitsFile);
    // By registration id.
    void UpdateFitsFilePull(const TWulEntryFitsFilePull& fitsFile);
    // By result id.
    void UpdateFitsFileDownload(const TWulEntryFitsFileDownload& fitsFile);
    int32_t SelectFitsFilesSearch(const THandler<TWulEntryFitsFileSearch>& handler);
    // Frames in status 0 or 3.
    int32_t SelectFitsFilesRegister(const THandler<TWulEntryFitsFileRegister>& handler);
    // Frames in status 2 or above 3.
    int32_t SelectFitsFilesPull(const THandler<TWulEntryFitsFilePull>& handler);
    // The series' frames in status 5.
    int32_t SelectFitsFilesDownload(int64_t seriesId, const THandler<TWulEntryFitsFileDownload>& handler);
    // Every frame of the project with its raw source and series (series id 0), or the
    // frames of one series.
    int32_t SelectFitsFileSpecs(int64_t seriesId, const THandler<TWulEntryFitsFileSpec>& handler);
    // The twelve frame counters; all 0 for an empty table.
    TWulFitsFileCounters SelectFitsFileStatistic();

private:
    // Runs work as the generic operation named (for the log), under the lock and in a
    // transaction of its own unless one is open; sql points at the statement in work.
    template <typename Work>
    auto Guarded(const char* operation, bool forWriting, const std::string* const& sql, Work&& work);
    void EndAfterError() noexcept;

    TWulDatabase database_;
    bool inTransaction_ = false;
};

}  // namespace wul
