// The books on the network, in the browser: a phone on another machine (a
// network namespace the test makes) gets no answer at all until the owner
// shares the books, then only the sign-in screen; the
// sharing switch and its explanation on the Staff & roles screen; the PIN
// pad's lock-out message; and the address Team sync gives a phone. Desktop
// and phone sizes. Run by run.js.
"use strict";

const path = require("path");
const { open, engineApi, check, waitFor, waitText, otherMachine, Skip } = require("./helpers.js");

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1366, height: 900 };

// Staff access on from this computer: the owner (PIN 2468) and a cashier
// (1357), shared on the network or not. Answers the owner's session.
async function enableStaff(engine, share) {
  const view = await engineApi(engine, "POST", "/api/tavuni/rbac/save", {
    enabled: true, shareOnNetwork: share,
    users: [
      { id: "usr-admin", name: "Wanjiku Owner", username: "admin", roleId: "admin", pin: "2468" },
      { id: "usr-cash", name: "Otieno Cashier", username: "otieno", roleId: "cashier", pin: "1357" }
    ]
  });
  return view.token;
}
async function signInShown(page) {
  await page.locator("form[aria-label='Staff sign-in']").waitFor({ state: "visible" });
  check(await page.locator("#appShell").isHidden(), "the books stay hidden behind the sign-in screen");
}
// The names of the screens the navigation offers (without their icons and counts).
async function navLinks(page) {
  return (await page.locator("nav#nav a").allTextContents()).map((t) => t.replace(/^[^A-Za-z]+/, "").replace(/[\s\d]+$/, ""));
}
// Fits within the page's width: nothing cut off on a phone.
async function fits(page, locator, what) {
  const box = await locator.boundingBox();
  const width = page.viewportSize().width;
  check(box && box.x >= 0 && box.x + box.width <= width + 1, what + " fits the " + width + " px screen: " + JSON.stringify(box));
}

module.exports = [
  {
    name: "network: a phone gets no answer until the owner shares the books, then only sign-in",
    async run({ page, engine, screenshots }) {
      const machine = otherMachine();
      if (!machine) throw new Skip(otherMachine.reason);
      try {
        const phone = await machine.openPage(PHONE);
        const there = new URL(engine.url);
        there.hostname = machine.hostAddress;
        // A fresh installation listens on this computer only: the phone
        // cannot even connect.
        const refusedAt = async () => {
          try {
            await phone.goto(there.href);
            return "answered: " + (await phone.locator("body").innerText()).slice(0, 200);
          } catch (e) {
            return String(e.message);
          }
        };
        const before = await refusedAt();
        check(before.includes("ERR_CONNECTION_REFUSED"), "no answer before sharing: " + before);

        // The owner shares the books from this computer's Staff & roles screen.
        await enableStaff(engine, false);
        await page.reload();
        await signInShown(page);
        await page.keyboard.type("2468");
        await page.keyboard.press("Enter");
        await waitText(page.locator("main h1"), "Dashboard");
        await open(page, "Staff & roles");
        await page.locator("#staffShare").check();
        await page.locator("#staffSave").click();
        await waitText(page.locator("main"), "Staff and roles saved.");

        // The phone now gets the sign-in screen and nothing else; signed
        // in as the cashier it sees the counter's screens, not the figures.
        await phone.goto(there.href);
        await signInShown(phone);
        const refused = await phone.evaluate(async () => {
          const r = await fetch("/api/state");
          return { status: r.status, body: await r.text() };
        });
        check(refused.status === 401 && refused.body.includes("rbacRequired"), "the book is refused without a session: " + refused.status);
        await fits(phone, phone.locator("form[aria-label='Staff sign-in']"), "the sign-in screen");
        await phone.screenshot({ path: path.join(screenshots, "network-signin-phone.png") });
        await phone.locator("#signinUser").selectOption({ label: "Otieno Cashier" });
        await phone.keyboard.type("1357");
        await phone.keyboard.press("Enter");
        await waitText(phone.locator("main h1"), "Dashboard");
        check(await phone.locator("#kpis").isHidden(), "no profit or balances for a cashier");
        check(await phone.locator("#ledgerPill").isHidden(), "no balance check for a cashier");
        const links = await navLinks(phone);
        const has = (name) => links.includes(name);
        check(has("Tax invoices") && !has("Reports") && !has("Settings") && !has("Staff & roles"),
          "the cashier's screens only: " + links.join(", "));
        await phone.screenshot({ path: path.join(screenshots, "network-cashier-phone.png") });

        // Sharing stopped: no answer again.
        await open(page, "Staff & roles");
        await page.locator("#staffShare").uncheck();
        await page.locator("#staffSave").click();
        await waitText(page.locator("main"), "Staff and roles saved.");
        const after = await refusedAt();
        check(after.includes("ERR_CONNECTION_REFUSED"), "no answer once sharing stopped: " + after);
      } finally {
        await machine.remove();
      }
    }
  },
  {
    name: "staff: the sharing switch and its explanation, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      await open(page, "Staff & roles");
      const share = page.locator("#staffShare");
      check(await share.isDisabled(), "sharing waits for staff access");
      await waitText(page.locator("#shareExplain"), "Not shared: only this computer opens these books.");
      await waitText(page.locator("#shareNeeds"), "first switch staff access on");

      await page.getByLabel("New PIN for staff member 1").fill("2468");
      await page.locator("#staffEnabled").check();
      check(await share.isEnabled(), "sharing can be ticked once staff access is");
      await share.check();
      await waitText(page.locator("#shareExplain"), "Shared: a phone or computer on the same Wi-Fi opens");
      await page.locator("#staffSave").click();
      await waitText(page.locator("main"), "Staff and roles saved.");
      const saved = await engineApi(engine, "GET", "/api/tavuni/rbac/config");
      check(saved.shareOnNetwork === true, "the engine shares the books");
      await page.screenshot({ path: path.join(screenshots, "staff-sharing-desktop.png"), fullPage: true });

      // At a phone's size the explanation is whole and the switch works.
      await page.setViewportSize(PHONE);
      await page.reload();
      await open(page, "Staff & roles");
      await waitText(page.locator("#shareExplain"), "sees nothing of the books until someone signs in there with a staff PIN");
      await fits(page, page.locator("#shareCard"), "the sharing card");
      await page.screenshot({ path: path.join(screenshots, "staff-sharing-phone.png"), fullPage: true });
      await share.uncheck();
      await waitText(page.locator("#shareExplain"), "Not shared");
      await page.locator("#staffSave").click();
      await waitText(page.locator("main"), "Staff and roles saved.");
      check((await engineApi(engine, "GET", "/api/tavuni/rbac/config")).shareOnNetwork === false, "sharing stopped");

      // Switching staff access off asks for the owner's PIN again.
      await page.locator("#staffEnabled").uncheck();
      check(await share.isDisabled(), "no sharing without staff access");
      await page.locator("#ownerPin").fill("2468");
      await page.locator("#staffSave").click();
      await waitText(page.locator("main"), "Staff and roles saved.");
      check((await engineApi(engine, "GET", "/api/tavuni/rbac/config")).enabled === false, "staff access off");
    }
  },
  {
    name: "staff: a refusal of a request sent before signing in does not sign the tab out again",
    async run({ page, engine }) {
      // The dashboard asks for the backup status (signed-in staff only) while
      // staff access is still off; the answer comes after this tab has signed
      // in. It concerns no session, so the tab keeps its own.
      let release;
      const held = new Promise((r) => { release = r; });
      let seen;
      const sent = new Promise((r) => { seen = r; });
      await page.route("**/api/tavuni/backup/status", async (route) => { seen(); await held; await route.continue(); });
      await page.evaluate(() => import("/js/api.js").then((m) => {
        window.lateAnswer = m.api("GET", "/api/tavuni/backup/status").then(() => "answered", (e) => "refused " + e.status);
      }));
      await sent;
      const owner = await enableStaff(engine, false);
      await page.evaluate((t) => sessionStorage.setItem("orvanta.staffSession", t), owner);
      release();
      const late = await page.evaluate(() => window.lateAnswer);
      check(late === "refused 401", "the request sent without a session was refused: " + late);
      check(await page.evaluate(() => sessionStorage.getItem("orvanta.staffSession")) === owner, "the tab keeps its session");
      check(await page.locator("form[aria-label='Staff sign-in']").count() === 0, "no sign-in screen");
      await page.unroute("**/api/tavuni/backup/status");
      await page.reload();
      await open(page, "Staff & roles");
    }
  },
  {
    name: "staff: a declined firewall prompt is said with what to do, at desktop and phone sizes",
    async before() {
      return { env: { ORVANTA_TEST_FIREWALL: "refused" } };
    },
    async run({ page, engine, screenshots }) {
      const owner = await enableStaff(engine, false);
      await page.evaluate((t) => sessionStorage.setItem("orvanta.staffSession", t), owner);
      for (const size of [DESKTOP, PHONE]) {
        await page.setViewportSize(size);
        await page.reload();
        await open(page, "Staff & roles");
        const share = page.locator("#staffShare");
        await share.check();
        await page.locator("#staffSave").click();
        const said = page.locator("main .msg.show", { hasText: "Windows' firewall was not changed" });
        await waitText(said, "Allow an app through firewall, and tick Orvanta for Private networks");
        await fits(page, said, "the firewall message");
        check((await engineApi(engine, "GET", "/api/tavuni/rbac/config")).shareOnNetwork === true, "shared all the same");
        await page.screenshot({ path: path.join(screenshots, "staff-firewall-refused-" + size.width + ".png"), fullPage: true });
        await share.uncheck();
        await page.locator("#staffSave").click();
        await waitText(page.locator("main"), "Staff and roles saved.");
      }
    }
  },
  {
    name: "staff: the PIN pad says how long to wait after too many wrong PINs, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      await enableStaff(engine, false);
      await page.reload();
      await signInShown(page);
      const form = page.locator("form[aria-label='Staff sign-in']");
      await form.getByLabel("Staff member").selectOption({ label: "Otieno Cashier" });
      for (let i = 0; i < 5; i++) {
        await page.keyboard.type("9999");
        await page.keyboard.press("Enter");
        await waitText(form.locator(".msg"), "Incorrect PIN. Please try again.");
        await form.locator(".msg").evaluate((el) => { el.textContent = ""; });
      }
      await page.keyboard.type("1357");
      await page.keyboard.press("Enter");
      await waitText(form.locator("#signinLocked"), /Too many wrong PINs\. Try again in (30|29|28) seconds\./);
      check(await form.getByRole("button", { name: "Sign in" }).isDisabled(), "the button waits with the message");
      await page.screenshot({ path: path.join(screenshots, "signin-locked-desktop.png") });

      // On a phone: the same wait, whole on the screen (this computer's
      // address is locked out too, whoever tries).
      await page.setViewportSize(PHONE);
      await page.reload();
      await signInShown(page);
      await form.getByLabel("Staff member").selectOption({ label: "Wanjiku Owner" });
      for (const key of ["2", "4", "6", "8"]) await form.getByRole("button", { name: key, exact: true }).click();
      await form.getByRole("button", { name: "Sign in" }).click();
      await waitText(form.locator("#signinLocked"), /Too many wrong PINs\. Try again in \d+ seconds\./);
      await fits(page, form.locator(".msg"), "the lock-out message");
      await page.screenshot({ path: path.join(screenshots, "signin-locked-phone.png") });
      const audit = (await engineApi(engine, "GET", "/api/tavuni/rbac/config")).auditLog;
      check(audit.some((e) => /^Sign-in locked for 30 seconds/.test(e.event)), "the lock-out is in the audit log");
    }
  },
  {
    name: "team sync: the address a phone opens is this computer's, once the books are shared",
    async run({ page, engine, screenshots }) {
      await open(page, "Team sync");
      await waitText(page.locator("#pairPhone"), "Sharing on the network is off, so a phone cannot open these books.");
      check(await page.locator("#pairPhone a[href='#staff']").isVisible(), "it leads to Staff & roles");
      check(!(await page.locator("#pairPhone").innerText()).includes("127.0.0.1"), "no loopback address offered");

      const owner = await enableStaff(engine, true);
      await page.evaluate((t) => sessionStorage.setItem("orvanta.staffSession", t), owner);
      for (const size of [DESKTOP, PHONE]) {
        await page.setViewportSize(size);
        await page.reload();
        await open(page, "Team sync");
        const info = await page.evaluate(async (t) => (await fetch("/api/tavuni/info", { headers: { "X-Tavuni-Session": t } })).json(), owner);
        const shown = await waitFor("the pairing card", async () => {
          const text = await page.locator("#pairPhone").innerText();
          return text.includes("Pair a phone") && !text.includes("Loading") ? text : null;
        });
        check(!shown.includes("127.0.0.1"), "the phone is never sent to 127.0.0.1: " + shown);
        if (/^http:\/\/127\./.test(info.lanPhoneURL)) {
          check(shown.includes("This computer is not connected to a network right now."), "no network address to give");
        } else {
          check((await page.locator("#pairPhone [data-phone-url]").innerText()) === info.lanPhoneURL, "this computer's network address is shown");
        }
        await fits(page, page.locator("#pairPhone"), "the pairing card");
        await page.screenshot({ path: path.join(screenshots, "sync-pairing-" + size.width + ".png") });
      }

      // Whatever this machine's own addresses are: an engine that found a
      // network address has it shown as the link a phone opens.
      const lan = "http://192.168.1.30:" + new URL(engine.url).port + "/";
      await page.route("**/api/tavuni/info", async (route) => {
        const answer = await route.fetch();
        const info = await answer.json();
        check(info.sharedOnNetwork === true, "the engine says the books are shared");
        await route.fulfill({ response: answer, json: { ...info, lanPhoneURL: lan } });
      });
      for (const size of [DESKTOP, PHONE]) {
        await page.setViewportSize(size);
        await page.reload();
        await open(page, "Team sync");
        const link = page.locator("#pairPhone a[data-phone-url]");
        await waitText(link, lan);
        check((await link.getAttribute("href")) === lan, "the link opens the network address");
        await fits(page, page.locator("#pairPhone"), "the pairing card with its address");
        await page.screenshot({ path: path.join(screenshots, "sync-pairing-address-" + size.width + ".png") });
      }
      await page.unroute("**/api/tavuni/info");
    }
  }
];
