// What a new bookkeeper tripped over in a month of business, each checked at
// desktop (1366 wide) and, where the fault is about layout or touch, phone
// size. Run by run.js after ui_flows.js.
"use strict";

const { open, engineApi, check, waitFor, waitText } = require("./helpers.js");

const fs = require("fs");
const path = require("path");

const AXE_SOURCE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const SCREENS = ["Dashboard", "Tax invoices", "Receipts", "Expense vouchers", "Journals", "Quotations",
  "Credit notes", "M-Pesa", "Reports", "Settings"];

function form(page, name) { return page.getByRole("form", { name }); }
const postInvoice = (engine, customerName, amount, extra) => engineApi(engine, "POST", "/api/invoice", Object.assign({
  customerName, itemSummary: "Goods on account", taxMode: "VAT_16_EXCL", tenderMode: "CREDIT_INVOICE", amountInputKES: amount }, extra || {}));
async function closeViewer(page) {
  await page.locator("#viewerClose").click();
  await page.locator("#overlay").waitFor({ state: "hidden" });
}
function isoDaysAhead(days) {
  const d = new Date(); d.setDate(d.getDate() + days);
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
const dmy = (iso) => iso.slice(8, 10) + "/" + iso.slice(5, 7) + "/" + iso.slice(0, 4);

// Serious and critical findings of axe-core on the page as it stands.
async function axeFindings(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ content: AXE_SOURCE });
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", "));
  });
  return result;
}

const tests = [
  {
    name: "fault 1: search and lists reach every document, not only the newest 60, in pages",
    async run({ page, engine, screenshots }) {
      const oldest = (await postInvoice(engine, "Old Town Wholesalers", 1000)).invoiceNo;
      for (let n = 2; n <= 65; n++) await postInvoice(engine, "Bulk Buyer " + n, 100 + n);
      await page.reload();
      await open(page, "Tax invoices");
      const list = page.locator(".list-card");
      await waitText(list, "Showing 1–50 of 65");
      const search = page.getByPlaceholder("Search invoices");
      await search.fill(oldest);
      await waitText(list.locator("table.list"), "Old Town Wholesalers");
      check(await list.locator("table.list tbody tr").count() === 1, "exactly the one invoice found by its number");
      await search.fill("bulk buyer");
      await waitText(list, "Showing 1–50 of 64");
      await list.getByRole("button", { name: "Older ›" }).click();
      await waitText(list, "Showing 51–64 of 64");
      await waitText(list, /Bulk Buyer 2\s/);
      await page.screenshot({ path: path.join(screenshots, "fault1-search-older.png") });
      await search.fill("no such customer");
      await waitText(list, "No invoice matches your search.");
    }
  },

  {
    name: "fault 1: an open quotation older than the newest 80 can still be converted",
    async run({ page, engine }) {
      const post = (customerName) => engineApi(engine, "POST", "/api/quotation", { customerName, description: "Site works", subtotalKES: 1000 });
      const oldest = (await post("Early Enquiry Ltd")).quoteNo;
      for (let n = 2; n <= 85; n++) await post("Later Enquiry " + n);
      await page.reload();
      await open(page, "Quotations");
      const c = form(page, "Convert quotation");
      await waitText(c.getByLabel(/^Open quotation/).locator("option").first(), "Newest 50 of 85 shown — type to find others…");
      await c.getByLabel("Find an open quotation").fill("early enquiry");
      await c.getByLabel(/^Open quotation/).selectOption({ label: oldest + " — Early Enquiry Ltd — KES 1,160.00" });
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      await waitText(c.locator(".msg.ok"), /Converted into tax invoice INV-\d{4}-\d+ \(KES 1,160\.00\)/);
    }
  },

  {
    name: "fault 2: an amount like 5k is refused at the field and nothing is posted",
    async run({ page, engine }) {
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      await f.getByLabel("Customer / Trade Buyer name").fill("Kiosk Five");
      await f.getByLabel("Goods or services supplied").fill("Airtime");
      const amount = f.getByLabel("Amount (KES)");
      await amount.fill("5k");
      await waitText(f.locator(".ferr"), "Amount (KES): Enter the amount in figures, such as 12,500 or 1250.50 (no letters).");
      check(await amount.getAttribute("aria-invalid") === "true", "the field is marked invalid");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      check(await amount.evaluate((el) => el === document.activeElement), "focus moved to the bad amount");
      const state = await engineApi(engine, "GET", "/api/state");
      check(state.kpis.invoiceCount === 0, "nothing was posted");
      await amount.fill("12,500.50");
      check(await f.locator(".ferr").count() === 0, "the message goes once the amount is right");
      await waitText(f.locator(".estimate"), /Invoice total\s*KES 14,500\.58/);
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitText(f.locator(".msg.ok"), "posted");
      await closeViewer(page);
      const after = await engineApi(engine, "GET", "/api/search?kind=invoices");
      check(after.items[0].subtotalKES === 12500.5, "12,500.50 posted as 12500.50: " + after.items[0].subtotalKES);
    }
  },

  {
    name: "fault 3: dates are typed and shown day first, sent as yyyy-mm-dd, and a far date is asked about",
    async run({ page, engine }) {
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      const date = f.getByLabel("Invoice date");
      check(/^\d{2}\/\d{2}\/\d{4}$/.test(await date.inputValue()), "today shown as dd/mm/yyyy: " + await date.inputValue());
      await f.getByLabel("Customer / Trade Buyer name").fill("Date Check Ltd");
      await f.getByLabel("Goods or services supplied").fill("Consulting");
      await f.getByLabel("Amount (KES)").fill("100");
      await date.fill("12/16/2026");   // month first: refused, never swapped
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitText(f.locator(".ferr"), "Invoice date: Write the date as day/month/year, such as 16/12/2026.");
      check(await date.evaluate((el) => el === document.activeElement), "focus on the bad date");

      // A date far ahead is asked about once; declining posts nothing.
      const far = isoDaysAhead(90);
      await date.fill(dmy(far));
      let asked = "";
      page.once("dialog", (d) => { asked = d.message(); d.dismiss(); });
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitFor("the question about the far date", () => asked);
      check(asked.includes(dmy(far)) && asked.includes("90 days"), "asked about the far date: " + asked);
      check((await engineApi(engine, "GET", "/api/state")).kpis.invoiceCount === 0, "declined: nothing posted");

      await date.fill("16/12/2026");
      page.once("dialog", (d) => d.accept());   // in case today is far from that date
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const no = (await waitText(f.locator(".msg.ok"), /INV-\d{4}-\d+/)).match(/INV-\d{4}-\d+/)[0];
      await closeViewer(page);
      const found = await engineApi(engine, "GET", "/api/search?kind=invoices&q=" + no);
      check(found.items[0].invoiceDate === "2026-12-16", "stored as 2026-12-16: " + found.items[0].invoiceDate);
      await waitText(page.locator("table.list tr", { has: page.getByText(no, { exact: true }) }), "16/12/2026");
    }
  },

  {
    name: "a voucher carries the date it was paid; a far voucher date is asked about once",
    async run({ page, engine }) {
      await open(page, "Expense vouchers");
      const f = form(page, "New expense voucher");
      await f.getByLabel("Supplier or payee").fill("Kenya Power");
      await f.getByLabel("Particulars").fill("Tokens");
      await f.getByLabel("Amount (KES)").fill("500");
      await f.getByLabel("Paid by").selectOption("CASH");
      const date = f.getByLabel("Voucher date");
      const far = isoDaysAhead(90);
      await date.fill(dmy(far));
      let asked = "";
      page.once("dialog", (d) => { asked = d.message(); d.dismiss(); });
      await f.getByRole("button", { name: "Post payment voucher" }).click();
      await waitFor("the question about the far date", () => asked);
      check(asked.includes("voucher date") && asked.includes("90 days"), "asked about the far date: " + asked);
      check((await engineApi(engine, "GET", "/api/state")).kpis.expenseCount === 0, "declined: nothing posted");

      await date.fill("02/03/2026");
      page.once("dialog", (d) => d.accept());   // in case today is far from that date
      await f.getByRole("button", { name: "Post payment voucher" }).click();
      const no = (await waitText(f.locator(".msg.ok"), /PV-\d{4}-\d+/)).match(/PV-\d{4}-\d+/)[0];
      await closeViewer(page);
      const state = await engineApi(engine, "GET", "/api/state");
      check(state.expenses[0].voucherDate === "2026-03-02", "stored as 2026-03-02: " + state.expenses[0].voucherDate);
      await waitText(page.locator("table.list tr", { has: page.getByText(no, { exact: true }) }), "02/03/2026");
    }
  },

  {
    name: "fault 4: a half-filled form survives a reload until posted; a preset names unsaved edits before replacing them",
    async run({ page, engine }) {
      await open(page, "Tax invoices");
      let f = form(page, "New tax invoice");
      await f.getByLabel("Customer / Trade Buyer name").fill("Draft Keeper Ltd");
      await f.getByLabel("Amount (KES)").fill("2,000");
      await f.getByLabel("Settlement").selectOption("CASH");
      await page.reload();
      await waitText(page.locator("main h1"), "Tax invoices");
      f = form(page, "New tax invoice");
      await waitText(page.locator(".draft-note"), "Your unposted draft was kept");
      check(await f.getByLabel("Customer / Trade Buyer name").inputValue() === "Draft Keeper Ltd", "name kept");
      check(await f.getByLabel("Amount (KES)").inputValue() === "2,000", "amount kept");
      check(await f.getByLabel("Settlement").inputValue() === "CASH", "settlement kept");
      await f.getByLabel("Goods or services supplied").fill("Stationery");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitText(f.locator(".msg.ok"), "posted");
      await closeViewer(page);
      await page.reload();
      await waitText(page.locator("main h1"), "Tax invoices");
      await page.waitForTimeout(200);
      check(await form(page, "New tax invoice").getByLabel("Customer / Trade Buyer name").inputValue() === "", "posted: no draft left");
      check(!(await page.locator(".draft-note").isVisible()), "no draft notice after posting");

      // A posted receipt leaves no draft behind to be posted twice.
      await postInvoice(engine, "Open Account Ltd", 1000);
      await open(page, "Receipts");
      const r = form(page, "New receipt");
      await r.getByLabel(/^Invoice being paid/).selectOption({ index: 1 });
      await r.getByLabel("Amount received (KES)").fill("100");
      await r.getByLabel("Paid by").selectOption("CASH");
      await r.getByRole("button", { name: "Record receipt" }).click();
      await waitText(r.locator(".msg.ok"), "recorded");
      await closeViewer(page);
      await page.reload();
      await waitText(page.locator("main h1"), "Receipts");
      await page.waitForTimeout(200);
      check(await form(page, "New receipt").getByLabel("Amount received (KES)").inputValue() === "", "no receipt draft after posting");

      await open(page, "Settings");
      await form(page, "Company settings").getByLabel("Tagline (printed under the name)").fill("My own tagline, not saved");
      const ngo = page.locator('[data-preset="ngo_foundation"]');
      await ngo.getByRole("button", { name: "Apply preset" }).click();
      await waitText(ngo, "You have unsaved changes in the company settings below");
      await ngo.getByRole("button", { name: "Cancel" }).click();
      check(await form(page, "Company settings").getByLabel("Tagline (printed under the name)").inputValue() === "My own tagline, not saved", "cancel keeps the edit");
    }
  },

  {
    name: "fault 5: bad settings and a negative WHT are refused with the field's message",
    async run({ page }) {
      await open(page, "Settings");
      const f = form(page, "Company settings");
      check(await f.getByLabel("Brand colour", { exact: true }).getAttribute("type") === "color", "the brand colour is a colour picker");
      await f.getByLabel("Payment terms (days)").fill("-5");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".msg.error"), "Payment terms must be 0 days or more.");
      await waitText(f.getByLabel("Payment terms (days)").locator("xpath=..").locator(".ferr"), "Payment terms must be 0 days or more.");
      await f.getByLabel("Payment terms (days)").fill("thirty");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".ferr"), "Payment terms: enter a whole number of days");
      await f.getByLabel("Payment terms (days)").fill("30");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".msg.ok"), "Settings saved.");

      await open(page, "Receipts");
      const r = form(page, "New receipt");
      await r.getByLabel("Withholding tax (%)").fill("-5");
      await waitText(r.locator(".ferr"), "Withholding tax (%): enter a percentage of 0 or more");
    }
  },

  {
    name: "fault 6: a negative cash balance is shown and flagged, not hidden in Cash & bank",
    async run({ page, engine, screenshots }) {
      await engineApi(engine, "POST", "/api/journal", { debitAccountCode: "1020", creditAccountCode: "3010", amountKES: 50000, narration: "Capital into the bank" });
      await engineApi(engine, "POST", "/api/expense", { payeeName: "Fuel Station", expenseCategory: "Transport & Travel",
        itemSummary: "Fuel", vatMode: "NONE", paymentMode: "CASH", refCode: "", amountInputKES: 19440 });
      await page.reload();
      await waitText(page.locator('[data-kpi="cash"] .value'), "KES 30,560.00");
      await waitText(page.locator('[data-kpi="cash"] [data-account="cashMpesa"]'), "Cash & M-Pesa -KES 19,440.00 — below zero");
      check(await page.locator('[data-kpi="cash"]').evaluate((el) => el.classList.contains("flag")), "the card is flagged");
      await waitText(page.locator('[data-warning="negative-1010"]'), "Cash & M-Pesa (1010) is below zero: -KES 19,440.00.");
      check(await page.locator('[data-warning="negative-1020"]').count() === 0, "the bank is not flagged");
      await page.screenshot({ path: path.join(screenshots, "fault6-negative-cash.png") });
    }
  },

  {
    name: "fault 7: printing gives the open document, not the app",
    async run({ page, engine }) {
      const no = (await postInvoice(engine, "Print Test Ltd", 500)).invoiceNo;
      await page.reload();
      await open(page, "Tax invoices");
      await page.locator("table.list tr", { has: page.getByText(no, { exact: true }) }).getByRole("button", { name: "View" }).click();
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), no);
      // Ctrl+P: the page prints the document alone, in a frame of its own.
      await page.evaluate(() => { window.__printed = 0; });
      await page.keyboard.press("Control+p");
      const printFrame = page.locator('iframe[title="Print"]');
      await printFrame.waitFor({ state: "attached" });
      check((await printFrame.getAttribute("srcdoc")).includes(no), "the print frame holds the invoice");
      // The browser's own print command: print rules show only the viewer.
      await page.emulateMedia({ media: "print" });
      check(!(await page.locator("nav#nav").isVisible()), "no navigation on paper");
      check(!(await page.locator(".topbar").isVisible()), "no header on paper");
      check(!(await page.locator("#viewerClose").isVisible()), "no viewer buttons on paper");
      check(await page.locator("#viewerBody iframe").isVisible(), "the document is on paper");
      await page.emulateMedia({ media: "screen" });
    }
  },

  {
    name: "fault 8: the viewer keeps and returns focus, errors take the focus, and axe finds nothing serious on any screen",
    async run({ page, engine }) {
      const no = (await postInvoice(engine, "Focus Test Ltd", 500)).invoiceNo;
      await page.reload();
      await open(page, "Tax invoices");
      const view = page.locator("table.list tr", { has: page.getByText(no, { exact: true }) }).getByRole("button", { name: "View" });
      await view.click();
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), no);
      for (let i = 0; i < 8; i++) {
        await page.keyboard.press("Tab");
        check(await page.evaluate(() => document.getElementById("overlay").contains(document.activeElement)), "Tab stays in the dialog (" + i + ")");
      }
      await page.keyboard.press("Shift+Tab");
      check(await page.evaluate(() => document.getElementById("overlay").contains(document.activeElement)), "Shift+Tab stays in the dialog");
      await page.keyboard.press("Escape");
      await page.locator("#overlay").waitFor({ state: "hidden" });
      check(await view.evaluate((el) => el === document.activeElement), "focus back on the View button");

      const f = form(page, "New tax invoice");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const err = f.locator(".msg.error");
      await waitText(err, "Customer or Client name is required.");
      check(await err.evaluate((el) => el === document.activeElement && el.getAttribute("role") === "alert"), "the error has the focus and is announced");

      for (const [width, height] of [[1366, 900], [390, 844]]) {
        await page.setViewportSize({ width, height });
        for (const screen of SCREENS) {
          await open(page, screen);
          await page.waitForTimeout(250);
          const found = await axeFindings(page);
          check(!found.length, screen + " at " + width + " px: " + found.join(" | "));
        }
      }
      await open(page, "Tax invoices");
      await page.locator("table.list").getByRole("button", { name: "View" }).first().click();
      await page.locator("#overlay").waitFor({ state: "visible" });
      const inViewer = await axeFindings(page);
      check(!inViewer.length, "viewer: " + inViewer.join(" | "));
    }
  },

  {
    name: "fault 9: the list is in view at 1366, option texts fit, statements reflow on a phone, the chosen tab keeps its contrast",
    async run({ page, engine, screenshots }) {
      await postInvoice(engine, "Layout Check Ltd", 800);
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.reload();
      await open(page, "Tax invoices");
      await waitText(page.locator(".list-card"), "Layout Check Ltd");
      const list = await page.locator(".list-card").boundingBox();
      check(list.y < 768, "the list starts above the fold: y=" + list.y);
      await page.screenshot({ path: path.join(screenshots, "fault9-invoices-1366.png") });
      // No option text is cut by its select, on any form, at laptop and wide widths.
      for (const width of [1366, 1920]) {
        await page.setViewportSize({ width, height: 768 });
        for (const screen of ["Tax invoices", "Receipts", "Expense vouchers", "Journals", "Quotations", "Credit notes", "Settings"]) {
          await open(page, screen);
          await page.waitForTimeout(150);
          const cut = await page.evaluate(() => {
            const out = [];
            const c = document.createElement("canvas").getContext("2d");
            for (const s of document.querySelectorAll("main form select")) {
              // Pickers of documents carry the customer's own name, of any length; the
              // box under them shows the chosen one in full.
              if (s.closest("[hidden]") || s.offsetParent === null || s.parentElement.querySelector(".pick-filter")) continue;
              const st = getComputedStyle(s);
              c.font = st.fontWeight + " " + st.fontSize + " " + st.fontFamily;
              const room = s.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight) - 20;
              for (const o of s.options) if (o.value && c.measureText(o.text).width > room) out.push(o.text);
            }
            return out;
          });
          check(!cut.length, screen + " at " + width + " px: option texts cut: " + cut.join(" | "));
        }
      }
      await page.setViewportSize({ width: 1366, height: 768 });

      await open(page, "Reports");
      const pressed = page.locator('.seg button[aria-pressed="true"]');
      await pressed.hover();
      const colours = await pressed.evaluate((el) => { const s = getComputedStyle(el); return [s.color, s.backgroundColor]; });
      check(colours[0] === "rgb(255, 255, 255)" && !/255, 255, 255|248, 250, 252|241, 245, 249/.test(colours[1]), "white text on a dark fill under the mouse: " + colours);

      await page.setViewportSize({ width: 390, height: 844 });
      await open(page, "Reports");
      const doc = page.frameLocator("main iframe").locator("body");
      await waitText(doc, "BALANCED TRIAL BALANCE");
      const frame = await waitFor("the statement as wide as the phone", async () => {
        const box = await page.locator("main iframe").boundingBox();
        return box.width <= 390 && box.width > 300 && box;
      });
      const fontPx = await page.frameLocator("main iframe").locator("td").first().evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
      const scale = await page.locator("main iframe").evaluate((el) => el.getBoundingClientRect().width / el.offsetWidth);
      check(fontPx * scale >= 10, "readable text: " + fontPx + " px at scale " + scale);
      const frameBottom = frame.y + frame.height;
      const cardBottom = (await page.locator("main iframe").locator("xpath=ancestor::section[1]").boundingBox());
      check(cardBottom.y + cardBottom.height - frameBottom < 40, "no blank area under the statement");
      await page.locator("main iframe").scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(screenshots, "fault9-statement-phone.png") });
    }
  },

  {
    name: "fault 10: after an export each file and the zip download in the browser",
    async run({ page, engine }) {
      await postInvoice(engine, "Export Check Ltd", 1200);
      await open(page, "Reports");
      await page.getByRole("button", { name: "Export all statements" }).click();
      const ledger = page.getByRole("link", { name: "general_ledger_audit.csv" });
      await ledger.waitFor();
      const [one] = await Promise.all([page.waitForEvent("download"), ledger.click()]);
      check(one.suggestedFilename() === "general_ledger_audit.csv", "file name " + one.suggestedFilename());
      const got = fs.readFileSync(await one.path(), "utf8");
      check(got === fs.readFileSync(path.join(engine.appDir, "exports", "general_ledger_audit.csv"), "utf8"), "the same file as in exports/");
      const [zip] = await Promise.all([page.waitForEvent("download"), page.getByRole("link", { name: /Download all as statements_export\.zip/ }).click()]);
      const bytes = fs.readFileSync(await zip.path());
      check(bytes.slice(0, 4).toString("latin1") === "PK\x03\x04", "a zip file");
      for (const n of ["1_balanced_trial_balance.html", "5_aged_receivables_cashflow.html", "general_ledger_audit.csv"])
        check(bytes.includes(Buffer.from(n)), n + " in the zip");
    }
  },

  {
    name: "fault 11: the M-Pesa counters follow a reconciliation",
    async run({ page, engine }) {
      const inv = (await postInvoice(engine, "Counter Check", 500)).invoiceNo;
      await page.reload();
      await open(page, "M-Pesa");
      const csv = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n" +
        "QK33CCC333,2026-03-01 11:40,0722000111,COUNTER CHECK,SHOP 7,580.00\n";
      const f = form(page, "Import M-Pesa statement");
      await f.locator("input[type=file]").setInputFiles({ name: "statement.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await f.getByRole("button", { name: "Import statement" }).click();
      await waitText(f.locator('[data-count="open"]'), "1");
      const item = page.locator('.item[data-ref="QK33CCC333"]');
      await waitText(item, "01/03/2026 11:40");   // the payment's time, day first
      await item.getByLabel("Invoice for QK33CCC333").selectOption({ label: inv + " — Counter Check — open KES 580.00" });
      await item.getByRole("button", { name: "Reconcile" }).click();
      await waitText(page.locator("main"), "Reconciled: QK33CCC333");
      await waitText(f.locator('[data-count="open"]'), "0");
      await waitText(f.locator('[data-count="reconciled"]'), "1");
    }
  }
];

// The faults that are not about one screen size run again in a phone-sized
// window (faults 8 and 9 check both sizes themselves).
const PHONE_TOO = ["fault 1:", "fault 2:", "fault 3:", "fault 4:", "fault 5:", "fault 6:", "fault 7:", "fault 10:", "fault 11:"];
module.exports = tests.concat(tests.filter((t) => PHONE_TOO.some((p) => t.name.startsWith(p))).map((t) => ({
  name: t.name + " (phone)",
  async run(ctx) {
    const screenshots = path.join(ctx.screenshots, "phone");
    fs.mkdirSync(screenshots, { recursive: true });
    await ctx.page.setViewportSize({ width: 390, height: 844 });
    await t.run(Object.assign({}, ctx, { screenshots }));
  }
})));
