// The item list: what invoice and quotation lines are picked from (name,
// unit, price, VAT class, the business's own code and KRA's item
// classification code), searched on the engine, and its CSV file out and in.
import { api } from "../api.js";
import { checkFields, clear, field, h, icon, moneyInput, msgBox, numberOf, pageHead, searchBox, select, showMsg, table, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { kes, num } from "../format.js";
import { classLabel, VAT_CLASSES } from "../line_editor.js";

export default function build(root) {
  root.append(...pageHead("Item list", "fa-layer-group",
    "The goods and services you sell, with their unit, price and VAT class, to pick from when you add a line to an invoice or quotation."));

  const f = {
    name: textInput({ name: "itemName" }),
    code: textInput({ name: "itemCode", placeholder: "e.g. CH-01" }),
    unit: textInput({ name: "itemUnit", placeholder: "pcs, kg, hrs …" }),
    price: moneyInput({ name: "itemPrice" }),
    vatClass: select(VAT_CLASSES, "VAT_16"),
    kra: textInput({ name: "kraItemCode", placeholder: "e.g. 5022110801" })
  };
  f.vatClass.name = "itemVatClass";
  const idInput = h("input", { type: "hidden", name: "itemId" });
  const box = msgBox();
  const saveBtn = h("button", { class: "btn", type: "submit" }, icon("fa-check"), "Save item");
  const newBtn = h("button", { class: "btn ghost", type: "reset" }, "New item");
  const form = h("form", { novalidate: true, "aria-label": "Item" },
    idInput,
    h("div", { class: "fields" },
      field("Item name", f.name, { required: true, wide: true }),
      field("Our code", f.code, { hint: "Optional; unique in the list." }),
      field("Unit", f.unit),
      field("Unit price (KES)", f.price),
      field("VAT class", f.vatClass),
      field("KRA item classification code", f.kra, { hint: "Optional." })),
    h("div", { class: "actions" }, saveBtn, newBtn), box);
  form.addEventListener("reset", () => { idInput.value = ""; });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    run(saveBtn, box, "Saving…", async () => {
      const d = await api("POST", "/api/item-save", {
        id: num(idInput.value), name: f.name.value, code: f.code.value, unit: f.unit.value,
        unitPriceKES: numberOf(f.price), vatClass: f.vatClass.value, kraItemCode: f.kra.value
      });
      form.reset();
      showMsg(box, "ok", "Item " + d.item.name + " saved.");
      await load();
    });
  });

  // Import and export of the list as CSV.
  const fileInput = h("input", { type: "file", accept: ".csv,text/csv", "aria-label": "Item list file (CSV)" });
  const importBtn = h("button", { class: "btn secondary", type: "button" }, icon("fa-upload"), "Import CSV");
  const exportBtn = h("button", { class: "btn ghost", type: "button" }, icon("fa-download"), "Export CSV");
  const fileBox = msgBox();
  importBtn.addEventListener("click", () => run(importBtn, fileBox, "Importing…", async () => {
    const file = fileInput.files && fileInput.files[0];
    if (!file) throw new Error("Choose an item list file (CSV) to import.");
    const d = await api("POST", "/api/items-import", { csv: await file.text() });
    fileInput.value = "";
    showMsg(fileBox, "ok", "Item list imported: " + d.added + " added, " + d.updated + " changed.");
    await load();
  }));
  exportBtn.addEventListener("click", () => run(exportBtn, fileBox, "Exporting…", async () => {
    const d = await api("GET", "/api/items-export");
    const url = URL.createObjectURL(new Blob([d.csv], { type: "text/csv" }));
    const a = h("a", { href: url, download: d.fileName || "orvanta_items.csv" });
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    showMsg(fileBox, "ok", "Item list exported as " + (d.fileName || "orvanta_items.csv") + ".");
  }));
  const fileCard = h("section", { class: "card", "aria-label": "Item list file" },
    h("h2", null, icon("fa-file-export"), " Import or export (CSV)"),
    h("p", { class: "small muted" }, "Columns: Code, Name, Unit, UnitPriceKES, VatClass, KraItemCode. A row whose code is in the list changes that item; the others are added."),
    h("div", { class: "fields" }, field("Item list file", fileInput, { wide: true })),
    h("div", { class: "actions" }, importBtn, exportBtn), fileBox);

  const listBox = h("div");
  const listMsg = msgBox();
  let seq = 0, timer = 0;
  const search = searchBox("Search items", () => { clearTimeout(timer); timer = setTimeout(load, 180); });
  function edit(item) {
    idInput.value = String(item.id);
    f.name.value = item.name || ""; f.code.value = item.code || ""; f.unit.value = item.unit || "";
    f.price.value = num(item.unitPriceKES).toFixed(2); f.vatClass.value = item.vatClass || "VAT_16";
    f.kra.value = item.kraItemCode || "";
    f.name.focus();
  }
  async function load() {
    const mine = ++seq;
    const q = search.value.trim();
    try {
      const d = await api("GET", "/api/items" + (q ? "?q=" + encodeURIComponent(q) : ""));
      if (mine !== seq) return;
      draw(Array.isArray(d.items) ? d.items : [], q);
    } catch (e) {
      if (mine === seq) showMsg(listMsg, "error", "Could not load the item list: " + e.message);
    }
  }
  function draw(items, q) {
    clear(listBox).appendChild(table([
      { label: "Item", value: (i) => h("strong", null, i.name) },
      { label: "Code", value: (i) => i.code, cls: "nowrap" },
      { label: "Unit", value: (i) => i.unit },
      { label: "Price", num: true, value: (i) => kes(i.unitPriceKES) },
      { label: "VAT", value: (i) => classLabel(i.vatClass), cls: "nowrap" },
      { label: "KRA code", value: (i) => i.kraItemCode },
      { label: "", cls: "acts", value: (i) => {
        const del = h("button", { class: "btn small ghost", type: "button" }, icon("fa-xmark"), "Delete");
        del.addEventListener("click", () => {
          if (!window.confirm("Delete " + i.name + " from the item list? Lines already on documents keep it.")) return;
          run(del, listMsg, "Deleting…", async () => {
            await api("POST", "/api/item-delete", { id: i.id });
            await load();
          });
        });
        return h("div", { class: "row" },
          h("button", { class: "btn small secondary", type: "button", onclick: () => edit(i) }, icon("fa-pen"), "Edit"), del);
      } }
    ], items, q ? "No item matches your search." : "No items yet. Add one with the form, or import a CSV file."));
  }

  root.append(h("div", { class: "cols two" },
    h("div", { class: "form-side" },
      h("section", { class: "card" }, h("h2", null, icon("fa-plus"), " Add or edit an item"), form), fileCard),
    h("section", { class: "card list-card", "aria-label": "Item list" },
      h("div", { class: "listhead" }, h("h2", null, icon("fa-list"), "Items"), search), listMsg, listBox)));
  load();
  return {};
}
