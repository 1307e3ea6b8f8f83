// Random sequences of business documents (fixed seeds), refused ones among
// them, with the ledger's invariants checked after every step:
//   - every account's running totals equal the sums of its journal lines;
//   - every entry balances and its totals equal the sums of its lines;
//   - the trial balance balances;
//   - every invoice's paid amount is what it was settled with plus its
//     receipts, and its balance is total - paid - credit notes, floored at 0
//     (paid + balance = total while it has no credit notes);
//   - receivables (1100) equal the sum of the invoices' open balances;
//   - no payment reference is recorded twice;
//   - a refused operation changes nothing at all;
//   - an invoice of lines is the sum of its lines' amounts (exclusive prices)
//     or holds it (inclusive), and no line is credited beyond its quantity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>

#include "base/text_util.h"
#include "store/document_test_support.h"

namespace orvanta {

// Figures in a failure message as shillings and cents.
static void PrintTo(Money m, std::ostream* os) {
  *os << StrFormat("%.2f", m.Kes());
}

namespace testing {
namespace {

// Each test parameter seeds the generator, so every seed replays the same operations, refusals
// included.
class LedgerPropertyTest : public StoreTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // ---- random choices
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // True for percent of the 100 equally likely draws.
  bool Chance(int percent) { return Uniform(1, 100) <= percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    // v must not be empty, since the draw range would then be 0 to -1.
    return v[static_cast<size_t>(Uniform(0, static_cast<int>(v.size()) - 1))];
  }
  // Mostly a sensible amount; now and then one that must be refused.
  double Amount(double max = 50000) {
    // About 6 % of amounts are zero, negative or below one cent, and those calls are expected to
    // be refused.
    if (Chance(6)) return Pick(std::vector<double>{0, -10, 0.004, 0.009});
    // Otherwise whole cents from 0.01 to max; max 50000 draws Uniform(1, 5000000) / 100.
    return Uniform(1, static_cast<int>(max * 100)) / 100.0;
  }
  // Empty, new, or (to provoke the duplicate guard) one already used.
  std::string Ref() {
    // 35 % empty, 50 % a fresh REFn that is sometimes lower-cased, and 15 % one used before; with
    // nothing used yet the last band also makes a fresh one.
    const int r = Uniform(1, 100);
    if (r <= 35) return "";
    if (r <= 85 || used_refs_.empty()) {
      used_refs_.push_back("REF" + std::to_string(++ref_counter_));
      return Chance(30) ? LowerAscii(used_refs_.back()) : used_refs_.back();
    }
    return Pick(used_refs_);
  }
  // Reads the id column of each row, so the query must select a column named id.
  std::vector<int> Ids(const std::string& sql) {
    std::vector<int> ids;
    Query q = db_->TEST_OpenQuery(sql);
    for (; !q.Eof(); q.Next()) ids.push_back(static_cast<int>(q.Int("id")));
    return ids;
  }
  // An existing id from the query, or now and then one that does not exist.
  int SomeId(const std::string& sql) {
    const std::vector<int> ids = Ids(sql);
    // Returns 9999 when nothing matches and in about 8 % of calls, so operations also meet an id
    // with no record.
    if (ids.empty() || Chance(8)) return 9999;
    return Pick(ids);
  }
  // Mostly an invoice that is still open, sometimes any invoice.
  int SomeInvoice() {
    // A balance above 0.009 counts as still open; anything smaller is treated as settled.
    return SomeId(Chance(75) ? "SELECT id FROM invoices WHERE balance_kes > 0.009;"
                             : "SELECT id FROM invoices;");
  }
  std::string InvoiceNo(int id) {
    Query q = db_->TEST_Prepare("SELECT invoice_no FROM invoices WHERE id = :id;");
    q.Bind(":id", id).Open();
    // Falls back to INV-2026-9999 when the id has no invoice.
    return q.Eof() ? "INV-2026-9999" : q.Text("invoice_no");
  }
  double Balance(int id) {
    Query q = db_->TEST_Prepare("SELECT balance_kes FROM invoices WHERE id = :id;");
    q.Bind(":id", id).Open();
    // Falls back to 100 when the id has no invoice, so amounts derived from it stay positive.
    return q.Eof() ? 100 : q.Real("balance_kes");
  }

  // ---- one random operation; returns whether it was accepted
  bool Step(std::string& what, std::string& error) {
    // The blank name makes some creations fail on the required customer.
    const std::vector<std::string> names = {"Wanjiku Traders", "Baraka Ltd", " ", "Otieno & Sons"};
    // Each value has a 1 in 15 chance; invoices, receipts and invoices of lines take two values
    // each, and 10 and 11 fall to default, so plain credit notes get 3 in 15.
    switch (Uniform(0, 14)) {
      case 0:
      case 1: {
        what = "invoice";
        TInvoiceRecord r;
        return db_->CreateInvoice(
            Pick(names), "p05", "", Chance(20) ? "2026-01-05" : "", "", Chance(5) ? "" : "Goods",
            Pick(std::vector<std::string>{"VAT_16_EXCL", "VAT_16_INCL", "EXEMPT", "ZERO_RATED", "",
                                          "vat_16", "STANDARD"}),
            Pick(std::vector<std::string>{"", "", "CREDIT_INVOICE", "CASH", "BANK", "MPESA",
                                          "card"}),
            Ref(), Amount(), r, error);
      }
      case 2:
      case 3: {
        what = "receipt";
        const int id = SomeInvoice();
        const double balance = Balance(id);
        // Half the time the whole open balance, otherwise 1 to 100 % of it rounded to cents.
        double amount = Chance(50) ? balance : std::round(balance * Uniform(1, 100)) / 100.0;
        // Sometimes just over or well over the balance, and sometimes any amount at all.
        if (Chance(10)) amount = balance + Pick(std::vector<double>{0.004, 0.01, 100});
        if (Chance(5)) amount = Amount();
        TCustomerReceiptRecord r;
        return db_->RecordCustomerReceipt(
            id, Pick(std::vector<std::string>{"", "MPESA", "cash", "Bank Transfer", "CHEQUE"}),
            Ref(), amount, "note", r, error,
            Pick(std::vector<double>{0, 0, 0, 2, 5, 30, 30.01, -5}));
      }
      case 4: {
        what = "voucher";
        TExpenseVoucherRecord r;
        return db_->CreateExpenseVoucher(
            Pick(names), "", Pick(std::vector<std::string>{"", "Rent", "Raw materials", "COGS"}),
            Chance(5) ? "" : "Supplies",
            Pick(std::vector<std::string>{"", "VAT_16", "VAT_16_INCL", "NONE"}),
            Pick(std::vector<std::string>{"", "BANK", "ap", "Supplier credit", "CASH", "PETTY_CASH",
                                          "apple"}),
            Ref(), Amount(20000), r, error);
      }
      case 5: {
        what = "manual journal";
        const std::vector<std::string> codes = {"1010", "1020", "3010", "4010",
                                                "5020", "2010", "9999", ""};
        TJournalEntryRecord r;
        return db_->PostManualJournal(Pick(codes), Pick(codes), Amount(),
                                      Chance(20) ? "2025-12-31" : "", Chance(5) ? "" : "Adjustment",
                                      r, error);
      }
      case 6: {
        what = "import";
        return Import(error);
      }
      case 7: {
        what = "reconcile";
        // An open unmatched M-Pesa line; CAPITAL and DONATION get invoice 0, while INVOICE and the
        // empty target get an open invoice.
        const int item = SomeId("SELECT id FROM mpesa_unmatched WHERE status = 'OPEN';");
        const std::string target =
            Pick(std::vector<std::string>{"INVOICE", "INVOICE", "", "CAPITAL", "DONATION"});
        const int invoice = target == "CAPITAL" || target == "DONATION"
                                ? 0
                                : SomeId("SELECT id FROM invoices WHERE balance_kes > 0.009;");
        std::string summary;
        return db_->ReconcileMpesaItem(item, target, invoice, summary, error);
      }
      case 8: {
        what = "quotation";
        TQuotationRecord r;
        return db_->CreateQuotation("", "", Pick(names), "", "Scope", Amount(),
                                    Pick(std::vector<double>{-1, 0, 8, 16}), r, error);
      }
      case 9: {
        what = "conversion";
        TInvoiceRecord r;
        return db_->ConvertQuotationToInvoice(
            SomeId("SELECT id FROM quotations;"), "",
            Pick(std::vector<std::string>{"", "MPESA", "BANK", "CASH"}), Ref(), r, error);
      }
      case 12:
      case 13: {
        what = "invoice of lines";
        std::vector<TDocumentLineInit> lines;
        // One to five lines; about 3 % lack a description, 2 % have price -1 and 3 % the class
        // "12", so some of these invoices are refused.
        for (int n = Uniform(1, 5); n > 0; --n) {
          TDocumentLineInit line;
          line.description = Chance(3) ? "" : "Item";
          line.quantity = Pick(std::vector<double>{1, 2, 3, 0.5, 2.25, 7});
          line.unit_price_kes = Chance(2) ? -1 : Uniform(0, 500000) / 100.0;
          line.vat_class =
              Chance(3)
                  ? "12"
                  : Pick(std::vector<std::string>{"16", "8", "ZERO_RATED", "EXEMPT", "", "B"});
          line.discount_pct = Pick(std::vector<double>{0, 0, 0, 5, 12.5, 33.33, 100});
          lines.push_back(line);
        }
        TInvoiceRecord r;
        // Amount 0 and an empty summary are passed, because the invariants below hold the invoice
        // to the sum of its lines.
        return db_->CreateInvoice(
            Pick(names), "", "", "", "", "",
            Pick(std::vector<std::string>{"VAT_16_EXCL", "VAT_16_INCL", "EXEMPT", ""}),
            Pick(std::vector<std::string>{"", "", "", "CASH", "BANK", "MPESA"}), Ref(), 0, r, error,
            lines);
      }
      case 14: {
        what = "credit of lines";
        // Invoices that have stored lines, mostly those still open.
        const int id = SomeId(
            "SELECT DISTINCT i.id FROM invoices i JOIN document_lines l ON l.doc_type = 'INVOICE' "
            "AND l.doc_id = i.id" +
            std::string(Chance(80) ? " WHERE i.balance_kes > 0.009;" : ";"));
        std::vector<TCreditLineInit> chosen;
        Query q = db_->TEST_Prepare(
            "SELECT id, quantity FROM document_lines WHERE doc_type = 'INVOICE' AND doc_id = :id;");
        q.Bind(":id", id).Open();
        // Each line is chosen with 60 % chance and credited usually 1 to 40 % of its quantity,
        // sometimes one more than it holds.
        for (; !q.Eof(); q.Next())
          if (Chance(60))
            chosen.push_back({static_cast<int>(q.Int("id")),
                              Chance(15) ? q.Real("quantity") + 1
                                         : q.Real("quantity") * Uniform(1, 40) / 100.0});
        if (chosen.empty()) chosen.push_back({Chance(50) ? 9999 : 0, 1});
        TCreditNoteRecord r;
        // Amount, VAT and total are all 0, so the credit is taken from the chosen lines.
        return db_->CreateCreditNote(id, "", "", "Returned goods", 0, 0, 0, r, error, chosen);
      }
      default: {
        what = "credit note";
        const int id = SomeInvoice();
        const double balance = Balance(id);
        double amount = 0, vat = 0, total = 0;
        // Four shapes: a net amount up to the balance, a total equal to the balance or one cent
        // over, a net amount with VAT, or nothing at all.
        switch (Uniform(0, 3)) {
          case 0:
            amount = std::round(balance * Uniform(1, 100)) / 100.0;
            break;
          case 1:
            total = Chance(80) ? balance : balance + 0.01;
            break;
          case 2:
            amount = std::round(balance * Uniform(1, 80)) / 100.0;
            vat = Uniform(1, 500) / 100.0;
            break;
          default:
            break;  // nothing given: refused
        }
        TCreditNoteRecord r;
        return db_->CreateCreditNote(id, "", "", Chance(5) ? "" : "Returned goods", amount, vat,
                                     total, r, error);
      }
    }
  }

  // A short statement: new codes, codes seen before, invoice numbers as
  // references (some of them paid), amounts that fit or do not.
  bool Import(std::string& error) {
    int matched = 0, open = 0, duplicates = 0;
    // About 5 % of imports name a file that was never written.
    if (Chance(5))
      return db_->ImportMpesaStatement((dir_.path() / "missing.csv").string(), matched, open,
                                       duplicates, error);
    const std::vector<int> invoices = Ids("SELECT id FROM invoices;");
    // The column header is present in half the files.
    std::string text =
        Chance(50) ? "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n"
                   : "";
    for (int n = Uniform(1, 5); n > 0; --n) {
      std::string code = "MP" + std::to_string(++ref_counter_);
      // 15 % of codes repeat one already handed out, to provoke duplicates.
      if (Chance(15) && !used_refs_.empty()) code = Pick(used_refs_);
      used_refs_.push_back(code);
      std::string hint;
      double amount = Uniform(1, 200000) / 100.0;
      if (!invoices.empty() && Chance(70)) {
        const int id = Pick(invoices);
        // The reference is the invoice number as stored, or lower-cased with a trailing name, to
        // vary the hint's form.
        hint = Chance(50) ? InvoiceNo(id) : LowerAscii(InvoiceNo(id)) + " john";
        const double balance = Balance(id);
        if (balance > 0.009 && Chance(70)) amount = std::round(balance * Uniform(1, 100)) / 100.0;
      }
      // Keeps every statement amount at one cent or more.
      if (amount < 0.01) amount = 0.01;
      // The payer name holds a comma and is quoted; std::to_string writes the amount with six
      // decimals.
      text += code + ",2026-03-01 10:00,0712345678,\"Payer, A\"," + hint + ",\"" +
              std::to_string(amount) + "\"\n";
    }
    const std::string path = (dir_.path() / "statement.csv").string();
    // The temporary stream is flushed and closed at the end of this statement, before the import
    // reads the file; trunc replaces the previous statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return db_->ImportMpesaStatement(path, matched, open, duplicates, error);
  }

  // ---- invariants
  void CheckInvariants() {
    {
      // Each account's running totals against the sums of its journal lines, compared as Money.
      Query q = db_->TEST_OpenQuery(
          "SELECT a.code, a.total_debit_kes AS d, a.total_credit_kes AS c, "
          "(SELECT COALESCE(SUM(debit_kes), 0) FROM journal_lines WHERE account_code = a.code) AS "
          "ld, "
          "(SELECT COALESCE(SUM(credit_kes), 0) FROM journal_lines WHERE account_code = a.code) AS "
          "lc "
          "FROM accounts a;");
      for (; !q.Eof(); q.Next()) {
        EXPECT_EQ(q.Amount("d"), q.Amount("ld")) << "account " << q.Text("code");
        EXPECT_EQ(q.Amount("c"), q.Amount("lc")) << "account " << q.Text("code");
      }
    }
    {
      // The LEFT JOIN keeps entries with no lines, so the check of at least two lines catches
      // them.
      Query q = db_->TEST_OpenQuery(
          "SELECT e.entry_no, e.total_debit_kes AS td, e.total_credit_kes AS tc, "
          "COALESCE(SUM(l.debit_kes), 0) AS ld, COALESCE(SUM(l.credit_kes), 0) AS lc, "
          "COUNT(l.id) AS n FROM journal_entries e LEFT JOIN journal_lines l ON l.journal_id = "
          "e.id "
          "GROUP BY e.id;");
      for (; !q.Eof(); q.Next()) {
        const std::string no = q.Text("entry_no");
        EXPECT_EQ(q.Amount("ld"), q.Amount("lc")) << no;
        EXPECT_EQ(q.Amount("td"), q.Amount("ld")) << no;
        EXPECT_EQ(q.Amount("tc"), q.Amount("lc")) << no;
        EXPECT_TRUE(q.Amount("td").IsPositive()) << no;
        EXPECT_GE(q.Int("n"), 2) << no;
      }
    }
    TFinancialSummary s;
    db_->GetFinancialSummary(s);
    // Both trial-balance pairs must agree to the cent.
    EXPECT_EQ(Money::FromKes(s.sum_debits), Money::FromKes(s.sum_credits));
    EXPECT_EQ(Money::FromKes(s.sum_debit_balances), Money::FromKes(s.sum_credit_balances));

    Money open_total;
    {
      Query q = db_->TEST_OpenQuery(
          "SELECT i.invoice_no, i.tender_mode, i.total_kes, i.paid_kes, i.balance_kes, i.status, "
          "(SELECT COALESCE(SUM(amount_kes), 0) FROM customer_receipts WHERE invoice_id = i.id) AS "
          "rec, (SELECT COALESCE(SUM(total_kes), 0) FROM credit_notes WHERE invoice_id = i.id) AS "
          "cn, (SELECT COUNT(*) FROM credit_notes WHERE invoice_id = i.id) AS cn_count FROM "
          "invoices i;");
      for (; !q.Eof(); q.Next()) {
        const std::string no = q.Text("invoice_no");
        const Money total = q.Amount("total_kes");
        const Money paid = q.Amount("paid_kes");
        const Money balance = q.Amount("balance_kes");
        // An invoice not on credit counts as paid in full when created; its receipts add to that.
        const Money settled = q.Text("tender_mode") == "CREDIT_INVOICE" ? Money() : total;
        EXPECT_EQ(paid, settled + q.Amount("rec")) << no;
        // Credit notes lower the balance but not paid, and the balance never drops below zero:
        // total 1160, paid 1000 and credits of 500 give 0.
        EXPECT_EQ(balance, std::max(Money(), total - paid - q.Amount("cn"))) << no;
        if (q.Int("cn_count") == 0) {
          EXPECT_EQ(paid + balance, total) << no;
        }
        const std::string status = q.Text("status");
        if (balance.IsPositive()) {
          EXPECT_TRUE(status == "UNPAID" || status == "PARTIAL") << no << " " << status;
        } else {
          EXPECT_TRUE(status == "PAID" || status == "CREDITED") << no << " " << status;
        }
        open_total += balance;
      }
    }
    // Receivables must equal the open balances of all invoices added up.
    EXPECT_EQ(Money::FromKes(s.receivables), open_total);
    {
      Query lined = db_->TEST_OpenQuery(
          "SELECT i.invoice_no, i.tax_mode, i.subtotal_kes, i.total_kes, SUM(l.amount_kes) AS a "
          "FROM invoices i JOIN document_lines l ON l.doc_type = 'INVOICE' AND l.doc_id = i.id "
          "GROUP BY i.id;");
      for (; !lined.Eof(); lined.Next()) {
        // Inclusive prices make the lines add up to the total, exclusive ones to the subtotal.
        const bool inclusive = lined.Text("tax_mode") == "VAT_16_INCL";
        EXPECT_EQ(inclusive ? lined.Amount("total_kes") : lined.Amount("subtotal_kes"),
                  lined.Amount("a"))
            << lined.Text("invoice_no");
      }
      Query over = db_->TEST_OpenQuery(
          "SELECT l.id, l.quantity, l.amount_kes, SUM(c.quantity) AS cq, SUM(c.amount_kes) AS ca "
          "FROM document_lines l JOIN document_lines c ON c.credited_line_id = l.id GROUP BY l.id "
          "HAVING cq > l.quantity + 0.0005 OR ca > l.amount_kes + 0.005;");
      // An empty result means no line was over-credited; otherwise the first offending line's id
      // is shown.
      EXPECT_TRUE(over.Eof()) << "line credited beyond itself: " << over.Int("id");
    }

    // Each reference once across invoices, receipts and vouchers; an M-Pesa
    // code may be shared only with the receipt made from it.
    Query q = db_->TEST_OpenQuery(
        "SELECT r, COUNT(*) AS n FROM (SELECT UPPER(payment_ref) AS r FROM invoices WHERE "
        "payment_ref <> '' UNION ALL SELECT UPPER(ref_code) FROM customer_receipts UNION ALL "
        "SELECT UPPER(ref_code) FROM expense_vouchers UNION ALL SELECT UPPER(ref_code) FROM "
        "mpesa_unmatched m WHERE NOT EXISTS (SELECT 1 FROM customer_receipts c WHERE c.ref_code = "
        "m.ref_code)) GROUP BY r HAVING n > 1;");
    // References are upper-cased so case variants collide; unmatched M-Pesa lines that became a
    // receipt are left out, since they share its code.
    EXPECT_TRUE(q.Eof()) << "reference recorded twice: " << q.Text("r");
  }

  // Seeded in the test body before any draw.
  std::mt19937 rng_;
  // Every reference and M-Pesa code handed out, kept so later draws can reuse them.
  std::vector<std::string> used_refs_;
  // One counter for both REF and MP codes, so no two fresh codes are equal.
  int ref_counter_ = 0;
};

TEST_P(LedgerPropertyTest, RandomDocumentsKeepTheBooksConsistent) {
  rng_.seed(GetParam());
  std::map<std::string, int> accepted, refused;
  for (int step = 0; step < 200; ++step) {
    // Step 120 jumps to 4 January 2027; otherwise every twentieth step moves the clock on a day.
    if (step == 120)
      clock_.now = {2027, 1, 4, 9, 0, 0};  // numbering carries on into a new year
    else if (step % 20 == 19)
      ++clock_.now.day;
    // Taken before each step so a refused step can be shown to have changed nothing.
    const std::string before = Snapshot();
    std::string what, error;
    const bool ok = Step(what, error);
    SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", step " + std::to_string(step) + ": " +
                 what + (ok ? "" : " refused: " + error));
    if (ok) {
      EXPECT_EQ(error, "");
      ++accepted[what];
    } else {
      EXPECT_NE(error, "");
      EXPECT_EQ(Snapshot(), before);
      ++refused[what];
    }
    CheckInvariants();
    // Stops at the first broken step so the trace shows its cause rather than the failures that
    // follow.
    if (HasFailure()) return;
  }
  // The mix really exercised both outcomes of the operations that can refuse.
  for (const char* op : {"invoice", "receipt", "voucher", "manual journal", "reconcile",
                         "conversion", "credit note", "invoice of lines", "credit of lines"}) {
    EXPECT_GT(accepted[op], 0) << op;
    EXPECT_GT(refused[op], 0) << op;
  }
  EXPECT_GT(accepted["import"], 0);
  // At least one imported line was matched, so the matching paths ran.
  EXPECT_GT(Scalar("SELECT COUNT(*) AS v FROM mpesa_unmatched WHERE status = 'MATCHED';"), 0);
}

// Four fixed seeds, each running 200 steps.
INSTANTIATE_TEST_SUITE_P(Seeds, LedgerPropertyTest, ::testing::Values(1u, 7u, 42u, 2026u));

}  // namespace
}  // namespace testing
}  // namespace orvanta
