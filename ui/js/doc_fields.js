// Pieces the document forms share: VAT treatments and settlements, the
// estimate strip, and the check of a date far in the future.
import { clear, h } from "./dom.js";
import { daysBetween, FAR_AHEAD_DAYS, kes, pct, showDate, todayIso } from "./format.js";
import { vatRatePct } from "./state.js";

// Short option texts: they must fit a form column without being cut.
export function taxModes() {
  const r = pct(vatRatePct());
  return [
    { value: "VAT_16_EXCL", text: "VAT " + r + " added on top" },
    { value: "VAT_16_INCL", text: "VAT " + r + " included" },
    { value: "EXEMPT", text: "VAT exempt" },
    { value: "ZERO_RATED", text: "Zero-rated (0%)" }
  ];
}
export const TENDERS = [
  { value: "CREDIT_INVOICE", text: "On credit (pay later)" },
  { value: "MPESA", text: "Paid now by M-Pesa" },
  { value: "BANK", text: "Paid now by bank" },
  { value: "CASH", text: "Paid now in cash" }
];

export function estimateBox() {
  const box = h("div", { class: "estimate", "aria-live": "polite" });
  box.set = (sub, vat, tot, labels) => {
    labels = labels || ["Net", "VAT", "Total"];
    clear(box).append(
      h("div", null, labels[0], h("strong", null, kes(sub))),
      h("div", null, labels[1], h("strong", null, kes(vat))),
      h("div", null, labels[2], h("strong", null, kes(tot))));
  };
  return box;
}

// A date more than FAR_AHEAD_DAYS ahead is most often a typing slip (a wrong
// year or month); the user is asked once before it is posted.
export function confirmFarDate(iso, what) {
  if (!iso) return true;
  const ahead = daysBetween(todayIso(), iso);
  if (ahead <= FAR_AHEAD_DAYS) return true;
  return window.confirm("The " + what + " " + showDate(iso) + " is " + ahead + " days from today. Post it with this date?");
}
