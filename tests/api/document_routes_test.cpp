// The document routes through the real server: bodies that are no object,
// refusals of the store, each document created and shown again, the id and
// number lookups of the quotation and credit-note views, and the quotation's
// subtotal fallbacks.
#include <vector>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// Adds helpers on top of ApiServerTest: PostOk for requests that must succeed, CreditInvoice to
// set up an invoice, and Count for row counts.
class DocumentRoutesTest : public ApiServerTest {
 protected:
  // Records a non-200 reply as a failure with the path and the first 300 characters of the body,
  // and still returns the parsed JSON.
  Json PostOk(const std::string& path, const Json& body) {
    const Reply reply = Post(path, body.dump());
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return reply.json;
  }
  // A credit invoice of 1000 + 16 % VAT for `customer`.
  void CreditInvoice(const std::string& customer) {
    // 1,000 net at VAT_16_EXCL is 1,160 due. The first call in a test makes invoice id 1,
    // INV-2026-0001, and the other tests rely on that.
    PostOk("/api/invoice", {{"customerName", customer},
                            {"itemSummary", "Maize flour 2kg x 50"},
                            {"taxMode", "VAT_16_EXCL"},
                            {"amountInputKES", 1000}});
  }
  // Parses the COUNT(*) result back to an int. The table name is pasted into the SQL, so only
  // fixed names are passed.
  int Count(const std::string& table) {
    return std::stoi(Text("SELECT COUNT(*) AS v FROM " + table + ";"));
  }
};

TEST_F(DocumentRoutesTest, BodiesThatAreNoObjectAreRefusedBeforeAnythingIsWritten) {
  // Every route but the M-Pesa import answers non-object bodies with this one generic message.
  const char* kGeneric = "Please check the entered details and try again.";
  struct RouteCase {
    const char* path;
    const char* message;
  };
  // Every posting route is covered. The M-Pesa import has its own message.
  const RouteCase routes[] = {
      {"/api/invoice", kGeneric},
      {"/api/receipt", kGeneric},
      {"/api/quotation", kGeneric},
      {"/api/quotation-convert", kGeneric},
      {"/api/credit-note", kGeneric},
      {"/api/expense", kGeneric},
      {"/api/journal", kGeneric},
      {"/api/assign-unmatched", kGeneric},
      {"/api/import-mpesa", "Invalid CSV upload."},
  };
  // An empty body, whitespace only, two arrays (one wrapping a valid-looking invoice), a number, a
  // string, true and null: all are JSON or empty, and none is an object.
  const char* bodies[] = {"",   " \r\n\t ", "[]",   "[{\"customerName\":\"A\"}]",
                          "42", "\"text\"", "true", "null"};
  // 9 routes x 8 bodies = 72 requests, each refused with 400 and the route's message.
  for (const RouteCase& route : routes) {
    for (const char* body : bodies) {
      SCOPED_TRACE(std::string(route.path) + " <" + body + ">");
      const Reply reply = Post(route.path, body);
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, ErrorJson(route.message));
    }
  }
  // Text that is not JSON at all is a 500 with the parser's message.
  const Reply broken = Post("/api/invoice", "{\"customerName\":");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.json["ok"], false);
  EXPECT_NE(broken.json["error"].get<std::string>().find("parse error"), std::string::npos);

  // Nothing was booked or quoted, and the import route did not even create its imports directory.
  EXPECT_EQ(Count("journal_entries"), 0);
  EXPECT_EQ(Count("quotations"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "imports"));
}

TEST_F(DocumentRoutesTest, StoreRefusalsAre400WithTheStoresMessage) {
  // Invoice 1, 1,160 due, gives the receipt and credit-note cases something real to go over.
  CreditInvoice("Wanjiku Stores");
  struct Case {
    const char* path;
    Json body;
    std::string message;
  };
  // Each case is refused by the store with its own message. The receipt and credit-note limits are
  // each one cent above the 1,160.00 open on INV-2026-0001.
  const Case cases[] = {
      {"/api/invoice", Json::object(), "Customer or Client name is required."},
      // An amount sent as text counts as absent: the default 0 applies.
      {"/api/invoice",
       {{"customerName", "Wanjiku Stores"}, {"itemSummary", "Flour"}, {"amountInputKES", "1000"}},
       "Invoice amount must be greater than KES 0.00."},
      {"/api/invoice",
       {{"customerName", "Wanjiku Stores"},
        {"itemSummary", "Flour"},
        {"amountInputKES", 500},
        {"tenderMode", "MPESA"}},
       "M-Pesa receipt reference is required for immediate M-Pesa invoice settlement."},
      {"/api/receipt",
       {{"invoiceId", 99}, {"amountKES", 100}, {"refCode", "QX1"}},
       "Selected invoice record was not found."},
      {"/api/receipt",
       {{"invoiceId", 1}, {"amountKES", 1160.01}, {"refCode", "QX1"}},
       "OVERPAYMENT SHIELD: Receipt amount (KES 1,160.01) exceeds the open balance due on "
       "INV-2026-0001 (KES 1,160.00)."},
      {"/api/quotation",
       {{"customerName", "Baraka"}, {"description", "Supply"}},
       "Quotation subtotal must be greater than KES 0.00."},
      {"/api/quotation-convert", Json::object(), "Quotation record was not found."},
      {"/api/credit-note",
       {{"reason", "Returned goods"}},
       "Please select an open Tax Invoice to credit."},
      {"/api/credit-note",
       {{"reason", "Returned goods"}, {"invoiceNo", "INV-2026-0001"}, {"totalKES", 1160.01}},
       "CREDIT LIMIT SHIELD: Credit Note total (KES 1,160.01) exceeds the open receivable "
       "balance on INV-2026-0001 (KES 1,160.00)."},
      {"/api/expense", Json::object(), "Supplier or Payee name is required."},
      {"/api/expense",
       {{"payeeName", "Kenya Power"}, {"itemSummary", "Tokens"}, {"amountInputKES", 2000}},
       "M-Pesa transaction reference is required for M-Pesa payment vouchers."},
      // The message carries double quotes, escaped in the answer.
      {"/api/journal",
       {{"debitAccountCode", "9999"}, {"creditAccountCode", "3010"}, {"amountKES", 10}},
       "DOUBLE-ENTRY SHIELD: Debit account \"9999\" was not found in Chart of Accounts."},
      {"/api/assign-unmatched", Json::object(),
       "Unmatched M-Pesa item was not found or is already reconciled."},
  };
  // Baseline taken after the setup invoice, which wrote its own journal entry.
  const int journals = Count("journal_entries");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body.dump());
    const Reply reply = Post(c.path, c.body.dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, ErrorJson(c.message));
    // Both the raw body and the parsed error are checked, so quotes in a message must be escaped
    // and must parse back unchanged.
    EXPECT_EQ(reply.json["error"], c.message);
  }
  // After every refusal only the setup invoice and its entry exist.
  EXPECT_EQ(Count("journal_entries"), journals);
  EXPECT_EQ(Count("invoices"), 1);
  EXPECT_EQ(Count("expense_vouchers"), 0);
}

// Each creating route answers its members in order; the view of the document
// just made answers the same number and the same renderings; an unknown
// number is 404 with the view's own message.
TEST_F(DocumentRoutesTest, EachDocumentIsCreatedAndShownAgain) {
  // One document kind: its create route and body, the reply keys in order, which member carries
  // the number and the number expected, then its view route, the view's keys and its not-found
  // message.
  struct Case {
    const char* create_path;
    Json body;
    Keys create_keys;
    const char* number_member;
    std::string number;
    const char* view_path;
    Keys view_keys;
    const char* not_found;
  };
  // The cases run in order and build on each other. The receipt pays invoice 1, conversion uses
  // QTN-2026-0001, and the credit note is on INV-2026-0001. Journal numbers follow: invoice 1,
  // receipt 2, conversion 3, credit note 4, expense 5 (the quotation books none), so the manual
  // journal is 0006.
  const Case cases[] = {
      // No tenderMode: a credit invoice.
      {"/api/invoice",
       {{"customerName", " Wanjiku Stores "},
        {"customerKraPin", "p051234567x"},
        {"customerContact", "0712 345 678"},
        {"itemSummary", "Maize flour 2kg x 50"},
        {"taxMode", "VAT_16_EXCL"},
        {"amountInputKES", 1000}},
       {"ok", "invoiceNo", "invoiceHTML", "thermal80mm"},
       "invoiceNo",
       "INV-2026-0001",
       "/api/invoice-view",
       {"ok", "invoiceNo", "invoiceHTML", "thermal80mm"},
       "Invoice not found."},
      // No paymentMode: M-Pesa.
      {"/api/receipt",
       {{"invoiceId", 1}, {"refCode", "qk7x"}, {"amountKES", 500}},
       {"ok", "receiptNo", "receiptHTML", "thermal80mm"},
       "receiptNo",
       "RCT-2026-0001",
       "/api/receipt-view",
       {"ok", "receiptNo", "receiptHTML", "thermal80mm"},
       "Receipt not found."},
      {"/api/quotation",
       {{"customerName", "Baraka Traders"},
        {"description", "Supply of maize"},
        {"subtotalKES", 2000}},
       {"ok", "id", "quoteNo", "subtotalKES", "vatKES", "totalKES", "status", "quotationHTML"},
       "quoteNo",
       "QTN-2026-0001",
       "/api/quotation-view",
       {"ok", "quoteNo", "quotationHTML"},
       "Quotation not found."},
      {"/api/quotation-convert",
       {{"quoteNo", "QTN-2026-0001"}},
       {"ok", "invoiceId", "invoiceNo", "journalNo", "totalKES", "invoiceHTML", "thermal80mm"},
       "invoiceNo",
       "INV-2026-0002",
       "/api/invoice-view",
       {"ok", "invoiceNo", "invoiceHTML", "thermal80mm"},
       "Invoice not found."},
      {"/api/credit-note",
       {{"invoiceNo", "INV-2026-0001"}, {"reason", "Returned goods"}, {"amountKES", 100}},
       {"ok", "id", "cnNo", "journalNo", "amountKES", "vatKES", "totalKES", "creditNoteHTML"},
       "cnNo",
       "CN-2026-0001",
       "/api/credit-note-view",
       {"ok", "cnNo", "creditNoteHTML"},
       "Credit note not found."},
      // No category, VAT mode or payment mode: operating expense, no VAT, M-Pesa.
      {"/api/expense",
       {{"payeeName", "Mama Mboga"},
        {"itemSummary", "Office tea"},
        {"refCode", "QEX1"},
        {"amountInputKES", 300}},
       {"ok", "voucherNo", "voucherHTML", "thermal80mm"},
       "voucherNo",
       "PV-2026-0001",
       "/api/expense-view",
       {"ok", "voucherNo", "voucherHTML", "thermal80mm"},
       "Payment voucher not found."},
      {"/api/journal",
       {{"debitAccountCode", "1020"},
        {"creditAccountCode", "3010"},
        {"amountKES", 50000},
        {"entryDate", "2026-03-01"},
        {"narration", "Capital introduced"}},
       {"ok", "entryNo", "journalHTML"},
       "entryNo",
       "JNL-2026-0006",
       "/api/journal-view",
       {"ok", "entryNo", "journalHTML"},
       "Journal entry not found."},
  };
  // Each case creates its document, then checks the view by its number, a wrong number and no
  // number at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create_path);
    const Json created = PostOk(c.create_path, c.body);
    EXPECT_EQ(KeysOf(created), c.create_keys);
    EXPECT_EQ(created[c.number_member], c.number);

    // The view is looked up by the same number the create reply returned, passed as `no`.
    const Reply view = Get(std::string(c.view_path) + "?no=" + c.number);
    ASSERT_EQ(view.status, 200) << view.body.substr(0, 300);
    EXPECT_EQ(KeysOf(view.json), c.view_keys);
    // Every view member, renderings included, equals the create reply's, so the view reproduces
    // the same output.
    for (const std::string& key : c.view_keys) EXPECT_EQ(view.json[key], created[key]) << key;
    // Every rendering carries the document's number.
    for (size_t i = 2; i < c.view_keys.size(); ++i)
      EXPECT_NE(view.json[c.view_keys[i]].get<std::string>().find(c.number), std::string::npos)
          << c.view_keys[i];

    // Appending "9" makes a number that does not exist.
    const Reply missing = Get(std::string(c.view_path) + "?no=" + c.number + "9");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, ErrorJson(c.not_found));
    // Without a query the view answers the same 404 as an unknown number.
    const Reply no_number = Get(c.view_path);
    EXPECT_EQ(no_number.status, 404);
    EXPECT_EQ(no_number.body, ErrorJson(c.not_found));
  }

  // The figures the store returned travel unchanged.
  const Reply quote = Post("/api/quotation-view", "{\"id\":1}");
  EXPECT_NE(quote.json["quotationHTML"].get<std::string>().find("2,320.00"), std::string::npos);
  // Looked up by `no` in a body, the quotation still answers after conversion, now marked
  // Invoiced.
  const Json converted = PostOk("/api/quotation-view", {{"no", "QTN-2026-0001"}});
  EXPECT_EQ(converted["quoteNo"], "QTN-2026-0001");
  EXPECT_EQ(Text("SELECT status AS v FROM quotations WHERE id = 1;"), "Invoiced");
  // The converted invoice INV-2026-0002 carries the quotation's 2,320 total.
  EXPECT_EQ(Text("SELECT total_kes AS v FROM invoices WHERE invoice_no = 'INV-2026-0002';"),
            "2320.0");
  // The note of 100 net gets 16 VAT, 116 in all, and its journal entry is the fourth:
  // JNL-2026-0004.
  EXPECT_EQ(
      Text(
          "SELECT cn.total_kes || '/' || cn.vat_kes || '/' || j.entry_no AS v FROM credit_notes cn "
          "JOIN journal_entries j ON j.source_doc = cn.cn_no;"),
      "116.0/16.0/JNL-2026-0004");

  // The defaults of the fields the requests left out.
  EXPECT_EQ(Text("SELECT tender_mode || '/' || status || '/' || customer_kra_pin AS v "
                 "FROM invoices WHERE id = 1;"),
            "CREDIT_INVOICE/PARTIAL/P051234567X");
  // No paymentMode gives MPESA, and the reference "qk7x" is stored upper-cased.
  EXPECT_EQ(Text("SELECT payment_mode || '/' || ref_code AS v FROM customer_receipts;"),
            "MPESA/QK7X");
  // The defaults for category, account, VAT mode and payment mode, as the case comment above names
  // them.
  EXPECT_EQ(Text("SELECT expense_category || '/' || expense_account_code || '/' || vat_mode || "
                 "'/' || payment_mode AS v FROM expense_vouchers;"),
            "Operating & Admin Expenses/5020/NONE/MPESA");
  // A quotation without a rate is stored at 16.
  EXPECT_EQ(Text("SELECT vat_rate AS v FROM quotations;"), "16.0");
}

TEST_F(DocumentRoutesTest, CreatedAnswersCarryTheStoredFigures) {
  CreditInvoice("Wanjiku Stores");
  const Json quote = PostOk("/api/quotation", {{"customerName", "Baraka Traders"},
                                               {"description", "Supply of maize"},
                                               {"subtotalKES", 2000}});
  // The quotation's VAT is 16 % of 2,000 = 320, and its status starts as "Open Quote".
  EXPECT_EQ(quote["id"], 1);
  EXPECT_EQ(quote["subtotalKES"], 2000.0);
  EXPECT_EQ(quote["vatKES"], 320.0);
  EXPECT_EQ(quote["totalKES"], 2320.0);
  EXPECT_EQ(quote["status"], "Open Quote");

  const Json invoice = PostOk("/api/quotation-convert", {{"id", 1}});
  // Invoice id 2 because CreditInvoice made id 1. The journal is JNL-2026-0002 because the
  // quotation books no entry.
  EXPECT_EQ(invoice["invoiceId"], 2);
  EXPECT_EQ(invoice["invoiceNo"], "INV-2026-0002");
  EXPECT_EQ(invoice["journalNo"], "JNL-2026-0002");
  EXPECT_EQ(invoice["totalKES"], 2320.0);

  // Given only a VAT-inclusive total of 580, the note is split at 16 %: 580 / 1.16 = 500 net and
  // 80 VAT.
  const Json note =
      PostOk("/api/credit-note", {{"invoiceId", 1}, {"reason", "Damaged bags"}, {"totalKES", 580}});
  EXPECT_EQ(note["id"], 1);
  EXPECT_EQ(note["cnNo"], "CN-2026-0001");
  EXPECT_EQ(note["journalNo"], "JNL-2026-0003");
  EXPECT_EQ(note["amountKES"], 500.0);
  EXPECT_EQ(note["vatKES"], 80.0);
  EXPECT_EQ(note["totalKES"], 580.0);
}

TEST_F(DocumentRoutesTest, ConversionFindsTheQuotationByIdOrNumberOnce) {
  // Two quotations, ids 1 and 2, numbered QTN-2026-0001 and QTN-2026-0002.
  for (const char* customer : {"Baraka Traders", "Amina Bakery"}) {
    PostOk("/api/quotation",
           {{"customerName", customer}, {"description", "Supply"}, {"subtotalKES", 1000}});
  }
  // `id` sent as text counts as absent; `quoteId` is the next in the chain.
  const Json first =
      PostOk("/api/quotation-convert", {{"id", "2"}, {"quoteId", 1}, {"tenderMode", "mpesa"}});
  EXPECT_EQ(first["invoiceNo"], "INV-2026-0001");
  EXPECT_EQ(Text("SELECT payment_ref || '/' || status AS v FROM invoices WHERE id = 1;"),
            "INV-2026-0001-MPESA/PAID");

  // A lower-case number still finds QTN-2026-0001, and the refusal names it in upper case.
  const Reply again = Post("/api/quotation-convert", "{\"quoteNo\":\"qtn-2026-0001\"}");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json["error"],
            "Quotation QTN-2026-0001 has already been converted into a Tax Invoice.");

  // `no` after `quoteNo`; no tenderMode: on credit.
  const Json second = PostOk("/api/quotation-convert", {{"quoteNo", 7}, {"no", "QTN-2026-0002"}});
  EXPECT_EQ(second["invoiceNo"], "INV-2026-0002");
  EXPECT_EQ(Text("SELECT tender_mode || '/' || status AS v FROM invoices WHERE id = 2;"),
            "CREDIT_INVOICE/UNPAID");
}

// A quotation accepted last week is invoiced as of the day it was accepted:
// the invoice, its due date and its ledger entry all carry the date given,
// today when none is. A date the invoice form would refuse is refused in the
// same words, and the quotation stays open.
TEST_F(DocumentRoutesTest, ConversionTakesTheInvoiceDateAsTheInvoiceFormDoes) {
  // Creates a 1,000 quotation and returns its id.
  const auto quote = [this](const char* customer) {
    return PostOk(
        "/api/quotation",
        {{"customerName", customer}, {"description", "Supply"}, {"subtotalKES", 1000}})["id"];
  };
  // The same quotation is tried with every bad date, so it must stay open through all of them.
  const Json refused_quote = quote("Baraka Traders");
  // An impossible day, the dd/mm/yyyy form and free text are all refused.
  for (const char* date : {"2026-02-30", "15/03/2026", "last week"}) {
    SCOPED_TRACE(date);
    const Reply convert =
        Post("/api/quotation-convert", Json({{"id", refused_quote}, {"invoiceDate", date}}).dump());
    const Reply invoice = Post("/api/invoice", Json({{"customerName", "Baraka Traders"},
                                                     {"itemSummary", "Supply"},
                                                     {"amountInputKES", 1000},
                                                     {"invoiceDate", date}})
                                                   .dump());
    EXPECT_EQ(convert.status, 400);
    EXPECT_EQ(convert.json["error"], "Invoice date \"" + std::string(date) +
                                         "\" is not a real calendar date. Write it as "
                                         "yyyy-mm-dd, for example 2026-03-31.");
    // Conversion refuses each date with exactly the body the invoice route gives for it.
    EXPECT_EQ(convert.body, invoice.body);
  }
  // No invoice or entry was written, and the quotation is still open.
  EXPECT_EQ(Count("invoices"), 0);
  EXPECT_EQ(Count("journal_entries"), 0);
  EXPECT_EQ(Text("SELECT status AS v FROM quotations;"), "Open Quote");

  // Today is 2026-03-15; the payment terms are 30 days.
  const struct {
    Json date;  // null: not sent
    const char* invoice_date;
    const char* due_date;
  } cases[] = {
      {"2026-03-09", "2026-03-09", "2026-04-08"},
      {" 2026-01-31 ", "2026-01-31", "2026-03-02"},
      {nullptr, "2026-03-15", "2026-04-14"},
      {"", "2026-03-15", "2026-04-14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.dump());
    // A fresh quotation for each case, since each can be converted only once.
    Json body = {{"id", quote("Amina Bakery")}};
    if (!c.date.is_null()) body["invoiceDate"] = c.date;
    const Json invoice = PostOk("/api/quotation-convert", body);
    const std::string no = invoice["invoiceNo"].get<std::string>();
    EXPECT_EQ(
        Text("SELECT invoice_date || '/' || due_date AS v FROM invoices WHERE invoice_no = '" + no +
             "';"),
        std::string(c.invoice_date) + "/" + c.due_date);
    // The ledger entry is dated with the invoice date, not the day of posting.
    EXPECT_EQ(Text("SELECT entry_date AS v FROM journal_entries WHERE entry_no = '" +
                   invoice["journalNo"].get<std::string>() + "';"),
              c.invoice_date);
  }
}

// Goods bought for resale are a cost of sales whatever the category's words
// say: an expense account chosen is the one debited and recorded; none
// chosen, the category suggests one as it always did. An account that is no
// expense account is refused before anything is written.
TEST_F(DocumentRoutesTest, AVoucherIsBookedToTheExpenseAccountChosenElseTheCategorysSuggestion) {
  // Counts vouchers so each one gets a distinct cash reference, CSH1, CSH2 and so on.
  int voucher = 0;
  const auto body = [&voucher](const char* category) {
    return Json({{"payeeName", "Bamburi Stockists"},
                 {"itemSummary", "Cement 50 kg x 40"},
                 {"expenseCategory", category},
                 {"paymentMode", "CASH"},
                 {"refCode", "CSH" + std::to_string(++voucher)},
                 {"amountInputKES", 34000}});
  };
  // A chosen code wins over the category, after trimming: Stock is booked to 5020 because 5020 was
  // chosen. An empty code or none at all takes the category's suggestion: Rent and Purchases get
  // 5020, Raw materials gets 5010.
  const struct {
    const char* category;
    Json code;  // null: not sent
    const char* booked;
  } accepted[] = {
      {"Purchases", "5010", "5010"},  {"Cement for resale", " 5010 ", "5010"},
      {"Stock", "5020", "5020"},      {"Rent", "", "5020"},
      {"Purchases", nullptr, "5020"}, {"Raw materials", nullptr, "5010"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(std::string(c.category) + " " + c.code.dump());
    Json sent = body(c.category);
    if (!c.code.is_null()) sent["expenseAccountCode"] = c.code;
    const std::string no = PostOk("/api/expense", sent)["voucherNo"].get<std::string>();
    EXPECT_EQ(Text("SELECT expense_category || '/' || expense_account_code AS v FROM "
                   "expense_vouchers WHERE voucher_no = '" +
                   no + "';"),
              std::string(c.category) + "/" + c.booked);
    // The voucher's journal debit goes to the booked account for the full 34,000.
    EXPECT_EQ(Text("SELECT l.account_code || '/' || l.debit_kes AS v FROM journal_lines l JOIN "
                   "journal_entries e ON e.id = l.journal_id WHERE e.source_doc = '" +
                   no + "' AND l.debit_kes > 0;"),
              std::string(c.booked) + "/34000.0");
  }

  // Baseline counts, so the refusals below can be shown to write nothing.
  const int vouchers = Count("expense_vouchers");
  const int entries = Count("journal_entries");
  // An asset account, a revenue account, an unknown code, the code as a number, and an explicit
  // null. Unlike the accepted table, null is sent here, because the member is always set.
  const struct {
    Json code;
    const char* message;
  } refused[] = {
      {"1010",
       "Account 1010 Cash & M-Pesa is not an expense account: choose one of the expense "
       "accounts."},
      {"4010",
       "Account 4010 Sales & Service Revenue is not an expense account: choose one of "
       "the expense accounts."},
      {"9999", "Expense account \"9999\" is not in the chart of accounts."},
      {5010, "The expense account is given by its code as text, such as \"5020\"."},
      {nullptr, "The expense account is given by its code as text, such as \"5020\"."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.code.dump());
    Json sent = body("Purchases");
    sent["expenseAccountCode"] = c.code;
    const Reply reply = Post("/api/expense", sent.dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, ErrorJson(c.message));
  }
  // No voucher or entry was added by any refusal.
  EXPECT_EQ(Count("expense_vouchers"), vouchers);
  EXPECT_EQ(Count("journal_entries"), entries);
}

TEST_F(DocumentRoutesTest, QuotationAndCreditNoteViewsFindByIdOrNumber) {
  // Two invoices, each with one quotation and one credit note, so each view has a document with id
  // 2.
  CreditInvoice("Wanjiku Stores");
  CreditInvoice("Otieno Hardware");
  for (int invoice : {1, 2}) {
    PostOk("/api/quotation",
           {{"customerName", "Baraka Traders"}, {"description", "Supply"}, {"subtotalKES", 1000}});
    PostOk("/api/credit-note",
           {{"invoiceId", invoice}, {"reason", "Returned goods"}, {"amountKES", 100}});
  }

  // One view route: its id alias, its number parameter, the reply member that carries the number,
  // the second document's number and the view's not-found message.
  struct View {
    const char* path;
    const char* id_alias;
    const char* number_name;
    const char* member;  // the number in the answer
    std::string second;  // the number of the second document
    const char* not_found;
  };
  const View views[] = {
      {"/api/quotation-view", "quoteId", "quoteNo", "quoteNo", "QTN-2026-0002",
       "Quotation not found."},
      {"/api/credit-note-view", "cnId", "cnNo", "cnNo", "CN-2026-0002", "Credit note not found."},
  };
  for (const View& v : views) {
    const std::string n = v.number_name;
    const std::string second = v.second;
    // The query is decoded before lookup, so a number with hyphens written as %2D still finds the
    // document.
    std::string encoded = second;  // hyphens percent-encoded: the query is decoded
    for (size_t at; (at = encoded.find('-')) != std::string::npos;) encoded.replace(at, 1, "%2D");

    struct Case {
      const char* method;
      std::string query_or_body;
      int status;  // 200: the second document, 404, or 500
    };
    // The lookup order seen here is: id, then the alias, then the kind's number, then `no`. A
    // value of the wrong type or an empty one passes to the next. "abc" counts as 0, but "2x"
    // finds nothing. A POSTed 2.4 is rounded to 2. Bodies that are not objects find nothing, and
    // only broken JSON gives 500.
    const Case cases[] = {
        {"GET", "?id=2", 200},
        {"GET", "?" + n + "=" + second, 200},
        {"GET", "?no=" + second, 200},
        {"GET", "?no=" + encoded, 200},
        {"GET", "?" + n + "=&no=" + second, 200},  // an empty number falls back to `no`
        {"GET", "?id=abc&no=" + second, 200},      // an id that is no number is 0
        {"GET", "?id=2x", 404},
        {"GET", "?id=99", 404},
        {"GET", "?" + n + "=NOPE-1", 404},
        {"GET", "", 404},
        {"POST", Json{{"id", 2}}.dump(), 200},
        {"POST", Json{{v.id_alias, 2}}.dump(), 200},
        {"POST", Json{{"id", "1"}, {v.id_alias, 2}}.dump(), 200},  // wrong type: next in chain
        {"POST", Json{{"id", 2.4}}.dump(), 200},                   // an integer, rounded
        {"POST", Json{{n, second}}.dump(), 200},
        {"POST", Json{{"no", second}}.dump(), 200},
        {"POST", Json{{n, 5}, {"no", second}}.dump(), 200},
        {"POST", "{}", 404},
        {"POST", "", 404},  // no object: not an error here, nothing is found
        {"POST", "  ", 404},
        {"POST", "[2]", 404},
        {"POST", "null", 404},
        {"POST", "{\"id\":", 500},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + v.path + " " + c.query_or_body);
      // GET appends the query to the path, and POST sends it as the body.
      const Reply reply = std::string(c.method) == "GET"
                              ? Get(std::string(v.path) + c.query_or_body)
                              : Post(v.path, c.query_or_body);
      // A 200 must be the second document, a 404 the view's own message, and a 500 an error reply.
      EXPECT_EQ(reply.status, c.status);
      if (c.status == 200) {
        EXPECT_EQ(reply.json[v.member], second);
      } else if (c.status == 404) {
        EXPECT_EQ(reply.body, ErrorJson(v.not_found));
      } else {
        EXPECT_EQ(reply.json["ok"], false);
      }
    }
  }
}

TEST_F(DocumentRoutesTest, QuotationSubtotalFallsBackToTheOtherAmounts) {
  struct Case {
    Json amounts;
    double subtotal;  // 0: refused
    double vat;
  };
  // A subtotal counts only above 0.009. Otherwise amountKES is tried, then amountInputKES: 0.009
  // falls through to amountKES 500 ahead of amountInputKES 700, VAT 80. A rate of 0 gives no VAT.
  const Case cases[] = {
      {{{"subtotalKES", 0}, {"amountKES", 1000}}, 1000, 160},
      {{{"amountInputKES", 1000}}, 1000, 160},
      {{{"subtotalKES", 0.009}, {"amountKES", 500}, {"amountInputKES", 700}}, 500, 80},
      {{{"subtotalKES", 0.005}, {"amountInputKES", 700}}, 700, 112},
      {{{"subtotalKES", 250}, {"amountKES", 1000}}, 250, 40},
      {{{"amountKES", "1000"}, {"amountInputKES", 700}}, 700, 112},  // text is no number
      {{{"subtotalKES", 1000}, {"vatRate", 0}}, 1000, 0},
      {{{"subtotalKES", 1000}, {"vatRate", 8}}, 1000, 80},
      {{{"subtotalKES", 1000}, {"vatRate", "8"}}, 1000, 160},  // the default 16 applies
      // 0.005 is not above 0.009 and nothing else is given: 0 reaches the store.
      {{{"subtotalKES", 0.005}}, 0, 0},
      {{{"subtotalKES", 0.005}, {"amountKES", 0.004}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts.dump());
    Json body = {{"customerName", "Baraka Traders"}, {"description", "Supply of maize"}};
    // The case's amounts are merged into the customer and description.
    body.update(c.amounts);
    const Reply reply = Post("/api/quotation", body.dump());
    // A case subtotal of 0 means the request must be refused.
    if (c.subtotal == 0) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body, ErrorJson("Quotation subtotal must be greater than KES 0.00."));
      continue;
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["subtotalKES"], c.subtotal);
    EXPECT_EQ(reply.json["vatKES"], c.vat);
    // The total is subtotal plus VAT, for example 1,000 + 160.
    EXPECT_EQ(reply.json["totalKES"], c.subtotal + c.vat);
  }

  // The description and the PIN each fall back to their second name.
  const Json quote = [&] {
    // The numeric description is skipped for itemSummary. The PIN's spaces are removed and it is
    // upper-cased.
    const Reply r = Post("/api/quotation", Json{{"customerName", "Amina Bakery"},
                                                {"description", 12},
                                                {"itemSummary", "Bread crates"},
                                                {"customerKraPin", "a012 345 678b"},
                                                {"subtotalKES", 100}}
                                               .dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }();
  EXPECT_EQ(Text("SELECT description || '/' || customer_pin AS v FROM quotations WHERE id = " +
                 quote["id"].dump() + ";"),
            "Bread crates/A012345678B");
}

// 100,000 + 16,000 VAT settled in full: 2 % is taken on the 100,000, and the
// amount on the customer's certificate, when sent, wins over the percentage.
TEST_F(DocumentRoutesTest, AReceiptWithholdsOnTheTaxableValueOrAsCertified) {
  struct Case {
    const char* name;
    Json extra;
    const char* wht_line;
    const char* net_line;
  };
  const Case cases[] = {
      {"2 %",
       {{"withholdingTaxPct", 2}},
       "WHT Withheld:                 KES 2,000.00",
       "NET RECEIVED:               KES 114,000.00"},
      {"certificate",
       {{"withholdingTaxPct", 2}, {"whtAmountKES", 1740.5}},
       "WHT Withheld:                 KES 1,740.50",
       "NET RECEIVED:               KES 114,259.50"},
  };
  // Each case makes a new invoice, so its id is the running count n.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json invoice = PostOk("/api/invoice", {{"customerName", "Baraka Traders"},
                                                 {"itemSummary", "Consulting"},
                                                 {"taxMode", "VAT_16_EXCL"},
                                                 {"amountInputKES", 100000}});
    // 116,000 settles the invoice in full. 2 % of the 100,000 net is 2,000, leaving 114,000. The
    // certified 1,740.50 replaces that figure, leaving 114,259.50.
    Json body = {{"invoiceId", ++n},
                 {"paymentMode", "BANK"},
                 {"refCode", "EFT-" + std::to_string(n)},
                 {"amountKES", 116000}};
    body.update(c.extra);
    const Json receipt = PostOk("/api/receipt", body);
    const std::string slip = receipt["thermal80mm"].get<std::string>();
    // The slip shows gross, withheld and net on fixed-width lines, checked as exact text.
    EXPECT_NE(slip.find("Gross Settled:              KES 116,000.00"), std::string::npos) << slip;
    EXPECT_NE(slip.find(c.wht_line), std::string::npos) << slip;
    EXPECT_NE(slip.find(c.net_line), std::string::npos) << slip;
  }
  // Withholding 100 on a receipt of 100 is refused: the withheld amount must be strictly below the
  // amount settled.
  const Reply refused = Post(
      "/api/receipt",
      Json{{"invoiceId", 1}, {"refCode", "QK1"}, {"amountKES", 100}, {"whtAmountKES", 100}}.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["error"],
            "The withheld amount on the WHT certificate (KES 100.00) must be at least KES 0.00 "
            "and below the amount settled (KES 100.00).");
}

}  // namespace
}  // namespace orvanta::testing
