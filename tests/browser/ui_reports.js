// The reports screen's export set: what it covers and how its files are named.
"use strict";

const fs = require("fs");
const path = require("path");
const { check, engineApi, open, waitText } = require("./helpers.js");

// A local date as yyyy-mm-dd, and as it is typed (dd/mm/yyyy).
function iso(d) {
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
function typed(isoDate) {
  const [y, m, d] = isoDate.split("-");
  return d + "/" + m + "/" + y;
}

module.exports = [
  {
    name: "export all statements takes the period and the date on the screen, and the file names say which",
    async run({ page, engine }) {
      const now = new Date();
      const from = iso(new Date(now.getFullYear(), now.getMonth() - 1, 1));
      const to = iso(new Date(now.getFullYear(), now.getMonth(), 0));
      await engineApi(engine, "POST", "/api/invoice", { customerName: "Last Month Buyer", itemSummary: "Seed", taxMode: "VAT_16_EXCL", amountInputKES: 1000, invoiceDate: from });
      await engineApi(engine, "POST", "/api/invoice", { customerName: "This Month Buyer", itemSummary: "Fertiliser", taxMode: "VAT_16_EXCL", amountInputKES: 2000 });
      await page.reload();
      await open(page, "Reports");
      const doc = () => page.frameLocator("main iframe").locator("body");
      const exportCard = page.locator("section", { has: page.getByRole("heading", { name: "Export for your accountant" }) });
      await page.getByRole("button", { name: "KRA VAT return" }).click();
      const period = page.getByRole("form", { name: "VAT return period" });

      // Half a period is refused before anything is written.
      await period.getByLabel("Period from").fill(typed(from));
      await page.getByRole("button", { name: "Export all statements" }).click();
      await waitText(exportCard.locator(".msg.error"), "Give the period's first and last date, or neither.");
      check(!fs.existsSync(path.join(engine.appDir, "exports")), "nothing exported for half a period");

      await period.getByLabel("Period to").fill(typed(to));
      await period.getByRole("button", { name: "Show this period" }).click();
      await waitText(doc(), from + " TO " + to);
      await page.getByRole("button", { name: "Balance sheet" }).click();
      const asAt = page.getByRole("form", { name: "Balance sheet date" });
      await asAt.getByLabel("As at").fill(typed(to));
      await asAt.getByRole("button", { name: "Show as at this date" }).click();
      await waitText(doc(), "AS AT " + to);

      await page.getByRole("button", { name: "Export all statements" }).click();
      const dates = "_" + from + "_to_" + to;
      const files = {
        trial: "1_balanced_trial_balance" + dates + ".html",
        pnl: "2_income_statement_pnl" + dates + ".html",
        vat: "3_kra_vat_return_schedule" + dates + ".html",
        position: "4_balance_sheet_position_as_at_" + to + ".html",
        receivables: "5_aged_receivables_cashflow.html"
      };
      const dir = path.join(engine.appDir, "exports");
      for (const name of Object.values(files)) {
        await exportCard.getByRole("link", { name, exact: true }).waitFor();
        check(fs.existsSync(path.join(dir, name)), name + " written");
      }
      const read = (name) => fs.readFileSync(path.join(dir, name), "utf8");
      const vat = read(files.vat);
      check(vat.includes(from + " TO " + to) && !vat.includes("CURRENT MONTH"), "the VAT return is the chosen period's");
      check(vat.includes("Last Month Buyer") && !vat.includes("This Month Buyer"), "the VAT return lists only the period's invoices");
      check(read(files.trial).includes(from + " TO " + to), "the trial balance covers the period");
      check(read(files.pnl).includes(from + " TO " + to), "the income statement covers the period");
      const position = read(files.position);
      check(position.includes("AS AT " + to) && position.includes("(1 Open Invoices)"), "the balance sheet stands as at the date chosen");

      // The zip is named for the same dates and holds the set.
      const zipName = "statements_export" + dates + "_as_at_" + to + ".zip";
      const [zip] = await Promise.all([page.waitForEvent("download"), exportCard.getByRole("link", { name: "Download all as " + zipName }).click()]);
      check(zip.suggestedFilename() === zipName, "zip named " + zip.suggestedFilename());
      const bytes = fs.readFileSync(await zip.path());
      for (const name of Object.values(files)) check(bytes.includes(Buffer.from(name)), name + " in the zip");
    }
  }
];
