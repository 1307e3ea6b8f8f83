// The customer book for the document forms: a search over the saved
// customers that fills the form's name, KRA PIN and phone in one click. The
// book is fetched from the engine each time a form opens.
import { api } from "./api.js";
import { clear, h, icon } from "./dom.js";
import { matches } from "./format.js";

const SHOWN = 6;

export async function loadCustomers() {
  const d = await api("GET", "/api/tavuni/customers");
  return Array.isArray(d.customers) ? d.customers.filter((c) => c && typeof c === "object") : [];
}

const text = (v) => (typeof v === "string" ? v : "");

// targets: { name, pin, phone } inputs of the form (pin and phone optional).
// Answers a field for the form's grid.
export function customerFinder(targets) {
  const input = h("input", { type: "search", class: "pick-filter customer-find", autocomplete: "off",
    "aria-label": "Find in customer book", placeholder: "Type a name, phone or KRA PIN" });
  const results = h("div", { class: "customer-matches row", role: "group", "aria-label": "Customers found" });
  const wrap = h("div", { class: "field wide customer-finder" },
    h("label", null, icon("fa-users"), " Customer book"), input, results);
  let book = null;
  let failed = "";
  const put = (control, value) => {
    if (!control) return;
    control.value = value;
    control.dispatchEvent(new Event("input", { bubbles: true }));
  };
  function draw() {
    clear(results);
    const q = input.value.trim();
    if (!q) return;
    if (book === null) { results.appendChild(h("span", { class: "small muted" }, failed || "Loading the customer book…")); return; }
    const found = book.filter((c) => matches(q, text(c.name), text(c.phone), text(c.kraPin), text(c.email)));
    if (!found.length) { results.appendChild(h("span", { class: "small muted" }, "No saved customer matches “" + q + "”.")); return; }
    for (const c of found.slice(0, SHOWN)) {
      results.appendChild(h("button", { class: "btn small ghost", type: "button",
        onclick: () => {
          put(targets.name, text(c.name));
          put(targets.pin, text(c.kraPin));
          put(targets.phone, text(c.phone) || text(c.email));
          input.value = "";
          clear(results);
        } }, text(c.name) + (text(c.phone) ? " · " + text(c.phone) : "")));
    }
  }
  input.addEventListener("input", draw);
  loadCustomers().then((list) => { book = list; draw(); })
    .catch((e) => { failed = "Could not load the customer book: " + e.message; draw(); });
  return wrap;
}
