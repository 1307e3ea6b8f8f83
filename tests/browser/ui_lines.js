// Document lines in the forms: the invoice's line editor kept by the
// keyboard with its totals live, at desktop and phone sizes; a quotation of
// lines converted into an invoice; and a credit note of chosen lines. Figures
// are the hand-worked mixed invoice: 3 chairs x 4,500 less 10 % = 12,150 at
// 16 %, 40 L diesel x 182.50 = 7,300 at 8 %, 10 x 215 = 2,150 exempt; net
// 21,600, VAT 1,944 + 584 = 2,528, total 24,128. Run by run.js.
"use strict";

const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

function form(page, name) { return page.getByRole("form", { name }); }

async function closeViewer(page) {
  await page.locator("#overlay").waitFor({ state: "visible" });
  await page.locator("#viewerClose").click();
  await page.locator("#overlay").waitFor({ state: "hidden" });
}

async function noHorizontalScroll(page) {
  const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
  check(sw <= cw + 1, `page fits the window width (scrollWidth ${sw} > ${cw})`);
}

// Types one line into the focused description and the inputs after it, with
// the Tab key as a bookkeeper would.
async function typeLine(page, { description, qty, unit, price, vatClass, discount }) {
  await page.keyboard.type(description);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Control+A");
  await page.keyboard.type(String(qty));
  await page.keyboard.press("Tab");
  await page.keyboard.type(unit || "");
  await page.keyboard.press("Tab");
  await page.keyboard.type(String(price));
  await page.keyboard.press("Tab");
  await page.keyboard.type(vatClass);  // a select takes the typed start of its choice
  await page.keyboard.press("Tab");
  if (discount) await page.keyboard.type(String(discount));
}

async function focusedLabel(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.getAttribute("aria-label"));
}

const SIZES = [
  { name: "desktop", width: 1366, height: 900 },
  { name: "phone", width: 390, height: 844 }
];

module.exports = [
  {
    name: "lines: the invoice line editor by keyboard, totals live, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await open(page, "Tax invoices");
        const f = form(page, "New tax invoice");
        await f.getByLabel(/ name$/).fill("Wanjiku Traders " + size.name);
        await f.getByRole("button", { name: "Add line" }).click();
        check(await focusedLabel(page) === "Line 1 description", "a new line takes the focus");
        await typeLine(page, { description: "Office chairs", qty: 3, unit: "pcs", price: "4500", vatClass: "16", discount: 10 });
        await page.keyboard.press("Enter");  // the next line, not the form's submit
        check(await focusedLabel(page) === "Line 2 description", "Enter adds line 2: " + await focusedLabel(page));
        await typeLine(page, { description: "Diesel", qty: 40, unit: "L", price: "182.50", vatClass: "8" });
        await page.keyboard.press("Enter");
        await typeLine(page, { description: "Maize flour 2 kg", qty: 10, unit: "pcs", price: "215", vatClass: "E" });
        const totals = f.locator(".line-totals");
        await waitText(totals, /Net before VAT\s*KES 21,600\.00/);
        await waitText(totals, /VAT\s*KES 2,528\.00/);
        await waitText(totals, /Total\s*KES 24,128\.00/);
        await waitText(totals, "B 16 %: KES 12,150.00 + VAT KES 1,944.00");
        await waitText(totals, "E 8 %: KES 7,300.00 + VAT KES 584.00");
        check(!(await f.getByLabel("Amount (KES)").isVisible()), "the amount gives way to the lines");
        await waitText(f.locator(".line-row").nth(0).locator(".l-amount"), "KES 12,150.00");

        // A line removed and the totals follow; then typed again.
        await f.getByRole("button", { name: "Remove line 3" }).click();
        await waitText(totals, /Total\s*KES 21,978\.00/);
        await f.getByRole("button", { name: "Add line" }).click();
        await typeLine(page, { description: "Maize flour 2 kg", qty: 10, unit: "pcs", price: "215", vatClass: "E" });
        await waitText(totals, /Total\s*KES 24,128\.00/);
        await noHorizontalScroll(page);
        await page.screenshot({ path: path.join(screenshots, "invoice-lines-" + size.name + ".png"), fullPage: true });

        await f.getByRole("button", { name: "Post tax invoice" }).click();
        const text = await waitText(f.locator(".msg"), /Tax invoice (INV-\d{4}-\d+) posted/);
        const invoiceNo = text.match(/INV-\d{4}-\d+/)[0];
        await waitText(page.frameLocator("#viewerBody iframe").locator("body"), "VAT SUMMARY BY CLASS");
        await closeViewer(page);
        const view = await engineApi(engine, "GET", "/api/invoice-view?no=" + invoiceNo);
        check(view.lines.length === 3 && view.lines[1].vatClass === "VAT_8" && view.lines[2].vatClass === "EXEMPT",
          "lines stored: " + JSON.stringify(view.lines));
        const state = await engineApi(engine, "GET", "/api/state");
        const inv = state.invoices.find((i) => i.invoiceNo === invoiceNo);
        check(inv.totalKES === 24128 && inv.vatKES === 2528, "invoice figures: " + JSON.stringify(inv));
        check(await f.locator(".line-row").count() === 0, "the form is cleared after posting");
      }
    }
  },
  {
    name: "lines: a quotation of lines converts with them, and a credit note credits chosen lines",
    async run({ page, engine, screenshots }) {
      await open(page, "Quotations");
      const q = form(page, "New quotation");
      await q.getByLabel(/ name$/).fill("Baraka Ltd");
      await q.getByRole("button", { name: "Add line" }).click();
      await typeLine(page, { description: "Fencing posts", qty: 40, unit: "pcs", price: "350", vatClass: "16" });
      await page.keyboard.press("Enter");
      await typeLine(page, { description: "Site survey", qty: 1, unit: "", price: "5000", vatClass: "E" });
      await waitText(q.locator(".line-totals"), /Total\s*KES 21,240\.00/);
      await q.getByRole("button", { name: "Save quotation" }).click();
      const saved = await waitText(q.locator(".msg"), /Quotation (QTN-\d{4}-\d+) saved: total KES 21,240\.00/);
      await closeViewer(page);
      const quoteNo = saved.match(/QTN-\d{4}-\d+/)[0];

      const c = form(page, "Convert quotation");
      await waitFor("the quotation to be offered", async () => (await c.locator("select").first().innerText()).includes(quoteNo));
      await c.locator("select").first().selectOption(await c.locator("select option", { hasText: quoteNo }).first().getAttribute("value"));
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      const converted = await waitText(c.locator(".msg"), /Converted into tax invoice (INV-\d{4}-\d+) \(KES 21,240\.00\)/);
      await closeViewer(page);
      const invoiceNo = converted.match(/INV-\d{4}-\d+/)[0];
      const inv = await engineApi(engine, "GET", "/api/invoice-view?no=" + invoiceNo);
      check(inv.lines.length === 2 && inv.lines[0].description === "Fencing posts", "lines carried: " + JSON.stringify(inv.lines));

      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await open(page, "Credit notes");
        const f = form(page, "New credit note");
        await waitFor("the converted invoice to be offered", async () => (await f.locator("select").first().innerText()).includes(invoiceNo));
        const option = await f.locator("select option", { hasText: invoiceNo }).first().getAttribute("value");
        await f.locator("select").first().selectOption(option);
        await waitFor("the credit of chosen lines to be proposed", async () => (await f.getByLabel("How is the amount given?").inputValue()) === "lines");
        // Ten posts back: 10 x 350 = 3,500 + 560 VAT.
        await f.getByLabel("Credit quantity for line 1").fill("10");
        await waitText(f.locator(".estimate"), /Credit total\s*KES 4,060\.00/);
        await noHorizontalScroll(page);
        await page.screenshot({ path: path.join(screenshots, "credit-lines-" + size.name + ".png"), fullPage: true });
        await f.getByLabel("Reason").fill("Ten posts returned");
        await f.getByRole("button", { name: "Issue credit note" }).click();
        await waitText(f.locator(".msg"), /Credit note CN-\d{4}-\d+ issued for KES 4,060\.00/);
        await closeViewer(page);
      }
      const after = await engineApi(engine, "GET", "/api/invoice-view?no=" + invoiceNo);
      check(after.lines[0].creditedQuantity === 20, "twenty posts credited: " + JSON.stringify(after.lines[0]));
      // The form now offers the 20 left, and refuses more in the engine's words.
      await open(page, "Credit notes");
      const f = form(page, "New credit note");
      await waitText(f, "20 of 40 pcs left");
      await f.getByLabel("Credit quantity for line 1").fill("25");
      await f.getByLabel("Reason").fill("Too many");
      await f.getByRole("button", { name: "Issue credit note" }).click();
      await waitText(f.locator(".msg"), "Credit line 1: only 20 of \"Fencing posts\" is left to credit on " + invoiceNo + ".");
    }
  },
  {
    name: "lines: a figure typed with a letter is refused under its line, on invoices, quotations and credit notes",
    async run({ page, engine, screenshots }) {
      const count = async (kind) => (await engineApi(engine, "GET", "/api/state"))[kind].length;
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      await f.getByLabel(/ name$/).fill("Kamau Hardware");
      await f.getByRole("button", { name: "Add line" }).click();
      await typeLine(page, { description: "Cement 50 kg", qty: "4O", unit: "bags", price: "850", vatClass: "16" });
      await page.keyboard.press("Enter");
      // "1,2OO" with the letter O, which once billed four boxes at nothing.
      await typeLine(page, { description: "Roofing nails", qty: 4, unit: "box", price: "1,2OO", vatClass: "16" });
      const first = f.locator(".line-row").nth(0), second = f.locator(".line-row").nth(1);
      await waitText(first.locator(".ferr"), "Line 1 quantity: enter the quantity in figures");
      await waitText(second.locator(".ferr"), "Line 2 unit price: Enter the amount in figures");
      check(await second.locator(".l-amount").innerText() === "—", "no amount is shown for a price that is no number");
      await page.screenshot({ path: path.join(screenshots, "line-figure-refused.png"), fullPage: true });

      const invoices = await count("invoices");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      check(await focusedLabel(page) === "Line 1 quantity", "the first wrong figure takes the focus: " + await focusedLabel(page));
      check(await count("invoices") === invoices, "nothing is posted while a figure is wrong");

      // Mending one figure leaves the other line's message; a line removed
      // takes its messages with it and the rest follow their new number.
      await first.locator(".l-qty").fill("40");
      check(await first.locator(".ferr").count() === 0, "the mended quantity's message goes");
      await waitText(first.locator(".l-amount"), "KES 34,000.00");
      await waitText(second.locator(".ferr"), "Line 2 unit price");
      await f.getByRole("button", { name: "Remove line 1" }).click();
      const only = f.locator(".line-row").nth(0);
      await waitText(only.locator(".ferr"), "Line 1 unit price: Enter the amount in figures");
      await only.locator(".l-price").fill("1,200");
      check(await only.locator(".ferr").count() === 0, "the mended price's message goes");
      await waitText(only.locator(".l-amount"), "KES 4,800.00");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const posted = await waitText(f.locator(".msg"), /Tax invoice (INV-\d{4}-\d+) posted/);
      await closeViewer(page);
      const invoiceNo = posted.match(/INV-\d{4}-\d+/)[0];
      const view = await engineApi(engine, "GET", "/api/invoice-view?no=" + invoiceNo);
      check(view.lines.length === 1 && view.lines[0].unitPriceKES === 1200 && view.lines[0].amountKES === 4800,
        "the mended line is billed: " + JSON.stringify(view.lines));

      // The quotation's line editor refuses a discount the same way.
      await open(page, "Quotations");
      const q = form(page, "New quotation");
      await q.getByLabel(/ name$/).fill("Kamau Hardware");
      await q.getByRole("button", { name: "Add line" }).click();
      await typeLine(page, { description: "Iron sheets", qty: 10, unit: "pcs", price: "950", vatClass: "16", discount: "1O" });
      await waitText(q.locator(".line-row .ferr"), "Line 1 discount %: enter a percentage");
      const quotations = await count("quotations");
      await q.getByRole("button", { name: "Save quotation" }).click();
      check(await focusedLabel(page) === "Line 1 discount %", "the discount takes the focus");
      check(await count("quotations") === quotations, "no quotation is saved while a figure is wrong");

      // A credit note's quantities too: "1O" is no quantity of one.
      await open(page, "Credit notes");
      const c = form(page, "New credit note");
      await waitFor("the invoice to be offered", async () => (await c.locator("select").first().innerText()).includes(invoiceNo));
      await c.locator("select").first().selectOption(await c.locator("select option", { hasText: invoiceNo }).first().getAttribute("value"));
      await waitFor("the credit of chosen lines", async () => (await c.getByLabel("How is the amount given?").inputValue()) === "lines");
      await c.getByLabel("Credit quantity for line 1").fill("1O");
      await waitText(c.locator(".credit-lines .ferr"), "Credit quantity for line 1: enter the quantity in figures");
      await c.getByLabel("Reason").fill("Returned");
      const notes = await count("creditNotes");
      await c.getByRole("button", { name: "Issue credit note" }).click();
      check(await focusedLabel(page) === "Credit quantity for line 1", "the quantity takes the focus");
      check(await count("creditNotes") === notes, "no credit note is issued while a quantity is wrong");
      await c.getByLabel("Credit quantity for line 1").fill("1");
      await c.getByRole("button", { name: "Issue credit note" }).click();
      await waitText(c.locator(".msg"), /Credit note CN-\d{4}-\d+ issued for KES 1,392\.00/);
    }
  }
];
