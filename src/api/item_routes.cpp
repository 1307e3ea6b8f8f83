// The item list's routes: list (with a search), save, delete, and its CSV
// file out and in. The file travels as text in JSON both ways, so the UI
// hands it to the browser as a download and reads an upload the same way.
#include <httplib.h>

#include "api/request_fields.h"
#include "api/routes.h"
#include "base/text_util.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

Json ItemJson(const TItemRecord& i) {
  Json j = Json::object();
  j["id"] = i.id;
  j["code"] = i.code;
  j["name"] = i.name;
  j["unit"] = i.unit;
  j["unitPriceKES"] = i.unit_price_kes;
  j["vatClass"] = i.vat_class;
  j["kraItemCode"] = i.kra_item_code;
  return j;
}

// The file name the export is offered under.
constexpr const char* kItemsFileName = "orvanta_items.csv";

}  // namespace

ApiAnswer RouteItems(const RouteContext& ctx) {
  Json items = Json::array();
  for (const TItemRecord& i : ctx.store.ListItems(ctx.request.get_param_value("q")))
    items.push_back(ItemJson(i));
  Json out = OkObject();
  out["items"] = std::move(items);
  return OkAnswer(out);
}

ApiAnswer RouteItemSave(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  if (const auto too_long = body->TooLongText()) return ErrorAnswer(400, *too_long);
  TItemRecord item;
  item.id = body->Integer("id", 0);
  item.code = body->Text("code", "");
  item.name = body->Text("name", "");
  item.unit = body->Text("unit", "");
  item.unit_price_kes = body->Number("unitPriceKES", 0);
  item.vat_class = body->Text("vatClass", "");
  item.kra_item_code = body->Text("kraItemCode", "");
  TItemRecord saved;
  std::string error;
  if (!ctx.store.SaveItem(item, saved, error)) return ErrorAnswer(400, error);
  Json out = OkObject();
  out["item"] = ItemJson(saved);
  return OkAnswer(out);
}

ApiAnswer RouteItemDelete(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  std::string error;
  if (!ctx.store.DeleteItem(body->Integer("id", 0), error)) return ErrorAnswer(404, error);
  return OkAnswer(OkObject());
}

ApiAnswer RouteItemsExport(const RouteContext& ctx) {
  Json out = OkObject();
  out["fileName"] = kItemsFileName;
  out["csv"] = ctx.store.ExportItemsCsv();
  return OkAnswer(out);
}

ApiAnswer RouteItemsImport(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  const std::string* csv = body->TextRef("csv");
  if (csv == nullptr || Trim(*csv).empty())
    return ErrorAnswer(400, "Choose an item list file (CSV) to import.");
  TAccountingDB::TItemImportCounts counts;
  std::string error;
  if (!ctx.store.ImportItemsCsv(*csv, counts, error)) return ErrorAnswer(400, error);
  Json out = OkObject();
  out["added"] = counts.added;
  out["updated"] = counts.updated;
  return OkAnswer(out);
}

}  // namespace orvanta
