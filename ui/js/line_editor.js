// The lines of an invoice or quotation: description, quantity, unit, unit
// price, VAT class and discount per line, kept by the keyboard (Enter in a
// line goes to the next one, making it when there is none), with the totals
// worked out as the engine does: each line rounded to the cent, VAT on the
// sum of each class, the totals the sums of the rounded parts. A form without
// lines is the one-summary form it always was.
import { api } from "./api.js";
import { checkField, clear, h, icon, select } from "./dom.js";
import { isPositiveAmount, kes, money, num, parseAmount, parsePercent, parseQuantity, round2 } from "./format.js";

export const VAT_CLASSES = [
  { value: "VAT_16", text: "16 %" },
  { value: "VAT_8", text: "8 %" },
  { value: "ZERO_RATED", text: "Zero-rated" },
  { value: "EXEMPT", text: "Exempt" }
];
const LETTER = { VAT_16: "B", VAT_8: "E", ZERO_RATED: "C", EXEMPT: "A" };

export function classLabel(vatClass) {
  const c = VAT_CLASSES.find((x) => x.value === vatClass);
  return (LETTER[vatClass] || "") + " " + (c ? c.text : vatClass);
}

// The book's standard rate as the engine takes it: 16 % when none is set.
export function standardPct(settingsPct) { return num(settingsPct) > 0 ? num(settingsPct) : 16; }


export function lineAmount(l) {
  return round2(num(l.quantity) * num(l.unitPriceKES) * (100 - num(l.discountPct)) / 100);
}

// { classes: [{ vatClass, net, vat }], net, vat, total } from lines carrying
// amountKES (or priced by lineAmount).
export function splitLines(lines, inclusive, ratePct) {
  const out = { classes: [], net: 0, vat: 0, total: 0 };
  for (const c of VAT_CLASSES) {
    const mine = lines.filter((l) => l.vatClass === c.value);
    if (!mine.length) continue;
    const amount = mine.reduce((s, l) => round2(s + (l.amountKES !== undefined ? num(l.amountKES) : lineAmount(l))), 0);
    const r = c.value === "VAT_16" ? standardPct(ratePct) / 100 : c.value === "VAT_8" ? 0.08 : 0;
    let net, vat;
    if (inclusive) { net = round2(amount / (1 + r)); vat = round2(amount - net); } else { net = amount; vat = round2(net * r); }
    out.classes.push({ vatClass: c.value, net, vat });
    out.net = round2(out.net + net);
    out.vat = round2(out.vat + vat);
  }
  out.total = round2(out.net + out.vat);
  return out;
}

// A box of figures per class and the totals, for a split of splitLines.
export function classTotals(split, labels) {
  labels = labels || ["Net before VAT", "VAT", "Total"];
  return h("div", { class: "line-totals", "aria-live": "polite" },
    split.classes.map((c) => h("div", { class: "small muted" },
      classLabel(c.vatClass) + ": " + kes(c.net) + (isPositiveAmount(c.vat) ? " + VAT " + kes(c.vat) : ""))),
    h("div", { class: "estimate" },
      h("div", null, labels[0], h("strong", null, kes(split.net))),
      h("div", null, labels[1], h("strong", null, kes(split.vat))),
      h("div", null, labels[2], h("strong", null, kes(split.total)))));
}

// opts: inclusive() (prices include VAT), ratePct(), defaultClass(),
// onChange() after every edit. Returns { el, lines(), count(), reset(),
// addLine() }.
let listSeq = 0;

export function lineEditor(opts) {
  // The item list, offered as the description is typed: a pick fills the
  // line's unit, price and VAT class and remembers the item.
  const listId = "itemlist" + (++listSeq);
  const itemList = h("datalist", { id: listId });
  let items = [];
  let itemsLoaded = false;
  const itemLabel = (i) => i.code ? i.name + " · " + i.code : i.name;
  async function loadItems() {
    if (itemsLoaded) return;
    itemsLoaded = true;
    try {
      const d = await api("GET", "/api/items");
      items = Array.isArray(d.items) ? d.items : [];
      clear(itemList).append(...items.map((i) => h("option", { value: itemLabel(i) })));
    } catch (e) {
      itemsLoaded = false;  // tried again at the next line
    }
  }
  function pickItem(row, input) {
    const item = items.find((i) => itemLabel(i) === input.value || i.name === input.value);
    if (!item) {
      if (row.dataset.item && input.value !== row.dataset.itemName) delete row.dataset.item;
      return;
    }
    input.value = item.name;
    row.dataset.item = String(item.id);
    row.dataset.itemName = item.name;
    row.querySelector(".l-unit").value = item.unit || "";
    row.querySelector(".l-price").value = money(item.unitPriceKES);
    row.querySelector(".l-class").value = item.vatClass || "VAT_16";
  }
  // Column headings over the lines where they stand in one row (each
  // input also carries its own name, "Line 2 unit price", for a reader).
  const heads = h("div", { class: "line-head", "aria-hidden": "true", hidden: true },
    h("span", { class: "l-no" }, "#"), h("span", { class: "l-desc" }, "Description or item"),
    h("span", { class: "l-qty" }, "Qty"), h("span", { class: "l-unit" }, "Unit"),
    h("span", { class: "l-price" }, "Unit price (KES)"), h("span", { class: "l-class" }, "VAT class"),
    h("span", { class: "l-disc" }, "Disc. %"), h("span", { class: "l-amount" }, "Amount"));
  const rows = h("div", { class: "line-rows" });
  const totals = h("div");
  const addBtn = h("button", { class: "btn small secondary", type: "button" }, icon("fa-plus"), "Add line");
  const el = h("fieldset", { class: "line-editor field wide" },
    h("legend", null, "Lines ", h("span", { class: "small muted" }, "(optional: Enter in a line adds the next)")),
    heads, rows, itemList, h("div", { class: "row" }, addBtn), totals);
  let seq = 0;

  function rowOf(input) { return input.closest(".line-row"); }
  // Quantities take up to three decimals (kilograms, hours). A figure that
  // is no number reads as nothing here, but the form is not sent while one
  // is shown wrong (checkFields), and the engine refuses it too.
  function valuesOf(row) {
    const q = row.querySelector(".l-qty").value.trim();
    return {
      description: row.querySelector(".l-desc").value,
      quantity: q === "" ? 1 : num(parseQuantity(q)),
      unit: row.querySelector(".l-unit").value,
      unitPriceKES: num(parseAmount(row.querySelector(".l-price").value)),
      vatClass: row.querySelector(".l-class").value,
      discountPct: num(parsePercent(row.querySelector(".l-disc").value)),
      itemId: row.dataset.item ? Number(row.dataset.item) : 0
    };
  }
  function figuresRead(row) {
    return Array.from(row.querySelectorAll("[data-kind]")).every((c) => !c.getAttribute("aria-invalid"));
  }
  function live() { return Array.from(rows.children); }
  function redraw() {
    live().forEach((row, i) => {
      const n = i + 1;
      row.querySelector(".l-no").textContent = n + ".";
      for (const [cls, what] of [["l-desc", "description"], ["l-qty", "quantity"], ["l-unit", "unit"],
        ["l-price", "unit price"], ["l-class", "VAT class"], ["l-disc", "discount %"]])
        row.querySelector("." + cls).setAttribute("aria-label", "Line " + n + " " + what);
      row.querySelector(".l-remove").setAttribute("aria-label", "Remove line " + n);
      // A message already shown follows its line's new number, or goes once
      // the figure is mended (an item picked fills the price).
      for (const c of row.querySelectorAll("[aria-invalid]")) checkField(c);
      row.querySelector(".l-amount").textContent = figuresRead(row) ? kes(lineAmount(valuesOf(row))) : "—";
    });
    heads.hidden = !live().length;
    clear(totals);
    if (live().length) totals.append(classTotals(splitLines(live().map(valuesOf), opts.inclusive(), opts.ratePct())));
    if (opts.onChange) opts.onChange();
  }
  function addLine(after) {
    const id = "ln" + (++seq);
    const row = h("div", { class: "line-row", "data-line": id },
      h("span", { class: "l-no" }),
      h("input", { type: "text", class: "l-desc", autocomplete: "off", placeholder: "Description or item", list: listId }),
      h("input", { type: "text", class: "l-qty", inputmode: "decimal", autocomplete: "off", placeholder: "Qty", value: "1" }),
      h("input", { type: "text", class: "l-unit", autocomplete: "off", placeholder: "Unit" }),
      h("input", { type: "text", class: "l-price", inputmode: "decimal", autocomplete: "off", placeholder: "Unit price" }),
      select(VAT_CLASSES, opts.defaultClass()),
      h("input", { type: "text", class: "l-disc", inputmode: "decimal", autocomplete: "off", placeholder: "Disc. %" }),
      h("span", { class: "l-amount" }),
      h("button", { class: "btn small ghost l-remove", type: "button" }, icon("fa-xmark")));
    row.querySelector("select").classList.add("l-class");
    for (const [cls, kind] of [["l-qty", "quantity"], ["l-price", "amount"], ["l-disc", "percent"]]) {
      const input = row.querySelector("." + cls);
      input.id = listId + "-" + id + "-" + cls.slice(2);
      input.dataset.kind = kind;
    }
    if (after && after.nextSibling) rows.insertBefore(row, after.nextSibling); else rows.appendChild(row);
    redraw();
    row.querySelector(".l-desc").focus();
    loadItems();
    return row;
  }
  addBtn.addEventListener("click", () => addLine());
  rows.addEventListener("input", (e) => {
    if (e.target.classList.contains("l-desc")) pickItem(rowOf(e.target), e.target);
    if (e.target.dataset.kind) checkField(e.target);
    redraw();
  });
  // A price, once left, reads as money: "1250" becomes "1,250.00". What is
  // not an amount stays as typed, to be put right.
  rows.addEventListener("change", (e) => {
    if (e.target.classList.contains("l-price")) {
      const v = parseAmount(e.target.value);
      if (v !== null) e.target.value = money(v);
    }
    redraw();
  });
  rows.addEventListener("click", (e) => {
    const btn = e.target.closest(".l-remove");
    if (!btn) return;
    const row = rowOf(btn);
    const next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    redraw();
    if (next) next.querySelector(".l-desc").focus(); else addBtn.focus();
  });
  // Enter never posts the form from a line: it moves to the next line,
  // adding one after the last.
  rows.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || e.target.tagName === "BUTTON") return;
    e.preventDefault();
    const row = rowOf(e.target);
    if (row.nextElementSibling) row.nextElementSibling.querySelector(".l-desc").focus();
    else addLine(row);
  });

  return {
    el,
    addLine,
    count() { return live().length; },
    // The lines as the engine takes them; a row left wholly empty is skipped.
    lines() {
      return live().map(valuesOf).filter((l) => l.description.trim() !== "" || l.unitPriceKES !== 0);
    },
    reset() { clear(rows); redraw(); },
    // The item list again, after it was changed elsewhere.
    reloadItems() { itemsLoaded = false; if (live().length) loadItems(); },
    refresh: redraw
  };
}
