// The reports screen's export set, and every A4 document and statement on
// paper: what the set covers and how its files are named, and that no
// printed page loses a column off its edge.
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
function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return iso(d);
}

const MM_PX = 96 / 25.4;   // CSS pixels in a millimetre
const A4_MM = { width: 210, height: 297 };

// Lays `html` (a whole document) out as it prints: print media, on a page as
// wide as the printable width its own @page rules give (A4 portrait unless
// they turn it), and lists every table that reaches past that width. Then
// prints it to PDF and checks the paper's orientation is the one measured.
async function checkPrintedWidth(context, what, html, problems) {
  const p = await context.newPage();
  try {
    await p.setContent(html, { waitUntil: "load" });
    await p.emulateMedia({ media: "print" });
    const rules = await p.evaluate(() => {
      const found = { size: "", left: "", right: "" };
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (!(rule instanceof CSSPageRule)) continue;
          // Later rules win, as they do when the page is printed.
          if (rule.style.getPropertyValue("size")) found.size = rule.style.getPropertyValue("size");
          if (rule.style.marginLeft) found.left = rule.style.marginLeft;
          if (rule.style.marginRight) found.right = rule.style.marginRight;
        }
      }
      return found;
    });
    // Without its own A4 page and margins, a document prints on whatever
    // paper the browser defaults to (Letter, in some places).
    const mm = (text) => { const m = /^([\d.]+)mm$/.exec(String(text).trim()); return m ? Number(m[1]) : NaN; };
    if (!/^a4\b/i.test(rules.size) || isNaN(mm(rules.left)) || isNaN(mm(rules.right))) {
      problems.push(what + ": no A4 page of its own (@page size " + JSON.stringify(rules.size) + ", margins " + JSON.stringify([rules.left, rules.right]) + ")");
      return;
    }
    const landscape = /landscape/.test(rules.size);
    const paperMm = landscape ? A4_MM.height : A4_MM.width;
    const width = Math.floor((paperMm - mm(rules.left) - mm(rules.right)) * MM_PX);
    await p.setViewportSize({ width, height: 1000 });
    const found = await p.evaluate(() => {
      const limit = document.documentElement.clientWidth;
      const wide = [];
      const tables = Array.from(document.querySelectorAll("table"));
      tables.forEach((t, i) => {
        const right = Math.ceil(t.getBoundingClientRect().right);
        const heads = Array.from(t.querySelectorAll("th")).map((th) => th.textContent.trim());
        if (right > limit) wide.push("table " + (i + 1) + " (" + heads.join(", ") + ") is " + right + " px wide");
      });
      if (document.documentElement.scrollWidth > limit) {
        // Name the outermost parts that reach past the edge.
        const past = Array.from(document.body.querySelectorAll("*")).filter((el) => Math.ceil(el.getBoundingClientRect().right) > limit &&
          !(el.parentElement && Math.ceil(el.parentElement.getBoundingClientRect().right) > limit));
        wide.push("the page is " + document.documentElement.scrollWidth + " px wide: " +
          past.slice(0, 3).map((el) => el.tagName.toLowerCase() + (el.getAttribute("class") ? "." + el.getAttribute("class").split(" ")[0] : "") +
            " \"" + el.textContent.trim().slice(0, 40) + "\"").join(", "));
      }
      return { limit, tables: tables.length, wide };
    });
    check(found.limit === width, what + ": laid out " + found.limit + " px wide for a printable width of " + width + " px");
    check(found.tables > 0, what + ": has tables to measure");
    if (found.wide.length) problems.push(what + " on " + (landscape ? "landscape" : "portrait") + " A4 (" + width + " px to print on): " + found.wide.join("; "));
    // Printed for real, on the paper its rules ask for.
    const pdf = (await p.pdf({ preferCSSPageSize: true, printBackground: true })).toString("latin1");
    const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf);
    check(box, what + ": the PDF has a page size");
    const [w, h] = [Number(box[1]), Number(box[2])];
    check(landscape ? w > h : w < h, what + ": printed " + (landscape ? "landscape" : "portrait") + ", not " + w + " x " + h + " pt");
    check(Math.abs(Math.max(w, h) - A4_MM.height * 72 / 25.4) < 2, what + ": printed on A4, not " + w + " x " + h + " pt");
  } finally {
    await p.close();
  }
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
  },

  {
    name: "every A4 document and statement keeps all its columns within the printed page",
    async run({ page, engine }) {
      const post = (route, body) => engineApi(engine, "POST", route, body);
      const idOf = async (invoiceNo) => {
        const open = await engineApi(engine, "GET", "/api/open-invoices");
        return open.invoices.find((i) => i.invoiceNo === invoiceNo).id;
      };
      // Large figures and long names, as a busy month gives them; invoices
      // aged into every bucket of the receivables.
      const longName = "Nyeri Highlands Agricultural Marketing Cooperative Society Ltd";
      for (const [days, due, amount] of [[200, 170, 1234567.89], [100, 75, 986420.5], [70, 45, 450000], [30, 10, 86920], [2, -28, 2500000]]) {
        await post("/api/invoice", { customerName: longName, itemSummary: "Maize, beans and fertiliser for the long rains", taxMode: "VAT_16_EXCL", amountInputKES: amount, invoiceDate: daysAgo(days), dueDate: daysAgo(due) });
      }
      const lined = await post("/api/invoice", {
        customerName: longName, customerKraPin: "P051234567X", taxMode: "VAT_16_EXCL",
        lines: [
          { description: "Hybrid maize seed H614, 25 kg bags", quantity: 1250, unit: "bag", unitPriceKES: 4850, vatClass: "VAT_16", discountPct: 2.5 },
          { description: "Transport Nairobi to Nyeri", quantity: 3, unit: "trip", unitPriceKES: 185000, vatClass: "VAT_8" },
          { description: "Agricultural extension advice", quantity: 12, unit: "day", unitPriceKES: 35000, vatClass: "EXEMPT" }
        ]
      });
      const big = await post("/api/invoice", { customerName: longName, itemSummary: "Irrigation pumps", taxMode: "VAT_16_EXCL", amountInputKES: 3450000 });
      const receipt = await post("/api/receipt", { invoiceId: await idOf(big.invoiceNo), paymentMode: "BANK", refCode: "FT26123ABC4567", amountKES: 1500000, withholdingTaxPct: 2 });
      const credit = await post("/api/credit-note", { invoiceId: await idOf(lined.invoiceNo), reason: "Damaged seed bags returned", lines: [{ lineId: lined.lines[0].id, quantity: 40 }] });
      const quote = await post("/api/quotation", {
        customerName: longName, customerPin: "P051234567X",
        lines: [
          { description: "Greenhouse kit 8 x 30 m with drip lines", quantity: 4, unit: "kit", unitPriceKES: 1285000, vatClass: "VAT_16", discountPct: 5 },
          { description: "Installation and training", quantity: 1, unit: "job", unitPriceKES: 240000, vatClass: "VAT_16" }
        ]
      });
      const voucher = await post("/api/expense", { payeeName: "Rift Valley Agro-Chemicals & Farm Machinery Ltd", payeeKraPin: "P000111222Q", itemSummary: "Fungicide and knapsack sprayers", vatMode: "VAT_16_INCL", paymentMode: "BANK", refCode: "FT26999XYZ", amountInputKES: 1987654.32 });
      const journal = await post("/api/journal", { debitAccountCode: "1020", creditAccountCode: "3010", amountKES: 25000000, narration: "Capital introduced by the directors for the long-rains season" });

      const documents = [
        ["tax invoice with lines", lined.invoiceHTML],
        ["tax invoice", big.invoiceHTML],
        ["part receipt with WHT", receipt.receiptHTML],
        ["credit note", credit.creditNoteHTML],
        ["quotation", quote.quotationHTML],
        ["payment voucher", voucher.voucherHTML],
        ["journal voucher", journal.journalHTML]
      ];
      for (const kind of ["trial_balance", "pnl", "vat", "balance_sheet", "receivables"]) {
        const d = await engineApi(engine, "GET", "/api/report-preview?kind=" + kind);
        documents.push([kind + " statement", d.html]);
      }
      check(receipt.receiptHTML.includes("Balance Remaining"), "the receipt leaves a balance");
      // Printed from the program, each on the page the program prints it on.
      const problems = [];
      for (const [what, html] of documents) {
        check(typeof html === "string" && html.length > 0, what + " rendered");
        const printable = await page.evaluate(async (fragment) => (await import("/js/viewer.js")).wrapA4(fragment), html);
        await checkPrintedWidth(page.context(), what, printable, problems);
      }
      // And the exported files, printed from wherever the accountant opens them.
      const exported = await post("/api/export-reports", {});
      for (const name of exported.files.filter((n) => n.endsWith(".html"))) {
        await checkPrintedWidth(page.context(), "exported " + name, fs.readFileSync(path.join(engine.appDir, "exports", name), "utf8"), problems);
      }
      check(problems.length === 0, "what does not fit on its printed page: " + problems.join(" | "));
    }
  }
];
