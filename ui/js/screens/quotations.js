// Quotations and their one-time conversion into a tax invoice.
import { api } from "../api.js";
import { confirmFarDate, estimateBox, TENDERS } from "../doc_fields.js";
import { customerFinder } from "../customer_book.js";
import { documentScreen, searchPicker } from "../document_screen.js";
import { lineEditor } from "../line_editor.js";
import { checkFields, dateInput, dateOf, field, h, hideMsg, icon, kraPinInput, moneyInput, msgBox, numberOf, select, setDate, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { days, kes, matches, num, round2, showDate, todayIso } from "../format.js";
import { app, label, refreshState, settings, vatRatePct } from "../state.js";
import { sendLink } from "../send_document.js";
import { openViewer, viewButton } from "../viewer.js";

export default function build(root, params) {
  const f = {
    name: textInput({ name: "customerName" }),
    pin: kraPinInput({ name: "customerPin" }),
    description: h("textarea", { name: "description", rows: "2" }),
    subtotal: moneyInput({ name: "subtotalKES" }),
    rate: h("input", { type: "number", name: "vatRate", min: "0", max: "50", step: "0.01", inputmode: "decimal" }),
    date: dateInput({ name: "quoteDate" }, todayIso()),
    valid: dateInput({ name: "validUntil" })
  };
  const nameField = field("Customer name", f.name, { required: true });
  const scopeField = field("Scope or line items", f.description, { required: true, wide: true });
  const subtotalField = field("Subtotal before VAT (KES)", f.subtotal, { required: true });
  const rateField = field("VAT rate (%)", f.rate, { hint: "0 for an exempt quotation." });
  // Quoted prices are before VAT; each line carries its own class at the
  // book's rates.
  const lines = lineEditor({
    inclusive: () => false, ratePct: () => vatRatePct(), defaultClass: () => "VAT_16",
    onChange: () => syncLines()
  });
  const validField = field("Valid until", f.valid, { hint: "" });
  const est = estimateBox();
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-file-contract"), "Save quotation");
  const form = h("form", { novalidate: true, "aria-label": "New quotation" },
    h("div", { class: "fields" },
      customerFinder({ name: f.name, pin: f.pin }),
      nameField,
      field("Customer KRA PIN", f.pin, { hint: "Optional." }),
      scopeField,
      subtotalField,
      rateField,
      field("Quotation date", f.date),
      validField),
    lines.el,
    est,
    h("div", { class: "actions" }, submit),
    box);

  // Conversion of an open quotation into a tax invoice.
  const quotePicker = searchPicker({
    kind: "quotations", open: true, filterLabel: "Find an open quotation", choose: "Choose a quotation…", none: "No open quotations",
    text: (q) => q.quoteNo + " — " + q.customerName + " — " + kes(q.totalKES) });
  quotePicker.filter.placeholder = "Find by quotation number or name";
  const c = {
    quote: quotePicker.select, tender: select(TENDERS, "CREDIT_INVOICE"),
    ref: textInput({ name: "convertRef", autocapitalize: "characters" }),
    date: dateInput({ name: "convertInvoiceDate" }, todayIso())
  };
  const quoteField = field("Open quotation", c.quote, { required: true, wide: true });
  quoteField.insertBefore(quotePicker.filter, c.quote);
  const cRef = field("Payment reference", c.ref, { hint: "Optional: left empty, one is made from the invoice number." });
  const cBox = msgBox();
  const cBtn = h("button", { class: "btn", type: "submit" }, icon("fa-arrow-right"), "Convert to tax invoice");
  const cForm = h("form", { novalidate: true, "aria-label": "Convert quotation" },
    h("div", { class: "fields" },
      quoteField,
      field("Invoice date", c.date, { hint: "The tax invoice's date; its due date follows your payment terms from it." }),
      field("Settlement", c.tender),
      cRef),
    h("div", { class: "actions" }, cBtn), cBox);
  const convertCard = h("section", { class: "card", id: "convertCard" }, h("h2", null, icon("fa-arrow-right"), "Convert a quotation to a tax invoice"), cForm);

  const screen = documentScreen(root, {
    title: "Quotations", icon: "fa-file-contract",
    lead: "Offer a price without touching the ledger. When the customer accepts, convert the quotation once into a tax invoice.",
    formTitle: "New quotation", form,
    aside: [convertCard],
    listTitle: "Quotations", kind: "quotations", searchPlaceholder: "Search quotations",
    noMatch: "No quotation matches your search.", empty: "No quotations yet.", draftKey: "quotations",
    columns: () => [
      { label: "Quotation", value: (q) => h("span", { class: "docno" }, q.quoteNo) },
      { label: "Date", value: (q) => showDate(q.quoteDate), cls: "nowrap" },
      { label: label("client"), value: (q) => q.customerName },
      { label: "Valid until", value: (q) => showDate(q.validUntil), cls: "nowrap" },
      { label: "Total", num: true, value: (q) => kes(q.totalKES) },
      { label: "Status", value: (q) => h("span", { class: "pill " + (isOpenQuote(q) ? "warn" : "ok") }, q.status) },
      { label: "", cls: "acts", value: (q) => h("div", { class: "row" },
          viewButton("quotation", q.id, screen.listMsg),
          sendLink("quotation", q),
          isOpenQuote(q) ? h("button", { class: "btn small ghost", type: "button", onclick: () => {
            quotePicker.keep(q); hideMsg(cBox);
            convertCard.scrollIntoView({ behavior: "smooth", block: "start" }); c.tender.focus();
          } }, icon("fa-arrow-right"), "Convert") : null) }]
  });

  function syncEst() {
    const sub = round2(numberOf(f.subtotal));
    const r = f.rate.value === "" ? num(settings().vatRatePct) : numberOf(f.rate);
    const vat = round2(r / 100 * sub);
    est.set(sub, vat, round2(sub + vat), ["Subtotal", "VAT", "Quotation total"]);
  }
  function syncLines() {
    const lined = lines && lines.count() > 0;
    subtotalField.hidden = lined; rateField.hidden = lined; est.hidden = lined;
    scopeField.labelEl.className = lined ? "" : "req";
    scopeField.labelEl.textContent = lined ? "Scope (optional with lines)" : "Scope or line items";
  }
  [f.subtotal, f.rate].forEach((x) => x.addEventListener("input", syncEst));
  c.tender.addEventListener("change", () => { cRef.hidden = c.tender.value === "CREDIT_INVOICE"; });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    if (!confirmFarDate(dateOf(f.date), "quotation date")) return;
    run(submit, box, "Saving…", async () => {
      const body = {
        customerName: f.name.value, customerPin: f.pin.value, description: f.description.value,
        subtotalKES: numberOf(f.subtotal), quoteDate: dateOf(f.date), validUntil: dateOf(f.valid)
      };
      if (f.rate.value !== "") body.vatRate = numberOf(f.rate);
      if (lines.count()) { body.lines = lines.lines(); body.subtotalKES = 0; }
      const d = await api("POST", "/api/quotation", body);
      form.reset(); lines.reset(); setDate(f.date, todayIso()); f.rate.value = String(num(settings().vatRatePct)); syncEst();
      screen.clearDraft();
      showMsg(box, "ok", "Quotation " + d.quoteNo + " saved: total " + kes(d.totalKES) + ".");
      await refreshState();
      openViewer("Quotation " + d.quoteNo, d.quotationHTML, "");
    });
  });
  cForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(cForm)) return;
    const invoiceDate = dateOf(c.date);
    if (!confirmFarDate(invoiceDate, "invoice date")) return;
    run(cBtn, cBox, "Converting…", async () => {
      if (!c.quote.value) throw new Error("Choose the open quotation to convert.");
      const d = await api("POST", "/api/quotation-convert", {
        id: Number(c.quote.value), tenderMode: c.tender.value, invoiceDate,
        paymentRef: c.tender.value === "CREDIT_INVOICE" ? "" : c.ref.value
      });
      c.ref.value = "";
      setDate(c.date, todayIso());
      quotePicker.forget();
      showMsg(cBox, "ok", "Converted into tax invoice " + d.invoiceNo + " (" + kes(d.totalKES) + "), journal " + d.journalNo + ".");
      await refreshState();
      openViewer("Tax invoice " + d.invoiceNo, d.invoiceHTML, d.thermal80mm);
    });
  });
  let wantQuote = params.get("convert") || "";
  function isOpenQuote(q) { return String(q.status || "").trim().toUpperCase() !== "INVOICED"; }

  let first = true;
  return {
    update() {
      nameField.labelEl.textContent = label("client") + " name";
      if (first && app.S) { f.rate.value = String(num(settings().vatRatePct)); first = false; }
      validField.hintEl.textContent = "Leave empty for " + days(Math.max(7, num(settings().paymentTermsDays))) + " from the quotation date.";
      quotePicker.load(wantQuote || undefined);
      wantQuote = "";
      cRef.hidden = c.tender.value === "CREDIT_INVOICE";
      lines.reloadItems();
      syncEst(); screen.refreshList();
    }
  };
}

