// Support: a ticket to the maker's support desk, every ticket written from
// this computer with its state (delivered, or waiting to be sent when the
// computer is online), and a request for a messaging provider not yet offered.
import { api } from "../api.js";
import { clear, field, h, icon, msgBox, pageHead, select, showMsg, table, textInput } from "../dom.js";
import { run } from "../feedback.js";

export default function build(root) {
  const t = {
    name: textInput({ name: "ticketName" }),
    email: textInput({ name: "ticketEmail", type: "email" }),
    phone: textInput({ name: "ticketPhone", type: "tel" }),
    subject: textInput({ name: "ticketSubject" }),
    message: h("textarea", { name: "ticketMessage", rows: "4" })
  };
  const ticketBox = msgBox();
  const ticketBtn = h("button", { class: "btn", type: "submit", id: "ticketSend" }, icon("fa-circle-info"), "Send to support");
  const ticketForm = h("form", { novalidate: true, "aria-label": "New support ticket" },
    h("div", { class: "fields" }, field("Your name", t.name, { required: true }), field("E-mail", t.email),
      field("WhatsApp phone", t.phone, { hint: "An e-mail or a phone, so that we can reply." }),
      field("Subject", t.subject), field("How can we help?", t.message, { required: true, wide: true })),
    h("div", { class: "actions" }, ticketBtn), ticketBox);

  const p = {
    channel: select([{ value: "SMS", text: "SMS" }, { value: "Email", text: "E-mail" }, { value: "WhatsApp", text: "WhatsApp" }], "SMS"),
    providerName: textInput({ name: "providerName" }),
    country: textInput({ name: "providerCountry" }),
    contact: textInput({ name: "providerContact" }),
    notes: textInput({ name: "providerNotes" })
  };
  p.channel.name = "providerChannel";
  const providerBox = msgBox();
  const providerBtn = h("button", { class: "btn secondary", type: "submit", id: "providerSend" }, icon("fa-plug"), "Request provider");
  const providerForm = h("form", { novalidate: true, "aria-label": "Request a messaging provider" },
    h("div", { class: "fields" }, field("Channel", p.channel), field("Provider", p.providerName, { required: true }),
      field("Country or region", p.country), field("Your phone or e-mail", p.contact), field("Notes", p.notes, { wide: true })),
    h("div", { class: "actions" }, providerBtn), providerBox);

  const listBox = h("div", null, h("p", { class: "muted" }, "Loading…"));
  const listMsg = msgBox();
  async function loadTickets() {
    try {
      const info = await api("GET", "/api/tavuni/info");
      const tickets = Array.isArray(info.tickets) ? info.tickets : [];
      clear(listBox).appendChild(table([
        { label: "Reference", value: (k) => h("span", { class: "docno" }, k.ticketRef || "") },
        { label: "Written", value: (k) => k.createdAt || "", cls: "nowrap" },
        { label: "Subject", value: (k) => k.subject || "" },
        { label: "State", value: (k) => k.synced === true ? h("span", { class: "pill ok" }, "Delivered")
          : h("span", { class: "pill warn", title: "Sent automatically when this computer is online" }, "Waiting") }
      ], tickets, "No support tickets yet."));
    } catch (e) {
      showMsg(listMsg, "error", "Could not load the tickets: " + e.message);
    }
  }

  ticketForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    run(ticketBtn, ticketBox, "Sending…", async () => {
      const d = await api("POST", "/api/tavuni/support-ticket", {
        name: t.name.value, email: t.email.value, phone: t.phone.value, subject: t.subject.value, message: t.message.value
      });
      ticketForm.reset();
      showMsg(ticketBox, "ok", d.synced ? "Ticket " + d.ticketRef + " reached the support team."
        : "Ticket " + d.ticketRef + " is saved and will be sent when this computer is online.");
      await loadTickets();
    });
  });
  providerForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    run(providerBtn, providerBox, "Sending…", async () => {
      const d = await api("POST", "/api/tavuni/provider-request", {
        channel: p.channel.value, providerName: p.providerName.value, country: p.country.value,
        contact: p.contact.value, notes: p.notes.value
      });
      providerForm.reset();
      showMsg(providerBox, "ok", "Request filed as ticket " + d.ticketRef + (d.synced ? "." : "; it will be sent when this computer is online."));
      await loadTickets();
    });
  });

  root.append(...pageHead("Support", "fa-circle-info", "Write to the support team from here. A ticket written offline waits on this computer and is sent automatically."),
    h("div", { class: "cols two" },
      h("div", { class: "form-side" },
        h("section", { class: "card form-card" }, h("h2", null, icon("fa-plus"), "New support ticket"), ticketForm),
        h("section", { class: "card form-card" }, h("h2", null, icon("fa-plug"), "Ask for a messaging provider"), providerForm)),
      h("section", { class: "card list-card", "aria-label": "Support tickets" }, h("h2", null, icon("fa-list"), "Your tickets"), listMsg, listBox)));
  loadTickets();
  return { update() {} };
}
