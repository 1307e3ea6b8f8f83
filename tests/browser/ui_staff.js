// Staff access in the browser: the PIN sign-in screen (pad and keyboard),
// the lock button, the staff editor and the audit log, and a phone on the
// network that sees nothing of the books until it signs in. Run by run.js.
"use strict";

const { open, engineApi, check, waitText } = require("./helpers.js");

const os = require("os");
const path = require("path");

// Staff access on: the owner with PIN 2468 and a cashier with PIN 1357.
function enableStaff(engine) {
  return engineApi(engine, "POST", "/api/tavuni/rbac/save", {
    enabled: true,
    users: [
      { id: "usr-admin", name: "Wanjiku Owner", username: "admin", roleId: "admin", pin: "2468" },
      { id: "usr-cash", name: "Otieno Cashier", username: "otieno", roleId: "cashier", pin: "1357" }
    ]
  });
}
// This machine's address on the network, as a phone would reach it.
function networkAddress() {
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) return a.address;
  return "";
}
async function signInShown(page) {
  await page.locator("form[aria-label='Staff sign-in']").waitFor({ state: "visible" });
  check(await page.locator("#appShell").isHidden(), "the books stay hidden behind the sign-in screen");
}

module.exports = [
  {
    name: "staff: the owner switches staff access on from the staff screen and is signed in",
    async run({ page, screenshots }) {
      await open(page, "Staff & roles");
      await page.getByLabel("New PIN for staff member 1").fill("2468");
      await page.locator("#staffEnabled").check();
      await page.locator("#staffSave").click();
      await waitText(page.locator("main"), "Staff and roles saved.");
      await page.locator("#lockBtn").waitFor({ state: "visible" });
      await page.screenshot({ path: path.join(screenshots, "staff-editor.png"), fullPage: true });
      await open(page, "Audit log");
      await waitText(page.locator("main table.list"), "Updated staff users, roles & screen permissions");
      // Still signed in after a reload of the same tab.
      await page.reload();
      await waitText(page.locator("main h1"), "Audit log");
    }
  },
  {
    name: "staff: PIN sign-in by keyboard and number pad, refusals, and the lock button",
    async run({ page, engine, screenshots }) {
      await enableStaff(engine);
      await page.reload();
      await signInShown(page);
      const form = page.locator("form[aria-label='Staff sign-in']");
      await form.getByLabel("Staff member").selectOption({ label: "Otieno Cashier" });
      await form.getByRole("button", { name: "1" }).click();
      await page.keyboard.type("9");
      await page.keyboard.press("Enter");
      await waitText(form.locator(".msg"), "Incorrect PIN. Please try again.");
      await page.keyboard.press("Escape");                   // clears the PIN
      await page.keyboard.type("13");
      await form.getByRole("button", { name: "5", exact: true }).click();
      await page.keyboard.type("78");
      await page.keyboard.press("Backspace");                // 1357
      check((await form.locator("#pinDots span.on").count()) === 4, "four digits shown as dots");
      await page.screenshot({ path: path.join(screenshots, "staff-signin.png") });
      await form.getByRole("button", { name: "Sign in" }).click();
      await waitText(page.locator("main h1"), "Dashboard");
      check(await page.locator("#signinHost").count() === 0, "the sign-in screen is gone");
      // A cashier may not manage staff.
      await open(page, "Staff & roles");
      await waitText(page.locator("main"), "Your account cannot manage staff.");
      await page.locator("#lockBtn").click();
      await signInShown(page);
      const audit = await engineApi(engine, "GET", "/api/tavuni/rbac/config");
      check(audit.auditLog[0].event === "Signed out / locked workstation", "the lock is audited: " + JSON.stringify(audit.auditLog[0]));
      check(audit.auditLog[2].event === "Failed PIN sign-in attempt blocked", "the wrong PIN is audited");
    }
  },
  {
    name: "staff: a phone on the network sees only the sign-in screen until it signs in",
    async run({ page, engine, screenshots }) {
      const address = networkAddress();
      check(address, "this machine has a network address for the phone to use");
      await enableStaff(engine);
      await page.setViewportSize({ width: 390, height: 844 });
      const phoneUrl = new URL(engine.url);
      phoneUrl.hostname = address;
      await page.goto(phoneUrl.href);
      await signInShown(page);
      // Nothing of the books reaches the phone: the engine refuses it too.
      const answer = await page.evaluate(async () => {
        const r = await fetch("/api/state");
        return { status: r.status, body: await r.text() };
      });
      check(answer.status === 401 && answer.body.includes("rbacRequired"), "the book is refused without a session: " + answer.status);
      check(!(await page.locator("body").innerText()).includes("Trial balance"), "no figures on the sign-in screen");
      const box = await page.locator("form[aria-label='Staff sign-in']").boundingBox();
      check(box && box.width <= 390, "the sign-in screen fits the phone");
      await page.screenshot({ path: path.join(screenshots, "staff-signin-phone.png") });
      await page.keyboard.type("2468");
      await page.keyboard.press("Enter");
      await waitText(page.locator("main h1"), "Dashboard");
      await page.locator("#ledgerPill.ok").waitFor();
    }
  }
];
