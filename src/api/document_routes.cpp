// The document routes: create and view tax invoices, receipts, quotations
// (and their conversion), credit notes, payment vouchers and manual journals.
//
// Every creating route runs one sequence (CreateDocument): parse the body
// (no object: 400), read the fields, call the store, answer a refusal with
// 400 and the store's message, else load the settings and answer the
// document's members, rendered. Every viewing route looks the document up,
// answers 404 with its own message when it is not there, and otherwise the
// same members. Each route below reads as its field table.
#include <httplib.h>

#include <functional>

#include "api/request_fields.h"
#include "api/routes.h"
#include "api/state_snapshot.h"
#include "base/text_util.h"
#include "render/receipt_formatter.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

using Fmt = TReceiptFormatter;

template <typename Record>
using AnswerMembers = void (*)(Json&, TAccountingDB&, const Record&, const TAccountingSettings&);

template <typename Record>
ApiAnswer Rendered(TAccountingDB& store, const Record& record, AnswerMembers<Record> members) {
  TAccountingSettings settings;
  store.LoadSettings(settings);
  Json out = OkObject();
  members(out, store, record, settings);
  return OkAnswer(out);
}

template <typename Record>
ApiAnswer CreateDocument(
    const RouteContext& ctx,
    const std::function<bool(const RequestFields&, Record&, std::string&)>& create,
    AnswerMembers<Record> members) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  if (const auto too_long = body->TooLongText()) return ErrorAnswer(400, *too_long);
  Record record;
  std::string error;
  if (!create(*body, record, error)) return ErrorAnswer(400, error);
  return Rendered(ctx.store, record, members);
}

template <typename Record>
ApiAnswer ViewDocument(const RouteContext& ctx, bool found, const Record& record,
                       const char* not_found, AnswerMembers<Record> members) {
  if (!found) return ErrorAnswer(404, not_found);
  return Rendered(ctx.store, record, members);
}

std::string Param(const RouteContext& ctx, const char* name) {
  return ctx.request.get_param_value(name);
}

// A decimal query parameter, 0 when missing or not a number.
int IntParam(const RouteContext& ctx, const char* name) {
  const std::string text = Param(ctx, name);
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
  } catch (const std::exception&) {
    return 0;
  }
}

// ---- document lines

// The longest line description taken, in characters.
constexpr size_t kMaxLineDescription = 500;

// The elements of the `lines` member; none when it is absent, not an array
// or empty (the document is then one summary and one amount, as ever). An
// element that is no object reads as a line with nothing filled in, which
// the store refuses by its number.
std::vector<RequestFields> LineMembers(const RequestFields& f) {
  std::vector<RequestFields> out;
  const auto found = f.object().find("lines");
  if (found == f.object().end() || !found->is_array()) return out;
  for (const Json& element : *found)
    out.emplace_back(element.is_object() ? element : Json::object());
  return out;
}

// A line's figure: its default when the member is absent, a refusal naming
// the line when it is there but no JSON number (text, null, true...).
// Elsewhere a member of the wrong type reads as absent; on a line that would
// bill a price typed "1,2OO" (a letter O) at nothing.
bool LineFigure(const RequestFields& line, const std::string& label, const char* member,
                const char* what, double fallback, double& value, std::string& error) {
  const auto found = line.object().find(member);
  if (found == line.object().end()) {
    value = fallback;
    return true;
  }
  if (!found->is_number()) {
    error = label + "the " + what + " is not a number.";
    return false;
  }
  value = found->get<double>();
  return true;
}

bool ReadLines(const RequestFields& f, std::vector<TDocumentLineInit>& lines, std::string& error) {
  const std::vector<RequestFields> members = LineMembers(f);
  for (size_t i = 0; i < members.size(); ++i) {
    const RequestFields& m = members[i];
    const std::string label = "Line " + std::to_string(i + 1) + ": ";
    TDocumentLineInit line;
    line.description = m.Text("description", "");
    if (CharacterCount(line.description) > kMaxLineDescription) {
      error = label + "the description is too long.";
      return false;
    }
    if (!LineFigure(m, label, "quantity", "quantity", 1, line.quantity, error) ||
        !LineFigure(m, label, "unitPriceKES", "unit price", 0, line.unit_price_kes, error) ||
        !LineFigure(m, label, "discountPct", "discount", 0, line.discount_pct, error))
      return false;
    line.unit = m.Text("unit", "");
    line.vat_class = m.Text("vatClass", "");
    line.item_id = m.Integer("itemId", 0);
    if (CharacterCount(line.unit) > 40 || CharacterCount(line.vat_class) > 40) {
      error = label + "the unit or VAT class is too long.";
      return false;
    }
    lines.push_back(std::move(line));
  }
  return true;
}

// A credit note's chosen lines: the invoice line and the quantity credited
// (none given is 0, which the store refuses in its words).
bool ReadCreditLines(const RequestFields& f, std::vector<TCreditLineInit>& lines,
                     std::string& error) {
  const std::vector<RequestFields> members = LineMembers(f);
  for (size_t i = 0; i < members.size(); ++i) {
    double quantity = 0;
    const std::string label = "Credit line " + std::to_string(i + 1) + ": ";
    if (!LineFigure(members[i], label, "quantity", "quantity", 0, quantity, error)) return false;
    lines.push_back({members[i].Integer("lineId", 0), quantity});
  }
  return true;
}

// ---- answer members of each document

void InvoiceMembers(Json& out, TAccountingDB&, const TInvoiceRecord& r,
                    const TAccountingSettings& s) {
  out["invoiceNo"] = r.invoice_no;
  out["invoiceHTML"] = Fmt::BuildInvoiceHtml(r, s);
  out["thermal80mm"] = Fmt::BuildThermalInvoice(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, true);
}

void ConvertedInvoiceMembers(Json& out, TAccountingDB&, const TInvoiceRecord& r,
                             const TAccountingSettings& s) {
  out["invoiceId"] = r.id;
  out["invoiceNo"] = r.invoice_no;
  out["journalNo"] = r.journal_no;
  out["totalKES"] = r.total_kes;
  out["invoiceHTML"] = Fmt::BuildInvoiceHtml(r, s);
  out["thermal80mm"] = Fmt::BuildThermalInvoice(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, true);
}

void ReceiptMembers(Json& out, TAccountingDB&, const TCustomerReceiptRecord& r,
                    const TAccountingSettings& s) {
  out["receiptNo"] = r.receipt_no;
  out["receiptHTML"] = Fmt::BuildReceiptHtml(r, s);
  out["thermal80mm"] = Fmt::BuildThermalReceipt(r, s);
}

void QuotationMembers(Json& out, TAccountingDB&, const TQuotationRecord& r,
                      const TAccountingSettings& s) {
  out["id"] = r.id;
  out["quoteNo"] = r.quote_no;
  out["subtotalKES"] = r.subtotal_kes;
  out["vatKES"] = r.vat_kes;
  out["totalKES"] = r.total_kes;
  out["status"] = r.status;
  out["quotationHTML"] = Fmt::BuildQuotationHtml(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, false);
}

void QuotationViewMembers(Json& out, TAccountingDB&, const TQuotationRecord& r,
                          const TAccountingSettings& s) {
  out["quoteNo"] = r.quote_no;
  out["quotationHTML"] = Fmt::BuildQuotationHtml(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, false);
}

void CreditNoteMembers(Json& out, TAccountingDB&, const TCreditNoteRecord& r,
                       const TAccountingSettings& s) {
  out["id"] = r.id;
  out["cnNo"] = r.cn_no;
  out["journalNo"] = r.journal_no;
  out["amountKES"] = r.amount_kes;
  out["vatKES"] = r.vat_kes;
  out["totalKES"] = r.total_kes;
  out["creditNoteHTML"] = Fmt::BuildCreditNoteHtml(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, false);
}

void CreditNoteViewMembers(Json& out, TAccountingDB&, const TCreditNoteRecord& r,
                           const TAccountingSettings& s) {
  out["cnNo"] = r.cn_no;
  out["creditNoteHTML"] = Fmt::BuildCreditNoteHtml(r, s);
  if (!r.lines.empty()) out["lines"] = DocumentLinesJson(r.lines, false);
}

void VoucherMembers(Json& out, TAccountingDB&, const TExpenseVoucherRecord& r,
                    const TAccountingSettings& s) {
  out["voucherNo"] = r.voucher_no;
  out["voucherHTML"] = Fmt::BuildVoucherHtml(r, s);
  out["thermal80mm"] = Fmt::BuildThermalVoucher(r, s);
}

void JournalMembers(Json& out, TAccountingDB& store, const TJournalEntryRecord& r,
                    const TAccountingSettings& s) {
  out["entryNo"] = r.entry_no;
  out["journalHTML"] = Fmt::BuildJournalHtml(store, s, r);
}

// The two views that answer GET and POST find their document by id or by
// number; a POST body that is no object looks up nothing (and ends in 404).
struct IdAndNumber {
  int id = 0;
  std::string number;
};

IdAndNumber ViewKey(const RouteContext& ctx, const char* id_member, const char* number_member) {
  IdAndNumber key;
  if (ctx.request.method == "GET") {
    key.id = IntParam(ctx, "id");
    key.number = Param(ctx, number_member);
    if (key.number.empty()) key.number = Param(ctx, "no");
    return key;
  }
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return key;
  key.id = body->Integer({"id", id_member}, 0);
  key.number = body->Text({number_member, "no"}, "");
  return key;
}

}  // namespace

// ---------------------------------------------------------------- creating

ApiAnswer RouteInvoice(const RouteContext& ctx) {
  return CreateDocument<TInvoiceRecord>(
      ctx,
      [&](const RequestFields& f, TInvoiceRecord& r, std::string& e) {
        std::vector<TDocumentLineInit> lines;
        if (!ReadLines(f, lines, e)) return false;
        return ctx.store.CreateInvoice(
            f.Text("customerName", ""), f.Text("customerKraPin", ""), f.Text("customerContact", ""),
            f.Text("invoiceDate", ""), f.Text("dueDate", ""), f.Text("itemSummary", ""),
            f.Text("taxMode", ""), f.Text("tenderMode", "CREDIT_INVOICE"), f.Text("paymentRef", ""),
            f.Number("amountInputKES", 0), r, e, lines);
      },
      InvoiceMembers);
}

ApiAnswer RouteReceipt(const RouteContext& ctx) {
  return CreateDocument<TCustomerReceiptRecord>(
      ctx,
      [&](const RequestFields& f, TCustomerReceiptRecord& r, std::string& e) {
        return ctx.store.RecordCustomerReceipt(
            f.Integer("invoiceId", 0), f.Text("paymentMode", "MPESA"), f.Text("refCode", ""),
            f.Number("amountKES", 0), f.Text("notes", ""), r, e, f.Number("withholdingTaxPct", 0),
            f.FindNumber("whtAmountKES"), f.Text("receiptDate", ""));
      },
      ReceiptMembers);
}

ApiAnswer RouteQuotation(const RouteContext& ctx) {
  return CreateDocument<TQuotationRecord>(
      ctx,
      [&](const RequestFields& f, TQuotationRecord& r, std::string& e) {
        double subtotal = f.Number("subtotalKES", 0);
        if (!IsPresentAmount(subtotal)) subtotal = f.Number({"amountKES", "amountInputKES"}, 0);
        std::vector<TDocumentLineInit> lines;
        if (!ReadLines(f, lines, e)) return false;
        return ctx.store.CreateQuotation(f.Text("quoteDate", ""), f.Text("validUntil", ""),
                                         f.Text("customerName", ""),
                                         f.Text({"customerPin", "customerKraPin"}, ""),
                                         f.Text({"description", "itemSummary"}, ""), subtotal,
                                         f.Number("vatRate", 16), r, e, lines);
      },
      QuotationMembers);
}

ApiAnswer RouteQuotationConvert(const RouteContext& ctx) {
  return CreateDocument<TInvoiceRecord>(
      ctx,
      [&](const RequestFields& f, TInvoiceRecord& r, std::string& e) {
        return ctx.store.ConvertQuotationToInvoice(
            f.Integer({"id", "quoteId"}, 0), f.Text({"quoteNo", "no"}, ""),
            f.Text("tenderMode", "CREDIT_INVOICE"), f.Text("paymentRef", ""), r, e,
            f.Text("invoiceDate", ""));
      },
      ConvertedInvoiceMembers);
}

ApiAnswer RouteCreditNote(const RouteContext& ctx) {
  return CreateDocument<TCreditNoteRecord>(
      ctx,
      [&](const RequestFields& f, TCreditNoteRecord& r, std::string& e) {
        std::vector<TCreditLineInit> lines;
        if (!ReadCreditLines(f, lines, e)) return false;
        return ctx.store.CreateCreditNote(f.Integer("invoiceId", 0), f.Text("invoiceNo", ""),
                                          f.Text("cnDate", ""), f.Text("reason", ""),
                                          f.Number("amountKES", 0), f.Number("vatKES", 0),
                                          f.Number("totalKES", 0), r, e, lines);
      },
      CreditNoteMembers);
}

ApiAnswer RouteExpense(const RouteContext& ctx) {
  return CreateDocument<TExpenseVoucherRecord>(
      ctx,
      [&](const RequestFields& f, TExpenseVoucherRecord& r, std::string& e) {
        // An account chosen but sent as no text is refused rather than read
        // as none, which would book the category's suggestion instead.
        const auto account = f.object().find("expenseAccountCode");
        if (account != f.object().end() && !account->is_string()) {
          e = "The expense account is given by its code as text, such as \"5020\".";
          return false;
        }
        return ctx.store.CreateExpenseVoucher(
            f.Text("payeeName", ""), f.Text("payeeKraPin", ""),
            f.Text("expenseCategory", "Operating & Admin Expenses"), f.Text("itemSummary", ""),
            f.Text("vatMode", "NONE"), f.Text("paymentMode", "MPESA"), f.Text("refCode", ""),
            f.Number("amountInputKES", 0), r, e, f.Text("voucherDate", ""),
            f.Text("expenseAccountCode", ""));
      },
      VoucherMembers);
}

ApiAnswer RouteJournal(const RouteContext& ctx) {
  return CreateDocument<TJournalEntryRecord>(
      ctx,
      [&](const RequestFields& f, TJournalEntryRecord& r, std::string& e) {
        return ctx.store.PostManualJournal(
            f.Text("debitAccountCode", ""), f.Text("creditAccountCode", ""),
            f.Number("amountKES", 0), f.Text("entryDate", ""), f.Text("narration", ""), r, e);
      },
      JournalMembers);
}

// ---------------------------------------------------------------- viewing

ApiAnswer RouteInvoiceView(const RouteContext& ctx) {
  TInvoiceRecord r;
  const bool found = ctx.store.LoadInvoiceByNo(Param(ctx, "no"), r);
  return ViewDocument(ctx, found, r, "Invoice not found.", InvoiceMembers);
}

ApiAnswer RouteReceiptView(const RouteContext& ctx) {
  TCustomerReceiptRecord r;
  const bool found = ctx.store.LoadReceiptByNo(Param(ctx, "no"), r);
  return ViewDocument(ctx, found, r, "Receipt not found.", ReceiptMembers);
}

ApiAnswer RouteQuotationView(const RouteContext& ctx) {
  const IdAndNumber key = ViewKey(ctx, "quoteId", "quoteNo");
  TQuotationRecord r;
  const bool found = ctx.store.LoadQuotation(key.id, key.number, r);
  return ViewDocument(ctx, found, r, "Quotation not found.", QuotationViewMembers);
}

ApiAnswer RouteCreditNoteView(const RouteContext& ctx) {
  const IdAndNumber key = ViewKey(ctx, "cnId", "cnNo");
  TCreditNoteRecord r;
  const bool found = ctx.store.LoadCreditNote(key.id, key.number, r);
  return ViewDocument(ctx, found, r, "Credit note not found.", CreditNoteViewMembers);
}

ApiAnswer RouteExpenseView(const RouteContext& ctx) {
  TExpenseVoucherRecord r;
  const bool found = ctx.store.LoadVoucherByNo(Param(ctx, "no"), r);
  return ViewDocument(ctx, found, r, "Payment voucher not found.", VoucherMembers);
}

ApiAnswer RouteJournalView(const RouteContext& ctx) {
  TJournalEntryRecord r;
  const bool found = ctx.store.LoadJournalByNo(Param(ctx, "no"), r);
  return ViewDocument(ctx, found, r, "Journal entry not found.", JournalMembers);
}

}  // namespace orvanta
