// Small waiting and checking helpers shared by the browser test files.
"use strict";

// How long a wait lasts before it counts as failed: generous, since a wait
// ends as soon as its event happens and a busy machine running the
// sanitized program beside other tests can take many seconds to answer.
const PATIENCE = 30000;

// Polls `probe` until it answers something truthy; a thrown error counts as
// "not yet" and its first line is reported if the wait runs out.
async function waitFor(what, probe, timeout = PATIENCE) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e.message.split("\n")[0];
    }
    if (Date.now() > deadline) throw new Error("waited in vain for " + what + " (last: " + JSON.stringify(last) + ")");
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Waits until the locator's text contains `expected` (a string or a RegExp).
async function waitText(locator, expected, timeout = PATIENCE) {
  const deadline = Date.now() + timeout;
  let last = "";
  for (;;) {
    try {
      last = await locator.innerText({ timeout: 1000 });
      if (expected instanceof RegExp ? expected.test(last) : last.includes(expected)) return last;
    } catch (e) {
      last = "(" + e.message.split("\n")[0] + ")";
    }
    if (Date.now() > deadline) throw new Error("expected " + expected + " but the screen shows: " + JSON.stringify(last.slice(0, 600)));
    await new Promise((r) => setTimeout(r, 100));
  }
}

function check(cond, what) { if (!cond) throw new Error("check failed: " + what); }

// Opens a section from the navigation (through the menu on a phone) and
// waits for its heading.
async function open(page, section) {
  const menu = page.locator("#menuBtn");
  if (await menu.isVisible()) await menu.click();
  await page.locator("nav#nav").getByRole("link", { name: section, exact: false }).first().click();
  await waitText(page.locator("main h1"), section);
}

// Talks to the engine directly, for seeding books faster than the UI could.
async function engineApi(engine, method, route, body) {
  const res = await fetch(new URL(route, engine.url), {
    method, headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body)
  });
  const data = await res.json();
  if (!res.ok || data.ok === false) throw new Error(method + " " + route + " refused: " + JSON.stringify(data));
  return data;
}

// The browser the tests drive, and its switches (run.js starts it; a test
// may start another one on "another machine").
const CHROMIUM = process.env.ORVANTA_CHROMIUM || "/usr/bin/chromium";
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

// A test that cannot run here says why; run.js counts it as skipped.
class Skip extends Error {}

// "Another machine" on the network: a network namespace of its own joined
// to this one by a veth pair, with a Chromium that runs inside it, made for
// one test and removed after it. Names and addresses are this process's
// own, so that runs side by side never meet. Null (with the reason in
// `otherMachine.reason`) where it cannot be made: it takes root and `ip`.
let machines = 0;
function otherMachine() {
  const { execFileSync } = require("child_process");
  const fs = require("fs");
  const os = require("os");
  const path = require("path");
  const ip = (...args) => execFileSync("ip", args, { stdio: "ignore" });
  if (typeof process.getuid !== "function" || process.getuid() !== 0) {
    otherMachine.reason = "making another machine (a network namespace) takes root";
    return null;
  }
  try { ip("-V"); } catch (e) { otherMachine.reason = "the ip command is missing (iproute2)"; return null; }
  const serial = machines++ % 4;
  const name = "orvb" + process.pid + "n" + serial;
  const hostLink = "ob" + process.pid + "h" + serial;
  const peerLink = "ob" + process.pid + "p" + serial;
  // One /30 of 198.18.0.0/15, the range set aside for testing networks;
  // the upper half, the C++ tests take the lower.
  const block = (1 << 14) | ((process.pid & 0xFFF) << 2) | serial;
  const base = (198 * 2 ** 24) + (18 << 16) + block * 4;
  const dotted = (a) => [Math.floor(a / 2 ** 24) % 256, (a >> 16) & 255, (a >> 8) & 255, a & 255].join(".");
  const machine = { name, hostAddress: dotted(base + 1), peerAddress: dotted(base + 2), folder: fs.mkdtempSync(path.join(os.tmpdir(), "orvanta-machine-")) };
  machine.remove = () => {
    try { ip("link", "del", hostLink); } catch (e) { /* gone with the namespace */ }
    try { ip("netns", "del", name); } catch (e) { /* never made */ }
    fs.rmSync(machine.folder, { recursive: true, force: true });
  };
  try {
    ip("netns", "add", name);
    ip("link", "add", hostLink, "type", "veth", "peer", "name", peerLink);
    ip("link", "set", peerLink, "netns", name);
    ip("addr", "add", machine.hostAddress + "/30", "dev", hostLink);
    ip("link", "set", hostLink, "up");
    ip("netns", "exec", name, "ip", "addr", "add", machine.peerAddress + "/30", "dev", peerLink);
    ip("netns", "exec", name, "ip", "link", "set", peerLink, "up");
    ip("netns", "exec", name, "ip", "link", "set", "lo", "up");
  } catch (e) {
    machine.remove();
    otherMachine.reason = "the network namespace " + name + " could not be made: " + e.message.split("\n")[0];
    return null;
  }
  // Chromium started through a script that runs it inside the namespace.
  machine.browser = path.join(machine.folder, "chromium-there.sh");
  fs.writeFileSync(machine.browser, "#!/bin/sh\nexec ip netns exec " + name + " " + CHROMIUM + " \"$@\"\n", { mode: 0o755 });
  // A headless Chromium on that machine, with a page at the given size.
  machine.openPage = async (viewport) => {
    const { chromium } = require("playwright-core");
    machine.chromium = await chromium.launch({ executablePath: machine.browser, headless: true, args: CHROMIUM_ARGS });
    const page = await machine.chromium.newPage({ viewport });
    page.setDefaultTimeout(PATIENCE);
    return page;
  };
  const remove = machine.remove;
  machine.remove = async () => {
    if (machine.chromium) await machine.chromium.close().catch(() => {});
    remove();
  };
  return machine;
}

module.exports = { PATIENCE, waitFor, waitText, check, open, engineApi, otherMachine, Skip, CHROMIUM, CHROMIUM_ARGS };
