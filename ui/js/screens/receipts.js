// Receipts: money received against an open invoice, with WHT.
import { api } from "../api.js";
import { confirmFarDate, estimateBox } from "../doc_fields.js";
import { documentScreen } from "../document_screen.js";
import { checkFields, clear, dateInput, dateOf, field, h, icon, moneyInput, msgBox, numberOf, percentInput, select, setDate, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { exceedsAmount, kes, matches, round2, showDate, todayIso } from "../format.js";
import { openInvoicePicker } from "../invoice_picker.js";
import { app, label, openInvoices, refreshState } from "../state.js";
import { sendLink } from "../send_document.js";
import { openViewer, viewButton } from "../viewer.js";

export default function build(root, params) {
  const picker = openInvoicePicker({
    choose: "Choose an open invoice…", none: "No open invoices — post a tax invoice on credit first" });
  const f = {
    invoice: picker.select,
    mode: select([{ value: "MPESA", text: "M-Pesa" }, { value: "BANK", text: "Bank (EFT / cheque)" }, { value: "CASH", text: "Cash" }], "MPESA"),
    ref: textInput({ name: "refCode", autocapitalize: "characters" }),
    amount: moneyInput({ name: "amountKES" }),
    wht: percentInput({ name: "withholdingTaxPct", value: "0" }),
    whtAmount: moneyInput({ name: "whtAmountKES", placeholder: "" }),
    notes: textInput({ name: "notes" }),
    date: dateInput({ name: "receiptDate" }, todayIso())
  };
  let wantInvoice = params.get("invoice") || "";
  const balanceBox = h("div", { class: "balance-box", "aria-live": "polite" });
  const refField = field("M-Pesa code", f.ref, { required: true, hint: "Each payment reference can be recorded only once." });
  const amountField = field("Amount received (KES)", f.amount, { required: true, hint: "The gross amount the invoice is relieved by, WHT included." });
  const fullBtn = h("button", { class: "btn small ghost", type: "button", style: "margin-top:6px" }, "Use the full open balance");
  amountField.appendChild(fullBtn);
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-hand-holding-dollar"), "Record receipt");
  const invField = field("Invoice being paid", f.invoice, { required: true, wide: true });
  invField.insertBefore(picker.filter, f.invoice);
  invField.appendChild(balanceBox);
  const form = h("form", { novalidate: true, "aria-label": "New receipt" },
    h("div", { class: "fields" },
      invField,
      field("Paid by", f.mode),
      field("Receipt date", f.date, { hint: "The day the money was received; the ledger entry carries it." }),
      refField,
      amountField,
      field("Withholding tax (%)", f.wht, { hint: "0 to 30, of the taxable value (VAT excluded). The customer's WHT certificate is booked to 1150." }),
      field("WHT on certificate (KES)", f.whtAmount, { hint: "Optional: the amount printed on the customer's certificate. It replaces the percentage." }),
      field("Notes", f.notes, { wide: true })),
    est,
    h("div", { class: "actions" }, submit),
    box);

  const screen = documentScreen(root, {
    title: "Receipts", icon: "fa-hand-holding-dollar",
    lead: "Record money received against an open tax invoice. A receipt larger than the open balance is refused.",
    formTitle: "Receive a payment", form,
    listTitle: "Receipts", kind: "receipts", searchPlaceholder: "Search receipts",
    noMatch: "No receipt matches your search.", empty: "No receipts yet.", draftKey: "receipts",
    columns: () => [
      { label: "Receipt", value: (r) => h("span", { class: "docno" }, r.receiptNo) },
      { label: "Invoice", value: (r) => r.invoiceNo, cls: "nowrap" },
      { label: label("client"), value: (r) => r.customerName },
      { label: "Mode", value: (r) => r.paymentMode + (r.refCode ? " · " + r.refCode : "") },
      { label: "Amount", num: true, value: (r) => kes(r.amountKES) },
      { label: "Balance after", num: true, value: (r) => kes(r.balanceAfterKES) },
      { label: "Date", value: (r) => showDate(r.receiptDate || r.createdAt), cls: "nowrap" },
      { label: "", cls: "acts", value: (r) => h("div", { class: "row" }, viewButton("receipt", r.receiptNo, screen.listMsg), sendLink("receipt", r)) }]
  });

  function selected() { return openInvoices().find((i) => String(i.id) === f.invoice.value) || null; }
  function sync() {
    const m = f.mode.value;
    refField.labelEl.textContent = m === "BANK" ? "Bank EFT / cheque reference" : m === "CASH" ? "Cash reference" : "M-Pesa code";
    refField.labelEl.className = m === "CASH" ? "" : "req";
    const inv = selected();
    clear(balanceBox);
    if (inv) {
      balanceBox.append(h("div", null, "Open balance on " + inv.invoiceNo + ": ", h("strong", { id: "openBalance" }, kes(inv.balanceKES))),
        h("div", { class: "small muted" }, "Invoice total " + kes(inv.totalKES) + ", paid so far " + kes(inv.paidKES) + " · " + inv.customerName));
      balanceBox.hidden = false;
    } else {
      balanceBox.hidden = true;
    }
    fullBtn.hidden = !inv;
    const amount = round2(numberOf(f.amount));
    const w = Math.max(0, round2((Number(String(f.wht.value).trim()) || 0)));
    // Withholding is on the taxable share of what is settled, never on the VAT.
    const taxable = inv && inv.totalKES > 0 ? amount * inv.subtotalKES / inv.totalKES : amount;
    const certified = String(f.whtAmount.value).trim() !== "";
    const wht = certified ? round2(numberOf(f.whtAmount)) : round2(w / 100 * taxable);
    est.set(amount, wht, round2(amount - wht), ["Gross received", "WHT withheld", "Net to " + (m === "BANK" ? "bank" : "cash / M-Pesa")]);
    const warn = inv && exceedsAmount(amount, inv.balanceKES);
    amountField.hintEl.className = "hint" + (warn ? " warn" : "");
    amountField.hintEl.textContent = warn ? "This is more than the open balance: the overpayment shield will refuse it."
      : "The gross amount the invoice is relieved by, WHT included.";
  }
  f.invoice.addEventListener("change", sync);
  f.mode.addEventListener("change", sync);
  f.amount.addEventListener("input", sync);
  f.wht.addEventListener("input", sync);
  f.whtAmount.addEventListener("input", sync);
  fullBtn.addEventListener("click", () => { const inv = selected(); if (inv) { f.amount.value = round2(inv.balanceKES).toFixed(2); sync(); } });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    const receiptDate = dateOf(f.date);
    if (!confirmFarDate(receiptDate, "receipt date")) return;
    run(submit, box, "Recording…", async () => {
      const inv = selected();
      if (!inv) throw new Error("Choose the invoice being paid. Only invoices with an open balance can receive a payment.");
      const body = {
        invoiceId: Number(inv.id), paymentMode: f.mode.value, refCode: f.ref.value,
        amountKES: numberOf(f.amount), notes: f.notes.value, withholdingTaxPct: (Number(String(f.wht.value).trim()) || 0),
        receiptDate
      };
      if (String(f.whtAmount.value).trim() !== "") body.whtAmountKES = numberOf(f.whtAmount);
      const d = await api("POST", "/api/receipt", body);
      f.ref.value = ""; f.amount.value = ""; f.notes.value = ""; f.wht.value = "0"; f.whtAmount.value = ""; setDate(f.date, todayIso());
      screen.clearDraft();
      showMsg(box, "ok", "Receipt " + d.receiptNo + " recorded against " + inv.invoiceNo + ".");
      await refreshState();
      openViewer("Receipt " + d.receiptNo, d.receiptHTML, d.thermal80mm);
    });
  });


  return {
    usesOpenInvoices: true,
    update() {
      picker.fill(wantInvoice || f.invoice.value);
      if (app.OPEN) wantInvoice = "";
      invField.labelEl.textContent = "Invoice being paid (" + label("client").toLowerCase() + ")";
      sync(); screen.refreshList();
    }
  };
}

