// The item list's routes through the real server: saved, searched, exported
// and imported as CSV, deleted; refusals answered in the store's words.
#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

class ItemRoutesTest : public ApiServerTest {};

TEST_F(ItemRoutesTest, ItemsAreSavedSearchedExportedImportedAndDeleted) {
  // vatClass is sent as "16" and comes back as "VAT_16". The saved item carries exactly these
  // seven keys.
  const Reply saved = Post("/api/item-save", Json({{"code", "CH-01"},
                                                   {"name", "Office chair"},
                                                   {"unit", "pcs"},
                                                   {"unitPriceKES", 4500},
                                                   {"vatClass", "16"},
                                                   {"kraItemCode", "5022110801"}})
                                                 .dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(KeysOf(saved.json["item"]),
            (Keys{"id", "code", "name", "unit", "unitPriceKES", "vatClass", "kraItemCode"}));
  EXPECT_EQ(saved.json["item"]["vatClass"], "VAT_16");
  // An item with no code, whose price has a fraction, is also accepted.
  ASSERT_EQ(Post("/api/item-save",
                 Json({{"name", "Diesel"}, {"unitPriceKES", 182.5}, {"vatClass", "8"}}).dump())
                .status,
            200);

  EXPECT_EQ(Get("/api/items").json["items"].size(), 2u);
  const Reply found = Get("/api/items?q=chair");
  ASSERT_EQ(found.json["items"].size(), 1u);
  EXPECT_EQ(found.json["items"][0]["name"], "Office chair");

  // Codes clash regardless of case: "ch-01" is refused against "CH-01", and the error names the
  // item that already uses it.
  const Reply refused = Post("/api/item-save", Json({{"code", "ch-01"}, {"name", "Desk"}}).dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, ErrorJson("Item code \"ch-01\" is already used by Office chair."));

  const Reply exported = Get("/api/items-export");
  EXPECT_EQ(exported.json["fileName"], "orvanta_items.csv");
  const std::string csv = exported.json["csv"].get<std::string>();
  // The header row ends at the first '\r', so the export ends its lines with CRLF.
  EXPECT_EQ(csv.substr(0, csv.find('\r')), "Code,Name,Unit,UnitPriceKES,VatClass,KraItemCode");

  // The file back with one price changed: the coded item is changed, the
  // other (no code) is added again.
  std::string changed = csv;
  // Prices are exported with two decimals, so the 7-character "4500.00" is swapped for "4750.00".
  changed.replace(changed.find("4500.00"), 7, "4750.00");
  const Reply imported = Post("/api/items-import", Json({{"csv", changed}}).dump());
  ASSERT_EQ(imported.status, 200) << imported.body;
  // The import matches rows by code: the chair's row updates it, while Diesel has no code and is
  // added as a new item.
  EXPECT_EQ(imported.json["updated"], 1);
  EXPECT_EQ(imported.json["added"], 1);
  EXPECT_EQ(Get("/api/items?q=CH-01").json["items"][0]["unitPriceKES"], 4750.0);
  const Reply bad = Post("/api/items-import", Json({{"csv", "code,price\nX,1\n"}}).dump());
  // A first line without a Name column is refused before any row is read.
  EXPECT_EQ(bad.body, ErrorJson("The item list file needs a Name column in its first line."));

  const int id = saved.json["item"]["id"].get<int>();
  EXPECT_EQ(Post("/api/item-delete", Json({{"id", id}}).dump()).status, 200);
  const Reply gone = Post("/api/item-delete", Json({{"id", id}}).dump());
  // Deleting the same id a second time finds nothing and answers 404.
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, ErrorJson("That item is no longer in the item list."));
  // The chair and two Diesels after the import, less the deleted chair, leave 2.
  EXPECT_EQ(Get("/api/items").json["items"].size(), 2u);
}

}  // namespace
}  // namespace orvanta::testing
