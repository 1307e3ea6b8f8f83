// What a bookkeeper does in the Orvanta UI, step by step, checking what the
// screen shows after each step. Run by run.js against the real program.
"use strict";

const { open, engineApi, check, waitFor, waitText } = require("./helpers.js");

const fs = require("fs");
const path = require("path");

// ------------------------------------------------------------------ helpers

function form(page, name) { return page.getByRole("form", { name }); }
async function closeViewer(page) {
  await page.locator("#viewerClose").click();
  await page.locator("#overlay").waitFor({ state: "hidden" });
}
function kpi(page, key) { return page.locator(`[data-kpi="${key}"] .value`); }

async function createInvoice(page, { customer, summary, amount, tender, ref, taxMode }) {
  await open(page, "Tax invoices");
  const f = form(page, "New tax invoice");
  await f.getByLabel(/ name$/).fill(customer);
  await f.getByLabel("Goods or services supplied").fill(summary);
  await f.getByLabel("Amount (KES)").fill(String(amount));
  if (taxMode) await f.getByLabel("VAT treatment").selectOption(taxMode);
  if (tender) await f.getByLabel("Settlement").selectOption(tender);
  if (ref) await f.locator("input[name=paymentRef]").fill(ref);
  await f.getByRole("button", { name: "Post tax invoice" }).click();
  const text = await waitText(f.locator(".msg"), /Tax invoice (INV-\d{4}-\d+) posted/);
  await page.locator("#overlay").waitFor({ state: "visible" });
  await closeViewer(page);
  return text.match(/INV-\d{4}-\d+/)[0];
}
function invoiceRow(page, invoiceNo) {
  return page.locator("table.list tr", { has: page.getByText(invoiceNo, { exact: true }) });
}

async function receivePayment(page, { invoiceNo, amount, wht, ref }) {
  await open(page, "Tax invoices");
  await invoiceRow(page, invoiceNo).getByRole("link", { name: "Receive" }).click();
  await waitText(page.locator("main h1"), "Receipts");
  const f = form(page, "New receipt");
  await f.getByLabel("Amount received (KES)").fill(String(amount));
  if (wht !== undefined) await f.getByLabel("Withholding tax (%)").fill(String(wht));
  await f.locator("input[name=refCode]").fill(ref);
  await f.getByRole("button", { name: "Record receipt" }).click();
  const text = await waitText(f.locator(".msg"), /Receipt (RCT-\d{4}-\d+) recorded/);
  await page.locator("#overlay").waitFor({ state: "visible" });
  await closeViewer(page);
  return text.match(/RCT-\d{4}-\d+/)[0];
}

async function noHorizontalScroll(page) {
  const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
  check(sw <= cw + 1, `page fits the window width (scrollWidth ${sw} > ${cw})`);
}

// A 2x2 PNG, enough to act as a logo.
const TINY_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mNk+M9Qz0AEYBxVSF+FAP0FB/8Ozh8SAAAAAElFTkSuQmCC", "base64");

// ------------------------------------------------------------------ tests
module.exports = [
  {
    name: "a fresh book shows its dashboard: KES figures, health, milestones with icons, trial balance",
    async run({ page }) {
      await waitText(page.locator("#healthPct"), "20%");
      await waitText(page.locator("#statusLabel"), "Zero-Balance Ledger Ready");
      await waitText(page.locator('[data-kpi="revenue"] .label'), "Merchandise & Service Sales");
      await waitText(kpi(page, "revenue"), "KES 0.00");
      await waitText(kpi(page, "receivables"), "KES 0.00");
      await waitText(page.locator("#trialBalance"), "Debits = Credits");
      const ms = page.locator(".milestone");
      check(await ms.count() === 5, "five milestones");
      await waitText(page.locator('.milestone[data-code="de_shield"]'), "Achieved");
      await waitText(page.locator('.milestone[data-code="overpay_shield"]'), "Achieved");
      await waitText(page.locator('.milestone[data-code="vat_active"]'), "Not yet");
      await waitText(page.locator("#accounts"), "Owner Capital");

      // The icon font is served by the engine and draws each milestone's icon.
      const icons = await page.evaluate(async () => {
        await document.fonts.ready;
        const loaded = Array.from(document.fonts).some((f) => f.family.includes("Orvanta Icons") && f.status === "loaded");
        const draw = (ch, font) => {
          const c = document.createElement("canvas"); c.width = 64; c.height = 64;
          const g = c.getContext("2d"); g.font = font; g.textBaseline = "top"; g.fillText(ch, 4, 4);
          return Array.from(g.getImageData(0, 0, 64, 64).data).join(",");
        };
        return Array.from(document.querySelectorAll(".milestone .fa")).map((el) => {
          const ch = el.textContent;
          const withFont = draw(ch, '900 48px "Orvanta Icons"');
          return { name: el.dataset.icon, loaded, inked: /[1-9]/.test(withFont), differs: withFont !== draw(ch, "48px serif") };
        });
      });
      check(icons.map((i) => i.name).join(" ") === "fa-scale-balanced fa-file-lines fa-shield-halved fa-bolt fa-sack-dollar", "milestone icons named by the snapshot: " + JSON.stringify(icons));
      for (const i of icons) check(i.loaded && i.inked && i.differs, "icon " + i.name + " drawn by the icon font");
    }
  },

  {
    name: "create a tax invoice on credit, see it in the viewer (A4 and 80 mm) and in the list",
    async run({ page, screenshots }) {
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      // VAT mode proposed from the settings; no payment reference on credit.
      check(await f.getByLabel("VAT treatment").inputValue() === "VAT_16_EXCL", "VAT mode defaults to the settings' one");
      check(await f.getByLabel("Settlement").inputValue() === "CREDIT_INVOICE", "credit is the default settlement");
      check(!(await f.locator("input[name=paymentRef]").isVisible()), "no reference field on credit");

      // The engine's own validation message appears next to the form.
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitText(f.locator(".msg.error"), "Customer or Client name is required.");

      await f.getByLabel("Customer / Trade Buyer name").fill("Acme Traders Ltd");
      await f.getByLabel("Customer KRA PIN").fill("P051234567X");
      await f.getByLabel("Goods or services supplied").fill("Supply of 10 office chairs");
      await f.getByLabel("Amount (KES)").fill("1000");
      await waitText(f.locator(".estimate"), /Invoice total\s*KES 1,160\.00/);

      await f.getByLabel("Settlement").selectOption("MPESA");
      await waitText(f.locator("label[for]", { hasText: "M-Pesa receipt code" }), "M-Pesa receipt code");
      check(await f.locator("input[name=paymentRef]").isVisible(), "reference asked for M-Pesa");
      await f.getByLabel("Settlement").selectOption("CREDIT_INVOICE");

      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const msg = await waitText(f.locator(".msg.ok"), /Tax invoice INV-\d{4}-0001 posted/);
      const invoiceNo = msg.match(/INV-\d{4}-\d+/)[0];

      await waitText(page.locator("#viewerTitle"), "Tax invoice " + invoiceNo);
      const doc = page.frameLocator("#viewerBody iframe").locator("body");
      await waitText(doc, invoiceNo);
      await waitText(doc, "Acme Traders Ltd");
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(screenshots, "invoice-viewer.png") });
      await page.getByRole("button", { name: "80 mm slip" }).click();
      await waitText(page.locator("pre.slip"), invoiceNo);
      await waitText(page.locator("#viewerPrint"), "Print slip (80 mm)");
      await closeViewer(page);

      const row = invoiceRow(page, invoiceNo);
      await waitText(row, "Acme Traders Ltd");
      await waitText(row, "KES 1,160.00");
      await waitText(row, "UNPAID");

      const search = page.getByPlaceholder("Search invoices");
      await search.fill("no such customer");
      await waitText(page.locator("main"), "No invoice matches your search.");
      await search.fill("acme");
      await waitText(row, "UNPAID");

      await row.getByRole("button", { name: "View" }).click();
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), invoiceNo);
      await closeViewer(page);
    }
  },

  {
    name: "receive a partial payment with WHT; an overpayment is refused with the engine's message",
    async run({ page }) {
      const invoiceNo = await createInvoice(page, { customer: "Baraka Hardware", summary: "Cement, 20 bags", amount: 1000 });
      await invoiceRow(page, invoiceNo).getByRole("link", { name: "Receive" }).click();
      await waitText(page.locator("main h1"), "Receipts");
      const f = form(page, "New receipt");
      await waitText(f.locator(".balance-box"), "Open balance on " + invoiceNo + ": KES 1,160.00");

      await f.getByLabel("Amount received (KES)").fill("500");
      // 2 % of the taxable share: 500 x 1,000 / 1,160 = 431.03, so 8.62 withheld.
      await f.getByLabel("Withholding tax (%)").fill("2");
      await waitText(f.locator(".estimate"), /WHT withheld\s*KES 8\.62/);
      await waitText(f.locator(".estimate"), /KES 491\.38/);
      // The certificate's amount replaces the percentage while it is there.
      await f.getByLabel("WHT on certificate (KES)").fill("9");
      await waitText(f.locator(".estimate"), /WHT withheld\s*KES 9\.00/);
      await f.getByLabel("WHT on certificate (KES)").fill("");
      await waitText(f.locator(".estimate"), /WHT withheld\s*KES 8\.62/);
      await f.getByLabel("M-Pesa code").fill("qk7x1abc");
      await f.getByRole("button", { name: "Record receipt" }).click();
      const msg = await waitText(f.locator(".msg.ok"), /Receipt RCT-\d{4}-\d+ recorded against /);
      const receiptNo = msg.match(/RCT-\d{4}-\d+/)[0];
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), receiptNo);
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), /Net Received KES[\s\S]*KES 491\.38/i);
      await closeViewer(page);

      await waitText(f.locator(".balance-box"), "KES 660.00");
      const row = page.locator("table.list tr", { has: page.getByText(receiptNo, { exact: true }) });
      await waitText(row, "KES 500.00");
      await waitText(row, "QK7X1ABC");

      await f.getByLabel("Amount received (KES)").fill("700");
      await waitText(f.locator(".hint.warn"), "overpayment shield");
      await f.getByLabel("M-Pesa code").fill("QK7X2ABC");
      await f.getByRole("button", { name: "Record receipt" }).click();
      await waitText(f.locator(".msg.error"),
        "OVERPAYMENT SHIELD: Receipt amount (KES 700.00) exceeds the open balance due on " + invoiceNo + " (KES 660.00).");

      await open(page, "Tax invoices");
      await waitText(invoiceRow(page, invoiceNo), /KES 660\.00[\s\S]*PARTIAL/);
    }
  },

  {
    name: "the dashboard figures change as documents are posted",
    async run({ page, screenshots }) {
      await waitText(kpi(page, "receivables"), "KES 0.00");
      await waitText(page.locator("#healthPct"), "20%");
      const invoiceNo = await createInvoice(page, { customer: "Wanjiru Stores", summary: "Maize flour, 50 bales", amount: 1000 });
      await receivePayment(page, { invoiceNo, amount: 500, wht: 2, ref: "QK9DASH01" });
      await open(page, "Dashboard");
      await waitText(kpi(page, "revenue"), "KES 1,000.00");
      await waitText(kpi(page, "receivables"), "KES 660.00");
      await waitText(kpi(page, "cash"), "KES 491.38");
      await waitText(kpi(page, "vat"), "KES 160.00");
      await waitText(kpi(page, "wht"), "KES 8.62");
      await waitText(page.locator('[data-kpi="receivables"] .sub'), "1 open of 1 invoices");
      await waitText(page.locator("#healthPct"), "80%");
      await waitText(page.locator("#statusLabel"), "Ledger Balanced (0.00)");
      await waitText(page.locator('.milestone[data-code="vat_active"]'), "Achieved");
      await waitText(page.locator("#trialBalance"), /Debit balances\s*KES 1,160\.00/);
      await page.screenshot({ path: path.join(screenshots, "dashboard.png"), fullPage: true });
      await page.setViewportSize({ width: 390, height: 844 });
      await noHorizontalScroll(page);
      await page.screenshot({ path: path.join(screenshots, "dashboard-phone.png"), fullPage: true });
    }
  },

  {
    name: "import an M-Pesa CSV that auto-matches one invoice, then reconcile the open item",
    async run({ page, engine }) {
      const first = await createInvoice(page, { customer: "Juma Kiosk", summary: "Soap, 12 cartons", amount: 1000 });
      const second = await createInvoice(page, { customer: "Mama Mboga Supplies", summary: "Sugar, 5 bags", amount: 500 });
      await open(page, "M-Pesa");

      const download = page.waitForEvent("download");
      await page.getByRole("button", { name: "Download CSV template" }).click();
      await waitText(page.locator("main"), "accounting_mpesa_template.csv");
      check((await download).suggestedFilename() === "accounting_mpesa_template.csv", "template downloaded by the browser");
      check(fs.readFileSync(path.join(engine.appDir, "exports", "accounting_mpesa_template.csv"), "utf8")
        .startsWith("ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES"), "template written by the engine");

      const f = form(page, "Import M-Pesa statement");
      await f.locator("input[type=file]").setInputFiles({ name: "empty.csv", mimeType: "text/csv", buffer: Buffer.from("  \n\n") });
      await f.getByRole("button", { name: "Import statement" }).click();
      await waitText(f.locator(".msg.error"), "Selected CSV file is empty.");
      // A statement in another layout is refused with the header it should have.
      await f.locator("input[type=file]").setInputFiles({ name: "semicolons.csv", mimeType: "text/csv",
        buffer: Buffer.from("ReceiptNo;CompletionTime;MSISDN;SenderName;AccountReference;AmountKES\nQK9;2026-03-01 10:15;0712345678;A;B;500\n") });
      await f.getByRole("button", { name: "Import statement" }).click();
      await waitText(f.locator(".msg.error"), "start with the header ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES");

      const csv = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n" +
        `QK11AAA111,2026-03-01 10:15,0712345678,JUMA K,${first.toLowerCase()},"1,160.00"\n` +
        "QK22BBB222,2026-03-01 11:40,0722000111,MAMA MBOGA,SHOP 7,580.00\n" +
        "QK33CCC333,2026-03-01 12:00,0722000111,MAMA MBOGA,SHOP 7,abc\n";
      await f.locator("input[type=file]").setInputFiles({ name: "statement.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await waitText(f, "statement.csv");
      await f.getByRole("button", { name: "Import statement" }).click();
      await waitText(f.locator(".msg.warn"), "Statement imported: 1 matched to invoices, 1 left open, 0 skipped as already recorded; 1 line skipped because the amount is not a number above 0");
      await waitText(f.locator('[data-count="matched"]'), "1");
      await waitText(f.locator('[data-count="open"]'), "1");

      const item = page.locator('.item[data-ref="QK22BBB222"]');
      await waitText(item, "MAMA MBOGA");
      await waitText(item, "KES 580.00");
      check(await page.locator('.item[data-ref="QK11AAA111"]').count() === 0, "the matched line is not left open");
      await item.getByLabel("Reconcile QK22BBB222 to").selectOption("INVOICE");
      await item.getByLabel("Invoice for QK22BBB222").selectOption({ label: second + " — Mama Mboga Supplies — open KES 580.00" });
      await item.getByRole("button", { name: "Reconcile" }).click();
      await waitText(page.locator("main"), new RegExp("Reconciled: QK22BBB222 -> " + second));
      await waitText(page.locator("main"), "Nothing to reconcile");

      await open(page, "Tax invoices");
      await waitText(invoiceRow(page, first), "PAID");
      await waitText(invoiceRow(page, second), "PAID");

      await open(page, "M-Pesa");
      await form(page, "Import M-Pesa statement").locator("input[type=file]").setInputFiles({ name: "statement.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await form(page, "Import M-Pesa statement").getByRole("button", { name: "Import statement" }).click();
      await waitText(page.locator("main .msg.warn"), "0 matched to invoices, 0 left open, 2 skipped as already recorded; 1 line skipped");
    }
  },

  {
    name: "preview the trial balance and the other statements, and export the set",
    async run({ page, engine }) {
      await createInvoice(page, { customer: "Kisumu Agro Dealers", summary: "Fertiliser", amount: 2500 });
      await open(page, "Reports");
      check(await page.getByRole("button", { name: "Trial balance" }).getAttribute("aria-pressed") === "true", "trial balance first");
      const doc = page.frameLocator("main iframe").locator("body");
      await waitText(doc, "BALANCED TRIAL BALANCE");
      await waitText(doc, "Accounts Receivable");
      await page.getByRole("button", { name: "Income statement (P&L)" }).click();
      await waitText(page.frameLocator("main iframe").locator("body"), "INCOME STATEMENT");
      await page.getByRole("button", { name: "KRA VAT return" }).click();
      await waitText(page.frameLocator("main iframe").locator("body"), "KRA VAT RETURN");
      // This month by default (the invoice is in it); a period of its own on request.
      await waitText(page.frameLocator("main iframe").locator("body"), "CURRENT MONTH");
      await waitText(page.frameLocator("main iframe").locator("body"), "Kisumu Agro Dealers");
      const period = page.getByRole("form", { name: "VAT return period" });
      await period.getByLabel("Period from").fill("01/01/2020");
      await period.getByLabel("Period to").fill("31/01/2020");
      await period.getByRole("button", { name: "Show this period" }).click();
      await waitText(page.frameLocator("main iframe").locator("body"), "2020-01-01 TO 2020-01-31");
      await waitText(page.frameLocator("main iframe").locator("body"), "No standard-rated sales in this period.");
      // The income statement takes the same period; the balance sheet a date of its own.
      await page.getByRole("button", { name: "Income statement (P&L)" }).click();
      await waitText(page.frameLocator("main iframe").locator("body"), "INCOME STATEMENT (PROFIT & LOSS STATEMENT) — 2020-01-01 TO 2020-01-31");
      await page.getByRole("button", { name: "Balance sheet" }).click();
      const asAt = page.getByRole("form", { name: "Balance sheet date" });
      await asAt.getByLabel("As at").fill("31/01/2020");
      await asAt.getByRole("button", { name: "Show as at this date" }).click();
      await waitText(page.frameLocator("main iframe").locator("body"), "AS AT 2020-01-31");

      await page.getByRole("button", { name: "Export all statements" }).click();
      const shown = await waitText(page.locator("#exportDir"), "exports");
      const dir = path.join(engine.appDir, "exports");
      check(path.resolve(shown.trim()) === path.resolve(dir), "the export folder shown is where the files went: " + shown);
      // The set covers the period and the date on the screen, and says so in its names.
      for (const name of ["1_balanced_trial_balance_2020-01-01_to_2020-01-31.html", "4_balance_sheet_position_as_at_2020-01-31.html",
        "5_aged_receivables_cashflow.html", "general_ledger_audit.csv"]) {
        await waitText(page.locator("main"), name);
        check(fs.existsSync(path.join(dir, name)), name + " written");
      }
    }
  },

  {
    name: "change the settings (server validation shown), apply a preset, pick a logo and a brand colour",
    async run({ page }) {
      await open(page, "Settings");
      const f = form(page, "Company settings");
      const name = f.getByLabel("Company or organisation name");
      await waitText(page.locator('[data-preset="sme_trading"]'), "Current");

      await name.fill("   ");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".msg.error"), "Company or Organization name cannot be empty.");

      await name.fill("Kilimo Fresh Produce Ltd");
      await f.getByLabel("Standard VAT rate (%)").fill("60");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".msg.error"), "Standard VAT rate percentage must be between 0% and 50%.");
      check(!(await page.locator("#companyName").innerText()).includes("Kilimo"), "refused settings not applied");

      await f.getByLabel("Standard VAT rate (%)").fill("16");
      await f.locator("#logoFile").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: TINY_PNG });
      await f.locator(".logo-prev img").waitFor();
      await f.getByLabel("Brand colour", { exact: true }).fill("#7c3aed");
      await f.getByRole("button", { name: "Save settings" }).click();
      await waitText(f.locator(".msg.ok"), "Settings saved.");
      await waitText(page.locator("#companyName"), "Kilimo Fresh Produce Ltd");
      check((await page.locator("#brandLogo").getAttribute("src") || "").startsWith("data:image/png;base64,"), "logo shown in the header");
      const accent = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim());
      check(await accent() === "#7c3aed", "brand colour applied to the UI accents");

      const ngo = page.locator('[data-preset="ngo_foundation"]');
      await ngo.getByRole("button", { name: "Apply preset" }).click();
      await ngo.getByRole("button", { name: /Yes, apply/ }).click();
      await waitText(page.locator(".card .msg.ok").first(), "applied");
      await waitText(page.locator('[data-preset="ngo_foundation"]'), "Current");
      check(await f.getByLabel("What you call your customers").inputValue() === "Donor / Funding Partner", "client label from the preset");
      check(await name.inputValue() === "Kilimo Fresh Produce Ltd", "preset keeps the name");
      check(await accent() === "#0369a1", "preset colour applied to the UI accents");

      // The labels are used where the UI names customers and revenue.
      await open(page, "Tax invoices");
      await form(page, "New tax invoice").getByLabel("Donor / Funding Partner name").waitFor();
      check(await form(page, "New tax invoice").getByLabel("VAT treatment").inputValue() === "EXEMPT", "VAT default from the preset");
      await open(page, "Dashboard");
      await waitText(page.locator('[data-kpi="revenue"] .label'), "Grant Income & Program Funding");
    }
  },

  {
    name: "quotation and its conversion, credit note, expense voucher and manual journal",
    async run({ page }) {
      await open(page, "Quotations");
      const q = form(page, "New quotation");
      await q.getByLabel("Customer / Trade Buyer name").fill("Nakuru Dairy Co-op");
      await q.getByLabel("Scope or line items").fill("Milk cooler servicing");
      await q.getByLabel("Subtotal before VAT (KES)").fill("2000");
      await waitText(q.locator(".estimate"), /Quotation total\s*KES 2,320\.00/);
      await q.getByRole("button", { name: "Save quotation" }).click();
      const quoteNo = (await waitText(q.locator(".msg.ok"), /Quotation QTN-\d{4}-\d+ saved: total KES 2,320\.00/)).match(/QTN-\d{4}-\d+/)[0];
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), quoteNo);
      await closeViewer(page);

      const qrow = page.locator("table.list tr", { has: page.getByText(quoteNo, { exact: true }) });
      await qrow.getByRole("button", { name: "Convert" }).click();
      const c = form(page, "Convert quotation");
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      const conv = await waitText(c.locator(".msg.ok"), /Converted into tax invoice INV-\d{4}-\d+ \(KES 2,320\.00\)/);
      const invoiceNo = conv.match(/INV-\d{4}-\d+/)[0];
      await closeViewer(page);
      await waitText(qrow, "Invoiced");
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      await waitText(c.locator(".msg.error"), "Choose the open quotation to convert.");

      await open(page, "Tax invoices");
      await invoiceRow(page, invoiceNo).getByRole("link", { name: "Credit" }).click();
      const cn = form(page, "New credit note");
      await waitText(cn.locator(".balance-box"), "KES 2,320.00");
      await cn.getByLabel("Credit total incl. VAT (KES)").fill("580");
      await cn.getByRole("button", { name: "Issue credit note" }).click();
      await waitText(cn.locator(".msg.error"), "Please specify the Credit Note reason");
      await cn.getByLabel("Reason").fill("Returned goods: one cooler part");
      await waitText(cn.locator(".estimate"), /VAT reversed\s*KES 80\.00/);
      await cn.getByRole("button", { name: "Issue credit note" }).click();
      await waitText(cn.locator(".msg.ok"), /Credit note CN-\d{4}-\d+ issued for KES 580\.00/);
      await closeViewer(page);
      await open(page, "Tax invoices");
      await waitText(invoiceRow(page, invoiceNo), /KES 1,740\.00[\s\S]*PARTIAL/);

      await open(page, "Expense vouchers");
      const e = form(page, "New expense voucher");
      await e.getByLabel("Supplier or payee").fill("Rift Valley Packaging");
      await e.getByLabel("Expense category").fill("Raw materials");
      await waitText(e, "Booked to 5010");
      await e.getByLabel("Particulars").fill("Cartons and labels");
      await e.getByLabel("Amount (KES)").fill("1160");
      await e.getByLabel("Input VAT").selectOption("VAT_16_INCL");
      await waitText(e.locator(".estimate"), /Claimable input VAT\s*KES 160\.00/);
      await e.getByRole("button", { name: "Post payment voucher" }).click();
      await waitText(e.locator(".msg.error"), "M-Pesa transaction reference is required for M-Pesa payment vouchers.");
      await e.getByLabel("M-Pesa transaction code").fill("QKPV000111");
      await e.getByRole("button", { name: "Post payment voucher" }).click();
      const pv = (await waitText(e.locator(".msg.ok"), /Payment voucher PV-\d{4}-\d+ posted/)).match(/PV-\d{4}-\d+/)[0];
      await page.getByRole("button", { name: "80 mm slip" }).click();
      await waitText(page.locator("pre.slip"), pv);
      await closeViewer(page);
      await waitText(page.locator("table.list tr", { has: page.getByText(pv, { exact: true }) }), "Rift Valley Packaging");

      await open(page, "Journals");
      const j = form(page, "New manual journal");
      await j.getByLabel("Debit account").selectOption("1020");
      await j.getByLabel("Credit account").selectOption("1020");
      await j.getByLabel("Amount (KES)").fill("50000");
      await j.getByLabel("Narration (audit explanation)").fill("Capital introduced");
      await j.getByRole("button", { name: "Post journal" }).click();
      await waitText(j.locator(".msg.error"), "DOUBLE-ENTRY SHIELD: Debit account (1020) and Credit account (1020) cannot be identical.");
      await j.getByLabel("Credit account").selectOption("3010");
      await j.getByRole("button", { name: "Post journal" }).click();
      const entryNo = (await waitText(j.locator(".msg.ok"), /Journal JNL-\d{4}-\d+ posted/)).match(/JNL-\d{4}-\d+/)[0];
      await closeViewer(page);
      await waitText(page.locator("table.list tr", { has: page.getByText(entryNo, { exact: true }) }), "MANUAL-JNL");
    }
  },

  {
    name: "a quotation is converted as of the invoice date chosen, today unless another is typed",
    async run({ page, engine }) {
      const dmy = (d) => String(d.getDate()).padStart(2, "0") + "/" + String(d.getMonth() + 1).padStart(2, "0") + "/" + d.getFullYear();
      const iso = (d) => d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
      const { quoteNo } = await engineApi(engine, "POST", "/api/quotation",
        { customerName: "Kisumu Millers", description: "Grain dryer repair", subtotalKES: 5000 });
      const accepted = new Date();
      accepted.setDate(accepted.getDate() - 6);
      const due = new Date(accepted);
      due.setDate(due.getDate() + (await engineApi(engine, "GET", "/api/state")).settings.paymentTermsDays);

      await open(page, "Quotations");
      const qrow = page.locator("table.list tr", { has: page.getByText(quoteNo, { exact: true }) });
      await qrow.getByRole("button", { name: "Convert" }).click();
      const c = form(page, "Convert quotation");
      const date = c.getByLabel("Invoice date");
      check(await date.inputValue() === dmy(new Date()), "the invoice date proposed is today: " + await date.inputValue());
      const invoices = (await engineApi(engine, "GET", "/api/state")).invoices.length;
      await date.fill("31/02/2026");
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      await waitText(c.locator(".ferr"), "Invoice date: Write the date as day/month/year");
      check((await engineApi(engine, "GET", "/api/state")).invoices.length === invoices, "nothing converted with a date that is none");

      await date.fill(dmy(accepted));
      await c.getByRole("button", { name: "Convert to tax invoice" }).click();
      const conv = await waitText(c.locator(".msg.ok"), /Converted into tax invoice INV-\d{4}-\d+/);
      await closeViewer(page);
      const invoiceNo = conv.match(/INV-\d{4}-\d+/)[0];
      const inv = (await engineApi(engine, "GET", "/api/state")).invoices.find((i) => i.invoiceNo === invoiceNo);
      check(inv.invoiceDate === iso(accepted) && inv.dueDate === iso(due),
        "dated as chosen, due after the terms from then: " + inv.invoiceDate + " / " + inv.dueDate);
      check(await date.inputValue() === dmy(new Date()), "the next conversion proposes today again");
    }
  },

  {
    name: "a voucher's expense account is chosen from the chart's expense accounts, the category's suggestion proposed",
    async run({ page, engine, screenshots }) {
      const chart = (await engineApi(engine, "GET", "/api/state")).accounts;
      const expenseCodes = chart.filter((a) => a.category === "EXPENSE").map((a) => a.code);
      await open(page, "Expense vouchers");
      const e = form(page, "New expense voucher");
      const account = e.getByLabel("Expense account");
      const offered = await account.locator("option").evaluateAll((os) => os.map((o) => o.value));
      check(JSON.stringify(offered) === JSON.stringify(expenseCodes) && offered.length >= 2,
        "the expense accounts of the chart, and only those, are offered: " + offered);

      await e.getByLabel("Supplier or payee").fill("Bamburi Stockists");
      await e.getByLabel("Expense category").fill("Stock for resale");
      await waitFor("stock to propose the cost of sales", async () => (await account.inputValue()) === "5010");
      await e.getByLabel("Expense category").fill("Cement for resale");
      await waitFor("other words to propose operating expenses", async () => (await account.inputValue()) === "5020");
      await waitText(e, "Proposed from the category.");
      // The bookkeeper knows better: the cement is stock bought for resale.
      await account.selectOption("5010");
      await waitText(e, "Chosen here; the category suggests 5020.");
      await waitText(e, "Booked to 5010");
      await e.getByLabel("Expense category").fill("Cement bought for resale");
      check(await account.inputValue() === "5010", "a category typed after the choice leaves the choice alone");
      await page.screenshot({ path: path.join(screenshots, "voucher-expense-account.png"), fullPage: true });

      await e.getByLabel("Particulars").fill("Cement 50 kg x 40");
      await e.getByLabel("Amount (KES)").fill("34000");
      await e.getByLabel("Paid by").selectOption("CASH");
      await e.getByRole("button", { name: "Post payment voucher" }).click();
      const pv = (await waitText(e.locator(".msg.ok"), /Payment voucher PV-\d{4}-\d+ posted/)).match(/PV-\d{4}-\d+/)[0];
      await closeViewer(page);
      const posted = (await engineApi(engine, "GET", "/api/state")).expenses.find((v) => v.voucherNo === pv);
      check(posted.expenseAccountCode === "5010", "booked to the account chosen: " + JSON.stringify(posted));
      // A fresh form proposes from the category again.
      await e.getByLabel("Expense category").fill("Purchases");
      await waitFor("the proposal again after posting", async () => (await account.inputValue()) === "5020");
    }
  },

  {
    name: "with more than 60 invoices, the oldest open one is found by number or name, paid, reconciled and offered for credit",
    async run({ page, engine, screenshots }) {
      const post = (customerName, amount) => engineApi(engine, "POST", "/api/invoice", {
        customerName, itemSummary: "Goods on account", taxMode: "VAT_16_EXCL", tenderMode: "CREDIT_INVOICE", amountInputKES: amount });
      const oldest = (await post("Old Town Wholesalers", 1000)).invoiceNo;
      for (let n = 2; n <= 62; n++) await post("Bulk Buyer " + n, 100 + n);
      const snapshot = await engineApi(engine, "GET", "/api/state");
      check(snapshot.invoices.length === 60 && !snapshot.invoices.some((i) => i.invoiceNo === oldest),
        "the snapshot leaves the oldest invoice out, so the pickers must not rely on it");
      await page.reload();   // the book as the bookkeeper finds it when opening the program
      await waitText(page.locator('[data-kpi="receivables"] .sub'), "62 open of 62 invoices");

      await open(page, "Receipts");
      const f = form(page, "New receipt");
      const picker = f.getByLabel(/^Invoice being paid/);
      await waitText(picker.locator("option").first(), "Choose an open invoice…");
      check(await picker.locator("option").count() === 63, "all 62 open invoices offered");
      const filter = f.getByLabel("Find an open invoice");
      await filter.fill("old town");
      await waitText(picker.locator("option").first(), "1 of 62 open invoices match — choose one…");
      check(await picker.locator("option").count() === 2, "the filter leaves the one matching invoice");
      await filter.fill("no such buyer");
      await waitText(picker.locator("option").first(), "No open invoice matches “no such buyer”");
      await filter.fill(oldest.toLowerCase());
      await picker.selectOption({ label: oldest + " — Old Town Wholesalers — open KES 1,160.00" });
      await waitText(f.locator(".balance-box"), "Open balance on " + oldest + ": KES 1,160.00");
      await page.screenshot({ path: path.join(screenshots, "receipt-old-invoice.png") });

      await f.getByLabel("Amount received (KES)").fill("400");
      await f.getByLabel("M-Pesa code").fill("QK0LD00001");
      await f.getByRole("button", { name: "Record receipt" }).click();
      const receiptNo = (await waitText(f.locator(".msg.ok"), new RegExp("Receipt (RCT-\\d{4}-\\d+) recorded against " + oldest + "\\.")))
        .match(/RCT-\d{4}-\d+/)[0];
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), receiptNo);
      await closeViewer(page);
      await waitText(f.locator(".balance-box"), "Open balance on " + oldest + ": KES 760.00");
      await waitText(picker.locator("option:checked"), oldest + " — Old Town Wholesalers — open KES 760.00");
      await waitText(page.locator("table.list tr", { has: page.getByText(receiptNo, { exact: true }) }), /KES 400\.00[\s\S]*KES 760\.00/);

      // The M-Pesa items reach the old invoice too.
      await open(page, "M-Pesa");
      const csv = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\n" +
        "QK0LD00002,2026-03-02 09:00,0733000222,OLD TOWN,SHOP 9,60.00\n";
      const m = form(page, "Import M-Pesa statement");
      await m.locator("input[type=file]").setInputFiles({ name: "statement.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await m.getByRole("button", { name: "Import statement" }).click();
      await waitText(m.locator(".msg.ok"), "0 matched to invoices, 1 left open");
      const item = page.locator('.item[data-ref="QK0LD00002"]');
      await item.getByLabel("Filter open invoices for QK0LD00002").fill("wholesalers");
      await item.getByLabel("Invoice for QK0LD00002").selectOption({ label: oldest + " — Old Town Wholesalers — open KES 760.00" });
      await item.getByRole("button", { name: "Reconcile" }).click();
      await waitText(page.locator("main"), "Reconciled: QK0LD00002 -> " + oldest);

      // And the credit-note picker shows it with the balance left after both payments.
      await open(page, "Credit notes");
      const cn = form(page, "New credit note");
      await cn.getByLabel("Find an open invoice").fill(oldest);
      await cn.getByLabel(/^Invoice to credit/).selectOption({ label: oldest + " — Old Town Wholesalers — open KES 700.00" });
      await waitText(cn.locator(".balance-box"), "Open balance on " + oldest + ": KES 700.00");
    }
  },

  {
    name: "navigation: the screens in their groups, each within reach at 1366x768 and on a phone",
    async run({ page, engine, screenshots }) {
      const GROUPS = ["Sales", "Purchases", "Money", "Reports and tax", "Team and settings"];
      for (const size of [{ width: 1366, height: 768 }, { width: 390, height: 844 }]) {
        await page.setViewportSize(size);
        await page.goto(engine.url + "#dashboard");
        await waitText(page.locator("main h1"), "Dashboard");
        if (size.width < 900) await page.locator("#menuBtn").click();
        const heads = (await page.locator("nav#nav .nav-head").allTextContents()).map((t) => t.trim());
        check(JSON.stringify(heads) === JSON.stringify(GROUPS), "the groups in order: " + JSON.stringify(heads));
        const group = (name) => page.locator("nav#nav").getByRole("group", { name });
        const inGroup = async (name) => (await group(name).locator("a").allInnerTexts()).map((t) => t.replace(/^[^A-Za-z]+/, "").replace(/[\s\d]+$/, ""));
        check((await inGroup("Sales")).includes("Tax invoices"), "invoices are sales");
        check(JSON.stringify(await inGroup("Purchases")) === JSON.stringify(["Expense vouchers"]), "vouchers are purchases");
        check((await inGroup("Money")).includes("M-Pesa") && (await inGroup("Money")).includes("Receipts"), "receipts and M-Pesa are money");
        check((await inGroup("Team and settings")).includes("Staff & roles"), "staff is the team's");
        // The last screen of the last group can be reached and opened.
        const last = group("Team and settings").getByRole("link", { name: "Support" });
        await last.scrollIntoViewIfNeeded();
        const box = await last.boundingBox();
        check(box && box.y >= 0 && box.y + box.height <= size.height, "the last screen scrolled into view: " + JSON.stringify(box));
        await page.screenshot({ path: path.join(screenshots, "navigation-" + size.width + ".png") });
        await last.click();
        await waitText(page.locator("main h1"), "Support");
      }
    }
  },

  {
    name: "works in a phone-sized window: menu, invoice form and viewer fit the screen",
    async run({ page, screenshots }) {
      await page.setViewportSize({ width: 390, height: 844 });
      await waitText(page.locator("#healthPct"), "20%");
      check(!(await page.locator("nav#nav").isVisible()), "the menu is folded away on a phone");
      await noHorizontalScroll(page);
      await open(page, "Tax invoices");
      check(!(await page.locator("nav#nav").isVisible()), "the menu closes after choosing");
      await noHorizontalScroll(page);
      const f = form(page, "New tax invoice");
      // Markup typed by a user comes back from the engine as plain text on screen.
      await f.getByLabel("Customer / Trade Buyer name").fill("Mombasa <i>Fish</i> Traders");
      await f.getByLabel("Goods or services supplied").fill("Ice and cold-room hire");
      await f.getByLabel("Amount (KES)").fill("3480");
      await f.getByLabel("VAT treatment").selectOption("VAT_16_INCL");
      await f.getByLabel("Settlement").selectOption("CASH");
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      const invoiceNo = (await waitText(f.locator(".msg.ok"), /INV-\d{4}-\d+/)).match(/INV-\d{4}-\d+/)[0];
      await waitText(page.frameLocator("#viewerBody iframe").locator("body"), invoiceNo);
      await waitFor("the A4 page scaled to the phone's width", async () => {
        const box = await page.locator("#viewerBody .doc-frame-wrap").boundingBox();
        return box && box.x >= 0 && box.x + box.width <= 390;
      });
      await page.screenshot({ path: path.join(screenshots, "invoice-viewer-phone.png") });
      await closeViewer(page);
      await waitText(invoiceRow(page, invoiceNo), "PAID");
      await waitText(invoiceRow(page, invoiceNo), "Mombasa <i>Fish</i> Traders");
      check(await page.locator("main table.list i:not(.fa)").count() === 0, "no markup from the engine's data in the page");
      await noHorizontalScroll(page);
    }
  },

  {
    name: "documents a customer receives carry the seller's phone and e-mail and the chosen date style, on the A4 page and the slip",
    async run({ page }) {
      await open(page, "Settings");
      const settingsForm = form(page, "Company settings");
      await settingsForm.getByLabel("Address").fill("");
      await settingsForm.getByLabel("Phone and e-mail").fill("0722 000 111 | pay@mavuno.example");
      await settingsForm.getByLabel("Dates on documents").selectOption("dd/mm/yyyy");
      await settingsForm.getByRole("button", { name: "Save settings" }).click();
      await waitText(settingsForm, "Settings saved.");
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      await f.getByLabel(/ name$/).fill("Acme Traders Ltd");
      await f.getByLabel("Goods or services supplied").fill("Supply of 10 office chairs");
      await f.getByLabel("Amount (KES)").fill("1000");
      const dayFirst = await f.getByLabel("Invoice date").inputValue();  // the form shows dd/mm/yyyy
      check(/^\d{2}\/\d{2}\/\d{4}$/.test(dayFirst), "the form's date: " + dayFirst);
      await f.getByRole("button", { name: "Post tax invoice" }).click();
      await waitText(f.locator(".msg.ok"), /Tax invoice INV-\d{4}-\d+ posted/);
      const doc = page.frameLocator("#viewerBody iframe").locator("body");
      await waitText(doc, "0722 000 111 | pay@mavuno.example");
      check(!(await doc.innerText()).includes("\u2022 \u2022"), "no empty place between the seller's details");
      await waitText(doc, "Date: " + dayFirst);
      await page.getByRole("button", { name: "80 mm slip" }).click();
      await waitText(page.locator("pre.slip"), "0722 000 111 | pay@mavuno.example");
      await waitText(page.locator("pre.slip"), dayFirst);
    }
  }
];
