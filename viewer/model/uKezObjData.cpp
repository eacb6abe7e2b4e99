/*
 * Runs SQL on a temporary SQLite file and holds the sorted lookup maps and the outline geometry of
 * a track. Handle() connects on demand and Connect begins a transaction at once, so changes gather
 * until Commit or Rollback ends it and begins the next. Queries and ExecuteDirect get their
 * statements from KezPrepare, while a TKezCommand keeps one compiled statement for repeated runs.
 * The maps sort at each Add so that Bisect can search them. The outline functions take the index
 * of the last point to use, and TrackOutline builds on the angle from TrackAngle.
 */
#include "uKezObjData.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "uKezObjFile.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"

namespace {

// Code and message are those of the latest call on the handle, so this must run before any other
// SQLite call on it. A null handle is reported as lack of memory.
[[noreturn]] void SqlError(sqlite3* handle, const std::string& operation) {
    const int code = handle ? sqlite3_extended_errcode(handle) : SQLITE_NOMEM;
    throw EKezSqlError(operation + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory"), code);
}

// The index counts from 1, as SQLite numbers parameters. SQLITE_TRANSIENT makes SQLite copy the
// text, so the value need not outlive this call, and passing the size keeps zero bytes inside the
// text.
void Bind(sqlite3* handle, sqlite3_stmt* stmt, int index, const TKezSqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<int64_t>(&value))
        rc = sqlite3_bind_int64(stmt, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt, index, *d);
    else if (const auto* s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        rc = sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) SqlError(handle, "TKezDataBase.Bind");
}

// Decides whether anything follows the first statement: the rest of "select 1; ;" counts as blank,
// that of "select 1; select 2" does not. A trailing SQL comment counts as text.
bool OnlyBlanks(const char* text) {
    for (; text && *text; ++text)
        if (!(*text == ';' || static_cast<unsigned char>(*text) <= ' ')) return false;
    return true;
}

void RemoveFile(const std::string& path) {
    if (!path.empty()) std::remove(path.c_str());
}

template <class Item>
Item ItemAt(const std::vector<Item>& items, int index, const char* operation) {
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EListError(Format("%s: list index (%d) out of bounds", {operation, index}));
    return items[static_cast<std::size_t>(index)];
}

// The collation of the user's locale, ties between different texts broken by bytes.
int CompareKeys(const std::string& a, const std::string& b) {
    // Without the comparison by bytes, a search could stop at a different text that the locale
    // ranks as equal.
    const int c = std::strcoll(a.c_str(), b.c_str());
    if (c != 0) return c;
    return a.compare(b);
}

// The bisection of the sorted maps: some index whose key compares equal, -1 when none.
template <class Items, class Compare>
int Bisect(const Items& items, Compare compare) {
    // The compare function tells where the sought key lies relative to the item: negative means
    // before it, positive after it. Among equal keys the one met first is returned, so with three
    // equal items that is index 1. An empty list starts with high = -1 and gives -1.
    int low = 0, high = static_cast<int>(items.size()) - 1;
    while (high >= low) {
        const int middle = low + (high - low) / 2;
        const int c = compare(items[static_cast<std::size_t>(middle)]);
        if (c < 0)
            high = middle - 1;
        else if (c > 0)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

// Since high is an index and not a count, an empty list fails for every value of high.
void CheckHigh(const std::vector<TKezPointD>& points, int32_t high, const char* operation) {
    if (high < 0 || static_cast<std::size_t>(high) >= points.size())
        throw EKezObjException(Format("%s: invalid index, Count = %d, High = %d",
                                      {operation, static_cast<int>(points.size()), high}));
}

int32_t Bound(double value, int32_t shift) {
    if (std::isnan(value)) throw EKezObjException("OutlineBounds: a coordinate is not a number");
    // The limits stay one inside the int32_t range so that a shift of -1 or 1 cannot overflow:
    // 1e12 is clamped to 2147483646 and ends as 2147483647 with shift 1.
    constexpr double lo = std::numeric_limits<int32_t>::min() + 1.0;
    constexpr double hi = std::numeric_limits<int32_t>::max() - 1.0;
    return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi))) + shift;
}

}  // namespace

// ---- fields ----

int64_t TKezField::AsInteger() const {
    if (const auto* i = std::get_if<int64_t>(&Value)) return *i;
    if (const auto* d = std::get_if<double>(&Value)) {
        // Converting a double outside the int64_t range is undefined in C++, so such values,
        // infinities and NaN give 0. Others lose their fraction: -2.9 becomes -2.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return 0;
        return static_cast<int64_t>(*d);
    }
    if (const auto* s = std::get_if<std::string>(&Value)) {
        long long v = 0;
        // A leading number is enough: "12abc" gives 12, "abc" gives 0.
        return std::sscanf(s->c_str(), "%lld", &v) == 1 ? v : 0;
    }
    return 0;
}

double TKezField::AsFloat() const {
    if (const auto* i = std::get_if<int64_t>(&Value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&Value)) return *d;
    if (const auto* s = std::get_if<std::string>(&Value)) return StrToFloatDefDot(*s, 0);
    return 0;
}

// Null comes back as an empty string and so cannot be told from an empty text here.
std::string TKezField::AsString() const {
    if (const auto* i = std::get_if<int64_t>(&Value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&Value)) return FloatToStrDot(*d);
    if (const auto* s = std::get_if<std::string>(&Value)) return *s;
    return std::string();
}

// ---- statements ----

sqlite3_stmt* KezPrepare(sqlite3* handle, const std::string& sql, const TKezSqlValues& values) {
    // The caller owns the returned statement and must finalize it. When compiling fails, SQLite
    // leaves stmt null, so that throw has nothing to release; the later checks run inside the try
    // block because by then a statement may exist.
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK)
        SqlError(handle, "TKezDataBase.Prepare");
    try {
        // Text of only blanks or SQL comments compiles without an error but yields no statement.
        if (!stmt) throw EKezObjException("TKezDataBase.Prepare: no statement in <" + sql + ">");
        if (!OnlyBlanks(tail)) throw EKezObjException("TKezDataBase.Prepare: more than one statement in <" + sql + ">");
        // SQLite would treat a parameter without a value as null, so a wrong count is refused
        // instead.
        if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(values.size()))
            throw EKezObjException(Format("TKezDataBase.Prepare: %d values for %d parameters in <%s>",
                                          {static_cast<int>(values.size()), sqlite3_bind_parameter_count(stmt), sql}));
        for (std::size_t i = 0; i < values.size(); ++i) Bind(handle, stmt, static_cast<int>(i) + 1, values[i]);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return stmt;
}

// The statement is compiled on the connection open at this moment and stays tied to it. The number
// of values is checked in Execute, where they arrive.
TKezCommand::TKezCommand(TKezDataBase& dataBase, const std::string& sql) : db_(dataBase) {
    sqlite3* handle = db_.Handle();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail) != SQLITE_OK)
        SqlError(handle, "TKezDataBase.Prepare");
    if (!stmt_ || !OnlyBlanks(tail)) {
        // The destructor does not run when a constructor throws, so the statement is released
        // here; finalizing null does nothing.
        sqlite3_finalize(stmt_);
        throw EKezObjException("TKezDataBase.Prepare: not one statement in <" + sql + ">");
    }
}

TKezCommand::~TKezCommand() { sqlite3_finalize(stmt_); }

void TKezCommand::Execute(const TKezSqlValues& values) {
    sqlite3* handle = db_.Handle();
    if (sqlite3_bind_parameter_count(stmt_) != static_cast<int>(values.size()))
        throw EKezObjException(Format("TKezCommand.Execute: %d values for %d parameters",
                                      {static_cast<int>(values.size()), sqlite3_bind_parameter_count(stmt_)}));
    // Bindings survive a reset in SQLite, but the count check above ensures that each one is
    // replaced on every run.
    for (std::size_t i = 0; i < values.size(); ++i) Bind(handle, stmt_, static_cast<int>(i) + 1, values[i]);
    int rc;
    // Rows are dropped, yet the statement must be stepped until it reports that it is done.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt_);
        return;
    }
    // The message is copied before the reset, another call on the same handle that may change it.
    // The reset is needed after a failure too, so that the command can run again.
    const EKezSqlError error("TKezCommand.Execute: " + std::string(sqlite3_errmsg(handle)), sqlite3_extended_errcode(handle));
    sqlite3_reset(stmt_);
    throw error;
}

TKezQuery::~TKezQuery() { Close(); }

void TKezQuery::Open(const std::string& sql, const TKezSqlValues& values) {
    Close();
    sqlite3* handle = db_.Handle();
    stmt_ = KezPrepare(handle, sql, values);
    // Next does nothing while eof_ is set, so it is cleared before the first row is fetched. After
    // Open the query stands on that row, or eof_ is already true when the result is empty.
    eof_ = false;
    try {
        Next();
    } catch (...) {
        Close();
        throw;
    }
}

void TKezQuery::Close() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
}

void TKezQuery::Next() {
    // The eof_ test matters because SQLite would start a finished statement anew on a further
    // step.
    if (!stmt_ || eof_) return;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return;
    // Set before the throw, so a query that failed counts as ended. The error is read from handle_
    // directly, as Handle() would connect if there were no connection.
    eof_ = true;
    if (rc != SQLITE_DONE) SqlError(db_.handle_, "TKezQuery.Next");
}

int TKezQuery::FieldCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string TKezQuery::FieldName(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EKezObjException(Format("TKezQuery.FieldName: invalid index %d", {index}));
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

// Case is ignored for ASCII letters only. When several columns share a name, the first is found.
int TKezQuery::FieldIndex(const std::string& name) const {
    const std::string wanted = UpperCaseAscii(name);
    for (int i = 0; i < FieldCount(); ++i)
        if (UpperCaseAscii(FieldName(i)) == wanted) return i;
    return -1;
}

TKezField TKezQuery::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EKezObjException(Format("TKezQuery.Field: invalid index %d", {index}));
    if (eof_) throw EKezObjException("TKezQuery.Field: no current row");
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER: return TKezField(static_cast<int64_t>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT: return TKezField(sqlite3_column_double(stmt_, index));
        case SQLITE_NULL: return TKezField();
        default: {
            // The text is fetched before its length because sqlite3_column_text may convert the
            // value, and the length must be that of the result. Blobs also take this path and
            // arrive as a string of their bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return TKezField(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
        }
    }
}

TKezField TKezQuery::FieldByName(const std::string& name) const {
    const int index = FieldIndex(name);
    if (index < 0) throw EKezObjException("TKezQuery.FieldByName: field <" + name + "> not found");
    return Field(index);
}

// ---- database ----

TKezDataBase::TKezDataBase(const std::string& prefix) {
    if (!KezProfile) throw EKezObjException("TKezDataBase.Create: no profile");
    fileName_ = KezProfile->NewTempFile(prefix);
    try {
        Connect();
    } catch (...) {
        // The destructor does not run after a failed constructor, so the file is removed here.
        Close();
        RemoveFile(fileName_);
        throw;
    }
}

TKezDataBase::~TKezDataBase() {
    Close();
    RemoveFile(fileName_);
}

void TKezDataBase::Run(const char* sql) {
    if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        SqlError(handle_, std::string("TKezDataBase: ") + sql);
}

void TKezDataBase::Connect() {
    if (handle_) return;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(fileName_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
        const int code = handle ? sqlite3_extended_errcode(handle) : rc;
        // SQLite usually hands out a handle even when opening fails, and it must be closed, but
        // only after message and code have been read from it.
        sqlite3_close(handle);
        throw EKezSqlError("TKezDataBase.Connect: " + message + ": " + fileName_, code);
    }
    handle_ = handle;
    sqlite3_extended_result_codes(handle_, 1);
    sqlite3_busy_timeout(handle_, BusyTimeoutMs);
    try {
        // With a transaction open from the start, statements do not commit one by one. Should this
        // fail, Close resets handle_ and the next Handle() tries again.
        Run("begin");
    } catch (...) {
        Close();
        throw;
    }
}

sqlite3* TKezDataBase::Handle() {
    Connect();
    return handle_;
}

void TKezDataBase::Close() {
    // The queries are closed first because their statements belong to the connection about to go.
    Query.Close();
    Query2.Close();
    if (!handle_) return;
    // Uncommitted changes are dropped; a failure here leaves nothing to keep.
    if (!sqlite3_get_autocommit(handle_)) sqlite3_exec(handle_, "rollback", nullptr, nullptr, nullptr);
    // Unlike sqlite3_close, this call accepts statements that are not yet finalized, such as that
    // of a living TKezCommand, and frees the connection once the last is gone.
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

// The file name is kept, so the next Handle() creates the database anew under the same name.
void TKezDataBase::Reset() {
    Close();
    RemoveFile(fileName_);
}

void TKezDataBase::ExecuteDirect(const std::string& sql, const TKezSqlValues& values) {
    sqlite3* handle = Handle();
    sqlite3_stmt* stmt = KezPrepare(handle, sql, values);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(stmt);
        return;
    }
    // The error is copied while the statement still exists, since finalizing it may change the
    // handle's message.
    const EKezSqlError error("TKezDataBase.ExecuteDirect: " + std::string(sqlite3_errmsg(handle)),
                             sqlite3_extended_errcode(handle));
    sqlite3_finalize(stmt);
    throw error;
}

void TKezDataBase::Commit() {
    Handle();
    // Autocommit is on when no transaction is open, for instance after SQLite rolled one back
    // itself on a serious error; a commit would then fail. In both cases a new transaction
    // follows.
    if (!sqlite3_get_autocommit(handle_)) Run("commit");
    Run("begin");
}

void TKezDataBase::Rollback() {
    // Open queries would read across the rollback, so they end here, while Commit leaves them
    // open.
    Query.Close();
    Query2.Close();
    Handle();
    if (!sqlite3_get_autocommit(handle_)) Run("rollback");
    Run("begin");
}

int64_t TKezDataBase::LastInsertRowId() const { return handle_ ? sqlite3_last_insert_rowid(handle_) : 0; }

std::string TKezDataBase::TrimmedText(const std::string& text) {
    // Blanks and control characters go at both ends, and tabs go everywhere: " a\tb " becomes
    // "ab". The cast to unsigned char keeps UTF-8 bytes above 127 from counting as blanks.
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    std::string trimmed;
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\t') trimmed += text[i];
    return trimmed;
}

// Makes an SQL literal of the trimmed text by doubling each quote: it's becomes 'it''s'.
std::string TKezDataBase::QuoteText(const std::string& text) {
    std::string quoted = "'";
    for (const char c : TrimmedText(text)) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// ---- sorted maps ----

void TKezDataLink::Add(int64_t key, const std::string& text) {
    // Equal keys are all kept, the older one first thanks to the stable sort.
    items_.push_back({key, text});
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TKezLinkItem& a, const TKezLinkItem& b) { return a.Key < b.Key; });
    ++counter_;
}

int TKezDataLink::IndexOf(int64_t key) const {
    // The keys are compared rather than subtracted, as a difference of two int64_t values can
    // overflow.
    return Bisect(items_, [key](const TKezLinkItem& item) { return key < item.Key ? -1 : key > item.Key ? 1 : 0; });
}

bool TKezDataLink::Find(int64_t key, std::string& text) const {
    const int index = IndexOf(key);
    text = index < 0 ? std::string() : items_[static_cast<std::size_t>(index)].Text;
    return index >= 0;
}

void TKezDataLink::Delete(int index) {
    // Called only for its range check; the returned copy is dropped.
    ItemAt(items_, index, "TKezDataLink.Delete");
    items_.erase(items_.begin() + index);
}

TKezLinkItem TKezDataLink::GetItem(int index) const { return ItemAt(items_, index, "TKezDataLink.GetItem"); }

// Delete does not lower counter_, so a deletion frees no name: after three additions and one
// deletion the next is still "Mark4". Widening before the addition avoids an overflow.
std::string TKezDataLink::NextName() const { return "Mark" + std::to_string(static_cast<int64_t>(counter_) + 1); }

void TKezHashString::Add(const std::string& key, const std::string& value) {
    // The item holds the value first and the key second, the reverse of the parameters.
    items_.push_back({value, key});
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TKezHashItem& a, const TKezHashItem& b) { return CompareKeys(a.Key, b.Key) < 0; });
}

bool TKezHashString::Find(const std::string& key, std::string& value) const {
    // The search relies on the order made by Add, so the collation of the locale must not change
    // between the two.
    const int index = Bisect(items_, [&key](const TKezHashItem& item) { return CompareKeys(key, item.Key); });
    value = index < 0 ? std::string() : items_[static_cast<std::size_t>(index)].Value;
    return index >= 0;
}

TKezHashItem TKezHashString::GetItem(int index) const { return ItemAt(items_, index, "TKezHashString.GetItem"); }

// ---- outline of a track ----

double TrackAngle(const std::vector<TKezPointD>& points, int32_t high) {
    // Gives the angle of the least-squares line of Y over X: for (0,0) and (2,2) covariance and
    // variance are both 1, so the result is atan(1), a quarter of pi.
    CheckHigh(points, high, "TrackAngle");
    const double count = high + 1.0;
    double meanX = 0, meanY = 0;
    for (int32_t i = 0; i <= high; ++i) {
        meanX += points[static_cast<std::size_t>(i)].X;
        meanY += points[static_cast<std::size_t>(i)].Y;
    }
    meanX /= count;
    meanY /= count;
    double covariance = 0, variance = 0;
    for (int32_t i = 0; i <= high; ++i) {
        const double dx = points[static_cast<std::size_t>(i)].X - meanX;
        covariance += dx * (points[static_cast<std::size_t>(i)].Y - meanY);
        variance += dx * dx;
    }
    covariance /= count;
    variance /= count;
    // A variance of 0 means that the points share one X and the slope has no value; the covariance
    // is then 0 as well and the angle is half of pi.
    if (variance != 0) return std::atan(covariance / variance);
    return covariance >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
}

std::array<TKezPointD, 4> TrackOutline(const std::vector<TKezPointD>& points, int32_t high, int32_t margin) {
    CheckHigh(points, high, "TrackOutline");
    if (high == 0) {
        // A single point has no direction, so it gets an upright square. The division is an
        // integer one: margin 5 gives h = 3, and margin 0 still gives h = 1.
        const double h = margin / 2 + 1;
        const TKezPointD p = points[0];
        return {{{p.X - h, p.Y + h}, {p.X + h, p.Y + h}, {p.X + h, p.Y - h}, {p.X - h, p.Y - h}}};
    }
    const double a = TrackAngle(points, high);
    const double c = std::cos(a), s = std::sin(a);
    double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
    for (int32_t i = 0; i <= high; ++i) {
        const TKezPointD p = points[static_cast<std::size_t>(i)];
        // Turns the point into the frame of the track, u along its line and v across it.
        const double u = p.X * c + p.Y * s;
        const double v = -p.X * s + p.Y * c;
        // The first point sets all four limits; starting from 0 would pull the origin into the
        // outline.
        if (i == 0 || u < uMin) uMin = u;
        if (i == 0 || u > uMax) uMax = u;
        if (i == 0 || v < vMin) vMin = v;
        if (i == 0 || v > vMax) vMax = v;
    }
    // Widening in the turned frame puts the margin at right angles to each side, whatever the
    // angle.
    uMin -= margin;
    uMax += margin;
    vMin -= margin;
    vMax += margin;
    const auto back = [c, s](double u, double v) { return TKezPointD{u * c - v * s, u * s + v * c}; };
    // The corners go round in the same order as for a single point. For (0,0) and (10,0) with
    // margin 2 they are (-2,2), (12,2), (12,-2) and (-2,-2).
    return {back(uMin, vMax), back(uMax, vMax), back(uMax, vMin), back(uMin, vMin)};
}

TKezRect OutlineBounds(const std::vector<TKezPointD>& points, int32_t high) {
    CheckHigh(points, high, "OutlineBounds");
    double minX = points[0].X, maxX = minX, minY = points[0].Y, maxY = minY;
    for (int32_t i = 0; i <= high; ++i) {
        const TKezPointD p = points[static_cast<std::size_t>(i)];
        // Tested for each point because std::min and std::max as called here would silently pass
        // over a NaN.
        if (std::isnan(p.X) || std::isnan(p.Y)) throw EKezObjException("OutlineBounds: a coordinate is not a number");
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Bound cuts towards zero, so each side is moved out by one to keep the points inside: X from
    // -3.7 to 5.2 gives -4 and 6.
    return {Bound(minX, -1), Bound(minY, -1), Bound(maxX, 1), Bound(maxY, 1)};
}
