// TAccountingDB: the accounting store. It owns the book's SQLite file and its
// one connection, creates the schema and seeds the settings and the chart of
// accounts on first use, and carries every business document operation. The
// money, words and phone helpers are class-level functions.
//
// Not safe for parallel use: one connection, one transaction. The HTTP layer
// hands the store one request at a time (the API lock).
//
// Operations that change the book validate everything first and answer a
// refusal as `false` with a user-facing message; all their writes then become
// durable together (one WriteScope) or, on an exception, not at all.
// Failures of the database layer throw DbError.
//
// The implementation is split by concept: accounting_db.cpp (life cycle and
// reads), reads.cpp (the lists), schema.cpp, settings.cpp, chart.cpp
// (accounts, numbering, guards), posting.cpp, money_text.cpp, and one file
// per business document.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/money.h"
#include "store/records.h"
#include "store/sqlite_db.h"

namespace orvanta {

class TAccountingDB {
 public:
  // Opens or creates the book at path (UTF-8 text on every system; its
  // folder is created when missing), creates the schema or upgrades an older
  // book (book_format.h) and seeds settings and accounts. A book from a newer
  // program throws BookTooNewError and is left untouched.
  explicit TAccountingDB(const std::string& path, ClockSource clock = SystemLocalNow);
  // Commits, checkpoints the write-ahead log (TRUNCATE) and closes.
  ~TAccountingDB();
  TAccountingDB(const TAccountingDB&) = delete;
  TAccountingDB& operator=(const TAccountingDB&) = delete;

  // The book file at `path` brought into this program's format the way
  // opening it does (a newer book refused untouched with BookTooNewError,
  // an older one upgraded, settings and accounts seeded), on a connection
  // that is closed again with the log folded into the file; without the
  // running counts and statistics an open store keeps. For a copy nobody
  // else holds: the book staged by a restore (book_restore.h).
  static void ReadyBookFile(const std::string& path);

  const std::string& db_path() const { return db_path_; }

  // ---- clock
  void SetClock(ClockSource clock) { clock_ = std::move(clock); }
  LocalDateTime Now() const { return clock_(); }
  std::string Today() const { return FormatIsoDate(Now()); }
  std::string NowStamp() const { return FormatTimestamp(Now()); }

  // ---- transactions
  // Opens a unit of writes; see WriteScope.
  WriteScope BeginWrite() { return WriteScope(*conn_); }
  // Commits the open transaction, if any. Operations commit through their
  // WriteScope; this is for tests that wrote through TEST_Prepare directly.
  void CommitRetaining();

  // ---- raw SQL, for tests and benchmarks only. The program reads and writes
  // the book through the operations below; only the store's own files hold
  // SQL against its tables.
  Query TEST_OpenQuery(const std::string& sql) { return OpenQuery(sql); }
  Query TEST_Prepare(const std::string& sql) { return Prepare(sql); }
  SqliteConnection& TEST_connection() { return connection(); }

  // ---- money, words and phone helpers (no database needed)
  static double RoundMoney(double amount);
  static std::string FormatKES(double amount);
  static std::string FormatKES(Money amount) { return FormatKES(amount.Kes()); }
  static std::string AmountInWords(double amount);
  static std::string GroupToWords(int n);
  static std::string NormalizeKenyanPhone(const std::string& s);
  static std::string NormalizeRefCode(const std::string& s);
  // The largest amount any document takes (one trillion shillings): far above
  // any real book, far below where a double stops holding whole cents.
  static constexpr double kMaxAmountKES = 1e12;
  // False with "Amount is too large." when any amount is beyond kMaxAmountKES
  // either way.
  static bool CheckAmountCap(std::initializer_list<double> amounts, std::string& error);

  // ---- company settings and sector presets
  static void ApplySectorPreset(const std::string& key, TAccountingSettings& settings);
  void LoadSettings(TAccountingSettings& settings);
  bool SaveSettings(const TAccountingSettings& settings, std::string& error);

  // ---- chart of accounts, numbering, guards
  bool LookupAccountName(const std::string& code, std::string& name);
  void GetFinancialSummary(TFinancialSummary& summary);
  // The same figures from the journal lines of entries dated from `from` to
  // `to` (yyyy-mm-dd, both included; an empty `from` reaches back to the first
  // entry, so ("", d) gives the book as at d). The open invoices are counted
  // as they stood at the end of `to` (CountOpenInvoicesAsAt); the other
  // document counts stay the book's.
  void GetFinancialSummaryDated(const std::string& from, const std::string& to,
                                TFinancialSummary& summary);
  std::string NextDocumentNumber(const std::string& prefix, const std::string& table,
                                 const std::string& column);
  bool FindDuplicatePaymentRef(const std::string& ref, std::string& found_in,
                               int64_t ignore_mpesa_id);

  // ---- posting engine
  bool PostJournalEntry(const std::string& entry_date, const std::string& source_doc,
                        const std::string& narration, const std::vector<TJournalLineInit>& lines,
                        std::string& entry_no, std::string& error);
  bool LoadJournalByNo(const std::string& no, TJournalEntryRecord& record);

  // ---- lists for statements, exports and the dashboard (reads.cpp)
  // Each list is a plain copy of the rows; `limit` caps the newest rows kept.
  std::vector<TAccountRecord> ListAccounts();  // by code
  // Every account by code, its totals summed from the journal lines of entries
  // dated from `from` to `to` (both included; an empty `from` has no lower end).
  std::vector<TAccountRecord> ListAccountsDated(const std::string& from, const std::string& to);
  std::vector<TInvoiceRecord> ListRecentInvoices(int limit);  // newest first
  // Every open invoice (IsOpenBalance), oldest first or by due date (then id).
  enum class TOpenInvoiceOrder { kOldestFirst, kByDueDate };
  std::vector<TInvoiceRecord> ListOpenInvoices(TOpenInvoiceOrder order);
  // The invoices dated up to `date` (yyyy-mm-dd) that were still open at the
  // end of that day: their balance now, plus what receipts and credit notes
  // dated after it have settled since, is open by IsOpenBalance.
  int CountOpenInvoicesAsAt(const std::string& date);
  // Newest first; with only_input_vat, the vouchers carrying claimable input VAT.
  std::vector<TExpenseVoucherRecord> ListRecentVouchers(int limit, bool only_input_vat = false);
  std::vector<TCustomerReceiptRecord> ListRecentReceipts(int limit);  // newest first
  std::vector<TJournalEntryRecord> ListRecentJournals(int limit);     // newest first
  std::vector<TQuotationRecord> ListRecentQuotations(int limit);      // newest first
  // Newest first; journal_no is left empty (LoadCreditNote finds it).
  std::vector<TCreditNoteRecord> ListRecentCreditNotes(int limit);
  std::vector<TMpesaItemRecord> ListOpenMpesaItems();  // newest first
  // Every document dated from `from` to `to` (yyyy-mm-dd, both included) by
  // its document date, oldest first: what a VAT return for the period lists.
  std::vector<TInvoiceRecord> ListInvoicesDated(const std::string& from, const std::string& to);
  std::vector<TCreditNoteRecord> ListCreditNotesDated(const std::string& from,
                                                      const std::string& to);
  std::vector<TExpenseVoucherRecord> ListVouchersDated(const std::string& from,
                                                       const std::string& to);
  // Fills in the lines of every document of the list (one read per list).
  void FillLines(std::vector<TInvoiceRecord>& invoices);
  void FillLines(std::vector<TQuotationRecord>& quotations);
  void FillLines(std::vector<TCreditNoteRecord>& notes);
  // The lines of one journal entry in posting order.
  std::vector<TLedgerLineRecord> ListJournalLines(int journal_id);
  // Every posted line of the ledger in posting order, one call per line (the
  // ledger may hold millions of lines, so they are not gathered in memory).
  void ForEachLedgerLine(const std::function<void(const TLedgerLineRecord&)>& visit);

  // ---- tax invoices
  // With `lines`, the invoice is the sum of its lines and `amount` is not
  // used: each line's VAT class (a line without one takes EXEMPT or
  // ZERO_RATED when that is the tax mode, else 16 %), VAT worked out per class
  // on the class's line amounts, inclusive when the tax mode is VAT_16_INCL
  // and added on top otherwise, and revenue and output VAT posted per class
  // and rate. The summary may then be empty: the lines' descriptions stand in.
  bool CreateInvoice(const std::string& customer_name, const std::string& customer_kra_pin,
                     const std::string& customer_contact, const std::string& invoice_date,
                     const std::string& due_date, const std::string& item_summary,
                     const std::string& tax_mode, const std::string& tender_mode,
                     const std::string& payment_ref, double amount, TInvoiceRecord& record,
                     std::string& error, const std::vector<TDocumentLineInit>& lines = {});
  bool LoadInvoiceByNo(const std::string& no, TInvoiceRecord& record);

  // Dates are "yyyy-mm-dd" and must be real calendar dates; an empty one is
  // today. A default due date or validity counts from the document's date.

  // ---- customer receipts
  // `amount` is the gross settled. The customer withholds wht_pct of its
  // taxable share (amount x the invoice's net / its total), or exactly
  // wht_certificate_kes when given (at least 0, below the amount).
  bool RecordCustomerReceipt(int invoice_id, const std::string& payment_mode,
                             const std::string& ref_code, double amount, const std::string& notes,
                             TCustomerReceiptRecord& record, std::string& error,
                             double wht_pct = 0.0,
                             std::optional<double> wht_certificate_kes = std::nullopt,
                             const std::string& receipt_date = "");
  bool LoadReceiptByNo(const std::string& no, TCustomerReceiptRecord& record);

  // ---- expense vouchers
  // The expense goes to `expense_account_code`, which must be an expense
  // account of the chart; when it is empty, to the account the category
  // suggests (direct costs for words such as "stock", else operating).
  bool CreateExpenseVoucher(const std::string& payee_name, const std::string& payee_kra_pin,
                            const std::string& expense_category, const std::string& item_summary,
                            const std::string& vat_mode, const std::string& payment_mode,
                            const std::string& ref_code, double amount,
                            TExpenseVoucherRecord& record, std::string& error,
                            const std::string& voucher_date = "",
                            const std::string& expense_account_code = "");
  bool LoadVoucherByNo(const std::string& no, TExpenseVoucherRecord& record);

  // ---- manual journals
  bool PostManualJournal(const std::string& debit_code, const std::string& credit_code,
                         double amount, const std::string& entry_date, const std::string& narration,
                         TJournalEntryRecord& record, std::string& error);

  // ---- M-Pesa statements
  // Refused (nothing written) when no line is a payment in the statement's
  // layout. Lines with a code but no amount above 0 are skipped and counted
  // in bad_amount_count.
  bool ImportMpesaStatement(const std::string& path, int& matched_count, int& open_count,
                            int& duplicate_count, std::string& error,
                            int* bad_amount_count = nullptr);
  // What one import did with the statement's lines. `bad_amounts` counts
  // payment lines skipped because their amount is missing, unreadable, not
  // above 0 or beyond kMaxAmountKES; they are not stored.
  //
  // An organisation-portal export (metadata lines, then the "Receipt No.,
  // Completion Time, ..." header) imports its customer payments the same way;
  // its other rows are reported, not imported: `reported` lists them (at most
  // kMaxReportedRows, the counts stay exact).
  struct MpesaReportedRow {
    std::string kind;  // "withdrawal", "charge", "settlement", "failed", "reversal"
    std::string code, time, details, linked_code;
    double amount = 0;
  };
  static constexpr std::size_t kMaxReportedRows = 1000;
  struct MpesaImportCounts {
    int matched = 0;
    int open = 0;
    int duplicates = 0;
    int bad_amounts = 0;
    bool portal_layout = false;
    int withdrawals = 0;
    int charges = 0;
    int settlements = 0;
    int failed = 0;
    int reversals = 0;
    std::vector<MpesaReportedRow> reported;
  };
  // The statement's text itself, read one line at a time in place: an upload
  // is never copied whole again. False with the reason in `error`, and
  // nothing written, when no line is a payment in the statement's layout.
  bool ImportMpesaStatementText(std::string_view csv, MpesaImportCounts& counts,
                                std::string& error);
  // The same from any source of lines: `next_line` fills in the next line
  // (without its break) and returns false after the last.
  bool ImportMpesaStatementLines(const std::function<bool(std::string&)>& next_line,
                                 MpesaImportCounts& counts, std::string& error);
  // Writes the statement template (the header line); false with the reason
  // in `error` when the file cannot be written.
  bool WriteMpesaTemplate(const std::string& path, std::string& error);
  bool ReconcileMpesaItem(int mpesa_id, const std::string& target, int invoice_id,
                          std::string& summary, std::string& error);

  // ---- the item list (items.cpp)
  // Every item by name; a search matches the name, our code or the KRA code
  // anywhere, in any letter case.
  std::vector<TItemRecord> ListItems(const std::string& search = "");
  // Adds the item (id 0) or changes the one with its id; `saved` is the row
  // as stored. Refused in words: no name, a price below 0, an unknown VAT
  // class (empty is 16 %), a code another item has, an id not in the list.
  bool SaveItem(const TItemRecord& item, TItemRecord& saved, std::string& error);
  // Lines picked from the item keep their own copy of it.
  bool DeleteItem(int id, std::string& error);
  // The item list as CSV: the header "Code,Name,Unit,UnitPriceKES,VatClass,
  // KraItemCode", then one line an item, by name.
  std::string ExportItemsCsv();
  // Reads such a file (the header first; columns found by their names): a row
  // whose code names an item changes it (a column the file lacks keeps the
  // item's value), any other row adds one. Every row is
  // checked before anything is written; a refusal names the row.
  struct TItemImportCounts {
    int added = 0;
    int updated = 0;
  };
  bool ImportItemsCsv(std::string_view csv, TItemImportCounts& counts, std::string& error);

  // ---- the activity log (audit_log.cpp): every change made to the book and
  // around it, kept in the book so that it travels with its backups
  // Appends one entry stamped with the store's clock; a blank actor is
  // written as "this PC". Commits on its own.
  void RecordAudit(const std::string& actor, const std::string& action,
                   const std::string& reference, const std::string& detail);
  // The newest `limit` entries, newest first; a search matches the time, the
  // person, the action, the reference or the detail anywhere, in any letter
  // case. A limit of 0 or less lists every match.
  std::vector<TAuditEntry> ListAudit(const std::string& search = "", int limit = 0);

  // ---- quotations
  // With `lines`, the quotation is the sum of its lines, prices before VAT,
  // VAT per class as on invoices (16 % at the settings' rate, which vat_rate
  // records); `subtotal` and `vat_rate` are not used. Conversion carries the
  // lines into the invoice with the quotation's figures.
  bool CreateQuotation(const std::string& quote_date, const std::string& valid_until,
                       const std::string& customer_name, const std::string& customer_pin,
                       const std::string& description, double subtotal, double vat_rate,
                       TQuotationRecord& record, std::string& error,
                       const std::vector<TDocumentLineInit>& lines = {});
  bool LoadQuotation(int id, const std::string& quote_no, TQuotationRecord& record);
  // The invoice is dated `invoice_date` (today when empty, checked as the
  // invoice form's date) and due after the payment terms from that date.
  bool ConvertQuotationToInvoice(int quote_id, const std::string& quote_no,
                                 const std::string& tender_mode, const std::string& payment_ref,
                                 TInvoiceRecord& record, std::string& error,
                                 const std::string& invoice_date = "");

  // ---- credit notes
  // With `lines`, the note credits chosen lines of a lined invoice, each up to
  // the quantity not yet credited, at the invoice line's price, class and
  // price mode; `amount`, `vat` and `total` are not used.
  bool CreateCreditNote(int invoice_id, const std::string& invoice_no, const std::string& cn_date,
                        const std::string& reason, double amount, double vat, double total,
                        TCreditNoteRecord& record, std::string& error,
                        const std::vector<TCreditLineInit>& lines = {});
  bool LoadCreditNote(int id, const std::string& cn_no, TCreditNoteRecord& record);

 private:
  // The store's document mechanics outside this class (document_support.h).
  friend class StoreInternal;

  // A read without parameters, positioned on its first row.
  Query OpenQuery(const std::string& sql) { return conn_->OpenQuery(sql); }
  // A statement with named parameters, for reads and writes.
  Query Prepare(const std::string& sql) { return conn_->Prepare(sql); }
  SqliteConnection& connection() { return *conn_; }
  // The settings a posting reads (default VAT mode, VAT rate, payment terms);
  // the other fields stay empty. The logo alone can be many kilobytes.
  void LoadPostingSettings(TAccountingSettings& settings);

  // Creates the schema of a new book and upgrades an older one (schema.cpp).
  void CreateSchema();
  void SeedCompanySettings();
  void SeedChartOfAccounts();
  // Running document counts (ledger_stats.cpp): created at open, read through
  // LedgerStats(), which rebuilds them when another connection wrote the book.
  void CreateLedgerStats();
  Query LedgerStats();
  void FillDocumentCounts(TFinancialSummary& summary);

  struct ReadyOnly {};
  TAccountingDB(const std::string& path, ReadyOnly);
  // Opens the connection and brings the book to this program's format.
  void OpenAndUpgrade();

  std::string db_path_;
  ClockSource clock_;
  std::unique_ptr<SqliteConnection> conn_;
  bool optimize_on_close_ = true;
  int64_t stats_data_version_ = -1;
  uint64_t stats_rollbacks_ = 0;
};

}  // namespace orvanta
