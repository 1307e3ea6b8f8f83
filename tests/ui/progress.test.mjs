// What the progress bar says about long work, under Node's own test runner:
//   node --test tests/ui/
import assert from "node:assert/strict";
import { test } from "node:test";

import { newProgressId, progressLabel, timeLeftText } from "../../ui/js/progress.js";

test("the time left, in whole seconds under a minute and in minutes above", () => {
  const cases = [[0.2, "about 1 s left"], [12.4, "about 12 s left"], [59.4, "about 59 s left"],
    [60, "about 1 min left"], [150, "about 3 min left"], [-1, ""], [null, ""], [undefined, ""], [Infinity, ""]];
  for (const [seconds, text] of cases) assert.equal(timeLeftText(seconds), text, String(seconds));
});

test("the label: what is being done, and the time left while it runs", () => {
  assert.equal(progressLabel({ running: true, text: "Sealing… 48 %", secondsLeft: 12 }), "Sealing… 48 % — about 12 s left");
  assert.equal(progressLabel({ running: true, text: "Importing line 12,000 of 40,000", secondsLeft: null }), "Importing line 12,000 of 40,000");
  assert.equal(progressLabel({ running: false, text: "Backup saved safely on this device (x).", secondsLeft: 3 }), "Backup saved safely on this device (x).");
  assert.equal(progressLabel({ running: true, phase: "Checking the book" }), "Checking the book");
  assert.equal(progressLabel(null), "");
});

test("a job's name is one the engine takes, and new each time", () => {
  const names = new Set();
  for (let i = 0; i < 200; i++) {
    const id = newProgressId();
    assert.match(id, /^[A-Za-z0-9_-]{8,64}$/);
    names.add(id);
  }
  assert.equal(names.size, 200);
});
