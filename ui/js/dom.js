// Building the page: elements from data (server text always as text, never
// parsed as markup), form fields, tables and message boxes.
import { AMOUNT_RULE, DATE_RULE, days, overdueDays, parseAmount, parseDate, parsePercent, parseQuantity, QUANTITY_RULE, showDate, todayIso } from "./format.js";

export const ICONS = {
  "fa-scale-balanced": 0xf24e, "fa-file-lines": 0xf15c, "fa-shield-halved": 0xf3ed,
  "fa-bolt": 0xf0e7, "fa-sack-dollar": 0xf81d, "fa-gauge-high": 0xf625,
  "fa-file-invoice": 0xf570, "fa-file-invoice-dollar": 0xf571, "fa-receipt": 0xf543,
  "fa-money-bill-wave": 0xf53a, "fa-book": 0xf02d, "fa-mobile-screen-button": 0xf3cd,
  "fa-chart-line": 0xf201, "fa-gear": 0xf013, "fa-print": 0xf02f, "fa-eye": 0xf06e,
  "fa-magnifying-glass": 0xf002, "fa-upload": 0xf093, "fa-download": 0xf019,
  "fa-check": 0xf00c, "fa-xmark": 0xf00d, "fa-lock": 0xf023, "fa-lock-open": 0xf3c1,
  "fa-file-export": 0xf56e, "fa-handshake": 0xf2b5, "fa-rotate": 0xf2f1,
  "fa-spinner": 0xf110, "fa-circle-check": 0xf058, "fa-triangle-exclamation": 0xf071,
  "fa-plus": 0xf067, "fa-arrow-right": 0xf061, "fa-file-signature": 0xf573,
  "fa-file-circle-minus": 0xe4ed, "fa-building-columns": 0xf19c, "fa-wallet": 0xf555,
  "fa-coins": 0xf51e, "fa-circle-notch": 0xf1ce, "fa-list": 0xf03a, "fa-bars": 0xf0c9,
  "fa-palette": 0xf53f, "fa-image": 0xf03e, "fa-layer-group": 0xf5fd,
  "fa-arrow-rotate-right": 0xf01e, "fa-circle-info": 0xf05a, "fa-money-bill-transfer": 0xe528,
  "fa-hand-holding-dollar": 0xf4c0, "fa-file-contract": 0xf56c, "fa-folder-open": 0xf07c,
  "fa-plug": 0xf1e6, "fa-bell": 0xf0f3, "fa-paper-plane": 0xf1d8, "fa-eraser": 0xf12d,
  "fa-users": 0xf0c0, "fa-circle-xmark": 0xf057, "fa-pen": 0xf304, "fa-scale-unbalanced": 0xf515,
  "fa-arrows-rotate": 0xf021, "fa-cloud-arrow-down": 0xf0ed, "fa-qrcode": 0xf029
};


export function icon(name, extraClass) {
  const el = document.createElement("i");
  el.className = "fa" + (extraClass ? " " + extraClass : "");
  el.setAttribute("aria-hidden", "true");
  el.dataset.icon = String(name || "");
  el.textContent = String.fromCodePoint(ICONS[name] || ICONS["fa-circle-info"]);
  return el;
}

// Builds an element; strings among the children become text nodes, so no
// server text is ever parsed as markup.

export function h(tag, props, ...kids) {
  const el = document.createElement(tag);
  if (props) {
    for (const [k, v] of Object.entries(props)) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") el.className = v;
      else if (k === "text") el.textContent = v;
      else if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2), v);
      else if (k === "value") el.value = v;
      else if (k === "checked" || k === "selected" || k === "disabled") el[k] = !!v;
      else if (k === "dataset") Object.assign(el.dataset, v);
      else el.setAttribute(k, v === true ? "" : String(v));
    }
  }
  appendKids(el, kids);
  return el;
}
function appendKids(el, kids) {
  for (const kid of kids) {
    if (kid === null || kid === undefined || kid === false) continue;
    if (Array.isArray(kid)) appendKids(el, kid);
    else if (kid instanceof Node) el.appendChild(kid);
    else el.appendChild(document.createTextNode(String(kid)));
  }
}
export function clear(el) { while (el.firstChild) el.removeChild(el.firstChild); return el; }
export function $(id) { return document.getElementById(id); }
// Escapes text for the small documents this page composes itself (the slip print).
export function escHtml(s) {
  return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

// A message box shown next to the form that caused it.
export function msgBox() { return h("div", { class: "msg", "aria-live": "polite" }); }
export function showMsg(box, kind, ...content) {
  clear(box);
  box.className = "msg show " + kind;
  box.setAttribute("role", kind === "error" ? "alert" : "status");
  box.appendChild(icon(kind === "error" ? "fa-triangle-exclamation" : kind === "ok" ? "fa-circle-check" : "fa-circle-info"));
  box.appendChild(h("div", null, ...content));
}
export function hideMsg(box) { clear(box); box.className = "msg"; box.removeAttribute("role"); }

let fieldSeq = 0;
export function field(labelText, control, opts) {
  opts = opts || {};
  const id = control.id || ("f" + (++fieldSeq));
  control.id = id;
  const lab = h("label", { for: id, class: opts.required ? "req" : null }, labelText);
  const wrap = h("div", { class: "field" + (opts.wide ? " wide" : "") }, lab, control);
  let hint = null;
  if (opts.hint !== undefined) {
    hint = h("div", { class: "hint" }, opts.hint);
    wrap.appendChild(hint);
  }
  wrap.labelEl = lab;
  wrap.hintEl = hint;
  return wrap;
}
export function textInput(props) { return h("input", Object.assign({ type: "text", autocomplete: "off" }, props || {})); }
// A KRA PIN is a letter, nine digits and a letter. Anything else is sent as
// typed (a buyer's PIN may be one the bookkeeper cannot check), with a
// warning under the field once it is left. `inLine` checks a line of text
// that should hold one (the settings' "KRA PIN: P051234567X").
export const KRA_PIN_RULE = "A KRA PIN is a letter, nine digits and a letter, such as P051234567X.";
export function looksLikeKraPin(value, inLine) {
  const t = String(value).trim();
  return inLine ? /(^|[^A-Za-z0-9])[A-Za-z]\d{9}[A-Za-z]($|[^A-Za-z0-9])/.test(t) : /^[A-Za-z]\d{9}[A-Za-z]$/.test(t);
}
export function kraPinInput(props, inLine) {
  const el = textInput(Object.assign({ autocapitalize: "characters", placeholder: inLine ? "" : "e.g. P051234567X" }, props || {}));
  el.dataset.kraPin = inLine ? "line" : "pin";
  const warn = () => setFieldWarning(el, el.value.trim() && !looksLikeKraPin(el.value, inLine) ? KRA_PIN_RULE : "");
  el.addEventListener("change", warn);
  el.addEventListener("input", () => { if (el.dataset.warned) warn(); });
  return el;
}
// A field's warning: said once, under the field, and sent all the same.
export function setFieldWarning(control, text) {
  const wrap = control.closest(".field") || control.parentElement;
  let warn = wrap.querySelector(":scope > .fwarn");
  if (!text) {
    delete control.dataset.warned;
    if (warn) warn.remove();
    return;
  }
  if (!warn) {
    warn = h("div", { class: "fwarn", role: "status", id: control.id + "-warn" });
    wrap.appendChild(warn);
  }
  warn.textContent = text;
  control.dataset.warned = "1";
  control.setAttribute("aria-describedby", warn.id);
}
// Amounts are typed as text: a number field would take "5k" as 5 in some
// browsers and send the rest silently. The rule is checked as the user types
// and again before anything is sent (checkFields).
export function moneyInput(props) {
  const el = h("input", Object.assign({ type: "text", inputmode: "decimal", autocomplete: "off", placeholder: "0.00" }, props || {}));
  el.dataset.kind = "amount";
  el.addEventListener("input", () => checkControl(el, false));
  return el;
}
// Dates are shown and typed day first (dd/mm/yyyy) whatever the browser's
// language, and sent as yyyy-mm-dd.
export function dateInput(props, isoValue) {
  const el = h("input", Object.assign({ type: "text", inputmode: "numeric", autocomplete: "off", placeholder: "dd/mm/yyyy" }, props || {}));
  el.dataset.kind = "date";
  setDate(el, isoValue || "");
  // Checked when the form is sent, not when the field is left: a message
  // appearing then would move the button from under the pointer. Once shown,
  // it goes as soon as the date is right.
  el.addEventListener("input", () => { if (el.getAttribute("aria-invalid")) checkControl(el, false); });
  return el;
}
// A percentage typed as text, checked like an amount.
export function percentInput(props) {
  const el = h("input", Object.assign({ type: "text", inputmode: "decimal", autocomplete: "off" }, props || {}));
  el.dataset.kind = "percent";
  el.addEventListener("input", () => checkControl(el, false));
  return el;
}
export function setDate(input, isoValue) { input.value = isoValue ? showDate(isoValue) : ""; }
// The date typed, as yyyy-mm-dd; "" when empty; null when it is no date.
export function dateOf(input) {
  const t = String(input.value).trim();
  return t ? parseDate(t) : "";
}
// The amount typed, 0 while it is empty or not (yet) a number.
export function numberOf(input) {
  const v = parseAmount(input.value);
  return v === null ? 0 : v;
}

// A field's own error line, announced when it appears. A control in a
// document line gets its line under that line, one per control, so mending
// one figure leaves the line's other errors in place.
export function setFieldError(control, text) {
  if (!control.id) control.id = "f" + (++fieldSeq);
  const wrap = control.closest(".line-row, .field") || control.parentElement;
  let err = Array.from(wrap.querySelectorAll(":scope > .ferr")).find((e) => !e.dataset.for || e.dataset.for === control.id);
  if (!text) {
    control.removeAttribute("aria-invalid");
    if (err) {
      if (control.getAttribute("aria-describedby") === err.id) control.removeAttribute("aria-describedby");
      err.remove();
    }
    return;
  }
  if (!err) {
    err = h("div", { class: "ferr", role: "alert", id: control.id + "-err", dataset: { for: control.id } });
    wrap.appendChild(err);
  }
  err.textContent = text;
  control.setAttribute("aria-invalid", "true");
  control.setAttribute("aria-describedby", err.id);
}
function controlName(control) {
  const lab = control.id ? document.querySelector('label[for="' + control.id + '"]') : null;
  if (lab) return lab.textContent.replace(/\s*\*$/, "").trim();
  return control.getAttribute("aria-label") || "This field";
}
// Checks one amount or date control; an empty one passes (the engine names
// what is required). Returns the message, or "" when the value is good.
function checkControl(control, announce) {
  const t = String(control.value).trim();
  let text = "";
  if (t && control.dataset.kind === "amount" && parseAmount(t) === null) text = controlName(control) + ": " + AMOUNT_RULE;
  if (t && control.dataset.kind === "date" && parseDate(t) === null) text = controlName(control) + ": " + DATE_RULE;
  if (t && control.dataset.kind === "percent" && parsePercent(t) === null) text = controlName(control) + ": enter a percentage of 0 or more, such as 2.";
  if (t && control.dataset.kind === "quantity" && parseQuantity(t) === null) text = controlName(control) + ": " + QUANTITY_RULE;
  setFieldError(control, text);
  if (text && announce) control.focus();
  return text;
}
// Each attempt at a form starts afresh: what the previous attempt said goes
// (the error line under any of its fields, the engine's included, and the
// form's message box), so what shows is only what is wrong now. The message
// box is the one given, or the one the form's last run() reported into.
const outcomeBoxes = new WeakMap();
export function rememberOutcomeBox(form, box) { if (form && box) outcomeBoxes.set(form, box); }
export function clearOutcome(form, box) {
  const mine = box || (form ? outcomeBoxes.get(form) : null);
  if (mine) hideMsg(mine);
  if (!form) return;
  for (const control of form.querySelectorAll("[aria-invalid]")) setFieldError(control, "");
  for (const err of form.querySelectorAll(".ferr")) err.remove();
}
// Checks one amount, date, percentage or quantity control as it is typed.
export function checkField(control) { return checkControl(control, false); }
// Every visible amount, date, percentage and quantity field of `form`, the
// figures of document lines among them, after clearing what the previous
// attempt said; the first bad one gets the focus. True when all can be sent.
export function checkFields(form, box) {
  clearOutcome(form, box);
  let first = null;
  for (const control of form.querySelectorAll("[data-kind=amount], [data-kind=date], [data-kind=percent], [data-kind=quantity]")) {
    if (control.closest("[hidden]")) continue;
    if (checkControl(control, false) && !first) first = control;
  }
  if (first) first.focus();
  return !first;
}
export function select(options, value) {
  const s = h("select");
  fillSelect(s, options, value);
  return s;
}
export function fillSelect(s, options, value) {
  const keep = value !== undefined ? value : s.value;
  clear(s);
  for (const o of options) {
    const opt = h("option", { value: o.value }, o.text);
    if (o.disabled) opt.disabled = true;
    s.appendChild(opt);
  }
  if (options.some((o) => String(o.value) === String(keep))) s.value = String(keep);
}
export function searchBox(placeholder, onInput) {
  return h("input", { type: "search", placeholder, "aria-label": placeholder, oninput: onInput });
}
export function table(columns, rows, emptyText, keep) {
  if (!rows.length) return h("div", { class: "empty" }, emptyText);
  const thead = h("thead", null, h("tr", null, columns.map((c) => h("th", { class: c.num ? "num" : null }, c.label))));
  const tbody = h("tbody");
  for (const r of rows) {
    const tr = h("tr");
    for (const c of columns) {
      const v = c.value(r);
      const td = h("td", { class: (c.num ? "num " : "") + (c.cls || ""), "data-label": c.label }, v);
      tr.appendChild(td);
    }
    tbody.appendChild(tr);
  }
  return h("div", { class: "table-wrap" }, h("table", { class: "list" + (keep ? " keep" : "") }, thead, tbody));
}

export function statusPill(status) {
  const s = String(status || "").toUpperCase();
  const cls = s === "PAID" ? "ok" : s === "UNPAID" ? "bad" : s === "PARTIAL" ? "warn" : "grey";
  return h("span", { class: "pill " + cls }, status || "—");
}

// An invoice's state as a list shows it: past its due date and still open,
// "Overdue (15 days)"; otherwise its stored status.
export function invoicePill(inv) {
  const late = overdueDays(inv, todayIso());
  return late ? h("span", { class: "pill bad overdue" }, "Overdue (" + days(late) + ")") : statusPill(inv.status);
}

export function pageHead(title, iconName, lead) {
  return [h("h1", null, title), lead ? h("p", { class: "lead" }, lead) : null];
}

