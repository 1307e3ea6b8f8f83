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

module.exports = { PATIENCE, waitFor, waitText, check, open, engineApi };
