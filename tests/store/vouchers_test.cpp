/*
 * Tests CreateExpenseVoucher from input to ledger. Inputs are normalized, the category chooses the
 * expense account, the VAT mode splits net cost from input VAT, and the payment mode chooses the
 * credited account and the reference. The test then checks the posted journal, refusal order and
 * rollback. VoucherTest::Pay fixes the payee and summary so each case varies only the fields under
 * test, and LinesOf and EntryOf read the posted journal back.
 */
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

class VoucherTest : public StoreTest {
 protected:
  bool Pay(const std::string& category, const std::string& vat_mode, const std::string& mode,
           const std::string& ref, double amount, TExpenseVoucherRecord& pv, std::string& error) {
    return db_->CreateExpenseVoucher("Kamau Hardware", "", category, "Timber", vat_mode, mode, ref,
                                     amount, pv, error);
  }
};

TEST_F(VoucherTest, InclusiveVatOnRawMaterialsPaidByMpesa) {
  TExpenseVoucherRecord pv;
  std::string error;
  // Padded, lower-case inputs show the normalizing. The PIN "a00-112 233b" becomes "A00112233B",
  // the empty payment mode becomes MPESA, and " qx9 " becomes "QX9".
  ASSERT_TRUE(db_->CreateExpenseVoucher(" Kamau Hardware ", "a00-112 233b", " Raw materials ",
                                        " Timber and nails ", "vat_16_incl", "", " qx9 ", 1160, pv,
                                        error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(pv.voucher_no, "PV-2026-0001");
  EXPECT_EQ(pv.journal_no, "JNL-2026-0001");
  EXPECT_EQ(pv.payee_name, "Kamau Hardware");
  EXPECT_EQ(pv.payee_kra_pin, "A00112233B");
  EXPECT_EQ(pv.expense_category, "Raw materials");
  EXPECT_EQ(pv.expense_account_code, "5010");
  EXPECT_EQ(pv.item_summary, "Timber and nails");
  EXPECT_EQ(pv.vat_mode, "VAT_16_INCL");
  EXPECT_EQ(pv.payment_mode, "MPESA");
  EXPECT_EQ(pv.ref_code, "QX9");
  // Inclusive VAT splits the amount: 1160 / 1.16 gives 1000 net and 160 input VAT.
  EXPECT_EQ(pv.net_expense_kes, 1000.0);
  EXPECT_EQ(pv.input_vat_kes, 160.0);
  EXPECT_EQ(pv.total_kes, 1160.0);
  EXPECT_EQ(pv.created_at, "2026-03-15 10:30:00");

  // The expense account is debited the net amount and 2100 the input VAT, while 1010 is credited
  // the full 1160, so debits equal credits.
  const std::vector<PostedLine> expected = {
      {"5010", 1000, 0, "PV-2026-0001 \u2014 Kamau Hardware"},
      {"2100", 160, 0, "PV-2026-0001 Claimable Input VAT"},
      {"1010", 0, 1160, "PV-2026-0001 Paid via MPESA"},
  };
  EXPECT_EQ(LinesOf(*db_, pv.journal_no), expected);
  const TJournalEntryRecord entry = EntryOf(*db_, pv.journal_no);
  EXPECT_EQ(entry.narration,
            "Expense Voucher PV-2026-0001 \u2014 Kamau Hardware (Timber and nails)");
  EXPECT_EQ(entry.source_doc, "PV-2026-0001");
  EXPECT_EQ(entry.entry_date, "2026-03-15");

  TExpenseVoucherRecord loaded;
  // Lookup ignores case and trailing spaces; a failed lookup clears the record it was given.
  ASSERT_TRUE(db_->LoadVoucherByNo("pv-2026-0001 ", loaded));
  EXPECT_EQ(loaded, pv);
  EXPECT_FALSE(db_->LoadVoucherByNo("PV-2026-0002", loaded));
  EXPECT_EQ(loaded.voucher_no, "");
  EXPECT_FALSE(db_->LoadVoucherByNo("", loaded));
}

TEST_F(VoucherTest, VatModesAndExpenseAccounts) {
  // An empty category is stored as "Operating & Admin Expenses" on 5020. The other rows show which
  // categories post to 5010 and which to 5020. "VAT_16" is stored as VAT_16_EXCL, and empty,
  // exempt and ZERO_RATED modes are stored as NONE. For inclusive 100, net is 100 / 1.16 =
  // 86.2069, rounded to 86.21, leaving 13.79 VAT.
  const struct {
    const char* category;
    const char* vat_mode;
    double amount;
    const char* stored_category;
    const char* account;
    const char* stored_mode;
    double net, vat, total;
  } cases[] = {
      {"", "", 500, "Operating & Admin Expenses", "5020", "NONE", 500, 0, 500},
      {"Rent", "VAT_16", 1000, "Rent", "5020", "VAT_16_EXCL", 1000, 160, 1160},
      {"Office stockists' fees", "VAT_16_EXCL", 100, "Office stockists' fees", "5010",
       "VAT_16_EXCL", 100, 16, 116},
      {"cogs", "exempt", 80, "cogs", "5010", "NONE", 80, 0, 80},
      {"Direct labour", "VAT_16_INCL", 100, "Direct labour", "5010", "VAT_16_INCL", 86.21, 13.79,
       100},
      {"Cost of sales", "ZERO_RATED", 10, "Cost of sales", "5010", "NONE", 10, 0, 10},
      {"Account 5010", "", 10, "Account 5010", "5010", "NONE", 10, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    TExpenseVoucherRecord pv;
    std::string error;
    ASSERT_TRUE(Pay(c.category, c.vat_mode, "CASH", "", c.amount, pv, error)) << error;
    EXPECT_EQ(pv.expense_category, c.stored_category);
    EXPECT_EQ(pv.expense_account_code, c.account);
    EXPECT_EQ(pv.vat_mode, c.stored_mode);
    EXPECT_EQ(pv.net_expense_kes, c.net);
    EXPECT_EQ(pv.input_vat_kes, c.vat);
    EXPECT_EQ(pv.total_kes, c.total);
    const auto lines = LinesOf(*db_, pv.journal_no);
    // The input VAT line is posted only when VAT is above zero.
    ASSERT_EQ(lines.size(), c.vat > 0 ? 3u : 2u);
    EXPECT_EQ(lines.front().account, c.account);
    EXPECT_EQ(lines.front().debit, c.net);
  }
}

// Bank-like modes credit 1020 and payable modes credit 2010. "apple" shows that a mode merely
// starting with "ap" is not payable, and an empty mode is M-Pesa. A missing reference on credit or
// cash defaults to the voucher number plus "-AP" or "-CASH".
TEST_F(VoucherTest, PaymentModesDecideCreditAccountAndReference) {
  const struct {
    const char* mode;
    const char* ref;
    const char* stored;
    const char* account;
    const char* stored_ref;  // "#" stands for the voucher number
  } cases[] = {
      {"Bank cheque", "chq 1", "BANK", "1020", "CHQ 1"},
      {"EFT", "e1", "BANK", "1020", "E1"},
      {"Bank credit", "bc1", "BANK", "1020", "BC1"},  // bank is tested first
      {"Supplier credit", "", "CREDIT_PAYABLE", "2010", "#-AP"},
      {"ap", "", "CREDIT_PAYABLE", "2010", "#-AP"},
      {"accounts payable", "inv 77", "CREDIT_PAYABLE", "2010", "INV 77"},
      {"apple", "ap1", "MPESA", "1010", "AP1"},
      {"", "m1", "MPESA", "1010", "M1"},
      {"PETTY_CASH", "", "CASH", "1010", "#-CASH"},
      {"cash", "c9", "CASH", "1010", "C9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TExpenseVoucherRecord pv;
    std::string error;
    ASSERT_TRUE(Pay("Rent", "", c.mode, c.ref, 100, pv, error)) << error;
    EXPECT_EQ(pv.payment_mode, c.stored);
    std::string want_ref = c.stored_ref;
    // The leading '#' is replaced by the voucher number actually issued.
    if (!want_ref.empty() && want_ref[0] == '#') want_ref = pv.voucher_no + want_ref.substr(1);
    EXPECT_EQ(pv.ref_code, want_ref);
    // The last posted line always credits the chosen account for the full 100.
    EXPECT_EQ(LinesOf(*db_, pv.journal_no).back(),
              (PostedLine{c.account, 0, 100, pv.voucher_no + " Paid via " + c.stored}));
  }
}

TEST_F(VoucherTest, RefusalsComeInOrderAndWriteNothing) {
  TInvoiceRecord inv;
  std::string error;
  // The reference "qk55" is recorded as QK55 on INV-2026-0001, giving the duplicate check below
  // something to collide with.
  ASSERT_TRUE(db_->CreateInvoice("A", "", "", "", "", "B", "", "MPESA", "qk55", 10, inv, error));
  // Each row passes every earlier check, so the rows show the order of checks: payee, particulars,
  // amount, duplicate reference, then missing bank or M-Pesa reference. Even 0.009 is refused as
  // no amount.
  const struct {
    const char* payee;
    const char* summary;
    double amount;
    const char* mode;
    const char* ref;
    const char* message;
  } cases[] = {
      {"", "", 0, "", "", "Supplier or Payee name is required."},
      {"P", " ", 0, "", "", "Expense voucher particulars / description is required."},
      {"P", "S", 0.009, "", "", "Expense voucher amount must be greater than KES 0.00."},
      {"P", "S", 10, "BANK", "QK55",
       "DUPLICATE REF GUARD: Payment reference \"QK55\" was already recorded on INV-2026-0001."},
      {"P", "S", 10, "Bank cheque", "",
       "Bank EFT / Cheque reference code is required for Bank payment vouchers."},
      {"P", "S", 10, "apple", "",
       "M-Pesa transaction reference is required for M-Pesa payment vouchers."},
      {"P", "S", 10, "", "",
       "M-Pesa transaction reference is required for M-Pesa payment vouchers."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TExpenseVoucherRecord pv;
    // A stale number proves that a refusal clears the record.
    pv.voucher_no = "stale";
    EXPECT_FALSE(db_->CreateExpenseVoucher(c.payee, "", "", c.summary, "", c.mode, c.ref, c.amount,
                                           pv, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(pv.voucher_no, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(VoucherTest, AFailureAfterPostingLeavesNothingBehind) {
  // Making the voucher insert fail after the journal is posted shows, through the unchanged
  // snapshot, that the posting is rolled back too.
  FailInsertsInto(*db_, "expense_vouchers");
  const std::string before = Snapshot();
  TExpenseVoucherRecord pv;
  std::string error;
  EXPECT_THROW(Pay("Rent", "VAT_16", "CASH", "", 100, pv, error), DbError);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
