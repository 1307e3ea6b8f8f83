// The customer book that the document forms recall customers from, beside
// the business's own details as Settings keep them.
import { api } from "../api.js";
import { checkFields, clear, field, h, icon, kraPinInput, msgBox, pageHead, searchBox, showMsg, table, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { matches } from "../format.js";
import { settings } from "../state.js";
import { can } from "../staff_gate.js";

const text = (v) => (typeof v === "string" ? v : "");
const CUSTOMER_FIELDS = [
  ["name", "Customer name", { required: true }], ["phone", "Phone"], ["email", "E-mail"],
  ["kraPin", "KRA PIN"], ["address", "Address"], ["notes", "Notes", { wide: true }]
];

export default function build(root) {
  root.append(...pageHead("Customers", "fa-users",
    "A book of customers that fills document forms in one click, beside your business's own details."));

  // The business's own details: kept in Settings, the one place every
  // document prints them from; shown here so a customer's details can be
  // checked against the seller's.
  const businessBox = h("div", { id: "businessDetails" });
  function drawBusiness() {
    const s = settings();
    const rows = [["Name", s.companyName], ["KRA PIN", s.kraPinInfo], ["Phone and e-mail", s.phoneEmail], ["Address", s.addressLine]];
    clear(businessBox).append(
      ...rows.map(([name, value]) => h("p", { class: "fact" }, h("strong", null, name + ": "), text(value).trim() || "Not set")),
      h("p", { class: "hint" }, "Printed on every document. ",
        can("canManageSettings") ? h("a", { href: "#settings" }, "Change them in Settings") : "The owner changes them in Settings."));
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
      c[key] = key === "kraPin" ? kraPinInput({ name: key }) : textInput({ name: key });
      return field(label, c[key], opts);
    })),
    h("div", { class: "actions" }, saveBtn, newBtn), bookBox);
  // A tag saved through the API has no field here; editing keeps it.
  let keptTag = "";
  custForm.addEventListener("reset", () => { idInput.value = ""; keptTag = ""; });
  custForm.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(custForm)) return;
    run(saveBtn, bookBox, "Saving…", async () => {
      const body = { id: idInput.value, nfcTag: keptTag };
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
    keptTag = text(cust.nfcTag);
    for (const [key] of CUSTOMER_FIELDS) c[key].value = text(cust[key]);
    c.name.focus();
  }
  function draw() {
    const q = search.value.trim();
    const rows = book.filter((x) => x && typeof x === "object" &&
      matches(q, text(x.name), text(x.phone), text(x.email), text(x.kraPin)));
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
      h("section", { class: "card", "aria-label": "Your business" }, h("h2", null, icon("fa-building-columns"), " Your business"), businessBox),
      h("section", { class: "card" }, h("h2", null, icon("fa-plus"), " Add or edit a customer"), custForm)),
    h("section", { class: "card list-card", "aria-label": "Customer book" },
      h("div", { class: "listhead" }, h("h2", null, icon("fa-list"), "Customer book"), search), listMsg, listBox)));

  api("GET", "/api/tavuni/customers").then((d) => { book = Array.isArray(d.customers) ? d.customers : []; draw(); })
    .catch((e) => showMsg(listMsg, "error", "Could not load the customer book: " + e.message));
  drawBusiness();
  return { update: drawBusiness };
}
