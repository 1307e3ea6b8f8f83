// documentScreen: the page every document kind shares — a form that posts a
// document over a list of those documents, searched on the engine over the
// whole book and paged newest first. A screen supplies its form and its
// columns; this builder lays them out (the form across the page, so its lines
// have room, and the list under it, a table of rows on a wide screen), runs
// the search, and keeps a draft of the unposted form in the browser until it
// is posted or cleared.
import { api } from "./api.js";
import { clear, fillSelect, h, hideMsg, icon, msgBox, pageHead, searchBox, showMsg, table } from "./dom.js";

const PAGE_SIZE_TEXT = (from, to, total) => "Showing " + from + "–" + to + " of " + total;

// opts: title, icon, lead; formTitle, form (a <form>), aside (nodes under the
// form card); listTitle, kind (the engine's list name), searchPlaceholder,
// columns() (the table's columns, asked anew on each draw), noMatch and
// empty (texts); draftKey (keeps the form's draft under this name).
export function documentScreen(root, opts) {
  const listBox = h("div", { class: "list-body" });
  const listMsg = msgBox();
  const pager = h("div", { class: "pager", hidden: true });
  const search = searchBox(opts.searchPlaceholder, () => { page = 1; schedule(); });
  const draftNote = h("div", { class: "msg show info draft-note", role: "status", hidden: true });
  const listCard = h("section", { class: "card list-card", "aria-label": opts.listTitle },
    h("div", { class: "listhead" }, h("h2", null, icon("fa-list"), opts.listTitle), search),
    listMsg, listBox, pager);
  const formCard = h("section", { class: "card form-card" }, h("h2", null, icon("fa-plus"), opts.formTitle), draftNote, opts.form);
  root.append(...pageHead(opts.title, opts.icon, opts.lead),
    h("div", { class: "cols doc-cols" }, h("div", { class: "form-side" }, formCard, ...(opts.aside || [])), listCard));

  let page = 1;
  let seq = 0;
  let timer = 0;
  function schedule() { clearTimeout(timer); timer = setTimeout(load, 180); }
  async function load() {
    const mine = ++seq;
    const q = search.value.trim();
    const url = "/api/search?kind=" + encodeURIComponent(opts.kind) + "&page=" + page + (q ? "&q=" + encodeURIComponent(q) : "");
    try {
      const d = await api("GET", url);
      if (mine !== seq) return;
      hideMsg(listMsg);
      draw(d, q);
    } catch (e) {
      if (mine !== seq) return;
      showMsg(listMsg, "error", "Could not load the list: " + e.message);
    }
  }
  function draw(d, q) {
    const items = Array.isArray(d.items) ? d.items : [];
    clear(listBox).appendChild(table(opts.columns(), items, q ? opts.noMatch : opts.empty));
    const total = Number(d.total) || 0, size = Number(d.pageSize) || items.length || 1;
    clear(pager);
    pager.hidden = total <= size;
    if (!pager.hidden) {
      const from = (page - 1) * size + 1, to = Math.min(total, from + items.length - 1);
      const prev = h("button", { class: "btn small ghost", type: "button", disabled: page <= 1, onclick: () => { page--; load(); } }, "‹ Newer");
      const next = h("button", { class: "btn small ghost", type: "button", disabled: to >= total, onclick: () => { page++; load(); } }, "Older ›");
      pager.append(prev, h("span", { class: "small muted" }, PAGE_SIZE_TEXT(from, to, total)), next);
    }
  }

  const draft = opts.draftKey ? keepDraft(opts.form, "orvanta.draft." + opts.draftKey, draftNote) : null;
  return {
    listMsg,
    search,
    refreshList: load,
    // After a posting or a Clear: the form's draft is gone for good.
    clearDraft() { if (draft) draft.clear(); }
  };
}

// Keeps the values of the form's named fields in the browser's storage as
// they are typed, and puts them back when the screen opens again (after a
// reload, or a visit to another screen). A notice says so and offers to
// discard the draft.
function keepDraft(form, key, note) {
  const controls = () => Array.from(form.querySelectorAll("input[name], select[name], textarea[name]"))
    .filter((c) => c.type !== "file");
  let restoring = false;
  function save() {
    if (restoring) return;
    const values = {};
    let any = false;
    for (const c of controls()) {
      values[c.name] = c.value;
      if (c.dataset.touched === "1" && String(c.value).trim()) any = true;
    }
    try {
      if (any) localStorage.setItem(key, JSON.stringify(values)); else localStorage.removeItem(key);
    } catch (e) { /* storage full or refused: the form still works */ }
  }
  function clearIt() {
    try { localStorage.removeItem(key); } catch (e) { /* nothing kept */ }
    for (const c of controls()) delete c.dataset.touched;
    note.hidden = true;
  }
  form.addEventListener("input", (e) => { if (e.target.name) e.target.dataset.touched = "1"; save(); });
  form.addEventListener("change", (e) => { if (e.target.name) e.target.dataset.touched = "1"; save(); });
  form.addEventListener("reset", () => clearIt());
  let saved = null;
  try { saved = JSON.parse(localStorage.getItem(key) || "null"); } catch (e) { saved = null; }
  if (saved && typeof saved === "object") {
    restoring = true;
    // After the screen's own defaults are in place.
    setTimeout(() => {
      for (const c of controls()) {
        if (Object.prototype.hasOwnProperty.call(saved, c.name) && typeof saved[c.name] === "string") {
          c.value = saved[c.name];
          c.dataset.touched = "1";
          c.dispatchEvent(new Event(c.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
        }
      }
      restoring = false;
      save();
      clear(note).append(icon("fa-circle-info"),
        h("div", null, "Your unposted draft was kept and is filled in below. ",
          h("button", { class: "btn small ghost", type: "button", onclick: () => { form.reset(); } }, "Discard draft")));
      note.hidden = false;
    }, 0);
  }
  return { clear: clearIt };
}

// A filter box over a select whose choices come from the engine's search
// (open documents of `kind`, newest first), so a choice is never limited to
// the documents the snapshot happens to carry. `text(item)` labels a choice;
// `keep(item)` adds one the list cannot show (a row picked elsewhere).
export function searchPicker({ kind, open, text, filterLabel, choose, none }) {
  const filter = h("input", { type: "search", class: "pick-filter", autocomplete: "off", "aria-label": filterLabel });
  const sel = h("select");
  let seq = 0;
  let extra = null;
  async function load(keep) {
    const mine = ++seq;
    const q = filter.value.trim();
    const wanted = keep !== undefined ? String(keep) : sel.value;
    try {
      const d = await api("GET", "/api/search?kind=" + encodeURIComponent(kind) + (open ? "&open=1" : "") + (q ? "&q=" + encodeURIComponent(q) : ""));
      if (mine !== seq) return;
      const items = Array.isArray(d.items) ? d.items.slice() : [];
      if (extra && !items.some((i) => String(i.id) === String(extra.id))) items.unshift(extra);
      const total = Number(d.total) || 0;
      const first = !items.length ? (q ? "Nothing open matches “" + q + "”" : none)
        : total > items.length ? "Newest " + items.length + " of " + total + " shown — type to find others…" : choose;
      fillSelect(sel, [{ value: "", text: first }].concat(items.map((i) => ({ value: String(i.id), text: text(i) }))), wanted);
    } catch (e) {
      if (mine === seq) fillSelect(sel, [{ value: "", text: "Could not load the list: " + e.message }], "");
    }
  }
  let timer = 0;
  filter.addEventListener("input", () => { clearTimeout(timer); timer = setTimeout(() => load(), 180); });
  return {
    filter, select: sel, load,
    keep(item) { extra = item; return load(item.id); },
    // After the kept document stopped being open (it was converted).
    forget() { extra = null; sel.value = ""; }
  };
}
