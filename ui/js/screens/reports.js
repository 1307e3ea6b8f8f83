// Reports: statement previews, printing, and the export set with its
import { api } from "../api.js";
import { checkFields, clear, dateInput, dateOf, field, h, hideMsg, icon, msgBox, pageHead, showMsg } from "../dom.js";
import { run } from "../feedback.js";
import { newProgressId, progressBar, watchProgress } from "../progress.js";
import { label } from "../state.js";
import { docFrame, openViewer, printHtml, setScreenPrintable, wrapA4 } from "../viewer.js";
// downloads.

const REPORTS = [
  { kind: "trial_balance", text: "Trial balance" },
  { kind: "pnl", text: "Income statement (P&L)" },
  { kind: "vat", text: "KRA VAT return" },
  { kind: "balance_sheet", text: "Balance sheet" },
  { kind: "receivables", text: "Aged receivables & cash" }
];
export default function build(root, params) {
  let kind = REPORTS.some((r) => r.kind === params.get("kind")) ? params.get("kind") : "trial_balance";
  let html = "";
  const seg = h("div", { class: "seg", role: "group", "aria-label": "Statement" });
  const frameBox = h("div");
  const box = msgBox();
  const printBtn = h("button", { class: "btn secondary", type: "button" }, icon("fa-print"), "Print A4");
  const refreshBtn = h("button", { class: "btn ghost", type: "button" }, icon("fa-rotate"), "Refresh");
  const fullBtn = h("button", { class: "btn ghost", type: "button" }, icon("fa-eye"), "Open full screen");
  const exportBtn = h("button", { class: "btn", type: "button" }, icon("fa-file-export"), "Export all statements");
  const exportBox = msgBox();
  const exportProgress = progressBar("exportProgress");
  // The VAT return covers a period of document dates (without one, this
  // month); the income statement and trial balance a period of entry dates
  // (without one, the whole ledger); the balance sheet stands as at a date.
  const from = dateInput({ name: "from" }), to = dateInput({ name: "to" });
  const periodBtn = h("button", { class: "btn ghost small", type: "button" }, icon("fa-calendar"), "Show this period");
  const fromField = field("Period from", from, { hint: "" });
  const period = h("form", { novalidate: true, "aria-label": "VAT return period", class: "fields" },
    fromField, field("Period to", to), h("div", null, periodBtn));
  const asAt = dateInput({ name: "asAt" });
  const asAtBtn = h("button", { class: "btn ghost small", type: "button" }, icon("fa-calendar"), "Show as at this date");
  const asAtForm = h("form", { novalidate: true, "aria-label": "Balance sheet date", class: "fields" },
    field("As at", asAt, { hint: "Empty: the ledger as it stands now." }), h("div", null, asAtBtn));
  const PERIOD_KINDS = ["vat", "pnl", "trial_balance"];
  root.append(
    ...pageHead("Reports", "fa-chart-line", "The KRA VAT return covers a period (the current month unless you choose one); the income statement and trial balance cover a period you choose or the whole ledger; the balance sheet stands as at a date you choose or now. Preview and print them here, or export the set as files."),
    h("section", { class: "card" },
      seg,
      period,
      asAtForm,
      h("div", { class: "row" }, printBtn, fullBtn, refreshBtn),
      box),
    h("section", { class: "card", style: "padding:8px" }, frameBox),
    h("section", { class: "card" }, h("h2", null, icon("fa-file-export"), "Export for your accountant"),
      h("p", { class: "small muted", style: "margin-top:0" }, "Writes the five statements as HTML files and the general ledger as general_ledger_audit.csv into the exports folder beside the program. The statements cover the period and the balance sheet's date chosen above, and each file's name says which."),
      exportBtn, exportProgress.el, exportBox));

  function renderSeg() {
    clear(seg);
    for (const r of REPORTS) {
      seg.appendChild(h("button", {
        class: "btn ghost small", type: "button", "aria-pressed": String(r.kind === kind),
        onclick: () => { kind = r.kind; renderSeg(); load(); }
      }, r.text));
    }
    period.hidden = !PERIOD_KINDS.includes(kind);
    period.setAttribute("aria-label", kind === "vat" ? "VAT return period" : "Statement period");
    fromField.hintEl.textContent = kind === "vat" ? "Empty: the current month." : "Empty: the whole ledger.";
    asAtForm.hidden = kind !== "balance_sheet";
  }
  async function load() {
    hideMsg(box);
    clear(frameBox).appendChild(h("div", { class: "empty" }, icon("fa-circle-notch", "spin"), " Building the statement…"));
    try {
      let query = "/api/report-preview?kind=" + encodeURIComponent(kind);
      const f = dateOf(from), t = dateOf(to);
      if (PERIOD_KINDS.includes(kind) && f && t) query += "&from=" + f + "&to=" + t;
      const a = dateOf(asAt);
      if (kind === "balance_sheet" && a) query += "&asAt=" + a;
      const d = await api("GET", query);
      html = typeof d.html === "string" ? d.html : "";
      const name = REPORTS.find((r) => r.kind === kind).text;
      clear(frameBox).appendChild(docFrame(html, name + " preview", false, true));
    } catch (e) {
      html = "";
      clear(frameBox);
      showMsg(box, "error", "Could not build the statement: " + e.message);
    }
  }
  printBtn.addEventListener("click", () => {
    if (!html) { showMsg(box, "error", "There is no statement to print yet."); return; }
    printHtml(wrapA4(html));
  });
  fullBtn.addEventListener("click", () => {
    if (!html) { showMsg(box, "error", "There is no statement to show yet."); return; }
    openViewer(REPORTS.find((r) => r.kind === kind).text, html, "");
  });
  refreshBtn.addEventListener("click", () => run(refreshBtn, box, "Refreshing…", load));
  periodBtn.addEventListener("click", () => {
    if (!checkFields(period, box)) return;
    if (!dateOf(from) !== !dateOf(to)) { showMsg(box, "error", "Give the period's first and last date, or neither."); return; }
    load();
  });
  asAtBtn.addEventListener("click", () => {
    if (!checkFields(asAtForm, box)) return;
    load();
  });
  exportBtn.addEventListener("click", () => run(exportBtn, exportBox, "Exporting…", async () => {
    // The set covers what the screen shows: its period (the VAT return's
    // month without one) and the balance sheet's date.
    if (!checkFields(period) || !checkFields(asAtForm)) return;
    const f = dateOf(from), t = dateOf(to), a = dateOf(asAt);
    if (!f !== !t) { showMsg(exportBox, "error", "Give the period's first and last date, or neither."); return; }
    const body = { progressId: newProgressId() };
    if (f && t) { body.from = f; body.to = t; }
    if (a) body.asAt = a;
    const watch = watchProgress(exportProgress, { id: body.progressId });
    let d;
    try {
      d = await api("POST", "/api/export-reports", body);
    } finally {
      watch.stop();
      exportProgress.hide();
    }
    // Each file is offered to this browser through the engine, which serves
    // only the export set's own names; the zip holds them all.
    const files = Array.isArray(d.files) ? d.files : [];
    // A link cannot carry the staff session: each click fetches a one-time
    // ticket for the download and follows the link with it.
    const link = (name, text, cls) => {
      const base = "/api/export-download?name=" + encodeURIComponent(name);
      const a = h("a", { href: base, download: name, class: cls || null }, icon("fa-download"), text || name);
      a.addEventListener("click", async (ev) => {
        if (a.dataset.ticketed) { delete a.dataset.ticketed; return; }
        ev.preventDefault();
        try {
          const t = await api("POST", "/api/tavuni/rbac/ticket", { path: "/api/export-download" });
          a.href = base + "&_tvn_dl=" + encodeURIComponent(String(t.ticket || ""));
          a.dataset.ticketed = "1";
          a.click();
          a.href = base;
        } catch (e) {
          showMsg(exportBox, "error", e.message);
        }
      });
      return a;
    };
    showMsg(exportBox, "ok", h("div", null, "Exported to ", h("span", { class: "path", id: "exportDir" }, d.exportDir), " on the computer running Orvanta. Download them here:"),
      h("ul", { class: "files" }, files.map((n) => h("li", null, link(n)))),
      d.zipName ? h("p", null, link(d.zipName, "Download all as " + d.zipName, "btn secondary small")) : null);
  }));
  setScreenPrintable(() => (html && frameBox.isConnected ? wrapA4(html) : ""));
  renderSeg();
  load();
  return { update() { /* statements are fetched on demand */ } };
}

