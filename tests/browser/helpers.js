// Small waiting and checking helpers shared by the browser test files.
"use strict";

// Polls `probe` until it answers something truthy; a thrown error counts as
// "not yet" and its first line is reported if the wait runs out.
async function waitFor(what, probe, timeout = 15000) {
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
async function waitText(locator, expected, timeout = 15000) {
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

module.exports = { waitFor, waitText, check };
