// The line editor's figures agree with the engine's, from the same
// hand-worked cases: each line rounded to the cent, VAT on each class's sum.
import assert from "node:assert/strict";
import { test } from "node:test";

import { lineAmount, splitLines, standardPct } from "../../ui/js/line_editor.js";

test("lines: the mixed invoice, prices before VAT", () => {
  const lines = [
    { quantity: 3, unitPriceKES: 4500, discountPct: 10, vatClass: "VAT_16" },
    { quantity: 40, unitPriceKES: 182.5, discountPct: 0, vatClass: "VAT_8" },
    { quantity: 10, unitPriceKES: 215, discountPct: 0, vatClass: "EXEMPT" },
    { quantity: 1, unitPriceKES: 1000, discountPct: 0, vatClass: "VAT_16" }
  ];
  assert.equal(lineAmount(lines[0]), 12150);
  const split = splitLines(lines, false, 16);
  assert.deepEqual(split.classes, [
    { vatClass: "VAT_16", net: 13150, vat: 2104 },
    { vatClass: "VAT_8", net: 7300, vat: 584 },
    { vatClass: "EXEMPT", net: 2150, vat: 0 }
  ]);
  assert.deepEqual([split.net, split.vat, split.total], [22600, 2688, 25288]);
});

test("lines: prices including VAT that do not divide evenly, VAT on each class's sum", () => {
  const uneven = splitLines([
    { quantity: 3, unitPriceKES: 33.33, vatClass: "VAT_16" },
    { quantity: 1, unitPriceKES: 100, vatClass: "VAT_8" }
  ], true, 16);
  assert.deepEqual([uneven.net, uneven.vat, uneven.total], [178.79, 21.2, 199.99]);
  const sum = splitLines([12.5, 12.5, 12.5].map((p) => ({ quantity: 1, unitPriceKES: p, vatClass: "VAT_16" })), true, 16);
  assert.deepEqual([sum.net, sum.vat], [32.33, 5.17]);
  // A book without a rate of its own charges 16 %, as the engine does.
  assert.equal(standardPct(0), 16);
});
