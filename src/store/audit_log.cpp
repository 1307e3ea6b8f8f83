// The activity log: one row per change, appended and never altered. The
// table is part of the book's format (schema.cpp), so a backup carries the
// log as it stood and a restore brings it back with the rest of the book.
#include "base/text_util.h"
#include "store/accounting_db.h"

namespace orvanta {

void TAccountingDB::RecordAudit(const std::string& actor, const std::string& action,
                                const std::string& reference, const std::string& detail) {
  const std::string who = Trim(actor);
  WriteScope scope = BeginWrite();
  Prepare(
      "INSERT INTO audit_log (logged_at, actor, action, reference, detail)"
      " VALUES (:at, :who, :what, :ref, :detail);")
      .Bind(":at", NowStamp())
      .Bind(":who", who.empty() ? std::string("this PC") : who)
      .Bind(":what", Trim(action))
      .Bind(":ref", Trim(reference))
      .Bind(":detail", Trim(detail))
      .Exec();
  scope.Commit();
}

std::vector<TAuditEntry> TAccountingDB::ListAudit(const std::string& search, int limit) {
  std::vector<TAuditEntry> entries;
  Query q = Prepare(
      "SELECT * FROM audit_log WHERE :q = '' OR instr(UPPER(logged_at), UPPER(:q)) > 0 OR "
      "instr(UPPER(actor), UPPER(:q)) > 0 OR instr(UPPER(action), UPPER(:q)) > 0 OR "
      "instr(UPPER(reference), UPPER(:q)) > 0 OR instr(UPPER(detail), UPPER(:q)) > 0 "
      "ORDER BY id DESC LIMIT :limit;");
  q.Bind(":q", Trim(search)).Bind(":limit", limit > 0 ? static_cast<int64_t>(limit) : -1).Open();
  for (; !q.Eof(); q.Next()) {
    TAuditEntry e;
    e.id = static_cast<int>(q.Int("id"));
    e.logged_at = q.Text("logged_at");
    e.actor = q.Text("actor");
    e.action = q.Text("action");
    e.reference = q.Text("reference");
    e.detail = q.Text("detail");
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace orvanta
