// The notification list in the header: a bell with the number of notices the
// user has not seen, and a panel with the list. Unread means newer than the
// newest notice the user saw when the panel was last opened; that mark is
// kept in this browser's localStorage. Opening the panel marks all read.
import { $, clear, h, icon } from "./dom.js";
import { api } from "./api.js";
import { showUpdateState } from "./update_badge.js";

const SEEN_KEY = "orvanta.notices.seen";
let notices = [];

function key(n) { return [n.createdAt, n.title, n.body, n.kind].map((v) => String(v || "")).join("\u0001"); }

function seenMark() {
  try {
    const mark = JSON.parse(localStorage.getItem(SEEN_KEY) || "null");
    return mark && typeof mark === "object" ? mark : null;
  } catch (e) {
    return null;
  }
}

// What is remembered when the user has seen `list`.
export function seenMarkOf(list) {
  return { keys: list.map(key), at: list.length ? String(list[0].createdAt || "") : "" };
}

// The list is newest first and capped, so new notices push in at the top
// and old ones drop off the bottom. The mark keeps the whole list as it was
// seen; what sits above the place where the seen list continues is unread.
// Two notices alike to the second are told apart by that place, not by their
// text.
export function unreadCount(list, mark) {
  const keys = list.map(key);
  const seen = mark && Array.isArray(mark.keys) ? mark.keys : null;
  if (!seen || !seen.length) return list.length;
  for (let i = 0; i < keys.length; i++) {
    const rest = keys.slice(i);
    if (rest.length <= seen.length && rest.every((k, j) => k === seen[j])) return i;
  }
  // Nothing of the seen list is left: all newer than the newest seen is new.
  return list.filter((n) => String(n.createdAt || "") > String(mark.at || "")).length;
}

function renderBell() {
  const count = unreadCount(notices, seenMark());
  const badge = $("noticeCount");
  badge.textContent = count > 99 ? "99+" : String(count);
  badge.hidden = count === 0;
  $("noticeBtn").setAttribute("aria-label", count ? "Notifications, " + count + " unread" : "Notifications");
}

function renderPanel() {
  const panel = $("noticePanel");
  clear(panel);
  panel.appendChild(h("h2", null, "Notifications"));
  if (!notices.length) {
    panel.appendChild(h("p", { class: "muted small" }, "No notifications yet."));
    return;
  }
  const list = h("ul", { class: "notice-list" });
  for (const n of notices) {
    list.appendChild(h("li", null, h("strong", null, String(n.title || "")), h("div", null, String(n.body || "")),
      h("div", { class: "small muted" }, String(n.createdAt || ""))));
  }
  panel.appendChild(list);
}

function markAllRead() {
  if (!notices.length) return;
  try {
    localStorage.setItem(SEEN_KEY, JSON.stringify(seenMarkOf(notices)));
  } catch (e) { /* storage refused: the count stays until it is allowed */ }
  renderBell();
}

// Shows the list the info answer carries (newest first).
export function showNotices(list) {
  notices = Array.isArray(list) ? list.filter((n) => n && typeof n === "object") : [];
  renderBell();
  if (!$("noticePanel").hidden) { renderPanel(); markAllRead(); }
}

export async function refreshNotices(background) {
  try {
    const info = await api("GET", "/api/tavuni/info", undefined, { background: background === true });
    showNotices(info.notifications);
    showUpdateState(info.update);
    $("noticeBtn").title = "Notifications";
  } catch (e) {
    $("noticeBtn").title = "Notifications could not be loaded: " + e.message;
  }
}

let started = false;
export function startNotices() {
  if (started) { refreshNotices(); return; }
  started = true;
  const btn = $("noticeBtn");
  const panel = $("noticePanel");
  btn.addEventListener("click", () => {
    const open = panel.hidden;
    panel.hidden = !open;
    btn.setAttribute("aria-expanded", String(open));
    if (open) { renderPanel(); markAllRead(); refreshNotices(); }
  });
  document.addEventListener("keydown", (ev) => {
    if (ev.key === "Escape" && !panel.hidden) { panel.hidden = true; btn.setAttribute("aria-expanded", "false"); btn.focus(); }
  });
  refreshNotices();
  // Notices raised by background work show up without a reload.
  setInterval(() => refreshNotices(true), 60000);
}
