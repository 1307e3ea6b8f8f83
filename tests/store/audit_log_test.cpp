// The activity log: entries kept in the order they were made, stamped by the
// store's clock, found by any of their words, and never taken for SQL.
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class AuditLogTest : public StoreTest {
 protected:
  // Reduces the entries ListAudit returns to their actions, in its order, so each case compares
  // one list. The defaults, an empty search and limit 0, return every entry, as the first search
  // case shows.
  std::vector<std::string> Actions(const std::string& search = "", int limit = 0) {
    std::vector<std::string> actions;
    for (const TAuditEntry& e : db_->ListAudit(search, limit)) actions.push_back(e.action);
    return actions;
  }
};

TEST_F(AuditLogTest, KeepsEveryEntryNewestFirstStampedByTheBooksClock) {
  // The store's clock, not the wall clock, stamps each entry, so setting it before each
  // RecordAudit fixes logged_at.
  clock_.now = {2026, 11, 3, 9, 15, 0};
  // The actor is passed with spaces around it and read back trimmed as "Achieng".
  db_->RecordAudit("  Achieng  ", "Invoice posted", "INV-2026-0001", "Total KES 11,600.00");
  clock_.now = {2026, 11, 3, 9, 20, 30};
  // An empty actor is stored as "this PC", and an empty reference and detail are accepted.
  db_->RecordAudit("", "Company settings changed", "", "");
  // Reopening shows the entries were written to the book, not just held by this connection.
  Reopen();

  const std::vector<TAuditEntry> log = db_->ListAudit();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].logged_at, "2026-11-03 09:20:30");
  EXPECT_EQ(log[0].actor, "this PC");  // nobody signed in
  EXPECT_EQ(log[0].action, "Company settings changed");
  EXPECT_EQ(log[1].logged_at, "2026-11-03 09:15:00");
  EXPECT_EQ(log[1].actor, "Achieng");
  EXPECT_EQ(log[1].reference, "INV-2026-0001");
  EXPECT_EQ(log[1].detail, "Total KES 11,600.00");
  // Ids grow with each entry, while the list runs newest first.
  EXPECT_GT(log[0].id, log[1].id);
}

TEST_F(AuditLogTest, SearchMatchesAnyColumnInAnyCaseAndTheLimitKeepsTheNewest) {
  // One day apart, so the search "2026-11-04" matches the second entry alone.
  clock_.now = {2026, 11, 3, 9, 0, 0};
  db_->RecordAudit("Achieng", "Invoice posted", "INV-2026-0001", "Total KES 11,600.00");
  clock_.now = {2026, 11, 4, 9, 0, 0};
  db_->RecordAudit("Otieno", "Credit note posted", "CN-2026-0001", "Total KES 1,160.00");
  clock_.now = {2026, 11, 5, 9, 0, 0};
  db_->RecordAudit("Achieng", "M-Pesa statement imported", "", "3 matched, 1 unmatched");

  using Names = std::vector<std::string>;
  // As SQL LIKE patterns, "%" and "_" would match every entry, and the quoted case would change a
  // query built by joining text. Each expects no match.
  const struct {
    const char* search;
    Names expected;
  } cases[] = {
      {"", {"M-Pesa statement imported", "Credit note posted", "Invoice posted"}},
      {"achieng", {"M-Pesa statement imported", "Invoice posted"}},  // who
      {"CREDIT NOTE", {"Credit note posted"}},                       // what
      {"inv-2026", {"Invoice posted"}},                              // document
      {"unmatched", {"M-Pesa statement imported"}},                  // detail
      {"2026-11-04", {"Credit note posted"}},                        // when
      {"  Otieno ", {"Credit note posted"}},                         // typed with spaces
      {"nobody", {}},
      // Wildcards and quotes are plain text.
      {"%", {}},
      {"_", {}},
      {"' OR 1=1 --", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Actions(c.search), c.expected) << "search: " << c.search;

  // The limit keeps the two newest entries, counted after newest-first ordering.
  EXPECT_EQ(Actions("", 2), (Names{"M-Pesa statement imported", "Credit note posted"}));
  // The limit applies after the search: "achieng" matches two entries, and 1 keeps the newer one.
  EXPECT_EQ(Actions("achieng", 1), (Names{"M-Pesa statement imported"}));
}

}  // namespace
}  // namespace orvanta::testing
