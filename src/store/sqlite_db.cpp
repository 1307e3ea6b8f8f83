/*
 * Wraps the SQLite C API in three pieces. A connection keeps one prepared statement per SQL text
 * for reuse. A move-only Query borrows a statement to bind named parameters, step, and read
 * columns by name; it is used as Prepare, Bind, Open or Exec, then reads and Next, and on
 * destruction it hands the statement back to be reset or finalized. WriteScope nests writes: the
 * outermost scope begins an immediate transaction, inner ones open numbered savepoints, and any
 * scope destroyed without Commit rolls back its own writes. Failures throw DbError carrying
 * SQLite's extended code, which PlainMessage turns into a sentence for the bookkeeper.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>

namespace orvanta {

namespace {

// With no handle only the caller's text is returned; otherwise the connection's current SQLite
// message is appended after a colon.
std::string Message(sqlite3* db, const std::string& what) {
  std::string msg = what;
  if (db != nullptr) {
    msg += ": ";
    msg += sqlite3_errmsg(db);
  }
  return msg;
}

}  // namespace

std::string DbError::PlainMessage() const {
  // Extended result codes keep the primary code in the low eight bits, so masking sends every
  // extended variant of, say, SQLITE_IOERR to its primary case.
  switch (code_ & 0xff) {
    case SQLITE_FULL:
      return "The book could not be saved: the disk is full.";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "The book could not be saved: the book file or its folder is read-only.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "The book is in use by another program. Please try again in a moment.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "The book file is damaged and could not be read.";
    case SQLITE_IOERR:
      return "The book could not be read or saved: the disk reported an error.";
    case SQLITE_CANTOPEN:
      return "The book file could not be opened.";
    default:
      return "The book could not complete this request. The details are in the program log.";
  }
}

// ---------------------------------------------------------------- Query

Query::Query(SqliteConnection& conn, sqlite3_stmt* stmt, bool* in_use)
    : conn_(&conn), stmt_(stmt), in_use_(in_use) {}

// The moved-from Query keeps conn_ but loses stmt_, so only the new owner releases the statement.
Query::Query(Query&& other) noexcept
    : conn_(other.conn_), stmt_(other.stmt_), in_use_(other.in_use_), eof_(other.eof_) {
  other.stmt_ = nullptr;
}

Query::~Query() {
  if (stmt_ != nullptr) conn_->Release(stmt_, in_use_);
}

int Query::ParamIndex(std::string_view name) const {
  // SQLite wants a terminated name; parameter names are short, so it is
  // copied to the stack rather than to a new string on every bind.
  char buffer[64];
  int idx = 0;
  // Names of up to 63 bytes fit in the buffer with the terminator; longer ones take the string
  // path.
  if (name.size() < sizeof buffer) {
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    idx = sqlite3_bind_parameter_index(stmt_, buffer);
  } else {
    idx = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
  }
  // Index 0 means the statement has no such parameter; throwing stops a misspelled name from
  // leaving a value unbound.
  if (idx == 0) throw DbError("Unknown SQL parameter " + std::string(name));
  return idx;
}

Query& Query::Bind(std::string_view name, double value) {
  if (sqlite3_bind_double(stmt_, ParamIndex(name), value) != SQLITE_OK) conn_->Fail("bind");
  return *this;
}

Query& Query::Bind(std::string_view name, int64_t value) {
  if (sqlite3_bind_int64(stmt_, ParamIndex(name), value) != SQLITE_OK) conn_->Fail("bind");
  return *this;
}

Query& Query::Bind(std::string_view name, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that dies
  // right after this call.
  if (sqlite3_bind_text(stmt_, ParamIndex(name), value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    conn_->Fail("bind");
  return *this;
}

void Query::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    eof_ = false;
  } else if (rc == SQLITE_DONE) {
    eof_ = true;
  } else {
    eof_ = true;
    // The message and extended code are taken before sqlite3_reset, which can replace the
    // connection's error state. The reset leaves the statement reusable after the throw.
    const std::string msg = Message(conn_->Handle(), "Database statement failed");
    const int code = sqlite3_extended_errcode(conn_->Handle());
    sqlite3_reset(stmt_);
    throw DbError(msg, code);
  }
}

void Query::Exec() {
  // Steps past any result rows until done, then resets so a cached statement holds no read
  // position once the write is finished.
  Step();
  while (!eof_) Step();
  sqlite3_reset(stmt_);
}

// Steps once: afterwards Eof is true for an empty result, and otherwise the first row can be read.
Query& Query::Open() {
  Step();
  return *this;
}

void Query::Next() {
  if (!eof_) Step();
}

// The scan is linear, exact and case-sensitive over the result's column names, so callers must ask
// for an alias such as "AS n" by that alias.
int Query::ColumnIndex(std::string_view column) const {
  const int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt_, i);
    if (name != nullptr && column.size() == std::strlen(name) &&
        std::memcmp(name, column.data(), column.size()) == 0)
      return i;
  }
  throw DbError("Unknown result column " + std::string(column));
}

std::string Query::Text(std::string_view column) const {
  const int i = ColumnIndex(column);
  const unsigned char* text = sqlite3_column_text(stmt_, i);
  // SQL NULL yields an empty string. The length comes from sqlite3_column_bytes, read after the
  // text call, so embedded zero bytes survive.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

double Query::Real(std::string_view column) const {
  return sqlite3_column_double(stmt_, ColumnIndex(column));
}

int64_t Query::Int(std::string_view column) const {
  return sqlite3_column_int64(stmt_, ColumnIndex(column));
}

bool Query::IsNull(std::string_view column) const {
  return sqlite3_column_type(stmt_, ColumnIndex(column)) == SQLITE_NULL;
}

// ---------------------------------------------------------------- connection

SqliteConnection::SqliteConnection(const std::string& path) {
  // NOMUTEX turns off SQLite's own locking of this connection, so it must be used by one thread at
  // a time.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can return a handle even when opening fails, so its message is read first and the
    // handle is then closed.
    const std::string msg = Message(db_, "Cannot open database " + path);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError(msg, rc);
  }
  // Extended codes are switched on so that DbError carries the detail that PlainMessage masks off.
  sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
  // Cached statements are finalized before closing. Statements prepared outside the cache belong
  // to their Query and are finalized when it is destroyed.
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void SqliteConnection::Fail(const std::string& what) const {
  throw DbError(Message(db_, what), db_ != nullptr ? sqlite3_extended_errcode(db_) : 0);
}

void SqliteConnection::ExecBatch(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err != nullptr ? err : "unknown error";
    sqlite3_free(err);
    throw DbError("Database statement failed: " + msg, sqlite3_extended_errcode(db_));
  }
}

// Errors are ignored because WriteScope's destructor runs this and must not throw.
void SqliteConnection::ExecBatchUnchecked(const std::string& sql) noexcept {
  sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

// The cache is keyed by exact SQL text. A second Prepare of the same text while the first Query is
// alive finds the entry in use and gets a private statement that is never cached and is finalized
// on release.
Query SqliteConnection::Prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Query(*this, it->second.stmt, &it->second.in_use);
  }
  sqlite3_stmt* stmt = nullptr;
  const bool cache = it == cache_.end();
  // Only the first preparation of a text is flagged persistent, since only that one stays in the
  // cache.
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                         nullptr) != SQLITE_OK)
    Fail("Cannot prepare statement");
  if (cache) {
    auto& entry = cache_.emplace(sql, CacheEntry{stmt, true}).first->second;
    return Query(*this, stmt, &entry.in_use);
  }
  return Query(*this, stmt, nullptr);  // the cached copy is busy (nested use)
}

void SqliteConnection::Release(sqlite3_stmt* stmt, bool* in_use) {
  if (in_use == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  // Resetting and clearing bindings mean the next user of a cached statement starts with no row
  // position and no leftover values.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  *in_use = false;
}

bool SqliteConnection::InTransaction() const {
  // SQLite leaves autocommit mode only while a transaction is open.
  return sqlite3_get_autocommit(db_) == 0;
}

int64_t SqliteConnection::LastInsertRowId() const {
  return sqlite3_last_insert_rowid(db_);
}

// ---------------------------------------------------------------- write scope

WriteScope::WriteScope(SqliteConnection& conn) : conn_(conn) {
  // Every statement here comes from the connection's cache: a posting opens
  // and closes several scopes, and parsing them each time was a measurable
  // share of its cost.
  if (!conn_.InTransaction()) {
    // The outermost scope takes the write lock first, waiting as long as the
    // busy time-out allows. A deferred transaction that read first could not
    // upgrade to a write while another connection writes, and would fail at
    // once with "database is locked".
    conn_.Prepare("BEGIN IMMEDIATE;").Exec();
    // A fresh transaction starts the savepoint numbering over.
    conn_.savepoint_depth_ = 0;
    outermost_ = true;
    return;
  }
  // Scopes nest strictly, so the depth names each savepoint uniquely among
  // those open; a name is used again only once its savepoint has ended.
  name_ = "w" + std::to_string(conn_.savepoint_depth_ + 1);
  // Example: inside an outer scope, the first nested scope opens w1 and depth becomes 1; a scope
  // nested in that one opens w2.
  conn_.Prepare("SAVEPOINT " + name_ + ";").Exec();
  ++conn_.savepoint_depth_;
}

void WriteScope::Commit() {
  // done_ turns a second Commit, and the destructor after a Commit, into no-ops.
  if (done_) return;
  if (outermost_) {
    // Ending the outermost scope commits everything, including savepoints already released.
    conn_.Prepare("COMMIT;").Exec();
  } else {
    // RELEASE folds this savepoint's writes into the enclosing transaction; they become durable
    // only when the outermost scope commits.
    conn_.Prepare("RELEASE " + name_ + ";").Exec();
    --conn_.savepoint_depth_;
  }
  done_ = true;
}

WriteScope::~WriteScope() {
  if (done_) return;
  // Every scope dropped without Commit is counted as a rollback on the connection.
  ++conn_.rollback_count_;
  if (outermost_) {
    conn_.ExecBatchUnchecked("ROLLBACK;");
    return;
  }
  // Undo this scope's writes; the savepoint itself is then released so an
  // enclosing scope carries on as before.
  conn_.ExecBatchUnchecked("ROLLBACK TO " + name_ + "; RELEASE " + name_ + ";");
  --conn_.savepoint_depth_;
}

}  // namespace orvanta
