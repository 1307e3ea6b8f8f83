// The VAT classes a document line carries (and how its quantity is written), as KRA's electronic
// tax invoice names its tax types: B 16 % (the standard rate), E 8 %, C zero-rated and A exempt.
// The keywords are stored in document_lines.vat_class and items .vat_class: never rename them. The
// order of kVatClasses is the order in which documents, journal lines and VAT summaries list the
// classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/money.h"
#include "store/records.h"

namespace orvanta {

inline constexpr const char* kVatClass16 = "VAT_16";
inline constexpr const char* kVatClass8 = "VAT_8";
inline constexpr const char* kVatClassZero = "ZERO_RATED";
inline constexpr const char* kVatClassExempt = "EXEMPT";
inline constexpr const char* kVatClasses[] = {kVatClass16, kVatClass8, kVatClassZero,
                                              kVatClassExempt};

// The keyword for the spellings a user or a file may give ("16", "16%",
// "VAT_16", "B", "8", "E", "ZERO", "ZERO_RATED", "C", "EXEMPT", "A", any
// case, spaces around ignored); empty when it names no class.
std::string NormalizeVatClass(std::string_view given);

// The fraction charged: the book's standard rate for 16 %, 0.08 for 8 %,
// nothing for zero-rated and exempt.
double VatClassRate(std::string_view vat_class, double standard_rate);

// "16 %", "8 %", "Zero-rated", "Exempt": how pages and slips name a class.
const char* VatClassLabel(std::string_view vat_class);

// KRA's letter for the class: "B", "E", "C", "A".
const char* VatClassLetter(std::string_view vat_class);

// The standard rate as a fraction: the settings' percentage, or 16 % when the
// settings hold 0 or less.
double StandardVatRate(const TAccountingSettings& settings);

// One VAT class of a document: the sum of its line amounts, and the net and
// VAT worked out from that sum.
struct TVatClassSplit {
  std::string vat_class;
  Money amount;
  Money net;
  Money vat;
};
// A document's figures from its lines: VAT worked out per class on the sum of
// the class's rounded line amounts, added on top (exclusive prices) or taken
// out (inclusive prices); the totals are the sums of the rounded parts.
// Classes appear in the order of kVatClasses, only those with lines.
struct TLinedVatSplit {
  std::vector<TVatClassSplit> classes;
  Money net;
  Money vat;
  Money total;
};
TLinedVatSplit SplitLinesByVatClass(const std::vector<TDocumentLineRecord>& lines, bool inclusive,
                                    double standard_rate);

// A line's quantity as documents write it: up to three decimals, without
// trailing zeros ("2", "1.5", "0.125").
std::string FormatQuantity(double quantity);

}  // namespace orvanta
