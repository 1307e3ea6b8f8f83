// The Audit screen: the book's activity log with who did what to which
// document, searched, and downloaded as CSV with only the matching entries;
// at desktop and phone sizes. Run by run.js.
"use strict";

const fs = require("fs");
const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

async function noHorizontalScroll(page) {
  const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
  check(sw <= cw + 1, `page fits the window width (scrollWidth ${sw} > ${cw})`);
}

module.exports = [
  {
    name: "audit: postings, a credit note and a settings change are listed, searched and downloaded as CSV",
    async run({ page, engine, screenshots }) {
      const invoice = (customerName, amountInputKES) => engineApi(engine, "POST", "/api/invoice",
        { customerName, itemSummary: "Maize flour", taxMode: "VAT_16_EXCL", amountInputKES });
      await invoice("Wanjiku Stores", 1000);
      await invoice("Kamau Logistics", 2500);
      await invoice("=HYPERLINK(\"http://x\",\"Pay\")", 10);
      await engineApi(engine, "POST", "/api/credit-note", { invoiceNo: "INV-2026-0002", reason: "Pallets returned", totalKES: 116 });

      // A change made on a screen is logged as well.
      await open(page, "Settings");
      await page.getByLabel("Company or organisation name").fill("Mavuno Millers Ltd");
      await page.getByRole("button", { name: "Save settings" }).click();
      await waitFor("the settings to be saved", async () =>
        (await engineApi(engine, "GET", "/api/audit-log")).entries.some((e) => e.action === "Company settings changed"));

      await open(page, "Audit log");
      const activity = page.getByRole("region", { name: "Activity" });
      await waitText(activity, "Company settings changed");
      const text = await activity.innerText();
      for (const want of ["INV-2026-0001", "INV-2026-0002", "CN-2026-0001", "Credit note posted", "Kamau Logistics", "this PC"])
        check(text.includes(want), "the log shows " + want + ": " + text);
      check(await page.getByRole("region", { name: "Sign-ins on this computer" }).isVisible(), "the sign-ins stay on the screen");

      // The search asks the engine: only the entries about INV-2026-0002.
      await activity.getByRole("searchbox").fill("inv-2026-0002");
      await waitFor("the search to narrow the log", async () => !(await activity.innerText()).includes("Wanjiku Stores"));
      const rows = await activity.locator("tbody tr").allInnerTexts();
      check(rows.length === 2 && rows.every((r) => r.includes("INV-2026-0002")), "two entries mention INV-2026-0002: " + JSON.stringify(rows));
      await page.screenshot({ path: path.join(screenshots, "audit-search.png"), fullPage: true });

      // The download holds the same matches, and nothing a spreadsheet would run.
      let download = page.waitForEvent("download");
      await activity.getByRole("button", { name: "Download CSV" }).click();
      let file = await download;
      check(file.suggestedFilename() === "activity_log.csv", "offered as activity_log.csv, not " + file.suggestedFilename());
      let csv = fs.readFileSync(await file.path(), "utf8").split("\r\n").filter((l) => l);
      check(csv[0] === "When,Who,What,Document,Detail", "the header: " + csv[0]);
      check(csv.length === 3 && csv[1].includes("\"Credit note posted\",\"CN-2026-0001\",\"on INV-2026-0002, Pallets returned\"")
        && csv[2].includes("\"Invoice posted\",\"INV-2026-0002\",\"Kamau Logistics\""), "the matches, newest first: " + JSON.stringify(csv));
      await waitText(activity, "Audit log downloaded as activity_log.csv.");

      await activity.getByRole("searchbox").fill("HYPERLINK");
      await waitFor("the search to find the odd name", async () => (await activity.locator("tbody tr").count()) === 1);
      download = page.waitForEvent("download");
      await activity.getByRole("button", { name: "Download CSV" }).click();
      file = await download;
      csv = fs.readFileSync(await file.path(), "utf8");
      check(csv.includes("\"'=HYPERLINK('http://x','Pay')\"") && !/(^|,)"?=/m.test(csv), "the formula is kept as text: " + csv);

      await activity.getByRole("searchbox").fill("no such thing");
      await waitText(activity, "Nothing in the log matches");

      await activity.getByRole("searchbox").fill("");
      await waitText(activity, "Wanjiku Stores");
      await page.setViewportSize({ width: 390, height: 844 });
      await waitText(activity, "INV-2026-0001");
      await noHorizontalScroll(page);
      await page.screenshot({ path: path.join(screenshots, "audit-phone.png"), fullPage: true });
    }
  }
];
