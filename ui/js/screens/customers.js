// The business profile (the business's own details and tax PIN) and the
// customer book that the document forms recall customers from.
import { api } from "../api.js";
import { checkFields, clear, field, h, icon, msgBox, pageHead, searchBox, showMsg, table, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { matches } from "../format.js";

const text = (v) => (typeof v === "string" ? v : "");
const PROFILE_FIELDS = [
  ["businessName", "Business name"], ["kraPin", "KRA PIN"], ["phone", "Phone"], ["email", "E-mail"],
  ["address", "Postal / physical address"], ["town", "Town"], ["website", "Website"]
];
const CUSTOMER_FIELDS = [
  ["name", "Customer name", { required: true }], ["phone", "Phone"], ["email", "E-mail"],
  ["kraPin", "KRA PIN"], ["address", "Address"], ["nfcTag", "NFC tag"], ["notes", "Notes", { wide: true }]
];

export default function build(root) {
  root.append(...pageHead("Customers & business profile", "fa-users",
    "Your business details and tax PIN, and a book of customers to fill document forms in one click."));

  // Business profile.
  const profileInputs = {};
  const profileBox = msgBox();
  const profileSave = h("button", { class: "btn", type: "submit", id: "profileSave" }, icon("fa-check"), "Save business details");
  const profileForm = h("form", { novalidate: true, "aria-label": "Business profile" },
    h("div", { class: "fields" }, PROFILE_FIELDS.map(([key, label]) => {
      // Read-only until the stored profile arrives, so nothing typed first is overwritten by it.
      profileInputs[key] = textInput({ name: key, disabled: true });
      return field(label, profileInputs[key]);
    })),
    h("div", { class: "actions" }, profileSave), profileBox);
  profileForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    run(profileSave, profileBox, "Saving…", async () => {
      const body = {};
      for (const [key] of PROFILE_FIELDS) body[key] = profileInputs[key].value;
      const d = await api("POST", "/api/tavuni/business-profile", body);
      fillProfile(d.profile);
      showMsg(profileBox, "ok", text(d.message) || "Saved.");
    });
  });
  function fillProfile(p) {
    p = p && typeof p === "object" ? p : {};
    for (const [key] of PROFILE_FIELDS) profileInputs[key].value = text(p[key]);
  }

  // Customer book.
  const c = {};
  const idInput = h("input", { type: "hidden", name: "id" });
  const bookBox = msgBox();
  const saveBtn = h("button", { class: "btn", type: "submit", id: "customerSave" }, icon("fa-plus"), "Save customer");
  const newBtn = h("button", { class: "btn ghost", type: "reset" }, "New customer");
  const custForm = h("form", { novalidate: true, "aria-label": "Customer" },
    idInput,
    h("div", { class: "fields" }, CUSTOMER_FIELDS.map(([key, label, opts]) => {
      c[key] = textInput({ name: key });
      return field(label, c[key], opts);
    })),
    h("div", { class: "actions" }, saveBtn, newBtn), bookBox);
  custForm.addEventListener("reset", () => { idInput.value = ""; });
  custForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(custForm)) return;
    run(saveBtn, bookBox, "Saving…", async () => {
      const body = { id: idInput.value };
      for (const [key] of CUSTOMER_FIELDS) body[key] = c[key].value;
      const d = await api("POST", "/api/tavuni/customers", body);
      custForm.reset();
      book = Array.isArray(d.customers) ? d.customers : [];
      draw();
      showMsg(bookBox, "ok", text(d.message) || "Customer saved.");
    });
  });

  let book = [];
  const listBox = h("div");
  const listMsg = msgBox();
  const search = searchBox("Search customers", () => draw());
  function edit(cust) {
    idInput.value = text(cust.id);
    for (const [key] of CUSTOMER_FIELDS) c[key].value = text(cust[key]);
    c.name.focus();
  }
  function draw() {
    const q = search.value.trim();
    const rows = book.filter((x) => x && typeof x === "object" &&
      matches(q, text(x.name), text(x.phone), text(x.email), text(x.kraPin), text(x.nfcTag)));
    clear(listBox).appendChild(table([
      { label: "Name", value: (x) => text(x.name) },
      { label: "Phone", value: (x) => text(x.phone), cls: "nowrap" },
      { label: "KRA PIN", value: (x) => text(x.kraPin) },
      { label: "E-mail", value: (x) => text(x.email) },
      { label: "", cls: "acts", value: (x) => {
        const del = h("button", { class: "btn small ghost", type: "button" }, icon("fa-xmark"), "Delete");
        del.addEventListener("click", () => {
          if (!window.confirm("Delete " + text(x.name) + " from the customer book?")) return;
          run(del, listMsg, "Deleting…", async () => {
            const d = await api("DELETE", "/api/tavuni/customers?id=" + encodeURIComponent(text(x.id)));
            book = Array.isArray(d.customers) ? d.customers : [];
            draw();
          });
        });
        return h("div", { class: "row" },
          h("button", { class: "btn small secondary", type: "button", onclick: () => edit(x) }, icon("fa-pen"), "Edit"), del);
      } }
    ], rows, q ? "No customer matches your search." : "No customers saved yet."));
  }

  root.append(h("div", { class: "cols two" },
    h("div", { class: "form-side" },
      h("section", { class: "card" }, h("h2", null, icon("fa-building-columns"), " Business profile"), profileForm),
      h("section", { class: "card" }, h("h2", null, icon("fa-plus"), " Add or edit a customer"), custForm)),
    h("section", { class: "card list-card", "aria-label": "Customer book" },
      h("div", { class: "listhead" }, h("h2", null, icon("fa-list"), "Customer book"), search), listMsg, listBox)));

  api("GET", "/api/tavuni/business-profile").then((d) => fillProfile(d.profile)).catch((e) => showMsg(profileBox, "error", e.message))
    .finally(() => { for (const [key] of PROFILE_FIELDS) profileInputs[key].disabled = false; });
  api("GET", "/api/tavuni/customers").then((d) => { book = Array.isArray(d.customers) ? d.customers : []; draw(); })
    .catch((e) => showMsg(listMsg, "error", "Could not load the customer book: " + e.message));
  return {};
}
