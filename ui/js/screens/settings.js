// Settings: sector presets and the company settings form.
import { api } from "../api.js";
import { $, checkFields, clear, field, fillSelect, h, hideMsg, icon, kraPinInput, msgBox, pageHead, select, setFieldError, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { days, validHex } from "../format.js";
import { applyBrand } from "../brand.js";
import { app, label, refreshState, settings, vatRatePct } from "../state.js";
import { can } from "../staff_gate.js";

const PRESETS = [
  { key: "sme_trading", name: "SME trading & retail", color: "#047857", tagline: "Wholesale & Retail Tax Invoicing, KRA VAT Control, M-Pesa & Double-Entry Ledger", client: "Customer / Trade Buyer", vat: "VAT 16% exclusive", terms: 30 },
  { key: "consulting_agency", name: "Consulting & professional services", color: "#0f766e", tagline: "Professional Fee Notes, Retainer Billing, KRA VAT & Partner Profit Ledger", client: "Client / Retainer Account", vat: "VAT 16% exclusive", terms: 14 },
  { key: "ngo_foundation", name: "NGO & foundation", color: "#0369a1", tagline: "Donor Grant Tranches, Restricted Fund Vouchers, Audit Trail & Compliance Reports", client: "Donor / Funding Partner", vat: "VAT exempt", terms: 30 },
  { key: "agribusiness_mfg", name: "Agribusiness & manufacturing", color: "#15803d", tagline: "Factory Dispatch Invoicing, Raw-Material Costing, Input VAT & Margin Control", client: "Distributor / Offtaker", vat: "VAT 16% inclusive", terms: 21 },
  { key: "logistics_contractor", name: "Logistics & contracting", color: "#b45309", tagline: "IPC Milestone Billing, Fleet & Site Direct Costs, KRA VAT & Cashflow Ledger", client: "Employer / Freight Client", vat: "VAT 16% exclusive", terms: 30 }
];
const SETTING_TEXTS = [
  ["companyName", "Company or organisation name", true],
  ["tagline", "Tagline (printed under the name)"],
  ["addressLine", "Address"],
  ["phoneEmail", "Phone and e-mail"],
  ["kraPinInfo", "KRA PIN line"],
  ["paybillBankInfo", "Payment instructions (Paybill / bank)"],
  ["clientLabel", "What you call your customers"],
  ["revenueLabel", "What you call your revenue"],
  ["directCostLabel", "What you call your direct costs"],
  ["receiptFooter", "Footer on printed documents"],
  ["sign1Title", "First signatory title"],
  ["sign2Title", "Second signatory title"],
  ["sign3Title", "Third signatory title"]
];
const LOGO_WARN_BYTES = 300 * 1024;
export default function build(root) {
  // The company's details, payment instructions and presets are the
  // settings' keepers' to change; the engine refuses anyone else too.
  if (!can("canManageSettings")) {
    root.append(...pageHead("Settings", "fa-gear", "The company details printed on every document."),
      h("div", { class: "msg info show", id: "settingsLocked" }, icon("fa-circle-info"),
        h("div", null, "Your account cannot change the settings. Ask the owner or an administrator.")));
    return {};
  }
  const inputs = {};
  for (const [key] of SETTING_TEXTS) inputs[key] = key === "kraPinInfo" ? kraPinInput({ name: key }, true) : textInput({ name: key });
  const vatMode = select([
    { value: "VAT_16_EXCL", text: "VAT on top (exclusive)" },
    { value: "VAT_16_INCL", text: "VAT included in amounts" },
    { value: "EXEMPT", text: "VAT exempt" },
    { value: "ZERO_RATED", text: "Zero-rated" }]);
  const vatRateIn = textInput({ name: "vatRatePct", inputmode: "decimal" });
  // How A4 pages and slips print dates; this program's screens always read day first.
  const dateStyle = select([
    { value: "yyyy-mm-dd", text: "2026-11-05 (year first)" },
    { value: "dd/mm/yyyy", text: "05/11/2026 (day first)" }]);
  dateStyle.name = "documentDateStyle";
  const termsIn = textInput({ name: "paymentTermsDays", inputmode: "numeric" });
  // A colour picker cannot hold anything but a colour code.
  const colorPick = h("input", { type: "color", name: "brandColor", id: "brandColor" });
  const logoFile = h("input", { type: "file", accept: "image/*", id: "logoFile" });
  const logoPrev = h("div", { class: "logo-prev" });
  const logoRemove = h("button", { class: "btn small ghost", type: "button" }, icon("fa-xmark"), "Remove logo");
  const logoMsg = h("div", { class: "hint" });
  let logo = "";
  let dirty = false;   // edits not yet saved
  const colorCode = h("span", { class: "small muted", "aria-live": "polite" });
  const box = msgBox();
  const save = h("button", { class: "btn", type: "submit" }, icon("fa-check"), "Save settings");
  const revert = h("button", { class: "btn ghost", type: "button" }, "Undo changes");
  const f = (key, opts) => field(SETTING_TEXTS.find((s) => s[0] === key)[1], inputs[key], opts);
  const form = h("form", { novalidate: true, "aria-label": "Company settings" },
    h("h3", null, "Organisation"),
    h("div", { class: "fields" },
      f("companyName", { required: true, wide: true }), f("tagline", { wide: true }),
      f("addressLine"), f("phoneEmail"), f("kraPinInfo"), f("paybillBankInfo")),
    h("h3", null, "Words used in this program and on documents"),
    h("div", { class: "fields" }, f("clientLabel"), f("revenueLabel"), f("directCostLabel"), f("receiptFooter"),
      field("Dates on documents", dateStyle, { hint: "On A4 pages and receipt slips." })),
    h("h3", null, "VAT and terms"),
    h("div", { class: "fields" },
      field("Default VAT treatment of new invoices", vatMode),
      field("Standard VAT rate (%)", vatRateIn, { hint: "Between 0 and 50." }),
      field("Payment terms (days)", termsIn, { hint: "Default due date of invoices." })),
    h("h3", null, "Brand"),
    h("div", { class: "fields" },
      h("div", { class: "field" }, h("label", { for: "logoFile" }, "Logo"),
        h("div", { class: "row" }, logoPrev, h("div", null, logoFile, h("div", { style: "margin-top:6px" }, logoRemove))), logoMsg),
      h("div", { class: "field" }, h("label", { for: "brandColor" }, "Brand colour"),
        h("div", { class: "row" }, colorPick, colorCode),
        h("div", { class: "hint" }, "Used on documents and for this program's accents."))),
    h("h3", null, "Signatories"),
    h("div", { class: "fields" }, f("sign1Title"), f("sign2Title"), f("sign3Title")),
    h("div", { class: "actions" }, save, revert),
    box);

  const presetBox = h("div", { class: "presets" });
  const presetMsg = msgBox();
  root.append(
    ...pageHead("Settings", "fa-gear", "Your organisation's details, the words the program uses, VAT defaults and branding."),
    h("section", { class: "card" }, h("h2", null, icon("fa-layer-group"), "Sector presets"),
      h("p", { class: "small muted", style: "margin-top:0" }, "A preset sets the tagline, the words for customers, revenue and direct costs, the VAT default, payment terms, brand colour and signatory titles in one step. Your name, address, contacts, PIN, payment line, footer and logo are kept."),
      presetMsg, presetBox),
    h("section", { class: "card" }, h("h2", null, icon("fa-pen"), "Company settings"), form));

  function setLogo(uri) {
    logo = uri || "";
    clear(logoPrev);
    if (/^data:image\//i.test(logo.trim())) {
      logoPrev.appendChild(h("img", { alt: "Logo preview", src: logo.trim() }));
      logoRemove.hidden = false;
    } else {
      logoPrev.appendChild(document.createTextNode("No logo"));
      logoRemove.hidden = true;
    }
  }
  function fill() {
    const st = settings();
    for (const [key] of SETTING_TEXTS) inputs[key].value = typeof st[key] === "string" ? st[key] : "";
    fillSelect(vatMode, Array.from(vatMode.options).map((o) => ({ value: o.value, text: o.text })), st.defaultVatMode || "VAT_16_EXCL");
    vatRateIn.value = st.vatRatePct !== undefined ? String(st.vatRatePct) : "";
    termsIn.value = st.paymentTermsDays !== undefined ? String(st.paymentTermsDays) : "";
    dateStyle.value = st.documentDateStyle === "dd/mm/yyyy" ? "dd/mm/yyyy" : "yyyy-mm-dd";
    colorPick.value = validHex(st.brandColor) && st.brandColor.trim().length === 7 ? st.brandColor.trim() : "#047857";
    colorCode.textContent = colorPick.value;
    dirty = false;
    setLogo(st.logoDataURI || "");
    logoMsg.textContent = "PNG, JPEG or SVG. Shown on every document.";
    logoFile.value = "";
  }
  colorPick.addEventListener("input", () => { colorCode.textContent = colorPick.value; applyBrand(colorPick.value); });
  form.addEventListener("input", () => { dirty = true; });
  form.addEventListener("change", () => { dirty = true; });
  logoFile.addEventListener("change", () => {
    const fl = logoFile.files && logoFile.files[0];
    if (!fl) return;
    if (!/^image\//i.test(fl.type)) { logoMsg.textContent = "That file is not an image."; logoMsg.className = "hint warn"; return; }
    const r = new FileReader();
    r.onload = () => {
      setLogo(String(r.result || ""));
      logoMsg.className = "hint" + (fl.size > LOGO_WARN_BYTES ? " warn" : "");
      logoMsg.textContent = fl.size > LOGO_WARN_BYTES
        ? fl.name + " is " + Math.round(fl.size / 1024) + " KB: a logo this large slows every screen down. A smaller image is better. Save settings to keep it."
        : fl.name + " picked. Save settings to keep it.";
    };
    r.onerror = () => { logoMsg.className = "hint warn"; logoMsg.textContent = "The image could not be read."; };
    r.readAsDataURL(fl);
  });
  logoRemove.addEventListener("click", () => { setLogo(""); logoFile.value = ""; logoMsg.className = "hint"; logoMsg.textContent = "Logo removed. Save settings to keep this."; });
  revert.addEventListener("click", () => { fill(); applyBrand(settings().brandColor); hideMsg(box); });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    if (!checkSettings()) return;
    run(save, box, "Saving…", async () => {
      const body = {};
      for (const [key] of SETTING_TEXTS) body[key] = inputs[key].value;
      body.defaultVatMode = vatMode.value;
      body.vatRatePct = Number(String(vatRateIn.value).trim());
      body.paymentTermsDays = Number(String(termsIn.value).trim());
      body.logoDataURI = logo;
      body.brandColor = colorPick.value;
      body.documentDateStyle = dateStyle.value;
      try {
        await api("POST", "/api/settings", body);
      } catch (e) {
        // The engine's refusal names a field: it is shown there as well.
        const target = [["Payment terms", termsIn], ["Standard VAT rate", vatRateIn],
          ["Company or Organization name", inputs.companyName], ["Brand colour", colorPick]]
          .find(([start]) => String(e.message).startsWith(start));
        if (target) setFieldError(target[1], e.message);
        throw e;
      }
      for (const c of [termsIn, vatRateIn, inputs.companyName, colorPick]) setFieldError(c, "");
      await refreshState();
      fill();
      showMsg(box, "ok", "Settings saved.");
    });
  });

  // Terms and rate are checked here first, each under its own field; the
  // engine checks them again.
  // The form says at once when a figure is not a number at all; whether it is
  // in range is the engine's rule, and its message comes back below.
  function checkSettings() {
    let first = null;
    const termsBad = !/^-?\d+$/.test(String(termsIn.value).trim());
    setFieldError(termsIn, termsBad ? "Payment terms: enter a whole number of days, such as 30." : "");
    if (termsBad) first = first || termsIn;
    const rateText = String(vatRateIn.value).trim();
    const rateBad = !/^-?\d+(\.\d+)?$/.test(rateText);
    setFieldError(vatRateIn, rateBad ? "Standard VAT rate: enter a percentage such as 16." : "");
    if (rateBad) first = first || vatRateIn;
    if (first) first.focus();
    return !first;
  }

  function renderPresets() {
    clear(presetBox);
    const current = settings().businessType || "";
    for (const p of PRESETS) {
      const isCurrent = p.key === current;
      const card = h("div", { class: "preset" + (isCurrent ? " current" : ""), style: "--swatch:" + p.color, "data-preset": p.key });
      const applyBtn = h("button", { class: "btn small" + (isCurrent ? " secondary" : ""), type: "button" }, icon("fa-check"), isCurrent ? "Apply again" : "Apply preset");
      const confirmText = h("span", { class: "small" });
      const confirmRow = h("div", { class: "row", hidden: true }, confirmText);
      const yes = h("button", { class: "btn small", type: "button" }, "Yes, apply " + p.name);
      const no = h("button", { class: "btn small ghost", type: "button" }, "Cancel");
      confirmRow.append(yes, no);
      applyBtn.addEventListener("click", () => {
        // Applying replaces fields of the form below: unsaved edits there are
        // named in the question, not silently lost.
        confirmText.textContent = dirty
          ? "You have unsaved changes in the company settings below; applying the preset discards them. Replace the tagline, labels, VAT default, terms, colour and signatory titles?"
          : "Replace the tagline, labels, VAT default, terms, colour and signatory titles?";
        confirmRow.hidden = false; applyBtn.hidden = true; yes.focus();
      });
      no.addEventListener("click", () => { confirmRow.hidden = true; applyBtn.hidden = false; });
      yes.addEventListener("click", () => run(yes, presetMsg, "Applying…", async () => {
        await api("POST", "/api/preset", { businessType: p.key });
        await refreshState();
        fill();
        renderPresets();
        showMsg(presetMsg, "ok", "Preset “" + p.name + "” applied. " + label("client") + ", " + label("revenue") + " and the other wording are updated below.");
      }));
      card.append(
        h("div", { class: "row" }, h("strong", null, p.name), isCurrent ? h("span", { class: "pill ok" }, "Current") : null),
        h("p", null, p.tagline),
        h("p", null, "Customers: " + p.client + " · " + p.vat + " · " + p.terms + " days"),
        h("div", { class: "row" }, applyBtn), confirmRow);
      presetBox.appendChild(card);
    }
  }
  let filled = false;
  return {
    update() {
      if (!filled && app.S) { fill(); filled = true; }
      renderPresets();
    }
  };
}

