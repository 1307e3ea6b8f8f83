// Credit notes against an open invoice.
import { api } from "../api.js";
import { confirmFarDate, estimateBox } from "../doc_fields.js";
import { documentScreen } from "../document_screen.js";
import { classLabel, lineAmount, splitLines } from "../line_editor.js";
import { checkField, checkFields, clear, dateInput, dateOf, field, fillSelect, h, icon, moneyInput, msgBox, numberOf, select, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { isPositiveAmount, kes, matches, num, parseQuantity, round2, showDate, todayIso } from "../format.js";
import { openInvoicePicker } from "../invoice_picker.js";
import { app, label, openInvoices, refreshState, vatRatePct } from "../state.js";
import { openViewer, viewButton } from "../viewer.js";

export default function build(root, params) {
  const picker = openInvoicePicker({ choose: "Choose an open invoice…", none: "No open invoices to credit" });
  const f = {
    invoice: picker.select,
    how: select([
      { value: "gross", text: "Total, VAT included" },
      { value: "net", text: "Net and VAT apart" }], "gross"),
    total: moneyInput({ name: "totalKES" }),
    amount: moneyInput({ name: "amountKES" }),
    vat: moneyInput({ name: "vatKES" }),
    date: dateInput({ name: "cnDate" }, todayIso()),
    reason: textInput({ name: "reason", placeholder: "e.g. Returned goods or billing adjustment" })
  };
  let wantInvoice = params.get("invoice") || "";
  const balanceBox = h("div", { class: "balance-box", "aria-live": "polite" });
  const invField = field("Invoice to credit", f.invoice, { required: true, wide: true });
  invField.insertBefore(picker.filter, f.invoice);
  invField.appendChild(balanceBox);
  const totalField = field("Credit total incl. VAT (KES)", f.total, { required: true, hint: "The VAT share is worked out from the invoice." });
  const netField = field("Net amount (KES)", f.amount, { required: true });
  const vatField = field("VAT reversed (KES)", f.vat, { hint: "Proposed from the invoice's VAT ratio." });
  // Credit of chosen lines: a quantity for each line of a lined invoice, up
  // to what is not yet credited of it.
  const creditLines = h("fieldset", { class: "credit-lines field wide", hidden: true },
    h("legend", null, "Quantities to credit"));
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-file-circle-minus"), "Issue credit note");
  const form = h("form", { novalidate: true, "aria-label": "New credit note" },
    h("div", { class: "fields" },
      invField,
      field("How is the amount given?", f.how),
      totalField, netField, vatField, creditLines,
      field("Credit note date", f.date),
      field("Reason", f.reason, { required: true, wide: true })),
    est,
    h("div", { class: "actions" }, submit),
    box);
  const screen = documentScreen(root, {
    title: "Credit notes", icon: "fa-file-circle-minus",
    lead: "Reduce what a customer owes on an invoice, for returned goods or a billing adjustment. Revenue and output VAT are reversed.",
    formTitle: "New credit note", form,
    listTitle: "Credit notes", kind: "creditNotes", searchPlaceholder: "Search credit notes",
    noMatch: "No credit note matches your search.", empty: "No credit notes yet.", draftKey: "creditnotes",
    columns: () => [
      { label: "Credit note", value: (n) => h("span", { class: "docno" }, n.cnNo) },
      { label: "Date", value: (n) => showDate(n.cnDate), cls: "nowrap" },
      { label: "Invoice", value: (n) => n.invoiceNo, cls: "nowrap" },
      { label: label("client"), value: (n) => n.customerName },
      { label: "Reason", value: (n) => n.reason },
      { label: "Total", num: true, value: (n) => kes(n.totalKES) },
      { label: "", cls: "acts", value: (n) => viewButton("creditnote", n.id, screen.listMsg) }]
  });

  function selected() { return openInvoices().find((i) => String(i.id) === f.invoice.value) || null; }
  function ratio(inv) {
    if (!inv) return 0;
    const s = num(inv.subtotalKES), v = num(inv.vatKES);
    return isPositiveAmount(s) && isPositiveAmount(v) ? v / s : 0;
  }
  const HOWS = [{ value: "gross", text: "Total, VAT included" }, { value: "net", text: "Net and VAT apart" }];
  let linesOf = null;  // the invoice whose lines are drawn
  function drawCreditLines(inv) {
    if (linesOf === inv) return;
    linesOf = inv;
    const legend = creditLines.firstChild;
    clear(creditLines).append(legend);
    if (!inv || !Array.isArray(inv.lines)) return;
    inv.lines.forEach((l, i) => {
      const left = Math.max(0, Math.round((num(l.quantity) - num(l.creditedQuantity)) * 1000) / 1000);
      const qty = h("input", { type: "text", class: "c-qty", inputmode: "decimal", autocomplete: "off", placeholder: "0",
        "aria-label": "Credit quantity for line " + (i + 1), disabled: left <= 0 });
      qty.dataset.lineId = String(l.id);
      qty.dataset.kind = "quantity";
      creditLines.append(h("div", { class: "line-row" },
        h("span", { class: "l-desc" }, h("strong", null, l.description), " ", h("span", { class: "small muted" }, classLabel(l.vatClass))),
        h("span", { class: "small muted c-left" }, left + " of " + num(l.quantity) + (l.unit ? " " + l.unit : "") + " left"),
        qty,
        h("span", { class: "l-amount" })));
    });
  }
  function chosenLines(inv) {
    if (!inv || !Array.isArray(inv.lines)) return [];
    const out = [];
    for (const input of creditLines.querySelectorAll(".c-qty")) {
      const q = num(parseQuantity(input.value));
      const line = inv.lines.find((l) => String(l.id) === input.dataset.lineId);
      input.parentNode.querySelector(".l-amount").textContent = q > 0 && line ? kes(lineAmount(Object.assign({}, line, { quantity: q }))) : "";
      if (line && Number.isFinite(q) && q > 0) out.push({ line, quantity: q });
    }
    return out;
  }
  let vatTouched = false;
  function sync() {
    const inv = selected();
    const lined = !!(inv && Array.isArray(inv.lines) && inv.lines.length);
    const hows = lined ? [{ value: "lines", text: "Chosen lines" }].concat(HOWS) : HOWS;
    if (f.how.options.length !== hows.length) fillSelect(f.how, hows, lined ? "lines" : (f.how.value === "lines" ? "gross" : f.how.value));
    drawCreditLines(lined ? inv : null);
    creditLines.hidden = f.how.value !== "lines";
    if (f.how.value === "lines") {
      totalField.hidden = true; netField.hidden = true; vatField.hidden = true;
      const chosen = chosenLines(inv).map((c) => Object.assign({}, c.line, { quantity: c.quantity, amountKES: undefined }));
      const split = splitLines(chosen, inv.taxMode === "VAT_16_INCL", vatRatePct());
      clear(balanceBox);
      balanceBox.hidden = false;
      balanceBox.append(h("div", null, "Open balance on " + inv.invoiceNo + ": ", h("strong", null, kes(inv.balanceKES))),
        h("div", { class: "small muted" }, inv.customerName + " · invoice total " + kes(inv.totalKES) + " (VAT " + kes(inv.vatKES) + ")"));
      est.set(split.net, split.vat, split.total, ["Net credited", "VAT reversed", "Credit total"]);
      return;
    }
    clear(balanceBox);
    balanceBox.hidden = !inv;
    if (inv) balanceBox.append(h("div", null, "Open balance on " + inv.invoiceNo + ": ", h("strong", null, kes(inv.balanceKES))),
      h("div", { class: "small muted" }, inv.customerName + " · invoice total " + kes(inv.totalKES) + " (VAT " + kes(inv.vatKES) + ")"));
    const gross = f.how.value === "gross";
    totalField.hidden = !gross; netField.hidden = gross; vatField.hidden = gross;
    const q = ratio(inv);
    let net, vat, tot;
    if (gross) {
      tot = round2(numberOf(f.total));
      if (q > 0.0001) { net = round2(tot / (1 + q)); vat = round2(tot - net); } else { net = tot; vat = 0; }
    } else {
      net = round2(numberOf(f.amount));
      if (!vatTouched) f.vat.value = net > 0 ? round2(net * q).toFixed(2) : "";
      vat = round2(numberOf(f.vat));
      tot = round2(net + vat);
    }
    est.set(net, vat, tot, ["Net credited", "VAT reversed", "Credit total"]);
  }
  [f.total, f.amount].forEach((x) => x.addEventListener("input", sync));
  creditLines.addEventListener("input", (e) => { if (e.target.dataset.kind) checkField(e.target); sync(); });
  f.vat.addEventListener("input", () => { vatTouched = f.vat.value !== ""; sync(); });
  [f.invoice, f.how].forEach((x) => x.addEventListener("change", () => { vatTouched = false; sync(); }));
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    if (!confirmFarDate(dateOf(f.date), "credit note date")) return;
    run(submit, box, "Issuing…", async () => {
      const inv = selected();
      if (!inv) throw new Error("Please select an open Tax Invoice to credit.");
      const body = { invoiceId: Number(inv.id), invoiceNo: inv.invoiceNo, cnDate: dateOf(f.date), reason: f.reason.value };
      if (f.how.value === "lines") {
        const chosen = chosenLines(inv);
        if (!chosen.length) throw new Error("Enter the quantity to credit on at least one line.");
        body.lines = chosen.map((c) => ({ lineId: Number(c.line.id), quantity: c.quantity }));
      } else if (f.how.value === "gross") Object.assign(body, { amountKES: 0, vatKES: 0, totalKES: numberOf(f.total) });
      else Object.assign(body, { amountKES: numberOf(f.amount), vatKES: numberOf(f.vat), totalKES: 0 });
      const d = await api("POST", "/api/credit-note", body);
      f.total.value = ""; f.amount.value = ""; f.vat.value = ""; f.reason.value = ""; vatTouched = false;
      linesOf = null;
      screen.clearDraft();
      showMsg(box, "ok", "Credit note " + d.cnNo + " issued for " + kes(d.totalKES) + " against " + inv.invoiceNo + ".");
      await refreshState();
      openViewer("Credit note " + d.cnNo, d.creditNoteHTML, "");
    });
  });

  return {
    usesOpenInvoices: true,
    update() {
      picker.fill(wantInvoice || f.invoice.value);
      if (app.OPEN) wantInvoice = "";
      sync(); screen.refreshList();
    }
  };
}

