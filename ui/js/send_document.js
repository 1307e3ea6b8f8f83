// Sending a document to its customer: the "Send" link of an invoice, receipt
// or quotation row, the message prefilled from the document (number, amount,
// due date), and the compose card that sends it by SMS, e-mail or WhatsApp.
// The Messages screen shows the card; the document screens only link to it.
import { api } from "./api.js";
import { field, h, icon, msgBox, select, showMsg, textInput } from "./dom.js";
import { run } from "./feedback.js";
import { kes, showDate } from "./format.js";

const KINDS = {
  invoice: { title: "Tax invoice", no: "invoiceNo", amount: "totalKES" },
  receipt: { title: "Receipt", no: "receiptNo", amount: "amountKES" },
  quotation: { title: "Quotation", no: "quoteNo", amount: "totalKES" }
};

// The link a document row carries: the Messages screen with the document's
// facts in its address.
export function sendLink(kind, doc) {
  const k = KINDS[kind];
  const q = new URLSearchParams({
    kind, no: doc[k.no] || "", name: doc.customerName || "", amount: String(doc[k.amount] || 0),
    due: doc.dueDate || doc.validUntil || "", invoice: kind === "receipt" ? (doc.invoiceNo || "") : "",
    contact: doc.customerContact || ""
  });
  return h("a", { class: "btn small ghost", href: "#messages?" + q.toString(), title: "Send " + k.title.toLowerCase() + " " + doc[k.no] + " by SMS, e-mail or WhatsApp" },
    icon("fa-paper-plane"), "Send");
}

// The subject and message for a document, from the address's facts.
export function documentMessage(facts, company) {
  const k = KINDS[facts.kind];
  if (!k) return { subject: "", message: "" };
  const from = company ? company + " " : "";
  const dear = facts.name ? "Dear " + facts.name + ", " : "";
  const amount = kes(facts.amount);
  let message;
  if (facts.kind === "invoice") {
    message = dear + from + "tax invoice " + facts.no + " for " + amount +
      (facts.due ? " is due on " + showDate(facts.due) : " is due") + ". Thank you.";
  } else if (facts.kind === "receipt") {
    message = dear + from + "received " + amount + " with thanks (receipt " + facts.no +
      (facts.invoice ? ", invoice " + facts.invoice : "") + ").";
  } else {
    message = dear + from + "quotation " + facts.no + " for " + amount +
      (facts.due ? " is valid until " + showDate(facts.due) : "") + ".";
  }
  message = message.charAt(0).toUpperCase() + message.slice(1);
  return { subject: k.title + " " + facts.no + (company ? " from " + company : ""), message };
}

// The chat with `recipient` in WhatsApp, the message typed in: the number
// in its international form, digits only ("0712 000 001" is 254712000001).
export function whatsAppLink(recipient, text) {
  const digits = String(recipient).replace(/\D/g, "").replace(/^0(?=\d{9}$)/, "254");
  return "https://wa.me/" + digits + "?text=" + encodeURIComponent(text);
}

const CHANNELS = [{ value: "sms", text: "SMS" }, { value: "email", text: "E-mail" }, { value: "whatsapp", text: "WhatsApp" }];

// The compose card. `prefill`: channel, recipient, subject, message.
// `onSent` runs after a message went out (the SMS log may have grown).
export function composeCard(prefill, onSent) {
  const channel = select(CHANNELS, prefill.channel || "sms");
  channel.name = "sendChannel";
  const recipient = textInput({ name: "sendRecipient", value: prefill.recipient || "" });
  const subject = textInput({ name: "sendSubject", value: prefill.subject || "" });
  const message = h("textarea", { name: "sendMessage", rows: "4" });
  message.value = prefill.message || "";
  const recipientField = field("Phone number", recipient, { required: true, hint: "" });
  const subjectField = field("Subject", subject);
  const box = msgBox();
  const send = h("button", { class: "btn", type: "submit", id: "sendMessageBtn" }, icon("fa-paper-plane"), "Send");
  function sync() {
    const email = channel.value === "email";
    recipientField.labelEl.textContent = email ? "E-mail address" : "Phone number";
    recipientField.hintEl.textContent = email ? "The customer's e-mail address." :
      "Several SMS numbers may be separated by commas.";
    subjectField.hidden = !email;
  }
  channel.addEventListener("change", sync);
  sync();
  // The customer's phone and e-mail, when known: the recipient follows the
  // channel until the user types one of their own.
  let contacts = { phone: "", email: "" };
  let recipientTyped = false;
  recipient.addEventListener("input", () => { recipientTyped = true; });
  function fillRecipient() {
    if (recipientTyped) return;
    const known = channel.value === "email" ? contacts.email : contacts.phone;
    if (known) recipient.value = known;
  }
  channel.addEventListener("change", fillRecipient);
  const form = h("form", { novalidate: true, "aria-label": "Send a message" },
    h("div", { class: "fields" }, field("Send by", channel), recipientField, subjectField,
      field("Message", message, { required: true, wide: true })),
    h("div", { class: "actions" }, send), box);
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    run(send, box, "Sending…", async () => {
      const to = recipient.value.trim(), text = message.value.trim();
      if (!to || !text) throw new Error("Enter the recipient and the message first.");
      let d;
      if (channel.value === "sms") {
        // SMS through MSpace or the modem (logged) unless another SMS
        // provider is chosen in Integrations.
        const info = await api("GET", "/api/tavuni/info");
        const provider = (info.integrations && info.integrations.smsProvider) || "mspace";
        d = provider === "mspace"
          ? await api("POST", "/api/tavuni/sms/send", { recipient: to, message: text })
          : await api("POST", "/api/tavuni/messaging/send", { channel: "sms", recipient: to, message: text });
      } else {
        d = await api("POST", "/api/tavuni/messaging/send", { channel: channel.value, recipient: to, subject: subject.value, message: text });
      }
      if (d.directWa) {
        // WhatsApp on this device: the chat opens with the message typed in.
        await api("POST", "/api/tavuni/open-url", { url: whatsAppLink(to, text) });
        showMsg(box, "ok", "WhatsApp opened with the message for " + to + ". Press send there.");
      } else {
        showMsg(box, "ok", d.message || "Message sent.");
      }
      if (onSent) onSent();
    });
  });
  const card = h("section", { class: "card form-card", "aria-label": "Send a message" }, h("h2", null, icon("fa-paper-plane"), "Send a message"), form);
  // A later prefill (the books' settings arrived) leaves what the user typed.
  const touched = new Set();
  for (const c of [subject, message]) c.addEventListener("input", () => touched.add(c));
  card.prefill = (p) => {
    if (!touched.has(subject) && p.subject !== undefined) subject.value = p.subject;
    if (!touched.has(message) && p.message !== undefined) message.value = p.message;
    if (p.contacts) {
      contacts = { phone: String(p.contacts.phone || ""), email: String(p.contacts.email || "") };
      fillRecipient();
    }
  };
  return card;
}
