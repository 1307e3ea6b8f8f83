// The lines of invoices, quotations and credit notes: checking what the user
// gave, the arithmetic per VAT class, the journal lines per class and rate,
// and the rows of document_lines.
#include <algorithm>
#include <cmath>
#include <map>

#include "base/text_util.h"
#include "store/account_codes.h"
#include "store/document_support.h"
#include "store/money_rules.h"
#include "store/vat_classes.h"

namespace orvanta {

// Upper-cases and drops blanks and percent signs, so "16 %", "vat 16" and "b" all give the 16 %
// class; anything unrecognised gives an empty string, which PriceLines reports as an unknown
// class.
std::string NormalizeVatClass(std::string_view given) {
  std::string g = TrimUpper(given);
  std::string compact;
  for (char c : g)
    if (c != ' ' && c != '%') compact += c;
  if (compact == "16" || compact == "VAT_16" || compact == "VAT16" || compact == "B")
    return kVatClass16;
  if (compact == "8" || compact == "VAT_8" || compact == "VAT8" || compact == "E")
    return kVatClass8;
  if (compact == "0" || compact == "ZERO" || compact == "ZERO_RATED" || compact == "ZERO-RATED" ||
      compact == "C")
    return kVatClassZero;
  if (compact == "EXEMPT" || compact == "A") return kVatClassExempt;
  return "";
}

// Only the 16 % class follows the standard rate passed in; the 8 % class is fixed at 0.08 and
// every other class, unknown ones included, is 0.
double VatClassRate(std::string_view vat_class, double standard_rate) {
  if (vat_class == kVatClass16) return standard_rate;
  if (vat_class == kVatClass8) return 0.08;
  return 0;
}

const char* VatClassLabel(std::string_view vat_class) {
  if (vat_class == kVatClass16) return "16 %";
  if (vat_class == kVatClass8) return "8 %";
  if (vat_class == kVatClassZero) return "Zero-rated";
  if (vat_class == kVatClassExempt) return "Exempt";
  return "";
}

// The same one-letter codes NormalizeVatClass accepts; empty for any other class.
const char* VatClassLetter(std::string_view vat_class) {
  if (vat_class == kVatClass16) return "B";
  if (vat_class == kVatClass8) return "E";
  if (vat_class == kVatClassZero) return "C";
  if (vat_class == kVatClassExempt) return "A";
  return "";
}

double StandardVatRate(const TAccountingSettings& settings) {
  return docs::StandardVatRate(settings);
}

std::string FormatQuantity(double quantity) {
  // Whole thousandths in integers, so no locale can change the decimal point.
  long long thousandths = std::llround(quantity * 1000);
  std::string text;
  if (thousandths < 0) {
    text = "-";
    thousandths = -thousandths;
  }
  // Example: 2.5 gives 2500 thousandths, "2" and fraction "500" trimmed to "2.5"; 0.05 gives 50,
  // padded to "050" and trimmed to "0.05"; 3 gives "3" with no point.
  text += std::to_string(thousandths / 1000);
  std::string fraction = std::to_string(thousandths % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

namespace docs {

namespace {

using DB = TAccountingDB;

// Quantities are counted to three decimals (grams, minutes as hours).
constexpr double kMaxQuantity = 1e9;

// The first `max` bytes of text, cut before a UTF-8 sequence rather than in it.
std::string PrefixOf(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // text[max] exists because text is longer than max; stepping back over continuation bytes
  // (10xxxxxx) stops on the byte that starts a character, which is then left out.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string LineLabel(size_t index) {
  return "Line " + std::to_string(index + 1) + ": ";
}

}  // namespace

// Checks and prices the lines in order and stops at the first bad one with an error naming it; out
// then holds the lines accepted before it. The amount is worked from the quantity rounded to
// thousandths and the price and discount passed through RoundMoney.
bool PriceLines(const std::vector<TDocumentLineInit>& given, const std::string& default_class,
                double standard_rate, std::vector<TDocumentLineRecord>& out, std::string& error) {
  out.clear();
  if (given.size() > kMaxDocumentLines) {
    error = "A document takes at most " + std::to_string(kMaxDocumentLines) + " lines.";
    return false;
  }
  for (size_t i = 0; i < given.size(); ++i) {
    const TDocumentLineInit& g = given[i];
    TDocumentLineRecord line;
    line.line_no = static_cast<int>(i) + 1;
    line.description = Trim(g.description);
    line.unit = Trim(g.unit);
    if (line.description.empty()) {
      error = LineLabel(i) + "a description is required.";
      return false;
    }
    if (!std::isfinite(g.quantity) || g.quantity <= 0 || g.quantity > kMaxQuantity) {
      error = LineLabel(i) + "the quantity must be greater than 0.";
      return false;
    }
    if (!std::isfinite(g.unit_price_kes) || g.unit_price_kes < 0 ||
        g.unit_price_kes > DB::kMaxAmountKES) {
      error = LineLabel(i) + "the unit price must be KES 0.00 or more.";
      return false;
    }
    if (!std::isfinite(g.discount_pct) || g.discount_pct < 0 || g.discount_pct > 100) {
      error = LineLabel(i) + "the discount must be from 0 to 100 %.";
      return false;
    }
    const std::string given_class = Trim(g.vat_class);
    // A blank class takes default_class as it is, without NormalizeVatClass; a given class must
    // normalise to a known one.
    line.vat_class = given_class.empty() ? default_class : NormalizeVatClass(given_class);
    if (line.vat_class.empty()) {
      error = LineLabel(i) + "VAT class \"" + given_class +
              "\" is not one of 16 %, 8 %, zero-rated or exempt.";
      return false;
    }
    line.quantity = std::round(g.quantity * 1000) / 1000;
    line.unit_price_kes = DB::RoundMoney(g.unit_price_kes);
    line.discount_pct = DB::RoundMoney(g.discount_pct);
    // Zero or negative item ids become 0, which InsertLines leaves unbound.
    line.item_id = g.item_id > 0 ? g.item_id : 0;
    // The rate is fixed on the line now, so later splits keep it even if the standard rate
    // changes.
    line.vat_rate = VatClassRate(line.vat_class, standard_rate);
    // Example: 3 at 10.00 with 25 % discount gives 3 x 10 x 75 / 100 = 22.50.
    line.amount_kes =
        DB::RoundMoney(line.quantity * line.unit_price_kes * (100 - line.discount_pct) / 100);
    // Each line is capped on its own, and the cap's message gets the line label in front.
    if (!DB::CheckAmountCap({line.amount_kes}, error)) {
      error = LineLabel(i) + error;
      return false;
    }
    out.push_back(std::move(line));
  }
  return true;
}

}  // namespace docs

// One entry per class that has lines, in kVatClasses order; lines whose class is not in
// kVatClasses add to no total.
TLinedVatSplit SplitLinesByVatClass(const std::vector<TDocumentLineRecord>& lines, bool inclusive,
                                    double standard_rate) {
  TLinedVatSplit split;
  for (const char* vat_class : kVatClasses) {
    TVatClassSplit c;
    c.vat_class = vat_class;
    bool any = false;
    for (const TDocumentLineRecord& line : lines) {
      if (line.vat_class != vat_class) continue;
      any = true;
      c.amount += Money::FromKes(line.amount_kes);
    }
    if (!any) continue;
    // The rate the class was charged at when its lines were made, where they
    // record one; today's otherwise.
    double rate = VatClassRate(vat_class, standard_rate);
    for (const TDocumentLineRecord& line : lines)
      if (line.vat_class == vat_class && line.vat_rate > 0) {
        rate = line.vat_rate;
        break;
      }
    // Inclusive: 1,160 at 0.16 gives net 1,000 and VAT the remainder 160, so net plus VAT is
    // exactly the class amount. Exclusive: 1,000 gives VAT 160 and 1,160 in all.
    if (inclusive) {
      c.net = c.amount.DividedBy(1 + rate);
      c.vat = c.amount - c.net;
    } else {
      c.net = c.amount;
      c.vat = c.net.Times(rate);
    }
    split.net += c.net;
    split.vat += c.vat;
    split.classes.push_back(c);
  }
  split.total = split.net + split.vat;
  return split;
}

namespace docs {

// Every revenue line comes before any VAT line. With reverse the amount goes in the first money
// column, the one CreateCreditNote uses for revenue against the receivable in the second;
// otherwise in the second. A class gets no revenue line without positive net and no VAT line
// without positive VAT.
void AppendClassPostings(const std::string& doc_no, const LinedSplit& split, bool reverse,
                         const std::string& customer, std::vector<TJournalLineInit>& lines) {
  auto side = [reverse](const char* account, Money amount, std::string memo) {
    return reverse ? TJournalLineInit{account, amount.Kes(), 0, std::move(memo)}
                   : TJournalLineInit{account, 0, amount.Kes(), std::move(memo)};
  };
  for (const ClassSplit& c : split.classes) {
    if (!c.net.IsPositive()) continue;
    const bool charged = c.vat_class == kVatClass16 || c.vat_class == kVatClass8;
    // Charged classes are named by their rate label, zero-rated and exempt by the raw class
    // string.
    const std::string what =
        charged ? std::string("VAT ") + VatClassLabel(c.vat_class) : c.vat_class;
    if (reverse) {
      lines.push_back(
          side(kAccountRevenue, c.net, doc_no + " Sales Return (" + what + ")" + kDash + customer));
    } else {
      lines.push_back(side(kAccountRevenue, c.net,
                           doc_no + (charged ? " Net Revenue (" : " Revenue (") + what + ")"));
    }
  }
  for (const ClassSplit& c : split.classes) {
    if (!c.vat.IsPositive()) continue;
    const std::string rate = VatClassLabel(c.vat_class);
    lines.push_back(side(kAccountVatControl, c.vat,
                         doc_no + (reverse ? " Output VAT Reversal " : " KRA Output VAT ") + rate));
  }
}

// Joins descriptions with "; " while the result stays within 200 bytes, then adds " ..." and
// stops, so a summary can reach 204 bytes. A first description over 200 bytes on its own is cut at
// a UTF-8 boundary.
std::string SummaryOfLines(const std::vector<TDocumentLineRecord>& lines) {
  // Long enough to name a few lines, short enough for a journal narration.
  constexpr size_t kMaxSummary = 200;
  std::string summary;
  for (const TDocumentLineRecord& line : lines) {
    const std::string next = summary.empty() ? line.description : summary + "; " + line.description;
    if (next.size() > kMaxSummary) {
      if (summary.empty()) summary = PrefixOf(line.description, kMaxSummary);
      summary += " ...";
      break;
    }
    summary = next;
  }
  return summary;
}

// One insert per line in the order given; vat_rate is stored so later class splits keep the rate
// charged.
void InsertLines(TAccountingDB& db, const char* doc_type, int64_t doc_id,
                 const std::vector<TDocumentLineRecord>& lines) {
  for (const TDocumentLineRecord& line : lines) {
    Query q = StoreInternal::Prepare(
        db,
        "INSERT INTO document_lines (doc_type, doc_id, line_no, description, quantity, unit, "
        "unit_price_kes, vat_class, discount_pct, item_id, amount_kes, vat_rate, "
        "credited_line_id) VALUES (:dt, :di, :ln, :ds, :qt, :un, :up, :vc, :dp, :it, :am, :vr, "
        ":cl);");
    q.Bind(":dt", doc_type)
        .Bind(":di", doc_id)
        .Bind(":ln", line.line_no)
        .Bind(":ds", line.description)
        .Bind(":qt", line.quantity)
        .Bind(":un", line.unit)
        .Bind(":up", line.unit_price_kes)
        .Bind(":vc", line.vat_class)
        .Bind(":dp", line.discount_pct);
    // Bound only when positive; ReadLineRow turns a NULL in either column back into 0.
    if (line.item_id > 0) q.Bind(":it", line.item_id);
    if (line.credited_line_id > 0) q.Bind(":cl", line.credited_line_id);
    q.Bind(":am", line.amount_kes).Bind(":vr", line.vat_rate).Exec();
  }
}

std::vector<TDocumentLineRecord> LoadLines(TAccountingDB& db, const char* doc_type,
                                           int64_t doc_id) {
  // Ordered by line number with id breaking ties; an unknown document gives an empty vector.
  std::vector<TDocumentLineRecord> lines;
  Query q = StoreInternal::Prepare(db, std::string(kLineSelect) +
                                           "WHERE l.doc_type = :dt AND l.doc_id = :di ORDER BY "
                                           "l.line_no, l.id;");
  q.Bind(":dt", doc_type).Bind(":di", doc_id).Open();
  for (; !q.Eof(); q.Next()) lines.push_back(ReadLineRow(q));
  return lines;
}

// Ids are narrowed to int, and a NULL item or credited line reads as 0.
TDocumentLineRecord ReadLineRow(const Query& q) {
  TDocumentLineRecord line;
  line.id = static_cast<int>(q.Int("id"));
  line.line_no = static_cast<int>(q.Int("line_no"));
  line.description = q.Text("description");
  line.quantity = q.Real("quantity");
  line.unit = q.Text("unit");
  line.unit_price_kes = q.Real("unit_price_kes");
  line.vat_class = q.Text("vat_class");
  line.discount_pct = q.Real("discount_pct");
  line.item_id = q.IsNull("item_id") ? 0 : static_cast<int>(q.Int("item_id"));
  line.amount_kes = q.Real("amount_kes");
  line.vat_rate = q.Real("vat_rate");
  line.credited_line_id =
      q.IsNull("credited_line_id") ? 0 : static_cast<int>(q.Int("credited_line_id"));
  line.credited_quantity = q.Real("credited_quantity");
  return line;
}

// Fields at commas; a field that opens with a double quote (after any blanks)
// runs to its closing quote, may hold commas, and reads "" as one quote.
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  // Example: a, "b,""c""" ,d gives a, then b,"c" plus the blank after the closing quote, then d.
  // An empty line gives one empty field, and a trailing comma adds a final empty one.
  for (;;) {
    std::string field;
    // Blanks are skipped only to look for a quote; an unquoted field keeps its leading blanks
    // because i does not move to j.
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

}  // namespace docs

namespace {

// Reads the lines of the listed documents at once: every line of their type
// from the lowest id listed on, handed to the record it belongs to.
template <typename Record>
void FillListLines(TAccountingDB& db, const char* doc_type, std::vector<Record>& records) {
  if (records.empty()) return;
  // Rows of documents not in the list are read too and dropped by the map lookup. Pointers into
  // records stay valid because the vector is never resized here.
  std::map<int64_t, Record*> by_id;
  int64_t lowest = records.front().id;
  for (Record& r : records) {
    // Cleared first, so a record with no stored lines ends with none.
    r.lines.clear();
    by_id[r.id] = &r;
    lowest = std::min<int64_t>(lowest, r.id);
  }
  Query q = StoreInternal::Prepare(
      db, std::string(docs::kLineSelect) +
              "WHERE l.doc_type = :dt AND l.doc_id >= :lo ORDER BY l.doc_id, l.line_no, l.id;");
  q.Bind(":dt", doc_type).Bind(":lo", lowest).Open();
  for (; !q.Eof(); q.Next()) {
    const auto found = by_id.find(q.Int("doc_id"));
    if (found != by_id.end()) found->second->lines.push_back(docs::ReadLineRow(q));
  }
}

}  // namespace

void TAccountingDB::FillLines(std::vector<TInvoiceRecord>& invoices) {
  FillListLines(*this, docs::kLinesOfInvoice, invoices);
}
void TAccountingDB::FillLines(std::vector<TQuotationRecord>& quotations) {
  FillListLines(*this, docs::kLinesOfQuotation, quotations);
}
void TAccountingDB::FillLines(std::vector<TCreditNoteRecord>& notes) {
  FillListLines(*this, docs::kLinesOfCreditNote, notes);
}

}  // namespace orvanta
