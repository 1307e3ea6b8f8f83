// The item list: saved, found, changed and deleted; refusals in words; and
// its CSV file, which goes out safe for a spreadsheet and comes back in.
#include <gtest/gtest.h>

#include "store/document_test_support.h"

namespace orvanta::testing {
namespace {

// Builds an unsaved item, its id left at the record's default, from the fields the tests vary; the
// KRA code is optional.
TItemRecord Item(const char* code, const char* name, const char* unit, double price,
                 const char* vat_class, const char* kra = "") {
  TItemRecord i;
  i.code = code;
  i.name = name;
  i.unit = unit;
  i.unit_price_kes = price;
  i.vat_class = vat_class;
  i.kra_item_code = kra;
  return i;
}

class ItemListTest : public StoreTest {
 protected:
  // Expects success and returns the record as stored, with id, normalised fields and creation time
  // filled in.
  TItemRecord Save(const TItemRecord& item) {
    TItemRecord saved;
    std::string error;
    EXPECT_TRUE(db_->SaveItem(item, saved, error)) << error;
    return saved;
  }
  // Keeps ListItems' order, which the expectations show is by name.
  std::vector<std::string> Names(const std::string& search = "") {
    std::vector<std::string> names;
    for (const TItemRecord& i : db_->ListItems(search)) names.push_back(i.name);
    return names;
  }
};

TEST_F(ItemListTest, ItemsAreSavedFoundChangedAndDeleted) {
  // Padding, a third price decimal and the bare class "16" test normalisation: trimmed code and
  // name, price rounded to 4500.00, class stored as VAT_16.
  const TItemRecord chairs =
      Save(Item(" CH-01 ", " Office chair ", "pcs", 4500.004, "16", "5022110801"));
  EXPECT_GT(chairs.id, 0);
  EXPECT_EQ(chairs.code, "CH-01");
  EXPECT_EQ(chairs.name, "Office chair");
  EXPECT_EQ(chairs.unit_price_kes, 4500.00);
  EXPECT_EQ(chairs.vat_class, "VAT_16");
  EXPECT_EQ(chairs.kra_item_code, "5022110801");
  EXPECT_EQ(chairs.created_at, "2026-03-15 10:30:00");
  Save(Item("", "Diesel", "L", 182.5, "8"));
  Save(Item("FL-2", "Maize flour 2 kg", "pcs", 215, ""));  // no class: 16 %

  // Listed by name, not in the order saved.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Diesel", "Maize flour 2 kg", "Office chair"}));
  // The search matches the code without regard to case.
  EXPECT_EQ(Names("fl-"), (std::vector<std::string>{"Maize flour 2 kg"}));   // our code
  EXPECT_EQ(Names("50221108"), (std::vector<std::string>{"Office chair"}));  // KRA's
  EXPECT_EQ(Names("DIES"), (std::vector<std::string>{"Diesel"}));            // the name
  EXPECT_EQ(Names("%"), (std::vector<std::string>{}));  // a wildcard is just a character

  // A record that carries an id is changed in place, so the count below stays at three.
  TItemRecord changed = chairs;
  changed.unit_price_kes = 4750;
  changed.vat_class = "exempt";
  const TItemRecord after = Save(changed);
  EXPECT_EQ(after.id, chairs.id);
  EXPECT_EQ(after.unit_price_kes, 4750.00);
  EXPECT_EQ(after.vat_class, "EXEMPT");
  EXPECT_EQ(db_->ListItems().size(), 3u);

  std::string error;
  ASSERT_TRUE(db_->DeleteItem(chairs.id, error)) << error;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Diesel", "Maize flour 2 kg"}));
  // A second delete of the same id is refused with the same message a save of a missing item gets.
  EXPECT_FALSE(db_->DeleteItem(chairs.id, error));
  EXPECT_EQ(error, "That item is no longer in the item list.");
}

// Each case breaks one rule; the snapshot check afterwards shows that none of them wrote anything.
TEST_F(ItemListTest, WrongItemsAreRefusedInWordsAndNothingIsWritten) {
  Save(Item("CH-01", "Office chair", "pcs", 4500, "16"));
  const struct {
    const char* name;
    TItemRecord item;
    const char* message;
  } cases[] = {
      {"no name", Item("X", "  ", "", 1, "16"), "An item needs a name."},
      {"negative price", Item("X", "Desk", "", -1, "16"), "Item price must be KES 0.00 or more."},
      {"unknown class", Item("X", "Desk", "", 1, "12 %"),
       "VAT class \"12 %\" is not one of 16 %, 8 %, zero-rated or exempt."},
      {"code taken, any case", Item("ch-01", "Desk", "", 1, "16"),
       "Item code \"ch-01\" is already used by Office chair."},
      {"no such item",
       [] {
         TItemRecord i = Item("X", "Desk", "", 1, "16");
         // An id no save returned turns the save into an update of an item that is not there.
         i.id = 999;
         return i;
       }(),
       "That item is no longer in the item list."},
  };
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TItemRecord saved;
    std::string error;
    EXPECT_FALSE(db_->SaveItem(c.item, saved, error));
    EXPECT_EQ(error, c.message);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ItemListTest, TheCsvFileGoesOutSafeForASpreadsheetAndComesBackTheSame) {
  // A comma and double quotes in one name, and a name starting with "=", test quoting and the
  // formula guard.
  Save(Item("CH-01", "Office chair, \"executive\"", "pcs", 4500.5, "16", "5022110801"));
  Save(Item("", "=HYPERLINK(\"x\")", "", 0.99, "ZERO_RATED"));
  const std::string csv = db_->ExportItemsCsv();
  // Text fields are quoted, inner double quotes become apostrophes, a leading "=" gets an
  // apostrophe so a spreadsheet shows it as text, prices have two decimals and lines end in CRLF.
  // Rows follow name order, so the formula row comes first.
  EXPECT_EQ(csv,
            "Code,Name,Unit,UnitPriceKES,VatClass,KraItemCode\r\n"
            "\"\",\"'=HYPERLINK('x')\",\"\",0.99,ZERO_RATED,\"\"\r\n"
            "\"CH-01\",\"Office chair, 'executive'\",\"pcs\",4500.50,VAT_16,\"5022110801\"\r\n");

  const std::vector<TItemRecord> exported = db_->ListItems();
  // Emptying the table directly makes the import add every row rather than update any.
  db_->TEST_connection().ExecBatch("DELETE FROM items;");
  TAccountingDB::TItemImportCounts counts;
  std::string error;
  ASSERT_TRUE(db_->ImportItemsCsv(csv, counts, error)) << error;
  EXPECT_EQ(counts.added, 2);
  EXPECT_EQ(counts.updated, 0);
  const std::vector<TItemRecord> back = db_->ListItems();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "=HYPERLINK('x')");  // the guard's apostrophe is taken off
  EXPECT_EQ(back[1].name, "Office chair, 'executive'");
  EXPECT_EQ(back[1].unit_price_kes, 4500.50);
  EXPECT_EQ(back[1].kra_item_code, "5022110801");
}

// An imported row whose code matches a stored one regardless of case updates that item and takes
// the file's spelling of the code; rows without a match are added.
TEST_F(ItemListTest, AnImportChangesItemsByCodeAddsTheRestAndRefusesAWrongRowWhole) {
  Save(Item("CH-01", "Office chair", "pcs", 4500, "16"));
  TAccountingDB::TItemImportCounts counts;
  std::string error;
  // Columns by their names, in any order, with a byte-order mark.
  ASSERT_TRUE(
      db_->ImportItemsCsv("\xEF\xBB\xBFname,price,code,vat class\n"
                          "Office chair (black),\"4,800.00\",ch-01,16\n"
                          "\n"
                          "Diesel,182.50,,8\n",
                          counts, error))
      << error;
  // The blank line is skipped rather than counted or refused.
  EXPECT_EQ(counts.updated, 1);
  EXPECT_EQ(counts.added, 1);
  const std::vector<TItemRecord> items = db_->ListItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].name, "Office chair (black)");
  EXPECT_EQ(items[1].code, "ch-01");
  EXPECT_EQ(items[1].unit_price_kes, 4800.00);
  EXPECT_EQ(items[1].unit, "pcs");  // the file has no unit column: kept
  // items[0] is Diesel in name order, and its class 8 is stored as VAT_8.
  EXPECT_EQ(items[0].vat_class, "VAT_8");

  // Row numbers count the header as row 1. Each file fails on one row and is refused whole, its
  // valid rows included.
  const struct {
    const char* name;
    const char* csv;
    const char* message;
  } refusals[] = {
      {"no name column", "code,price\nX,1\n",
       "The item list file needs a Name column in its first line."},
      {"price not a number", "name,price\nDesk,12\nChair,5k\n",
       "Row 3: the price \"5k\" is not a number."},
      {"code twice", "name,code\nDesk,D1\nChair,d1\n",
       "Row 3: the code \"d1\" appears twice in the file."},
      {"row without a name", "name,price\nDesk,1\n,5\n", "Row 3: An item needs a name."},
  };
  const std::string before = Snapshot();
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(db_->ImportItemsCsv(r.csv, counts, error));
    EXPECT_EQ(error, r.message);
  }
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace orvanta::testing
