// Printers and modems: the scan, the receipt printer chosen from it, the
// test page and the cash drawer, and "Print slip" on a document going
// straight to that printer. The print system is a pair of stand-in commands
// (lpstat, lp) first on the engine's PATH; lp keeps its arguments and a copy
// of each job. Run by run.js.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

// Stand-in print system: two queues, the laser disabled.
function fakePrintSystem() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "orvanta-cups-"));
  const jobs = path.join(dir, "jobs");
  fs.mkdirSync(jobs);
  fs.writeFileSync(path.join(dir, "lpstat"), "#!/bin/sh\ncase \"$1\" in\n" +
    "  -e) printf 'Office_Laser\\nEPSON_TM_T20\\n' ;;\n" +
    "  -d) printf 'system default destination: Office_Laser\\n' ;;\n" +
    "  -p) printf 'printer Office_Laser disabled since Thu -\\n\\tpaper jam\\nprinter EPSON_TM_T20 is idle.  enabled since Thu\\n' ;;\n" +
    "esac\n", { mode: 0o755 });
  // Each job: its arguments (one a line) and the file's bytes, numbered.
  fs.writeFileSync(path.join(dir, "lp"), "#!/bin/sh\nn=$(ls '" + jobs + "' | wc -l)\n" +
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + jobs + "'/$n.args\n" +
    "for a in \"$@\"; do last=\"$a\"; done\ncp \"$last\" '" + jobs + "'/$n.job\n" +
    "printf 'request id is EPSON_TM_T20-1 (1 file(s))\\n'\n", { mode: 0o755 });
  return {
    env: { PATH: dir + ":" + process.env.PATH },
    // The jobs lp was given, oldest first: { args: [...], bytes: Buffer }.
    jobs() {
      return fs.readdirSync(jobs).filter((f) => f.endsWith(".args")).sort((a, b) => parseInt(a) - parseInt(b)).map((f) => ({
        args: fs.readFileSync(path.join(jobs, f), "utf8").split("\n").slice(0, -1),
        bytes: fs.readFileSync(path.join(jobs, f.replace(".args", ".job")))
      }));
    },
    async after() { fs.rmSync(dir, { recursive: true, force: true }); }
  };
}

module.exports = [
  {
    name: "hardware: scan, choose the receipt printer, print a test page and open the drawer",
    before: fakePrintSystem,
    async run({ page, engine, screenshots, prepared: setup }) {
      await open(page, "Printers & modems");
      await waitText(page.locator("main"), "No printers found");
      await page.locator("#hardwareScan").click();
      await waitText(page.locator("main"), "Found 2 printers and");
      const laser = page.locator("tr", { hasText: "Office_Laser" });
      await waitText(laser, "Offline");
      await waitText(laser, "System default");
      const epson = page.locator("tr", { hasText: "EPSON_TM_T20" });
      await waitText(epson, "Ready");
      await epson.getByRole("button", { name: "Use for receipts" }).click();
      await waitText(page.locator("#receiptPrinter"), "EPSON_TM_T20");
      await waitText(page.locator("tr", { hasText: "EPSON_TM_T20" }), "Receipt printer");
      const info = await engineApi(engine, "GET", "/api/tavuni/info");
      check(info.integrations.defaultPrinter === "EPSON_TM_T20", "the choice is saved: " + info.integrations.defaultPrinter);
      check(info.hardware.printers.length === 2, "the info answer carries the scan");
      await page.screenshot({ path: path.join(screenshots, "hardware-scanned.png"), fullPage: true });

      await page.locator("#printTest").click();
      await waitText(page.locator("main"), "Sent print job cleanly to EPSON_TM_T20.");
      await page.locator("#openDrawer").click();
      await waitText(page.locator("main"), "Cash drawer pulse sent.");
      const jobs = setup.jobs();
      check(jobs.length === 2, "two jobs: " + jobs.length);
      check(jobs[0].args.slice(0, 4).join("|") === "-d|EPSON_TM_T20|-t|Orvanta — Hardware Printer Test", "test page arguments: " + jobs[0].args.join("|"));
      check(jobs[0].bytes.toString("utf8").includes("Hardware printer communication verified!\r\n"), "the test page's text");
      check(jobs[1].args.slice(0, 4).join("|") === "-d|EPSON_TM_T20|-o|raw", "drawer arguments: " + jobs[1].args.join("|"));
      check(jobs[1].bytes.equals(Buffer.from([0x1b, 0x70, 0x00, 0x19, 0xfa, 0x00])), "the drawer's six bytes: " + jobs[1].bytes.toString("hex"));
    }
  },
  {
    name: "hardware: Print slip on a posted invoice goes straight to the receipt printer",
    before: fakePrintSystem,
    async run({ page, engine, prepared: setup }) {
      await engineApi(engine, "POST", "/api/tavuni/integrations", { defaultPrinter: "EPSON_TM_T20" });
      const inv = await engineApi(engine, "POST", "/api/invoice", {
        customerName: "Amani Stores", itemSummary: "Maize flour 20 bags", amountInputKES: 11600,
        taxMode: "VAT_16_INCL", tenderMode: "CASH", paymentRef: "" });
      await open(page, "Tax invoices");
      const row = page.locator("tr", { hasText: inv.invoiceNo });
      await row.getByRole("button", { name: "View" }).click();
      await page.locator("#overlay").waitFor({ state: "visible" });
      await page.locator("#viewerSlipPrint").click();
      await waitText(page.locator("#viewerSlipMsg"), "Sent print job cleanly to EPSON_TM_T20.");
      const jobs = await waitFor("the slip job", () => setup.jobs().length === 1 && setup.jobs());
      check(jobs[0].args.slice(0, 3).join("|") === "-d|EPSON_TM_T20|-t", "slip arguments: " + jobs[0].args.join("|"));
      check(jobs[0].args[3].includes(inv.invoiceNo), "the job's title names the invoice: " + jobs[0].args[3]);
      const printed = jobs[0].bytes.toString("utf8");
      const slipLines = inv.thermal80mm.trim().split(/\r?\n/);
      check(printed === slipLines.join("\r\n") + "\r\n", "the slip's lines, ended CR LF:\n" + printed);
    }
  }
];
