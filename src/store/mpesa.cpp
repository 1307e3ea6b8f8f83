// M-Pesa statements: importing the CSV export of a statement, receipting at
// once every payment whose account reference names an open invoice, parking
// the rest as open items, and settling an open item later against an invoice
// or straight to a ledger account. Every transaction code enters the books
// once (the duplicate-reference guard).
//
// The statement file: UTF-8 (a byte-order mark at the start is ignored, and
// byte sequences that are not UTF-8 read as U+FFFD), lines ending in CR LF,
// LF or CR, one transaction per line:
//   ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES
// A field in double quotes may hold commas; "" inside it is one quote.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/file_path.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

constexpr const char* kTemplateHeader =
    "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES";

// The statement file's bytes, or nothing with `reason` set when the file
// cannot be read (a folder, no permission).
std::optional<std::string> ReadStatementFile(const std::filesystem::path& path,
                                             std::string& reason) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    reason = "it is a folder";
    return std::nullopt;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.is_open() || in.bad()) {
    reason = LastErrorText();
    return std::nullopt;
  }
  return bytes;
}

// Fields at commas; a field that opens with a double quote (after any blanks)
// runs to its closing quote, may hold commas, and reads "" as one quote.
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    std::string field;
    size_t j = i;
    while (j < n && (line[j] == ' ' || line[j] == '\t')) ++j;
    if (j < n && line[j] == '"') {
      for (i = j + 1; i < n; ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < n && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    while (i < n && line[i] != ',') field += line[i++];
    fields.push_back(std::move(field));
    if (i >= n) break;
    ++i;  // the comma
  }
  return fields;
}

// "1,160.00" -> 1160.00; anything that is not a plain decimal number reads as 0.
double ParseStatementAmount(const std::string& field) {
  std::string text;
  for (char c : Trim(field))
    if (c != ',') text += c;
  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return 0;
  return TAccountingDB::RoundMoney(value);
}

// The open invoices as the import sees them: their balances follow the
// receipts the import itself makes.
class OpenInvoiceIndex {
 public:
  explicit OpenInvoiceIndex(TAccountingDB& db) {
    Query q =
        StoreInternal::OpenQuery(db, "SELECT id, invoice_no, balance_kes FROM invoices WHERE " +
                                         OpenBalanceSql("balance_kes") + " ORDER BY id ASC;");
    for (; !q.Eof(); q.Next()) {
      const std::string key = TAccountingDB::NormalizeRefCode(q.Text("invoice_no"));
      if (key.empty()) continue;
      by_key_[key].push_back(invoices_.size());
      invoices_.push_back({static_cast<int>(q.Int("id")), q.Real("balance_kes")});
    }
  }

  struct Invoice {
    int id;
    double balance;
  };

  // The open invoice named by a normalised account reference: one whose
  // normalised number equals the hint or begins it ("INV20260001JOHN"). When
  // several do, the longest number wins, so that "INV-2026-10000" never pays
  // "INV-2026-1000".
  Invoice* Match(const std::string& hint) {
    for (size_t len = hint.size(); len > 0; --len) {
      const auto it = by_key_.find(hint.substr(0, len));
      if (it == by_key_.end()) continue;
      for (size_t index : it->second)
        if (IsOpenBalance(invoices_[index].balance)) return &invoices_[index];
    }
    return nullptr;
  }

 private:
  std::vector<Invoice> invoices_;  // in id order
  std::unordered_map<std::string, std::vector<size_t>> by_key_;
};

void InsertStatementLine(TAccountingDB& db, const std::string& ref, const std::string& phone,
                         const std::string& name, const std::string& hint, double amount,
                         const std::string& tx_time, const char* status) {
  StoreInternal::Prepare(
      db,
      "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, "
      "tx_time, status) VALUES (:rc, :sp, :sn, :ah, :am, :tt, :st);")
      .Bind(":rc", ref)
      .Bind(":sp", phone)
      .Bind(":sn", name)
      .Bind(":ah", hint)
      .Bind(":am", amount)
      .Bind(":tt", tx_time)
      .Bind(":st", status)
      .Exec();
}

}  // namespace

bool TAccountingDB::ImportMpesaStatement(const std::string& path, int& matched_count,
                                         int& open_count, int& duplicate_count, std::string& error,
                                         int* bad_amount_count) {
  matched_count = open_count = duplicate_count = 0;
  if (bad_amount_count != nullptr) *bad_amount_count = 0;
  error.clear();
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  if (!std::filesystem::exists(file, ec)) {
    error = "Selected CSV file does not exist.";
    return false;
  }
  std::string reason;
  const std::optional<std::string> bytes = ReadStatementFile(file, reason);
  if (!bytes) {
    error = "Selected CSV file could not be read: " + reason + ".";
    return false;
  }
  MpesaImportCounts counts;
  const bool imported = ImportMpesaStatementText(*bytes, counts, error);
  if (bad_amount_count != nullptr) *bad_amount_count = counts.bad_amounts;
  if (!imported) return false;
  matched_count = counts.matched;
  open_count = counts.open;
  duplicate_count = counts.duplicates;
  return true;
}

bool TAccountingDB::ImportMpesaStatementText(std::string_view csv, MpesaImportCounts& counts,
                                             std::string& error) {
  size_t pos = 0;
  return ImportMpesaStatementLines(
      [&csv, &pos](std::string& line) {
        std::string_view view;
        if (!NextLine(csv, pos, view)) return false;
        line.assign(view);
        return true;
      },
      counts, error);
}

bool TAccountingDB::ImportMpesaStatementLines(const std::function<bool(std::string&)>& next_line,
                                              MpesaImportCounts& counts, std::string& error) {
  counts = MpesaImportCounts{};
  error.clear();
  // One unit of writes, its reads included: a statement is imported whole
  // or, on a failure of the database, not at all.
  WriteScope scope = BeginWrite();

  // The open invoices are read once per import; the duplicate-reference
  // guard is an indexed lookup per line and also sees the lines this import
  // has already stored.
  OpenInvoiceIndex open_invoices(*this);

  std::string raw_line;
  for (size_t i = 0; next_line(raw_line); ++i) {
    // A byte-order mark opens the statement, not its first field.
    if (i == 0 && raw_line.compare(0, 3, "\xEF\xBB\xBF") == 0) raw_line.erase(0, 3);
    const std::string line = Trim(ValidUtf8(raw_line));
    if (line.empty()) continue;
    const std::vector<std::string> fields = SplitCsvLine(line);
    if (fields.size() < 5) continue;
    const std::string ref = TrimUpper(fields[0]);
    if (i == 0 && (ContainsText(ref, "RECEIPT") || ContainsText(ref, "REF"))) continue;  // header
    const std::string tx_time = Trim(fields[1]);
    const std::string phone = NormalizeKenyanPhone(fields[2]);
    const std::string name = Trim(fields[3]);
    const std::string acct_hint = TrimUpper(fields[4]);
    const double amount = fields.size() > 5 ? ParseStatementAmount(fields[5]) : 0;
    if (ref.empty()) continue;
    // A payment line whose amount is missing, unreadable or not above 0, or
    // an absurd amount no book can hold: counted and skipped, not parked.
    if (!IsPresentAmount(amount) || amount > kMaxAmountKES) {
      ++counts.bad_amounts;
      continue;
    }

    std::string found_in;
    if (FindDuplicatePaymentRef(ref, found_in, 0)) {
      ++counts.duplicates;
      continue;
    }
    const std::string hint = NormalizeRefCode(acct_hint);
    OpenInvoiceIndex::Invoice* invoice = hint.empty() ? nullptr : open_invoices.Match(hint);
    bool matched = false;
    if (invoice != nullptr && !ExceedsOpenBalance(amount, RoundMoney(invoice->balance))) {
      TCustomerReceiptRecord receipt;
      std::string refused;
      // The reference has just passed the duplicate-reference guard.
      if (docs::RecordReceipt(*this, invoice->id, "MPESA", ref, amount,
                              "Auto-matched M-Pesa Statement (" + name + ")", {},
                              docs::StatementLineDate(*this, tx_time),
                              /*check_duplicate_ref=*/false, receipt, refused)) {
        invoice->balance = receipt.balance_after_kes;
        matched = true;
      }
    }
    InsertStatementLine(*this, ref, phone, name, acct_hint, amount, tx_time,
                        matched ? "MATCHED" : "OPEN");
    ++(matched ? counts.matched : counts.open);
  }
  // A file of another layout (another separator, other columns) holds no
  // payment this import can read; answering "0 matched" would pass it off as
  // an empty statement. Nothing has been written.
  if (counts.matched + counts.open + counts.duplicates == 0) {
    error = std::string(
                "No M-Pesa payment could be read from this file. The statement must be "
                "comma-separated, start with the header ") +
            kTemplateHeader + " and hold one payment per line with an amount above KES 0.00.";
    return false;
  }
  scope.Commit();
  return true;
}

bool TAccountingDB::WriteMpesaTemplate(const std::string& path, std::string& error) {
  const FileResult written =
      WriteTextFile(PathFromUtf8(path), {kTemplateHeader}, LineEnding::kCrLf);
  error = written.error;
  return written.ok;
}

bool TAccountingDB::ReconcileMpesaItem(int mpesa_id, const std::string& target_given,
                                       int invoice_id, std::string& summary, std::string& error) {
  summary.clear();
  error.clear();
  std::string target = TrimUpper(target_given);
  if (target.empty() && invoice_id > 0) target = "INVOICE";

  double amount = 0;
  std::string ref;
  std::string sender;
  std::string paid_on;  // the statement line's completion day dates the receipt
  {
    Query item =
        Prepare("SELECT * FROM mpesa_unmatched WHERE id = :id AND status = 'OPEN' LIMIT 1;");
    item.Bind(":id", mpesa_id).Open();
    if (item.Eof()) {
      error = "Unmatched M-Pesa item was not found or is already reconciled.";
      return false;
    }
    amount = RoundMoney(item.Real("amount_kes"));
    ref = item.Text("ref_code");
    sender = item.Text("sender_name");
    paid_on = docs::StatementLineDate(*this, item.Text("tx_time"));
  }
  // The item itself holds the code; anywhere else in the books it would be
  // counted twice.
  if (!docs::CheckReferenceIsNew(*this, TrimUpper(ref), error, mpesa_id)) return false;

  if (target == "INVOICE") {
    TInvoiceRecord invoice;
    if (!docs::FindInvoiceById(*this, invoice_id, invoice)) {
      error = "Please select a valid open customer invoice.";
      return false;
    }
    const double balance = invoice.balance_kes;
    if (!IsOpenBalance(balance)) {
      error = "OVERPAYMENT SHIELD: Invoice " + invoice.invoice_no + " is already settled in full.";
      return false;
    }
    if (ExceedsOpenBalance(amount, RoundMoney(balance))) {
      error = "OVERPAYMENT SHIELD: M-Pesa payment (" + FormatKES(amount) +
              ") exceeds open balance on " + invoice.invoice_no + " (" + FormatKES(balance) + ").";
      return false;
    }
    docs::ReceiptRow row;
    row.receipt_no = NextDocumentNumber("RCT", "customer_receipts", "receipt_no");
    row.receipt_date = paid_on;
    const std::vector<TJournalLineInit> lines = {
        {kAccountCashMpesa, amount, 0, row.receipt_no + " Reconciled M-Pesa (" + ref + ")"},
        {kAccountReceivable, 0, amount, row.receipt_no + " Clears " + invoice.invoice_no},
    };
    const std::string narration = "Reconciled M-Pesa " + ref + " -> " + invoice.invoice_no + " (" +
                                  invoice.customer_name + ")";
    WriteScope scope = BeginWrite();
    if (!PostJournalEntry(paid_on, row.receipt_no, narration, lines, row.journal_no, error))
      return false;
    row.balance_after = docs::RelieveInvoiceByPayment(*this, invoice, amount);
    row.invoice_id = invoice.id;
    row.payment_mode = "MPESA";
    row.ref_code = ref;
    row.amount = amount;
    row.balance_before = balance;
    row.notes = "Reconciled from Unmatched M-Pesa (" + sender + ")";
    docs::InsertReceiptRow(*this, row);
    Prepare("UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE id = :id;")
        .Bind(":id", mpesa_id)
        .Exec();
    scope.Commit();
    summary =
        ref + " -> " + invoice.invoice_no + " (" + row.receipt_no + ", " + FormatKES(amount) + ")";
    return true;
  }

  // Settled straight to the ledger: owner capital, or revenue for any other keyword.
  const std::string credit_account = target == "CAPITAL" ? kAccountOwnerCapital : kAccountRevenue;
  const std::vector<TJournalLineInit> lines = {
      {kAccountCashMpesa, amount, 0, "M-Pesa " + ref + " (" + sender + ")"},
      {credit_account, 0, amount, "Reconciled M-Pesa " + ref},
  };
  const std::string narration =
      "Reconciled M-Pesa " + ref + " (" + sender + ") to " + credit_account;
  WriteScope scope = BeginWrite();
  std::string journal_no;
  if (!PostJournalEntry(paid_on, ref, narration, lines, journal_no, error)) return false;
  Prepare("UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE id = :id;")
      .Bind(":id", mpesa_id)
      .Exec();
  scope.Commit();
  summary =
      ref + " -> Ledger " + credit_account + " (" + journal_no + ", " + FormatKES(amount) + ")";
  return true;
}

}  // namespace orvanta
