// The item list screen: items saved, searched, changed, exported and
// imported as CSV, at desktop and phone sizes; and the invoice's line editor
// picking an item from the list. Run by run.js.
"use strict";

const fs = require("fs");
const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

function form(page, name) { return page.getByRole("form", { name }); }

async function noHorizontalScroll(page) {
  const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
  check(sw <= cw + 1, `page fits the window width (scrollWidth ${sw} > ${cw})`);
}

module.exports = [
  {
    name: "items: the item list saved, searched, changed, exported and imported, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      await open(page, "Item list");
      const f = form(page, "Item");
      const list = page.getByRole("region", { name: "Item list", exact: true });
      const add = async (name, code, unit, price, vat, kra) => {
        await f.getByLabel("Item name").fill(name);
        await f.getByLabel("Our code").fill(code);
        await f.getByLabel("Unit", { exact: true }).fill(unit);
        await f.getByLabel("Unit price (KES)").fill(price);
        await f.getByLabel("VAT class").selectOption({ label: vat });
        await f.getByLabel("KRA item classification code").fill(kra);
        await f.getByRole("button", { name: "Save item" }).click();
        await waitText(f.locator(".msg"), "Item " + name + " saved.");
      };
      await add("Office chair", "CH-01", "pcs", "4500", "16 %", "5022110801");
      await add("Diesel", "", "L", "182.50", "8 %", "");
      await waitText(list, "Office chair");
      await waitText(list, "E 8 %");
      await list.getByRole("searchbox").fill("dies");
      await waitFor("the search to narrow the list", async () => !(await list.innerText()).includes("Office chair"));
      await list.getByRole("searchbox").fill("");
      await waitText(list, "Office chair");

      // Changed in place: the same item, a new price.
      await page.locator("tr", { hasText: "Office chair" }).getByRole("button", { name: "Edit" }).click();
      await f.getByLabel("Unit price (KES)").fill("4750");
      await f.getByRole("button", { name: "Save item" }).click();
      await waitText(list, "KES 4,750.00");
      let items = (await engineApi(engine, "GET", "/api/items")).items;
      check(items.length === 2 && items.find((i) => i.code === "CH-01").unitPriceKES === 4750, "changed in place: " + JSON.stringify(items));

      const download = page.waitForEvent("download");
      await page.getByRole("button", { name: "Export CSV" }).click();
      const file = await download;
      check(file.suggestedFilename() === "orvanta_items.csv", "offered as orvanta_items.csv");
      const csv = fs.readFileSync(await file.path(), "utf8");
      check(csv.startsWith("Code,Name,Unit,UnitPriceKES,VatClass,KraItemCode") && csv.includes("\"CH-01\",\"Office chair\",\"pcs\",4750.00,VAT_16"),
        "exported: " + csv);

      await page.getByLabel("Item list file (CSV)").setInputFiles({ name: "items.csv", mimeType: "text/csv",
        buffer: Buffer.from("name,price,code,vat class\nMaize flour 2 kg,215,FL-2,exempt\nOffice chair (black),\"4,800.00\",ch-01,16\n") });
      await page.getByRole("button", { name: "Import CSV" }).click();
      await waitText(page.getByRole("region", { name: "Item list file" }), "Item list imported: 1 added, 1 changed.");
      await waitText(list, "Maize flour 2 kg");
      await waitText(list, "Office chair (black)");
      await page.screenshot({ path: path.join(screenshots, "items.png"), fullPage: true });

      await page.setViewportSize({ width: 390, height: 844 });
      await open(page, "Item list");
      await waitText(page.getByRole("region", { name: "Item list", exact: true }), "Maize flour 2 kg");
      await noHorizontalScroll(page);
      await page.screenshot({ path: path.join(screenshots, "items-phone.png"), fullPage: true });

      page.once("dialog", (d) => d.accept());
      await page.locator("tr", { hasText: "Diesel" }).getByRole("button", { name: "Delete" }).click();
      await waitFor("the deleted item to go", async () => !(await page.getByRole("region", { name: "Item list", exact: true }).innerText()).includes("Diesel"));
      items = (await engineApi(engine, "GET", "/api/items")).items;
      check(items.length === 2, "two left: " + JSON.stringify(items));
    }
  },
  {
    name: "items: a line picks its unit, price and VAT class from the item list",
    async run({ page, engine }) {
      const chair = (await engineApi(engine, "POST", "/api/item-save",
        { code: "CH-01", name: "Office chair", unit: "pcs", unitPriceKES: 4500, vatClass: "16" })).item;
      await engineApi(engine, "POST", "/api/item-save", { name: "Maize flour 2 kg", unit: "bag", unitPriceKES: 215, vatClass: "EXEMPT" });
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      await f.getByLabel(/ name$/).fill("Wanjiku Traders");
      await f.getByRole("button", { name: "Add line" }).click();
      await waitFor("the item list to be offered", async () => (await page.locator("datalist option").count()) === 2);
      await page.keyboard.type("Office chair · CH-01");
      const row = f.locator(".line-row").first();
      await waitFor("the item to fill the line", async () => (await row.locator(".l-price").inputValue()) === "4,500.00");
      check(await row.locator(".l-desc").inputValue() === "Office chair", "the description is the item's name");
      check(await row.locator(".l-unit").inputValue() === "pcs", "the item's unit");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Control+A");
      await page.keyboard.type("2");
      await page.keyboard.press("Enter");
      await page.keyboard.type("Maize flour 2 kg");
      const second = f.locator(".line-row").nth(1);
      await waitFor("the exempt item to fill line 2", async () => (await second.locator(".l-class").inputValue()) === "EXEMPT");
      // 2 x 4,500 = 9,000 + 1,440 VAT; 215 exempt: 10,655.
      await waitText(f.locator(".line-totals"), /Total\s*KES 10,655\.00/);
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const text = await waitText(f.locator(".msg"), /Tax invoice (INV-\d{4}-\d+) posted/);
      const view = await engineApi(engine, "GET", "/api/invoice-view?no=" + text.match(/INV-\d{4}-\d+/)[0]);
      check(view.lines[0].itemId === chair.id && view.lines[0].unitPriceKES === 4500 && view.lines[1].vatClass === "EXEMPT",
        "picked lines stored: " + JSON.stringify(view.lines));
    }
  }
];
