// The five financial statements: trial balance, income statement, KRA VAT
// return schedule, balance sheet and aged receivables with cash. Each is a
// certified page on the shared paper, computed from the running account
// totals (the financial summary) and, where a statement lists documents, from
// the invoice and voucher tables. The VAT schedule covers a period of
// document dates; the income statement and the trial balance may cover a
// period of entry dates, and the balance sheet may stand as at a date, each
// summed from the journal lines so dated; without dates they cover the whole
// ledger.
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text_util.h"
#include "render/paper_parts.h"
#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

using namespace paper;

namespace {

// Separator between items within one line of a band or a header sub-line.
constexpr const char* kBullet = " &bull; ";
constexpr const char* kHeadingStyle = "margin:8px 0";

// style goes into the attribute as given; every caller passes fixed CSS text.
std::string Row(const std::string& cells_html, const std::string& style = "") {
  if (style.empty()) return "<tr>" + cells_html + "</tr>";
  return "<tr style=\"" + style + "\">" + cells_html + "</tr>";
}

// Spans a label over several leading columns so the figures after it line up under their own
// columns.
std::string SpanTd(int columns, const std::string& inner_html) {
  return "<td colspan=\"" + std::to_string(columns) + "\">" + inner_html + "</td>";
}

// The single row of an empty listing.
std::string EmptyRow(int columns, const char* text) {
  // The text is escaped here; columns must equal the table's column count for the row to span it.
  return "<tr><td colspan=\"" + std::to_string(columns) +
         "\" style=\"text-align:center;color:#64748b\">" + Esc(text) + "</td></tr>";
}

std::string Heading(const std::string& inner_html) {
  return "<h4 style=\"" + std::string(kHeadingStyle) + "\">" + inner_html + "</h4>";
}

// Deductions on the income statement are shown in brackets rather than with a minus sign.
std::string InParentheses(double amount) {
  return "(" + MoneyText(amount) + ")";
}

// A figure in a totals band stays on one line when the band wraps.
std::string BandMoney(double amount) {
  return "<span style=\"white-space:nowrap\">" + MoneyText(amount) + "</span>";
}
std::string BandMoney(Money amount) {
  return BandMoney(amount.Kes());
}

std::string IncomeStatement(const TAccountingSettings& s, const TFinancialSummary& f) {
  // The margin is computed only when revenue as Money is positive, which avoids dividing by zero
  // or by a negative figure. For example, revenue 200000 and gross profit 50000 give 25.0%.
  const double margin =
      Money::FromKes(f.revenue).IsPositive() ? f.gross_profit / f.revenue * 100.0 : 0.0;
  std::string rows;
  rows += Row(Td(Bold(kAccountRevenue)) +
              Td(Bold(Esc(s.revenue_label) + " (Sales &amp; Service Revenue — Net of VAT)")) +
              NumTd(Bold(MoneyText(f.revenue))));
  rows += Row(Td(kAccountDirectCosts) +
              Td("Less: " + Esc(s.direct_cost_label) + " (Cost of Sales / Direct Costs)") +
              NumTd(InParentheses(f.direct_costs)));
  rows += Row(SpanTd(2, Bold("GROSS PROFIT (Gross Margin: " + render_text::FixedDecimal(margin, 1) +
                             "%)")) +
                  NumTd(Bold(MoneyText(f.gross_profit))),
              "background:#f0fdf4");
  rows += Row(Td(kAccountOperatingExpenses) + Td("Less: Operating &amp; Administrative Expenses") +
              NumTd(InParentheses(f.operating_expenses)));
  rows += Row(SpanTd(2, Bold("NET PROFIT / (SURPLUS) FOR THE PERIOD")) +
                  NumTd(Bold(MoneyText(f.net_profit))),
              "background:#ecfdf5;font-size:13.5px");
  // A column given as {"...", true} is a right-aligned amount column.
  return Table({{"GL Code"}, {"Income Statement Line"}, {"Amount (KES)", true}}, rows);
}

// "Name (PIN)", or "Name (fallback)" when the PIN is blank.
std::string NameAndPin(const std::string& name, const std::string& pin, const char* fallback) {
  // A PIN that is blank after trimming shows the fallback, which is inserted as given.
  return Esc(name) + " (" + (Trim(pin).empty() ? std::string(fallback) : Esc(pin)) + ")";
}

// The VAT return of a period from its documents alone, so that every figure
// in the band is the sum of the lines listed under it.
// A document with lines counts in the return class by class: each class's
// net and VAT in its own part, the invoice named with the class's letter.
struct VatReturn {
  std::string html;
  // Returned with the markup so the page header can show the return's own payable figure instead
  // of the control account balance.
  Money payable;  // the net VAT payable for the period, as its band says
};

// Builds the VAT schedule from the invoices, credit notes and vouchers dated from..to. Invoices
// with lines are split by VAT class, and the rest are classed by tax_mode. The 8 % VAT is added to
// the output VAT, credit notes reverse output VAT, and vouchers give input VAT. Every band figure
// is summed from the rows listed in the parts below it.
VatReturn VatSchedule(TAccountingDB& store, const std::string& from, const std::string& to) {
  TAccountingSettings settings;
  // Only the standard rate is needed from the settings; it prices the class split of lined
  // documents.
  store.LoadSettings(settings);
  const double rate = StandardVatRate(settings);
  std::string standard, reduced, zero_rated, exempt;
  Money output_vat, zero_total, exempt_total, standard_net;
  Money reduced_net, reduced_vat;
  std::vector<TInvoiceRecord> invoices = store.ListInvoicesDated(from, to);
  // Attaches each invoice's lines; an invoice without lines takes the tax_mode path below.
  store.FillLines(invoices);
  for (const TInvoiceRecord& inv : invoices) {
    const std::string customer_cell =
        Td(NameAndPin(inv.customer_name, inv.customer_kra_pin, "No PIN"));
    const std::string row_start =
        WordTd(Bold(Esc(inv.invoice_no))) + WordTd(Esc(inv.invoice_date)) + customer_cell;
    if (!inv.lines.empty()) {
      // Prices are treated as VAT-inclusive only for tax_mode "VAT_16_INCL"; every other mode
      // splits them as net of VAT.
      const TLinedVatSplit split =
          SplitLinesByVatClass(inv.lines, inv.tax_mode == "VAT_16_INCL", rate);
      for (const TVatClassSplit& c : split.classes) {
        const std::string start =
            WordTd(Bold(Esc(inv.invoice_no)) + " (" + VatClassLetter(c.vat_class) + ")") +
            WordTd(Esc(inv.invoice_date)) + customer_cell;
        if (c.vat_class == kVatClass16) {
          standard += Row(start + NumTd(MoneyText(c.net)) + NumTd(Bold(MoneyText(c.vat))));
          standard_net += c.net;
          output_vat += c.vat;
        } else if (c.vat_class == kVatClass8) {
          reduced += Row(start + NumTd(MoneyText(c.net)) + NumTd(Bold(MoneyText(c.vat))));
          reduced_net += c.net;
          reduced_vat += c.vat;
        } else if (c.vat_class == kVatClassZero) {
          zero_rated += Row(start + NumTd(MoneyText(c.net)));
          zero_total += c.net;
        } else {
          exempt += Row(start + NumTd(MoneyText(c.net)));
          exempt_total += c.net;
        }
      }
      // A lined invoice has already been counted class by class and must not fall through to the
      // tax_mode totals.
      continue;
    }
    // Without lines, any tax_mode other than "ZERO_RATED" and "EXEMPT" (including "VAT_16_INCL")
    // counts as standard-rated, using the stored subtotal and VAT.
    if (inv.tax_mode == "ZERO_RATED") {
      zero_rated += Row(row_start + NumTd(MoneyText(inv.subtotal_kes)));
      zero_total += Money::FromKes(inv.subtotal_kes);
    } else if (inv.tax_mode == "EXEMPT") {
      exempt += Row(row_start + NumTd(MoneyText(inv.subtotal_kes)));
      exempt_total += Money::FromKes(inv.subtotal_kes);
    } else {
      standard +=
          Row(row_start + NumTd(MoneyText(inv.subtotal_kes)) + NumTd(Bold(MoneyText(inv.vat_kes))));
      standard_net += Money::FromKes(inv.subtotal_kes);
      output_vat += Money::FromKes(inv.vat_kes);
    }
  }
  std::string notes;
  Money credited_vat, credited_net;
  std::vector<TCreditNoteRecord> credit_notes = store.ListCreditNotesDated(from, to);
  store.FillLines(credit_notes);
  for (const TCreditNoteRecord& cn : credit_notes) {
    if (!cn.lines.empty()) {
      // Priced as its invoice was: its lines add up to the net credited when
      // the prices were before VAT, to the total when they included it.
      Money lines_sum;
      for (const TDocumentLineRecord& l : cn.lines) lines_sum += Money::FromKes(l.amount_kes);
      // For example, a note with amount_kes 1000 whose lines sum to 1160 is taken as inclusive;
      // lines summing to exactly 1000 are taken as net.
      const bool inclusive = lines_sum != Money::FromKes(cn.amount_kes);
      for (const TVatClassSplit& c : SplitLinesByVatClass(cn.lines, inclusive, rate).classes) {
        notes +=
            Row(WordTd(Bold(Esc(cn.cn_no)) + " (" + VatClassLetter(c.vat_class) + ")") +
                WordTd(Esc(cn.cn_date)) + Td(Esc(cn.invoice_no) + " — " + Esc(cn.customer_name)) +
                NumTd(MoneyText(c.net)) + NumTd(Bold(MoneyText(c.vat))));
        credited_net += c.net;
        credited_vat += c.vat;
      }
      continue;
    }
    // A credit note without lines reverses its stored amount as net and its stored VAT in a single
    // row.
    notes += Row(WordTd(Bold(Esc(cn.cn_no))) + WordTd(Esc(cn.cn_date)) +
                 Td(Esc(cn.invoice_no) + " — " + Esc(cn.customer_name)) +
                 NumTd(MoneyText(cn.amount_kes)) + NumTd(Bold(MoneyText(cn.vat_kes))));
    credited_net += Money::FromKes(cn.amount_kes);
    credited_vat += Money::FromKes(cn.vat_kes);
  }
  std::string purchases;
  Money input_vat, purchases_net;
  // Every voucher dated in the period counts, with its stored net and input VAT; a payee without a
  // PIN shows "Supplier".
  for (const TExpenseVoucherRecord& v : store.ListVouchersDated(from, to)) {
    purchases += Row(WordTd(Bold(Esc(v.voucher_no))) + WordTd(Esc(v.voucher_date)) +
                     Td(NameAndPin(v.payee_name, v.payee_kra_pin, "Supplier")) +
                     NumTd(MoneyText(v.net_expense_kes)) + NumTd(Bold(MoneyText(v.input_vat_kes))));
    purchases_net += Money::FromKes(v.net_expense_kes);
    input_vat += Money::FromKes(v.input_vat_kes);
  }
  // The "TOTAL" label spans the leading non-figure columns; every caller passes 3, leaving one or
  // two figure cells.
  auto total_row = [](int span, const std::string& cells_html) {
    return Row(SpanTd(span, Bold("TOTAL")) + cells_html, "background:#ecfdf5");
  };
  // rows is taken by value so the empty-row or total-row form can be built in place without
  // touching the caller's text.
  auto section = [&](const char* heading, std::vector<Column> columns, std::string rows,
                     const char* none, const std::string& totals_html) {
    const int span = static_cast<int>(columns.size());
    // An empty part shows one centred message row across all its columns and no total row;
    // otherwise the total row closes the part.
    rows = rows.empty() ? EmptyRow(span, none) : rows + totals_html;
    return Heading(heading) + Table(columns, rows);
  };
  // Output VAT at 8 % joins the 16 % in the band; its part shows only when
  // the period has such sales, so a return without them reads as it always did.
  output_vat += reduced_vat;
  // When there are no 8 % sales, Part A2 is left out entirely, so its empty text is never shown.
  const std::string reduced_part =
      reduced.empty() ? std::string()
                      : section("Part A2 — Sales at the 8 % Rate (Output VAT)",
                                {{"Invoice"},
                                 {"Date"},
                                 {"Customer &amp; PIN"},
                                 {"Taxable Net", true},
                                 {"Output VAT KES", true}},
                                reduced, "",
                                total_row(3, NumTd(Bold(MoneyText(reduced_net))) +
                                                 NumTd(Bold(MoneyText(reduced_vat)))));
  // This is output_vat without the 8 % VAT added above, so Part A's total is the 16 % VAT alone.
  // For example, 160 at 16 % plus 8 at 8 % gives an output VAT of 168 and a standard VAT of 160.
  const Money standard_vat = output_vat - reduced_vat;
  const Money net_output = output_vat - credited_vat;
  // Continuing that example, credit notes reversing 16 and input VAT of 40 give a net output of
  // 152 and 112 payable; a negative result is shown as it stands.
  const Money payable = net_output - input_vat;
  // The band carries output, credited and input VAT; zero-rated and exempt totals appear only in
  // their own parts. The parts follow in the order A, A2, B, C, D, E.
  const std::string html =
      TotalsBand(Bold("Output VAT:") + " " + BandMoney(output_vat) + " " +
                     Bold("less Credit Notes:") + " " + BandMoney(credited_vat) + " = " +
                     BandMoney(net_output) + kBullet + Bold("Less Input VAT Claimable:") + " " +
                     BandMoney(input_vat),
                 Bold("NET VAT PAYABLE FOR THE PERIOD: " + BandMoney(payable))) +
      section("Part A — Standard-Rated Sales (Output VAT)",
              {{"Invoice"},
               {"Date"},
               {"Customer &amp; PIN"},
               {"Taxable Net", true},
               {"Output VAT KES", true}},
              standard, "No standard-rated sales in this period.",
              total_row(
                  3, NumTd(Bold(MoneyText(standard_net))) + NumTd(Bold(MoneyText(standard_vat))))) +
      reduced_part +
      section("Part B — Credit Notes (Output VAT Reversed)",
              {{"Credit Note"},
               {"Date"},
               {"Invoice &amp; Customer"},
               {"Net Credited", true},
               {"VAT Reversed KES", true}},
              notes, "No credit notes in this period.",
              total_row(
                  3, NumTd(Bold(MoneyText(credited_net))) + NumTd(Bold(MoneyText(credited_vat))))) +
      section("Part C — Zero-Rated Sales",
              {{"Invoice"}, {"Date"}, {"Customer &amp; PIN"}, {"Value KES", true}}, zero_rated,
              "No zero-rated sales in this period.",
              total_row(3, NumTd(Bold(MoneyText(zero_total))))) +
      section("Part D — Exempt Sales",
              {{"Invoice"}, {"Date"}, {"Customer &amp; PIN"}, {"Value KES", true}}, exempt,
              "No exempt sales in this period.",
              total_row(3, NumTd(Bold(MoneyText(exempt_total))))) +
      section(
          "Part E — Purchases on Supplier Vouchers (Input VAT)",
          {{"Voucher"},
           {"Date"},
           {"Supplier &amp; PIN"},
           {"Net Purchase", true},
           {"Input VAT KES", true}},
          purchases, "No supplier vouchers in this period.",
          total_row(3, NumTd(Bold(MoneyText(purchases_net))) + NumTd(Bold(MoneyText(input_vat)))));
  return {html, payable};
}

// Days past due that close each ageing bucket; the last bucket is open-ended.
constexpr int kAgeingLimits[] = {0, 30, 60, 90};
// Four limits give five buckets: Current, 1–30, 31–60, 61–90 and over 90 days, matching the five
// age columns of the table.
constexpr size_t kAgeingBuckets = std::size(kAgeingLimits) + 1;

// Lists every open invoice by due date with its balance in one age bucket. The cash band comes
// from f.
std::string Receivables(TAccountingDB& store, const TFinancialSummary& f) {
  // Ageing is measured to the store's current time, not to any statement period.
  const LocalDateTime today = store.Now();
  Money totals[kAgeingBuckets] = {};
  Money total_invoiced, total_settled;
  std::string rows;
  for (const TInvoiceRecord& inv :
       store.ListOpenInvoices(TAccountingDB::TOpenInvoiceOrder::kByDueDate)) {
    // A due date the book cannot read ages from the invoice's own date.
    std::optional<LocalDateTime> due = ParseIsoDate(inv.due_date);
    if (!due) due = ParseIsoDate(inv.invoice_date);
    // When neither the due date nor the invoice date parses, the invoice ages as 0 days and lands
    // in Current.
    const int late = due ? DaysBetween(*due, today) : 0;
    size_t bucket = 0;
    while (bucket < std::size(kAgeingLimits) && late > kAgeingLimits[bucket]) ++bucket;
    // What has been settled by receipts and credit notes alike, so the row adds up.
    const Money settled = Money::FromKes(inv.total_kes) - Money::FromKes(inv.balance_kes);
    std::string cells;
    // Five cells: the balance in bold under its own bucket and a dash under the others.
    for (size_t b = 0; b < kAgeingBuckets; ++b)
      cells += NumTd(b == bucket ? Bold(MoneyText(inv.balance_kes)) : std::string("—"));
    totals[bucket] += Money::FromKes(inv.balance_kes);
    total_invoiced += Money::FromKes(inv.total_kes);
    total_settled += settled;
    rows += Row(WordTd(Bold(Esc(inv.invoice_no))) + Td(Esc(inv.customer_name)) +
                WordTd(Esc(inv.due_date)) + NumTd(std::to_string(late > 0 ? late : 0)) +
                NumTd(MoneyText(inv.total_kes)) + NumTd(MoneyText(settled)) + cells);
  }
  if (rows.empty()) {
    // The 11 matches the table's eleven columns.
    rows = EmptyRow(11, "Zero unpaid customer invoices — 100% receivables collected!");
  } else {
    std::string cells;
    // Each bucket's total sits under its own age column, in bucket order.
    for (const Money total : totals) cells += NumTd(Bold(MoneyText(total)));
    // The label spans the four columns before the amounts (invoice, customer,
    // due date, days past due), so each total stands under its own column.
    rows += Row(SpanTd(4, Bold("TOTALS BY AGE")) + NumTd(MoneyText(total_invoiced)) +
                    NumTd(MoneyText(total_settled)) + cells,
                "background:#ecfdf5");
  }

  return TotalsBand(Bold("1010 Cash &amp; M-Pesa:") + " " + BandMoney(f.cash_mpesa) + kBullet +
                        Bold("1020 Bank Account:") + " " + BandMoney(f.bank),
                    Bold("TOTAL CASH &amp; BANK: " + BandMoney(f.cash_and_bank))) +
         Table({{"Invoice No"},
                {"Customer"},
                {"Due Date"},
                {"Days Past Due", true},
                {"Invoice Total", true},
                {"Settled KES", true},
                {"Current", true},
                {"1–30 Days", true},
                {"31–60 Days", true},
                {"61–90 Days", true},
                {"Over 90 Days", true}},
               rows);
}

// Lists assets, liabilities and equity from the account totals. Income and expense accounts are
// left out; their effect enters equity through the 3100 row. The closing totals and the equation
// check use the summary's figures, not sums of the rows above them.
std::string BalanceSheet(const std::vector<TAccountRecord>& accounts, const TFinancialSummary& f) {
  std::string assets;
  std::string liabilities;
  std::string equity;
  for (const TAccountRecord& a : accounts) {
    const std::string category = TrimUpper(a.category);
    const double dr = a.total_debit_kes;
    const double cr = a.total_credit_kes;
    std::string* section = nullptr;
    // This is computed in Money. Liabilities and equity are shown credit-positive: for example,
    // debits of 2000 and credits of 5000 give -3000 here and a balance of 3000.
    const Money debit_side = Money::FromKes(dr) - Money::FromKes(cr);
    Money balance;
    if (category == "ASSET") {
      section = &assets;
      balance = debit_side;
    } else if (category == "LIABILITY") {
      section = &liabilities;
      balance = -debit_side;
    } else if (category == "EQUITY") {
      section = &equity;
      balance = -debit_side;
    } else {
      // Any other category, such as income or expense, is left off the sheet.
      continue;
    }
    *section += Row(Td(Bold(Esc(a.code))) + Td(Esc(a.name)) + NumTd(Bold(MoneyText(balance))));
  }
  // There is no account 3100: this row carries the period's profit into equity.
  equity += Row(Td(Bold("3100")) +
                Td("Current Period Retained Surplus / Net Profit (from Income Statement)") +
                NumTd(Bold(MoneyText(f.net_profit))));

  const Money liabilities_and_equity =
      Money::FromKes(f.total_liabilities) + Money::FromKes(f.total_equity);
  // The equation is compared as Money values, so the two sides must agree to the amount Money
  // holds.
  const char* check = Money::FromKes(f.total_assets) == liabilities_and_equity
                          ? "ASSETS = LIABILITIES + EQUITY VERIFIED (KES 0.00 VARIANCE)"
                          : "CHECK BALANCE SHEET";

  auto closing = [](const char* label, Money amount, const char* style) {
    return Row(SpanTd(2, Bold(label)) + NumTd(Bold(MoneyText(amount))), style);
  };
  auto section = [](const char* heading, const char* line_column, const std::string& rows) {
    return Heading(heading) +
           Table({{"GL Code", false, "90px"}, {line_column}, {"Carrying Balance (KES)", true}},
                 rows);
  };

  // Each closing total is the summary's figure, not a sum of the section's rows.
  assets += closing("TOTAL ASSETS", Money::FromKes(f.total_assets), "background:#ecfdf5");
  liabilities +=
      closing("TOTAL LIABILITIES", Money::FromKes(f.total_liabilities), "background:#f1f5f9");
  equity += closing("TOTAL EQUITY &amp; RETAINED SURPLUS", Money::FromKes(f.total_equity),
                    "background:#f1f5f9");
  equity += closing("TOTAL LIABILITIES &amp; EQUITY", liabilities_and_equity,
                    "background:#ecfdf5;font-size:13.5px");

  return TotalsBand(Bold("Accounting Equation Check:") + " " + Esc(check),
                    Bold("Assets: " + BandMoney(f.total_assets) +
                         " = Liabilities &amp; Equity: " + BandMoney(liabilities_and_equity))) +
         section("Section 1 — Assets", "Asset Account", assets) +
         section("Section 2 — Liabilities", "Liability Account", liabilities) +
         section("Section 3 — Capital, Reserves &amp; Retained Surplus (Equity)",
                 "Equity &amp; Surplus Line", equity);
}

// Lists every account with its gross debits and credits and its closing balance on one side. The
// totals row and the balance check use the summary's sums.
std::string TrialBalance(const std::vector<TAccountRecord>& accounts, const TFinancialSummary& f) {
  auto closing_cell = [](Money amount) {
    // A closing side that is zero or negative shows a dash, so each account has a figure in at
    // most one closing column.
    return NumTd(Bold(amount.IsPositive() ? MoneyText(amount) : std::string("—")));
  };
  std::string rows;
  for (const TAccountRecord& a : accounts) {
    const double dr = a.total_debit_kes;
    const double cr = a.total_credit_kes;
    // Gross debit minus gross credit goes to SplitClosingBalance, whose debit and credit parts
    // fill the two closing columns.
    const ClosingBalance closing = SplitClosingBalance(Money::FromKes(dr) - Money::FromKes(cr));
    rows +=
        Row(Td(Bold(Esc(a.code))) + Td(Esc(a.name)) + Td(Esc(a.category)) + NumTd(MoneyText(dr)) +
            NumTd(MoneyText(cr)) + closing_cell(closing.debit) + closing_cell(closing.credit));
  }
  rows +=
      Row(SpanTd(3, Bold("TRIAL BALANCE TOTALS")) + NumTd(Bold(MoneyText(f.sum_debits))) +
              NumTd(Bold(MoneyText(f.sum_credits))) + NumTd(Bold(MoneyText(f.sum_debit_balances))) +
              NumTd(Bold(MoneyText(f.sum_credit_balances))),
          "background:#ecfdf5");

  // The check compares the closing balance sums, not the gross debit and credit totals.
  const char* check = Money::FromKes(f.sum_debit_balances) == Money::FromKes(f.sum_credit_balances)
                          ? "DEBITS = CREDITS VERIFIED (KES 0.00 VARIANCE)"
                          : "OUT OF BALANCE";
  return TotalsBand(Bold("Audit Integrity Check:") + " " + Esc(check),
                    Bold("Closing Dr: " + BandMoney(f.sum_debit_balances) +
                         " = Closing Cr: " + BandMoney(f.sum_credit_balances))) +
         Table({{"Code"},
                {"Ledger Account"},
                {"Class"},
                {"Gross Dr", true},
                {"Gross Cr", true},
                {"Closing Debit", true},
                {"Closing Credit", true}},
               rows);
}

}  // namespace

namespace {

bool IsBalanceSheet(const std::string& k) {
  return k == "balance_sheet" || k == "position";
}

// An empty or unknown kind falls here, so it gets the trial balance.
bool IsTrialBalance(const std::string& k) {
  return k != "pnl" && k != "vat" && k != "receivables" && !IsBalanceSheet(k);
}

}  // namespace

TReceiptFormatter::TStatementPeriod TReceiptFormatter::CoveredPeriod(
    TAccountingDB& store, const std::string& kind, const TStatementPeriod& period) {
  // Kinds match after trimming and lower-casing, so " PnL " selects the income statement.
  const std::string k = LowerAscii(Trim(kind));
  TStatementPeriod covered;
  if (k == "vat") {
    covered.from = period.from;
    covered.to = period.to;
    // This month is used only when both ends are empty; a VAT period with one end given passes
    // through as it is.
    if (covered.from.empty() && covered.to.empty()) {
      LocalDateTime first = store.Now();
      first.day = 1;
      LocalDateTime next = first;
      // December rolls over to January of the next year. The day before the 1st of next month is
      // then the month's last day, for example the 31st when today is in December.
      next.month = first.month == 12 ? 1 : first.month + 1;
      next.year = first.month == 12 ? first.year + 1 : first.year;
      covered.from = FormatIsoDate(first);
      covered.to = IsoDatePlusDays(next, -1);
    }
  } else if ((k == "pnl" || IsTrialBalance(k)) && !period.from.empty() && !period.to.empty()) {
    covered.from = period.from;
    covered.to = period.to;
  } else if (IsBalanceSheet(k)) {
    // Receivables, and a balance sheet without as_at, leave every member empty.
    covered.as_at = period.as_at;
  }
  return covered;
}

// Reads the settings and the figures that match what CoveredPeriod returns, builds the statement's
// body, and then wraps it in the shared header, summary grid, signatures, footer and stamp.
std::string TReceiptFormatter::BuildStatementHtml(TAccountingDB& store, const std::string& kind,
                                                  const TStatementPeriod& period) {
  TAccountingSettings s;
  store.LoadSettings(s);
  const std::string today = store.Today();

  const std::string k = LowerAscii(Trim(kind));
  const bool balance_sheet = IsBalanceSheet(k);
  const bool trial_balance = IsTrialBalance(k);
  const TStatementPeriod covered = CoveredPeriod(store, k, period);
  // VAT always has a period, since CoveredPeriod fills it in. Other kinds have one only when both
  // of their ends were given.
  const bool over_period = k == "vat" || !covered.from.empty();
  const bool as_at = !covered.as_at.empty();

  // f holds the statement's own figures; g the balances the grid shows, which
  // for a period are those at its last date. Every figure on a page that
  // covers dates belongs to those dates, the open invoices counted included.
  TFinancialSummary f;
  TFinancialSummary g;
  std::vector<TAccountRecord> accounts;
  std::string dates;  // what the title adds
  if (over_period) {
    store.GetFinancialSummaryDated(covered.from, covered.to, f);
    // The empty start makes g run from the beginning of the ledger to the period's end, so the
    // grid's cash, receivables and VAT are balances at that date.
    store.GetFinancialSummaryDated("", covered.to, g);
    // Inside a period, only the trial balance lists accounts; the other kinds read documents or f
    // alone.
    if (trial_balance) accounts = store.ListAccountsDated(covered.from, covered.to);
    dates = " — " + covered.from + " TO " + covered.to;
  } else if (as_at) {
    // Only a balance sheet reaches this branch, because CoveredPeriod sets as_at for no other
    // kind.
    store.GetFinancialSummaryDated("", covered.as_at, f);
    g = f;
    accounts = store.ListAccountsDated("", covered.as_at);
    dates = " — AS AT " + covered.as_at;
  } else {
    store.GetFinancialSummary(f);
    g = f;
    if (balance_sheet || trial_balance) accounts = store.ListAccounts();
  }

  std::string title;
  std::string body;
  // This is the VAT control balance from g, which the VAT kind replaces with its own return
  // figure.
  Money vat_payable = Money::FromKes(g.vat_payable);
  if (k == "pnl") {
    title = "INCOME STATEMENT (PROFIT & LOSS STATEMENT)" + dates;
    body = IncomeStatement(s, f);
  } else if (k == "vat") {
    // Without a period: the current month, and the title says so.
    const bool current_month = period.from.empty() && period.to.empty();
    title = "KRA VAT RETURN SCHEDULE (OUTPUT VAT VS INPUT VAT) — " +
            std::string(current_month ? "CURRENT MONTH, " : "") + covered.from + " TO " +
            covered.to;
    VatReturn vat = VatSchedule(store, covered.from, covered.to);
    body = std::move(vat.html);
    // The header's VAT is the return's own: what the period's documents make
    // payable, not the control account's balance, which a payment to KRA or
    // an earlier month moves.
    vat_payable = vat.payable;
  } else if (k == "receivables") {
    title = "AGED CUSTOMER INVOICES & CASHFLOW LIQUIDITY STATEMENT";
    body = Receivables(store, f);
  } else if (balance_sheet) {
    title =
        "BALANCE SHEET (STATEMENT OF FINANCIAL POSITION — ASSETS, LIABILITIES & EQUITY)" + dates;
    body = BalanceSheet(accounts, f);
  } else {  // trial_balance
    title = "BALANCED TRIAL BALANCE (DEBITS = CREDITS PROOF)" + dates;
    body = TrialBalance(accounts, f);
  }

  HeaderParts h;
  h.crest_html = BuildCrest(s, 56);
  h.company_name = s.company_name;
  // The company name is plain text that Header escapes; these sub-lines are escaped here.
  h.company_subs_html = {Esc(s.address_line) + kBullet + Esc(s.phone_email), Esc(s.kra_pin_info)};
  h.badge = "CERTIFIED FINANCIAL STATEMENT";
  // Titles contain a bare "&", so the whole title is escaped as plain text.
  h.number_html = Esc(title);
  h.number_style = "font-size:13px;font-weight:900;margin-top:6px";
  // The same store date is used for "Generated" and for the stamp's date.
  h.doc_subs_html = {"Generated: " + Esc(today)};

  // Revenue and net profit come from f, covering the period. Cash, receivables, the open invoice
  // count and VAT come from g, as balances at the period end or as at the given date.
  const std::string grid = Grid({
      GridCell("Net Operating Revenue:",
               MoneyText(f.revenue) + " (Net Profit: " + MoneyText(f.net_profit) + ")"),
      GridCell("Liquid Cash &amp; Bank:", MoneyText(g.cash_and_bank)),
      GridCell("Open Receivables (1100):", MoneyText(g.receivables) + " (" +
                                               std::to_string(g.open_invoice_count) +
                                               " Open Invoices)"),
      GridCell("Net KRA VAT Payable (2100):", MoneyText(vat_payable)),
  });

  const std::string page =
      Header(h) + grid + body + Signatures(s.sign1_title, s.sign2_title, s.sign3_title) +
      Footer(Sub(Esc(s.receipt_footer)), BuildAuditStamp(s, today, "CERTIFIED"));
  // The aged receivables' eleven columns of figures need the page turned.
  return Page(ResolveBrandColor(s), page, k == "receivables");
}

}  // namespace orvanta
