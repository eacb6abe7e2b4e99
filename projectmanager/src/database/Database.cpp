/*
 * Opens the SQLite file of one project, creates or checks its schema, and runs SQL on it with
 * values bound to the statement's marks. Run is the common path: it gets a statement from the
 * cache through Prepared, binds the values, steps it and hands each row, already copied, to the
 * caller's handler. Begin and Commit are plain statements on that path, while Rollback goes
 * straight to SQLite so that it can't throw. The locker, shared by project id, covers only opening
 * and closing. The free functions turn empty values into NULL on the way in and read a column as
 * the wanted type on the way out.
 */
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"

namespace wul {

namespace {

// The tables of schema version 1, in the order they are created. No foreign keys are
// declared; the connection turns their enforcement on all the same.
const char* const SchemaStatements[] = {
    "create table if not exists \"main\" (\"version\" integer not null)",
    "insert into \"main\" values (1)",
    "create table if not exists \"project\" ("
    "\"project_id\" integer not null primary key, "
    "\"project_name\" text, "
    "\"project_status\" integer not null, "
    "\"user_id\" integer not null, "
    "\"download_directory\" text)",
    "create table if not exists \"rawsources\" ("
    "\"conffile_id\" integer not null primary key, "
    "\"conffile_file_name\" text not null, "
    "\"conffile_origin_file_name\" text not null, "
    "\"rawsource_directory\" text not null)",
    "create table if not exists \"taskfiles\" ("
    "\"taskfile_id\" integer not null primary key, "
    "\"taskfile_file_name\" text not null, "
    "\"taskfile_origin_file_name\" text not null)",
    "create table if not exists \"series\" ("
    "\"series_id\" integer not null primary key, "
    "\"series_name\" text not null, "
    "\"series_status\" integer not null, "
    "\"series_report\" text, "
    "\"conffile_id\" integer not null, "
    "\"download_directory\" text, "
    "\"download_capacity\" integer, "
    "\"download_status\" integer, "
    "\"download_report\" text)",
    "create table if not exists \"fitsfiles\" ("
    "\"fitsfile_id\" integer not null primary key, "
    "\"fitsfile_origin_file_name\" text not null, "
    "\"fitsfile_reg_id\" integer, "
    "\"fitsfile_reg_name\" text, "
    "\"fitsfile_res_id\" integer, "
    "\"fitsfile_res_name\" text, "
    "\"fitsfile_status\" integer not null, "
    "\"fitsfile_report\" text, "
    "\"conffile_id\" integer, "
    "\"series_id\" integer, "
    "\"download_status\" integer, "
    "\"download_report\" text)",
};

// Both the code and the text describe the connection's latest call, so throw before anything else
// uses the connection.
[[noreturn]] void ThrowSqlite(sqlite3* connection, const std::string& prefix = {}) {
    throw EWulSqlite(sqlite3_extended_errcode(connection), prefix + sqlite3_errmsg(connection));
}

// A failure of the file itself (a full disk, an I/O error) says which file: SQLite's own
// text names none.
[[noreturn]] void ThrowFileFailure(sqlite3* connection, const std::string& fileName) {
    const int rc = sqlite3_extended_errcode(connection);
    std::string text = sqlite3_errmsg(connection);
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR. One case therefore covers every kind of I/O error, while the
    // exception keeps the full code.
    switch (rc & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY: text += ": \"" + fileName + "\""; break;
        default: break;
    }
    throw EWulSqlite(rc, text);
}

// Judges what follows the first statement: "; \n" passes, but a second statement or even an SQL
// comment does not. The unsigned cast keeps UTF-8 bytes from counting as negative and so as
// blanks.
bool OnlyBlanksOrSemicolons(const char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) > ' ' && *text != ';') return false;
    return true;
}

// Finalizes its statement however Run is left.
struct TStatementHandle {
    sqlite3_stmt* Handle = nullptr;
    // Finalizing null does nothing, so a handle whose statement was moved out, or never set, needs
    // no test.
    ~TStatementHandle() { sqlite3_finalize(Handle); }
};

// Marks count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so the value need not outlive
// the call. An empty string is bound as empty text; only the valueless alternative becomes NULL.
void Bind(sqlite3* connection, sqlite3_stmt* statement, int index, const TWulSqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<int64_t>(&value))
        rc = sqlite3_bind_int64(statement, index, *number);
    else if (const auto* real = std::get_if<double>(&value))
        rc = sqlite3_bind_double(statement, index, *real);
    else if (const auto* text = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        rc = sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK) ThrowSqlite(connection);
}

TWulSqlValues ReadRow(sqlite3_stmt* statement) {
    int columns = sqlite3_column_count(statement);
    TWulSqlValues row;
    row.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement, i))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
            case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
            default: {
                // Texts and blobs alike, byte for byte.
                const void* bytes = sqlite3_column_blob(statement, i);
                // The size is asked after the bytes, the order SQLite requires for a matching
                // pair. A blob of no length comes back as a null pointer and gives an empty
                // string.
                int size = sqlite3_column_bytes(statement, i);
                row.emplace_back(bytes == nullptr ? std::string()
                                                  : std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)));
            }
        }
    }
    return row;
}

// Reads as far as the digits go: " +42abc" gives 42, "3.9" gives 3. Text without a leading number,
// or a number beyond 64 bits, gives 0.
int64_t LeadingInteger(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && static_cast<unsigned char>(*begin) <= ' ') ++begin;
    if (begin < end && *begin == '+') ++begin;
    int64_t value = 0;
    if (std::from_chars(begin, end, value).ec != std::errc()) return 0;
    return value;
}

int64_t TruncatedReal(double value) {
    if (std::isnan(value)) return 0;
    // The bound is 2^63, the first double past the int64_t range. Casting such a value would be
    // undefined, so it is clamped first; within range -2.9 becomes -2.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

// ---- Values ----

TWulSqlValue IdValue(int64_t id) { return id == 0 ? TWulSqlValue() : TWulSqlValue(id); }

// Unlike IdValue, this stores 0 as 0, so a status of zero stays distinct from NULL.
TWulSqlValue NumberValue(int32_t number) { return TWulSqlValue(static_cast<int64_t>(number)); }

// Empty text is stored as NULL, which FieldText reads back as empty. A column declared "not null"
// refuses it.
TWulSqlValue TextValue(const std::string& text) { return text.empty() ? TWulSqlValue() : TWulSqlValue(text); }

// A column index beyond the row throws std::out_of_range. Reals take the shortest form that reads
// back to the same value, which fits the 32 characters.
std::string FieldText(const TWulSqlValues& row, size_t column) {
    const TWulSqlValue& value = row.at(column);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
        return std::string(buffer, result.ptr);
    }
    return {};
}

int64_t FieldInt64(const TWulSqlValues& row, size_t column) {
    const TWulSqlValue& value = row.at(column);
    if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    if (const auto* text = std::get_if<std::string>(&value)) return LeadingInteger(*text);
    if (const auto* real = std::get_if<double>(&value)) return TruncatedReal(*real);
    return 0;
}

// Keeps only the low 32 bits: 4294967297 gives 1. Where the range matters, use FieldInt64 and test
// it, as ReadSchemaVersion does.
int32_t FieldInt32(const TWulSqlValues& row, size_t column) { return static_cast<int32_t>(FieldInt64(row, column)); }

// The product folder and the internal name are joined without a separator, so ProductDir has to
// end with one. Project 7 gives a file named "PROJECT-7.db".
std::string ProjectDatabaseFileName(int64_t projectId) {
    TWulProfile* profile = WulProfile();
    if (profile == nullptr) throw EWulDatabase("The program's profile is not installed");
    return profile->ProductDir() + profile->VersionInfo().InternalName + "/PROJECT-" + std::to_string(projectId) +
           ".db";
}

// ---- TWulDatabase ----

TWulDatabase::TLocker::TLocker(int64_t projectId)
    : TWulLocker("{2D83132A-35C4-4ADE-A8A1-3D1F4251C3E8-" + std::to_string(projectId) + "}") {}

// The lock is held for the whole opening, so two threads of this program can't both find a project
// without a schema and create it. A constructor that throws gets no destructor call, so the
// handler below does the cleanup itself.
TWulDatabase::TWulDatabase(int64_t projectId) : projectId_(projectId), locker_(projectId) {
    std::lock_guard<TLocker> guard(locker_);
    try {
        fileName_ = ProjectDatabaseFileName(projectId);
        int rc = sqlite3_open_v2(fileName_.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite hands out a connection even when opening fails, and the reason is read from it.
        // Only when memory runs out is there none to ask.
        if (connection_ == nullptr) throw EWulSqlite(rc, "Cannot open the database \"" + fileName_ + "\": out of memory");
        if (rc != SQLITE_OK) ThrowSqlite(connection_, "Cannot open the database \"" + fileName_ + "\": ");
        sqlite3_extended_result_codes(connection_, 1);
        sqlite3_busy_timeout(connection_, BusyTimeoutMs);
        // Double-quoted words are names only: a misspelt column fails instead of being
        // read as text.
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        Run("pragma foreign_keys = on", {});
        // A write-ahead log: a commit appends to one file and waits for the disk once, and
        // readers never wait for a writer. A file that stays in its old mode (another
        // process holds it) works as before.
        try {
            Run("pragma journal_mode = wal", {}, [](TWulSqlValues&&) { return false; });
        } catch (const EWulSqlite&) {
        }

        int32_t version = ReadSchemaVersion();
        if (version == 0)
            CreateSchema();
        else if (version != SchemaVersion)
            throw EWulDatabase("Project " + std::to_string(projectId) + " database schema version is wrong");
    } catch (const std::exception& error) {
        WulLogFmt("TWulDatabase.Create(), Project %lld, %s, %s", static_cast<long long>(projectId),
                  ExceptionClassName(error).c_str(), error.what());
        // Statements go before the connection: close_v2 would otherwise keep it, and the file,
        // open until the last one is finalized.
        FinalizeStatements();
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
        throw;
    }
}

TWulDatabase::~TWulDatabase() {
    std::lock_guard<TLocker> guard(locker_);
    FinalizeStatements();
    sqlite3_close_v2(connection_);
}

// Gives 0 when there is no "main" table or it has no row, which makes the constructor create the
// schema. Both queries run in one read transaction and so see the same state. The table is looked
// up first because selecting from a missing one would fail. Out-of-range versions give -1, since
// 4294967297 would otherwise narrow to 1 and pass as valid.
int32_t TWulDatabase::ReadSchemaVersion() {
    int64_t version = 0;
    Begin(false);
    try {
        int64_t tables = 0;
        Run("select count(\"name\") from sqlite_master where type = 'table' and name = 'main'", {},
            [&](TWulSqlValues&& row) {
                tables = FieldInt64(row, 0);
                return false;
            });
        if (tables != 0)
            Run("select \"version\" from \"main\"", {}, [&](TWulSqlValues&& row) {
                version = FieldInt64(row, 0);
                return false;
            });
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    // A version beyond 32 bits is as wrong as any other.
    if (version < std::numeric_limits<int32_t>::min() || version > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int32_t>(version);
}

// The version row and all tables are committed together. If a later table fails, the version row
// is undone too, and the next opening does not mistake a partial schema for a finished one.
void TWulDatabase::CreateSchema() {
    Begin(true);
    try {
        for (const char* statement : SchemaStatements) Run(statement, {});
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
}

// With a write-ahead log, commits then no longer wait for the disk; a power cut may lose the
// latest ones but leaves the file consistent. The setting holds for this connection only and can't
// be changed inside a transaction.
void TWulDatabase::SyncAtCheckpoints() { Run("pragma synchronous = normal", {}); }

// A plain "begin" takes no lock until the first statement needs one. "begin immediate" takes the
// write lock now, so waiting for another writer happens here and not halfway through the work.
// Transactions do not nest: a second Begin fails.
void TWulDatabase::Begin(bool forWriting) { Run(forWriting ? "begin immediate" : "begin", {}); }

// A commit that fails may leave the transaction open, so callers keep it inside the try block
// whose handler calls Rollback.
void TWulDatabase::Commit() { Run("commit", {}); }

void TWulDatabase::Rollback() noexcept {
    // Some errors end the transaction by themselves.
    if (connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0)
        sqlite3_exec(connection_, "rollback", nullptr, nullptr, nullptr);
}

// The cache is keyed by the exact SQL text and evicts nothing, so varying data belongs in marks,
// not in the text. When the cached statement is busy or the cache is full, the new one is also put
// in temporary, and the caller must finalize it.
sqlite3_stmt* TWulDatabase::Prepared(const std::string& sql, sqlite3_stmt*& temporary) {
    auto found = statements_.find(sql);
    // A statement still stepping (Run called again from a row handler) is left alone.
    if (found != statements_.end() && sqlite3_stmt_busy(found->second) == 0) return found->second;
    TStatementHandle statement;
    const char* tail = nullptr;
    // Counting the terminating zero in the length spares SQLite a copy of the text.
    if (sqlite3_prepare_v2(connection_, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement.Handle, &tail) !=
        SQLITE_OK)
        ThrowFileFailure(connection_, fileName_);
    // Text holding only blanks or comments prepares without error but yields no statement.
    if (statement.Handle == nullptr) throw EWulDatabase("The SQL text holds no statement");
    if (tail != nullptr && !OnlyBlanksOrSemicolons(tail))
        throw EWulDatabase("The SQL text holds more than one statement");
    sqlite3_stmt* handle = std::exchange(statement.Handle, nullptr);
    if (found == statements_.end() && statements_.size() < MaxPreparedStatements)
        statements_.emplace(sql, handle);
    else
        temporary = handle;
    return handle;
}

void TWulDatabase::FinalizeStatements() noexcept {
    for (auto& [sql, handle] : statements_) sqlite3_finalize(handle);
    statements_.clear();
}

// The number of values must equal the number of marks. The handler returns true to get the next
// row; with no handler, Run stops at the first row.
void TWulDatabase::Run(const std::string& sql, const TWulSqlValues& values,
                       const std::function<bool(TWulSqlValues&&)>& onRow) {
    // Declared before the reset guard and so destroyed after it: a temporary statement is reset
    // first, then finalized.
    TStatementHandle temporary;
    sqlite3_stmt* statement = Prepared(sql, temporary.Handle);
    // A kept statement is reset however Run is left, so it holds no read or write.
    struct TReset {
        sqlite3_stmt* Handle;
        ~TReset() {
            sqlite3_reset(Handle);
            // A reset keeps the bound values; clearing them frees the copied texts while the
            // statement waits in the cache.
            sqlite3_clear_bindings(Handle);
        }
    } reset{statement};
    int marks = sqlite3_bind_parameter_count(statement);
    if (static_cast<size_t>(marks) != values.size())
        throw EWulDatabase("The statement takes " + std::to_string(marks) + " values, " +
                           std::to_string(values.size()) + " given");
    for (size_t i = 0; i < values.size(); ++i) Bind(connection_, statement, static_cast<int>(i) + 1, values[i]);
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) ThrowFileFailure(connection_, fileName_);
        if (!onRow || !onRow(ReadRow(statement))) return;
    }
}

// Belongs to the connection, not to a statement: it is 0 before the first insert, and an insert
// that fails leaves the earlier id. Read it right after the insert succeeds.
int64_t TWulDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(connection_); }

}  // namespace wul
