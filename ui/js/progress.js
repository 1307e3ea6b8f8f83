// Long work shown as it goes: backups, restores, statement imports and
// exports report their progress to the engine, and this module polls it
// (GET /api/progress) while the request that started the work is still
// running, drawing a bar with what is being done and, once it can be told,
// the time left. The browser names the job itself (progressId in the
// request's body), so it can ask before the request has answered; a screen
// opened again asks for the newest running job of its kind instead.
import { h } from "./dom.js";
import { SESSION_HEADER, sessionToken } from "./session.js";

const POLL_MS = 400;

// A name for a job, made here so the page can poll it at once.
export function newProgressId() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return "ui-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// "about 12 s left", "about 3 min left".
export function timeLeftText(seconds) {
  if (typeof seconds !== "number" || !isFinite(seconds) || seconds < 0) return "";
  if (seconds < 60) return "about " + Math.max(1, Math.round(seconds)) + " s left";
  return "about " + Math.round(seconds / 60) + " min left";
}

// What the bar's label says for a job: its text and the time left.
export function progressLabel(job) {
  if (!job) return "";
  const left = job.running ? timeLeftText(job.secondsLeft) : "";
  return String(job.text || job.phase || "") + (left ? " — " + left : "");
}

// The job with this id, or the newest running one of this kind; null when
// there is none or the engine cannot be asked.
export async function fetchJob(query) {
  const param = query.id ? "id=" + encodeURIComponent(query.id) : "kind=" + encodeURIComponent(query.kind);
  const headers = {};
  const token = sessionToken();
  if (token) headers[SESSION_HEADER] = token;
  try {
    const res = await fetch("/api/progress?" + param, { cache: "no-store", headers });
    const data = await res.json();
    return data && data.ok && data.job ? data.job : null;
  } catch (e) {
    return null;
  }
}

// A bar with its label, hidden until a job is shown; `id` names the
// container, its label (id + "Text") and its bar (id + "Bar").
export function progressBar(id) {
  const label = h("div", { class: "job-progress-text", id: id + "Text", "aria-live": "polite" });
  const bar = h("progress", { id: id + "Bar", max: "100" });
  const el = h("div", { class: "job-progress", id, hidden: true, role: "status" }, label, bar);
  return {
    el,
    show(job) {
      el.hidden = false;
      label.textContent = progressLabel(job);
      if (job && typeof job.percent === "number") bar.value = job.percent;
      else bar.removeAttribute("value");  // no measure: the bar just moves
    },
    waiting(text) {
      el.hidden = false;
      label.textContent = text;
      bar.removeAttribute("value");
    },
    hide() { el.hidden = true; }
  };
}

// Polls the job and draws it on `bar` (which must be on the page) until the
// job ends, the bar leaves the page or stop() is called; a job asked for by
// kind that is not running ends the watch at once. `done` resolves with the job's last status
// (null when it was never seen).
export function watchProgress(bar, query) {
  let stopped = false;
  let last = null;
  let timer = null;
  let finish;
  const done = new Promise((resolve) => { finish = resolve; });
  const end = () => { stopped = true; clearTimeout(timer); finish(last); };
  const tick = async () => {
    if (stopped) return;
    if (!bar.el.isConnected) { end(); return; }
    const job = await fetchJob(last ? { id: last.id } : query);
    if (stopped) return;
    if (job) {
      last = job;
      bar.show(job);
      if (!job.running) { end(); return; }
    } else if (!query.id) {
      end();  // nothing of that kind is running
      return;
    }
    timer = setTimeout(tick, POLL_MS);
  };
  tick();
  return { stop: end, done };
}
