// Credit notes: a reduction of what a customer owes on one invoice, reversing
// revenue and the matching share of output VAT. The credit limit shield
// refuses more than the invoice's open balance.
#include <cmath>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

namespace {

// Net, VAT and total of a credit note from the three ways the amounts can be
// given. q is the credited invoice's VAT ratio. False when nothing was given.
bool SplitCreditAmounts(double amount, double vat, double total, double q, double balance,
                        docs::VatSplit& out) {
  // An amount with a non-zero VAT figure is taken as net plus exactly that VAT; the invoice ratio
  // q and any total given are not used.
  if (IsPresentAmount(amount) && IsNonZeroVat(vat)) {  // net with explicit VAT
    out.net = Money::FromKes(amount);
    out.vat = Money::FromKes(vat);
    out.total = out.net + out.vat;
    return true;
  }
  // No amount but a total: the total is gross and q splits it, unless the invoice has no VAT (q at
  // most 0.0001), in which case all of it is net.
  if (!IsPresentAmount(amount) && IsPresentAmount(total)) {  // gross only
    if (q > 0.0001) {
      out = docs::SplitFromGross(total, q);
    } else {
      out.net = out.total = Money::FromKes(total);
      out.vat = Money();
    }
    return true;
  }
  // Neither amount nor total present: a VAT figure alone is not enough, and the caller reports a
  // zero credit.
  if (!IsPresentAmount(amount)) return false;
  // A single amount on an invoice with VAT: taken as net when net plus VAT
  // still fits the balance, otherwise as gross when that fits.
  const Money open = Money::FromKes(balance);
  // Example with q = 0.16 and 1,100 open: 1,000 as net would make 1,160, over the balance, while
  // 1,000 itself fits, so it is split as gross into about 862.07 net and 137.93 VAT. With 1,160
  // open the same 1,000 stays net.
  if (q > 0.0001 && Money::FromKes((1 + q) * amount) > open && Money::FromKes(amount) <= open) {
    out = docs::SplitFromGross(amount, q);
    return true;
  }
  // Also reached when neither reading fits the balance; the total then exceeds it and the credit
  // limit shield in CreateCreditNote refuses it.
  out = docs::SplitFromNet(amount, q);  // with q = 0: net = total, no VAT
  return true;
}

// The credit note's lines from the invoice lines chosen: each at most the
// quantity not yet credited, at the invoice line's price, discount and class.
// The last of a line takes what is left of its amount, so a line credited in
// parts never gives back more than it charged.
bool CreditedLines(TAccountingDB& db, const TInvoiceRecord& invoice,
                   const std::vector<TCreditLineInit>& chosen,
                   std::vector<TDocumentLineRecord>& out, std::string& error) {
  using DB = TAccountingDB;
  const std::vector<TDocumentLineRecord> invoice_lines =
      docs::LoadLines(db, docs::kLinesOfInvoice, invoice.id);
  // Only invoices with stored lines can be credited line by line; an invoice without lines is
  // credited by amount, which CreateCreditNote does when no lines are chosen.
  if (invoice_lines.empty()) {
    error = "Invoice " + invoice.invoice_no +
            " has no lines to credit: credit an amount of it instead.";
    return false;
  }
  // Each chosen line must be a distinct invoice line, so more choices than invoice lines must
  // repeat one; refused before any query runs.
  if (chosen.size() > invoice_lines.size()) {
    error = "A credit note lists each line of " + invoice.invoice_no + " at most once.";
    return false;
  }
  out.clear();
  for (size_t i = 0; i < chosen.size(); ++i) {
    const std::string label = "Credit line " + std::to_string(i + 1) + ": ";
    const TDocumentLineRecord* line = nullptr;
    for (const TDocumentLineRecord& l : invoice_lines)
      if (l.id == chosen[i].invoice_line_id) line = &l;
    if (line == nullptr) {
      error = label + "that is not a line of " + invoice.invoice_no + ".";
      return false;
    }
    // Checked against the lines already built for this note, because the query below only counts
    // lines of stored credit notes.
    for (const TDocumentLineRecord& done : out)
      if (done.credited_line_id == line->id) {
        error = label + "line " + std::to_string(line->line_no) + " of " + invoice.invoice_no +
                " is listed twice.";
        return false;
      }
    // Rounded to thousandths like invoice quantities; NaN or a value rounding to 0, such as
    // 0.0004, is refused.
    const double quantity = std::round(chosen[i].quantity * 1000) / 1000;
    if (!std::isfinite(quantity) || quantity <= 0) {
      error = label + "the quantity must be greater than 0.";
      return false;
    }
    // Sums over every stored credit note line pointing at this invoice line, giving 0 and 0 when
    // there is none.
    Query q = StoreInternal::Prepare(
        db,
        "SELECT COALESCE(SUM(quantity), 0) AS q, COALESCE(SUM(amount_kes), 0) AS a FROM "
        "document_lines WHERE doc_type = :dt AND credited_line_id = :id;");
    q.Bind(":dt", docs::kLinesOfCreditNote).Bind(":id", line->id).Open();
    const double left = std::round((line->quantity - q.Real("q")) * 1000) / 1000;
    const double amount_left = DB::RoundMoney(line->amount_kes - q.Real("a"));
    // The margin is half a thousandth, so asking for exactly what is left is not refused over
    // floating-point noise.
    if (quantity > left + 0.0005) {
      error = label + "only " + FormatQuantity(left) + " of \"" + line->description +
              "\" is left to credit on " + invoice.invoice_no + ".";
      return false;
    }
    // The copy keeps the invoice line's description, unit, price, discount, VAT class, VAT rate
    // and item; only id, numbering, quantity and the link are reset.
    TDocumentLineRecord credit = *line;
    credit.id = 0;
    credit.line_no = static_cast<int>(i) + 1;
    credit.quantity = quantity;
    credit.credited_line_id = line->id;
    credit.credited_quantity = 0;
    // Example: 3 at 10.00 with 33.33 % discount charged 20.00. If one unit prices at 6.67,
    // crediting 1, 1 and the last 1 gives 6.67, 6.67 and 20.00 - 13.34 = 6.66, never 20.01 in all.
    credit.amount_kes =
        quantity >= left - 0.0005
            ? amount_left
            : DB::RoundMoney(quantity * line->unit_price_kes * (100 - line->discount_pct) / 100);
    out.push_back(std::move(credit));
  }
  return true;
}

}  // namespace

// A non-empty lines list chooses the lined path, and amount, vat and total are then not used. On
// success the journal entry, the invoice's new balance and status, the credit note row and any
// lines are written before the note is read back into record.
bool TAccountingDB::CreateCreditNote(int invoice_id, const std::string& invoice_no,
                                     const std::string& cn_date, const std::string& reason_given,
                                     double amount, double vat, double total,
                                     TCreditNoteRecord& record, std::string& error,
                                     const std::vector<TCreditLineInit>& lines) {
  record = TCreditNoteRecord{};
  error.clear();
  const bool lined = !lines.empty();
  // Only the amount path is capped here, before the lock; lined amounts come from the invoice's
  // own lines.
  if (!lined && !CheckAmountCap({amount, vat, total}, error)) return false;
  // The whole operation, its reads included, holds the book's write lock:
  // a second program on the same book waits its turn instead of failing.
  WriteScope scope = BeginWrite();
  const std::string reason = Trim(reason_given);
  if (reason.empty()) {
    error = "Please specify the Credit Note reason (e.g. Returned goods or billing adjustment).";
    return false;
  }
  TInvoiceRecord invoice;
  bool found = false;
  // A positive id wins; the invoice number is looked up only when no id is given.
  if (invoice_id >= 1) {
    found = docs::FindInvoiceById(*this, invoice_id, invoice);
  } else {
    if (Trim(invoice_no).empty()) {
      error = "Please select an open Tax Invoice to credit.";
      return false;
    }
    found = LoadInvoiceByNo(invoice_no, invoice);
  }
  if (!found) {
    error = "Selected Tax Invoice was not found.";
    return false;
  }
  const double balance = invoice.balance_kes;
  if (!IsOpenBalance(balance)) {
    error = "Invoice " + invoice.invoice_no + " already has KES 0.00 open balance.";
    return false;
  }

  // VAT over net of the invoice, e.g. 160 over 1,000 gives 0.16; 0 when either is missing or zero,
  // so an amount credit then carries no VAT.
  const double q = !IsPresentAmount(invoice.subtotal_kes) || !IsNonZeroVat(invoice.vat_kes)
                       ? 0
                       : invoice.vat_kes / invoice.subtotal_kes;
  docs::VatSplit split;
  docs::LinedSplit by_class;
  std::vector<TDocumentLineRecord> credited;
  if (lined) {
    TAccountingSettings settings;
    LoadSettings(settings);
    if (!CreditedLines(*this, invoice, lines, credited, error)) return false;
    // Whether line amounts include VAT follows the invoice's tax mode.
    by_class = docs::SplitByClass(credited, invoice.tax_mode == "VAT_16_INCL",
                                  docs::StandardVatRate(settings));
    split.net = by_class.net;
    split.vat = by_class.vat;
    split.total = by_class.total;
    if (!split.total.IsPositive()) {
      error = "Credit Note amount must be greater than KES 0.00.";
      return false;
    }
  } else if (!SplitCreditAmounts(amount, vat, total, q, balance, split)) {
    error = "Credit Note amount must be greater than KES 0.00.";
    return false;
  }
  // Holds on both paths: with 500 open, a note totalling 580 is refused before anything is
  // written.
  if (split.total > Money::FromKes(balance)) {
    error = "CREDIT LIMIT SHIELD: Credit Note total (" + FormatKES(split.total) +
            ") exceeds the open receivable balance on " + invoice.invoice_no + " (" +
            FormatKES(balance) + ").";
    return false;
  }

  std::string date;
  if (!docs::ResolveDate(*this, cn_date, "Credit note date", date, error)) return false;
  const std::string cn_no = NextDocumentNumber("CN", "credit_notes", "cn_no");
  std::vector<TJournalLineInit> postings;
  // Lined notes post per class through AppendClassPostings in reverse; amount notes post net to
  // revenue and, only when positive, VAT to the VAT control account.
  if (lined) {
    docs::AppendClassPostings(cn_no, by_class, true, invoice.customer_name, postings);
  } else {
    postings.push_back({kAccountRevenue, split.net.Kes(), 0,
                        cn_no + " Sales Return" + docs::kDash + invoice.customer_name});
    if (split.vat.IsPositive())
      postings.push_back({kAccountVatControl, split.vat.Kes(), 0, cn_no + " Output VAT Reversal"});
  }
  // On the amount path net plus VAT always equals the total, so this line balances the entry.
  postings.push_back(
      {kAccountReceivable, 0, split.total.Kes(), cn_no + " Credits " + invoice.invoice_no});
  const std::string narration = "Credit Note " + cn_no + " against " + invoice.invoice_no + " (" +
                                invoice.customer_name + docs::kDash + reason + ")";

  std::string journal_no;
  // Posted before the invoice is touched, so a refused posting leaves its balance, status and
  // credit notes unchanged.
  if (!PostJournalEntry(date, cn_no, narration, postings, journal_no, error)) return false;
  // Example: 660 open with 500 paid earlier, a 660 credit leaves 0 and the invoice becomes PAID;
  // with nothing paid it becomes CREDITED; anything still open keeps it PARTIAL.
  Money new_balance = Money::FromKes(balance) - split.total;
  const char* status = "PARTIAL";
  if (!new_balance.IsPositive()) {
    new_balance = Money();
    status = IsPresentAmount(invoice.paid_kes) ? "PAID" : "CREDITED";
  }
  Prepare("UPDATE invoices SET balance_kes = :bal, status = :st WHERE id = :id;")
      .Bind(":bal", new_balance)
      .Bind(":st", status)
      .Bind(":id", invoice.id)
      .Exec();
  Prepare(
      "INSERT INTO credit_notes ( cn_no, cn_date, invoice_id, invoice_no, customer_name, reason, "
      "amount_kes, vat_kes, total_kes) VALUES ( :cno, :cdt, :iid, :ino, :cnm, :rsn, :amt, :vat, "
      ":tot);")
      .Bind(":cno", cn_no)
      .Bind(":cdt", date)
      .Bind(":iid", invoice.id)
      .Bind(":ino", invoice.invoice_no)
      .Bind(":cnm", invoice.customer_name)
      .Bind(":rsn", reason)
      .Bind(":amt", split.net)
      .Bind(":vat", split.vat)
      .Bind(":tot", split.total)
      .Exec();
  // Must stay directly after the credit_notes insert, whose new row id it gives the lines as
  // doc_id.
  if (lined)
    docs::InsertLines(*this, docs::kLinesOfCreditNote, StoreInternal::LastInsertRowId(*this),
                      credited);
  scope.Commit();
  // Read back by number, so the caller's record holds the lines and journal number as stored.
  return LoadCreditNote(0, cn_no, record);
}

// By id when positive, otherwise by number ignoring case and surrounding blanks; record is reset
// first and stays empty on every false.
bool TAccountingDB::LoadCreditNote(int id, const std::string& cn_no, TCreditNoteRecord& record) {
  record = TCreditNoteRecord{};
  {
    Query q = id >= 1
                  ? Prepare("SELECT * FROM credit_notes WHERE id = :id LIMIT 1;")
                  : Prepare("SELECT * FROM credit_notes WHERE UPPER(cn_no) = UPPER(:cno) LIMIT 1;");
    if (id >= 1) {
      q.Bind(":id", id);
    } else {
      const std::string trimmed = Trim(cn_no);
      if (trimmed.empty()) return false;
      q.Bind(":cno", trimmed);
    }
    q.Open();
    if (q.Eof()) return false;
    docs::ReadCreditNoteRow(q, record);
  }
  record.lines = docs::LoadLines(*this, docs::kLinesOfCreditNote, record.id);
  // The newest journal entry whose source document is the note number; journal_no stays empty when
  // none exists.
  Query j = Prepare(
      "SELECT entry_no FROM journal_entries WHERE source_doc = :sd ORDER BY id DESC LIMIT 1;");
  j.Bind(":sd", record.cn_no).Open();
  if (!j.Eof()) record.journal_no = j.Text("entry_no");
  return true;
}

}  // namespace orvanta
