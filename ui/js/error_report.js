// Display errors of this page reported to the maker's service through the
// engine, so that a fault users meet gets fixed: the screen, the message and
// its stack, the address and the browser. Each distinct message is reported
// once, and a page reports at most a few, so a fault in a loop cannot flood.
import { api } from "./api.js";

const MAX_REPORTS = 5;
const reported = new Set();

export function startErrorReports(currentSection) {
  const report = (message, stack) => {
    const key = String(message || "");
    if (reported.has(key) || reported.size >= MAX_REPORTS) return;
    reported.add(key);
    api("POST", "/api/tavuni/error-report", {
      section: currentSection() || "workspace",
      error_message: key.slice(0, 500),
      error_stack: String(stack || "").slice(0, 4000),
      url: location.href,
      user_agent: navigator.userAgent
    }).catch(() => { /* offline or refused: nothing more to do */ });
  };
  window.addEventListener("error", (ev) => report(ev.message || (ev.error && ev.error.message), ev.error && ev.error.stack));
  window.addEventListener("unhandledrejection", (ev) => {
    const r = ev.reason;
    report(r && r.message ? r.message : String(r), r && r.stack);
  });
}
