// Collect payment on an open invoice through the business's own gateways:
// Paystack (an M-Pesa prompt on the customer's phone, or a checkout link) or
// PayPal (a checkout link in US dollars). The engine is asked for the
// payment's state every few seconds until the gateway reports it paid or
// failed; then the money is recorded as a receipt.
import { api } from "../api.js";
import { clear, field, h, icon, moneyInput, msgBox, numberOf, pageHead, select, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { kes, num } from "../format.js";
import { openInvoicePicker } from "../invoice_picker.js";
import { openInvoices } from "../state.js";

const text = (v) => (typeof v === "string" ? v : "");
// Gateway states after which watching stops without a payment.
const FAILED = ["failed", "abandoned", "reversed", "voided", "declined", "cancelled"];
export const POLL_MS = 3000;

export default function build(root, params) {
  root.append(...pageHead("Collect payment", "fa-wallet",
    "Ask a customer to pay an open invoice by M-Pesa (Paystack) or PayPal. The payment is watched live until the gateway confirms it."));
  const picker = openInvoicePicker({ choose: "Choose an open invoice…", none: "No open invoices to collect" });
  const gateway = select([{ value: "paystack", text: "Paystack: M-Pesa prompt to the phone" },
    { value: "paystack_link", text: "Paystack: checkout link" }, { value: "paypal", text: "PayPal: checkout link (USD)" }], "paystack");
  gateway.name = "gateway";
  const phone = textInput({ name: "phone", placeholder: "07XX XXX XXX", inputmode: "tel" });
  const email = textInput({ name: "email", type: "email" });
  const amount = moneyInput({ name: "amountKES" });
  const usd = moneyInput({ name: "amountUsd" });
  const invField = field("Invoice", picker.select, { required: true, wide: true });
  invField.insertBefore(picker.filter, picker.select);
  const phoneField = field("Customer phone", phone, { hint: "The M-Pesa number that gets the prompt." });
  const amountField = field("Amount (KES)", amount, { required: true, hint: "" });
  const usdField = field("Amount (USD)", usd, { required: true, hint: "PayPal charges in US dollars." });
  const start = h("button", { class: "btn", type: "submit", id: "collectStart" }, icon("fa-paper-plane"), "Collect payment");
  const box = msgBox();
  const watch = h("div", { class: "collect-watch", "aria-live": "polite" });
  const form = h("form", { novalidate: true, "aria-label": "Collect payment" },
    h("div", { class: "fields" }, invField, field("Gateway", gateway), phoneField,
      field("Customer e-mail", email, { hint: "Optional: for the gateway's receipt." }), amountField, usdField),
    h("div", { class: "actions" }, start), box, watch);
  root.append(h("section", { class: "card" }, form));

  let wanted = params.get("invoice") || "";
  let timer = 0;
  let seq = 0;
  const chosen = () => openInvoices().find((i) => String(i.id) === picker.select.value) || null;
  function sync() {
    const g = gateway.value;
    phoneField.hidden = g !== "paystack";
    amountField.hidden = g === "paypal";
    usdField.hidden = g !== "paypal";
    const inv = chosen();
    amountField.hintEl.textContent = inv ? "Open balance " + kes(inv.balanceKES) + "." : "";
  }
  picker.select.addEventListener("change", () => {
    const inv = chosen();
    if (inv) amount.value = num(inv.balanceKES).toFixed(2);
    sync();
  });
  gateway.addEventListener("change", sync);

  function stopWatching() { clearTimeout(timer); timer = 0; seq++; }
  // Asks the verify route until the payment is final.
  function watchPayment(kind, ref, inv) {
    stopWatching();
    const mine = seq;
    const status = h("p", { id: "collectStatus" }, icon("fa-circle-notch", "spin"), " Watching live for confirmation…");
    watch.appendChild(status);
    const path = kind === "paypal" ? "/api/tavuni/customer-paypal/verify?orderId=" : "/api/tavuni/customer-paystack/verify?reference=";
    const poll = async () => {
      if (mine !== seq || !root.isConnected) return;
      let d = null;
      try { d = await api("GET", path + encodeURIComponent(ref)); } catch (e) {
        clear(status).append(icon("fa-triangle-exclamation"), " " + e.message + " Still watching…");
      }
      if (mine !== seq || !root.isConnected) return;
      const state = d ? text(d.status).toLowerCase() : "";
      if (d && d.paid === true) {
        clear(status).append(icon("fa-circle-check"), " Payment confirmed (" + ref + ").");
        status.className = "paid";
        watch.appendChild(h("a", { class: "btn", href: "#receipts?invoice=" + encodeURIComponent(inv.id) },
          icon("fa-hand-holding-dollar"), "Record the receipt for " + inv.invoiceNo));
        return;
      }
      if (FAILED.includes(state)) {
        clear(status).append(icon("fa-circle-xmark"), " The payment " + state + ". Nothing was collected.");
        status.className = "failed";
        return;
      }
      if (d) clear(status).append(icon("fa-circle-notch", "spin"), " Waiting for the customer (" + (state || "pending") + ")…");
      timer = setTimeout(poll, POLL_MS);
    };
    timer = setTimeout(poll, POLL_MS);
  }

  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    const inv = chosen();
    if (!inv) { showMsg(box, "error", "Choose the open invoice to collect."); return; }
    const g = gateway.value;
    stopWatching();
    clear(watch);
    run(start, box, "Starting…", async () => {
      const description = "Invoice " + inv.invoiceNo;
      if (g === "paypal") {
        const d = await api("POST", "/api/tavuni/customer-paypal/create", { amountUsd: numberOf(usd), description, openBrowser: false });
        showMsg(box, "ok", text(d.message));
        watch.appendChild(h("p", null, "Send the customer this link: ",
          h("a", { href: text(d.approve_url), target: "_blank", rel: "noopener", id: "collectLink" }, text(d.approve_url))));
        watchPayment("paypal", text(d.orderId), inv);
        return;
      }
      const d = await api("POST", "/api/tavuni/customer-paystack/charge", {
        amount: numberOf(amount), phone: phone.value, email: email.value, description, hostedOnly: g === "paystack_link" });
      showMsg(box, "ok", text(d.message));
      if (d.fallback_checkout === true)
        watch.appendChild(h("p", null, "Send the customer this checkout link: ",
          h("a", { href: text(d.authorization_url), target: "_blank", rel: "noopener", id: "collectLink" }, text(d.authorization_url))));
      watchPayment("paystack", text(d.reference), inv);
    });
  });

  return {
    usesOpenInvoices: true,
    update() {
      picker.fill(wanted || undefined);
      if (wanted && picker.select.value === wanted) { wanted = ""; picker.select.dispatchEvent(new Event("change")); }
      sync();
    }
  };
}
