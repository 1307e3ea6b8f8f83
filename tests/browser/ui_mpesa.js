// The M-Pesa screen with the organisation portal's statement export: the
// customer payments come in, the rest is listed as not imported, and a
// reversal of a payment is called out for the bookkeeper. Run by run.js.
"use strict";

const fs = require("fs");
const path = require("path");
const { check, waitText, engineApi } = require("./helpers.js");

const FIXTURES = path.join(__dirname, "..", "store", "fixtures", "mpesa");

module.exports = [
  {
    name: "mpesa: import the organisation portal's statement and see what was not imported",
    async run({ page, engine }) {
      const invoice = await engineApi(engine, "POST", "/api/invoice",
        { customerName: "Mary Wanjiku", itemSummary: "Seedlings", taxMode: "VAT_16_EXCL", amountInputKES: 1000 });
      const invoiceNo = String(invoice.invoiceNo);
      check(/INV-\d{4}-0001/.test(invoiceNo), "the first invoice of the book: " + invoiceNo);

      await page.goto(engine.url + "#mpesa");
      const form = page.getByRole("form", { name: "Import M-Pesa statement" });
      const name = "ORG_600123_Utility Account_Completed_20261130235959.csv";
      await form.locator("input[type=file]").setInputFiles({ name, mimeType: "text/csv",
        buffer: fs.readFileSync(path.join(FIXTURES, name)) });
      await form.getByRole("button", { name: "Import statement" }).click();
      await waitText(form.locator(".msg.warn"), "Statement imported: 1 matched to invoices, 2 left open, 0 skipped as already recorded; " +
        "7 rows are not a customer payment and were not imported (listed below). 1 reversal undoes a payment already in the books: reverse it by hand.");
      await waitText(form.locator("h3"), "Not imported: 1 withdrawals, 2 charges, 1 settlements, 2 failed or cancelled, 1 reversals");

      const rows = form.getByRole("table", { name: "Rows not imported" }).locator("tbody tr");
      check(await rows.count() === 7, "seven rows listed, found " + await rows.count());
      const reversal = rows.filter({ hasText: "TKR9PQ0012" });
      await waitText(reversal, "Reversal");
      await waitText(reversal, "Undoes payment TKP4LM0008 — reverse its receipt by hand.");
      await waitText(reversal, "1,160.00");
      await waitText(rows.filter({ hasText: "TKQ1AB0011" }), "Settlement");

      // The open items wait below; the auto-matched payment is not among them.
      await waitText(page.locator('.item[data-ref="TKN2CD0005"]'), "JOHNSTONE KAMAU");
      await waitText(page.locator('.item[data-ref="TKP4LM0008"]'), "PETER OTIENO");
      check(await page.locator('.item[data-ref="TKP7XV0007"]').count() === 0, "the matched payment is not left open");
      check(await page.locator('.item[data-ref="TKQ1AB0011"]').count() === 0, "a settlement is never an open item");
    }
  }
];
