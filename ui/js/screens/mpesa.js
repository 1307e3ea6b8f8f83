// M-Pesa: statement import, the counts it found, and reconciling what is
import { api } from "../api.js";
import { checkFields, clear, h, hideMsg, icon, msgBox, pageHead, searchBox, select, showMsg, table } from "../dom.js";
import { run } from "../feedback.js";
import { exceedsAmount, kes, matches, num, showDate } from "../format.js";
import { newProgressId, progressBar, watchProgress } from "../progress.js";
import { openInvoicePicker } from "../invoice_picker.js";
import { label, list, openInvoices, refreshState } from "../state.js";
// left open.

const MPESA_TEMPLATE = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n";
function downloadText(fileName, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type: type || "text/plain" }));
  const a = h("a", { href: url, download: fileName, style: "display:none" });
  document.body.appendChild(a);
  a.click();
  setTimeout(() => { a.remove(); URL.revokeObjectURL(url); }, 1000);
}
function readFileText(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result || ""));
    r.onerror = () => reject(new Error("The file could not be read: " + (r.error ? r.error.message : "unknown error")));
    r.readAsText(file);
  });
}
export default function build(root) {
  const file = h("input", { type: "file", accept: ".csv,text/csv,text/plain", id: "mpesaFile" });
  const fileInfo = h("div", { class: "small muted", style: "margin-top:6px" });
  const importBtn = h("button", { class: "btn", type: "submit" }, icon("fa-upload"), "Import statement");
  const box = msgBox();
  // A long statement shows how far its import has come.
  const progress = progressBar("mpesaProgress");
  const counts = h("div");
  const reported = h("div");
  const tplBtn = h("button", { class: "btn secondary", type: "button" }, icon("fa-download"), "Download CSV template");
  const tplBox = msgBox();
  const form = h("form", { novalidate: true, "aria-label": "Import M-Pesa statement" },
    h("div", { class: "filepick" },
      h("label", { for: "mpesaFile", style: "font-weight:700;display:block;margin-bottom:8px" }, "M-Pesa statement (CSV file)"),
      h("div", { class: "small muted", style: "margin-bottom:8px" }, "Either the statement downloaded from the M-Pesa organisation portal (ORG_…_Completed_….csv) or a file in the template's layout."),
      file, fileInfo),
    h("div", { class: "actions" }, importBtn),
    progress.el, box, counts, reported);
  const items = h("div");
  const search = searchBox("Search open items", () => renderItems());
  root.append(
    ...pageHead("M-Pesa", "fa-mobile-screen-button", "Import your M-Pesa statement, as the organisation portal exports it or in the template's layout. Payments that quote an open invoice number are matched and receipted automatically; the rest wait here for you to reconcile."),
    h("section", { class: "card" }, h("h2", null, icon("fa-upload"), "Import a statement"), form),
    h("section", { class: "card" },
      h("div", { class: "listhead" }, h("h2", null, icon("fa-bolt"), "Open items to reconcile"), search),
      items),
    h("section", { class: "card" }, h("h2", null, icon("fa-download"), "CSV template"),
      h("p", { class: "small muted", style: "margin-top:0" }, "The statement needs the columns ReceiptNo, CompletionTime, MSISDN, SenderName, AccountReference, AmountKES — one payment per line, amounts in shillings. Put the invoice number in AccountReference to have a payment matched automatically."),
      tplBtn, tplBox));

  file.addEventListener("change", () => {
    const fl = file.files && file.files[0];
    fileInfo.textContent = fl ? "Ready to import: " + fl.name + " (" + Math.max(1, Math.round(fl.size / 1024)) + " KB)" : "";
    hideMsg(box); lastImport = null; clear(counts); clear(reported);
  });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    run(importBtn, box, "Importing…", async () => {
      lastImport = null;
      clear(counts); clear(reported);
      const fl = file.files && file.files[0];
      if (!fl) throw new Error("Choose the M-Pesa statement CSV file first.");
      showMsg(box, "info", "Reading " + fl.name + "…");
      const text = await readFileText(fl);
      showMsg(box, "info", "Importing " + fl.name + " — matching payments to open invoices…");
      const progressId = newProgressId();
      const watch = watchProgress(progress, { id: progressId });
      let d;
      try {
        d = await api("POST", "/api/import-mpesa", { csvContent: text, progressId });
      } finally {
        watch.stop();
        progress.hide();
      }
      const m = num(d.matchedCount), u = num(d.unmatchedCount), s = num(d.skippedDupes), bad = num(d.skippedBadAmounts);
      const rows = Array.isArray(d.reportedRows) ? d.reportedRows : [];
      const reversals = num(d.reportedReversals);
      const notImported = num(d.reportedWithdrawals) + num(d.reportedCharges) + num(d.reportedSettlements) + num(d.reportedFailed) + reversals;
      showMsg(box, bad || reversals ? "warn" : "ok", "Statement imported: " + m + " matched to invoices, " + u + " left open, " + s + " skipped as already recorded" +
        (bad ? "; " + bad + (bad === 1 ? " line" : " lines") + " skipped because the amount is not a number above 0 or is over one trillion shillings — check them in the file" : "") +
        (notImported ? "; " + notImported + (notImported === 1 ? " row is" : " rows are") + " not a customer payment and " + (notImported === 1 ? "was" : "were") + " not imported (listed below)" : "") +
        (reversals ? ". " + reversals + (reversals === 1 ? " reversal undoes a payment" : " reversals undo payments") + " already in the books: reverse " + (reversals === 1 ? "it" : "them") + " by hand." : "."));
      drawReported(d, rows);
      lastImport = { matched: m, open: u, skipped: s, reconciled: 0 };
      drawCounts();
      file.value = ""; fileInfo.textContent = "";
      await refreshState();
    });
  });
  tplBtn.addEventListener("click", () => run(tplBtn, tplBox, "Writing…", async () => {
    const d = await api("POST", "/api/template", {});
    downloadText("accounting_mpesa_template.csv", MPESA_TEMPLATE, "text/csv");
    showMsg(tplBox, "ok", "Template saved on the computer running Orvanta at ", h("span", { class: "path" }, d.filePath),
      ". A copy was also downloaded by this browser.");
  }));

  // What the last import found, kept up to date as its open items are
  // reconciled here.
  let lastImport = null;
  function drawCounts() {
    clear(counts);
    if (!lastImport) return;
    const c = lastImport;
    counts.appendChild(h("div", { class: "counts" },
      h("div", null, h("strong", { "data-count": "matched" }, String(c.matched)), "Matched & receipted"),
      h("div", null, h("strong", { "data-count": "open" }, String(c.open)), "Left open"),
      h("div", null, h("strong", { "data-count": "skipped" }, String(c.skipped)), "Already recorded"),
      c.reconciled ? h("div", null, h("strong", { "data-count": "reconciled" }, String(c.reconciled)), "Reconciled since") : null));
  }
  // The portal statement's rows that are not customer payments: reported
  // for the bookkeeper, never imported.
  const KIND_TEXT = { withdrawal: "Withdrawal", charge: "Charge", settlement: "Settlement", failed: "Failed or cancelled", reversal: "Reversal" };
  function drawReported(d, rows) {
    clear(reported);
    if (!rows.length) return;
    const summary = [["reportedWithdrawals", "withdrawals"], ["reportedCharges", "charges"], ["reportedSettlements", "settlements"], ["reportedFailed", "failed or cancelled"], ["reportedReversals", "reversals"]]
      .filter(([k]) => num(d[k]) > 0).map(([k, t]) => num(d[k]) + " " + t).join(", ");
    const rowsTable = table([
      { label: "Kind", value: (r) => KIND_TEXT[r.kind] || r.kind },
      { label: "Code", value: (r) => r.code, cls: "docno" },
      { label: "Time", value: (r) => r.time },
      { label: "Details", value: (r) => [r.details, r.kind === "reversal" && r.linkedCode ? h("div", { class: "small" }, "Undoes payment " + r.linkedCode + " — reverse its receipt by hand.") : null] },
      { label: "Amount (KES)", value: (r) => kes(r.amount), num: true }
    ], rows, "");
    rowsTable.querySelector("table").setAttribute("aria-label", "Rows not imported");
    reported.append(h("h3", null, "Not imported: " + summary), rowsTable);
  }
  const itemState = {};   // choices kept across refreshes, by item id
  function renderItems() {
    const rows = list("unmatchedMpesa").filter((it) => matches(search.value, it.refCode, it.senderName, it.senderPhone, it.acctHint, it.amountKES));
    clear(items);
    if (!rows.length) {
      items.appendChild(h("div", { class: "empty" }, search.value ? "No open item matches your search." :
        "Nothing to reconcile: every imported M-Pesa payment is accounted for."));
      return;
    }
    for (const it of rows) {
      const st = itemState[it.id] || (itemState[it.id] = {});
      const target = select([
        { value: "INVOICE", text: "Pay an invoice" },
        { value: "CAPITAL", text: "Owner capital (3010)" },
        { value: "REVENUE", text: label("revenue") + " (4010)" }], st.target || "INVOICE");
      target.setAttribute("aria-label", "Reconcile " + it.refCode + " to");
      const hint = String(it.acctHint || "").replace(/[^A-Z0-9]/gi, "").toUpperCase();
      const guess = openInvoices().find((i) => hint && hint.startsWith(String(i.invoiceNo).replace(/[^A-Z0-9]/gi, "").toUpperCase()));
      const picker = openInvoicePicker({ choose: "Choose the invoice…", none: "No open invoices", filterLabel: "Filter open invoices for " + it.refCode },
        (i) => (exceedsAmount(it.amountKES, i.balanceKES) ? " (less than this payment)" : ""));
      const inv = picker.select;
      picker.filter.value = st.filter || "";
      picker.filter.addEventListener("input", () => { st.filter = picker.filter.value; });
      picker.fill(st.invoice || (guess ? String(guess.id) : ""));
      inv.setAttribute("aria-label", "Invoice for " + it.refCode);
      const pick = h("div", { class: "pick" }, picker.filter, inv);
      const mbox = msgBox();
      const btn = h("button", { class: "btn", type: "button" }, icon("fa-check"), "Reconcile");
      const syncTarget = () => {
        inv.disabled = target.value !== "INVOICE";
        picker.filter.disabled = inv.disabled;
        pick.hidden = inv.disabled;
      };
      target.addEventListener("change", () => { st.target = target.value; syncTarget(); });
      const warnBalance = () => {
        const chosen = target.value === "INVOICE" && openInvoices().find((i) => String(i.id) === inv.value);
        if (chosen && exceedsAmount(it.amountKES, chosen.balanceKES)) {
          showMsg(mbox, "info", "This payment (" + kes(it.amountKES) + ") is more than the open balance on " + chosen.invoiceNo +
            " (" + kes(chosen.balanceKES) + "), so the overpayment shield will refuse it. Choose another invoice, or reconcile it to capital or revenue.");
        } else {
          hideMsg(mbox);
        }
      };
      inv.addEventListener("change", () => { st.invoice = inv.value; warnBalance(); });
      target.addEventListener("change", warnBalance);
      syncTarget();
      btn.addEventListener("click", () => run(btn, mbox, "Reconciling…", async () => {
        const body = { unmatchedId: Number(it.id), targetMode: target.value, invoiceId: 0 };
        if (target.value === "INVOICE") {
          if (!inv.value) throw new Error("Choose the invoice this payment settles, or reconcile it to capital or revenue.");
          body.invoiceId = Number(inv.value);
        }
        const d = await api("POST", "/api/assign-unmatched", body);
        delete itemState[it.id];
        // The counters follow the engine's answer: one item fewer left open.
        if (lastImport && lastImport.open > 0) { lastImport.open--; lastImport.reconciled++; drawCounts(); }
        lastReconciled = "Reconciled: " + (d.info || it.refCode);
        await refreshState();
      }));
      items.appendChild(h("div", { class: "item", "data-ref": it.refCode },
        h("div", { class: "top" },
          h("strong", null, it.refCode),
          h("span", null, it.senderName || "Unknown sender"),
          h("span", { class: "muted small" }, it.senderPhone),
          h("span", { class: "amt" }, kes(it.amountKES))),
        h("div", { class: "small muted" }, "Account reference: " + (it.acctHint || "—") + " · " + showDate(it.txTime || "")),
        h("div", { class: "recon" }, target, pick, btn),
        mbox));
      warnBalance();
    }
  }
  let lastReconciled = "";
  const doneBox = msgBox();
  items.before(doneBox);
  return {
    usesOpenInvoices: true,
    update() {
      if (lastReconciled) { showMsg(doneBox, "ok", lastReconciled); lastReconciled = ""; }
      renderItems();
    }
  };
}

