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
//
// The organisation portal's export is read too: a few metadata lines
// ("Short Code:,...", "Time Period:,From,...", balances), then the header
//   Receipt No.,Completion Time,Initiation Time,Details,Transaction Status,
//   Paid In,Withdrawn,Balance,Balance Confirmed,Reason Type,
//   Other Party Info,Linked Transaction ID,A/C No.
// (columns found by name), times as dd-mm-yyyy hh:mm:ss. Its completed
// paid-in rows are customer payments, imported by the same rules; the rest
// (withdrawals, charges, settlements, failed rows, reversals of an imported
// payment) are reported for the bookkeeper, never imported.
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

// Where the portal export keeps each column, found by its header's names.
struct PortalColumns {
  static constexpr size_t kAbsent = static_cast<size_t>(-1);
  size_t code = kAbsent, time = kAbsent, details = kAbsent, status = kAbsent, paid_in = kAbsent,
         withdrawn = kAbsent, reason = kAbsent, other_party = kAbsent, linked = kAbsent,
         account = kAbsent;

  // True when `fields` are the portal's header row, with every column an
  // import needs.
  bool ReadHeader(const std::vector<std::string>& fields) {
    *this = PortalColumns{};
    const std::pair<const char*, size_t*> names[] = {
        {"RECEIPT NO.", &code},
        {"COMPLETION TIME", &time},
        {"DETAILS", &details},
        {"TRANSACTION STATUS", &status},
        {"PAID IN", &paid_in},
        {"WITHDRAWN", &withdrawn},
        {"REASON TYPE", &reason},
        {"OTHER PARTY INFO", &other_party},
        {"LINKED TRANSACTION ID", &linked},
        {"A/C NO.", &account},
    };
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string name = TrimUpper(fields[i]);
      for (const auto& [wanted, column] : names)
        if (name == wanted && *column == kAbsent) *column = i;
    }
    return code == 0 && time != kAbsent && status != kAbsent && paid_in != kAbsent &&
           other_party != kAbsent && account != kAbsent;
  }
};

std::string FieldAt(const std::vector<std::string>& fields, size_t index) {
  return index < fields.size() ? Trim(fields[index]) : std::string();
}

// A line of the portal's metadata ("Short Code:,600123"), or a line too short
// to be a payment in either layout: held until the layout is known.
bool MayPrecedeHeader(const std::vector<std::string>& fields) {
  const std::string first = Trim(fields.front());
  return fields.size() < 5 || (!first.empty() && first.back() == ':');
}

// "25-11-2026 14:03:09" (or with slashes) -> "2026-11-25 14:03:09", so that the
// receipt is dated on the day paid; any other text stays as it stood.
std::string PortalTime(const std::string& text) {
  const auto digits = [&text](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  const bool dated = text.size() >= 10 && digits(0, 2) && digits(3, 2) && digits(6, 4) &&
                     (text[2] == '-' || text[2] == '/') && text[5] == text[2];
  if (!dated) return text;
  return text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2) + text.substr(10);
}

// "254712345678 - JANE WANJIKU" -> phone and name. A masked or hashed number
// stays as given; only plain digits are put in the +254 form.
void SplitOtherParty(const std::string& info, std::string& phone, std::string& name) {
  const size_t dash = info.find(" - ");
  std::string number = Trim(dash == std::string::npos ? info : info.substr(0, dash));
  name = dash == std::string::npos ? std::string() : Trim(info.substr(dash + 3));
  const bool plain =
      !number.empty() && number.find_first_not_of("+0123456789 ") == std::string::npos;
  if (dash == std::string::npos && !plain) {
    name = number;  // a name alone
    number.clear();
  }
  phone = plain ? TAccountingDB::NormalizeKenyanPhone(number) : number;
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

  // One payment, whichever layout it came from: a known code is a duplicate;
  // an account reference naming an open invoice that can take the amount is
  // receipted at once; anything else is parked as an open item.
  const auto import_payment = [&](const std::string& ref, const std::string& phone,
                                  const std::string& name, const std::string& acct_hint,
                                  double amount, const std::string& tx_time) {
    std::string found_in;
    if (FindDuplicatePaymentRef(ref, found_in, 0)) {
      ++counts.duplicates;
      return;
    }
    const std::string hint = NormalizeRefCode(acct_hint);
    OpenInvoiceIndex::Invoice* invoice = hint.empty() ? nullptr : open_invoices.Match(hint);
    bool matched = false;
    if (invoice != nullptr && Money::FromKes(amount) <= Money::FromKes(invoice->balance)) {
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
  };

  // A line of the simple six-column layout; `index` is its place in the file.
  const auto simple_line = [&](size_t index, const std::vector<std::string>& fields) {
    if (fields.size() < 5) return;
    const std::string ref = TrimUpper(fields[0]);
    if (index == 0 && (ContainsText(ref, "RECEIPT") || ContainsText(ref, "REF"))) return;  // header
    const double amount = fields.size() > 5 ? ParseStatementAmount(fields[5]) : 0;
    if (ref.empty()) return;
    // A payment line whose amount is missing, unreadable or not above 0, or
    // an absurd amount no book can hold: counted and skipped, not parked.
    if (!IsPresentAmount(amount) || amount > kMaxAmountKES) {
      ++counts.bad_amounts;
      return;
    }
    import_payment(ref, NormalizeKenyanPhone(fields[2]), Trim(fields[3]), TrimUpper(fields[4]),
                   amount, Trim(fields[1]));
  };

  // True when `code` is a payment some import has stored (this one included).
  const auto imported_payment = [this](const std::string& code) {
    Query known = Prepare("SELECT 1 FROM mpesa_unmatched WHERE ref_code = :r LIMIT 1;");
    known.Bind(":r", code).Open();
    return !known.Eof();
  };

  PortalColumns columns;
  const auto report = [&](const char* kind, int& count, const std::vector<std::string>& fields,
                          double amount) {
    ++count;
    if (counts.reported.size() >= kMaxReportedRows) return;
    counts.reported.push_back(
        {kind, TrimUpper(FieldAt(fields, columns.code)), PortalTime(FieldAt(fields, columns.time)),
         FieldAt(fields, columns.details), TrimUpper(FieldAt(fields, columns.linked)), amount});
  };
  // A row of the portal export. Rows that name another transaction are
  // judged after the rest (`linked_known`): the export lists the newest
  // first, so a reversal comes before the payment it undoes.
  const auto portal_row = [&](const std::vector<std::string>& fields, bool linked_known) {
    const std::string ref = TrimUpper(FieldAt(fields, columns.code));
    if (ref.empty()) return true;
    const double paid_in = ParseStatementAmount(FieldAt(fields, columns.paid_in));
    const double withdrawn = std::fabs(ParseStatementAmount(FieldAt(fields, columns.withdrawn)));
    const double amount = IsPresentAmount(paid_in) ? paid_in : withdrawn;
    if (TrimUpper(FieldAt(fields, columns.status)) != "COMPLETED") {
      report("failed", counts.failed, fields, amount);
      return true;
    }
    const std::string kind =
        UpperAscii(FieldAt(fields, columns.details) + " " + FieldAt(fields, columns.reason));
    if (ContainsText(kind, "CHARGE")) {
      report("charge", counts.charges, fields, amount);
      return true;
    }
    if (ContainsText(kind, "SETTLEMENT")) {
      report("settlement", counts.settlements, fields, amount);
      return true;
    }
    const std::string linked = TrimUpper(FieldAt(fields, columns.linked));
    if (!linked.empty() && !linked_known) return false;
    if (!linked.empty() && imported_payment(linked)) {
      report("reversal", counts.reversals, fields, amount);
    } else if (IsPresentAmount(paid_in) && paid_in <= kMaxAmountKES) {
      std::string phone, name;
      SplitOtherParty(FieldAt(fields, columns.other_party), phone, name);
      import_payment(ref, phone, name, TrimUpper(FieldAt(fields, columns.account)), paid_in,
                     PortalTime(FieldAt(fields, columns.time)));
    } else if (IsPresentAmount(withdrawn)) {
      report("withdrawal", counts.withdrawals, fields, withdrawn);
    } else {
      ++counts.bad_amounts;
    }
    return true;
  };

  // Until the layout is known (the portal's header, or a line that can only
  // be a payment of the simple layout) lines are held back, a few at most.
  constexpr size_t kMaxHeldLines = 64;
  enum class Layout { kUnknown, kSimple, kPortal } layout = Layout::kUnknown;
  std::vector<std::pair<size_t, std::vector<std::string>>> held;
  std::vector<std::vector<std::string>> linked_rows;
  const auto take_simple_layout = [&] {
    layout = Layout::kSimple;
    for (const auto& [index, fields] : held) simple_line(index, fields);
    held.clear();
  };

  std::string raw_line;
  for (size_t i = 0; next_line(raw_line); ++i) {
    // A byte-order mark opens the statement, not its first field.
    if (i == 0 && raw_line.compare(0, 3, "\xEF\xBB\xBF") == 0) raw_line.erase(0, 3);
    const std::string line = Trim(ValidUtf8(raw_line));
    if (line.empty()) continue;
    std::vector<std::string> fields = docs::SplitCsvLine(line);
    switch (layout) {
      case Layout::kUnknown:
        if (columns.ReadHeader(fields)) {
          layout = Layout::kPortal;
          counts.portal_layout = true;
          held.clear();  // the portal's metadata
        } else if (MayPrecedeHeader(fields) && held.size() < kMaxHeldLines) {
          held.emplace_back(i, std::move(fields));
        } else {
          take_simple_layout();
          simple_line(i, fields);
        }
        break;
      case Layout::kSimple:
        simple_line(i, fields);
        break;
      case Layout::kPortal:
        if (!portal_row(fields, false)) linked_rows.push_back(std::move(fields));
        break;
    }
  }
  if (layout == Layout::kUnknown) take_simple_layout();
  for (const auto& fields : linked_rows) portal_row(fields, true);

  // A file of another layout (another separator, other columns) holds no
  // payment this import can read; answering "0 matched" would pass it off as
  // an empty statement. Nothing has been written. A portal export is known by
  // its header, and may rightly hold no customer payment at all.
  if (!counts.portal_layout && counts.matched + counts.open + counts.duplicates == 0) {
    error = std::string(
                "No M-Pesa payment could be read from this file. The statement must be "
                "comma-separated, start with the header ") +
            kTemplateHeader +
            " (or be the organisation portal's statement export) and hold one payment per "
            "line with an amount above KES 0.00.";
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

  Money amount;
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
    amount = item.Amount("amount_kes");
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
    if (amount > Money::FromKes(balance)) {
      error = "OVERPAYMENT SHIELD: M-Pesa payment (" + FormatKES(amount) +
              ") exceeds open balance on " + invoice.invoice_no + " (" + FormatKES(balance) + ").";
      return false;
    }
    docs::ReceiptRow row;
    row.receipt_no = NextDocumentNumber("RCT", "customer_receipts", "receipt_no");
    row.receipt_date = paid_on;
    const std::vector<TJournalLineInit> lines = {
        {kAccountCashMpesa, amount.Kes(), 0, row.receipt_no + " Reconciled M-Pesa (" + ref + ")"},
        {kAccountReceivable, 0, amount.Kes(), row.receipt_no + " Clears " + invoice.invoice_no},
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
    row.balance_before = Money::FromKes(balance);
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
      {kAccountCashMpesa, amount.Kes(), 0, "M-Pesa " + ref + " (" + sender + ")"},
      {credit_account, 0, amount.Kes(), "Reconciled M-Pesa " + ref},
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
