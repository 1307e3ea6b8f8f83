// The codes of the chart of accounts that the book seeds and posts to. The
// codes are stored in every journal line, so they never change; a name
// shown to the user lives in the chart itself (chart.cpp).
#pragma once

namespace orvanta {

inline constexpr const char* kAccountCashMpesa = "1010";      // cash in hand and M-Pesa till
inline constexpr const char* kAccountBank = "1020";           // bank account
inline constexpr const char* kAccountReceivable = "1100";     // customers' open invoices
inline constexpr const char* kAccountWhtReceivable = "1150";  // withholding tax certificates due
inline constexpr const char* kAccountPayable = "2010";        // suppliers paid on credit
inline constexpr const char* kAccountVatControl = "2100";     // output VAT less input VAT for KRA
inline constexpr const char* kAccountOwnerCapital = "3010";   // the owner's capital
inline constexpr const char* kAccountRevenue = "4010";        // sales and service revenue
inline constexpr const char* kAccountDirectCosts = "5010";    // cost of sales, direct costs
inline constexpr const char* kAccountOperatingExpenses = "5020";  // operating and admin expenses

}  // namespace orvanta
