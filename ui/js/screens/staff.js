// Staff and roles: switch staff access on or off, add staff, give each a
// role and a PIN, suspend them, and set what each role may do. Only those
// allowed to manage users may save; the engine checks again.
import { api } from "../api.js";
import { clear, field, h, icon, msgBox, pageHead, select, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { sessionToken, setSessionToken } from "../session.js";
import { can, staff, staffViewChanged } from "../staff_gate.js";

const PERMISSIONS = [
  ["canCreate", "Create"], ["canEdit", "Edit"], ["canDelete", "Delete"], ["canExport", "Export"],
  ["canPrint", "Print"], ["canViewFinancials", "View financials"], ["canManageSettings", "Settings"],
  ["canManageUsers", "Manage users"]
];

function checkbox(checked, label, onchange) {
  const input = h("input", { type: "checkbox", checked, onchange: (ev) => onchange(ev.target.checked) });
  return h("label", { class: "check" }, input, " " + label);
}

export default function build(root) {
  const box = msgBox();
  const body = h("div", null, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Staff & roles", "fa-users", "Who may sign in to these books, with which PIN, and what each role may do."), box, body);
  let draft = null;

  function render() {
    clear(body);
    const allowed = can("canManageUsers");
    if (!allowed) {
      body.appendChild(h("div", { class: "msg info show" }, icon("fa-circle-info"), h("div", null, "Your account cannot manage staff. Ask the owner or an administrator.")));
      return;
    }
    const enabled = checkbox(draft.enabled === true, "Staff access on: everyone signs in with a PIN", (v) => {
      draft.enabled = v;
      if (!v) draft.shareOnNetwork = false;
      render();
    });
    enabled.querySelector("input").id = "staffEnabled";
    const general = h("div", { class: "card" }, h("h2", null, "Staff access"), enabled,
      h("p", { class: "hint small muted" }, "Before switching it on, give the Owner / Administrator and every staff member a PIN of 4 to 8 digits."));

    // Sharing on the network: off until the owner switches it on here.
    const here = draft.fromThisPc !== false;
    const share = checkbox(draft.shareOnNetwork === true, "Share these books with phones and computers on this network",
      (v) => { draft.shareOnNetwork = v; render(); });
    const shareInput = share.querySelector("input");
    shareInput.id = "staffShare";
    shareInput.disabled = !here || draft.enabled !== true;
    const address = phoneUrl && !/\/\/127\./.test(phoneUrl) ? phoneUrl : "";
    const explain = h("p", { id: "shareExplain" },
      draft.shareOnNetwork === true
        ? ["Shared: a phone or computer on the same Wi-Fi opens ",
          address ? h("strong", { class: "path" }, address) : "this computer's network address",
          " and sees nothing of the books until someone signs in there with a staff PIN. What each person may do follows their role."]
        : "Not shared: only this computer opens these books. A phone or computer on the network is told that the books are not shared and sees nothing else.");
    const needs = h("p", { class: "hint small muted", id: "shareNeeds" },
      !here ? "Only the owner can switch sharing, at the computer that keeps the books."
        : draft.enabled !== true ? "To share, first switch staff access on (above) with a PIN for the owner and every staff member, then tick this box and save."
          : "Only the owner can switch sharing, at this computer. Untick and save to stop sharing at once.");
    // On Windows, sharing asks the firewall once, at the save.
    const asksFirewall = platform === "win64" && draft.shareOnNetwork === true && staff.view && staff.view.shareOnNetwork !== true;
    const firewallNote = asksFirewall
      ? h("p", { class: "hint small", id: "shareFirewall" }, "When you save, Windows asks once whether Orvanta may let phones and computers on private networks in through its firewall. Answer Yes.")
      : null;
    const shareCard = h("div", { class: "card", id: "shareCard" }, h("h2", null, icon("fa-mobile-screen-button"), " Sharing on this network"), share, explain, firewallNote, needs);

    const users = h("div", { class: "card" }, h("h2", null, "Staff"));
    const roleOptions = draft.roles.map((r) => ({ value: String(r.id || ""), text: String(r.name || r.id || "") }));
    draft.users.forEach((u, i) => {
      const name = textInput({ "aria-label": "Name of staff member " + (i + 1), value: String(u.name || "") });
      name.addEventListener("input", () => { u.name = name.value; });
      const username = textInput({ "aria-label": "Username of staff member " + (i + 1), value: String(u.username || "") });
      username.addEventListener("input", () => { u.username = username.value; });
      const role = select(roleOptions, String(u.roleId || ""));
      role.setAttribute("aria-label", "Role of staff member " + (i + 1));
      role.addEventListener("change", () => { u.roleId = role.value; });
      const pin = h("input", { type: "password", inputmode: "numeric", autocomplete: "new-password", maxlength: "8",
        "aria-label": "New PIN for staff member " + (i + 1), placeholder: u.hasPin ? "PIN set — type to change" : "No PIN yet",
        value: typeof u.pin === "string" ? u.pin : "" });
      pin.addEventListener("input", () => { u.pin = pin.value.replace(/\D/g, "").slice(0, 8); pin.value = u.pin; });
      const active = checkbox(u.active !== false, "Active", (v) => { u.active = v; });
      users.appendChild(h("div", { class: "staff-row" }, name, username, role, pin, active));
    });
    users.appendChild(h("div", { class: "actions" }, h("button", { class: "btn secondary small", type: "button", onclick: () => {
      draft.users.push({ name: "", username: "", roleId: "cashier", active: true, useCustomPermissions: false, createdAt: "" });
      render();
    } }, icon("fa-plus"), "Add staff member")));

    const roles = h("div", { class: "card" }, h("h2", null, "Roles"));
    for (const r of draft.roles) {
      if (!r.actions || typeof r.actions !== "object") r.actions = {};
      const boxes = h("div", { class: "row" });
      for (const [key, label] of PERMISSIONS) {
        const cb = checkbox(r.fullAccess === true || r.actions[key] === true, label, (v) => { r.actions[key] = v; });
        if (r.fullAccess === true) cb.querySelector("input").disabled = true;
        boxes.appendChild(cb);
      }
      roles.appendChild(h("div", { class: "role-row" }, h("strong", null, String(r.name || r.id || "")),
        h("div", { class: "small muted" }, String(r.description || "")), boxes));
    }

    const adminPin = h("input", { type: "password", inputmode: "numeric", autocomplete: "off", id: "adminPin", maxlength: "8" });
    // Switching staff access off opens the books to whoever sits here: the
    // owner types the PIN again.
    const ownerPin = h("input", { type: "password", inputmode: "numeric", autocomplete: "off", id: "ownerPin", maxlength: "8" });
    const switchingOff = staff.view && staff.view.enabled === true && draft.enabled !== true;
    const save = h("button", { class: "btn", type: "button", id: "staffSave" }, icon("fa-check"), "Save staff & roles");
    const saveBox = msgBox();
    save.addEventListener("click", () => run(save, saveBox, "Saving…", async () => {
      const token = sessionToken();
      const view = await api("POST", "/api/tavuni/rbac/save", {
        token, adminPin: adminPin.value, ownerPin: ownerPin.value, enabled: draft.enabled === true,
        shareOnNetwork: draft.shareOnNetwork === true, requireLoginOnStart: draft.requireLoginOnStart === true,
        autoLockMinutes: draft.autoLockMinutes || 0, roles: draft.roles, users: draft.users
      });
      // A new PIN of one's own ends one's session: the engine hands a fresh one.
      if (view.token && view.token !== token) setSessionToken(view.token);
      if (!view.enabled) setSessionToken("");
      staff.view = view;
      staffViewChanged();
      draft = structuredClone(view);
      render();
      const shownIn = body.querySelector(".msg[aria-live]") || saveBox;
      if (view.firewall === "refused" || view.firewall === "failed") {
        showMsg(shownIn, "info", "Staff and roles saved, and the books are shared. ",
          view.firewall === "refused" ? "Windows' firewall was not changed, so phones and other computers may not reach them. "
            : "Windows' firewall could not be changed (" + String(view.firewallDetail || "no detail") + "), so phones and other computers may not reach them. ",
          "To let them in: open Windows Security, then Firewall & network protection, then Allow an app through firewall, and tick Orvanta for Private networks. Or untick sharing, save, tick it again and save to be asked again.");
      } else {
        showMsg(shownIn, "ok", "Staff and roles saved.");
      }
    }));
    const saveCard = h("div", { class: "card" },
      draft.enabled && !sessionToken() ? field("Admin PIN (needed to save while staff access is on)", adminPin) : null,
      switchingOff ? field("Owner's PIN (to switch staff access off)", ownerPin) : null,
      h("div", { class: "actions" }, save), saveBox);
    body.append(general, shareCard, users, roles, saveCard);
  }

  let phoneUrl = "";
  let platform = "";
  Promise.all([api("GET", "/api/tavuni/rbac/config"), api("GET", "/api/tavuni/info").catch(() => ({}))]).then(([view, info]) => {
    staff.view = view;
    phoneUrl = typeof info.lanPhoneURL === "string" ? info.lanPhoneURL : "";
    platform = typeof info.platform === "string" ? info.platform : "";
    draft = structuredClone(view);
    render();
  }).catch((e) => showMsg(box, "error", e.message));
  return {};
}
