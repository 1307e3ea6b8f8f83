// The unread count of the header's notification list.
import assert from "node:assert/strict";
import { test } from "node:test";

import { seenMarkOf, unreadCount } from "../../ui/js/notices.js";

const notice = (at, title) => ({ createdAt: at, title, body: "Body of " + title, kind: "info" });
const A = notice("2026-03-15 10:30:00", "Backup done");
const B = notice("2026-03-15 10:31:00", "Update ready");
const C = notice("2026-03-15 10:32:00", "Sync done");

test("unread: the notices above the list the user last saw", () => {
  const cases = [
    // [list when seen (null: never opened), list now, unread]
    [null, [], 0],
    [null, [B, A], 2],
    [[A], [A], 0],
    [[A], [C, B, A], 2],
    [[B, A], [B, A], 0],
    // Alike to the second: told apart by their place in the list.
    [[A], [A, A], 1],
    [[A, A], [A, A, A], 1],
    // The capped list dropped its oldest notices meanwhile.
    [[B, A], [C, B], 1],
    // Nothing seen is left: what is newer than the newest seen notice.
    [[A], [C, B], 2],
    [[C], [B], 0]
  ];
  for (const [seen, now, expected] of cases) {
    const mark = seen === null ? null : seenMarkOf(seen);
    assert.equal(unreadCount(now, mark), expected, JSON.stringify({ seen, now }));
  }
});
