// Credit notes against an open invoice.
import { api } from "../api.js";
import { confirmFarDate, estimateBox } from "../doc_fields.js";
import { documentScreen } from "../document_screen.js";
import { checkFields, clear, dateInput, dateOf, field, h, icon, moneyInput, msgBox, numberOf, select, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { kes, matches, num, round2, showDate, todayIso } from "../format.js";
import { app, label, openInvoicePicker, openInvoices, refreshState } from "../state.js";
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
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-file-circle-minus"), "Issue credit note");
  const form = h("form", { novalidate: true, "aria-label": "New credit note" },
    h("div", { class: "fields" },
      invField,
      field("How is the amount given?", f.how),
      totalField, netField, vatField,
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
    return s > 0.009 && v > 0.004 ? v / s : 0;
  }
  let vatTouched = false;
  function sync() {
    const inv = selected();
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
      if (f.how.value === "gross") Object.assign(body, { amountKES: 0, vatKES: 0, totalKES: numberOf(f.total) });
      else Object.assign(body, { amountKES: numberOf(f.amount), vatKES: numberOf(f.vat), totalKES: 0 });
      const d = await api("POST", "/api/credit-note", body);
      f.total.value = ""; f.amount.value = ""; f.vat.value = ""; f.reason.value = ""; vatTouched = false;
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

