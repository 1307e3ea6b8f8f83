// What the page knows of the books: the last snapshot from GET /api/state,
// every open invoice (for the pickers), and the words the settings choose.
// Screens read `app`; only this module replaces what it holds. It draws
// nothing itself: the widgets that show what it holds live in their own
// modules (invoice_picker.js).
import { api, ApiError } from "./api.js";
import { hideBanner, showBanner } from "./feedback.js";
import { isOpen } from "./format.js";

export const app = {
  S: null,            // the last snapshot
  stateError: null,
  OPEN: null,         // every open invoice, oldest first; null until loaded
  openError: null,
  currentPage: null   // what the open screen's builder returned
};

let afterRefresh = () => {};
// main.js redraws the frame and the open screen after every refresh.
export function onStateApplied(fn) { afterRefresh = fn; }

export async function refreshState() {
  const openLoad = app.currentPage && app.currentPage.usesOpenInvoices ? refreshOpenInvoices() : null;
  try {
    const snapshot = await api("GET", "/api/state");
    if (!snapshot.settings || !snapshot.kpis) throw new ApiError("The engine's answer holds no books.", 200);
    app.S = snapshot;
    app.stateError = null;
    hideBanner();
  } catch (e) {
    app.stateError = e.message;
    showBanner("Could not load the books: " + e.message, refreshState);
  }
  if (openLoad) {
    await openLoad;
    if (!app.stateError) reportOpenError();
  }
  afterRefresh();
  return app.S;
}

export function settings() { return (app.S && app.S.settings) || {}; }
export function label(kind) {
  const st = settings();
  const fallback = { client: "Customer", revenue: "Sales Revenue", direct: "Cost of Sales" };
  const v = kind === "client" ? st.clientLabel : kind === "revenue" ? st.revenueLabel : st.directCostLabel;
  return (typeof v === "string" && v.trim()) ? v.trim() : fallback[kind];
}
export function list(name) { return (app.S && Array.isArray(app.S[name])) ? app.S[name] : []; }
// The book's VAT rate in percent, as its settings hold it.
export function vatRatePct() { return Math.max(0, Number(settings().vatRatePct) || 0); }

// Payments, credit notes and M-Pesa items can be set against any open invoice,
// however old, while the snapshot lists only the newest invoices; the views
// that pick an invoice read every open one from GET /api/open-invoices when
// they open and again with every refresh after a posting.
let openSeq = 0;         // only the latest request's answer is kept
export async function refreshOpenInvoices() {
  const seq = ++openSeq;
  try {
    const d = await api("GET", "/api/open-invoices");
    if (!Array.isArray(d.invoices)) throw new ApiError("The engine's answer holds no invoice list.", 200);
    if (seq === openSeq) { app.OPEN = d.invoices.filter(isOpen); app.openError = null; }
  } catch (e) {
    // No list rather than a stale one: its balances may be out of date.
    if (seq === openSeq) { app.OPEN = null; app.openError = e.message; }
  }
}
export function reportOpenError() {
  if (app.openError) showBanner("Could not load the open invoices: " + app.openError, refreshState);
}
export function openInvoices() { return app.OPEN || []; }
