// Expense vouchers: money paid (or owed) to suppliers, with input VAT.
import { api } from "../api.js";
import { confirmFarDate, estimateBox } from "../doc_fields.js";
import { documentScreen } from "../document_screen.js";
import { checkFields, clear, dateInput, dateOf, field, fillSelect, h, icon, kraPinInput, moneyInput, msgBox, numberOf, select, setDate, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { kes, matches, num, showDate, todayIso, vatEstimate } from "../format.js";
import { label, list, refreshState, vatRatePct } from "../state.js";
import { openViewer, viewButton } from "../viewer.js";

// The account a category suggests, as the engine guesses it when no account
// is chosen: words of direct costs go to 5010, the rest to 5020.
function expenseAccountFor(category) {
  const u = (category.trim() || "Operating & Admin Expenses").toUpperCase();
  return ["5010", "DIRECT", "COST OF", "COGS", "STOCK", "MATERIAL"].some((k) => u.includes(k)) ? "5010" : "5020";
}
export default function build(root) {
  const f = {
    payee: textInput({ name: "payeeName" }),
    pin: kraPinInput({ name: "payeeKraPin" }),
    category: textInput({ name: "expenseCategory", list: "categoryList", placeholder: "Operating & Admin Expenses" }),
    summary: h("textarea", { name: "itemSummary", rows: "2" }),
    vat: select([
      { value: "NONE", text: "No VAT claimed" },
      { value: "VAT_16_EXCL", text: "VAT added on top" },
      { value: "VAT_16_INCL", text: "VAT included" }], "NONE"),
    mode: select([
      { value: "MPESA", text: "M-Pesa" }, { value: "BANK", text: "Bank (EFT / cheque)" },
      { value: "CASH", text: "Cash" }, { value: "PETTY_CASH", text: "Petty cash" },
      { value: "CREDIT_PAYABLE", text: "On credit (payable)" }], "MPESA"),
    ref: textInput({ name: "refCode", autocapitalize: "characters" }),
    amount: moneyInput({ name: "amountInputKES" }),
    date: dateInput({ name: "voucherDate" }, todayIso()),
    account: h("select", { name: "expenseAccountCode" })
  };
  const dl = h("datalist", { id: "categoryList" });
  const catField = field("Expense category", f.category, { hint: "" });
  catField.appendChild(dl);
  // The chart's expense accounts, the category's suggestion proposed until
  // one is chosen by hand. Without the chart (a role that sees no accounts)
  // the field stays hidden and the engine books the suggestion.
  const accountField = field("Expense account", f.account, { hint: "", wide: true });
  let accountChosen = false;
  const refField = field("Reference", f.ref, { hint: "" });
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-money-bill-wave"), "Post payment voucher");
  const form = h("form", { novalidate: true, "aria-label": "New expense voucher" },
    h("div", { class: "fields" },
      field("Supplier or payee", f.payee, { required: true }),
      field("Payee KRA PIN", f.pin, { hint: "Optional." }),
      catField,
      field("Amount (KES)", f.amount, { required: true }),
      accountField,
      field("Voucher date", f.date, { hint: "The day it was paid; the ledger entry carries it." }),
      field("Particulars", f.summary, { required: true, wide: true }),
      field("Input VAT", f.vat),
      field("Paid by", f.mode),
      refField),
    est,
    h("div", { class: "actions" }, submit),
    box);
  const screen = documentScreen(root, {
    title: "Expense vouchers", icon: "fa-money-bill-wave",
    lead: "Record money paid (or owed) to suppliers, with claimable input VAT.",
    formTitle: "New payment voucher", form,
    listTitle: "Payment vouchers", kind: "expenses", searchPlaceholder: "Search vouchers",
    noMatch: "No voucher matches your search.", empty: "No payment vouchers yet.", draftKey: "expenses",
    columns: () => [
      { label: "Voucher", value: (v) => h("span", { class: "docno" }, v.voucherNo) },
      { label: "Payee", value: (v) => v.payeeName },
      { label: "Category", value: (v) => v.expenseCategory + " (" + v.expenseAccountCode + ")" },
      { label: "Paid by", value: (v) => v.paymentMode },
      { label: "Total", num: true, value: (v) => kes(v.totalKES) },
      { label: "Date", value: (v) => showDate(v.voucherDate || v.createdAt), cls: "nowrap" },
      { label: "", cls: "acts", value: (v) => viewButton("expense", v.voucherNo, screen.listMsg) }]
  });

  function expenseAccounts() {
    return list("accounts").filter((a) => String(a.category).toUpperCase() === "EXPENSE");
  }
  function sync() {
    const suggested = expenseAccountFor(f.category.value);
    const accounts = expenseAccounts();
    accountField.hidden = !accounts.length;
    if (accounts.length) {
      fillSelect(f.account, accounts.map((a) => ({ value: a.code, text: a.code + " " + a.name })),
        accountChosen && f.account.value ? f.account.value : suggested);
      const chosen = accounts.find((a) => a.code === f.account.value);
      catField.hintEl.textContent = "Booked to " + (chosen ? chosen.code + " " + chosen.name : f.account.value) + ".";
      accountField.hintEl.textContent = f.account.value === suggested ? "Proposed from the category."
        : "Chosen here; the category suggests " + suggested + ".";
    } else {
      catField.hintEl.textContent = suggested === "5010" ? "Booked to 5010 " + label("direct") + " (direct costs)."
        : "Booked to 5020 Operating & Admin Expenses.";
    }
    const m = f.mode.value;
    const needed = m === "MPESA" || m === "BANK";
    refField.labelEl.className = needed ? "req" : "";
    refField.labelEl.textContent = m === "BANK" ? "Bank EFT / cheque reference" : m === "MPESA" ? "M-Pesa transaction code" : "Reference";
    refField.hintEl.textContent = needed ? "Required for this payment method." : "Optional: left empty, the voucher number is used.";
    const e = vatEstimate(f.vat.value, numberOf(f.amount), vatRatePct());
    const net = e.net, vat = e.vat, tot = e.total;
    est.set(net, vat, tot, ["Expense", "Claimable input VAT", "Total paid"]);
  }
  [f.category, f.amount].forEach((x) => x.addEventListener("input", sync));
  [f.vat, f.mode].forEach((x) => x.addEventListener("change", sync));
  f.account.addEventListener("change", () => { accountChosen = true; sync(); });
  // A cleared form proposes from the category again.
  form.addEventListener("reset", () => setTimeout(() => { accountChosen = false; sync(); }));
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    const voucherDate = dateOf(f.date);
    if (!confirmFarDate(voucherDate, "voucher date")) return;
    run(submit, box, "Posting…", async () => {
      const d = await api("POST", "/api/expense", {
        voucherDate,
        payeeName: f.payee.value, payeeKraPin: f.pin.value,
        expenseCategory: f.category.value.trim() || "Operating & Admin Expenses",
        itemSummary: f.summary.value, vatMode: f.vat.value, paymentMode: f.mode.value,
        refCode: f.ref.value, amountInputKES: numberOf(f.amount),
        expenseAccountCode: accountField.hidden ? undefined : f.account.value
      });
      form.reset(); setDate(f.date, todayIso()); sync();
      screen.clearDraft();
      showMsg(box, "ok", "Payment voucher " + d.voucherNo + " posted to the ledger.");
      await refreshState();
      openViewer("Payment voucher " + d.voucherNo, d.voucherHTML, d.thermal80mm);
    });
  });

  return {
    update() {
      clear(dl);
      const direct = label("direct");
      const directOption = expenseAccountFor(direct) === "5010" ? direct : "Direct costs — " + direct;
      for (const c of [directOption, "Operating & Admin Expenses", "Rent", "Utilities", "Salaries & Wages", "Transport & Travel", "Raw materials", "Professional fees"]) {
        dl.appendChild(h("option", { value: c }));
      }
      sync(); screen.refreshList();
    }
  };
}

