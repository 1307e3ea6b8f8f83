// Messages: a message to a customer by SMS, e-mail or WhatsApp (prefilled
// when a document's "Send" opened the screen) and the SMS log.
import { api } from "../api.js";
import { clear, h, icon, msgBox, pageHead, showMsg, table } from "../dom.js";
import { loadCustomers } from "../customer_book.js";
import { composeCard, documentMessage } from "../send_document.js";
import { settings } from "../state.js";

export default function build(root, params) {
  const facts = Object.fromEntries(params ? params.entries() : []);
  const logBox = h("div", null, h("p", { class: "muted" }, "Loading…"));
  const logMsg = msgBox();
  async function loadLog() {
    try {
      const info = await api("GET", "/api/tavuni/info");
      const logs = Array.isArray(info.smsLogs) ? info.smsLogs : [];
      clear(logBox).appendChild(table([
        { label: "Time", value: (e) => e.createdAt || "", cls: "nowrap" },
        { label: "Channel", value: (e) => e.channel || "" },
        { label: "Recipients", num: true, value: (e) => String(e.recipients ?? "") },
        { label: "Status", value: (e) => h("span", { class: "pill " + (/^(Sent|Dispatched)/.test(e.status || "") ? "ok" : "bad") }, e.status || "—") },
        { label: "Summary", value: (e) => e.summary || "" }
      ], logs, "No SMS sent yet."));
    } catch (e) {
      showMsg(logMsg, "error", "Could not load the SMS log: " + e.message);
    }
  }
  const text = () => documentMessage(facts, settings().companyName || "");
  const contact = facts.contact || "";
  const card = composeCard(Object.assign({ channel: contact.includes("@") ? "email" : "sms", recipient: contact }, facts.kind ? text() : {}), loadLog);
  root.append(...pageHead("Messages", "fa-paper-plane",
    facts.kind ? "Send " + facts.no + " to your customer. Check the number or address and edit the message as you like."
      : "Send SMS, e-mail or WhatsApp messages to your customers, or send a document from its list with its Send button."),
  h("div", { class: "cols two" }, card,
    h("section", { class: "card list-card", "aria-label": "SMS log" }, h("h2", null, icon("fa-list"), "SMS log"), logMsg, logBox)));
  loadLog();
  // A document without a contact of its own: its customer's number and
  // address from the customer book, when the name is there.
  if (facts.kind && !contact && facts.name) {
    const wanted = facts.name.trim().toLowerCase();
    loadCustomers().then((book) => {
      const c = book.find((x) => String(x.name || "").trim().toLowerCase() === wanted);
      if (c) card.prefill({ contacts: { phone: c.phone, email: c.email } });
    }).catch(() => { /* no book: the user types the number */ });
  }
  return {
    update() { if (facts.kind) card.prefill(text()); }
  };
}
