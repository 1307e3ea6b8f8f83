// The staff sign-in screen: pick your name, enter your PIN on the number pad
// (or type it: digits, Backspace, Enter) and sign in. Shown instead of the
// books while staff access is on and this device has no session.
import { api } from "../api.js";
import { clear, h, hideMsg, icon, msgBox, select, showMsg } from "../dom.js";
import { run } from "../feedback.js";
import { setSessionToken } from "../session.js";

const MAX_PIN = 8;

export default function build(root, params) {
  const onSignedIn = params && params.onSignedIn;
  let pin = "";
  const who = select([]);
  who.id = "signinUser";
  const dots = h("div", { class: "pin-dots", id: "pinDots", "aria-live": "polite", "aria-label": "PIN digits entered" });
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit", id: "signinBtn" }, icon("fa-lock-open"), "Sign in");

  function showPin() {
    clear(dots);
    for (let i = 0; i < Math.max(4, pin.length); i++) dots.appendChild(h("span", { class: i < pin.length ? "on" : "" }));
    dots.setAttribute("aria-label", pin.length + " PIN digits entered");
  }
  function press(key) {
    if (/^[0-9]$/.test(key)) { if (pin.length < MAX_PIN) pin += key; }
    else if (key === "back") pin = pin.slice(0, -1);
    else if (key === "clear") pin = "";
    showPin();
  }
  const pad = h("div", { class: "pin-pad", role: "group", "aria-label": "Number pad" });
  for (const key of ["1", "2", "3", "4", "5", "6", "7", "8", "9", "clear", "0", "back"]) {
    const label = key === "back" ? "⌫" : key === "clear" ? "C" : key;
    const aria = key === "back" ? "Delete last digit" : key === "clear" ? "Clear PIN" : null;
    pad.appendChild(h("button", { class: "btn ghost", type: "button", "aria-label": aria, dataset: { key }, onclick: () => press(key) }, label));
  }

  const form = h("form", { class: "card signin", "aria-label": "Staff sign-in" },
    h("h1", null, icon("fa-lock"), " Staff sign-in"),
    h("p", { class: "lead" }, "Staff access is on. Choose your name and enter your PIN."),
    h("div", { class: "field" }, h("label", { for: "signinUser" }, "Staff member"), who),
    dots, pad, h("div", { class: "actions" }, submit), box);
  // After too many wrong PINs the engine makes further tries wait: the pad
  // says how long and the button waits with it.
  let lockTimer = 0;
  let locked = false;
  function lockOut(seconds, message) {
    clearInterval(lockTimer);
    locked = true;
    let left = Math.max(1, Math.ceil(Number(seconds) || 0));
    const note = h("span", { id: "signinLocked" }, message);
    showMsg(box, "error", note);
    lockTimer = setInterval(() => {
      left -= 1;
      const wait = left >= 60 ? Math.ceil(left / 60) + (left > 60 ? " minutes" : " minute") : left + (left === 1 ? " second" : " seconds");
      note.textContent = "Too many wrong PINs. Try again in " + wait + ".";
      if (left > 0) return;
      clearInterval(lockTimer);
      locked = false;
      submit.disabled = false;
      hideMsg(box);
    }, 1000);
  }
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (locked) return;
    run(submit, box, "Signing in…", async () => {
      try {
        const d = await api("POST", "/api/tavuni/rbac/login", { userId: who.value, pin });
        pin = "";
        showPin();
        setSessionToken(d.token);
        if (onSignedIn) onSignedIn(d);
      } catch (e) {
        pin = "";
        showPin();
        if (e.status === 429 && e.data) { lockOut(e.data.retryAfterSeconds, e.message); return; }
        throw e;
      }
    }).then(() => { if (locked) submit.disabled = true; });
  });
  // Typing works as well as tapping, wherever the focus is on this screen
  // (except in the name list, which keeps its own keys).
  form.addEventListener("keydown", (ev) => {
    if ((ev.target === who && ev.key !== "Enter") || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    if (/^[0-9]$/.test(ev.key)) { press(ev.key); ev.preventDefault(); }
    else if (ev.key === "Backspace") { press("back"); ev.preventDefault(); }
    else if (ev.key === "Escape") { press("clear"); ev.preventDefault(); }
    else if (ev.key === "Enter" && ev.target.tagName !== "SELECT") { form.requestSubmit(); ev.preventDefault(); }
  });
  clear(root).appendChild(form);
  showPin();

  api("GET", "/api/tavuni/rbac/config").then((view) => {
    const users = (Array.isArray(view.users) ? view.users : []).filter((u) => u && u.active !== false);
    clear(who);
    for (const u of users) who.appendChild(h("option", { value: String(u.id || "") }, String(u.name || u.username || u.id || "")));
    form.querySelector("button[data-key='1']").focus();
  }).catch((e) => showMsg(box, "error", e.message));
  return { form };
}
