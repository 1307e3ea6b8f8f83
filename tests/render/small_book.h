// A small book whose statement figures were worked out by hand: capital,
// three invoices (one on credit and part paid, one exempt and paid by M-Pesa,
// one on credit to a customer with a hostile name), a receipt and two
// vouchers (one with input VAT). Postings go through the posting engine;
// the invoice and voucher rows are written with plain SQL.
//
// Account totals (debit / credit) and balances:
//   1010 Cash & M-Pesa        11,000.00 /   1,250.00   Dr   9,750.00
//   1020 Bank Account        100,000.00 /   3,480.00   Dr  96,520.00
//   1100 Accounts Receivable  13,920.00 /   6,000.00   Dr   7,920.00
//   1150, 2010                     0.00 /       0.00
//   2100 KRA VAT Control          480.00 /   1,920.00   Cr   1,440.00
//   3010 Owner Capital              0.00 / 100,000.00   Cr 100,000.00
//   4010 Sales & Service Revenue    0.00 /  17,000.00   Cr  17,000.00
//   5010 Cost of Sales          3,000.00 /       0.00   Dr   3,000.00
//   5020 Operating & Admin      1,250.00 /       0.00   Dr   1,250.00
//   gross totals 129,650.00 each side; closing balances 118,440.00 each side
//   revenue 17,000; gross profit 14,000 (margin 82.35 %); net profit 12,750
//   assets 114,190 = liabilities 1,440 + equity (100,000 + 12,750)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_fixtures.h"
#include "support/test_support.h"

namespace orvanta::testing {

class SmallBookTest : public StoreTest {
 protected:
  void Post(const char* date, const char* source, const char* narration,
            const std::vector<TJournalLineInit>& lines) {
    std::string entry_no;
    std::string error;
    ASSERT_TRUE(db_->PostJournalEntry(date, source, narration, lines, entry_no, error)) << error;
    db_->CommitRetaining();
  }

  void AddInvoice(const std::string& no, const std::string& customer, const std::string& pin,
                  const std::string& date, const std::string& due, const std::string& tax_mode,
                  const std::string& tender, double subtotal, double vat, double paid,
                  const std::string& status) {
    const double total = subtotal + vat;
    db_->TEST_Prepare(
           "INSERT INTO invoices (invoice_no, journal_no, customer_name, customer_kra_pin, "
           "customer_contact, invoice_date, due_date, item_summary, tax_mode, tender_mode, "
           "payment_ref, subtotal_kes, vat_kes, total_kes, paid_kes, balance_kes, status, "
           "created_at) VALUES (:no, 'JNL-2026-0001', :cn, :pin, '', :dt, :due, 'Goods', :tm, "
           ":tender, '', :sub, :vat, :tot, :paid, :bal, :st, :dt || ' 09:00:00');")
        .Bind(":no", no)
        .Bind(":cn", customer)
        .Bind(":pin", pin)
        .Bind(":dt", date)
        .Bind(":due", due)
        .Bind(":tm", tax_mode)
        .Bind(":tender", tender)
        .Bind(":sub", subtotal)
        .Bind(":vat", vat)
        .Bind(":tot", total)
        .Bind(":paid", paid)
        .Bind(":bal", total - paid)
        .Bind(":st", status)
        .Exec();
    db_->CommitRetaining();
  }

  void AddVoucher(const std::string& no, const std::string& payee, const std::string& pin,
                  const std::string& code, double net, double vat) {
    db_->TEST_Prepare(
           "INSERT INTO expense_vouchers (voucher_no, journal_no, payee_name, payee_kra_pin, "
           "expense_category, expense_account_code, item_summary, vat_mode, payment_mode, "
           "ref_code, net_expense_kes, input_vat_kes, total_kes, created_at, voucher_date) VALUES "
           "(:no, 'JNL-2026-0006', :payee, :pin, 'Supplies', :code, 'Purchase', 'VAT_16_EXCL', "
           "'BANK', :no || '-REF', :net, :vat, :tot, '2026-03-13 11:00:00', '2026-03-13');")
        .Bind(":no", no)
        .Bind(":payee", payee)
        .Bind(":pin", pin)
        .Bind(":code", code)
        .Bind(":net", net)
        .Bind(":vat", vat)
        .Bind(":tot", net + vat)
        .Exec();
    db_->CommitRetaining();
  }

  void BuildSmallBook() {
    std::string error;
    ASSERT_TRUE(db_->SaveSettings(SampleSettings(), error)) << error;
    Post("2026-03-01", "MANUAL-JNL", "Capital introduced",
         {{"1020", 100000, 0, "Capital \"seed\" money, March"},
          {"3010", 0, 100000, "Capital \"seed\" money, March"}});
    Post("2026-03-01", "INV-2026-0001", "Tax Invoice INV-2026-0001",
         {{"1100", 11600, 0, "INV-2026-0001 — Baraka Traders Ltd"},
          {"4010", 0, 10000, "INV-2026-0001 Net Revenue"},
          {"2100", 0, 1600, "INV-2026-0001 KRA Output VAT"}});
    Post("2026-03-05", "INV-2026-0002", "Tax Invoice INV-2026-0002",
         {{"1010", 5000, 0, "INV-2026-0002 — Wanjiku Njeri"},
          {"4010", 0, 5000, "INV-2026-0002 Revenue (EXEMPT)"}});
    Post("2026-03-10", "INV-2026-0003", "Tax Invoice INV-2026-0003",
         {{"1100", 2320, 0, std::string("INV-2026-0003 — ") + kHostileName},
          {"4010", 0, 2000, "INV-2026-0003 Net Revenue"},
          {"2100", 0, 320, "INV-2026-0003 KRA Output VAT"}});
    Post("2026-03-12", "RCT-2026-0001", "Customer Receipt RCT-2026-0001",
         {{"1010", 6000, 0, "RCT-2026-0001 Receipt (QK7X129ABC)"},
          {"1100", 0, 6000, "RCT-2026-0001 Clears INV-2026-0001"}});
    Post("2026-03-13", "PV-2026-0001", "Payment Voucher PV-2026-0001",
         {{"5010", 3000, 0, "PV-2026-0001 Maize for milling"},
          {"2100", 480, 0, "PV-2026-0001 Input VAT"},
          {"1020", 0, 3480, "PV-2026-0001 Paid by bank"}});
    Post("2026-03-14", "PV-2026-0002", "Payment Voucher PV-2026-0002",
         {{"5020", 1250, 0, "PV-2026-0002 Water bill"},
          {"1010", 0, 1250, "PV-2026-0002 Paid by M-Pesa"}});

    AddInvoice("INV-2026-0001", "Baraka Traders Ltd", "P051234567X", "2026-03-01", "2026-03-31",
               "VAT_16_EXCL", "CREDIT_INVOICE", 10000, 1600, 6000, "PARTIAL");
    AddInvoice("INV-2026-0002", "Wanjiku Njeri", "", "2026-03-05", "2026-04-04", "EXEMPT", "MPESA",
               5000, 0, 5000, "PAID");
    AddInvoice("INV-2026-0003", kHostileName, "", "2026-03-10", "2026-03-20", "VAT_16_EXCL",
               "CREDIT_INVOICE", 2000, 320, 0, "UNPAID");
    AddVoucher("PV-2026-0001", "Rift Valley Supplies", "P000111222Q", "5010", 3000, 480);
    AddVoucher("PV-2026-0002", "Nairobi Water", "", "5020", 1250, 0);
  }
};

}  // namespace orvanta::testing
