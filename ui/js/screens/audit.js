// The audit log: the book's activity log (every posting, import, settings
// change, backup, restore and staff change, with who, when and the document
// number), searched on the engine and downloaded as CSV; and below it the
// sign-ins, refused PINs and sign-outs on this computer.
import { api, ApiError } from "../api.js";
import { clear, h, icon, msgBox, pageHead, searchBox, showMsg, table } from "../dom.js";
import { run } from "../feedback.js";
import { SESSION_HEADER, sessionToken } from "../session.js";
import { staff } from "../staff_gate.js";

// The engine's CSV of every entry matching `q`, saved by the browser under
// the engine's file name.
async function downloadCsv(q) {
  const headers = {};
  const token = sessionToken();
  if (token) headers[SESSION_HEADER] = token;
  let res;
  try {
    res = await fetch("/api/audit-export?q=" + encodeURIComponent(q), { cache: "no-store", headers });
  } catch (e) {
    throw new ApiError("The Orvanta engine could not be reached. Check that the program is still running, then try again.", 0);
  }
  if (!res.ok) {
    let message = "The engine refused the download (HTTP status " + res.status + ").";
    try {
      const data = JSON.parse(await res.text());
      if (data && typeof data.error === "string" && data.error.trim()) message = data.error;
    } catch (e) { /* the status says it */ }
    throw new ApiError(message, res.status);
  }
  const name = (/filename="([^"]+)"/.exec(res.headers.get("Content-Disposition") || "") || [])[1] || "activity_log.csv";
  const url = URL.createObjectURL(await res.blob());
  const a = h("a", { href: url, download: name });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return name;
}

export default function build(root) {
  const box = msgBox();
  const search = searchBox("Search the audit log", () => { clearTimeout(searchTimer); searchTimer = setTimeout(load, 250); });
  let searchTimer = 0;
  const csvBtn = h("button", { class: "btn ghost", type: "button" }, icon("fa-download"), "Download CSV");
  const more = h("p", { class: "small muted", hidden: true }, "Showing the newest 500 entries; search to find older ones.");
  const list = h("div", null, h("p", { class: "muted" }, "Loading…"));
  const activity = h("section", { class: "card list-card", "aria-label": "Activity" },
    h("div", { class: "listhead" }, h("h2", null, icon("fa-list"), "Activity"), search),
    h("div", { class: "actions" }, csvBtn), box, list, more);
  const signIns = h("div", null, h("p", { class: "muted" }, "Loading…"));
  const signInCard = h("section", { class: "card", "aria-label": "Sign-ins on this computer" },
    h("h2", null, "Sign-ins on this computer"), signIns);
  root.append(...pageHead("Audit log", "fa-list", "Who posted, imported, changed or restored what, and when; and who signed in."), activity, signInCard);

  let signInRows = [];
  const showSignIns = () => {
    const q = search.value.trim().toLowerCase();
    const rows = q ? signInRows.filter((e) => [e.ts, e.actor, e.event, e.from].some((v) => String(v || "").toLowerCase().includes(q))) : signInRows;
    clear(signIns).appendChild(table([
      { label: "When", value: (e) => String(e.ts || ""), cls: "nowrap" },
      { label: "Who", value: (e) => String(e.actor || "") },
      { label: "What", value: (e) => String(e.event || "") }
    ], rows, q ? "No sign-ins match." : "Nothing recorded yet."));
  };

  let asked = 0;
  async function load() {
    const mine = ++asked;
    const q = search.value.trim();
    try {
      const d = await api("GET", "/api/audit-log?q=" + encodeURIComponent(q));
      if (mine !== asked) return;  // a newer search is on its way
      clear(list).appendChild(table([
        { label: "When", value: (e) => String(e.at || ""), cls: "nowrap" },
        { label: "Who", value: (e) => String(e.actor || "") },
        { label: "What", value: (e) => String(e.action || "") },
        { label: "Document", value: (e) => h("span", { class: "docno" }, String(e.reference || "")) },
        { label: "Detail", value: (e) => String(e.detail || "") }
      ], Array.isArray(d.entries) ? d.entries : [], q ? "Nothing in the log matches \u201c" + q + "\u201d." : "Nothing recorded yet."));
      more.hidden = !d.more;
      showSignIns();
    } catch (e) {
      if (mine === asked) showMsg(box, "error", e.message);
    }
  }

  csvBtn.addEventListener("click", () => run(csvBtn, box, "Preparing…", async () => {
    const name = await downloadCsv(search.value.trim());
    showMsg(box, "ok", "Audit log downloaded as " + name + ".");
  }));

  api("GET", "/api/tavuni/rbac/config").then((view) => {
    staff.view = view;
    signInRows = Array.isArray(view.auditLog) ? view.auditLog.filter((e) => e && typeof e === "object") : [];
    showSignIns();
  }).catch((e) => showMsg(box, "error", e.message));
  load();
  return {};
}
