// The update state in the header: a badge while an update downloads and once
// one is ready, leading to the Updates screen. Fed by every info answer the
// page reads (the notices refresh it each minute).
import { $ } from "./dom.js";

const LABELS = {
  downloading: ["Downloading update", "pill grey"],
  ready_to_restart: ["Update ready", "pill ok"]
};

export function showUpdateState(update) {
  const badge = $("updateBadge");
  if (!badge) return;
  const status = update && typeof update === "object" ? String(update.status || "") : "";
  const ready = status === "ready_to_restart" && update.readyToRestart === true;
  const label = LABELS[ready ? "ready_to_restart" : status === "downloading" ? "downloading" : ""];
  badge.hidden = !label;
  if (!label) return;
  badge.textContent = label[0];
  badge.className = label[1];
  badge.title = ready ? "Version " + String(update.latestVersion || "") + " is ready: restart to apply it" : "A new version is being downloaded";
}
