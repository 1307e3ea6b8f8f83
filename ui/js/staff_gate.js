// Staff access in the page: while it is on, nothing of the books is shown
// until this device has signed in; the lock button signs out and shows the
// sign-in screen again. Also the rules the screens use to decide what the
// signed-in user may do.
import { api } from "./api.js";
import { $, h, icon } from "./dom.js";
import { sessionToken, setSessionToken } from "./session.js";

export const staff = { view: null };

// The styles of these screens, beside the page's own.
document.head.appendChild(h("link", { rel: "stylesheet", href: "/css/staff.css" }));

// The same rule as the engine's: full-access roles and the admin role hold
// everything; custom permissions replace the role's. The engine says what
// it decided for the signed-in person; the rule below serves an older view.
export function can(permission) {
  const v = staff.view;
  if (!v || !v.enabled) return true;
  const user = v.currentUser;
  if (!user || user.active === false) return false;
  if (user.permissions && typeof user.permissions === "object") return user.permissions[permission] === true;
  const roleId = String(user.roleId || "");
  const role = (v.roles || []).find((r) => r && String(r.id || "").toLowerCase() === roleId.toLowerCase());
  if ((role && role.fullAccess === true) || roleId.toLowerCase() === "admin") return true;
  const actions = user.useCustomPermissions === true && user.actions && typeof user.actions === "object" ? user.actions
    : role && role.actions && typeof role.actions === "object" ? role.actions : {};
  return actions[permission] === true;
}

// Whether the signed-in person's role shows a screen (the engine's list).
export function mayOpen(screenId) {
  const v = staff.view;
  if (!v || !v.enabled || screenId === "dashboard") return true;
  const user = v.currentUser;
  if (!user) return false;
  const screens = Array.isArray(user.screens) ? user.screens : ["*"];
  return screens.includes("*") || screens.includes(screenId);
}

// Money figures of the books: profit, balances, the trial balance.
export function seesFinancials() { return can("canViewFinancials"); }

export async function loadStaffView() {
  staff.view = await api("GET", "/api/tavuni/rbac/config");
  return staff.view;
}

let showing = false;
let startAppFn = () => {};

async function showSignIn(startApp) {
  if (showing) return;
  showing = true;
  $("appShell").hidden = true;
  const host = h("div", { id: "signinHost", class: "signin-host" });
  document.body.appendChild(host);
  const { default: build } = await import("./screens/signin.js");
  build(host, {
    onSignedIn: async (d) => {
      staff.view = d.config;
      host.remove();
      showing = false;
      $("appShell").hidden = false;
      placeLockButton(startApp);
      startApp();
    }
  });
}

function placeLockButton(startApp) {
  const old = $("lockBtn");
  if (old) old.remove();
  if (!staff.view || !staff.view.enabled) return;
  const user = staff.view.currentUser;
  const btn = h("button", { id: "lockBtn", class: "btn ghost small", type: "button", title: user ? "Signed in as " + (user.name || user.username || "") : "Lock" },
    icon("fa-lock"), h("span", { class: "txt" }, " Lock"));
  btn.addEventListener("click", async () => {
    const token = sessionToken();
    setSessionToken("");
    try { await api("POST", "/api/tavuni/rbac/logout", { token }); } catch (e) { /* signed out here either way */ }
    staff.view = Object.assign({}, staff.view, { currentUser: null });
    btn.remove();
    showSignIn(startApp);
  });
  document.querySelector(".topbar").appendChild(btn);
}

// After the staff list was saved here: the lock button follows staff.view.
export function staffViewChanged() {
  placeLockButton(startAppFn);
}

// Starts the page: at once when staff access is off or this device is
// signed in, after a sign-in otherwise.
export async function startStaffGate(startApp) {
  startAppFn = startApp;
  window.addEventListener("orvanta:signin", () => {
    setSessionToken("");
    showSignIn(startApp);
  });
  let view = null;
  try {
    view = await loadStaffView();
  } catch (e) {
    view = null;  // an engine without staff access, or unreachable: the page reports it
  }
  if (view && view.enabled && !view.currentUser) {
    if (sessionToken()) setSessionToken("");
    showSignIn(startApp);
    return;
  }
  placeLockButton(startApp);
  startApp();
}

