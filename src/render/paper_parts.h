// Building blocks of the shared "paper" that the A4 documents and the
// statements are laid out on (header, key-value grid, table, totals band,
// signatures, footer). Private to the renderers. Arguments named *_html are
// markup already built and escaped by the caller; plain texts are escaped here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/money.h"

namespace orvanta::paper {

std::string Esc(std::string_view text);
// The escaped money text of an amount ("KES 1,234.50").
std::string MoneyText(double amount);
inline std::string MoneyText(Money amount) {
  return MoneyText(amount.Kes());
}
std::string Bold(const std::string& inner_html);
std::string Sub(const std::string& inner_html);

// The header: crest and company block on the left, document box on the right.
// number_style is the inline style of the block that holds number_html.
struct HeaderParts {
  std::string crest_html;
  std::string company_name;  // plain text
  std::vector<std::string> company_subs_html;
  std::string badge;  // plain text
  std::string number_html;
  std::string number_style;
  std::vector<std::string> doc_subs_html;
  // Keeps the document box on one line per entry (short boxes of business
  // documents); a statement's long title may wrap instead.
  bool docbox_nowrap = false;
};
std::string Header(const HeaderParts& parts);

// One jr-kv cell: the bold label, a space and the value.
std::string GridCell(const std::string& label_html, const std::string& value_html,
                     bool span_both_columns = false);
std::string Grid(const std::vector<std::string>& cells_html);

struct Column {
  Column(std::string title, bool is_amount = false, std::string fixed_width = "")
      : title_html(std::move(title)), amount(is_amount), width(std::move(fixed_width)) {}
  std::string title_html;
  bool amount;        // right-aligned figure column
  std::string width;  // e.g. "90px"; empty for automatic
};
// A jr-tbl table inside jr-table-wrap; rows_html are complete <tr> elements.
std::string Table(const std::vector<Column>& columns, const std::string& rows_html);
// Table cells.
std::string Td(const std::string& inner_html);
std::string NumTd(const std::string& inner_html);
// A cell kept on one line: a document number or a date, which would
// otherwise break at its hyphens when the columns are tight.
std::string WordTd(const std::string& inner_html);

std::string TotalsBand(const std::string& left_html, const std::string& right_html);
// Three signature cells; titles are plain text.
std::string Signatures(const std::string& t1, const std::string& t2, const std::string& t3);
std::string Footer(const std::string& left_html, const std::string& stamp_html);

// The finished page: the style block for the brand colour, then the paper;
// a `landscape` page asks to be printed on A4 turned sideways.
std::string Page(const std::string& brand_color, const std::string& body_html,
                 bool landscape = false);

}  // namespace orvanta::paper
