// Staff access in the browser: the PIN sign-in screen (pad and keyboard),
// the lock button, the staff editor and the audit log. A phone on the
// network is in ui_network.js. Run by run.js.
"use strict";

const { open, engineApi, check, waitText } = require("./helpers.js");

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
      await waitText(page.getByRole("region", { name: "Sign-ins on this computer" }), "Updated staff users, roles & screen permissions");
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
      // A cashier's role shows neither the staff screen nor the settings;
      // their address opens the dashboard.
      const links = (await page.locator("nav#nav a").allTextContents()).map((t) => t.replace(/^[^A-Za-z]+/, "").replace(/[\s\d]+$/, ""));
      check(links.includes("Tax invoices") && !links.includes("Staff & roles") && !links.includes("Settings"),
        "the counter's screens, no staff or settings screens for a cashier: " + links.join(", "));
      await page.goto(engine.url + "#staff");
      await waitText(page.locator("main h1"), "Dashboard");
      await page.locator("#lockBtn").click();
      await signInShown(page);
      const audit = await engineApi(engine, "GET", "/api/tavuni/rbac/config");
      check(audit.auditLog[0].event === "Signed out / locked workstation", "the lock is audited: " + JSON.stringify(audit.auditLog[0]));
      check(audit.auditLog[2].event === "Failed PIN sign-in attempt blocked", "the wrong PIN is audited");
    }
  }
];
