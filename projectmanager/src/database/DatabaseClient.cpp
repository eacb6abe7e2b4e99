/*
 * Runs SQL against one project's database under its lock, so that work either completes or is
 * rolled back. The insert, update and select methods hand their work to Guarded, which begins and
 * commits a transaction of its own unless StartTransaction has already opened one. inTransaction_
 * carries that choice: while it is set, the lock stays held until Commit, Rollback or a failed
 * statement releases it.
 */
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/log/uWulLog.h"

namespace wul {

TWulDatabaseClient::TWulDatabaseClient(int64_t projectId) : database_(projectId) {}

TWulDatabaseClient::~TWulDatabaseClient() {
    // An owner that left its transaction without ending it (an exception between two
    // statements) must not leave the project locked for every other thread.
    Rollback();
}

// ---- Transactions ----

void TWulDatabaseClient::StartTransaction() {
    if (inTransaction_) throw EWulDatabase("A transaction is open already");
    database_.Locker().Enter();
    try {
        database_.Begin(true);
    } catch (...) {
        database_.Locker().Leave();
        throw;
    }
    inTransaction_ = true;
}

void TWulDatabaseClient::Commit() {
    if (!inTransaction_) throw EWulDatabase("No transaction is open to commit");
    // Cleared before the commit because both outcomes below release the lock; if it stayed set, a
    // later Rollback would release it a second time.
    inTransaction_ = false;
    try {
        database_.Commit();
    } catch (...) {
        database_.Rollback();
        database_.Locker().Leave();
        throw;
    }
    database_.Locker().Leave();
}

void TWulDatabaseClient::Rollback() {
    if (inTransaction_) EndAfterError();
}

void TWulDatabaseClient::EndAfterError() noexcept {
    inTransaction_ = false;
    database_.Rollback();
    database_.Locker().Leave();
}

// ---- Generic operations ----

template <typename Work>
auto TWulDatabaseClient::Guarded(const char* operation, bool forWriting, const std::string* const& sql, Work&& work) {
    // Inside a caller's transaction the work only joins in: locking, beginning and committing stay
    // with StartTransaction and Commit.
    const bool own = !inTransaction_;
    if (own) database_.Locker().Enter();
    try {
        if (own) database_.Begin(forWriting);
        auto result = work();
        if (own) {
            database_.Commit();
            database_.Locker().Leave();
        }
        return result;
    } catch (const std::exception& error) {
        WulLogFmt("TWulDatabaseClient.%s(), %s, %s, %s", operation, ExceptionClassName(error).c_str(), error.what(),
                  sql != nullptr ? sql->c_str() : "");
        // A failure ends the caller's transaction too, not just this statement: earlier work in it
        // is undone, and a Commit that follows throws because none is open.
        EndAfterError();
        throw;
    } catch (...) {
        EndAfterError();
        throw;
    }
}

int64_t TWulDatabaseClient::InsertRecord(const std::string& sql, const TWulSqlValues& values) {
    const std::string* current = &sql;
    return Guarded("InsertRecord", true, current, [&] {
        database_.Run(sql, values);
        return database_.LastInsertRowId();
    });
}

void TWulDatabaseClient::UpdateRecord(const std::string& sql, const TWulSqlValues& values) {
    const std::string* current = &sql;
    Guarded("UpdateRecord", true, current, [&] {
        database_.Run(sql, values);
        return true;
    });
}

void TWulDatabaseClient::UpdateRecords(const std::vector<TStatement>& statements) {
    const std::string* current = nullptr;
    Guarded("UpdateRecord", true, current, [&] {
        for (const TStatement& statement : statements) {
            // Guarded holds a reference to this pointer, so the log names the statement that
            // failed.
            current = &statement.Sql;
            database_.Run(statement.Sql, statement.Values);
        }
        return true;
    });
}

TWulSqlValues TWulDatabaseClient::SelectRecord(const std::string& sql, const TWulSqlValues& values) {
    const std::string* current = &sql;
    return Guarded("SelectRecord", false, current, [&] {
        TWulSqlValues first;
        database_.Run(sql, values, [&](TWulSqlValues&& row) {
            first = std::move(row);
            // False asks for no further rows. Without a match, first stays empty, which callers
            // test with row.empty().
            return false;
        });
        return first;
    });
}

int32_t TWulDatabaseClient::SelectRecords(const std::string& sql, const TWulSqlValues& values,
                                          const TRowHandler& handler) {
    const std::string* current = &sql;
    return Guarded("SelectRecords", false, current, [&] {
        int32_t count = 0;
        database_.Run(sql, values, [&](TWulSqlValues&& row) {
            ++count;
            // Runs with the lock held and the transaction open, so a slow handler keeps other
            // threads waiting and a throwing one causes a rollback.
            handler(row);
            return true;
        });
        return count;
    });
}

}  // namespace wul
