// The SQL access layer over SQLite: one connection, prepared statements that
// bind named parameters (":name") and read columns by name, and nested write
// scopes built on savepoints.
//
// Everything here is for one thread at a time; the owner of a connection
// serialises access (the accounting store is used under the API lock).
// Failures of the database layer throw DbError; callers never see a raw
// SQLite result code.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/money.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvanta {

// A failure of the database layer: a constraint violation, a locked or
// unreadable file, a malformed statement. Ends the request that caused it.
// what() is the technical detail, for the program log; PlainMessage() says
// what failed in a bookkeeper's words, for the user.
class DbError : public std::runtime_error {
 public:
  // `code` is SQLite's (extended) result code, 0 when SQLite reported none.
  explicit DbError(const std::string& detail, int code = 0)
      : std::runtime_error(detail), code_(code) {}
  int code() const { return code_; }
  // The disk is full, the book is read-only, in use by another program,
  // damaged, or the disk failed; anything else says only that the book
  // could not complete the request.
  std::string PlainMessage() const;

 private:
  int code_;
};

class SqliteConnection;

// A prepared statement borrowed from the connection's cache. Bind named
// parameters, then either Exec() a write or Open() a read and walk the rows:
//
//   Query q = db.Prepare("SELECT name FROM accounts WHERE code = :cd;");
//   q.Bind(":cd", code).Open();
//   while (!q.Eof()) { use(q.Text("name")); q.Next(); }
//
// The statement is reset and returned to the cache when the Query ends.
class Query {
 public:
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  Query(const Query&) = delete;
  ~Query();

  Query& Bind(std::string_view name, double value);
  // Amounts are stored as REAL shillings: the cents' exact double.
  Query& Bind(std::string_view name, Money value) { return Bind(name, value.Kes()); }
  Query& Bind(std::string_view name, int value) { return Bind(name, static_cast<int64_t>(value)); }
  Query& Bind(std::string_view name, int64_t value);
  Query& Bind(std::string_view name, std::string_view value);
  Query& Bind(std::string_view name, const std::string& value) {
    return Bind(name, std::string_view(value));
  }
  Query& Bind(std::string_view name, const char* value) {
    return Bind(name, std::string_view(value));
  }

  // Runs a statement that returns no rows (or whose rows are not wanted).
  void Exec();
  // Runs a read and positions on its first row (Eof() when there is none).
  Query& Open();
  bool Eof() const { return eof_; }
  void Next();

  // Field access by column name; NULL reads as 0 or the empty text. An unknown
  // column name is a programming error and throws DbError.
  std::string Text(std::string_view column) const;
  double Real(std::string_view column) const;
  // A stored amount in shillings, rounded to the cent.
  Money Amount(std::string_view column) const { return Money::FromKes(Real(column)); }
  int64_t Int(std::string_view column) const;
  bool IsNull(std::string_view column) const;

 private:
  friend class SqliteConnection;
  // in_use is the cache slot's flag, or null for a one-off statement.
  Query(SqliteConnection& conn, sqlite3_stmt* stmt, bool* in_use);
  int ColumnIndex(std::string_view column) const;
  int ParamIndex(std::string_view name) const;
  void Step();

  SqliteConnection* conn_;
  sqlite3_stmt* stmt_;
  bool* in_use_;
  bool eof_ = true;
};

class SqliteConnection {
 public:
  // Opens (creating when missing) the database file at path.
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs one or more statements directly; throws on failure.
  void ExecBatch(const std::string& sql);
  // Runs statements directly and ignores any failure (pragmas whose effect is
  // optional, such as switching to the write-ahead log).
  void ExecBatchUnchecked(const std::string& sql) noexcept;

  // A statement from the cache; prepared on first use.
  Query Prepare(const std::string& sql);
  // Prepare + Open for a read without parameters.
  Query OpenQuery(const std::string& sql) { return std::move(Prepare(sql).Open()); }

  bool InTransaction() const;
  // How many write scopes have been rolled back on this connection; caches
  // kept inside the database (temporary tables) compare it to know whether a
  // rollback may have taken their last refresh with it.
  uint64_t rollback_count() const { return rollback_count_; }
  int64_t LastInsertRowId() const;
  sqlite3* Handle() const { return db_; }
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  friend class Query;
  void Release(sqlite3_stmt* stmt, bool* in_use);

  sqlite3* db_ = nullptr;
  struct CacheEntry {
    sqlite3_stmt* stmt;
    bool in_use;
  };
  std::unordered_map<std::string, CacheEntry> cache_;
  uint64_t rollback_count_ = 0;
  int savepoint_depth_ = 0;  // write scopes open inside the transaction
  friend class WriteScope;
};

// A unit of writes that becomes durable together or not at all. The outermost
// scope is a transaction that holds the write lock from its start (other
// connections wait for it); inner scopes nest as one SQLite savepoint each.
// The outermost Commit() makes everything
// durable; a scope that ends without Commit(), normally or by an exception,
// undoes exactly the writes made inside it.
class WriteScope {
 public:
  explicit WriteScope(SqliteConnection& conn);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  void Commit();

 private:
  SqliteConnection& conn_;
  // The savepoint of a nested scope, named by its depth so that its
  // statements are prepared once and kept in the connection's cache.
  std::string name_;
  bool outermost_ = false;
  bool done_ = false;
};

}  // namespace orvanta
