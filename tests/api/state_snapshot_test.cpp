// GET /api/state: the snapshot's members, their order, the progress panel and
// the list limits.
#include <vector>

#include "api/api_fixture.h"
#include "base/text_util.h"

namespace orvanta::testing {
namespace {

// Collects each milestone's unlocked flag in the order the snapshot lists them, so a whole
// progress state can be compared as one vector such as {true, false, true, false, false}.
std::vector<bool> Unlocked(const Json& state) {
  std::vector<bool> flags;
  for (const Json& m : state["progress"]["milestones"]) flags.push_back(m["unlocked"].get<bool>());
  return flags;
}

class StateSnapshotTest : public ApiServerTest {
 protected:
  // Uses EXPECT rather than ASSERT, so a bad status or a non-object body is reported (with up to
  // 200 characters of the body) and the JSON is still returned to the caller.
  Json State() {
    const Reply reply = Get("/api/state");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json.is_object()) << reply.body.substr(0, 200);
    return reply.json;
  }

  // Seeds `count` rows with `sql`, binding :n to 1..count and :no to
  // "<prefix>-2026-<n>".
  void Seed(int count, const char* prefix, const std::string& sql) {
    // All rows are inserted inside one write scope and committed together at the end of the loop.
    WriteScope scope = db_->BeginWrite();
    for (int n = 1; n <= count; ++n) {
      Query q = db_->TEST_Prepare(sql);
      // Document numbers are zero-padded to four digits, so n = 7 with prefix "INV" gives
      // "INV-2026-0007"; the padding also keeps them sorting in numeric order.
      q.Bind(":no", StrFormat("%s-2026-%04d", prefix, n));
      // :n is bound only when the SQL contains ":n " or ":n,"; ":no" never matches either pattern,
      // so statements such as the invoice insert get only :no, while "'REF' || :n," or ":n % 2"
      // get both.
      if (sql.find(":n ") != std::string::npos || sql.find(":n,") != std::string::npos) {
        q.Bind(":n", n);
      }
      q.Exec();
    }
    scope.Commit();
  }
  void SeedInvoices(int count) {
    Seed(count, "INV",
         "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
         "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
         "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
         "created_at) VALUES (:no, 'JNL-2026-0001', 'Wanjiku Stores', 'P051111111A', '', "
         "'2026-03-15', '2026-04-14', 'Maize flour', 'VAT_16_EXCL', 'CREDIT_INVOICE', '', "
         "1000, 160, 1160, 0, 1160, 'UNPAID', '2026-03-15 10:30:00');");
  }
  // Posts one balanced sale through the database's own posting path: debit 1100 for 1160 against
  // credits of 1000 to 4010 and 160 to 2100. The ASSERT ends only this helper on failure, not the
  // calling test.
  void PostSale() {
    std::string entry_no;
    std::string error;
    ASSERT_TRUE(db_->PostJournalEntry(
        "2026-03-15", "INV-2026-0001", "Sale",
        {{"1100", 1160, 0, ""}, {"4010", 0, 1000, ""}, {"2100", 0, 160, ""}}, entry_no, error))
        << error;
  }
};

TEST_F(StateSnapshotTest, FreshBookSnapshot) {
  const Json state = State();
  // KeysOf yields a vector, so this comparison checks the order of the members as well as their
  // names.
  EXPECT_EQ(KeysOf(state),
            (Keys{"settings", "kpis", "progress", "accounts", "invoices", "receipts", "expenses",
                  "journals", "unmatchedMpesa", "quotations", "creditNotes"}));

  const Json& settings = state["settings"];
  EXPECT_EQ(KeysOf(settings),
            (Keys{"companyName",      "businessType",    "tagline",         "addressLine",
                  "phoneEmail",       "kraPinInfo",      "paybillBankInfo", "clientLabel",
                  "revenueLabel",     "directCostLabel", "defaultVatMode",  "vatRatePct",
                  "paymentTermsDays", "receiptFooter",   "logoDataURI",     "brandColor",
                  "sign1Title",       "sign2Title",      "sign3Title",      "documentDateStyle"}));
  EXPECT_EQ(settings["companyName"], "Our Enterprise & Finance Company Ltd");
  EXPECT_EQ(settings["businessType"], "sme_trading");
  EXPECT_EQ(settings["vatRatePct"], 16.0);
  // Checks the JSON number type separately from its value, so that 30 is sent as an integer and
  // not as a float.
  EXPECT_TRUE(settings["paymentTermsDays"].is_number_integer());
  EXPECT_EQ(settings["paymentTermsDays"], 30);
  EXPECT_EQ(settings["receiptFooter"],
            "Double-Entry Verified Document \u2014 Retain for Audit & KRA Tax Records");

  const Json& kpis = state["kpis"];
  EXPECT_EQ(KeysOf(kpis), (Keys{"totalRevenueKES",      "totalDirectCostKES",
                                "totalOperatingExpKES", "totalExpensesKES",
                                "grossProfitKES",       "netProfitKES",
                                "cashMpesaKES",         "bankBalanceKES",
                                "cashAndBankKES",       "accountsReceivableKES",
                                "accountsPayableKES",   "ownerCapitalKES",
                                "outputVatKES",         "inputVatKES",
                                "netVatPayableKES",     "totalGrossDebitsKES",
                                "totalGrossCreditsKES", "trialBalanceDrKES",
                                "trialBalanceCrKES",    "invoiceCount",
                                "openInvoiceCount",     "receiptCount",
                                "expenseCount",         "journalCount",
                                "unmatchedMpesaCount",  "withholdingTaxAssetKES",
                                "totalAssetsKES",       "totalLiabilitiesKES",
                                "totalEquityKES",       "quotationCount",
                                "openQuotationCount",   "creditNoteCount",
                                "totalCreditNotesKES"}));
  // On a fresh book every KPI is zero. A KPI is an integer exactly when its key ends in "Count":
  // "invoiceCount" is an integer, while "totalRevenueKES" is not. The size > 5 guard keeps substr
  // in range, and a key that is exactly "Count" counts as non-count.
  for (auto it = kpis.begin(); it != kpis.end(); ++it) {
    SCOPED_TRACE(it.key());
    EXPECT_EQ(it.value(), 0);
    const bool is_count = it.key().size() > 5 && it.key().substr(it.key().size() - 5) == "Count";
    EXPECT_EQ(it.value().is_number_integer(), is_count);
  }

  const Json& progress = state["progress"];
  EXPECT_EQ(KeysOf(progress), (Keys{"healthPct", "statusLabel", "milestones"}));
  // An empty ledger scores 20 with two of the five milestones unlocked; the later tests show how
  // the score moves as the ledger changes.
  EXPECT_EQ(progress["healthPct"], 20);
  EXPECT_EQ(progress["statusLabel"], "Zero-Balance Ledger Ready");
  ASSERT_EQ(progress["milestones"].size(), 5u);
  Keys codes;
  for (const Json& m : progress["milestones"]) {
    EXPECT_EQ(KeysOf(m), (Keys{"code", "title", "desc", "icon", "unlocked"}));
    codes.push_back(m["code"]);
  }
  EXPECT_EQ(codes,
            (Keys{"de_shield", "vat_active", "overpay_shield", "mpesa_reconciled", "pnl_ready"}));
  // Only de_shield and overpay_shield are unlocked before anything is posted.
  EXPECT_EQ(Unlocked(state), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(progress["milestones"][2]["title"], "Invoice Overpayment Shield");
  EXPECT_EQ(progress["milestones"][2]["icon"], "fa-shield-halved");

  const Json& accounts = state["accounts"];
  // The chart has ten accounts, listed from 1010 first to 5020 last; the later tests index into
  // this fixed order.
  ASSERT_EQ(accounts.size(), 10u);
  EXPECT_EQ(KeysOf(accounts[0]), (Keys{"code", "name", "category", "normalSide", "totalDebitKES",
                                       "totalCreditKES", "closingDebitKES", "closingCreditKES"}));
  EXPECT_EQ(accounts[0]["code"], "1010");
  EXPECT_EQ(accounts[0]["name"], "Cash & M-Pesa");
  EXPECT_EQ(accounts[9]["code"], "5020");
  // With no postings, every account closes at zero on both sides.
  for (const Json& a : accounts) {
    EXPECT_EQ(a["closingDebitKES"], 0);
    EXPECT_EQ(a["closingCreditKES"], 0);
  }
  // Every list member is present as an empty array, never missing or null.
  for (const char* list : {"invoices", "receipts", "expenses", "journals", "unmatchedMpesa",
                           "quotations", "creditNotes"}) {
    EXPECT_TRUE(state[list].is_array() && state[list].empty()) << list;
  }
}

TEST_F(StateSnapshotTest, ProgressFollowsTheLedger) {
  PostSale();
  // The journal moves the account totals, while the invoice row is inserted directly as UNPAID,
  // which makes it the one open invoice.
  SeedInvoices(1);
  Json state = State();
  EXPECT_EQ(state["progress"]["healthPct"], 80);
  // The label includes the debit-minus-credit difference, here 0.00 because 1160 = 1000 + 160.
  EXPECT_EQ(state["progress"]["statusLabel"], "Ledger Balanced (0.00)");
  EXPECT_EQ(Unlocked(state), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(state["kpis"]["totalRevenueKES"], 1000.0);
  EXPECT_EQ(state["kpis"]["openInvoiceCount"], 1);
  // accounts[2] is 1100 and accounts[5] is 2100, by the chart's fixed order.
  EXPECT_EQ(state["accounts"][2]["closingDebitKES"], 1160.0);  // 1100
  EXPECT_EQ(state["accounts"][5]["closingCreditKES"], 160.0);  // 2100

  // An open M-Pesa item costs the reconciliation points and milestone.
  Sql("INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
      "tx_time) VALUES ('QAB1CD2EF3', '254712345678', 'JOHN DOE', 'X', 500, "
      "'2026-03-15 09:00:00');");
  state = State();
  // A single open M-Pesa item drops the score from 80 to 65 and locks the fourth milestone.
  EXPECT_EQ(state["progress"]["healthPct"], 65);
  EXPECT_EQ(Unlocked(state), (std::vector<bool>{true, true, true, false, true}));

  // Totals that no longer balance.
  Sql("UPDATE accounts SET total_debit_kes = total_debit_kes + 5 WHERE code = '1010';");
  state = State();
  EXPECT_EQ(state["progress"]["statusLabel"], "Check Trial Balance");
  EXPECT_EQ(state["progress"]["healthPct"], 50);
  EXPECT_EQ(Unlocked(state), (std::vector<bool>{false, true, true, false, true}));
}

TEST_F(StateSnapshotTest, ClosingFiguresRoundTheNetToCents) {
  // Two statements in one call. For 1010, 100.00 − 100.003 leaves −0.003, which rounds to zero at
  // cents. For 2010, 251.004 − 0.5 leaves a credit of 250.504, which rounds to 250.50.
  Sql("UPDATE accounts SET total_debit_kes = 100.00, total_credit_kes = 100.003 "
      "WHERE code = '1010';"
      "UPDATE accounts SET total_debit_kes = 0.5, total_credit_kes = 251.004 WHERE code = '2010';");
  const Json state = State();
  const Json& cash = state["accounts"][0];
  // Only the closing figures are rounded; the totals are reported as stored.
  EXPECT_EQ(cash["totalCreditKES"], 100.003);  // the stored total, unrounded
  EXPECT_EQ(cash["closingDebitKES"], 0);
  EXPECT_EQ(cash["closingCreditKES"], 0);
  const Json& payables = state["accounts"][4];
  EXPECT_EQ(payables["code"], "2010");
  EXPECT_EQ(payables["closingDebitKES"], 0);
  EXPECT_DOUBLE_EQ(payables["closingCreditKES"].get<double>(), 250.5);
}

TEST_F(StateSnapshotTest, ListsAreNewestFirstWithinTheirLimits) {
  // Each table is seeded past its list limit: 70 invoices against 60 listed, 55 receipts and
  // vouchers against 50, 65 journals against 60, and 85 quotations and credit notes against 80.
  SeedInvoices(70);
  // Every receipt points at invoice id 3, which exists because the invoices were seeded first with
  // ids 1 to 70.
  Seed(55, "RCT",
       "INSERT INTO customer_receipts (receipt_no, journal_no, invoice_id, payment_mode, "
       "ref_code, amount_kes, balance_before_kes, balance_after_kes, notes, created_at) VALUES "
       "(:no, 'JNL-2026-0002', 3, 'MPESA', 'REF' || :n, 100, 1160, 1060, '', "
       "'2026-03-15 11:00:00');");
  Seed(55, "PV",
       "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
       "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, ref_code, "
       "net_expense_kes, input_vat_kes, total_kes, created_at) VALUES (:no, 'JNL-2026-0003', "
       "'Kenya Power', '', 'Utilities', '5020', 'Tokens', 'NONE', 'MPESA', 'PV' || :n, 500, 0, "
       "500, '2026-03-15 12:00:00');");
  Seed(65, "JNL",
       "INSERT INTO journal_entries (entry_no, entry_date, source_doc, narration, debit_summary, "
       "credit_summary, total_debit_kes, total_credit_kes, created_at) VALUES (:no, "
       "'2026-03-15', 'MANUAL', 'Entry ' || :n, '1010 Cash & M-Pesa', '3010 Owner Capital', 10, "
       "10, '2026-03-15 13:00:00');");
  // Odd n are OPEN and even n are MATCHED, so only MP-1, MP-3 and MP-5 (amounts 10, 30 and 50)
  // should be listed.
  Seed(5, "MP",
       "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
       "tx_time, status) VALUES (:no, '254700000000', 'SENDER', '', 10 * :n, "
       "'2026-03-15 08:00:00', CASE WHEN :n % 2 = 1 THEN 'OPEN' ELSE 'MATCHED' END);");
  Seed(85, "QTN",
       "INSERT INTO quotations (quote_no, quote_date, valid_until, customer_name, customer_pin, "
       "description, subtotal_kes, vat_rate, vat_kes, total_kes, status) VALUES (:no, "
       "'2026-03-15', '2026-04-14', 'Client', '', 'Consulting', 1000, 16, 160, 1160, "
       "'Open Quote');");
  Seed(85, "CN",
       "INSERT INTO credit_notes (cn_no, cn_date, invoice_id, invoice_no, customer_name, reason, "
       "amount_kes, vat_kes, total_kes) VALUES (:no, '2026-03-15', 2, 'INV-2026-0002', "
       "'Wanjiku Stores', 'Returned goods', 100, 16, 116);");

  const Json state = State();
  // For each list: its expected length, the member that holds the document number, and the numbers
  // expected at its first and last positions.
  struct Expectation {
    const char* list;
    size_t size;
    const char* number_member;
    const char* newest;
    const char* oldest_listed;
  };
  // Rows within one seed share a created_at, so newest-first here follows the order of insertion;
  // the last listed row is count − limit + 1, for example 70 − 60 + 1 = 11.
  const Expectation lists[] = {
      {"invoices", 60, "invoiceNo", "INV-2026-0070", "INV-2026-0011"},
      {"receipts", 50, "receiptNo", "RCT-2026-0055", "RCT-2026-0006"},
      {"expenses", 50, "voucherNo", "PV-2026-0055", "PV-2026-0006"},
      {"journals", 60, "entryNo", "JNL-2026-0065", "JNL-2026-0006"},
      {"unmatchedMpesa", 3, "refCode", "MP-2026-0005", "MP-2026-0001"},  // open ones only
      {"quotations", 80, "quoteNo", "QTN-2026-0085", "QTN-2026-0006"},
      {"creditNotes", 80, "cnNo", "CN-2026-0085", "CN-2026-0006"},
  };
  for (const Expectation& e : lists) {
    SCOPED_TRACE(e.list);
    const Json& items = state[e.list];
    ASSERT_EQ(items.size(), e.size);
    EXPECT_EQ(items.front()[e.number_member], e.newest);
    EXPECT_EQ(items.back()[e.number_member], e.oldest_listed);
  }

  EXPECT_EQ(KeysOf(state["invoices"][0]),
            (Keys{"id", "invoiceNo", "journalNo", "customerName", "customerKraPin", "invoiceDate",
                  "dueDate", "itemSummary", "taxMode", "tenderMode", "subtotalKES", "vatKES",
                  "totalKES", "paidKES", "balanceKES", "status"}));
  // The newest invoice is the 70th inserted, so its id is 70.
  EXPECT_EQ(state["invoices"][0]["id"], 70);
  EXPECT_EQ(KeysOf(state["receipts"][0]),
            (Keys{"receiptNo", "invoiceNo", "customerName", "paymentMode", "refCode", "amountKES",
                  "balanceAfterKES", "createdAt", "receiptDate", "whtKES"}));
  // The receipt row stores only invoice_id 3; the invoice number and customer come from that
  // invoice.
  EXPECT_EQ(state["receipts"][0]["invoiceNo"], "INV-2026-0003");  // from the joined invoice
  EXPECT_EQ(state["receipts"][0]["customerName"], "Wanjiku Stores");
  EXPECT_EQ(KeysOf(state["expenses"][0]),
            (Keys{"voucherNo", "journalNo", "payeeName", "payeeKraPin", "expenseCategory",
                  "expenseAccountCode", "itemSummary", "vatMode", "paymentMode", "refCode",
                  "netExpenseKES", "inputVatKES", "totalKES", "createdAt", "voucherDate"}));
  EXPECT_EQ(KeysOf(state["journals"][0]),
            (Keys{"entryNo", "entryDate", "sourceDoc", "narration", "debitSummary", "creditSummary",
                  "totalDebitKES", "totalCreditKES"}));
  EXPECT_EQ(KeysOf(state["unmatchedMpesa"][0]), (Keys{"id", "refCode", "senderPhone", "senderName",
                                                      "acctHint", "amountKES", "txTime"}));
  // The newest open item is MP-5, whose amount is 10 × 5.
  EXPECT_EQ(state["unmatchedMpesa"][0]["amountKES"], 50.0);
  EXPECT_EQ(KeysOf(state["quotations"][0]),
            (Keys{"id", "quoteNo", "quoteDate", "validUntil", "customerName", "customerPin",
                  "description", "subtotalKES", "vatRate", "vatKES", "totalKES", "status"}));
  EXPECT_EQ(KeysOf(state["creditNotes"][0]),
            (Keys{"id", "cnNo", "cnDate", "invoiceId", "invoiceNo", "customerName", "reason",
                  "amountKES", "vatKES", "totalKES"}));
  EXPECT_EQ(state["creditNotes"][0]["invoiceId"], 2);

  const Json& kpis = state["kpis"];
  // The counts cover every row, not just the listed ones: 70 invoices here, although only 60 are
  // listed.
  EXPECT_EQ(kpis["invoiceCount"], 70);
  EXPECT_EQ(kpis["receiptCount"], 55);
  EXPECT_EQ(kpis["expenseCount"], 55);
  EXPECT_EQ(kpis["journalCount"], 65);
  EXPECT_EQ(kpis["unmatchedMpesaCount"], 3);
  EXPECT_EQ(kpis["quotationCount"], 85);
  // Every seeded quotation has status 'Open Quote', so all 85 count as open.
  EXPECT_EQ(kpis["openQuotationCount"], 85);
  EXPECT_EQ(kpis["creditNoteCount"], 85);
  // Eighty-five credit notes of 116 each give 9860.
  EXPECT_EQ(kpis["totalCreditNotesKES"], 85 * 116.0);
}

TEST_F(StateSnapshotTest, StoredTextThatIsNotUtf8IsReplacedNotFatal) {
  // Stores a tagline whose bytes are not valid UTF-8; the snapshot must still answer 200, with
  // those bytes replaced rather than failing the request.
  Sql("UPDATE company_settings SET tagline = CAST(X'41FF42C3' AS TEXT);");
  const Reply reply = Get("/api/state");
  ASSERT_EQ(reply.status, 200);
  ASSERT_TRUE(reply.json.is_object());
  EXPECT_EQ(reply.json["settings"]["tagline"],
            "A\xEF\xBF\xBD"
            "B\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvanta::testing

namespace orvanta::testing {
namespace {

// Payments can be set against an open invoice however old it is, while the
// snapshot lists only the newest sixty.
TEST_F(StateSnapshotTest, OpenInvoicesListsEveryOpenInvoiceOldestFirst) {
  SeedInvoices(70);
  // Invoice 2 is marked PAID with a balance below one cent, so it leaves the open list and 69 of
  // the 70 invoices remain.
  db_->TEST_Prepare("UPDATE invoices SET balance_kes = 0.009, status = 'PAID' WHERE id = 2;")
      .Exec();
  const Reply reply = Get("/api/open-invoices");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(KeysOf(reply.json), (std::vector<std::string>{"ok", "invoices"}));
  const Json& invoices = reply.json["invoices"];
  ASSERT_EQ(invoices.size(), 69u);
  // The list runs oldest first and skips id 2, so id 1 is followed by id 3.
  EXPECT_EQ(invoices[0]["id"], 1);
  EXPECT_EQ(invoices[1]["id"], 3);
  EXPECT_EQ(invoices[0]["invoiceNo"], "INV-2026-0001");
  EXPECT_EQ(invoices[0]["balanceKES"], 1160.0);
  // Open-invoice items carry the same members, in the same order, as the snapshot's invoice items.
  EXPECT_EQ(KeysOf(invoices[0]), KeysOf(State()["invoices"][0]));
  // Only GET is served at this path; a POST gets 404.
  EXPECT_EQ(Post("/api/open-invoices", "{}").status, 404);
}

}  // namespace
}  // namespace orvanta::testing
