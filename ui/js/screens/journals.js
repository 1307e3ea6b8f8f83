// Manual journals between two accounts of the chart.
import { api } from "../api.js";
import { confirmFarDate } from "../doc_fields.js";
import { documentScreen } from "../document_screen.js";
import { checkFields, dateInput, dateOf, field, fillSelect, h, icon, moneyInput, msgBox, numberOf, select, showMsg } from "../dom.js";
import { run } from "../feedback.js";
import { kes, matches, num, showDate, todayIso } from "../format.js";
import { label, list, refreshState } from "../state.js";
import { openViewer, viewButton } from "../viewer.js";

export default function build(root) {
  const f = {
    debit: select([]), credit: select([]),
    amount: moneyInput({ name: "amountKES" }),
    date: dateInput({ name: "entryDate" }, todayIso()),
    narration: h("textarea", { name: "narration", rows: "2", placeholder: "e.g. Owner capital introduced into the bank account" })
  };
  const box = msgBox();
  const submit = h("button", { class: "btn", type: "submit" }, icon("fa-book"), "Post journal");
  const form = h("form", { novalidate: true, "aria-label": "New manual journal" },
    h("div", { class: "fields" },
      field("Debit account", f.debit, { required: true, wide: true }),
      field("Credit account", f.credit, { required: true, wide: true }),
      field("Amount (KES)", f.amount, { required: true }),
      field("Entry date", f.date),
      field("Narration (audit explanation)", f.narration, { required: true, wide: true })),
    h("div", { class: "actions" }, submit),
    box);
  const screen = documentScreen(root, {
    title: "Journals", icon: "fa-book",
    lead: "Every document posts a journal entry. Post a manual journal for adjustments no document covers: capital introduced, corrections, transfers.",
    formTitle: "New manual journal", form,
    listTitle: "Journal entries", kind: "journals", searchPlaceholder: "Search journals",
    noMatch: "No journal matches your search.", empty: "No journal entries yet.", draftKey: "journals",
    columns: () => [
      { label: "Entry", value: (j) => h("span", { class: "docno" }, j.entryNo) },
      { label: "Date", value: (j) => showDate(j.entryDate), cls: "nowrap" },
      { label: "Source", value: (j) => j.sourceDoc },
      { label: "Narration", value: (j) => j.narration },
      { label: "Debit", value: (j) => j.debitSummary },
      { label: "Credit", value: (j) => j.creditSummary },
      { label: "Amount", num: true, value: (j) => kes(j.totalDebitKES) },
      { label: "", cls: "acts", value: (j) => viewButton("journal", j.entryNo, screen.listMsg) }]
  });
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    if (!checkFields(form)) return;
    if (!confirmFarDate(dateOf(f.date), "entry date")) return;
    run(submit, box, "Posting…", async () => {
      const d = await api("POST", "/api/journal", {
        debitAccountCode: f.debit.value, creditAccountCode: f.credit.value,
        amountKES: numberOf(f.amount), entryDate: dateOf(f.date), narration: f.narration.value
      });
      f.amount.value = ""; f.narration.value = "";
      screen.clearDraft();
      showMsg(box, "ok", "Journal " + d.entryNo + " posted.");
      await refreshState();
      openViewer("Journal entry " + d.entryNo, d.journalHTML, "");
    });
  });

  return {
    update() {
      const accts = list("accounts").map((a) => ({ value: a.code, text: a.code + " " + a.name }));
      fillSelect(f.debit, [{ value: "", text: "Choose the debit account…" }].concat(accts));
      fillSelect(f.credit, [{ value: "", text: "Choose the credit account…" }].concat(accts));
      screen.refreshList();
    }
  };
}

