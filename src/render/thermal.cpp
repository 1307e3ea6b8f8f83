// The 80 mm receipt-printer slips of the tax invoice, the customer receipt
// and the payment voucher: plain text, 42 columns, no markup.
//
// Columns are counted in whole UTF-8 characters (one per code point), and
// every cut falls between characters, so a Swahili name, an amount typed
// with a non-breaking space or an emoji in a note is never split into
// invalid bytes. Upper-casing touches only the letters a to z.
#include <string>
#include <vector>

#include "base/text_util.h"
#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

namespace {

using render_text::CharBytes;
using render_text::CharCount;
using render_text::DocumentDate;
using render_text::FirstChars;

constexpr size_t kWidth = TReceiptFormatter::kSlipWidth;
constexpr size_t kValueWidth = 22;
// A wrapped line breaks at a space only from this column on.
constexpr size_t kEarliestBreak = 13;

const std::string kSingleRule(kWidth, '-');
const std::string kDoubleRule(kWidth, '=');

std::string Pair(std::string_view label, double amount) {
  return TReceiptFormatter::LabelValueLine(label, TAccountingDB::FormatKES(amount));
}

// Joins the lines with CR LF and drops all white space at the very end.
std::string Finish(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  size_t end = out.size();
  while (end > 0 && static_cast<unsigned char>(out[end - 1]) <= 32) --end;
  out.resize(end);
  return out;
}

// An amount without the currency: "12,150.00".
std::string Plain(double amount) {
  std::string text = TAccountingDB::FormatKES(amount);
  const size_t at = text.find("KES ");
  if (at != std::string::npos) text.erase(at, 4);
  return text;
}

// Like LabelValueLine, but the label keeps its leading spaces: the detail of
// a line sits indented under its description.
std::string IndentedPair(const std::string& label, const std::string& value) {
  const std::string v = FirstChars(value, kValueWidth);
  const std::string l = FirstChars(label, kWidth - 1 - CharCount(v));
  return l + std::string(kWidth - CharCount(l) - CharCount(v), ' ') + v;
}

// Each line: its description wrapped, then "qty unit x price" with the
// discount and KRA's letter for its VAT class, and its amount on the right.
void AddDocumentLines(std::vector<std::string>& out,
                      const std::vector<TDocumentLineRecord>& lines) {
  for (const TDocumentLineRecord& l : lines) {
    TReceiptFormatter::AddWrapped(out, l.description, false);
    std::string detail = "  " + FormatQuantity(l.quantity);
    if (!l.unit.empty()) detail += " " + l.unit;
    detail += " x " + Plain(l.unit_price_kes);
    if (IsPresentAmount(l.discount_pct)) detail += " -" + FormatQuantity(l.discount_pct) + "%";
    detail += std::string(" ") + VatClassLetter(l.vat_class);
    out.push_back(IndentedPair(detail, Plain(l.amount_kes)));
  }
}

}  // namespace

std::string TReceiptFormatter::CenterLine(std::string_view text) {
  const std::string t = Trim(text);
  const size_t length = CharCount(t);
  if (length < kWidth) return std::string((kWidth - length) / 2, ' ') + t;
  return FirstChars(t, kWidth);
}

std::string TReceiptFormatter::LabelValueLine(std::string_view label, std::string_view value) {
  const std::string v = FirstChars(Trim(value), kValueWidth);
  const size_t value_length = CharCount(v);
  size_t label_room = kWidth - 1 - value_length;
  if (label_room < 4) label_room = 4;
  const std::string l = FirstChars(Trim(label), label_room);
  const size_t used = CharCount(l) + value_length;
  const size_t gap = used < kWidth ? kWidth - used : 1;
  return l + std::string(gap, ' ') + v;
}

void TReceiptFormatter::AddWrapped(std::vector<std::string>& lines, std::string_view text,
                                   bool centred) {
  // The same edges Trim() removes, on a view: every piece is cut from the one
  // text without copying the rest, so wrapping stays linear in its length.
  const auto trim_view = [](std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
    return v;
  };
  std::string_view rest = trim_view(text);
  if (rest.empty()) return;
  auto add = [&](std::string_view piece) {
    lines.push_back(centred ? CenterLine(piece) : FirstChars(piece, kWidth));
  };
  // Byte offsets of the first 42 characters, to look for a space by column.
  std::vector<size_t> offsets;
  for (;;) {
    offsets.clear();
    size_t pos = 0;
    for (; offsets.size() < kWidth && pos < rest.size(); pos += CharBytes(rest, pos))
      offsets.push_back(pos);
    if (pos >= rest.size()) break;  // what is left fits on one line
    size_t cut = kWidth;            // column of the break, counted from 1
    for (size_t column = kWidth; column >= kEarliestBreak; --column) {
      if (rest[offsets[column - 1]] == ' ') {
        cut = column;
        break;
      }
    }
    // The piece ends after the character in column `cut`; the space there is
    // trimmed away with the rest of the piece's edge.
    const size_t cut_bytes = offsets[cut - 1] + CharBytes(rest, offsets[cut - 1]);
    add(trim_view(rest.substr(0, cut_bytes)));
    rest = trim_view(rest.substr(cut_bytes));
  }
  add(rest);
}

std::string TReceiptFormatter::BuildThermalInvoice(const TInvoiceRecord& inv,
                                                   const TAccountingSettings& s) {
  std::vector<std::string> lines;
  AddWrapped(lines, UpperAscii(s.company_name), true);
  AddWrapped(lines, s.kra_pin_info, true);
  AddWrapped(lines, s.phone_email, true);
  lines.push_back(kDoubleRule);
  lines.push_back(CenterLine("OFFICIAL TAX INVOICE"));
  lines.push_back(kSingleRule);
  lines.push_back(LabelValueLine("Invoice No:", inv.invoice_no));
  lines.push_back(LabelValueLine("Journal No:", inv.journal_no));
  lines.push_back(LabelValueLine("Date:", DocumentDate(inv.invoice_date, s.document_date_style)));
  AddWrapped(lines, "Bill To: " + inv.customer_name, false);
  if (!Trim(inv.customer_kra_pin).empty())
    lines.push_back(LabelValueLine("Buyer PIN:", inv.customer_kra_pin));
  lines.push_back(kSingleRule);
  if (inv.lines.empty()) {
    AddWrapped(lines, inv.item_summary, false);
    lines.push_back(kSingleRule);
    lines.push_back(Pair("Net Subtotal:", inv.subtotal_kes));
    lines.push_back(Pair("VAT (" + inv.tax_mode + "):", inv.vat_kes));
  } else {
    AddDocumentLines(lines, inv.lines);
    lines.push_back(kSingleRule);
    lines.push_back(Pair("Net Subtotal:", inv.subtotal_kes));
    const bool inclusive = inv.tax_mode == "VAT_16_INCL";
    lines.push_back(inclusive ? "VAT by class (prices include VAT):" : "VAT by class:");
    for (const TVatClassSplit& c :
         SplitLinesByVatClass(inv.lines, inclusive, StandardVatRate(s)).classes)
      lines.push_back(IndentedPair(std::string("  ") + VatClassLetter(c.vat_class) + " " +
                                       VatClassLabel(c.vat_class) + " on " + Plain(c.net.Kes()) +
                                       ":",
                                   TAccountingDB::FormatKES(c.vat)));
    lines.push_back(Pair("VAT Total:", inv.vat_kes));
  }
  lines.push_back(kDoubleRule);
  lines.push_back(Pair("TOTAL INVOICE:", inv.total_kes));
  lines.push_back(kDoubleRule);
  lines.push_back(Pair("Paid (" + inv.tender_mode + "):", inv.paid_kes));
  lines.push_back(Pair("BALANCE DUE:", inv.balance_kes));
  lines.push_back(LabelValueLine("Status:", inv.status));
  lines.push_back(kSingleRule);
  AddWrapped(lines, s.receipt_footer, true);
  return Finish(lines);
}

std::string TReceiptFormatter::BuildThermalReceipt(const TCustomerReceiptRecord& r,
                                                   const TAccountingSettings& s) {
  std::vector<std::string> lines;
  AddWrapped(lines, UpperAscii(s.company_name), true);
  AddWrapped(lines, s.kra_pin_info, true);
  AddWrapped(lines, s.phone_email, true);
  lines.push_back(kDoubleRule);
  lines.push_back(CenterLine("OFFICIAL CUSTOMER RECEIPT"));
  lines.push_back(kSingleRule);
  lines.push_back(LabelValueLine("Receipt No:", r.receipt_no));
  lines.push_back(LabelValueLine("Applies To:", r.invoice_no));
  const bool back_dated = !r.receipt_date.empty() && r.receipt_date != FirstChars(r.created_at, 10);
  lines.push_back(LabelValueLine(
      "Date:", DocumentDate(back_dated ? r.receipt_date : FirstChars(r.created_at, 16),
                            s.document_date_style)));
  AddWrapped(lines, "Customer: " + r.customer_name, false);
  lines.push_back(LabelValueLine("Channel:", r.payment_mode));
  lines.push_back(LabelValueLine("Ref Code:", r.ref_code));
  lines.push_back(kDoubleRule);
  lines.push_back(Pair("Gross Settled:", r.amount_kes));
  lines.push_back(Pair("WHT Withheld:", r.wht_kes));
  lines.push_back(
      Pair("NET RECEIVED:", (Money::FromKes(r.amount_kes) - Money::FromKes(r.wht_kes)).Kes()));
  lines.push_back(kDoubleRule);
  lines.push_back(Pair("Prev. Balance:", r.balance_before_kes));
  lines.push_back(Pair("New Balance Due:", r.balance_after_kes));
  lines.push_back(kSingleRule);
  AddWrapped(lines, s.receipt_footer, true);
  return Finish(lines);
}

std::string TReceiptFormatter::BuildThermalVoucher(const TExpenseVoucherRecord& v,
                                                   const TAccountingSettings& s) {
  std::vector<std::string> lines;
  AddWrapped(lines, UpperAscii(s.company_name), true);
  lines.push_back(kDoubleRule);
  lines.push_back(CenterLine("PAYMENT VOUCHER SLIP"));
  lines.push_back(kSingleRule);
  lines.push_back(LabelValueLine("Voucher No:", v.voucher_no));
  lines.push_back(LabelValueLine("Ledger Code:", v.expense_account_code));
  AddWrapped(lines, "Payee: " + v.payee_name, false);
  AddWrapped(lines, v.item_summary, false);
  lines.push_back(kSingleRule);
  lines.push_back(Pair("Net Expense:", v.net_expense_kes));
  lines.push_back(Pair("Input VAT:", v.input_vat_kes));
  lines.push_back(kDoubleRule);
  lines.push_back(Pair("TOTAL PAID:", v.total_kes));
  lines.push_back(kDoubleRule);
  lines.push_back(LabelValueLine("Mode / Ref:", v.payment_mode + " " + v.ref_code));
  return Finish(lines);
}

}  // namespace orvanta
