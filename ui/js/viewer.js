// The document viewer (an A4 page in a sandboxed frame, or the 80 mm slip)
// and printing. The viewer is a modal dialog: focus stays inside it while it
// is open and returns to what opened it when it closes.
import { api } from "./api.js";
import { $, clear, escHtml, h, icon, showMsg } from "./dom.js";
import { run, runningButton, showBanner } from "./feedback.js";

const viewer = { a4: "", slip: "", mode: "a4", title: "", fit: true };

export function wrapA4(html) {
  // The engine's document fragment on its own page: A4 when printed.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>" +
    "@page{size:A4;margin:10mm}html,body{margin:0;background:#ffffff}body{padding:16px}" +
    "@media print{body{padding:0}.jr-paper{border:none!important;box-shadow:none!important;max-width:none!important;padding:0!important;border-radius:0!important}}" +
    "</style></head><body>" + html + "</body></html>";
}
export function wrapSlip(text) {
  // A receipt printer's page: 80 mm wide and as long as the slip.
  const lines = String(text).split("\n").length;
  const lengthMm = Math.max(60, Math.ceil(lines * 3.7 + 12));
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>" +
    "@page{size:80mm " + lengthMm + "mm;margin:2mm}html,body{margin:0;background:#ffffff}" +
    "pre{margin:0;padding:2mm;font:10.5px/1.3 'DejaVu Sans Mono',Consolas,'Courier New',monospace;white-space:pre;width:76mm;overflow:hidden}" +
    "</style></head><body><pre>" + escHtml(text) + "</pre></body></html>";
}

// Statements on a narrow screen: the page's own width, tables included,
// instead of an A4 sheet shrunk until its text cannot be read.
const REFLOW_CSS = "<style>body{padding:6px!important}.jr-paper{max-width:100%!important;width:auto!important;" +
  "min-width:0!important;padding:10px!important;box-sizing:border-box!important;margin:0!important}" +
  "table{display:block!important;max-width:100%!important;width:auto!important;overflow-x:auto}" +
  "td,th{font-size:12px!important;word-break:normal!important;overflow-wrap:normal!important}" +
  "td:not(:first-child),th:not(:first-child){white-space:nowrap}" +
  "td:first-child,th:first-child{min-width:7em}" +
  // The header's name and the document's badge one above the other, so a
  // long business name never runs under the badge.
  ".jr-hdr{flex-direction:column!important;gap:10px!important}.jr-brand{min-width:0;max-width:100%}" +
  ".jr-title{overflow-wrap:anywhere}.jr-docbox{text-align:left!important;white-space:normal!important;max-width:100%}" +
  "img,svg{max-width:100%;height:auto}</style>";
const NARROW_PX = 700;

// A sandboxed frame holding one A4 page; it scales down to fit narrow
// screens, or with `reflow` re-flows to the screen's width there.
export function docFrame(html, titleText, actualSize, reflow) {
  const paperPx = 840 + 32;
  const outer = h("div", { class: "doc-frame-outer" });
  const wrap = h("div", { class: "doc-frame-wrap" });
  const frame = h("iframe", { class: "doc-frame", title: titleText, sandbox: "allow-same-origin allow-modals" });
  let reflowing = null;
  const fit = () => {
    const avail = Math.max(260, (outer.clientWidth || paperPx) - 2);
    const narrow = !!reflow && !actualSize && avail < NARROW_PX;
    if (narrow !== reflowing) {
      reflowing = narrow;
      frame.srcdoc = wrapA4(narrow ? REFLOW_CSS + html : html);
      return;   // measured again once the new page has loaded
    }
    const width = narrow ? avail : paperPx;
    const scale = narrow || actualSize ? 1 : Math.min(1, avail / paperPx);
    frame.style.width = width + "px";
    let height = 1100;
    try { height = Math.max(200, frame.contentDocument.documentElement.scrollHeight); } catch (e) { /* not yet loaded */ }
    frame.style.height = height + "px";
    frame.style.transform = "scale(" + scale + ")";
    wrap.style.width = Math.ceil(width * scale) + "px";
    wrap.style.height = Math.ceil(height * scale) + "px";
  };
  frame.addEventListener("load", () => { fit(); setTimeout(fit, 150); });
  frame.fitToWidth = fit;
  wrap.appendChild(frame);
  outer.appendChild(wrap);
  requestAnimationFrame(fit);
  return outer;
}
window.addEventListener("resize", () => {
  document.querySelectorAll(".doc-frame").forEach((f) => f.fitToWidth && f.fitToWidth());
});

let returnFocus = null;   // what had the focus when the viewer opened
export function openViewer(title, a4Html, slipText) {
  if (!$("overlay").classList.contains("show")) {
    const active = document.activeElement;
    returnFocus = active && active !== document.body ? active : runningButton();
  }
  viewer.title = title;
  viewer.a4 = typeof a4Html === "string" ? a4Html : "";
  viewer.slip = typeof slipText === "string" ? slipText : "";
  viewer.mode = "a4";
  viewer.fit = true;
  $("viewerTitle").textContent = title;
  $("overlay").classList.add("show");
  $("overlay").setAttribute("aria-hidden", "false");
  // The page behind the dialog is out of reach of the keyboard and of
  // assistive technology while the dialog is open.
  for (const id of ["appShell"]) $(id).inert = true;
  document.body.classList.add("viewing");
  document.body.style.overflow = "hidden";
  renderViewer();
  $("viewerClose").focus();
}
export function closeViewer() {
  $("overlay").classList.remove("show");
  $("overlay").setAttribute("aria-hidden", "true");
  $("appShell").inert = false;
  document.body.classList.remove("viewing");
  document.body.style.overflow = "";
  clear($("viewerBody"));
  const back = returnFocus;
  returnFocus = null;
  // A button still busy with its request is enabled again a moment later.
  if (back && back.isConnected && typeof back.focus === "function") {
    back.focus();
    if (back.disabled) setTimeout(() => back.focus(), 0);
  }
}
function focusables() {
  return Array.from($("overlay").querySelectorAll(".viewer button, .viewer a[href], .viewer iframe, .viewer select, .viewer input"))
    .filter((el) => !el.disabled && el.offsetParent !== null);
}
// Tab from inside the document frame never reaches the keydown handler
// below; the two edge stops around the dialog send such a Tab back round.
$("viewerStart").addEventListener("focus", () => { const items = focusables(); if (items.length) items[items.length - 1].focus(); });
$("viewerEnd").addEventListener("focus", () => { const items = focusables(); if (items.length) items[0].focus(); });
function renderViewer() {
  const tabs = clear($("viewerTabs"));
  if (viewer.slip) {
    for (const [mode, text, short, ic] of [["a4", "A4 document", "A4", "fa-file-lines"], ["slip", "80 mm slip", "Slip", "fa-receipt"]]) {
      tabs.appendChild(h("button", {
        class: "btn ghost small", type: "button", "aria-pressed": String(viewer.mode === mode), "aria-label": text,
        onclick: () => { viewer.mode = mode; renderViewer(); }
      }, icon(ic), h("span", { class: "long" }, text), h("span", { class: "short" }, short)));
    }
  }
  if (viewer.slip) {
    // Straight to the receipt printer chosen under Printers & modems; on a
    // phone too its label says where it prints, beside the Slip tab.
    const slipBtn = h("button", { class: "btn secondary small", type: "button", id: "viewerSlipPrint", "aria-label": "Print slip on the receipt printer" },
      icon("fa-receipt"), h("span", { class: "long" }, " Print slip"), h("span", { class: "short" }, " Receipt printer"));
    const slipMsg = h("span", { class: "small muted", role: "status", id: "viewerSlipMsg" });
    slipBtn.addEventListener("click", () => run(slipBtn, null, "Printing…", async () => {
      slipMsg.textContent = "";
      const d = await api("POST", "/api/tavuni/hardware/print", { title: viewer.title, content: viewer.slip });
      slipMsg.textContent = typeof d.message === "string" ? d.message : "Sent to the receipt printer.";
    }));
    tabs.append(slipBtn, slipMsg);
  }
  if (viewer.mode === "a4" && window.innerWidth < 900) {
    tabs.appendChild(h("button", { class: "btn ghost small", type: "button", onclick: () => { viewer.fit = !viewer.fit; renderViewer(); } },
      icon("fa-magnifying-glass"), viewer.fit ? "Zoom" : "Fit"));
  }
  const body = clear($("viewerBody"));
  if (viewer.mode === "slip") {
    body.appendChild(h("pre", { class: "slip", "aria-label": "80 mm slip" }, viewer.slip));
  } else {
    body.appendChild(docFrame(viewer.a4, viewer.title, !viewer.fit));
  }
  const pr = $("viewerPrint");
  const prText = viewer.mode === "slip" ? "Print slip (80 mm)" : "Print A4";
  clear(pr).appendChild(icon("fa-print"));
  pr.setAttribute("aria-label", prText);
  pr.append(h("span", { class: "long" }, " " + prText), h("span", { class: "short" }, " Print"));
}
export function printHtml(docHtml) {
  // A hidden same-origin frame without scripts; printing it prints only the document.
  const f = h("iframe", { sandbox: "allow-same-origin allow-modals", style: "position:fixed;right:0;bottom:0;width:0;height:0;border:0", title: "Print" });
  f.srcdoc = docHtml;
  f.addEventListener("load", () => {
    try { f.contentWindow.focus(); f.contentWindow.print(); }
    catch (e) { showBanner("Printing failed: " + e.message); }
    setTimeout(() => f.remove(), 60000);
  });
  document.body.appendChild(f);
}
// Ctrl+P prints the document in view (the viewer's, or the one a screen
// shows, such as a statement) on its own paper, not the whole app.
let screenPrintable = () => "";
export function setScreenPrintable(fn) { screenPrintable = fn || (() => ""); }
function printableNow() {
  if ($("overlay").classList.contains("show")) return viewer.mode === "slip" ? wrapSlip(viewer.slip) : wrapA4(viewer.a4);
  return screenPrintable();
}
document.addEventListener("keydown", (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || String(e.key).toLowerCase() !== "p") return;
  const doc = printableNow();
  if (!doc) return;   // the page itself, laid out for paper by the print rules
  e.preventDefault();
  printHtml(doc);
});
$("viewerPrint").addEventListener("click", () => {
  printHtml(viewer.mode === "slip" ? wrapSlip(viewer.slip) : wrapA4(viewer.a4));
});
$("viewerClose").addEventListener("click", closeViewer);
document.addEventListener("keydown", (e) => {
  if (!$("overlay").classList.contains("show")) return;
  if (e.key === "Escape") { e.preventDefault(); closeViewer(); return; }
  if (e.key !== "Tab") return;
  // Tab and Shift+Tab go round the dialog's own controls.
  const items = focusables();
  if (!items.length) return;
  const first = items[0], last = items[items.length - 1];
  const inside = $("overlay").contains(document.activeElement);
  if (e.shiftKey && (document.activeElement === first || !inside)) { e.preventDefault(); last.focus(); }
  else if (!e.shiftKey && (document.activeElement === last || !inside)) { e.preventDefault(); first.focus(); }
});

// Opens a stored document: fetches it and shows its A4 page (and slip).
export async function viewDocument(kind, key, box) {
  const routes = {
    invoice: ["/api/invoice-view?no=", "invoiceHTML", "invoiceNo", "Tax invoice"],
    receipt: ["/api/receipt-view?no=", "receiptHTML", "receiptNo", "Receipt"],
    expense: ["/api/expense-view?no=", "voucherHTML", "voucherNo", "Payment voucher"],
    journal: ["/api/journal-view?no=", "journalHTML", "entryNo", "Journal entry"],
    quotation: ["/api/quotation-view?id=", "quotationHTML", "quoteNo", "Quotation"],
    creditnote: ["/api/credit-note-view?id=", "creditNoteHTML", "cnNo", "Credit note"]
  };
  const [path, htmlKey, noKey, what] = routes[kind];
  try {
    const d = await api("GET", path + encodeURIComponent(String(key)));
    openViewer(what + " " + (d[noKey] || ""), d[htmlKey], d.thermal80mm);
  } catch (e) {
    const text = "Could not open the " + what.toLowerCase() + ": " + e.message;
    if (box) showMsg(box, "error", text); else showBanner(text);
  }
}
export function viewButton(kind, key, box, labelText) {
  const b = h("button", { class: "btn small secondary", type: "button" }, icon("fa-eye"), labelText || "View");
  b.addEventListener("click", () => run(b, null, "Opening…", () => viewDocument(kind, key, box)));
  return b;
}
