// The staff audit log: sign-ins, refused PINs, sign-outs and changes to the
// staff list, newest first (the engine keeps the last 100).
import { api } from "../api.js";
import { clear, h, msgBox, pageHead, showMsg, table } from "../dom.js";
import { staff } from "../staff_gate.js";

export default function build(root) {
  const box = msgBox();
  const list = h("div", { class: "card" }, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Audit log", "fa-list", "Who signed in, who was refused and who changed the staff list."), box, list);
  api("GET", "/api/tavuni/rbac/config").then((view) => {
    staff.view = view;
    const rows = Array.isArray(view.auditLog) ? view.auditLog.filter((e) => e && typeof e === "object") : [];
    clear(list).appendChild(table([
      { label: "When", value: (e) => String(e.ts || "") , cls: "nowrap" },
      { label: "Who", value: (e) => String(e.actor || "") },
      { label: "What", value: (e) => String(e.event || "") }
    ], rows, "Nothing recorded yet."));
  }).catch((e) => showMsg(box, "error", e.message));
  return {};
}
