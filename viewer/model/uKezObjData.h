#pragma once
// What every object list keeps its data in: a private SQLite database in the run folder
// (TKezDataBase, the one class that talks to SQLite), the sorted maps from a frame to its
// frame table and from a text to a text, and the geometry of the outline drawn around
// the marks of one object on a frame.
//
// The database holds one transaction open at all times, as the list kinds expect: what
// they run goes into it, and Commit or Rollback end it and begin the next. Values always
// reach SQLite as bound parameters ("?" in the statement); only table and column names
// the program makes itself are part of the SQL text. The file lives only for the run,
// so it has no schema version: each list defines its tables when it opens.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "uKezSurvey.h"

struct sqlite3;
struct sqlite3_stmt;
class TKezDataBase;

// An error that SQLite reported, with its extended result code.
class EKezSqlError : public std::runtime_error {
public:
    EKezSqlError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// A value bound to a statement or read from a row: null, integer, real or text.
using TKezSqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using TKezSqlValues = std::vector<TKezSqlValue>;

// One value of a row, kept after the row has moved on. Null reads as 0 or "".
class TKezField {
public:
    TKezField() = default;
    explicit TKezField(TKezSqlValue value) : Value(std::move(value)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(Value); }
    // A real is truncated (0 when it does not fit); a text gives its leading integer.
    int64_t AsInteger() const;
    // A text that is no number gives 0.
    double AsFloat() const;
    // Integers in decimal, reals as FloatToStrDot.
    std::string AsString() const;

    TKezSqlValue Value;
};

// A statement that returns rows, over the database's connection: Open runs it and makes
// its first row current.
class TKezQuery {
public:
    explicit TKezQuery(TKezDataBase& dataBase) : db_(dataBase) {}
    ~TKezQuery();
    TKezQuery(const TKezQuery&) = delete;
    TKezQuery& operator=(const TKezQuery&) = delete;

    // Closes what was open first; connects the database when needed.
    void Open(const std::string& sql, const TKezSqlValues& values = {});
    void Close();
    bool Active() const { return stmt_ != nullptr; }
    // No current row: none was returned, or Next went past the last.
    bool Eof() const { return eof_; }
    void Next();

    int FieldCount() const;
    std::string FieldName(int index) const;
    // The first column of that name (case-insensitive, as SQL names are), -1 when none.
    int FieldIndex(const std::string& name) const;
    // EKezObjException outside the columns or without a current row.
    TKezField Field(int index) const;
    TKezField FieldByName(const std::string& name) const;

private:
    TKezDataBase& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool eof_ = true;
};

// A statement that returns no rows, prepared once and run many times with new values (a
// bulk insert); it must be freed before its database closes or resets.
class TKezCommand {
public:
    // Connects the database when needed; the statement's refusal reaches the caller.
    TKezCommand(TKezDataBase& dataBase, const std::string& sql);
    ~TKezCommand();
    TKezCommand(const TKezCommand&) = delete;
    TKezCommand& operator=(const TKezCommand&) = delete;

    // Binds the values (their number must match) and runs the statement in the open
    // transaction.
    void Execute(const TKezSqlValues& values);

private:
    TKezDataBase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class TKezDataBase {
public:
    // A new file in the run folder (the profile's NewTempFile with the prefix, such as the
    // list's class name), created at once; SQLite's refusal reaches the caller.
    explicit TKezDataBase(const std::string& prefix);
    // Closes the connection and deletes the file.
    ~TKezDataBase();
    TKezDataBase(const TKezDataBase&) = delete;
    TKezDataBase& operator=(const TKezDataBase&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool Connected() const { return handle_ != nullptr; }

    // Opens the connection (creating the file when it is missing) and begins the
    // transaction; nothing when connected.
    void Connect();
    // Closes both queries, drops what was not committed and closes the connection.
    void Close();
    // Close, then delete the file: the next Connect starts an empty database.
    void Reset();

    // Runs one statement that returns no rows, in the open transaction; connects first
    // when needed. The values bind to its "?" marks in order; their number must match.
    void ExecuteDirect(const std::string& sql, const TKezSqlValues& values = {});
    // End the transaction and begin the next one; Rollback closes both queries first.
    void Commit();
    void Rollback();
    // The row id SQLite gave the last inserted row.
    int64_t LastInsertRowId() const;

    // The text as an SQL string literal: characters up to the blank trimmed at both ends,
    // every TAB removed, single quotes doubled, enclosed in single quotes.
    static std::string QuoteText(const std::string& text);
    // The same text unquoted: what a bound value of that literal holds.
    static std::string TrimmedText(const std::string& text);

    // Reads for the outer loops and the grids, and reads nested inside a loop over Query.
    TKezQuery Query{*this};
    TKezQuery Query2{*this};

    // How long a statement waits for another reader of the file (the sqlite3 command).
    static constexpr int BusyTimeoutMs = 5000;

private:
    friend class TKezQuery;
    friend class TKezCommand;
    // The connection, made when needed.
    sqlite3* Handle();
    void Run(const char* sql);

    std::string fileName_;
    sqlite3* handle_ = nullptr;
};

// Prepares one statement and binds the values; EKezSqlError for SQLite's refusal,
// EKezObjException for text after the first statement or a wrong number of values.
sqlite3_stmt* KezPrepare(sqlite3* handle, const std::string& sql, const TKezSqlValues& values);

// ---- sorted maps ----

struct TKezLinkItem {
    int64_t Key = 0;
    std::string Text;
};

// Frame to the name of its frame table, sorted by the frame's id (TKezFits::GetId, never
// reused during a run, so a table can never be found for a later frame at the same
// address). Counter counts the Add calls and names the tables: Mark1, Mark2, ...
class TKezDataLink {
public:
    // Appends and sorts again; Counter + 1. Duplicate keys are not refused.
    void Add(int64_t key, const std::string& text);
    // Some entry with that key, -1 when none.
    int IndexOf(int64_t key) const;
    bool Find(int64_t key, std::string& text) const;
    // EListError for an index outside the entries. Counter stays.
    void Delete(int index);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TKezLinkItem GetItem(int index) const;
    int32_t Counter() const { return counter_; }
    // "Mark" and Counter + 1: the name of the next frame table.
    std::string NextName() const;

private:
    std::vector<TKezLinkItem> items_;
    int32_t counter_ = 0;
};

struct TKezHashItem {
    std::string Value;
    std::string Key;
};

// Text to text, sorted by key in the collation of the user's locale, case-sensitive.
// Keys that collate equally but differ are still told apart (by their bytes), so two
// frame names never share an entry.
class TKezHashString {
public:
    void Add(const std::string& key, const std::string& value);
    bool Find(const std::string& key, std::string& value) const;
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError for an index outside the entries.
    TKezHashItem GetItem(int index) const;

private:
    std::vector<TKezHashItem> items_;
};

// ---- outline of a track ----

// The direction of the least-squares line through points[0 .. high], radians in
// [-pi/2, pi/2]; a vertical line gives pi/2. EKezObjException when high is outside the
// points.
double TrackAngle(const std::vector<TKezPointD>& points, int32_t high);
// The rectangle along that line around the points, widened by margin on every side;
// corners in the order (Umin, Vmax), (Umax, Vmax), (Umax, Vmin), (Umin, Vmin). One point
// gives the square of half-size margin div 2 + 1.
std::array<TKezPointD, 4> TrackOutline(const std::vector<TKezPointD>& points, int32_t high, int32_t margin);
// Integer bounds one pixel outside the points (coordinates truncated towards zero), kept
// within the 32-bit range; EKezObjException for a coordinate that is not a number.
TKezRect OutlineBounds(const std::vector<TKezPointD>& points, int32_t high);
