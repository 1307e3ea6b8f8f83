/*
 * Exercises the store's M-Pesa statement import and the reconciliation of parked payments, through
 * the database that the StoreTest base provides. The fixture helpers write CSV bytes into the
 * test's temporary folder, run the import and gather its matched, open and duplicate counts, and
 * read rows of mpesa_unmatched back by receipt code. The tests cover the template header file,
 * quoted, mixed and malformed lines, auto-matching to invoices, refusals and their messages,
 * rollback when a write fails mid-import, reconciliation to an invoice or a ledger account, and
 * the portal export read from fixture files. Many tests compare Snapshot before and after a call
 * to prove that a refused or failed call writes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_path.h"
#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

// Adds file, import and lookup helpers to StoreTest, whose db_, dir_ and clock_ members the tests
// use.
class MpesaTest : public StoreTest {
 protected:
  // Writes the bytes in binary mode, so CR, CR LF and byte-order marks reach the importer
  // unchanged. Opening the stream for output truncates any file of the same name, so reusing a
  // name such as "other.csv" inside one loop replaces the earlier content.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // matched, open and duplicates start at -1, so an import that never sets them fails the
  // comparison. bad_amounts starts at 0, so a three-value initializer such as Counts{0, 1, 0} also
  // expects no bad amounts. The defaulted == compares all four fields.
  struct Counts {
    int matched = -1, open = -1, duplicates = -1;
    int bad_amounts = 0;
    bool operator==(const Counts&) const = default;
  };
  // Failures are non-fatal EXPECTs, and the counts are returned either way, so the caller's
  // comparison still shows what came back.
  Counts Import(const std::string& path) {
    Counts c;
    std::string error;
    EXPECT_TRUE(
        db_->ImportMpesaStatement(path, c.matched, c.open, c.duplicates, error, &c.bad_amounts))
        << error;
    EXPECT_EQ(error, "");
    return c;
  }

  struct Item {
    int id = 0;
    std::string ref, phone, name, hint, time, status;
    double amount = 0;
  };
  // A missing code records a failure and returns a default Item with id 0, so the field checks
  // that follow fail instead of reading an empty query.
  Item ItemByRef(const std::string& ref) {
    Item it;
    Query q = db_->TEST_Prepare("SELECT * FROM mpesa_unmatched WHERE ref_code = :r;");
    q.Bind(":r", ref).Open();
    EXPECT_FALSE(q.Eof()) << ref;
    if (q.Eof()) return it;
    it = {static_cast<int>(q.Int("id")),
          q.Text("ref_code"),
          q.Text("sender_phone"),
          q.Text("sender_name"),
          q.Text("acct_hint"),
          q.Text("tx_time"),
          q.Text("status"),
          q.Real("amount_kes")};
    return it;
  }
  // The table name is concatenated into the SQL, so only fixed names written in these tests belong
  // here.
  int Rows(const std::string& table) {
    return static_cast<int>(Scalar("SELECT COUNT(*) AS v FROM " + table + ";"));
  }
  // A parked item, imported from a one-line statement.
  Item OpenItem(const std::string& ref, double amount, const std::string& name = "JANE W") {
    // The account reference is left empty, so nothing can auto-match and the import must park
    // exactly one open item. std::to_string turns 116.01 into "116.010000", which is then quoted
    // like a statement field.
    const std::string path = WriteFile(ref + ".csv", ref + ",2026-03-01 10:15,0712345678," + name +
                                                         ",,\"" + std::to_string(amount) + "\"\n");
    EXPECT_EQ(Import(path), (Counts{0, 1, 0}));
    return ItemByRef(ref);
  }
};

// The template goes into folders that do not exist yet, so WriteMpesaTemplate must create
// "exports/deep" before it writes.
TEST_F(MpesaTest, TemplateIsTheHeaderLineAndIsRefusedAsAStatement) {
  const std::string path =
      (dir_.path() / "exports" / "deep" / "accounting_mpesa_template.csv").string();
  std::string error;
  ASSERT_TRUE(db_->WriteMpesaTemplate(path, error)) << error;
  EXPECT_EQ(error, "");
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n");
  int m = 0, o = 0, d = 0;
  // The template's only line is the header, so the import finds no payment, reports failure and
  // stores nothing.
  EXPECT_FALSE(db_->ImportMpesaStatement(path, m, o, d, error));  // a header, no payment
  EXPECT_EQ(Rows("mpesa_unmatched"), 0);

  // A folder that cannot be created is reported with its reason, not taken for success.
  const std::string blocked = WriteFile("plain_file", "x");
  // plain_file is a regular file, so the folder "sub" cannot be made beneath it and the system's
  // reason becomes part of the message.
  EXPECT_FALSE(db_->WriteMpesaTemplate(blocked + "/sub/template.csv", error));
  // The folder is named with the system's separators, whichever the caller used.
  EXPECT_EQ(error, "Could not create the folder " + Utf8FromPath(PathFromUtf8(blocked + "/sub")) +
                       ": Not a directory.");
}

TEST_F(MpesaTest, QuotedLineIsNormalisedAndAutoMatchedToItsInvoice) {
  for (int i = 0; i < 4; ++i) CreditInvoice(*db_, 1000);  // INV-2026-0004 is open for 1160
  // The hint is lower case and the amount is quoted with a thousands separator. The import stores
  // the hint upper-cased and reads the amount as 1160.00, exactly the open balance, so the payment
  // matches.
  const std::string path = WriteFile(
      "statement.csv", "QK12ABC,2026-03-01 10:15,0712345678,JANE W,inv-2026-0004,\"1,160.00\"\n");
  EXPECT_EQ(Import(path), (Counts{1, 0, 0}));

  const Item item = ItemByRef("QK12ABC");
  // The local number 0712345678 is stored in its +254 form.
  EXPECT_EQ(item.phone, "+254712345678");
  EXPECT_EQ(item.name, "JANE W");
  EXPECT_EQ(item.hint, "INV-2026-0004");
  EXPECT_EQ(item.time, "2026-03-01 10:15");
  EXPECT_EQ(item.amount, 1160.00);
  EXPECT_EQ(item.status, "MATCHED");

  // The auto-match writes the first receipt number of the year and clears the whole balance, so
  // the invoice becomes PAID.
  TCustomerReceiptRecord rct;
  ASSERT_TRUE(db_->LoadReceiptByNo("RCT-2026-0001", rct));
  EXPECT_EQ(rct.invoice_no, "INV-2026-0004");
  EXPECT_EQ(rct.payment_mode, "MPESA");
  EXPECT_EQ(rct.ref_code, "QK12ABC");
  EXPECT_EQ(rct.amount_kes, 1160.0);
  EXPECT_EQ(rct.notes, "Auto-matched M-Pesa Statement (JANE W)");
  TInvoiceRecord inv;
  ASSERT_TRUE(db_->LoadInvoiceByNo("INV-2026-0004", inv));
  EXPECT_EQ(inv.status, "PAID");
  EXPECT_EQ(inv.balance_kes, 0.0);
}

TEST_F(MpesaTest, MixedStatementIsSortedIntoMatchedOpenDuplicateAndSkipped) {
  const TInvoiceRecord first = CreditInvoice(*db_, 1000);   // INV-2026-0001, 1160 open
  const TInvoiceRecord second = CreditInvoice(*db_, 1000);  // INV-2026-0002, 1160 open
  TExpenseVoucherRecord pv;
  std::string error;
  // A voucher paid by MPESA with reference KNOWN1, so the statement's "known1" counts as a
  // duplicate although it was never imported: the comparison ignores case.
  ASSERT_TRUE(db_->CreateExpenseVoucher("P", "", "", "S", "", "MPESA", "KNOWN1", 10, pv, error));

  // Traced: qa1 is trimmed and upper-cased and pays 500 of 1160; QA2's 660.00, ended by a lone CR,
  // clears the remaining 660; QA3 then meets a paid invoice, and QA4's 1160.01 exceeds
  // INV-2026-0002's 1160, so QA3 to QA6 are open (4); the repeated QA1 and known1 are duplicates
  // (2); lines with no code, too few fields or only blanks are dropped and not counted.
  const std::string statement =
      "\xEF\xBB\xBF"
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n"
      "qa1 , 2026-03-01 09:00 ,254711000001,\"Otieno, \"\"Jr\"\"\",inv 2026 0001,500\r\n"  // matched
      "QA2,2026-03-01 09:05,0711000002,Amina,INV20260001 JOHN,660.00\r"  // matched
      "QA3,2026-03-01 09:06,0711000003,Amina,INV-2026-0001,1\n"          // invoice now paid: open
      "QA4,2026-03-01 09:07,0711000004,Baraka,INV-2026-0002,1160.01\n"   // above the balance
      "QA5,2026-03-01 09:08,0711000005,Chebet,,75\n"                     // no hint: open
      "QA6,2026-03-01 09:09,0711000006,Chebet,Shop rent,75\n"            // names no invoice: open
      "QA1,2026-03-01 09:10,0711000001,Again,INV-2026-0002,10\n"         // repeated in the file
      "known1,2026-03-01 09:11,0711000007,Dan,,10\n"                     // a voucher's reference
      "QA7,2026-03-01 09:12,0711000008,Five,INV-2026-0002\n"             // five fields: amount 0
      "QA8,2026-03-01 09:13,0711000009,Bad,INV-2026-0002,KES 10\n"       // unreadable amount
      "QA9,x,y,z,w,-50\n"                                                // negative
      ",2026-03-01 09:14,0711000010,NoCode,INV-2026-0002,10\n"           // no code
      "QB1,too,few,fields\n"
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"  // header again
      "\n   \r\n";
  // QA7, QA8, QA9 and the repeated header carry a code but no amount above 0:
  // counted, not lost.
  EXPECT_EQ(Import(WriteFile("mixed.csv", statement)), (Counts{2, 4, 2, 4}));
  // Only QA1 to QA6 are stored. Duplicates and lines with bad amounts add no row.
  EXPECT_EQ(Rows("mpesa_unmatched"), 6);

  const Item qa1 = ItemByRef("QA1");
  EXPECT_EQ(qa1.name, "Otieno, \"Jr\"");
  EXPECT_EQ(qa1.phone, "+254711000001");
  // The hint keeps its spaces as written, although the payment matched INV-2026-0001.
  EXPECT_EQ(qa1.hint, "INV 2026 0001");
  EXPECT_EQ(qa1.time, "2026-03-01 09:00");
  EXPECT_EQ(qa1.status, "MATCHED");
  EXPECT_EQ(ItemByRef("QA2").status, "MATCHED");
  for (const char* open : {"QA3", "QA4", "QA5", "QA6"}) EXPECT_EQ(ItemByRef(open).status, "OPEN");
  EXPECT_EQ(ItemByRef("QA6").hint, "SHOP RENT");

  TInvoiceRecord inv;
  ASSERT_TRUE(db_->LoadInvoiceByNo(first.invoice_no, inv));
  EXPECT_EQ(inv.status, "PAID");
  EXPECT_EQ(inv.paid_kes, 1160.0);
  ASSERT_TRUE(db_->LoadInvoiceByNo(second.invoice_no, inv));
  EXPECT_EQ(inv.status, "UNPAID");
  // One receipt for each of the two matched payments.
  EXPECT_EQ(Rows("customer_receipts"), 2);

  // The same statement again: every line the first import took is now a duplicate.
  EXPECT_EQ(Import(WriteFile("again.csv", statement)), (Counts{0, 0, 8, 4}));
  EXPECT_EQ(Rows("mpesa_unmatched"), 6);
}

TEST_F(MpesaTest, FirstLineThatLooksLikeAHeaderIsSkipped) {
  const std::string path = WriteFile("h.csv",
                                     "REFUND77,2026-03-01,0711,Ann,,100\n"
                                     "RECEIPT88,2026-03-01,0711,Ann,,100\n");
  EXPECT_EQ(Import(path), (Counts{0, 1, 0}));  // only the first line is taken for a header
  // The second line is parked as an ordinary open payment.
  EXPECT_EQ(ItemByRef("RECEIPT88").status, "OPEN");
}

TEST_F(MpesaTest, AnExactInvoiceNumberWinsOverAShorterOneItBeginsWith) {
  CreditInvoice(*db_, 1000);  // the row that the two below are copied from
  // Copies the first invoice twice, as INV-2026-1000 and INV-2026-10000, with the same open
  // balance. The hint INV-2026-10000 begins with INV-2026-1000, so the match must take the exact
  // number and not the shorter prefix.
  db_->TEST_connection().ExecBatch(
      "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
      "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, payment_ref, "
      "subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, created_at) "
      "SELECT v.no, journal_no, customer_name, customer_kra_pin, customer_contact, invoice_date, "
      "due_date, item_summary, tax_mode, tender_mode, payment_ref, subtotal_kes, vat_kes, "
      "total_kes, paid_kes, balance_kes, status, created_at FROM invoices, "
      "(SELECT 'INV-2026-1000' AS no UNION ALL SELECT 'INV-2026-10000') v ORDER BY v.no;");
  // 100 is below the 1160 balance, so the payment matches in part.
  EXPECT_EQ(Import(WriteFile("s.csv", "QZ1,t,0711,Ann,INV-2026-10000,100\n")), (Counts{1, 0, 0}));
  TCustomerReceiptRecord rct;
  ASSERT_TRUE(db_->LoadReceiptByNo("RCT-2026-0001", rct));
  EXPECT_EQ(rct.invoice_no, "INV-2026-10000");
}

TEST_F(MpesaTest, TextThatIsNotUtf8IsStoredAsReplacementCharacters) {
  // The lone byte 0xE9 is not valid UTF-8 and becomes one replacement character. The valid
  // two-byte sequence after the space passes through unchanged.
  EXPECT_EQ(Import(WriteFile("s.csv", "QU1,t,0711,Jos\xE9 \xC3\xA9,,100\n")), (Counts{0, 1, 0}));
  EXPECT_EQ(ItemByRef("QU1").name, "Jos\xEF\xBF\xBD \xC3\xA9");
}

TEST_F(MpesaTest, MissingOrUnreadableFile) {
  // The counts start at 5, so the checks show that a refusal resets them to zero.
  int m = 5, o = 5, d = 5;
  std::string error;
  EXPECT_FALSE(db_->ImportMpesaStatement((dir_.path() / "none.csv").string(), m, o, d, error));
  EXPECT_EQ(error, "Selected CSV file does not exist.");
  EXPECT_EQ(m + o + d, 0);
  // A folder in its place is refused in the same way, with the reason.
  m = o = d = 5;
  // dir_.str() is the test folder itself, not a file.
  EXPECT_FALSE(db_->ImportMpesaStatement(dir_.str(), m, o, d, error));
  EXPECT_EQ(error, "Selected CSV file could not be read: it is a folder.");
  EXPECT_EQ(m + o + d, 0);
}

TEST_F(MpesaTest, AFileThatCannotBeReadSaysWhy) {
  const std::string path = WriteFile("locked.csv", "QL1,t,0711,Ann,,100\n");
  const UnreadableFile locked(dir_.path() / "locked.csv");
  // When active() reports that the file is still readable, as the skip message says happens for
  // root, the permission case cannot be produced and the test is skipped.
  if (!locked.active()) GTEST_SKIP() << "this user reads every file whatever its mode (root)";
  int m = 5, o = 5, d = 5;
  std::string error;
  EXPECT_FALSE(db_->ImportMpesaStatement(path, m, o, d, error));
  EXPECT_EQ(error, "Selected CSV file could not be read: Permission denied.");
  EXPECT_EQ(m + o + d, 0);
}

// A file in which no line is a payment this import can read is refused,
// never answered "0 matched, 0 open".
TEST_F(MpesaTest, AFileWithNoPaymentInTheLayoutIsRefusedAndWritesNothing) {
  // Gives the book an invoice that a readable line could have matched, so a stray write would show
  // in the snapshot.
  CreditInvoice(*db_, 1000);
  const std::string before = Snapshot();
  const struct {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"semicolons",
       "ReceiptNo;CompletionTime;MSISDN;SenderName;AccountReference;AmountKES\n"
       "QS1;2026-03-01 10:00;0711000001;ANN;INV-2026-0001;1160\n"},
      {"another layout",
       "Receipt No.,Completion Time,Details,Transaction Status,Paid In,Withdrawn\n"
       "QO1,2026-03-01 10:00:00,Funds received from ANN,Completed,1160.00,\n"},
      {"header alone", "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"},
      {"only bad amounts",
       "QB1,2026-03-01 10:00,0711000001,ANN,INV-2026-0001,abc\n"
       "QB2,2026-03-01 10:00,0711000001,ANN,INV-2026-0001,-50\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int m = 5, o = 5, d = 5, bad = 5;
    std::string error;
    // Every case reuses "other.csv", which WriteFile overwrites each time.
    EXPECT_FALSE(db_->ImportMpesaStatement(WriteFile("other.csv", c.bytes), m, o, d, error, &bad));
    EXPECT_EQ(error,
              "No M-Pesa payment could be read from this file. The statement must be "
              "comma-separated, start with the header "
              "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES (or be "
              "the organisation portal's statement export) and hold one payment per line with "
              "an amount above KES 0.00.");
    EXPECT_EQ(m + o + d, 0);
  }
  // A single comparison after the loop proves that no case wrote anything.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MpesaTest, AFailedImportLeavesNothingBehind) {
  CreditInvoice(*db_, 1000);
  // The trigger aborts only the insert for QF2. By then QF1 has already matched INV-2026-0001, so
  // the unchanged snapshot proves that QF1's receipt and posting are undone along with it.
  db_->TEST_connection().ExecBatch(
      "CREATE TRIGGER fail_second BEFORE INSERT ON mpesa_unmatched WHEN NEW.ref_code = 'QF2' "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  const std::string before = Snapshot();
  int m = 0, o = 0, d = 0;
  std::string error;
  EXPECT_THROW(db_->ImportMpesaStatement(WriteFile("s.csv",
                                                   "QF1,t,0711,Ann,INV-2026-0001,100\n"
                                                   "QF2,t,0711,Ann,,100\n"),
                                         m, o, d, error),
               DbError);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MpesaTest, ReconcileAgainstAnInvoiceMakesAReceipt) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  const Item item = OpenItem("QR1", 500);
  // The clock moves to the 18th, but the receipt and journal dates below still come from the
  // item's tx_time.
  clock_.now.day = 18;
  std::string summary, error;
  // In this test an empty target with a non-zero invoice id reconciles against that invoice.
  ASSERT_TRUE(db_->ReconcileMpesaItem(item.id, "", inv.id, summary, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(summary, "QR1 -> INV-2026-0001 (RCT-2026-0001, KES 500.00)");

  TCustomerReceiptRecord rct;
  ASSERT_TRUE(db_->LoadReceiptByNo("RCT-2026-0001", rct));
  EXPECT_EQ(rct.payment_mode, "MPESA");
  EXPECT_EQ(rct.ref_code, "QR1");
  EXPECT_EQ(rct.amount_kes, 500.0);
  // 1160 was open, so the 500 payment leaves 660 and the invoice becomes PARTIAL.
  EXPECT_EQ(rct.balance_before_kes, 1160.0);
  EXPECT_EQ(rct.balance_after_kes, 660.0);
  EXPECT_EQ(rct.notes, "Reconciled from Unmatched M-Pesa (JANE W)");
  const std::vector<PostedLine> expected = {
      {"1010", 500, 0, "RCT-2026-0001 Reconciled M-Pesa (QR1)"},
      {"1100", 0, 500, "RCT-2026-0001 Clears INV-2026-0001"},
  };
  EXPECT_EQ(LinesOf(*db_, rct.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, rct.journal_no);
  EXPECT_EQ(entry.narration, "Reconciled M-Pesa QR1 -> INV-2026-0001 (Wanjiku Traders)");
  EXPECT_EQ(entry.source_doc, "RCT-2026-0001");
  EXPECT_EQ(entry.entry_date, "2026-03-01");  // the day the money arrived, not today
  EXPECT_EQ(rct.receipt_date, "2026-03-01");

  TInvoiceRecord after;
  ASSERT_TRUE(db_->LoadInvoiceByNo(inv.invoice_no, after));
  EXPECT_EQ(after.status, "PARTIAL");
  EXPECT_EQ(after.paid_kes, 500.0);
  EXPECT_EQ(after.balance_kes, 660.0);
  EXPECT_EQ(ItemByRef("QR1").status, "MATCHED");

  // Settled once: the item cannot be reconciled again.
  EXPECT_FALSE(db_->ReconcileMpesaItem(item.id, "INVOICE", inv.id, summary, error));
  EXPECT_EQ(error, "Unmatched M-Pesa item was not found or is already reconciled.");
  EXPECT_EQ(summary, "");
}

TEST_F(MpesaTest, ReconcileToTheLedger) {
  const struct {
    const char* target;
    const char* account;
  } cases[] = {{"capital", "3010"}, {" DONATION ", "4010"}, {"", "4010"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string ref = "QL" + std::to_string(++n);
    const Item item = OpenItem(ref, 250, "Mama Mboga");
    std::string summary, error;
    ASSERT_TRUE(db_->ReconcileMpesaItem(item.id, c.target, 0, summary, error)) << error;
    // A ledger reconciliation makes no receipt, so its journal is found through source_doc, which
    // holds the M-Pesa code.
    Query q = db_->TEST_Prepare("SELECT entry_no FROM journal_entries WHERE source_doc = :r;");
    q.Bind(":r", ref).Open();
    ASSERT_FALSE(q.Eof());
    const std::string jnl = q.Text("entry_no");
    EXPECT_EQ(summary, ref + " -> Ledger " + c.account + " (" + jnl + ", KES 250.00)");
    const std::vector<PostedLine> expected = {
        {"1010", 250, 0, "M-Pesa " + ref + " (Mama Mboga)"},
        {c.account, 0, 250, "Reconciled M-Pesa " + ref},
    };
    EXPECT_EQ(LinesOf(*db_, jnl), expected);
    EXPECT_EQ(EntryOf(*db_, jnl).narration,
              "Reconciled M-Pesa " + ref + " (Mama Mboga) to " + c.account);
    EXPECT_EQ(ItemByRef(ref).status, "MATCHED");
  }
  // None of the three ledger reconciliations wrote a receipt.
  EXPECT_EQ(Rows("customer_receipts"), 0);
}

TEST_F(MpesaTest, ReconcileRefusalsLeaveTheItemOpen) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 100);  // 116 open
  TInvoiceRecord paid;
  std::string error;
  // With tender MPESA this invoice is settled when it is created, so INV-2026-0002 has nothing
  // open.
  ASSERT_TRUE(
      db_->CreateInvoice("B", "", "", "", "", "X", "", "MPESA", "PAIDREF", 50, paid, error));
  // 116.01 is one cent above the 116 that the first invoice has open.
  const Item item = OpenItem("QX1", 116.01);
  const struct {
    int id;
    const char* target;
    int invoice_id;
    const char* message;
  } cases[] = {
      {999, "INVOICE", inv.id, "Unmatched M-Pesa item was not found or is already reconciled."},
      {item.id, "INVOICE", 0, "Please select a valid open customer invoice."},
      {item.id, "invoice", 999, "Please select a valid open customer invoice."},
      {item.id, "", paid.id,
       "OVERPAYMENT SHIELD: Invoice INV-2026-0002 is already settled in full."},
      {item.id, "INVOICE", inv.id,
       "OVERPAYMENT SHIELD: M-Pesa payment (KES 116.01) exceeds open balance on INV-2026-0001 (KES "
       "116.00)."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // summary starts as "stale", so each check proves that a refusal clears it.
    std::string summary = "stale";
    EXPECT_FALSE(db_->ReconcileMpesaItem(c.id, c.target, c.invoice_id, summary, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(summary, "");
  }
  // All five refusals together left the book unchanged.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(ItemByRef("QX1").status, "OPEN");
}

TEST_F(MpesaTest, ReconcileRefusesACodeAlreadyRecordedElsewhere) {
  // An older book may hold the same code on a voucher and as an open item.
  TExpenseVoucherRecord pv;
  std::string error;
  ASSERT_TRUE(db_->CreateExpenseVoucher("P", "", "", "S", "", "MPESA", "QD1", 10, pv, error));
  // Inserted directly, so the code sits both on a voucher and on an open item, which an import
  // would not produce.
  db_->TEST_connection().ExecBatch(
      "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
      "tx_time, status) VALUES ('QD1', '', 'Ann', '', 10, 't', 'OPEN');");
  const std::string before = Snapshot();
  std::string summary;
  EXPECT_FALSE(db_->ReconcileMpesaItem(ItemByRef("QD1").id, "CAPITAL", 0, summary, error));
  EXPECT_EQ(error,
            "DUPLICATE REF GUARD: Payment reference \"QD1\" was already recorded on PV-2026-0001.");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MpesaTest, AFailedReconciliationLeavesNothingBehind) {
  const TInvoiceRecord inv = CreditInvoice(*db_, 1000);
  const Item item = OpenItem("QF9", 100);
  // Makes inserts into customer_receipts fail, so the reconciliation throws DbError part-way
  // through.
  FailInsertsInto(*db_, "customer_receipts");
  const std::string before = Snapshot();
  std::string summary, error;
  EXPECT_THROW(db_->ReconcileMpesaItem(item.id, "INVOICE", inv.id, summary, error), DbError);
  EXPECT_EQ(Snapshot(), before);
}

// The organisation portal's export: metadata lines, quoted fields, thousands
// separators, a byte-order mark and CR LF in November's file, plain LF in an
// export of late November to early December that overlaps it.
TEST_F(MpesaTest, PortalStatementsImportPaymentsAndReportTheRest) {
  // ORVANTA_STORE_FIXTURES names the fixture folder. A missing fixture reads as empty and is
  // reported by name.
  const auto read_fixture = [](const std::string& name) {
    std::ifstream in(std::filesystem::path(ORVANTA_STORE_FIXTURES) / "mpesa" / name,
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
  };
  // Passes the bytes straight to ImportMpesaStatementText, whose MpesaImportCounts also reports
  // non-payment rows and whether the portal layout was recognised.
  const auto import = [&](const std::string& name) {
    TAccountingDB::MpesaImportCounts counts;
    std::string error;
    EXPECT_TRUE(db_->ImportMpesaStatementText(read_fixture(name), counts, error)) << error;
    EXPECT_TRUE(counts.portal_layout);
    return counts;
  };
  const auto kinds = [](const TAccountingDB::MpesaImportCounts& c) {
    std::string text;
    for (const auto& row : c.reported) text += row.kind + ":" + row.code + " ";
    return text;
  };
  CreditInvoice(*db_, 1000);  // INV-2026-0001, 1160 open
  CreditInvoice(*db_, 1000);  // INV-2026-0002, 1160 open

  const auto november = import("ORG_600123_Utility Account_Completed_20261130235959.csv");
  // Reuses Counts to compare three fields; bad_amounts is 0 on both sides.
  EXPECT_EQ((Counts{november.matched, november.open, november.duplicates}), (Counts{1, 2, 0}));
  EXPECT_EQ(november.bad_amounts, 0);
  EXPECT_EQ(november.withdrawals, 1);
  EXPECT_EQ(november.charges, 2);
  EXPECT_EQ(november.settlements, 1);
  EXPECT_EQ(november.failed, 2);
  EXPECT_EQ(november.reversals, 1);
  // In the file's order, except the reversal: judged once its payment is known.
  EXPECT_EQ(kinds(november),
            "settlement:TKQ1AB0011 failed:TKP9ZX0010 charge:TKP8YW0009 charge:TKM1EF0004 "
            "failed:TKL0GH0003 withdrawal:TKK5IJ0002 reversal:TKR9PQ0012 ");
  // The reversal is linked to payment TKP4LM0008, which stays OPEN below and is not removed.
  const TAccountingDB::MpesaReportedRow& reversal = november.reported.back();
  EXPECT_EQ(reversal.linked_code, "TKP4LM0008");
  EXPECT_EQ(reversal.amount, 1160.0);
  EXPECT_EQ(reversal.time, "2026-11-28 18:20:11");
  EXPECT_EQ(reversal.details, "Reversal");
  // The first reported row, the settlement, carries its amount of 20000.
  EXPECT_EQ(november.reported[0].amount, 20000.0);

  const Item paid = ItemByRef("TKP7XV0007");
  EXPECT_EQ(paid.status, "MATCHED");
  EXPECT_EQ(paid.phone, "+254711222333");
  EXPECT_EQ(paid.name, "MARY WANJIKU");
  EXPECT_EQ(paid.hint, "INV-2026-0001");
  EXPECT_EQ(paid.time, "2026-11-25 12:30:44");
  TCustomerReceiptRecord receipt;
  ASSERT_TRUE(db_->LoadReceiptByNo("RCT-2026-0001", receipt));
  EXPECT_EQ(receipt.invoice_no, "INV-2026-0001");
  EXPECT_EQ(receipt.ref_code, "TKP7XV0007");
  EXPECT_EQ(receipt.receipt_date, "2026-11-25");

  const Item masked = ItemByRef("TKN2CD0005");
  EXPECT_EQ(masked.status, "OPEN");
  EXPECT_EQ(masked.phone, "2547****5678");  // masked: kept as given
  EXPECT_EQ(masked.name, "JOHNSTONE KAMAU");
  EXPECT_EQ(masked.amount, 2500.50);
  EXPECT_EQ(ItemByRef("TKP4LM0008").status, "OPEN");
  EXPECT_EQ(Rows("mpesa_unmatched"), 3);  // reported rows are never stored

  // The overlapping export: its two known payments are duplicates, the
  // reversal is reported again, and only the new payments come in.
  const auto december = import("ORG_600123_Utility Account_Completed_20261205235959.csv");
  // Of the payments, two are already known, one is new and matched, and one is new and open.
  EXPECT_EQ((Counts{december.matched, december.open, december.duplicates}), (Counts{1, 1, 2}));
  EXPECT_EQ(kinds(december), "reversal:TKR9PQ0012 ");
  EXPECT_EQ(ItemByRef("TLA1MN0013").status, "MATCHED");  // "INV 2026 0002", part paid
  TInvoiceRecord second;
  ASSERT_TRUE(db_->LoadInvoiceByNo("INV-2026-0002", second));
  // 1160 open less the new payment leaves 580, so the payment was 580.
  EXPECT_EQ(second.balance_kes, 580.0);
  EXPECT_EQ(second.status, "PARTIAL");
  const Item plain = ItemByRef("TLB2ST0015");
  EXPECT_EQ(plain.phone, "+254733444555");
  EXPECT_EQ(plain.name, "SAMUEL KIPROTICH");
  EXPECT_EQ(plain.status, "OPEN");
  EXPECT_EQ(Rows("mpesa_unmatched"), 5);
  // One receipt for each month's matched payment.
  EXPECT_EQ(Rows("customer_receipts"), 2);
}

// Unlike a plain-layout file with no payment, which is refused, a portal export whose only row is
// a charge is accepted with zero payments.
TEST_F(MpesaTest, APortalExportWithoutPaymentsIsAnEmptyStatementNotAnError) {
  TAccountingDB::MpesaImportCounts counts;
  std::string error;
  EXPECT_TRUE(db_->ImportMpesaStatementText(
      "Short Code:,600123\n"
      "Receipt No.,Completion Time,Initiation Time,Details,Transaction Status,Paid In,Withdrawn,"
      "Balance,Balance Confirmed,Reason Type,Other Party Info,Linked Transaction ID,A/C No.\n"
      "TKM1EF0004,18-11-2026 10:00:00,,Business Pay Bill Charge,Completed,,-33.00,,true,,,,\n",
      counts, error))
      << error;
  EXPECT_EQ(counts.charges, 1);
  EXPECT_EQ(counts.matched + counts.open + counts.duplicates, 0);
  EXPECT_EQ(Rows("mpesa_unmatched"), 0);
}

}  // namespace
}  // namespace orvanta::testing
