// A month of business for one firm, done only through the HTTP API in the
// order the UI would do it, then the dashboard figures and the exported
// ledger checked against figures worked out by hand.
#include <map>
#include <sstream>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

class MonthOfBusinessTest : public ApiServerTest {
 protected:
  void On(int day) { clock_.now = LocalDateTime{2026, 3, day, 9, 0, 0}; }

  Json PostOk(const std::string& path, const Json& body) {
    const Reply reply = Post(path, body.dump());
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body.substr(0, 300);
    return reply.json;
  }
  Json State() {
    const Reply reply = Get("/api/state");
    EXPECT_EQ(reply.status, 200);
    return reply.json;
  }
  // What the receipt form offers: the invoice's id, looked up by its number.
  int InvoiceId(const std::string& invoice_no) {
    const Json state = State();
    for (const Json& invoice : state["invoices"])
      if (invoice["invoiceNo"] == invoice_no) return invoice["id"].get<int>();
    ADD_FAILURE() << invoice_no << " is not listed";
    return 0;
  }
};

// Splits one line of the ledger export: quoted fields hold no quotes (the
// export writes apostrophes instead) but may hold commas.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

TEST_F(MonthOfBusinessTest, DashboardAndLedgerExportAgreeWithTheBooksWorkedByHand) {
  // ---- Set-up: a maize miller. The preset makes prices VAT-inclusive by
  // default with 21 days' terms; the settings name the firm.
  On(1);
  EXPECT_EQ(Post("/api/preset", "{\"businessType\":\"agribusiness_mfg\"}").body, "{\"ok\":true}");
  EXPECT_EQ(Post("/api/settings", Json{{"companyName", "Mavuno Millers Ltd"},
                                       {"addressLine", "Enterprise Road, Nairobi"},
                                       {"phoneEmail", "0722 100 200 / accounts@mavuno.co.ke"},
                                       {"kraPinInfo", "KRA PIN: P051234567X"},
                                       {"paybillBankInfo", "Paybill 400200, Acc 7781"}}
                                      .dump())
                .body,
            "{\"ok\":true}");
  {
    const Json settings = State()["settings"];
    EXPECT_EQ(settings["companyName"], "Mavuno Millers Ltd");
    EXPECT_EQ(settings["businessType"], "agribusiness_mfg");
    EXPECT_EQ(settings["defaultVatMode"], "VAT_16_INCL");
    EXPECT_EQ(settings["paymentTermsDays"], 21);
  }

  // ---- 2 March: the owner puts 200,000 into the bank.
  //   Dr 1020 200,000 / Cr 3010 200,000
  On(2);
  EXPECT_EQ(PostOk("/api/journal", {{"debitAccountCode", "1020"},
                                    {"creditAccountCode", "3010"},
                                    {"amountKES", 200000},
                                    {"entryDate", "2026-03-02"},
                                    {"narration", "Capital introduced by the owner"}})["entryNo"],
            "JNL-2026-0001");

  // ---- 3 March: INV-0001 on credit, no tax mode given, so the preset's
  // inclusive VAT: 58,000 = 50,000 + 8,000 VAT.
  //   Dr 1100 58,000 / Cr 4010 50,000, Cr 2100 8,000
  On(3);
  EXPECT_EQ(PostOk("/api/invoice", {{"customerName", "Wanjiku Stores"},
                                    {"customerKraPin", "P051111111A"},
                                    {"customerContact", "0712 345 678"},
                                    {"itemSummary", "Sifted maize flour 2kg x 1,000"},
                                    {"amountInputKES", 58000}})["invoiceNo"],
            "INV-2026-0001");

  // ---- 4 March: INV-0002 paid at once by M-Pesa, 11,600 inclusive.
  //   Dr 1010 11,600 / Cr 4010 10,000, Cr 2100 1,600
  On(4);
  EXPECT_EQ(PostOk("/api/invoice", {{"customerName", "Otieno Hardware"},
                                    {"itemSummary", "Bran 50kg x 20"},
                                    {"taxMode", "VAT_16_INCL"},
                                    {"tenderMode", "MPESA"},
                                    {"paymentRef", "qbc1234xyz"},
                                    {"amountInputKES", 11600}})["invoiceNo"],
            "INV-2026-0002");

  // ---- 5 March: INV-0003 paid by bank transfer, exempt supply of 20,000.
  //   Dr 1020 20,000 / Cr 4010 20,000
  On(5);
  EXPECT_EQ(PostOk("/api/invoice", {{"customerName", "Kamau Logistics"},
                                    {"itemSummary", "Unprocessed maize 10 bags"},
                                    {"taxMode", "EXEMPT"},
                                    {"tenderMode", "BANK_EFT"},
                                    {"paymentRef", "EFT-778812"},
                                    {"amountInputKES", 20000}})["invoiceNo"],
            "INV-2026-0003");

  // ---- 6 March: a quotation of 30,000 + 16 % = 34,800 (no ledger entry);
  // 8 March: accepted and converted into INV-0004 on credit.
  //   Dr 1100 34,800 / Cr 4010 30,000, Cr 2100 4,800
  On(6);
  const Json quote = PostOk("/api/quotation", {{"customerName", "Achieng Consulting"},
                                               {"customerPin", "A009876543Z"},
                                               {"description", "Milling of 6 tonnes"},
                                               {"subtotalKES", 30000}});
  EXPECT_EQ(quote["totalKES"], 34800.0);
  On(8);
  const Json converted = PostOk("/api/quotation-convert", {{"id", quote["id"]}});
  EXPECT_EQ(converted["invoiceNo"], "INV-2026-0004");
  EXPECT_EQ(converted["totalKES"], 34800.0);

  // ---- 10 March: Wanjiku pays 20,000 by bank, no WHT.
  //   Dr 1020 20,000 / Cr 1100 20,000          (INV-0001 open: 38,000)
  On(10);
  EXPECT_EQ(PostOk("/api/receipt", {{"invoiceId", InvoiceId("INV-2026-0001")},
                                    {"paymentMode", "BANK"},
                                    {"refCode", "EFT-900100"},
                                    {"amountKES", 20000}})["receiptNo"],
            "RCT-2026-0001");

  // ---- 12 March: Achieng settles INV-0004 by M-Pesa after 2 % WHT:
  // WHT 2 % x 34,800 = 696, cash 34,104.
  //   Dr 1010 34,104, Dr 1150 696 / Cr 1100 34,800   (INV-0004 paid)
  On(12);
  EXPECT_EQ(PostOk("/api/receipt", {{"invoiceId", converted["invoiceId"]},
                                    {"paymentMode", "MPESA"},
                                    {"refCode", "QWH5566AB"},
                                    {"amountKES", 34800},
                                    {"withholdingTaxPct", 2},
                                    {"notes", "WHT certificate 0042"}})["receiptNo"],
            "RCT-2026-0002");

  // ---- 14 March: maize bought for milling, 5,000 + 16 % input VAT = 5,800,
  // paid by cheque.
  //   Dr 5010 5,000, Dr 2100 800 / Cr 1020 5,800
  On(14);
  EXPECT_EQ(PostOk("/api/expense", {{"payeeName", "Kitui Grain Suppliers"},
                                    {"payeeKraPin", "P052222222B"},
                                    {"expenseCategory", "Raw materials"},
                                    {"itemSummary", "Maize 5 bags"},
                                    {"vatMode", "VAT_16_EXCL"},
                                    {"paymentMode", "Bank cheque"},
                                    {"refCode", "CHQ-004512"},
                                    {"amountInputKES", 5000}})["voucherNo"],
            "PV-2026-0001");

  // ---- 20 March: the M-Pesa statement. Line 1 quotes INV-0001 and is matched
  // at once; line 2 quotes a name and stays open; line 3 is the code already
  // recorded on INV-0002.
  //   Dr 1010 10,000 / Cr 1100 10,000          (INV-0001 open: 28,000)
  On(20);
  const std::string statement =
      "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n"
      "QKM1A2B3C4,2026-03-19 14:02,0712345678,JANE WANJIKU,inv 2026 0001,\"10,000.00\"\n"
      "QKM5D6E7F8,2026-03-19 16:40,0712345678,JANE WANJIKU,WANJIKU STORES,8000\n"
      "QBC1234XYZ,2026-03-04 11:15,0733444555,PETER OTIENO,INV-2026-0002,11600\n";
  EXPECT_EQ(Post("/api/import-mpesa", Json{{"csvContent", statement}}.dump()).body,
            "{\"ok\":true,\"matchedCount\":1,\"unmatchedCount\":1,\"skippedDupes\":1,"
            "\"skippedBadAmounts\":0," +
                std::string(kSimpleStatementTail));

  // ---- 21 March: the open item is Wanjiku's too.
  //   Dr 1010 8,000 / Cr 1100 8,000            (INV-0001 open: 20,000)
  On(21);
  const Json open_items = State()["unmatchedMpesa"];
  ASSERT_EQ(open_items.size(), 1u);
  EXPECT_EQ(open_items[0]["refCode"], "QKM5D6E7F8");
  EXPECT_EQ(PostOk("/api/assign-unmatched", {{"unmatchedId", open_items[0]["id"]},
                                             {"targetMode", "INVOICE"},
                                             {"invoiceId", InvoiceId("INV-2026-0001")}})["info"],
            "QKM5D6E7F8 -> INV-2026-0001 (RCT-2026-0004, KES 8,000.00)");

  // ---- 25 March: Wanjiku returns flour worth 5,000 before VAT; the invoice
  // carries 16 %, so 5,000 + 800 = 5,800 comes off.
  //   Dr 4010 5,000, Dr 2100 800 / Cr 1100 5,800   (INV-0001 open: 14,200)
  On(25);
  const Json note = PostOk(
      "/api/credit-note",
      {{"invoiceNo", "INV-2026-0001"}, {"reason", "Returned damp flour"}, {"amountKES", 5000}});
  EXPECT_EQ(note["cnNo"], "CN-2026-0001");
  EXPECT_EQ(note["totalKES"], 5800.0);

  // ---- 31 March: the month-end reports.
  On(31);
  const Reply pnl = Get("/api/report-preview?kind=pnl");
  ASSERT_EQ(pnl.status, 200);
  EXPECT_NE(pnl.json["html"].get<std::string>().find("KES 100,000.00"), std::string::npos);
  const Reply trial = Get("/api/report-preview");
  EXPECT_NE(trial.json["html"].get<std::string>().find("DEBITS = CREDITS VERIFIED"),
            std::string::npos);
  const Reply exported = Post("/api/export-reports", "");
  ASSERT_EQ(exported.status, 200) << exported.body;

  // ---- The books by hand.
  // Accounts (debits / credits):
  //   1010  11,600 + 34,104 + 10,000 + 8,000 = 63,704 / 0          -> Dr  63,704
  //   1020  200,000 + 20,000 + 20,000 = 240,000 / 5,800            -> Dr 234,200
  //   1100  58,000 + 34,800 = 92,800 / 20,000 + 34,800 + 10,000
  //         + 8,000 + 5,800 = 78,600                               -> Dr  14,200
  //   1150  696 / 0                                                -> Dr     696
  //   2100  800 + 800 = 1,600 / 8,000 + 1,600 + 4,800 = 14,400     -> Cr  12,800
  //   3010  0 / 200,000                                            -> Cr 200,000
  //   4010  5,000 / 50,000 + 10,000 + 20,000 + 30,000 = 110,000    -> Cr 105,000
  //   5010  5,000 / 0                                              -> Dr   5,000
  // Gross: debits 408,800 = credits 408,800 (the eleven entries: 200,000 +
  //   58,000 + 11,600 + 20,000 + 34,800 + 20,000 + 34,800 + 5,800 + 10,000 +
  //   8,000 + 5,800).
  // Closing: debits 63,800 + 234,200 + 14,200 + 600 + 5,000 = 317,800;
  //   credits 12,800 + 200,000 + 105,000 = 317,800.
  // Revenue 105,000 less direct costs 5,000: profit 100,000. Assets 312,800 =
  //   liabilities 12,800 + equity (200,000 + 100,000).
  const Json state = State();
  const Json& k = state["kpis"];
  EXPECT_EQ(k["totalRevenueKES"], 105000.0);
  EXPECT_EQ(k["totalDirectCostKES"], 5000.0);
  EXPECT_EQ(k["totalOperatingExpKES"], 0.0);
  EXPECT_EQ(k["netProfitKES"], 100000.0);
  // VAT return boxes: output VAT on sales 14,400 less the credit note's 800
  // = 13,600; input VAT is the voucher's 800 alone (the credit note's 800
  // debit to 2100 reverses output VAT, it is nothing to claim).
  EXPECT_EQ(k["outputVatKES"], 13600.0);
  EXPECT_EQ(k["inputVatKES"], 800.0);
  EXPECT_EQ(k["netVatPayableKES"], 12800.0);
  EXPECT_EQ(k["accountsReceivableKES"], 14200.0);
  EXPECT_EQ(k["cashMpesaKES"], 63800.0);
  EXPECT_EQ(k["bankBalanceKES"], 234200.0);
  EXPECT_EQ(k["cashAndBankKES"], 298000.0);
  EXPECT_EQ(k["withholdingTaxAssetKES"], 600.0);
  EXPECT_EQ(k["ownerCapitalKES"], 200000.0);
  EXPECT_EQ(k["totalGrossDebitsKES"], 408800.0);
  EXPECT_EQ(k["totalGrossCreditsKES"], 408800.0);
  EXPECT_EQ(k["trialBalanceDrKES"], 317800.0);
  EXPECT_EQ(k["trialBalanceCrKES"], 317800.0);
  EXPECT_EQ(k["totalAssetsKES"], 312800.0);
  EXPECT_EQ(k["totalLiabilitiesKES"], 12800.0);
  EXPECT_EQ(k["totalEquityKES"], 300000.0);
  EXPECT_EQ(k["totalCreditNotesKES"], 5800.0);
  EXPECT_EQ(k["invoiceCount"], 4);
  EXPECT_EQ(k["openInvoiceCount"], 1);
  EXPECT_EQ(k["receiptCount"], 4);
  EXPECT_EQ(k["expenseCount"], 1);
  EXPECT_EQ(k["journalCount"], 11);
  EXPECT_EQ(k["unmatchedMpesaCount"], 0);
  EXPECT_EQ(k["quotationCount"], 1);
  EXPECT_EQ(k["openQuotationCount"], 0);
  EXPECT_EQ(state["progress"]["healthPct"], 100);
  EXPECT_EQ(state["progress"]["statusLabel"], "Ledger Balanced (0.00)");

  const std::map<std::string, std::pair<double, double>> closing = {
      {"1010", {63800, 0}}, {"1020", {234200, 0}}, {"1100", {14200, 0}},  {"1150", {600, 0}},
      {"2010", {0, 0}},     {"2100", {0, 12800}},  {"3010", {0, 200000}}, {"4010", {0, 105000}},
      {"5010", {5000, 0}},  {"5020", {0, 0}}};
  ASSERT_EQ(state["accounts"].size(), closing.size());
  for (const Json& account : state["accounts"]) {
    const std::string code = account["code"];
    SCOPED_TRACE(code);
    EXPECT_EQ(account["closingDebitKES"], closing.at(code).first);
    EXPECT_EQ(account["closingCreditKES"], closing.at(code).second);
  }

  // Each invoice where the month left it (the list is newest first).
  const Json& invoices = state["invoices"];
  ASSERT_EQ(invoices.size(), 4u);
  const char* expected[][3] = {{"INV-2026-0004", "PAID", "2026-03-29"},
                               {"INV-2026-0003", "PAID", "2026-03-26"},
                               {"INV-2026-0002", "PAID", "2026-03-25"},
                               {"INV-2026-0001", "PARTIAL", "2026-03-24"}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i][0]);
    EXPECT_EQ(invoices[i]["invoiceNo"], expected[i][0]);
    EXPECT_EQ(invoices[i]["status"], expected[i][1]);
    EXPECT_EQ(invoices[i]["dueDate"], expected[i][2]);  // 21 days' terms from the preset
  }
  EXPECT_EQ(invoices[3]["balanceKES"], 14200.0);
  EXPECT_EQ(invoices[3]["taxMode"], "VAT_16_INCL");
  EXPECT_EQ(state["quotations"][0]["status"], "Invoiced");

  // ---- The exported ledger sums to the same gross debits and credits.
  std::istringstream csv(ReadFile(dir_.path() / "exports" / "general_ledger_audit.csv"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line,
            "JournalNo,EntryDate,SourceDoc,AccountCode,AccountName,DebitKES,CreditKES,Memo\r");
  double debits = 0;
  double credits = 0;
  int lines = 0;
  std::map<std::string, double> cash_debits;
  while (std::getline(csv, line)) {
    ASSERT_TRUE(line.ends_with('\r')) << line;
    line.pop_back();
    const std::vector<std::string> f = CsvFields(line);
    ASSERT_EQ(f.size(), 8u) << line;
    debits += std::stod(f[5]);
    credits += std::stod(f[6]);
    cash_debits[f[3]] += std::stod(f[5]);
    ++lines;
  }
  // 2 + 3 + 3 + 2 + 3 + 2 + 3 + 3 + 2 + 2 + 3 lines in the eleven entries.
  EXPECT_EQ(lines, 28);
  EXPECT_NEAR(debits, 408800.0, 0.001);
  EXPECT_NEAR(credits, 408800.0, 0.001);
  EXPECT_NEAR(cash_debits["1010"], 63800.0, 0.001);
}

}  // namespace
}  // namespace orvanta::testing
