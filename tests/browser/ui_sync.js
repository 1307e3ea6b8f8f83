// Team sync and updates in the browser, against a stand-in for the maker's
// service: a push that brings the team's queued invoice into the books, and
// an update check that ends with a verified download and the header badge.
// Run by run.js.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { check, waitText } = require("./helpers.js");
const { startStandIn } = require("./stand_in.js");

module.exports = [
  {
    name: "team sync: a push brings the team's queued invoice into the books",
    async before() {
      let queue = [{ path: "/api/invoice", body: { customerName: "Phone Customer", itemSummary: "Trays of eggs", taxMode: "VAT_16_EXCL", amountInputKES: 500 } }];
      const service = await startStandIn((r) => {
        if (!r.path.endsWith("/cloud-sync/push")) return null;
        if (!r.json || r.json.room_code !== "DUKA7" || r.json.passkey !== "siri1234") return { status: 403, body: { ok: false, error: "Wrong room password." } };
        const handed = r.json.consume_queue ? queue : [];
        if (r.json.consume_queue) queue = [];
        return { body: { ok: true, queued_actions: handed } };
      });
      return { env: { TAVUNI_API_BASE: service.url }, after: service.stop, service };
    },
    async run({ page, engine, prepared }) {
      await page.goto(engine.url + "#sync");
      const form = page.getByRole("form", { name: "Cloud sync" });
      await form.getByLabel("Team sync code").fill("duka7");
      await form.getByLabel("Team sync password").fill("wrong");
      await form.getByRole("button", { name: "Sync now" }).click();
      await waitText(form.locator(".msg.error"), "Wrong room password.");

      await form.getByLabel("Team sync password").fill("siri1234");
      await form.getByRole("button", { name: "Sync now" }).click();
      await waitText(page.getByRole("form", { name: "Cloud sync" }).locator(".msg.ok"), /Cloud Sync completed \(1 mobile action\(s\) merged\)\. Room DUKA7 at \d\d:\d\d:\d\d\./);
      await waitText(page.locator("[data-last-sync]"), /Last push: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d/);
      const pushes = prepared.service.requests.filter((r) => r.path.endsWith("/cloud-sync/push"));
      check(pushes.length === 3, "a refused push, then a push and its second push: " + pushes.length);
      check(pushes[2].json.consume_queue === false && pushes[2].json.state.invoices.length === 1, "the second push carries the new invoice");
      check(!pushes.some((r) => r.headers.origin), "no Origin header towards the service");

      // The password is kept, never shown; the code stays typed.
      await waitText(page.locator("main"), "Pair a phone on this network");
      check(await page.getByLabel("Team sync code").inputValue() === "DUKA7", "the code is kept upper-cased");
      check(await page.getByLabel("Team sync password").inputValue() === "", "the password is not shown again");
      // Not shared on the network: no address, and where to share it.
      await waitText(page.locator("#pairPhone"), "Sharing on the network is off");

      await page.getByLabel(/Push automatically/).check();
      await waitText(page.getByRole("form", { name: "Cloud sync" }).locator(".msg.ok"), "Automatic push switched on.");

      await page.goto(engine.url + "#invoices");
      await waitText(page.locator("main"), "Phone Customer");
    }
  },
  {
    name: "updates: check now ends with a verified download and the header badge",
    async before() {
      const bytes = Buffer.from("the new program");
      const digest = crypto.createHash("sha256").update(bytes).digest("hex").toUpperCase();
      let service = null;
      service = await startStandIn((r) => {
        if (r.path.endsWith("/update-manifest"))
          return { body: { latest_version: "1.3.0", release_notes: "Faster reports.", binary_update_url: service.url + "/downloads/new.bin", binary_sha256: digest } };
        if (r.path === "/downloads/new.bin") return { body: bytes.toString(), type: "application/octet-stream" };
        return null;
      });
      return { env: { TAVUNI_API_BASE: service.url }, after: service.stop, service };
    },
    async run({ page, engine }) {
      // The verified download would be started to replace the program
      // under test when the engine stops: it is removed whatever happens here.
      const download = path.join(engine.appDir, "updates", "orvanta_1.3.0_linux-x64.bin");
      try {
        await page.goto(engine.url + "#updates");
        await waitText(page.locator("[data-version=current]"), "1.2.0");
        await page.getByRole("button", { name: "Check now" }).click();
        await waitText(page.locator("main"), "Checking the Tavuni website for the latest updates in the background.");
        await waitText(page.locator("[data-update-status]"), "Ready: restart to update", 30000);
        await waitText(page.locator("[data-version=latest]"), "1.3.0");
        await waitText(page.locator("main"), "Faster reports.");
        check(await page.getByRole("button", { name: "Restart to update" }).isVisible(), "restart offered");
        await waitText(page.locator("#updateBadge"), "Update ready");
        check(fs.readFileSync(download, "utf8") === "the new program", "the download kept");
      } finally {
        fs.rmSync(download, { force: true });
      }
    }
  }
];
