// Pure formatting and parsing: amounts, percentages, dates and estimates.
// No page access here, so every function is tested under Node
// (tests/ui/format.test.mjs).

export function num(v) { const n = Number(v); return Number.isFinite(n) ? n : 0; }
export function round2(v) { return Math.round((num(v) + (v >= 0 ? 1e-9 : -1e-9)) * 100) / 100; }

// Amounts as the documents print them: "KES 1,234.56" or "-KES 1,234.56".
export function kes(v) {
  const n = round2(v);
  const s = Math.abs(n).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  return (n < 0 ? "-KES " : "KES ") + s;
}
// An amount as a form shows it back: "1,250.00", grouped, two decimals, no
// currency (parseAmount reads it again).
export function money(v) {
  const n = round2(v);
  return (n < 0 ? "-" : "") + Math.abs(n).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}
export function pct(v) {
  const n = num(v);
  return (Math.round(n * 100) / 100).toLocaleString("en-US", { maximumFractionDigits: 2 }) + "%";
}
export function days(n) { return n + (n === 1 ? " day" : " days"); }

// Amounts compared in whole cents: each figure rounded as the screens round
// it, then counted in cents, so two amounts are the same or they are not, and
// a payment fits a balance or it does not, with no tolerance to choose.
export function cents(v) { return Math.round(round2(v) * 100) || 0; }  // never -0
export function sameAmount(a, b) { return cents(a) === cents(b); }
export function exceedsAmount(a, b) { return cents(a) > cents(b); }
export function isPositiveAmount(v) { return cents(v) > 0; }
export function isNegativeAmount(v) { return cents(v) < 0; }

// An invoice is open while its balance, as the book stores it, is above
// 0.009: the rule of the book's own open-invoice lists, applied to the stored
// figure rather than to its cents, so a screen never shows open an invoice
// the book lists as settled.
export function isOpen(inv) { return num(inv.balanceKES) > 0.009; }
export function validHex(c) { return typeof c === "string" && /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(c.trim()); }

export function matches(q, ...values) {
  q = String(q || "").trim().toLowerCase();
  if (!q) return true;
  return values.some((v) => String(v === undefined || v === null ? "" : v).toLowerCase().includes(q));
}

// An amount as typed: digits with an optional decimal point and up to two
// decimals, thousands optionally grouped by commas ("12,500.50"). Anything
// else ("5k", "1.2.3", "12,50", "-4") is refused: null. Empty text is null
// too; callers decide whether the field may stay empty.
export function parseAmount(text) { return parseFigures(text, 2); }
// Figures with thousands optionally grouped by commas and up to `decimals`
// decimals; null for anything else.
function parseFigures(text, decimals) {
  const t = String(text === undefined || text === null ? "" : text).trim();
  const pattern = new RegExp("^(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d{0," + decimals + "})?$|^\\.\\d{1," + decimals + "}$");
  if (!pattern.test(t)) return null;
  const n = Number(t.replace(/,/g, ""));
  return Number.isFinite(n) ? n : null;
}
export const AMOUNT_RULE = "Enter the amount in figures, such as 12,500 or 1250.50 (no letters).";

// A quantity as typed: like an amount, with up to three decimals (kilograms,
// hours): "1,250", "2.5", "0.125". Anything else is null.
export function parseQuantity(text) { return parseFigures(text, 3); }
export const QUANTITY_RULE = "enter the quantity in figures, such as 3 or 2.5 (no letters).";

// A percentage as typed: figures with an optional decimal point. Anything
// else is null.
export function parsePercent(text) {
  const t = String(text === undefined || text === null ? "" : text).trim();
  return /^\d+(\.\d+)?$/.test(t) ? Number(t) : null;
}

function pad2(n) { return String(n).padStart(2, "0"); }
export function isoOf(date) {
  return date.getFullYear() + "-" + pad2(date.getMonth() + 1) + "-" + pad2(date.getDate());
}
export function todayIso(now = new Date()) { return isoOf(now); }

function validDay(y, m, d) {
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return d <= last;
}

// A date as typed, read day first (dd/mm/yyyy, also with - or . between the
// parts, one-digit day and month allowed), or the unambiguous yyyy-mm-dd.
// Gives "yyyy-mm-dd", or null for anything else: a two-digit year or an
// impossible day is never guessed at.
export function parseDate(text) {
  const t = String(text === undefined || text === null ? "" : text).trim();
  let m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})$/.exec(t);
  let y, mo, d;
  if (m) { d = Number(m[1]); mo = Number(m[2]); y = Number(m[3]); }
  else if ((m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t))) { y = Number(m[1]); mo = Number(m[2]); d = Number(m[3]); }
  else return null;
  if (!validDay(y, mo, d)) return null;
  return y + "-" + pad2(mo) + "-" + pad2(d);
}
export const DATE_RULE = "Write the date as day/month/year, such as 16/12/2026.";

// "2026-12-16" (or "2026-12-16 10:15:00") as "16/12/2026" (with its time);
// other text unchanged.
export function showDate(value) {
  const t = String(value === undefined || value === null ? "" : value);
  const m = /^(\d{4})-(\d{2})-(\d{2})(.*)$/.exec(t);
  return m ? m[3] + "/" + m[2] + "/" + m[1] + m[4] : t;
}

// Whole days from `fromIso` to `toIso` (both "yyyy-mm-dd").
export function daysBetween(fromIso, toIso) {
  const a = Date.UTC(...fromIso.split("-").map((x, i) => Number(x) - (i === 1 ? 1 : 0)));
  const b = Date.UTC(...toIso.split("-").map((x, i) => Number(x) - (i === 1 ? 1 : 0)));
  return Math.round((b - a) / 86400000);
}
export const FAR_AHEAD_DAYS = 60;

// Whole days an invoice is past its due date on `todayIso`: 0 when it is
// settled, has no due date, or is not yet due. What the lists show; the
// stored status stays as the book keeps it.
export function overdueDays(inv, today) {
  if (!isOpen(inv) || !/^\d{4}-\d{2}-\d{2}$/.test(String(inv.dueDate || ""))) return 0;
  return Math.max(0, daysBetween(inv.dueDate, today));
}

// Net, VAT and total of an amount under a VAT treatment, at `ratePct` (the
// book's rate from its settings). Inclusive amounts have the VAT taken out;
// exempt and zero-rated ones carry none.
export function vatEstimate(mode, amount, ratePct) {
  const r = Math.max(0, num(ratePct)) / 100;
  let net, vat, total;
  if (mode === "VAT_16_INCL") { total = round2(amount); net = round2(total / (1 + r)); vat = round2(total - net); }
  else if (mode === "VAT_16_EXCL") { net = round2(amount); vat = round2(net * r); total = round2(net + vat); }
  else { net = total = round2(amount); vat = 0; }
  return { net, vat, total };
}
