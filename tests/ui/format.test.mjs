// The pure modules of the browser UI under Node's own test runner:
//   node --test tests/ui/
import assert from "node:assert/strict";
import { test } from "node:test";

import {
  cents, daysBetween, exceedsAmount, isNegativeAmount, isOpen, isPositiveAmount, kes, matches, money,
  overdueDays, parseAmount, parseDate, parsePercent, parseQuantity, sameAmount, showDate, todayIso, vatEstimate
} from "../../ui/js/format.js";

test("amounts: figures with an optional thousands comma and decimal point, nothing else", () => {
  const good = [["5", 5], ["5000", 5000], ["5,000", 5000], ["12,500.50", 12500.5], ["1250.5", 1250.5],
    [" 7.25 ", 7.25], ["1,234,567.89", 1234567.89], ["0.99", 0.99], [".5", 0.5], ["10.", 10]];
  for (const [text, value] of good) assert.equal(parseAmount(text), value, text);
  // "5k" was once read as 5 and posted; a comma in the wrong place is no decimal comma.
  const bad = ["5k", "k5", "", "  ", "1.2.3", "12,50", "1,00,000", "-4", "+4", "4e3", "1.234", "KES 100", "5 000", "0x10", "1,2345"];
  for (const text of bad) assert.equal(parseAmount(text), null, JSON.stringify(text));
});

test("quantities and percentages: figures only, a typed letter is never read as nothing", () => {
  const quantities = [["3", 3], ["2.5", 2.5], ["0.125", 0.125], ["1,250", 1250], ["1,250.5", 1250.5], [".5", 0.5], [" 4 ", 4]];
  for (const [text, value] of quantities) assert.equal(parseQuantity(text), value, text);
  // "1,2" is no thousands grouping: it was once read as 12.
  for (const text of ["1,2OO", "2O", "1,2", "1.2345", "-1", "", "2 pcs", "1e3"])
    assert.equal(parseQuantity(text), null, JSON.stringify(text));
  for (const [text, value] of [["10", 10], ["2.5", 2.5], ["0", 0]]) assert.equal(parsePercent(text), value, text);
  for (const text of ["10%", "1O", "-5", "", "1,5"]) assert.equal(parsePercent(text), null, JSON.stringify(text));
});

test("dates: read day first, or as yyyy-mm-dd; never guessed", () => {
  const cases = [
    ["16/12/2026", "2026-12-16"], ["1/2/2026", "2026-02-01"], ["01-02-2026", "2026-02-01"],
    ["29.02.2028", "2028-02-29"], ["2026-12-16", "2026-12-16"], [" 31/12/2026 ", "2026-12-31"]];
  for (const [text, iso] of cases) assert.equal(parseDate(text), iso, text);
  // 12/16/2026 is month first: there is no 16th month, so it is refused, not swapped.
  for (const text of ["12/16/2026", "31/04/2026", "29/02/2027", "16/12/26", "2026/12/16", "16 Dec 2026", "", "0/1/2026"])
    assert.equal(parseDate(text), null, text);
});

test("dates are shown day first, with any time kept", () => {
  assert.equal(showDate("2026-12-16"), "16/12/2026");
  assert.equal(showDate("2026-03-01 10:15:00"), "01/03/2026 10:15:00");
  assert.equal(showDate(""), "");
  assert.equal(showDate("soon"), "soon");
  assert.equal(todayIso(new Date(2026, 0, 5)), "2026-01-05");
  assert.equal(daysBetween("2026-12-16", "2027-02-14"), 60);
  assert.equal(daysBetween("2026-03-01", "2026-02-28"), -1);
});

test("the VAT estimate uses the rate it is given", () => {
  assert.deepEqual(vatEstimate("VAT_16_EXCL", 1000, 16), { net: 1000, vat: 160, total: 1160 });
  assert.deepEqual(vatEstimate("VAT_16_INCL", 1160, 16), { net: 1000, vat: 160, total: 1160 });
  assert.deepEqual(vatEstimate("VAT_16_EXCL", 1000, 8), { net: 1000, vat: 80, total: 1080 });
  assert.deepEqual(vatEstimate("EXEMPT", 1000, 16), { net: 1000, vat: 0, total: 1000 });
  assert.deepEqual(vatEstimate("ZERO_RATED", 99.99, 16), { net: 99.99, vat: 0, total: 99.99 });
  assert.deepEqual(vatEstimate("VAT_16_INCL", 100, 0), { net: 100, vat: 0, total: 100 });
});

test("money and search text", () => {
  assert.equal(kes(1234.5), "KES 1,234.50");
  assert.equal(kes(-19440), "-KES 19,440.00");
  assert.equal(kes(0.005), "KES 0.01");
  assert.ok(matches("acme", "INV-1", "Acme Traders"));
  assert.ok(!matches("acme", "INV-1", null, undefined));
  assert.ok(matches("  ", "anything"));
});

test("amounts compare in whole cents, without a tolerance", () => {
  assert.equal(cents(1.15), 115);  // 1.15 * 100 is 114.99999999999999 in binary
  assert.equal(cents("1234.5"), 123450);
  assert.equal(cents(-0.01), -1);
  assert.equal(cents("x"), 0);
  // 0.1 + 0.2 is 0.30000000000000004: the same amount as 0.30, but not the same number.
  assert.notEqual(0.1 + 0.2, 0.3);
  assert.ok(sameAmount(0.1 + 0.2, 0.3));
  assert.ok(sameAmount("116000.00", 116000));
  assert.ok(!sameAmount(100, 100.01));
  // A payment exceeds a balance by a cent or not at all.
  const fits = [[500, 500, false], [500.01, 500, true], [0.1 + 0.2, 0.3, false], [0.31, 0.1 + 0.2, true]];
  for (const [amount, balance, over] of fits) assert.equal(exceedsAmount(amount, balance), over, `${amount} > ${balance}`);
  assert.ok(isPositiveAmount(0.01) && !isPositiveAmount(0) && !isPositiveAmount(-0.01));
  assert.ok(isNegativeAmount(-0.01) && !isNegativeAmount(0) && !isNegativeAmount(0.01));
  assert.ok(!isNegativeAmount(0.1 + 0.2 - 0.3));  // 5.5e-17: no amount at all
});

test("an invoice is open by the book's rule on its stored balance", () => {
  const open = [[0.0091, true], [0.01, true], [1e9, true], [0.009, false], [0, false], [-5, false]];
  for (const [balance, expected] of open) assert.equal(isOpen({ balanceKES: balance }), expected, String(balance));
});

test("amounts shown back in a form read as money, and are read again as the same amount", () => {
  for (const [v, text] of [[1250, "1,250.00"], [12500.5, "12,500.50"], [0.1 + 0.2, "0.30"], [1234567.891, "1,234,567.89"], [0, "0.00"]]) {
    assert.equal(money(v), text, String(v));
    assert.equal(parseAmount(money(v)), Math.round(v * 100) / 100, text);
  }
});

test("an open invoice is overdue by the whole days past its due date; a settled one never", () => {
  const today = "2026-12-17";
  const cases = [
    [{ balanceKES: 1160, dueDate: "2026-12-02" }, 15],
    [{ balanceKES: 960, dueDate: "2026-12-16" }, 1],
    [{ balanceKES: 1160, dueDate: "2026-12-17" }, 0],   // due today: not yet late
    [{ balanceKES: 1160, dueDate: "2027-01-16" }, 0],
    [{ balanceKES: 0, dueDate: "2026-11-01" }, 0],      // paid
    [{ balanceKES: 0.004, dueDate: "2026-11-01" }, 0],  // settled to the cent
    [{ balanceKES: 500, dueDate: "" }, 0],
    [{ balanceKES: 500, dueDate: "soon" }, 0],
    [{ balanceKES: 500, dueDate: "2025-12-17" }, 365]
  ];
  for (const [inv, late] of cases) assert.equal(overdueDays(inv, today), late, JSON.stringify(inv));
});
