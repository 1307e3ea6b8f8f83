// Long work shows its progress: the bar of a backup moving through its
// phases, a backup still running shown as such when the Backups screen is
// opened again, and the bar of a 20,000-line statement import counting its
// lines. The engine holds each phase at a third and at two thirds until the
// page has seen it (ORVANTA_TEST_PROGRESS_HOLD), so what the bar shows does
// not depend on the machine's speed. Run by run.js.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");
const { startStandIn } = require("./stand_in.js");

const PASSWORD = "Kima-Ledger-2026";

// Records every text the element with `id` shows from now on (the element
// may be drawn again later: it is looked up at each change of the page).
async function recordTexts(page, id) {
  await page.evaluate((elementId) => {
    window.__seen = window.__seen || {};
    const seen = (window.__seen[elementId] = []);
    const note = () => {
      const el = document.getElementById(elementId);
      const text = el && el.closest("[hidden]") === null ? el.textContent : "";
      if (text && seen[seen.length - 1] !== text) seen.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  }, id);
}
async function textsSeen(page, id) {
  return page.evaluate((elementId) => (window.__seen && window.__seen[elementId]) || [], id);
}
function percentOf(text) {
  const m = /… (\d+) %/.exec(text);
  return m ? Number(m[1]) : -1;
}

// Customers enough that the backup packs a few megabytes of records.
function manyCustomers(appDir) {
  const list = [];
  for (let i = 0; i < 20000; i++) {
    list.push({ id: "cus-" + i, name: "Customer number " + i, phone: "07" + String(10000000 + i), email: "c" + i + "@example.com", notes: "Regular buyer of maize flour, sugar and cooking oil." });
  }
  fs.writeFileSync(path.join(appDir, "data", "tavuni_customers.json"), JSON.stringify(list));
}

async function setPassword(page) {
  await open(page, "Backups");
  await page.locator("#backupSave").waitFor({ state: "visible" });
  await page.fill("#backupPass", PASSWORD);
  await page.fill("#backupPassConfirm", PASSWORD);
}

module.exports = [
  {
    name: "progress: a backup's bar moves through its phases and a running backup is shown when the screen is opened again",
    async before() {
      // The remote cloud keeps each upload waiting until the test lets it go.
      let release = null;
      const waiting = [];
      const service = await startStandIn(async (r) => {
        if (!/\/cloud-backup\/upload$/.test(r.path)) return null;
        await new Promise((resolve) => { waiting.push(resolve); if (release) release(); });
        return { body: { ok: true } };
      });
      const uploadArrived = () => new Promise((resolve) => { if (waiting.length) resolve(); else release = resolve; });
      const letUploadsGo = () => { while (waiting.length) waiting.shift()(); };
      return {
        env: { ORVANTA_HOST_CLOUD_BACKUP: service.url, ORVANTA_TEST_PROGRESS_HOLD: "1" },
        after: async () => { letUploadsGo(); await service.stop(); },
        uploadArrived, letUploadsGo
      };
    },
    async run({ page, engine, screenshots, prepared }) {
      await engineApi(engine, "POST", "/api/tavuni/integrations", { notificationsEnabled: false });
      for (let i = 0; i < 30; i++) {
        await engineApi(engine, "POST", "/api/invoice", { customerName: "Wanjiku Stores " + i, itemSummary: "Maize flour", amountInputKES: 1000 + i });
      }
      manyCustomers(engine.appDir);

      // A backup now: the bar shows each phase part-way, then the outcome.
      await setPassword(page);
      await recordTexts(page, "backupProgressText");
      await page.click("#backupNow");
      await waitText(page.locator("#backupMsg"), "Backup saved safely on this device", 30000);
      const seen = await textsSeen(page, "backupProgressText");
      const sealing = seen.filter((t) => t.startsWith("Sealing… ")).map(percentOf).filter((p) => p > 0 && p < 100);
      check(sealing.length >= 2 && sealing.every((p, i) => i === 0 || p > sealing[i - 1]), "the seal shown moving: " + JSON.stringify(seen));
      check(seen.some((t) => t.startsWith("Copying the book… ") && percentOf(t) > 0 && percentOf(t) < 100), "the book's copy shown part-way: " + JSON.stringify(seen));
      const copying = seen.findIndex((t) => t.startsWith("Copying the book"));
      check(copying >= 0 && copying < seen.findIndex((t) => t.startsWith("Sealing")), "the book is copied before it is sealed: " + JSON.stringify(seen));
      check(await page.locator("#backupProgress").isHidden(), "the bar goes once the backup is saved");

      // A backup that goes on to the remote cloud, left and come back to.
      await page.check("#backupCloud");
      await page.fill("#backupCloudEmail", "kim@example.com");
      await page.click("#backupNow");
      await prepared.uploadArrived();
      await waitText(page.locator("#backupProgressText"), "Sending to the remote cloud…");
      await open(page, "Dashboard");
      await open(page, "Backups");
      await waitText(page.locator("#backupRunMsg"), "A backup is running.");
      await waitText(page.locator("#backupProgressText"), "Sending to the remote cloud…");
      check(await page.locator("#backupNow").isDisabled(), "no second backup while one runs");
      await page.screenshot({ path: path.join(screenshots, "progress-backup-running.png"), fullPage: true });
      prepared.letUploadsGo();
      await waitText(page.locator("#backupMsg"), "Backup saved safely to Device & Remote Cloud", 30000);
      check(await page.locator("#backupProgress").isHidden(), "the bar goes once it has ended");
      check(!(await page.locator("#backupNow").isDisabled()), "a backup can be started again");
      const rows = page.locator("#backupList tbody tr");
      await waitFor("both archives listed", async () => (await rows.count()) === 2);
    }
  },
  {
    name: "progress: a 20,000-line statement import counts its lines as it goes",
    async before() {
      return { env: { ORVANTA_TEST_PROGRESS_HOLD: "1" } };
    },
    async run({ page, screenshots }) {
      const lines = ["ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES"];
      for (let i = 0; i < 20000; i++) lines.push("QL" + String(10000000 + i) + ",2026-03-14 10:00:00,0712345678,WANJIKU KAMAU,SHOP," + (100 + (i % 900)));
      const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "orvanta-statement-")), "statement.csv");
      fs.writeFileSync(file, lines.join("\n") + "\n");
      try {
        await open(page, "M-Pesa");
        await page.setInputFiles("#mpesaFile", file);
        await recordTexts(page, "mpesaProgressText");
        await page.locator("form[aria-label='Import M-Pesa statement'] button[type=submit]").click();
        await waitText(page.locator("main"), "Statement imported: 0 matched to invoices, 20000 left open", 60000);
        const seen = await textsSeen(page, "mpesaProgressText");
        const counted = seen.map((t) => /^Importing line ([\d,]+) of 20,001/.exec(t)).filter(Boolean).map((m) => Number(m[1].replace(/,/g, "")));
        const partWay = counted.filter((n) => n > 0 && n < 20001);
        check(partWay.length >= 2, "the import shown moving: " + JSON.stringify(seen));
        check(counted.every((n, i) => i === 0 || n > counted[i - 1]), "the count only goes up: " + JSON.stringify(counted));
        check(await page.locator("#mpesaProgress").isHidden(), "the bar goes once the import is done");
        await page.screenshot({ path: path.join(screenshots, "progress-import-done.png"), fullPage: true });
      } finally {
        fs.rmSync(path.dirname(file), { recursive: true, force: true });
      }
    }
  }
];
