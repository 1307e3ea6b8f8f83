// Updates: the running and the latest version with its notes, a check now
// that runs in the background and is followed here, and the restart that
// applies a verified update.
import { api } from "../api.js";
import { clear, h, icon, msgBox, pageHead, showMsg } from "../dom.js";
import { run } from "../feedback.js";
import { showUpdateState } from "../update_badge.js";

const STATUS_TEXT = {
  up_to_date: "Up to date",
  checking: "Checking for updates…",
  downloading: "Downloading the new version…",
  ready_to_restart: "Ready: restart to update",
  offline: "Could not reach the update service (offline)"
};

export default function build(root) {
  const box = msgBox();
  const body = h("div", null, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Updates", "fa-cloud-arrow-down",
    "New versions are fetched in the background, checked against their published digest, and applied when the program restarts."), box, body);
  let watching = 0;  // polls left after a check

  async function load() {
    const info = await api("GET", "/api/tavuni/info");
    const u = info.update && typeof info.update === "object" ? info.update : {};
    showUpdateState(u);
    render(u);
    return u;
  }

  function render(u) {
    clear(body);
    const status = String(u.status || "");
    const ready = status === "ready_to_restart" && u.readyToRestart === true;
    const checkBtn = h("button", { class: "btn secondary", type: "button" }, icon("fa-rotate"), "Check now");
    const restartBtn = h("button", { class: "btn", type: "button" }, icon("fa-arrows-rotate"), "Restart to update");
    const actionBox = msgBox();
    body.append(h("div", { class: "card" },
      h("dl", { class: "facts" },
        h("dt", null, "This version"), h("dd", { "data-version": "current" }, String(u.currentVersion || "")),
        h("dt", null, "Latest version"), h("dd", { "data-version": "latest" }, String(u.latestVersion || "")),
        h("dt", null, "State"), h("dd", { "data-update-status": status }, STATUS_TEXT[status] || status)),
      u.releaseNotes ? h("div", null, h("h3", null, "What is new"), h("p", { class: "notes" }, String(u.releaseNotes))) : null,
      h("div", { class: "actions" }, checkBtn, ready ? restartBtn : null), actionBox));

    checkBtn.addEventListener("click", () => run(checkBtn, actionBox, "Checking…", async () => {
      const d = await api("POST", "/api/tavuni/check-update", {});
      showMsg(actionBox, "info", String(d.message || "Checking for updates in the background."));
      watching = 20;
      setTimeout(poll, 1500);
    }));
    restartBtn.addEventListener("click", () => run(restartBtn, actionBox, "Restarting…", async () => {
      if (!window.confirm("Close Orvanta now and restart it with version " + String(u.latestVersion || "") + "?")) return;
      await api("POST", "/api/tavuni/restart-update", {});
      showMsg(actionBox, "ok", "Orvanta is closing to apply the update; it starts again by itself in a few seconds.");
    }));
  }

  // Follows a check until it settles (or about half a minute passes).
  async function poll() {
    if (!root.isConnected || watching <= 0) return;
    watching--;
    try {
      const u = await load();
      if (u.status === "checking" || u.status === "downloading") setTimeout(poll, 1500);
    } catch (e) {
      showMsg(box, "error", "The update state could not be read: " + e.message);
    }
  }

  load().catch((e) => showMsg(box, "error", "The update state could not be read: " + e.message));
  return { update() {} };
}
