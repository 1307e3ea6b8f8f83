// Tax invoices: the form that posts one, and every invoice in the book.
import { api } from "../api.js";
import { confirmFarDate, estimateBox, taxModes, TENDERS } from "../doc_fields.js";
import { customerFinder } from "../customer_book.js";
import { documentScreen } from "../document_screen.js";
import { lineEditor } from "../line_editor.js";
import { checkFields, clear, dateInput, dateOf, field, fillSelect, h, hideMsg, icon, invoicePill, kraPinInput, moneyInput, msgBox, numberOf, select, setDate, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { days, isOpen, kes, matches, num, showDate, todayIso, vatEstimate } from "../format.js";
import { app, label, refreshState, settings, vatRatePct } from "../state.js";
import { sendLink } from "../send_document.js";
import { openViewer, viewButton } from "../viewer.js";

export default function build(root) {
  const f = {
    customerName: textInput({ name: "customerName" }),
    customerKraPin: kraPinInput({ name: "customerKraPin" }),
    customerContact: textInput({ name: "customerContact", placeholder: "Phone or e-mail" }),
    itemSummary: h("textarea", { name: "itemSummary", rows: "2" }),
    amount: moneyInput({ name: "amountInputKES" }),
    taxMode: select([]),
    tender: select(TENDERS, "CREDIT_INVOICE"),
    paymentRef: textInput({ name: "paymentRef", autocapitalize: "characters" }),
    invoiceDate: dateInput({ name: "invoiceDate" }, todayIso()),
    dueDate: dateInput({ name: "dueDate" })
  };
  f.taxMode.name = "taxMode";
  f.tender.name = "tenderMode";
  const nameField = field("Customer name", f.customerName, { required: true });
  const amountField = field("Amount (KES)", f.amount, { required: true });
  const summaryField = field("Goods or services supplied", f.itemSummary, { required: true, wide: true });
  // Lines priced inclusive of VAT when the invoice's VAT treatment says so;
  // a line without a class of its own follows an exempt or zero-rated invoice.
  const lines = lineEditor({
    inclusive: () => f.taxMode.value === "VAT_16_INCL",
    ratePct: () => vatRatePct(),
    defaultClass: () => (f.taxMode.value === "EXEMPT" || f.taxMode.value === "ZERO_RATED" ? f.taxMode.value : "VAT_16"),
    onChange: () => syncLines()
  });
  const refField = field("Payment reference", f.paymentRef, { hint: "" });
  const dueField = field("Due date", f.dueDate, { hint: "" });
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-file-invoice-dollar"), "Post tax invoice");
  const clearBtn = h("button", { class: "btn ghost", type: "reset" }, "Clear");
  const form = h("form", { novalidate: true, "aria-label": "New tax invoice" },
    h("div", { class: "fields" },
      customerFinder({ name: f.customerName, pin: f.customerKraPin, phone: f.customerContact }),
      nameField,
      field("Customer KRA PIN", f.customerKraPin, { hint: "Optional; printed on the invoice." }),
      field("Contact", f.customerContact),
      amountField,
      summaryField,
      field("VAT treatment", f.taxMode, { hint: "Proposed from your settings." }),
      field("Settlement", f.tender),
      refField,
      field("Invoice date", f.invoiceDate),
      dueField),
    lines.el,
    est,
    h("div", { class: "actions" }, submit, clearBtn),
    box);

  const screen = documentScreen(root, {
    title: "Tax invoices", icon: "fa-file-invoice-dollar",
    lead: "Bill a sale with KRA VAT. An invoice on credit stays open until receipts, M-Pesa payments or credit notes clear it.",
    formTitle: "New tax invoice", form, listTitle: "Invoices", kind: "invoices", searchPlaceholder: "Search invoices",
    noMatch: "No invoice matches your search.", empty: "No invoices yet. Post your first tax invoice with the form.",
    draftKey: "invoice",
    columns: () => [
      // The date under the number, so a row of the table stays one line of
      // figures on a laptop.
      { label: "Invoice / date", value: (i) => [h("span", { class: "docno" }, i.invoiceNo), " ", h("span", { class: "doc-date small muted" }, showDate(i.invoiceDate))] },
      { label: label("client"), value: (i) => i.customerName },
      { label: "Total", num: true, value: (i) => kes(i.totalKES) },
      { label: "Balance", num: true, value: (i) => kes(i.balanceKES) },
      { label: "Status", value: (i) => invoicePill(i), cls: "nowrap" },
      { label: "", cls: "acts", value: (i) => h("div", { class: "row" },
          viewButton("invoice", i.invoiceNo, screen.listMsg),
          sendLink("invoice", i),
          isOpen(i) ? h("a", { class: "btn small secondary", href: "#receipts?invoice=" + encodeURIComponent(i.id) }, icon("fa-hand-holding-dollar"), "Receive") : null,
          isOpen(i) ? h("a", { class: "btn small ghost", href: "#collect?invoice=" + encodeURIComponent(i.id), "aria-label": "Collect payment", title: "Collect payment" }, icon("fa-wallet"), "Collect") : null,
          isOpen(i) ? h("a", { class: "btn small ghost", href: "#creditnotes?invoice=" + encodeURIComponent(i.id) }, icon("fa-file-circle-minus"), "Credit") : null) }
    ]
  });

  function syncRef() {
    const t = f.tender.value;
    refField.hidden = t === "CREDIT_INVOICE";
    refField.labelEl.className = (t === "MPESA" || t === "BANK") ? "req" : "";
    refField.labelEl.textContent = t === "MPESA" ? "M-Pesa receipt code" : t === "BANK" ? "Bank EFT / cheque reference" : "Cash reference";
    refField.hintEl.textContent = t === "CASH" ? "Optional: left empty, the invoice number followed by -CASH is used." :
      "Each payment reference can be recorded only once in the books.";
  }
  function syncEstimate() {
    const e = vatEstimate(f.taxMode.value, numberOf(f.amount), vatRatePct());
    est.set(e.net, e.vat, e.total, ["Net before VAT", "VAT", "Invoice total"]);
  }
  // With lines the invoice is their sum: the amount gives way to the lines'
  // totals and the summary becomes optional.
  function syncLines() {
    const lined = lines && lines.count() > 0;
    amountField.hidden = lined;
    est.hidden = lined;
    summaryField.labelEl.className = lined ? "" : "req";
    summaryField.labelEl.textContent = lined ? "Summary (optional with lines)" : "Goods or services supplied";
  }
  f.tender.addEventListener("change", syncRef);
  f.taxMode.addEventListener("change", () => { syncEstimate(); lines.refresh(); });
  f.amount.addEventListener("input", syncEstimate);
  // After a reset the defaults come back: settings' VAT mode, today's date.
  form.addEventListener("reset", () => setTimeout(() => {
    f.taxMode.value = settings().defaultVatMode || "VAT_16_EXCL";
    setDate(f.invoiceDate, todayIso());
    lines.reset();
    syncRef(); syncEstimate();
  }));
  clearBtn.addEventListener("click", () => hideMsg(box));
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    const invoiceDate = dateOf(f.invoiceDate), dueDate = dateOf(f.dueDate);
    if (!confirmFarDate(invoiceDate, "invoice date")) return;
    run(submit, box, "Posting…", async () => {
      const body = {
        customerName: f.customerName.value, customerKraPin: f.customerKraPin.value,
        customerContact: f.customerContact.value, invoiceDate, dueDate,
        itemSummary: f.itemSummary.value, taxMode: f.taxMode.value, tenderMode: f.tender.value,
        paymentRef: f.tender.value === "CREDIT_INVOICE" ? "" : f.paymentRef.value,
        amountInputKES: lines.count() ? 0 : numberOf(f.amount)
      };
      if (lines.count()) body.lines = lines.lines();
      const d = await api("POST", "/api/invoice", body);
      form.reset();
      screen.clearDraft();
      showMsg(box, "ok", "Tax invoice " + d.invoiceNo + " posted to the ledger.");
      await refreshState();
      openViewer("Tax invoice " + d.invoiceNo, d.invoiceHTML, d.thermal80mm);
    });
  });

  let first = true;
  return {
    update() {
      nameField.labelEl.textContent = label("client") + " name";
      fillSelect(f.taxMode, taxModes(), first ? (settings().defaultVatMode || "VAT_16_EXCL") : f.taxMode.value);
      dueField.hintEl.textContent = "Leave empty for " + days(Math.max(1, num(settings().paymentTermsDays))) + " from the invoice date (your payment terms).";
      if (first && app.S) first = false;
      lines.reloadItems();
      syncRef(); syncEstimate(); screen.refreshList();
    }
  };
}

