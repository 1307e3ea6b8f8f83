// The open-invoice picker: a filter box over a select of every open invoice
// (state.js keeps the list), for receipts, credit notes, payments and
// M-Pesa matching.
import { fillSelect, h } from "./dom.js";
import { kes, matches } from "./format.js";
import { app, label, openInvoices } from "./state.js";

// The choices of an open-invoice picker, narrowed by what is typed in its
// filter (invoice number, customer name or KRA PIN).
function openInvoiceOptions(query, texts, extra) {
  const all = openInvoices();
  const q = String(query || "").trim();
  const shown = all.filter((i) => matches(q, i.invoiceNo, i.customerName, i.customerKraPin));
  let first;
  if (app.OPEN === null) first = app.openError ? "Open invoices could not be loaded" : "Loading open invoices…";
  else if (!all.length) first = texts.none;
  else if (!shown.length) first = "No open invoice matches “" + q + "”";
  else if (q) first = shown.length + " of " + all.length + " open invoices match — choose one…";
  else first = texts.choose;
  return [{ value: "", text: first }].concat(shown.map((i) => ({ value: String(i.id),
    text: i.invoiceNo + " — " + i.customerName + " — open " + kes(i.balanceKES) + (extra ? extra(i) : "") })));
}
// A filter box over a select of the open invoices. Typing narrows the list;
// a choice the filter hides is dropped and announced as a change.
export function openInvoicePicker(texts, extra) {
  const filter = h("input", { type: "search", class: "pick-filter", autocomplete: "off", "aria-label": texts.filterLabel || "Find an open invoice" });
  const sel = h("select");
  function fill(keep) {
    const before = sel.value;
    filter.placeholder = "Find by invoice number or " + label("client").toLowerCase() + " name";
    fillSelect(sel, openInvoiceOptions(filter.value, texts, extra), keep !== undefined ? keep : sel.value);
    return sel.value !== before;
  }
  filter.addEventListener("input", () => { if (fill()) sel.dispatchEvent(new Event("change")); });
  return { filter, select: sel, fill };
}
