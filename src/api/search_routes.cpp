// GET /api/search: one page of any document list, newest first, found by
// number, name, KRA PIN or payment reference among every document in the
// book (store/search.h). Items carry the members of the snapshot's lists.
#include <httplib.h>

#include <cctype>
#include <charconv>

#include "api/routes.h"
#include "store/search.h"

namespace orvanta {

namespace {

constexpr int kPageSize = 50;
// Longer than any number, name or reference a book holds.
constexpr size_t kMaxSearchText = 200;

// invoice_no -> invoiceNo, total_kes -> totalKES: the snapshot's member names.
std::string MemberName(std::string_view column) {
  std::string member;
  size_t start = 0;
  bool first = true;
  while (start <= column.size()) {
    size_t end = column.find('_', start);
    if (end == std::string_view::npos) end = column.size();
    std::string part(column.substr(start, end - start));
    if (part == "kes") {
      part = "KES";
    } else if (!first && !part.empty()) {
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    }
    member += part;
    first = false;
    start = end + 1;
  }
  return member;
}

// A positive page number, else 1.
int PageParam(const httplib::Request& request) {
  const std::string text = request.get_param_value("page");
  int page = 1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (ec != std::errc() || end != text.data() + text.size() || page < 1) return 1;
  return page;
}

}  // namespace

ApiAnswer RouteSearch(const RouteContext& ctx) {
  const std::string kind = ctx.request.get_param_value("kind");
  if (!IsSearchKind(kind))
    return ErrorAnswer(400, "Choose what to search: an unknown list was asked for.");
  const std::string text = ctx.request.get_param_value("q");
  if (text.size() > kMaxSearchText) return ErrorAnswer(400, "The search text is too long.");
  const bool open_only = ctx.request.get_param_value("open") == "1";
  const int page = PageParam(ctx.request);

  const TSearchPage found = SearchDocuments(ctx.store, kind, text, open_only, page, kPageSize);
  Json items = Json::array();
  for (const TSearchRow& row : found.rows) {
    Json item = Json::object();
    for (const auto& [column, value] : row)
      std::visit([&item, &column](const auto& v) { item[MemberName(column)] = v; }, value);
    items.push_back(std::move(item));
  }
  Json out = OkObject();
  out["kind"] = kind;
  out["page"] = page;
  out["pageSize"] = kPageSize;
  out["total"] = found.total;
  out["items"] = std::move(items);
  return OkAnswer(out);
}

}  // namespace orvanta
