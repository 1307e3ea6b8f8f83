// Opening, seeding, reopening and closing a book.
#include <sqlite3.h>

#include <filesystem>

#include "support/test_support.h"

namespace orvanta::testing {
namespace {

// Returns a table's column names in declared order (cid ascending), so the tests below pin both
// the names and their positions; a table that does not exist gives an empty list.
std::vector<std::string> Columns(TAccountingDB& db, const std::string& table) {
  std::vector<std::string> out;
  Query q = db.TEST_OpenQuery("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid;");
  for (; !q.Eof(); q.Next()) out.push_back(q.Text("name"));
  return out;
}

using BookLifecycle = StoreTest;

// Pins the whole schema of a fresh book: every user table in the order its schema row was written
// (internal sqlite_ tables left out), the exact column order of five tables, then the seed counts.
// Any added, renamed or reordered table or column has to be reflected here.
TEST_F(BookLifecycle, FreshBookHasExactlyItsTablesAndSeeds) {
  std::vector<std::string> tables;
  Query q = db_->TEST_OpenQuery(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY rowid;");
  for (; !q.Eof(); q.Next()) tables.push_back(q.Text("name"));
  EXPECT_EQ(tables, (std::vector<std::string>{
                        "company_settings", "accounts", "journal_entries", "journal_lines",
                        "invoices", "customer_receipts", "expense_vouchers", "mpesa_unmatched",
                        "quotations", "credit_notes", "items", "document_lines", "audit_log"}));
  EXPECT_EQ(
      Columns(*db_, "document_lines"),
      (std::vector<std::string>{"id", "doc_type", "doc_id", "line_no", "description", "quantity",
                                "unit", "unit_price_kes", "vat_class", "discount_pct", "item_id",
                                "amount_kes", "vat_rate", "credited_line_id"}));
  EXPECT_EQ(Columns(*db_, "items"),
            (std::vector<std::string>{"id", "code", "name", "unit", "unit_price_kes", "vat_class",
                                      "kra_item_code", "created_at"}));
  // wht_kes and receipt_date are expected after created_at, so a fresh book must create them in
  // that position and not next to the other amounts.
  EXPECT_EQ(
      Columns(*db_, "customer_receipts"),
      (std::vector<std::string>{"id", "receipt_no", "journal_no", "invoice_id", "payment_mode",
                                "ref_code", "amount_kes", "balance_before_kes", "balance_after_kes",
                                "notes", "created_at", "wht_kes", "receipt_date"}));
  EXPECT_EQ(
      Columns(*db_, "audit_log"),
      (std::vector<std::string>{"id", "logged_at", "actor", "action", "reference", "detail"}));
  EXPECT_EQ(Columns(*db_, "mpesa_unmatched"),
            (std::vector<std::string>{"id", "ref_code", "sender_phone", "sender_name", "acct_hint",
                                      "amount_kes", "tx_time", "status"}));
  // Seeding leaves exactly one settings row and ten accounts; SeedingAddsOnlyMissingAccounts
  // checks the account count again after reseeding.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM company_settings;"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM accounts;"), 10);
}

TEST_F(BookLifecycle, FirstRunSettingsAreTheDefaultsPlusTheTradingPreset) {
  TAccountingSettings s;
  db_->LoadSettings(s);
  EXPECT_EQ(s.company_name, "Our Enterprise & Finance Company Ltd");
  EXPECT_EQ(s.business_type, "sme_trading");
  EXPECT_EQ(s.tagline,
            "Wholesale & Retail Tax Invoicing, KRA VAT Control, M-Pesa & Double-Entry Ledger");
  EXPECT_EQ(s.address_line, "P.O. Box 100-00100, Nairobi, Kenya");
  // rfind with a start position of 0 can only match at the beginning, so this is a starts-with
  // check and whatever follows the phone number is left free.
  EXPECT_EQ(s.phone_email.rfind("+254 700 000 000 | ", 0), 0u);
  EXPECT_EQ(s.kra_pin_info, "KRA PIN: P000000000A | VAT Control Enabled");
  EXPECT_EQ(s.paybill_bank_info, "Paybill / Bank: Account Ref = Invoice No (e.g. INV-2026-0001)");
  EXPECT_EQ(s.client_label, "Customer / Trade Buyer");
  EXPECT_EQ(s.revenue_label, "Merchandise & Service Sales");
  EXPECT_EQ(s.direct_cost_label, "Cost of Goods Sold (COGS)");
  EXPECT_EQ(s.default_vat_mode, "VAT_16_EXCL");
  // The book rate is held as a percentage (16.0), while document lines carry theirs as a fraction
  // (0.16 in the line tests).
  EXPECT_EQ(s.vat_rate_pct, 16.0);
  EXPECT_EQ(s.payment_terms_days, 30);
  EXPECT_EQ(s.receipt_footer,
            "Double-Entry Verified Document \u2014 Retain for Audit & KRA Tax Records");
  EXPECT_EQ(s.logo_data_uri, "");
  EXPECT_EQ(s.brand_color, "#047857");
  EXPECT_EQ(s.sign1_title, "Accounts & Billing Officer");
  EXPECT_EQ(s.sign2_title, "Chief Accountant / CPA(K)");
  EXPECT_EQ(s.sign3_title, "Managing Director");
}

// A posted entry and a changed setting make the book differ from a fresh one, and the snapshot
// after Reopen must equal the one before, so reopening must not re-seed settings, reset account
// totals or rewrite any row.
TEST_F(BookLifecycle, ReopeningChangesNothingAndKeepsTotals) {
  std::string no, err;
  // Debits account 1010 and credits 3010 by 50 each, a balanced entry that changes both accounts'
  // totals.
  ASSERT_TRUE(
      db_->PostJournalEntry("", "T", "n", {{"1010", 50, 0, ""}, {"3010", 0, 50, ""}}, no, err));
  TAccountingSettings s;
  db_->LoadSettings(s);
  s.company_name = "Mama Mboga Traders";
  ASSERT_TRUE(db_->SaveSettings(s, err));
  const std::string before = Snapshot();
  Reopen();
  EXPECT_EQ(Snapshot(), before);
}

// Removes one seeded account and edits another, then reopens: the count is back to ten while 1010
// keeps its new name and its debit total of 5, so seeding inserts only missing codes and leaves
// existing rows as they are.
TEST_F(BookLifecycle, SeedingAddsOnlyMissingAccounts) {
  db_->TEST_Prepare("DELETE FROM accounts WHERE code = '1150';").Exec();
  db_->TEST_Prepare("UPDATE accounts SET name = 'Till', total_debit_kes = 5 WHERE code = '1010';")
      .Exec();
  Reopen();
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM accounts;"), 10);
  std::string name;
  ASSERT_TRUE(db_->LookupAccountName("1010", name));
  EXPECT_EQ(name, "Till");
  EXPECT_EQ(Scalar("SELECT total_debit_kes AS v FROM accounts WHERE code = '1010';"), 5);
}

// Raw SQL goes past the store's own checks, so these are rules the schema itself enforces; each
// refusal comes out of Exec as a thrown DbError.
TEST_F(BookLifecycle, ConstraintsHoldAtTheDatabaseLevel) {
  // The test expects the database to refuse a settings row with id 2 beside the seeded one.
  EXPECT_THROW(
      db_->TEST_Prepare("INSERT INTO company_settings (id, company_name, business_type, "
                        "tagline, address_line, phone_email, kra_pin_info, paybill_bank_info, "
                        "client_label, revenue_label, direct_cost_label, default_vat_mode, "
                        "receipt_footer, logo_data_uri, brand_color, sign1_title, "
                        "sign2_title, sign3_title) VALUES (2,'','','','','','','','','','',"
                        "'','','','','','','');")
          .Exec(),
      DbError);
  // The book has no entries before this insert, so the journal_id of 1 below is meant to name this
  // row and leave account code 9999 as the reference that fails.
  db_->TEST_Prepare(
         "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, "
         "debit_summary, credit_summary, total_debit_kes, total_credit_kes, created_at) "
         "VALUES ('J', '', '', '', '', '', 0, 0, '');")
      .Exec();
  EXPECT_THROW(db_->TEST_Prepare("INSERT INTO journal_lines (journal_id, account_code, line_memo) "
                                 "VALUES (1, '9999', '');")
                   .Exec(),
               DbError);
}

// Runs without the fixture: the book path sits under three folders that do not exist yet, and the
// constructor must create them.
TEST(BookFiles, MissingFolderIsCreatedAndClosingLeavesNoLogBehind) {
  TempDir dir;
  const auto path = dir.path() / "deep" / "er" / "data" / "book.sqlite3";
  {
    // The connection lives only inside this block; the book file must already exist while it is
    // open.
    TAccountingDB db(path.string());
    std::string no, err;
    ASSERT_TRUE(
        db.PostJournalEntry("", "T", "n", {{"1020", 9, 0, ""}, {"3010", 0, 9, ""}}, no, err));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  // Once the object is destroyed the write-ahead log must be gone or empty, meaning closing moved
  // every write into the main file.
  const auto wal = path.string() + "-wal";
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  // A fresh connection that counts one journal entry shows the posting survived the close.
  TAccountingDB reopened(path.string());
  EXPECT_EQ(reopened.TEST_OpenQuery("SELECT COUNT(*) AS n FROM journal_entries;").Int("n"), 1);
}

}  // namespace
}  // namespace orvanta::testing
