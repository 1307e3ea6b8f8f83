/*
 * Makes a staged backup copy fit to replace the open book. PrepareBookForRestore first opens the
 * staged file as a book. A too-new version, or a SQLite corrupt or not-a-database error, gives
 * kRefused, and any other database error gives kFailed. It then builds today's format by upgrading
 * an empty in-memory database and requires each format table in the copy to have exactly the
 * format's columns. Finally, when a file exists at the book path, it attaches that file and copies
 * in every object the format does not name. Any DbError from the later stages gives kFailed.
 */
#include "store/book_restore.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "base/file_path.h"
#include "store/accounting_db.h"
#include "store/book_format.h"

namespace orvanta {

namespace {

// "name" as an SQL identifier: between double quotes, each inner one doubled.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) {
    // Example: my"t becomes "my""t".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool IsDamage(const DbError& e) {
  // Extended result codes keep the primary code in their low 8 bits, so extended corrupt codes
  // count as damage too.
  const int primary = e.code() & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Every table of a book of this program's format with its column names, and
// the names of every other object the format makes.
struct BookFormat {
  // Maps each table name to its column names. `names` holds every sqlite_master name, indexes and
  // triggers included.
  std::map<std::string, std::set<std::string>> tables;
  std::set<std::string> names;
};

std::set<std::string> ColumnsOf(SqliteConnection& conn, const std::string& schema,
                                const std::string& table) {
  std::set<std::string> columns;
  // An unknown table yields no rows, so a table missing from the copy gives an empty set that
  // compares unequal.
  Query q = conn.Prepare("SELECT name FROM pragma_table_info(:t, :s);");
  q.Bind(":t", table).Bind(":s", schema).Open();
  for (; !q.Eof(); q.Next()) columns.insert(q.Text("name"));
  return columns;
}

BookFormat TodaysFormat() {
  // Upgrading an empty in-memory database by every step yields exactly what the format creates, so
  // no names are hard-coded.
  SqliteConnection fresh(":memory:");
  UpgradeBook(fresh, BookUpgradeSteps());
  BookFormat format;
  Query q = fresh.OpenQuery("SELECT type, name FROM sqlite_master;");
  std::vector<std::string> tables;
  for (; !q.Eof(); q.Next()) {
    format.names.insert(q.Text("name"));
    if (q.Text("type") == "table") tables.push_back(q.Text("name"));
  }
  for (const std::string& table : tables) format.tables[table] = ColumnsOf(fresh, "main", table);
  return format;
}

struct SchemaObject {
  std::string type;
  std::string name;
  std::string table;
  std::string sql;
};

// Copies the open book's tables outside the format (with their rows, and
// their indexes and triggers) and its views outside the format into the
// staged copy, in one transaction, in place of any objects of the same
// names there.
void KeepTablesOutsideTheFormat(SqliteConnection& staged, const std::string& book_path,
                                const BookFormat& format) {
  staged.Prepare("ATTACH DATABASE :p AS open_book;").Bind(":p", book_path).Exec();
  std::vector<SchemaObject> kept;
  std::set<std::string> kept_tables;
  {
    // sql IS NOT NULL drops automatic indexes, and the LIKE drops SQLite's internal objects. `type
    // <> 'table'` sorts tables first, so a kept table is known before its indexes and triggers are
    // looked at; rowid keeps creation order within each group.
    Query q = staged.OpenQuery(
        "SELECT type, name, tbl_name, sql FROM open_book.sqlite_master"
        " WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
        " ORDER BY type <> 'table', rowid;");
    for (; !q.Eof(); q.Next()) {
      SchemaObject object{q.Text("type"), q.Text("name"), q.Text("tbl_name"), q.Text("sql")};
      // An object the format names stays as the staged copy has it.
      if (format.names.contains(object.name)) continue;
      if (object.type == "table") {
        kept_tables.insert(object.name);
      } else if (object.type != "view" && !kept_tables.contains(object.table)) {
        continue;  // an index or trigger of a table of the format
      }
      kept.push_back(std::move(object));
    }
  }
  if (!kept.empty()) {
    // A deferred transaction: it writes the staged copy only, and only
    // reads the open book.
    staged.ExecBatch("BEGIN;");
    try {
      for (const SchemaObject& object : kept) {
        std::string type;
        {
          // Whatever the staged copy holds under the same name is dropped, whatever its type, so
          // the kept object can take its place.
          Query same = staged.Prepare("SELECT type FROM main.sqlite_master WHERE name = :n;");
          same.Bind(":n", object.name).Open();
          if (!same.Eof()) type = same.Text("type");
        }
        if (type.empty()) continue;
        const char* drop = type == "table"   ? "DROP TABLE "
                           : type == "index" ? "DROP INDEX "
                           : type == "view"  ? "DROP VIEW "
                                             : "DROP TRIGGER ";
        staged.ExecBatch(std::string(drop) + "main." + Quoted(object.name) + ";");
      }
      for (const SchemaObject& object : kept) {
        // Tables come first in `kept` and are filled straight after they are created. Their
        // triggers are created later, so they do not fire on the copied rows. `SELECT *` lines up
        // because the table is built from the same SQL.
        staged.ExecBatch(object.sql + ";");
        if (object.type != "table") continue;
        const std::string q = Quoted(object.name);
        staged.ExecBatch("INSERT INTO main." + q + " SELECT * FROM open_book." + q + ";");
      }
      // Their AUTOINCREMENT counters go on from where the open book's stood.
      bool sequences = false;
      {
        Query q = staged.OpenQuery(
            "SELECT 1 AS v FROM open_book.sqlite_master WHERE name = 'sqlite_sequence';");
        sequences = !q.Eof();
      }
      // For each kept table, the staged counter row is replaced by the open book's row, if the
      // open book has one.
      for (const std::string& table : kept_tables) {
        if (!sequences) break;
        staged.Prepare("DELETE FROM main.sqlite_sequence WHERE name = :n;")
            .Bind(":n", table)
            .Exec();
        staged
            .Prepare(
                "INSERT INTO main.sqlite_sequence SELECT * FROM open_book.sqlite_sequence"
                " WHERE name = :n;")
            .Bind(":n", table)
            .Exec();
      }
      staged.ExecBatch("COMMIT;");
    } catch (...) {
      // Undoes the partial copy and detaches before the error goes on.
      staged.ExecBatchUnchecked("ROLLBACK;");
      staged.ExecBatchUnchecked("DETACH DATABASE open_book;");
      throw;
    }
  }
  staged.ExecBatchUnchecked("DETACH DATABASE open_book;");
}

}  // namespace

StagedBookOutcome PrepareBookForRestore(const std::string& staged_path,
                                        const std::string& book_path, std::string& error) {
  try {
    TAccountingDB::ReadyBookFile(staged_path);
  } catch (const BookTooNewError& e) {
    error = e.what();
    return StagedBookOutcome::kRefused;
  } catch (const DbError& e) {
    if (IsDamage(e)) {
      error = "The book in this backup is damaged and could not be read.";
      return StagedBookOutcome::kRefused;
    }
    error = std::string("The book in this backup could not be opened: ") + e.what();
    return StagedBookOutcome::kFailed;
  }

  try {
    const BookFormat format = TodaysFormat();
    SqliteConnection staged(staged_path);
    staged.ExecBatch("PRAGMA busy_timeout=5000;");
    for (const auto& [table, columns] : format.tables) {
      if (table.starts_with("sqlite_")) continue;
      // Comparing sets ignores column order, but an extra column in the copy refuses it just as a
      // missing one does.
      if (ColumnsOf(staged, "main", table) != columns) {
        error = "The book in this backup is not laid out as this program's books are (table " +
                table + ").";
        return StagedBookOutcome::kRefused;
      }
    }
    std::error_code ec;
    // The error_code overload does not throw; on an error it returns false, and nothing is kept.
    if (std::filesystem::is_regular_file(PathFromUtf8(book_path), ec))
      KeepTablesOutsideTheFormat(staged, book_path, format);
  } catch (const DbError& e) {
    error = std::string("The book in this backup could not be made ready: ") + e.what();
    return StagedBookOutcome::kFailed;
  }
  return StagedBookOutcome::kReady;
}

}  // namespace orvanta
