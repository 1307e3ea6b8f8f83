// Absurd amounts and oversized text: refused with a JSON answer before
// anything is written, in every route that takes them.
#include <filesystem>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

// Each test starts from a fresh server with one invoice already on the books, so that routes that
// need an existing invoice have invoice id 1 to point at.
class AbsurdInputTest : public ApiServerTest {
 protected:
  void SetUp() override {
    // One open invoice (1,160.00 on credit) for receipts and credit notes.
    const Reply invoice = Post("/api/invoice", Json{{"customerName", "Wanjiku Stores"},
                                                    {"itemSummary", "Maize flour"},
                                                    {"taxMode", "VAT_16_EXCL"},
                                                    {"amountInputKES", 1000}}
                                                   .dump());
    // If the invoice is not taken, the whole test stops here, since the receipt and credit-note
    // cases would otherwise fail for the wrong reason.
    ASSERT_EQ(invoice.status, 200) << invoice.body;
  }

  // Every row of every table that a document writes, as one figure.
  std::string Rows() {
    // The row counts of each document table and the company name with its logo length are joined
    // by "/", so one string comparison catches a write to any of them, settings included.
    return Text(
        "SELECT (SELECT COUNT(*) FROM journal_entries) || '/' || (SELECT COUNT(*) FROM "
        "journal_lines) || '/' || (SELECT COUNT(*) FROM invoices) || '/' || (SELECT COUNT(*) "
        "FROM customer_receipts) || '/' || (SELECT COUNT(*) FROM expense_vouchers) || '/' || "
        "(SELECT COUNT(*) FROM quotations) || '/' || (SELECT COUNT(*) FROM credit_notes) || '/' "
        "|| (SELECT COUNT(*) FROM mpesa_unmatched) || '/' || (SELECT company_name || "
        "LENGTH(logo_data_uri) FROM company_settings) AS v;");
  }

  // Posts each body and expects the refusal, with nothing written.
  void ExpectRefused(const std::string& path, const Json& body, const std::string& message) {
    // The snapshot is taken before each post, so every refusal in a loop is judged on its own.
    const std::string before = Rows();
    const Reply reply = Post(path, body.dump());
    EXPECT_EQ(reply.status, 400) << path << " " << reply.body.substr(0, 200);
    // The whole answer must equal exactly these two members, so an extra member or different
    // wording fails the test.
    EXPECT_EQ(reply.json, (Json{{"ok", false}, {"error", message}})) << path;
    EXPECT_EQ(Rows(), before) << path;
  }
};

// One route and the body that route takes, with the amount in that route's own field.
struct AmountCase {
  const char* path;
  Json body;
};

// The credit-note route appears twice, once with amountKES and once with totalKES, so the cap is
// checked on both fields.
std::vector<AmountCase> AmountCases(double amount) {
  return {
      {"/api/invoice", {{"customerName", "A"}, {"itemSummary", "B"}, {"amountInputKES", amount}}},
      {"/api/expense", {{"payeeName", "A"}, {"itemSummary", "B"}, {"amountInputKES", amount}}},
      {"/api/journal",
       {{"debitAccountCode", "1010"},
        {"creditAccountCode", "3010"},
        {"narration", "Capital"},
        {"amountKES", amount}}},
      {"/api/quotation", {{"customerName", "A"}, {"description", "B"}, {"subtotalKES", amount}}},
      {"/api/receipt", {{"invoiceId", 1}, {"refCode", "QK1"}, {"amountKES", amount}}},
      {"/api/credit-note", {{"invoiceId", 1}, {"reason", "Returned"}, {"amountKES", amount}}},
      {"/api/credit-note", {{"invoiceId", 1}, {"reason", "Returned"}, {"totalKES", amount}}},
  };
}

TEST_F(AbsurdInputTest, AmountsBeyondOneTrillionAreRefusedInEveryDocument) {
  // 1000000000000.01 is one cent above the trillion, so together with the next test it pins the
  // cap at exactly 1e12; 1e20 and 5e17 lie far beyond it.
  for (const double amount : {1e20, 5e17, 1000000000000.01})
    for (const AmountCase& c : AmountCases(amount))
      ExpectRefused(c.path, c.body, "Amount is too large.");
}

TEST_F(AbsurdInputTest, OneTrillionItselfIsStillAnAmount) {
  const Reply journal = Post("/api/journal", Json{{"debitAccountCode", "1010"},
                                                  {"creditAccountCode", "3010"},
                                                  {"narration", "Capital"},
                                                  {"amountKES", 1e12}}
                                                 .dump());
  ASSERT_EQ(journal.status, 200) << journal.body;
  // The accepted amount comes back with thousands separators and two decimals in the journal HTML.
  EXPECT_NE(journal.json["journalHTML"].get<std::string>().find("KES 1,000,000,000,000.00"),
            std::string::npos);
}

TEST_F(AbsurdInputTest, StatementLinesBeyondTheCapAreCountedAsBadAmountsAndNotImported) {
  // QK1 and QK2 lie beyond the cap, and QK3 is an ordinary 500, so only QK3 should land in the
  // unmatched table.
  const std::string csv =
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"
      "QK1,2026-03-01,0712345678,JANE,SHOP,100000000000000000000\n"
      "QK2,2026-03-01,0712345678,JANE,INV-2026-0001,1000000000000.01\n"
      "QK3,2026-03-01,0712345678,JANE,SHOP,500\n";
  const Reply reply = Post("/api/import-mpesa", Json{{"csvContent", csv}}.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  // QK2 names the invoice but is skipped for its amount, so matchedCount stays 0 and
  // skippedBadAmounts counts QK1 and QK2.
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"matchedCount\":0,\"unmatchedCount\":1,\"skippedDupes\":0,"
            "\"skippedBadAmounts\":2," +
                std::string(kSimpleStatementTail));
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(ref_code) AS v FROM mpesa_unmatched;"), "QK3");
  // No receipt is made even for the line that names an invoice.
  EXPECT_EQ(Text("SELECT COUNT(*) AS v FROM customer_receipts;"), "0");
}

TEST_F(AbsurdInputTest, TextBeyondItsLimitIsRefusedByName) {
  // Each text is one character past its limit: 501 for names and references, 5001 for notes, and a
  // logo longer than 2 MiB once its prefix is added.
  const std::string name(501, 'N');
  const std::string note(5001, 'n');
  const std::string logo = "data:image/png;base64," + std::string(2u * 1024u * 1024u, 'A');
  const struct {
    const char* path;
    Json body;
    const char* message;
  } cases[] = {
      {"/api/invoice",
       {{"customerName", name}, {"itemSummary", "B"}, {"amountInputKES", 10}},
       "Customer name is too long."},
      {"/api/invoice",
       {{"customerName", "A"}, {"itemSummary", name}, {"amountInputKES", 10}},
       "Item summary is too long."},
      {"/api/expense",
       {{"payeeName", "A"}, {"itemSummary", "B"}, {"refCode", name}, {"amountInputKES", 10}},
       "Reference is too long."},
      {"/api/receipt",
       {{"invoiceId", 1}, {"refCode", "QK1"}, {"notes", note}, {"amountKES", 10}},
       "Notes is too long."},
      {"/api/journal",
       {{"debitAccountCode", "1010"},
        {"creditAccountCode", "3010"},
        {"narration", note},
        {"amountKES", 10}},
       "Narration is too long."},
      {"/api/credit-note",
       {{"invoiceId", 1}, {"reason", note}, {"amountKES", 10}},
       "Reason is too long."},
      {"/api/quotation",
       {{"customerName", "A"}, {"description", "B"}, {"customerPin", name}, {"subtotalKES", 10}},
       "Customer KRA PIN is too long."},
      {"/api/settings", {{"companyName", name}}, "Company name is too long."},
      {"/api/settings", {{"logoDataURI", logo}}, "Logo is too long."},
      {"/api/assign-unmatched",
       {{"unmatchedId", 1}, {"targetMode", name}},
       "Target mode is too long."},
      {"/api/import-mpesa",
       {{"csvContent", "QK9,2026-03-01,0712345678,JANE,SHOP,500\n"}, {"fileName", name}},
       "File name is too long."},
  };
  for (const auto& c : cases) ExpectRefused(c.path, c.body, c.message);
  // The refused import leaves no statement file in the imports folder, so the size check runs
  // before the file is saved.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "imports" / "mpesa_statement.csv"));
}

TEST_F(AbsurdInputTest, LimitsCountCharactersNotBytes) {
  // 500 two-byte characters and a logo of exactly 2 MB are within the limits.
  std::string name;
  // Each pass adds one character of two bytes, so the name is 500 characters but 1000 bytes, and
  // it must still be accepted.
  for (int i = 0; i < 500; ++i) name += "\xC3\xA9";
  const Reply invoice =
      Post("/api/invoice",
           Json{{"customerName", name}, {"itemSummary", "B"}, {"amountInputKES", 10}}.dump());
  EXPECT_EQ(invoice.status, 200) << invoice.body.substr(0, 200);
  // "data:," is 6 characters, so the logo is exactly 2 × 1024 × 1024 = 2,097,152 characters, right
  // at the limit.
  const std::string logo = "data:," + std::string(2u * 1024u * 1024u - 6, 'A');
  const Reply settings = Post("/api/settings", Json{{"logoDataURI", logo}}.dump());
  EXPECT_EQ(settings.status, 200) << settings.body.substr(0, 200);
}

}  // namespace
}  // namespace orvanta::testing
