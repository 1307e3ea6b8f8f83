// The Backups screen: the password with its confirmation and strength hint,
// the schedule, a backup made now and listed, and a restore behind a typed
// confirmation after which the dashboard shows the restored books at once;
// passwords saved on another account or computer asked for again.
// Run by run.js.
"use strict";

const fs = require("fs");
const path = require("path");
const { waitFor, waitText, check } = require("./helpers.js");
const { startStandIn } = require("./stand_in.js");

const PASSWORD = "Kima-Ledger-2026";

async function openScreen(page, name) {
  const menu = page.locator("#menuBtn");
  if (await menu.isVisible()) await menu.click();
  await page.locator("nav#nav").getByRole("link", { name }).click();
}
async function openBackups(page) {
  await openScreen(page, "Backups");
  await page.locator("#backupSave").waitFor({ state: "visible" });
}
// A request from the page itself, as the other screens make it.
async function post(page, url, body) {
  return page.evaluate(async ([u, b]) => {
    const res = await fetch(u, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(b) });
    return res.json();
  }, [url, body]);
}
async function invoice(page, customer, amount) {
  const made = await post(page, "/api/invoice", { customerName: customer, itemSummary: "Maize flour", amountInputKES: amount });
  check(made.ok === true, "invoice made: " + JSON.stringify(made));
  return made.invoiceNo;
}

module.exports = [
  {
    name: "backups: password, back up now, and a confirmed restore the dashboard shows at once",
    async run({ page, engine, screenshots }) {
      // Desktop notices stay in the list only.
      await post(page, "/api/tavuni/integrations", { notificationsEnabled: false });
      check((await post(page, "/api/settings", { companyName: "Mavuno Millers Ltd" })).ok === true, "named the firm");
      await invoice(page, "Wanjiku Stores", 58000);

      // Until a password is set the dashboard says nothing is backed up, and leads to the screen.
      await openScreen(page, "Dashboard");
      const noBackups = page.locator("#backupWarning");
      await waitText(noBackups, "Your books are not backed up yet.");
      await noBackups.getByRole("link", { name: "Set up backups" }).click();
      await page.locator("#backupSave").waitFor({ state: "visible" });
      check((await page.locator("#backupPassState").innerText()).includes("Not set"), "no password yet");
      check(await page.isChecked("#backupEnabled"), "automatic backups are proposed with the first password");
      await page.fill("#backupPass", "abc");
      await waitText(page.locator("#backupPassStrength"), "Too short");
      await page.fill("#backupPass", PASSWORD);
      await waitText(page.locator("#backupPassStrength"), "Strong");
      await page.fill("#backupPassConfirm", PASSWORD + "x");
      await page.click("#backupSave");
      await waitText(page.locator("main"), "The two passwords differ");
      check(!fs.existsSync(path.join(engine.appDir, "data", "tavuni_backup_config.json")), "nothing saved while they differ");

      await page.fill("#backupPassConfirm", PASSWORD);
      await page.check("#backupEnabled");
      await page.selectOption("#backupInterval", "weekly");
      await page.fill("#backupKeep", "12");
      await page.click("#backupSave");
      await waitText(page.locator("#backupMsg"), "Backup settings saved.");
      check((await page.locator("#backupPassState").innerText()).includes("Saved: ********"), "the password shows only as set");
      check(await page.inputValue("#backupPass") === "", "the password field starts blank again");
      check(await page.inputValue("#backupInterval") === "weekly", "the interval is kept");
      check((await page.locator("#backupNext").innerText()).includes("Next automatic backup: "), "the next run is shown");
      await openScreen(page, "Dashboard");
      await page.locator("#kpis").waitFor({ state: "visible" });
      check(await page.locator("#backupWarning").innerText() === "", "no warning once a password is set");
      await openBackups(page);
      const html = await page.content();
      check(!html.includes(PASSWORD), "the password is nowhere in the page");
      const stored = fs.readFileSync(path.join(engine.appDir, "data", "tavuni_backup_config.json"), "utf8");
      check(!stored.includes(PASSWORD), "the password does not rest in clear");

      // A backup now, with the saved password.
      await page.click("#backupNow");
      await waitText(page.locator("#backupMsg"), "Backup saved safely on this device");
      const rows = page.locator("#backupList tbody tr");
      await waitFor("one archive listed", async () => (await rows.count()) === 1);
      const row = await rows.first().innerText();
      check(/orvanta_\d{8}_\d{6}\.tvnbkp/.test(row) && /On This Device/.test(row) && /\d+(\.\d)? KB/.test(row),
        "the archive with its place and size: " + row);
      await page.screenshot({ path: path.join(screenshots, "backups-made.png"), fullPage: true });

      // Work after the backup.
      await invoice(page, "Otieno Hardware", 11600);
      await post(page, "/api/settings", { companyName: "Renamed Ltd" });

      await rows.first().getByRole("button", { name: "Restore" }).click();
      const warning = await page.locator("#restoreWarning").innerText();
      check(/replaces everything/.test(warning) && /invoice/.test(warning) && /lost/.test(warning),
        "the warning says what is replaced: " + warning);
      check(await page.locator("#restoreGo").isDisabled(), "no restore before the word is typed");
      await page.fill("#restoreConfirm", "restore");
      check(await page.locator("#restoreGo").isDisabled(), "the word must be typed as shown");
      await page.fill("#restoreConfirm", "RESTORE");
      check(!(await page.locator("#restoreGo").isDisabled()), "the typed word unlocks the restore");
      await page.screenshot({ path: path.join(screenshots, "backups-restore-confirm.png"), fullPage: true });
      await page.click("#restoreGo");
      await waitText(page.locator("#backupMsg"), "restored safely!");
      await waitText(page.locator("#companyName"), "Mavuno Millers Ltd");

      // The dashboard, without a reload, shows the book as it was backed up.
      await openScreen(page, "Dashboard");
      await waitText(page.locator("[data-count=invoices]"), "1");
      const tile = await page.locator("[data-count=invoices]").innerText();
      check(/^\s*1\s/.test(tile), "one invoice, as in the backup: " + tile);
      await page.screenshot({ path: path.join(screenshots, "backups-restored-dashboard.png"), fullPage: true });
    }
  },
  {
    name: "backups: a wrong password refuses the uploaded file and the books stay",
    async run({ page, engine }) {
      await post(page, "/api/tavuni/integrations", { notificationsEnabled: false });
      await invoice(page, "Wanjiku Stores", 58000);
      const made = await post(page, "/api/tavuni/backup/run-now", { passphrase: PASSWORD });
      check(made.ok === true, "backup made: " + JSON.stringify(made));
      await invoice(page, "Otieno Hardware", 11600);

      await openBackups(page);
      await page.setInputFiles("#restoreFile", made.localPath);
      await page.fill("#restorePass", "not-the-password");
      await page.fill("#restoreConfirm", "RESTORE");
      await page.click("#restoreGo");
      await waitText(page.locator("#restorePanel"), "Incorrect backup password or damaged backup file.");
      const state = await page.evaluate(async () => (await fetch("/api/state")).json());
      check(state.kpis.invoiceCount === 2, "both invoices stay: " + state.kpis.invoiceCount);
      const safetyCopies = () => fs.readdirSync(path.join(engine.appDir, "data")).filter((n) => n.startsWith("orvanta_books.sqlite3.pre_restore"));
      check(safetyCopies().length === 0, "nothing was touched: " + safetyCopies());

      await page.fill("#restorePass", PASSWORD);
      await page.click("#restoreGo");
      await waitText(page.locator("#backupMsg"), "restored safely!");
      const after = await page.evaluate(async () => (await fetch("/api/state")).json());
      check(after.kpis.invoiceCount === 1, "the uploaded backup's one invoice: " + after.kpis.invoiceCount);
      check(safetyCopies().length === 1 && /\.pre_restore_\d{8}_\d{6}\.bak$/.test(safetyCopies()[0]), "one dated safety copy: " + safetyCopies());
    }
  },
  {
    name: "backups: the remote cloud keeps a backup that restores and is deleted",
    async before() {
      // The remote cloud: one vault, its backups kept in memory.
      const kept = [];
      const service = await startStandIn((r) => {
        const m = r.path.match(/^\/api\/suite\/orvanta\/cloud-backup\/(upload|status|download|delete)(?:\/(.+))?$/);
        if (!m || !r.json) return null;
        if (m[1] === "upload") {
          kept.push({ id: "bk-" + (kept.length + 1), filename: r.json.filename, device_name: r.json.device_name, size: r.json.backup_base64.length, data: r.json.backup_base64 });
          return { body: { ok: true } };
        }
        if (m[1] === "status") return { body: { ok: true, backups: kept.map(({ data, ...meta }) => meta) } };
        const at = kept.findIndex((b) => b.id === m[2]);
        if (at < 0) return { status: 404, body: { ok: false, error: "No such backup." } };
        if (m[1] === "download") return { body: { ok: true, backup_base64: kept[at].data } };
        kept.splice(at, 1);
        return { body: { ok: true, deleted: true } };
      });
      return { env: { ORVANTA_HOST_CLOUD_BACKUP: service.url }, after: service.stop, service };
    },
    async run({ page, prepared }) {
      await post(page, "/api/tavuni/integrations", { notificationsEnabled: false });
      await invoice(page, "Wanjiku Stores", 58000);
      await openBackups(page);
      await page.fill("#backupPass", PASSWORD);
      await page.fill("#backupPassConfirm", PASSWORD);
      await page.check("#backupCloud");
      await page.fill("#backupCloudEmail", " Kim@Example.com ");
      await page.click("#backupSave");
      await waitText(page.locator("#backupMsg"), "Backup settings saved.");
      await page.click("#backupNow");
      await waitText(page.locator("#backupMsg"), "Backup saved safely to Device & Remote Cloud");
      const upload = prepared.service.requests.find((r) => r.path.endsWith("/upload"));
      check(upload && upload.json.email === "kim@example.com" && !upload.body.includes(PASSWORD), "only the proof travels");

      await invoice(page, "Otieno Hardware", 11600);
      await page.click("#backupCloudShow");
      const cloudRows = page.locator("#backupCloudList tbody tr");
      await waitFor("the cloud backup listed", async () => (await cloudRows.count()) === 1);
      await cloudRows.first().getByRole("button", { name: "Restore" }).click();
      await page.fill("#restoreConfirm", "RESTORE");
      await page.click("#restoreGo");
      await waitText(page.locator("#backupMsg"), "restored safely!");
      const state = await page.evaluate(async () => (await fetch("/api/state")).json());
      check(state.kpis.invoiceCount === 1, "the cloud backup's one invoice: " + state.kpis.invoiceCount);

      await page.click("#backupCloudShow");
      await waitFor("the cloud backup listed again", async () => (await cloudRows.count()) === 1);
      await cloudRows.first().getByRole("button", { name: "Delete" }).click();
      await waitText(page.locator("#backupCloudList"), "No backups in the remote cloud yet.");
    }
    },
  {
    name: "backups: passwords saved on another account or computer are asked for again, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      // Sealed by a key this account cannot open (a reset Windows password,
      // books copied from another PC).
      const sealedElsewhere = "enc:v1:" + "A".repeat(60);
      const data = path.join(engine.appDir, "data");
      const backupConfig = path.join(data, "tavuni_backup_config.json");
      fs.writeFileSync(backupConfig, JSON.stringify({ passphrase: sealedElsewhere, keepCount: 30 }));
      fs.writeFileSync(path.join(data, "tavuni_integrations.json"),
        JSON.stringify({ notificationsEnabled: false, syncPasskey: sealedElsewhere }));
      const AGAIN = "Saved on another account or computer: type it again";

      for (const [size, viewport] of [["desktop", { width: 1366, height: 900 }], ["phone", { width: 390, height: 844 }]]) {
        await page.setViewportSize(viewport);
        await page.reload();
        await openBackups(page);
        await waitText(page.locator("#backupPassState"), AGAIN);
        await page.screenshot({ path: path.join(screenshots, "backups-password-saved-elsewhere-" + size + ".png"), fullPage: true });
        await openScreen(page, "Integrations");
        await waitText(page.locator('[data-secret="syncPasskey"][data-locked="1"]'), AGAIN);
      }

      // Typed again, it is saved and shown as saved; until then it was kept.
      check(JSON.parse(fs.readFileSync(backupConfig, "utf8")).passphrase === sealedElsewhere, "kept as it was");
      await page.setViewportSize({ width: 1366, height: 900 });
      await openBackups(page);
      await page.fill("#backupPass", PASSWORD);
      await page.fill("#backupPassConfirm", PASSWORD);
      await page.click("#backupSave");
      await openBackups(page);
      await waitText(page.locator("#backupPassState"), "Saved: ");
      check(JSON.parse(fs.readFileSync(backupConfig, "utf8")).passphrase !== sealedElsewhere, "replaced by the new one");
    }
  }
];
