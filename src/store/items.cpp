// The item list: what document lines are picked from (name, unit, price, VAT
// class, the business's own code and KRA's item classification code), kept in
// the book's items table, and its CSV file for import and export.
#include <cmath>
#include <set>

#include "base/text_util.h"
#include "store/accounting_db.h"
#include "store/document_support.h"
#include "store/vat_classes.h"

namespace orvanta {

namespace {

using DB = TAccountingDB;

// Keeps the item list in the items table and carries it to and from a CSV file. Every save, from
// the editor or from an import row, passes through CheckItem, which trims and bounds the fields,
// rounds the price, settles the VAT class and refuses a code another item holds, and then through
// WriteItem, which updates a row whose id is above 0 and inserts otherwise. An import checks every
// row inside one write scope and writes none until all have passed. Export guards text against
// spreadsheet formulas, and import takes the guard off again.
constexpr size_t kMaxName = 200;
constexpr size_t kMaxCode = 40;
constexpr size_t kMaxUnit = 20;
// The import refuses the file on its 10,001st non-blank data row, the figure its message names.
constexpr size_t kMaxImportRows = 10000;

void ReadItemRow(const Query& q, TItemRecord& r) {
  r.id = static_cast<int>(q.Int("id"));
  r.code = q.Text("code");
  r.name = q.Text("name");
  r.unit = q.Text("unit");
  r.unit_price_kes = q.Real("unit_price_kes");
  r.vat_class = q.Text("vat_class");
  r.kra_item_code = q.Text("kra_item_code");
  r.created_at = q.Text("created_at");
}

// False when no row has this id; used both to confirm an item still exists and to read a row back
// as stored.
bool FindItem(TAccountingDB& db, int id, TItemRecord& out) {
  Query q = StoreInternal::Prepare(db, "SELECT * FROM items WHERE id = :id;");
  q.Bind(":id", id).Open();
  if (q.Eof()) return false;
  ReadItemRow(q, out);
  return true;
}

// The item as it would be stored, or false with the reason.
bool CheckItem(TAccountingDB& db, const TItemRecord& given, TItemRecord& item, std::string& error) {
  // Starts as a copy, so the id and any other field carry over; the price is checked on the raw
  // value and only then rounded.
  item = given;
  item.name = Trim(given.name);
  item.code = Trim(given.code);
  item.unit = Trim(given.unit);
  item.kra_item_code = Trim(given.kra_item_code);
  if (item.name.empty()) {
    error = "An item needs a name.";
    return false;
  }
  if (item.name.size() > kMaxName || item.code.size() > kMaxCode ||
      item.kra_item_code.size() > kMaxCode || item.unit.size() > kMaxUnit) {
    error = "Item name, code or unit is too long.";
    return false;
  }
  if (!std::isfinite(given.unit_price_kes) || given.unit_price_kes < 0 ||
      given.unit_price_kes > DB::kMaxAmountKES) {
    error = "Item price must be KES 0.00 or more.";
    return false;
  }
  item.unit_price_kes = DB::RoundMoney(given.unit_price_kes);
  const std::string given_class = Trim(given.vat_class);
  // An empty class means 16 %; NormalizeVatClass gives back empty text for a class it does not
  // know, which the next check turns into the refusal.
  item.vat_class = given_class.empty() ? kVatClass16 : NormalizeVatClass(given_class);
  if (item.vat_class.empty()) {
    error = "VAT class \"" + given_class + "\" is not one of 16 %, 8 %, zero-rated or exempt.";
    return false;
  }
  if (!item.code.empty()) {
    // Codes compare without regard to case, and `id <> :id` leaves the item's own row out, so
    // saving an item again under its unchanged code passes. Empty codes are never compared, so any
    // number of items may have none.
    Query q = StoreInternal::Prepare(
        db,
        "SELECT name FROM items WHERE code <> '' AND UPPER(code) = UPPER(:c) AND id <> :id "
        "LIMIT 1;");
    q.Bind(":c", item.code).Bind(":id", item.id).Open();
    if (!q.Eof()) {
      error = "Item code \"" + item.code + "\" is already used by " + q.Text("name") + ".";
      return false;
    }
  }
  return true;
}

void WriteItem(TAccountingDB& db, TItemRecord& item) {
  // An id above 0 means the row already exists; after an insert the new row id is written back
  // into `item`, which the import's counts and SaveItem's read-back rely on.
  const bool saved_before = item.id > 0;
  Query q = StoreInternal::Prepare(
      db, saved_before ? "UPDATE items SET code = :c, name = :n, unit = :u, unit_price_kes = :p, "
                         "vat_class = :v, kra_item_code = :k WHERE id = :id;"
                       : "INSERT INTO items (code, name, unit, unit_price_kes, vat_class, "
                         "kra_item_code, created_at) VALUES (:c, :n, :u, :p, :v, :k, :ca);");
  q.Bind(":c", item.code)
      .Bind(":n", item.name)
      .Bind(":u", item.unit)
      .Bind(":p", item.unit_price_kes)
      .Bind(":v", item.vat_class)
      .Bind(":k", item.kra_item_code);
  if (saved_before)
    q.Bind(":id", item.id);
  else
    q.Bind(":ca", db.NowStamp());
  q.Exec();
  if (!saved_before) item.id = static_cast<int>(StoreInternal::LastInsertRowId(db));
}

// A spreadsheet takes a field that starts with one of these for a formula;
// exported text that does gets a leading apostrophe, and the import takes it
// off again.
bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string CsvText(std::string text) {
  for (char& c : text)
    if (c == '"' || c == '\r' || c == '\n') c = c == '"' ? '\'' : ' ';
  if (StartsLikeFormula(text)) text.insert(0, 1, '\'');
  return "\"" + text + "\"";
}

std::string FromCsvText(const std::string& field) {
  std::string text = Trim(field);
  // The apostrophe comes off only when a formula character follows it, so text such as "'Tis"
  // keeps its own apostrophe.
  if (text.size() > 1 && text.front() == '\'' && StartsLikeFormula(text.substr(1)))
    text.erase(0, 1);
  return text;
}

// "1,250.50" or "1250.5" -> 1250.5; false for anything else.
bool ParsePrice(const std::string& field, double& value) {
  std::string digits;
  // Every comma is dropped as a thousands separator. A minus sign fails the digit test, so a
  // negative price is refused here, before CheckItem sees it; ".5" and "5." pass, a lone "." does
  // not.
  for (char c : Trim(field))
    if (c != ',') digits += c;
  if (digits.empty()) {
    // A blank price cell reads as KES 0.00, not as an error.
    value = 0;
    return true;
  }
  size_t dots = 0;
  for (char c : digits) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  if (dots > 1 || digits == ".") return false;
  value = std::stod(digits);
  return true;
}

std::string Compact(const std::string& header) {
  std::string out;
  // "Unit_Price-KES" and "unit price kes" both become "unitpricekes"; other punctuation such as
  // brackets stays and stops a match.
  for (char c : LowerAscii(Trim(header)))
    if (c != ' ' && c != '_' && c != '-') out += c;
  return out;
}

}  // namespace

std::vector<TItemRecord> TAccountingDB::ListItems(const std::string& search) {
  std::vector<TItemRecord> items;
  const std::string text = Trim(search);
  // An empty search matches every item; otherwise the text may appear anywhere in the name, code
  // or KRA code, case ignored.
  Query q = Prepare(
      "SELECT * FROM items WHERE :q = '' OR instr(UPPER(name), UPPER(:q)) > 0 OR "
      "instr(UPPER(code), UPPER(:q)) > 0 OR instr(UPPER(kra_item_code), UPPER(:q)) > 0 "
      "ORDER BY UPPER(name), id;");
  q.Bind(":q", text).Open();
  for (; !q.Eof(); q.Next()) {
    TItemRecord r;
    ReadItemRow(q, r);
    items.push_back(std::move(r));
  }
  return items;
}

bool TAccountingDB::SaveItem(const TItemRecord& given, TItemRecord& saved, std::string& error) {
  saved = TItemRecord{};
  error.clear();
  WriteScope scope = BeginWrite();
  TItemRecord existing;
  // An id that no longer exists is refused here, since the UPDATE in WriteItem would otherwise
  // change no row and report nothing.
  if (given.id != 0 && !FindItem(*this, given.id, existing)) {
    error = "That item is no longer in the item list.";
    return false;
  }
  TItemRecord item;
  if (!CheckItem(*this, given, item, error)) return false;
  WriteItem(*this, item);
  scope.Commit();
  // Read back after the commit, so the caller gets the item as stored, its rounded price and
  // normalised class included.
  return FindItem(*this, item.id, saved);
}

bool TAccountingDB::DeleteItem(int id, std::string& error) {
  error.clear();
  WriteScope scope = BeginWrite();
  TItemRecord existing;
  if (!FindItem(*this, id, existing)) {
    error = "That item is no longer in the item list.";
    return false;
  }
  Prepare("DELETE FROM items WHERE id = :id;").Bind(":id", id).Exec();
  scope.Commit();
  return true;
}

std::string TAccountingDB::ExportItemsCsv() {
  std::string out = "Code,Name,Unit,UnitPriceKES,VatClass,KraItemCode\r\n";
  for (const TItemRecord& i : ListItems()) {
    // Written from whole cents, so no locale can change the decimal point.
    const long long cents = std::llround(i.unit_price_kes * 100);
    const std::string fraction = std::to_string(100 + cents % 100).substr(1);
    out += CsvText(i.code) + "," + CsvText(i.name) + "," + CsvText(i.unit) + "," +
           std::to_string(cents / 100) + "." + fraction;
    out += "," + i.vat_class + "," + CsvText(i.kra_item_code) + "\r\n";
  }
  return out;
}

bool TAccountingDB::ImportItemsCsv(std::string_view csv, TItemImportCounts& counts,
                                   std::string& error) {
  counts = TItemImportCounts{};
  error.clear();
  // Drops a UTF-8 byte order mark, which would otherwise cling to the first header name.
  if (csv.size() >= 3 && csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
  size_t pos = 0;
  std::string_view line;
  std::vector<std::string> header;
  // The header is the first non-blank line.
  while (header.empty() && NextLine(csv, pos, line))
    if (!Trim(line).empty()) header = docs::SplitCsvLine(line);
  int col_code = -1, col_name = -1, col_unit = -1, col_price = -1, col_class = -1, col_kra = -1;
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string h = Compact(header[i]);
    const int at = static_cast<int>(i);
    // Unknown headers are ignored, and a later column with the same meaning replaces an earlier
    // one; only Name must be present.
    if (h == "code" || h == "itemcode") col_code = at;
    if (h == "name" || h == "itemname") col_name = at;
    if (h == "unit") col_unit = at;
    if (h == "unitpricekes" || h == "unitprice" || h == "price" || h == "pricekes") col_price = at;
    if (h == "vatclass" || h == "vat") col_class = at;
    if (h == "kraitemcode" || h == "kracode" || h == "itemclassificationcode") col_kra = at;
  }
  if (col_name < 0) {
    error = "The item list file needs a Name column in its first line.";
    return false;
  }
  WriteScope scope = BeginWrite();
  std::vector<TItemRecord> rows;
  std::set<std::string> codes;
  // The header counts as row 1 and blank lines are counted too, so with the header on the file's
  // first line the labels match the spreadsheet's row numbers.
  int row_no = 1;
  while (NextLine(csv, pos, line)) {
    ++row_no;
    if (Trim(line).empty()) continue;
    const std::vector<std::string> f = docs::SplitCsvLine(line);
    auto at = [&f](int col) {
      return col >= 0 && static_cast<size_t>(col) < f.size() ? FromCsvText(f[col]) : std::string();
    };
    const std::string label = "Row " + std::to_string(row_no) + ": ";
    if (rows.size() >= kMaxImportRows) {
      error = "The item list file holds more than 10,000 items.";
      return false;
    }
    TItemRecord given;
    given.code = at(col_code);
    given.name = at(col_name);
    given.unit = at(col_unit);
    given.vat_class = at(col_class);
    given.kra_item_code = at(col_kra);
    if (!ParsePrice(at(col_price), given.unit_price_kes)) {
      error = label + "the price \"" + at(col_price) + "\" is not a number.";
      return false;
    }
    // Codes are compared upper-cased, so "ab1" and "AB1" count as the same code.
    if (!given.code.empty() && !codes.insert(UpperAscii(given.code)).second) {
      error = label + "the code \"" + given.code + "\" appears twice in the file.";
      return false;
    }
    if (!given.code.empty()) {
      // A file row whose code matches a stored item updates that item instead of adding one. A
      // column that is present but blank still counts: an empty price becomes 0 and an empty class
      // becomes 16 %.
      Query q = Prepare("SELECT * FROM items WHERE code <> '' AND UPPER(code) = UPPER(:c);");
      q.Bind(":c", given.code).Open();
      if (!q.Eof()) {
        // A column the file does not have leaves the item's value as it was.
        TItemRecord current;
        ReadItemRow(q, current);
        given.id = current.id;
        if (col_unit < 0) given.unit = current.unit;
        if (col_price < 0) given.unit_price_kes = current.unit_price_kes;
        if (col_class < 0) given.vat_class = current.vat_class;
        if (col_kra < 0) given.kra_item_code = current.kra_item_code;
      }
    }
    TItemRecord item;
    if (!CheckItem(*this, given, item, error)) {
      error = label + error;
      return false;
    }
    rows.push_back(std::move(item));
  }
  for (TItemRecord& item : rows) {
    // Rows that matched a stored item are counted as updated, the rest as added; nothing is
    // written until every row has passed its checks.
    ++(item.id > 0 ? counts.updated : counts.added);
    WriteItem(*this, item);
  }
  scope.Commit();
  return true;
}

}  // namespace orvanta
