// The A4 forms of the business documents: tax invoice, customer receipt,
// payment voucher, quotation, credit note and journal voucher. Each is the
// paper's style block followed by one jr-paper element laid out as header,
// key-value grid, table, totals band, signatures and footer.
#include <string>

#include "base/text_util.h"
#include "render/paper_parts.h"
#include "render/receipt_formatter.h"
#include "render/render_text.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

using namespace paper;

namespace {

constexpr const char* kNumberStyle = "font-size:16px;font-weight:900;margin-top:6px";
// The totals captions stay green whatever the brand colour.
constexpr const char* kWordsCaptionStyle = "font-size:11px;color:#475569;font-weight:800";
constexpr const char* kTotalCaptionStyle = "font-size:11px;font-weight:800;color:#047857";
constexpr const char* kLargeAmountStyle = "font-size:21px;font-weight:900";
// Separates the parts of one subtitle line with an HTML bullet and a space on each side.
constexpr const char* kBullet = " &bull; ";

// inner_html goes in as it is, so it must already be markup or escaped text; the builders below
// escape stored text with Esc first.
std::string Div(const std::string& inner_html, const char* style = nullptr) {
  if (style == nullptr) return "<div>" + inner_html + "</div>";
  return "<div style=\"" + std::string(style) + "\">" + inner_html + "</div>";
}

std::string LargeAmount(double amount) {
  return Div(MoneyText(amount), kLargeAmountStyle);
}

// The seller's line under the company name: address, phone and e-mail, and
// PIN, each where it is set, so the customer can reach the business.
std::string SellerLine(const TAccountingSettings& s) {
  std::string line;
  for (const std::string* part : {&s.address_line, &s.phone_email, &s.kra_pin_info}) {
    // A part that holds only blanks is skipped, but a kept part is escaped untrimmed. The bullet
    // goes only between parts, so an address and a PIN with no phone give "address • PIN".
    if (Trim(*part).empty()) continue;
    if (!line.empty()) line += kBullet;
    line += Esc(*part);
  }
  return line;
}

// Fills the header parts that every document shares: crest at crest_size, company name, badge and
// escaped number. Each builder then adds its own subtitle lines.
HeaderParts BaseHeader(const TAccountingSettings& s, int crest_size, const char* badge,
                       const std::string& number) {
  HeaderParts h;
  h.crest_html = TReceiptFormatter::BuildCrest(s, crest_size);
  h.company_name = s.company_name;
  h.badge = badge;
  h.number_html = Esc(number);
  h.number_style = kNumberStyle;
  h.docbox_nowrap = true;
  return h;
}

// The footer: barcode of the number (with the receipt footer under it on
// some documents) and the audit stamp.
std::string DocumentFooter(const TAccountingSettings& s, const std::string& number,
                           const std::string* footer_text, const std::string& stamp_date,
                           const std::string& stamp_word) {
  std::string left = TReceiptFormatter::BuildBarcode(number);
  // With a null footer_text the barcode stands alone. The invoice and the quotation pass the
  // receipt footer, and the other documents pass null.
  if (footer_text != nullptr)
    left += "<div class=\"jr-sub\" style=\"margin-top:6px\">" + Esc(*footer_text) + "</div>";
  return Footer(left, TReceiptFormatter::BuildAuditStamp(s, stamp_date, stamp_word));
}

std::string Row(const std::string& cells_html, const char* style = nullptr) {
  if (style == nullptr) return "<tr>" + cells_html + "</tr>";
  return "<tr style=\"" + std::string(style) + "\">" + cells_html + "</tr>";
}

// A receipt or voucher is dated by its document date, which may be earlier
// than the day it was recorded (older records carry no date of their own).
std::string DocumentDay(const std::string& doc_date, const std::string& created_at) {
  return doc_date.empty() ? render_text::FirstChars(created_at, 10) : doc_date;
}

// A stored date or time as the settings print dates, escaped.
std::string ShownDate(const TAccountingSettings& s, const std::string& stored) {
  // Formats by the settings' document_date_style before escaping, so every document prints its
  // dates in the one chosen style.
  return Esc(render_text::DocumentDate(stored, s.document_date_style));
}

// When it was recorded, and the date it carries when that is another day.
std::string DatedLine(const TAccountingSettings& s, const std::string& doc_date,
                      const std::string& created_at) {
  const std::string day = DocumentDay(doc_date, created_at);
  // When the document's day is the recording day, one date is shown; otherwise both, as "Dated … •
  // Recorded …". An empty doc_date always takes the first branch.
  if (day == render_text::FirstChars(created_at, 10)) return ShownDate(s, created_at);
  return "Dated " + ShownDate(s, day) + kBullet + "Recorded " + ShownDate(s, created_at);
}

// ---- documents with lines

// "B 16 %", "E 8 %", "C Zero-rated", "A Exempt": KRA's letter and the class.
std::string VatClassCell(const std::string& vat_class) {
  return std::string(VatClassLetter(vat_class)) + " " + VatClassLabel(vat_class);
}

// What was supplied, line by line, then `tail_rows` (complete rows across
// the eight columns: totals, settlement).
std::string LinesTable(const std::vector<TDocumentLineRecord>& lines,
                       const std::string& tail_rows) {
  std::string rows;
  for (const TDocumentLineRecord& l : lines) {
    // A discount that IsPresentAmount rejects shows as a dash; a present one shows two decimals
    // and a percent sign.
    const std::string discount =
        IsPresentAmount(l.discount_pct) ? render_text::FixedDecimal(l.discount_pct, 2) + "%" : "—";
    rows += Row(Td(std::to_string(l.line_no)) + Td(Bold(Esc(l.description))) +
                NumTd(Esc(FormatQuantity(l.quantity))) + Td(Esc(l.unit)) +
                NumTd(MoneyText(l.unit_price_kes)) + Td(Esc(VatClassCell(l.vat_class))) +
                NumTd(discount) + NumTd(Bold(MoneyText(l.amount_kes))));
  }
  // The header names eight columns and each row above fills eight cells. tail_rows must keep that
  // count, as LinesTotalRow does with its seven-column span plus the amount.
  return Table({{"#"},
                {"Description"},
                {"Qty", true},
                {"Unit"},
                {"Unit Price", true},
                {"VAT"},
                {"Disc.", true},
                {"Amount KES", true}},
               rows + tail_rows);
}

// A total row of a lines table: the label across the first seven columns.
std::string LinesTotalRow(const std::string& label_html, const std::string& amount_html) {
  // The label cell spans the first seven columns, so the amount falls in the eighth, under Amount
  // KES.
  return Row("<td colspan=\"7\" style=\"text-align:right\">" + label_html + "</td>" +
             NumTd(amount_html));
}

// The VAT of each class, as KRA's return asks for it.
std::string VatSummaryTable(const TLinedVatSplit& split, bool inclusive) {
  std::string rows;
  // One row per class, with gross as net plus VAT, then a bold total row taken from the split's
  // own sums rather than added up here.
  for (const TVatClassSplit& c : split.classes)
    rows += Row(Td(Esc(VatClassCell(c.vat_class))) + NumTd(MoneyText(c.net)) +
                NumTd(MoneyText(c.vat)) + NumTd(MoneyText(c.net + c.vat)));
  rows += Row(Td(Bold("TOTAL")) + NumTd(Bold(MoneyText(split.net))) +
              NumTd(Bold(MoneyText(split.vat))) + NumTd(Bold(MoneyText(split.total))));
  return Div(std::string("VAT SUMMARY BY CLASS — prices ") +
                 (inclusive ? "include VAT" : "exclude VAT"),
             kWordsCaptionStyle) +
         Table({{"VAT Class"}, {"Taxable Value", true}, {"VAT KES", true}, {"Gross KES", true}},
               rows);
}

}  // namespace

// Lays out a tax invoice. It has a header with dates and journal number and a buyer grid. Then
// comes either one summary row or the lines table with its totals and a VAT summary, then the
// amount in words, signatures, and a footer stamped with the status.
std::string TReceiptFormatter::BuildInvoiceHtml(const TInvoiceRecord& inv,
                                                const TAccountingSettings& s) {
  // The invoice takes a crest size of 56 and puts the tagline above the seller line; receipts and
  // vouchers use 54 and no tagline.
  HeaderParts h = BaseHeader(s, 56, "OFFICIAL TAX INVOICE", inv.invoice_no);
  h.company_subs_html = {Esc(s.tagline), SellerLine(s)};
  h.doc_subs_html = {
      "Date: " + ShownDate(s, inv.invoice_date) + kBullet + "Due: " + ShownDate(s, inv.due_date),
      "GL Entry: " + Bold(Esc(inv.journal_no))};

  // A blank or all-whitespace PIN prints as "Not Provided".
  const std::string pin =
      Trim(inv.customer_kra_pin).empty() ? "Not Provided" : Esc(inv.customer_kra_pin);
  std::string terms = Esc(inv.tender_mode) + " ";
  if (!inv.payment_ref.empty()) terms += "(" + Esc(inv.payment_ref) + ")";
  const std::string grid = Grid({
      GridCell(Esc(s.client_label) + ":", Esc(inv.customer_name)),
      GridCell("Buyer KRA PIN:", pin),
      GridCell("Settlement Terms:", terms),
      GridCell("Invoice Status:", Bold(Esc(inv.status))),
  });

  std::string table;
  // An invoice without lines prints one summary row of five columns. The two rows after it merge
  // the first four cells, so paid and balance line up under the gross total.
  if (inv.lines.empty()) {
    const char* merged = "<td colspan=\"4\" style=\"text-align:right\">";
    std::string rows = Row(Td(Bold(Esc(inv.item_summary))) + Td(Esc(inv.tax_mode)) +
                           NumTd(MoneyText(inv.subtotal_kes)) + NumTd(MoneyText(inv.vat_kes)) +
                           NumTd(Bold(MoneyText(inv.total_kes))));
    rows +=
        Row(merged + std::string("Amount Settled to Date:</td>") + NumTd(MoneyText(inv.paid_kes)));
    rows += Row(merged + Bold("Balance Due (Accounts Receivable 1100):") + "</td>" +
                NumTd(Bold(MoneyText(inv.balance_kes))));
    table = Table({{"Particulars / Supply Description"},
                   {"Tax Schedule"},
                   {"Net Subtotal", true},
                   {"KRA Output VAT", true},
                   {"Gross Total KES", true}},
                  rows);
  } else {
    // Only the tax mode "VAT_16_INCL" counts as inclusive. Any other mode splits the lines as
    // prices before VAT, at the standard rate from the settings.
    const bool inclusive = inv.tax_mode == "VAT_16_INCL";
    const std::string tail =
        LinesTotalRow("Net Subtotal:", MoneyText(inv.subtotal_kes)) +
        LinesTotalRow("KRA Output VAT:", MoneyText(inv.vat_kes)) +
        LinesTotalRow(Bold("Gross Total KES:"), Bold(MoneyText(inv.total_kes))) +
        LinesTotalRow("Amount Settled to Date:", MoneyText(inv.paid_kes)) +
        LinesTotalRow(Bold("Balance Due (Accounts Receivable 1100):"),
                      Bold(MoneyText(inv.balance_kes)));
    table =
        LinesTable(inv.lines, tail) +
        VatSummaryTable(SplitLinesByVatClass(inv.lines, inclusive, StandardVatRate(s)), inclusive);
  }

  // The words and the large figure both show the gross total, not the balance due.
  const std::string totals =
      TotalsBand(Div("AMOUNT IN WORDS", kWordsCaptionStyle) +
                     Div(Bold(Esc(TAccountingDB::AmountInWords(inv.total_kes)))) +
                     Sub(Esc(s.paybill_bank_info)),
                 Div("INVOICE TOTAL", kTotalCaptionStyle) + LargeAmount(inv.total_kes));

  // The footer stamps the invoice date with the invoice's status as its word.
  const std::string body =
      Header(h) + grid + table + totals +
      Signatures(s.sign1_title, s.sign2_title, "Client Acceptance") +
      DocumentFooter(s, inv.invoice_no, &s.receipt_footer, inv.invoice_date, inv.status);
  return Page(ResolveBrandColor(s), body);
}

// Lays out a receipt for money set against one invoice. It shows the gross settled, the
// withholding tax and the net actually received, with the balance before and after.
std::string TReceiptFormatter::BuildReceiptHtml(const TCustomerReceiptRecord& r,
                                                const TAccountingSettings& s) {
  HeaderParts h = BaseHeader(s, 54, "OFFICIAL RECEIPT", r.receipt_no);
  h.company_subs_html = {SellerLine(s)};
  h.doc_subs_html = {DatedLine(s, r.receipt_date, r.created_at) + kBullet +
                     "GL: " + Esc(r.journal_no)};

  const std::string grid = Grid({
      GridCell("Received From:", Esc(r.customer_name)),
      GridCell("Applied To Invoice:", Bold(Esc(r.invoice_no))),
      GridCell("Payment Channel:", Esc(r.payment_mode)),
      GridCell("Transaction Ref:", "<code>" + Esc(r.ref_code) + "</code>"),
  });

  // Notes, when present, follow the invoice number in brackets.
  std::string particulars = "Settlement against " + Esc(r.invoice_no) + " ";
  if (!r.notes.empty()) particulars += "(" + Esc(r.notes) + ")";
  // The customer settled the gross; what it withheld is a certificate (1150),
  // the rest reached the till or the bank.
  const Money net = Money::FromKes(r.amount_kes) - Money::FromKes(r.wht_kes);
  // Net is figured through Money rather than doubles; e.g. amount 10000 with 200 withheld shows
  // 9800 received.
  const std::string table =
      Table({{"Settlement Particulars"},
             {"Invoice Balance Before", true},
             {"Gross Settled KES", true},
             {"WHT Withheld KES", true},
             {"Net Received KES", true},
             {"Balance Remaining", true}},
            Row(Td(particulars) + NumTd(MoneyText(r.balance_before_kes)) +
                NumTd(Bold(MoneyText(r.amount_kes))) + NumTd(MoneyText(r.wht_kes)) +
                NumTd(Bold(MoneyText(net))) + NumTd(Bold(MoneyText(r.balance_after_kes)))));

  // The words and the large figure show the net received, not the gross settled. The ledger note
  // names 1150 only when some tax was withheld.
  const std::string totals =
      TotalsBand(Div(Bold(Esc(TAccountingDB::AmountInWords(net.Kes())))) +
                     Sub("Credited to 1100 Accounts Receivable; Debited to Cash/Bank Ledger" +
                         std::string(r.wht_kes > 0 ? " and 1150 WHT Receivable." : ".")),
                 LargeAmount(net.Kes()));

  // The footer stamp uses the document day, or the recording date when there is none, with the
  // word RECEIVED.
  const std::string body = Header(h) + grid + table + totals +
                           Signatures(s.sign1_title, s.sign2_title, "Customer / Payer") +
                           DocumentFooter(s, r.receipt_no, nullptr,
                                          DocumentDay(r.receipt_date, r.created_at), "RECEIVED");
  return Page(ResolveBrandColor(s), body);
}

// Lays out a payment voucher for one expense. It shows the payee, the expense account with its
// category, net, input VAT and total disbursed, and three sign-off titles.
std::string TReceiptFormatter::BuildVoucherHtml(const TExpenseVoucherRecord& v,
                                                const TAccountingSettings& s) {
  HeaderParts h = BaseHeader(s, 54, "PAYMENT VOUCHER", v.voucher_no);
  h.company_subs_html = {SellerLine(s)};
  h.doc_subs_html = {DatedLine(s, v.voucher_date, v.created_at) + kBullet +
                     "GL: " + Esc(v.journal_no)};

  std::string payee = Esc(v.payee_name);
  // The PIN bracket appears whenever the PIN is not empty.
  if (!v.payee_kra_pin.empty()) payee += " (PIN: " + Esc(v.payee_kra_pin) + ")";
  const std::string grid = Grid({
      GridCell("Payee / Supplier:", payee),
      GridCell("Expense Account:",
               Esc(v.expense_account_code) + " (" + Esc(v.expense_category) + ")"),
      GridCell("Disbursement Mode:", Esc(v.payment_mode)),
      GridCell("Payment Ref:", "<code>" + Esc(v.ref_code) + "</code>"),
  });

  const std::string table =
      Table({{"Voucher Particulars"},
             {"VAT Mode"},
             {"Net Expense KES", true},
             {"Input VAT (2100)", true},
             {"Total Disbursed", true}},
            Row(Td(Bold(Esc(v.item_summary))) + Td(Esc(v.vat_mode)) +
                NumTd(MoneyText(v.net_expense_kes)) + NumTd(MoneyText(v.input_vat_kes)) +
                NumTd(Bold(MoneyText(v.total_kes)))));

  const std::string totals =
      TotalsBand(Div(Bold(Esc(TAccountingDB::AmountInWords(v.total_kes)))) +
                     Sub("Approved under internal finance control &amp; posted to General Ledger."),
                 LargeAmount(v.total_kes));

  // Each signature title is prefixed with its step: prepared, checked, approved.
  const std::string body = Header(h) + grid + table + totals +
                           Signatures("Prepared: " + s.sign1_title, "Checked: " + s.sign2_title,
                                      "Approved: " + s.sign3_title) +
                           DocumentFooter(s, v.voucher_no, nullptr,
                                          DocumentDay(v.voucher_date, v.created_at), "APPROVED");
  return Page(ResolveBrandColor(s), body);
}

// Lays out a quotation or proforma with its validity date and status. Its VAT rate comes from the
// quote itself and is stored as a percentage.
std::string TReceiptFormatter::BuildQuotationHtml(const TQuotationRecord& q,
                                                  const TAccountingSettings& s) {
  HeaderParts h = BaseHeader(s, 56, "OFFICIAL QUOTATION / PROFORMA", q.quote_no);
  h.company_subs_html = {Esc(s.tagline), SellerLine(s)};
  h.doc_subs_html = {"Date: " + ShownDate(s, q.quote_date) + kBullet +
                         "Valid Until: " + ShownDate(s, q.valid_until),
                     "Status: " + Bold(Esc(q.status))};

  const std::string pin = Trim(q.customer_pin).empty() ? "Not Provided" : Esc(q.customer_pin);
  const std::string grid = Grid({
      GridCell("Prepared For (" + Esc(s.client_label) + "):", Esc(q.customer_name)),
      GridCell("Client KRA PIN:", pin),
  });

  std::string table;
  if (q.lines.empty()) {
    table = Table(
        {{"Proposed Supply / Service Scope"},
         {"VAT Rate"},
         {"Net Subtotal", true},
         {"VAT Amount", true},
         {"Total Quoted KES", true}},
        Row(Td(Bold(Esc(q.description))) + Td(render_text::FixedDecimal(q.vat_rate, 1) + "%") +
            NumTd(MoneyText(q.subtotal_kes)) + NumTd(MoneyText(q.vat_kes)) +
            NumTd(Bold(MoneyText(q.total_kes)))));
  } else {
    const std::string tail = LinesTotalRow("Net Subtotal:", MoneyText(q.subtotal_kes)) +
                             LinesTotalRow("VAT Amount:", MoneyText(q.vat_kes)) +
                             LinesTotalRow(Bold("Total Quoted KES:"), Bold(MoneyText(q.total_kes)));
    // Quoted lines are always split as prices before VAT, at the quote's percentage over 100, e.g.
    // 16 becomes 0.16.
    table = LinesTable(q.lines, tail) +
            VatSummaryTable(SplitLinesByVatClass(q.lines, false, q.vat_rate / 100), false);
  }

  const std::string totals = TotalsBand(
      Div("QUOTED TOTAL IN WORDS", kWordsCaptionStyle) +
          Div(Esc(TAccountingDB::AmountInWords(q.total_kes))) + Sub(Esc(s.paybill_bank_info)),
      Div("PROFORMA TOTAL", kTotalCaptionStyle) + LargeAmount(q.total_kes));

  // The footer's stamp word is the quote's status in capitals.
  const std::string body =
      Header(h) + grid + table + totals +
      Signatures(s.sign1_title, s.sign2_title, "Client Acceptance & LPO") +
      DocumentFooter(s, q.quote_no, &s.receipt_footer, q.quote_date, UpperAscii(q.status));
  return Page(ResolveBrandColor(s), body);
}

// Lays out a credit note against one invoice: a row with the reason, net return, reversed VAT and
// total. When the note has lines, the lines table and a VAT summary follow.
std::string TReceiptFormatter::BuildCreditNoteHtml(const TCreditNoteRecord& cn,
                                                   const TAccountingSettings& s) {
  HeaderParts h = BaseHeader(s, 54, "OFFICIAL CREDIT NOTE", cn.cn_no);
  h.company_subs_html = {SellerLine(s)};
  // Without a journal number the GL field shows "POSTED".
  const std::string gl = cn.journal_no.empty() ? "POSTED" : Esc(cn.journal_no);
  h.doc_subs_html = {"Date: " + ShownDate(s, cn.cn_date) + kBullet + "GL: " + Bold(gl)};

  const std::string grid = Grid({
      GridCell("Credited Customer:", Esc(cn.customer_name)),
      GridCell("Applied To Tax Invoice:", Bold(Esc(cn.invoice_no))),
  });

  std::string table =
      Table({{"Credit Note / Sales Return Reason"},
             {"Net Sales Return (Dr 4010)", true},
             {"VAT Reversed (Dr 2100)", true},
             {"Total Credited (Cr 1100)", true}},
            Row(Td(Bold(Esc(cn.reason))) + NumTd(MoneyText(cn.amount_kes)) +
                NumTd(MoneyText(cn.vat_kes)) + NumTd(Bold(MoneyText(cn.total_kes)))));
  if (!cn.lines.empty()) {
    // The note was priced as its invoice was: with prices before VAT its
    // lines add up to the net credited, with prices including VAT to the total.
    Money lines_sum;
    for (const TDocumentLineRecord& l : cn.lines) lines_sum += Money::FromKes(l.amount_kes);
    // E.g. lines that add up to 1160 against a net of 1000 mark the note inclusive; lines that add
    // up to exactly 1000 mark it exclusive.
    const bool inclusive = lines_sum != Money::FromKes(cn.amount_kes);
    // The lines come after the summary row, so the credited total shows in both.
    table +=
        LinesTable(cn.lines,
                   LinesTotalRow(Bold("Total Credited KES:"), Bold(MoneyText(cn.total_kes)))) +
        VatSummaryTable(SplitLinesByVatClass(cn.lines, inclusive, StandardVatRate(s)), inclusive);
  }

  const std::string totals =
      TotalsBand(Div(Bold(Esc(TAccountingDB::AmountInWords(cn.total_kes)))) +
                     Sub("Posted as balanced double-entry reversal reducing Accounts Receivable "
                         "on " +
                         Esc(cn.invoice_no) + "."),
                 LargeAmount(cn.total_kes));

  const std::string body = Header(h) + grid + table + totals +
                           Signatures(s.sign1_title, s.sign2_title, "Customer Acknowledgement") +
                           DocumentFooter(s, cn.cn_no, nullptr, cn.cn_date, "CREDITED");
  return Page(ResolveBrandColor(s), body);
}

// Lays out a journal voucher from the entry and the ledger lines read from store for its id: one
// row per line with debit and credit, then the entry's totals.
std::string TReceiptFormatter::BuildJournalHtml(TAccountingDB& store, const TAccountingSettings& s,
                                                const TJournalEntryRecord& entry) {
  auto amount_cell = [](double amount) {
    // An amount that IsNonZeroLine rejects shows as a dash, so the empty side of a line prints as
    // "—" and not 0.00.
    return NumTd(IsNonZeroLine(amount) ? MoneyText(amount) : std::string("—"));
  };
  std::string rows;
  for (const TLedgerLineRecord& line : store.ListJournalLines(entry.id)) {
    rows +=
        Row(Td(Bold(Esc(line.account_code)) + " &mdash; " + Esc(line.account_name)) +
            Td(Esc(line.line_memo)) + amount_cell(line.debit_kes) + amount_cell(line.credit_kes));
  }
  // The totals row shows the entry's stored totals, not sums of the rows above, under a label
  // spanning the account and memo columns.
  rows += Row("<td colspan=\"2\">" + Bold("BALANCED DOUBLE-ENTRY TOTALS") + "</td>" +
              NumTd(Bold(MoneyText(entry.total_debit_kes))) +
              NumTd(Bold(MoneyText(entry.total_credit_kes))));

  HeaderParts h = BaseHeader(s, 54, "JOURNAL VOUCHER", entry.entry_no);
  h.company_subs_html = {SellerLine(s)};
  h.doc_subs_html = {"Entry Date: " + ShownDate(s, entry.entry_date) + kBullet +
                     "Source: " + Esc(entry.source_doc)};

  const std::string grid = Grid({GridCell("Audit Narration:", Esc(entry.narration), true)});
  const std::string table =
      Table({{"GL Account"}, {"Line Memo"}, {"Debit (KES)", true}, {"Credit (KES)", true}}, rows);

  // There is no totals band here: the body runs from the grid and table straight to three
  // signatures and a footer stamped BALANCED.
  const std::string body = Header(h) + grid + table +
                           Signatures(s.sign1_title, s.sign2_title, s.sign3_title) +
                           DocumentFooter(s, entry.entry_no, nullptr, entry.entry_date, "BALANCED");
  return Page(ResolveBrandColor(s), body);
}

}  // namespace orvanta
