// The frame of the page: the navigation table, the router that opens one
// screen at a time, and the header that follows the books' settings.
//
// Adding a screen: write ui/js/screens/NAME.js exporting default
// `function (root, params)` that returns { update(), usesOpenInvoices? },
// and add its line, in its group, to SCREENS below.
import { $, clear, h, icon } from "./dom.js";
import { num, sameAmount } from "./format.js";
import { startErrorReports } from "./error_report.js";
import { startNotices } from "./notices.js";
import { mayOpen, seesFinancials, startStaffGate } from "./staff_gate.js";
import { applyBrand } from "./brand.js";
import { app, onStateApplied, refreshOpenInvoices, refreshState, reportOpenError, settings } from "./state.js";

// Each screen in its group of the navigation: what is sold, what is bought,
// money in and out, reports and tax, and the team and the program's settings.
const GROUPS = [
  { id: "", title: "" },
  { id: "sales", title: "Sales" },
  { id: "purchases", title: "Purchases" },
  { id: "money", title: "Money" },
  { id: "reports", title: "Reports and tax" },
  { id: "team", title: "Team and settings" }
];
const SCREENS = [
  { id: "dashboard", group: "", title: "Dashboard", icon: "fa-gauge-high", load: () => import("./screens/dashboard.js") },
  { id: "invoices", group: "sales", title: "Tax invoices", icon: "fa-file-invoice-dollar", load: () => import("./screens/invoices.js") },
  { id: "quotations", group: "sales", title: "Quotations", icon: "fa-file-contract", load: () => import("./screens/quotations.js") },
  { id: "creditnotes", group: "sales", title: "Credit notes", icon: "fa-file-circle-minus", load: () => import("./screens/creditnotes.js") },
  { id: "customers", group: "sales", title: "Customers", icon: "fa-users", load: () => import("./screens/customers.js") },
  { id: "items", group: "sales", title: "Item list", icon: "fa-layer-group", load: () => import("./screens/items.js") },
  { id: "messages", group: "sales", title: "Messages", icon: "fa-paper-plane", load: () => import("./screens/messages.js") },
  { id: "expenses", group: "purchases", title: "Expense vouchers", icon: "fa-money-bill-wave", load: () => import("./screens/expenses.js") },
  { id: "receipts", group: "money", title: "Receipts", icon: "fa-hand-holding-dollar", load: () => import("./screens/receipts.js") },
  { id: "collect", group: "money", title: "Collect payment", icon: "fa-wallet", load: () => import("./screens/collect.js") },
  { id: "mpesa", group: "money", title: "M-Pesa", icon: "fa-mobile-screen-button", load: () => import("./screens/mpesa.js") },
  { id: "journals", group: "money", title: "Journals", icon: "fa-book", load: () => import("./screens/journals.js") },
  { id: "reports", group: "reports", title: "Reports", icon: "fa-chart-line", load: () => import("./screens/reports.js") },
  { id: "audit", group: "reports", title: "Audit log", icon: "fa-list", load: () => import("./screens/audit.js") },
  { id: "settings", group: "team", title: "Settings", icon: "fa-gear", load: () => import("./screens/settings.js") },
  { id: "staff", group: "team", title: "Staff & roles", icon: "fa-users", load: () => import("./screens/staff.js") },
  { id: "backups", group: "team", title: "Backups", icon: "fa-shield-halved", load: () => import("./screens/backups.js") },
  { id: "sync", group: "team", title: "Team sync", icon: "fa-arrows-rotate", load: () => import("./screens/sync.js") },
  { id: "integrations", group: "team", title: "Integrations", icon: "fa-plug", load: () => import("./screens/integrations.js") },
  { id: "hardware", group: "team", title: "Printers & modems", icon: "fa-print", load: () => import("./screens/hardware.js") },
  { id: "updates", group: "team", title: "Updates", icon: "fa-cloud-arrow-down", load: () => import("./screens/updates.js") },
  { id: "support", group: "team", title: "Support", icon: "fa-circle-info", load: () => import("./screens/support.js") }
];

let currentId = "";
let routeSeq = 0;

function parseHash() {
  const raw = location.hash.replace(/^#\/?/, "");
  const [id, query] = raw.split("?");
  const params = new URLSearchParams(query || "");
  // A screen the signed-in role may not see opens the dashboard instead.
  return { id: SCREENS.some((p) => p.id === id) && mayOpen(id) ? id : "dashboard", params };
}

function renderNav() {
  const nav = $("nav");
  clear(nav);
  const k = (app.S && app.S.kpis) || {};
  const counts = { invoices: k.openInvoiceCount, mpesa: k.unmatchedMpesaCount, quotations: k.openQuotationCount };
  // A group shows only with a screen the signed-in role may open.
  for (const g of GROUPS) {
    const shown = SCREENS.filter((p) => p.group === g.id && mayOpen(p.id));
    if (!shown.length) continue;
    const box = g.title ? h("div", { class: "nav-group", role: "group", "aria-labelledby": "navGroup-" + g.id },
      h("div", { class: "nav-head", id: "navGroup-" + g.id }, g.title)) : nav;
    for (const p of shown) {
      const a = h("a", { href: "#" + p.id }, icon(p.icon), p.title);
      if (p.id === currentId) a.setAttribute("aria-current", "page");
      const c = num(counts[p.id]);
      if (c > 0) a.appendChild(h("span", { class: "count", title: p.id === "mpesa" ? "Open M-Pesa items" : "Open" }, String(c)));
      a.addEventListener("click", () => { $("nav").classList.remove("open"); $("menuBtn").setAttribute("aria-expanded", "false"); });
      box.appendChild(a);
    }
    if (box !== nav) nav.appendChild(box);
  }
}

function applyState() {
  const st = settings();
  applyBrand(st.brandColor);
  $("companyName").textContent = st.companyName || "Orvanta Accounting";
  $("companyTagline").textContent = app.S ? (st.tagline || "Double-entry books in Kenya Shillings") : "Books not loaded";
  const logo = $("brandLogo");
  if (typeof st.logoDataURI === "string" && /^data:image\//i.test(st.logoDataURI.trim())) {
    logo.src = st.logoDataURI.trim();
    logo.hidden = false;
    $("brandMark").hidden = true;
  } else {
    logo.hidden = true;
    logo.removeAttribute("src");
    $("brandMark").hidden = false;
  }
  const pill = $("ledgerPill");
  // The balance check is a figure of the books too.
  pill.hidden = Boolean(app.S) && !seesFinancials();
  if (app.S && app.S.kpis) {
    const k = app.S.kpis;
    const balanced = sameAmount(k.trialBalanceDrKES, k.trialBalanceCrKES);
    pill.className = "pill " + (balanced ? "ok" : "bad");
    clear(pill).appendChild(icon(balanced ? "fa-scale-balanced" : "fa-scale-unbalanced"));
    pill.appendChild(h("span", { class: "txt" }, balanced ? " Balanced" : " Out of balance"));
    pill.title = balanced ? "Trial balance: debits equal credits" : "Trial balance: debits and credits differ";
  } else {
    pill.className = "pill bad";
    clear(pill).appendChild(document.createTextNode(app.stateError ? "Offline" : "Loading…"));
  }
  renderNav();
  if (app.currentPage && app.currentPage.update) app.currentPage.update();
}

async function route() {
  const { id, params } = parseHash();
  const mine = ++routeSeq;
  const meta = SCREENS.find((p) => p.id === id);
  const module = await meta.load();
  if (mine !== routeSeq) return;
  currentId = id;
  const page = $("page");
  clear(page);
  app.currentPage = module.default(page, params) || null;
  if (app.currentPage && app.currentPage.usesOpenInvoices) {
    // A fresh list each time such a view opens: no stale balances from a past visit.
    app.OPEN = null; app.openError = null;
    const opened = app.currentPage;
    refreshOpenInvoices().then(() => {
      if (app.currentPage !== opened) return;
      reportOpenError();
      opened.update();
    });
  }
  renderNav();
  if (app.currentPage && app.currentPage.update) app.currentPage.update();
  document.title = meta.title + " — Orvanta Accounting";
  window.scrollTo(0, 0);
}

onStateApplied(applyState);
$("menuBtn").addEventListener("click", () => {
  const nav = $("nav");
  const open = !nav.classList.contains("open");
  nav.classList.toggle("open", open);
  $("menuBtn").setAttribute("aria-expanded", String(open));
});
window.addEventListener("hashchange", route);
startErrorReports(() => currentId);
startStaffGate(() => { route(); refreshState(); startNotices(); });
