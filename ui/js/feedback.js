// What the user is told: the banner over the page and the button that runs a
// request with its outcome in a message box beside it. Nothing fails silently.
import { $, clear, clearOutcome, h, icon, rememberOutcomeBox, showMsg } from "./dom.js";

// Runs a request behind a button: the button shows progress and the outcome
// lands in the message box. A refusal moves the focus to the message, which
// is announced, so a keyboard or screen-reader user hears what went wrong.
let running = null;
// The button whose request is under way: disabled while it runs, it has lost
// the focus, so a dialog opened by the request returns the focus to it.
export function runningButton() { return running; }
export async function run(button, box, workingText, fn) {
  running = button;
  const original = Array.from(button.childNodes).map((n) => n.cloneNode(true));
  button.disabled = true;
  clear(button);
  button.appendChild(icon("fa-circle-notch", "spin"));
  button.appendChild(document.createTextNode(" " + workingText));
  // A new attempt: the previous outcome and the field errors it left go.
  const form = button.form || button.closest("form");
  rememberOutcomeBox(form, box);
  clearOutcome(form, box);
  try {
    await fn();
  } catch (e) {
    const text = e && e.message ? e.message : String(e);
    if (box) {
      showMsg(box, "error", text);
      box.tabIndex = -1;
      box.focus();
    } else {
      showBanner(text);
    }
  } finally {
    clear(button);
    original.forEach((n) => button.appendChild(n));
    button.disabled = false;
    if (running === button) running = null;
  }
}

// The banner over the page; `retry`, when given, is what its "Try again"
// button runs.
export function showBanner(text, retry) {
  const b = $("banner");
  clear(b);
  b.className = "msg error show";
  b.appendChild(icon("fa-triangle-exclamation"));
  const body = h("div", null, text);
  if (retry) {
    body.appendChild(document.createTextNode(" "));
    body.appendChild(h("button", { class: "btn small secondary", type: "button", onclick: () => retry() }, icon("fa-rotate"), "Try again"));
  }
  b.appendChild(body);
}
export function hideBanner() { const b = $("banner"); clear(b); b.className = "msg"; }
