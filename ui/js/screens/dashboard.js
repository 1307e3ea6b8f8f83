// The dashboard: ledger figures, cash and bank with a flag on a negative
import { api } from "../api.js";
import { clear, h, icon, pageHead, table } from "../dom.js";
import { isNegativeAmount, kes, num, pct, round2, sameAmount } from "../format.js";
import { app, label, list } from "../state.js";
import { mayOpen, seesFinancials } from "../staff_gate.js";
// balance, ledger health, the trial balance check and the chart of accounts.

export default function build(root) {
  const kpiBox = h("div", { class: "kpis", id: "kpis" });
  const warnBox = h("div", { class: "warnings" });
  const backupBox = h("div", { class: "warnings", id: "backupWarning" });
  const tiles = h("div", { class: "tiles", id: "counts" });
  const health = h("div", { class: "card", id: "health" });
  const tb = h("div", { class: "card", id: "trialBalance" });
  const accounts = h("div", { class: "card", id: "accounts" });
  root.append(
    ...pageHead("Dashboard", "fa-gauge-high", "Your books at a glance. Figures update after every document you post."),
    h("div", { class: "quick" },
      mayOpen("invoices") ? h("a", { class: "btn", href: "#invoices" }, icon("fa-plus"), "New tax invoice") : null,
      mayOpen("receipts") ? h("a", { class: "btn secondary", href: "#receipts" }, icon("fa-hand-holding-dollar"), "Receive payment") : null,
      mayOpen("expenses") ? h("a", { class: "btn secondary", href: "#expenses" }, icon("fa-money-bill-wave"), "Record expense") : null,
      mayOpen("mpesa") ? h("a", { class: "btn secondary", href: "#mpesa" }, icon("fa-mobile-screen-button"), "Import M-Pesa") : null),
    backupBox, warnBox, kpiBox, tiles, health, tb, accounts);

  // Until a backup password is set nothing is backed up: say so, and lead to the screen that sets it.
  if (mayOpen("backups")) {
    api("GET", "/api/tavuni/backup/status").then((status) => {
      const c = status && typeof status.config === "object" && status.config ? status.config : {};
      if (c.passphraseConfigured === true || c.passphraseLocked === true) return;
      backupBox.append(h("div", { class: "msg show warn", role: "status", "data-warning": "no-backups" },
        icon("fa-shield-halved"),
        h("div", null, h("strong", null, "Your books are not backed up yet. "),
          "Set a backup password and a copy is made every day on its own. ",
          h("a", { class: "btn small", href: "#backups" }, "Set up backups"))));
    }).catch(() => {});
  }

  function kpi(labelText, value, sub, opts) {
    opts = opts || {};
    const v = num(value);
    return h("div", { class: "kpi" + (opts.money !== false && isNegativeAmount(v) ? " neg" : ""), "data-kpi": opts.key || null },
      h("div", { class: "label" }, labelText),
      h("div", { class: "value" }, opts.money === false ? String(v) : kes(v)),
      sub ? h("div", { class: "sub" }, sub) : null);
  }
  // The cash and bank accounts each with its own balance: a negative one is
  // flagged, never netted away inside a positive total.
  function cashKpi(k) {
    const parts = [["Cash & M-Pesa", k.cashMpesaKES, "cashMpesa"], ["Bank", k.bankBalanceKES, "bank"]];
    const box = kpi("Cash & bank", k.cashAndBankKES, null, { key: "cash" });
    for (const [name, value, key] of parts) {
      const negative = isNegativeAmount(value);
      box.appendChild(h("div", { class: "sub" + (negative ? " negative" : ""), "data-account": key },
        negative ? icon("fa-triangle-exclamation") : null, name + " " + kes(value), negative ? " — below zero" : ""));
      if (negative) box.classList.add("flag");
    }
    return box;
  }
  function cashWarnings(k) {
    const out = [];
    for (const [name, code, value] of [["Cash & M-Pesa", "1010", k.cashMpesaKES], ["Bank", "1020", k.bankBalanceKES]]) {
      if (isNegativeAmount(value)) {
        out.push(h("div", { class: "msg show error", role: "alert", "data-warning": "negative-" + code },
          icon("fa-triangle-exclamation"),
          h("div", null, h("strong", null, name + " (" + code + ") is below zero: " + kes(value) + ". "),
            "More has been paid out of it than was recorded coming in. Check for a receipt not yet recorded, a payment posted twice, or a payment made from another account.")));
      }
    }
    return out;
  }
  return {
    update() {
      clear(warnBox);
      clear(kpiBox); clear(tiles); clear(health); clear(tb); clear(accounts);
      if (!app.S || !app.S.kpis) {
        health.appendChild(h("p", { class: "muted" }, app.stateError ? "The books could not be loaded (see the message above)." : "Loading your books…"));
        return;
      }
      const k = app.S.kpis;
      const figures = seesFinancials();
      // A role without the books' figures sees its counts, nothing more.
      kpiBox.hidden = tb.hidden = accounts.hidden = !figures;
      if (figures) warnBox.append(...cashWarnings(k));
      if (figures) kpiBox.append(
        kpi(label("revenue"), k.totalRevenueKES, "Revenue (4010)", { key: "revenue" }),
        kpi("Gross profit", k.grossProfitKES, "After " + label("direct") + ": " + kes(k.totalDirectCostKES), { key: "gross" }),
        kpi("Net profit", k.netProfitKES, "After operating expenses: " + kes(k.totalOperatingExpKES), { key: "net" }),
        cashKpi(k),
        kpi("Receivables", k.accountsReceivableKES, num(k.openInvoiceCount) + " open of " + num(k.invoiceCount) + " invoices", { key: "receivables" }),
        kpi("Payables", k.accountsPayableKES, "Owed to suppliers (2010)", { key: "payables" }),
        kpi("VAT payable to KRA", k.netVatPayableKES, "Output " + kes(k.outputVatKES) + " − input " + kes(k.inputVatKES), { key: "vat" }),
        kpi("WHT receivable", k.withholdingTaxAssetKES, "Certificates to claim (1150)", { key: "wht" })
      );
      const tile = (page, value, text, key) => mayOpen(page) ? h("a", { class: "tile", href: "#" + page, "data-count": key },
        h("strong", null, String(num(value))), h("span", null, text)) : null;
      tiles.append(...[
        tile("invoices", k.invoiceCount, "Invoices (" + num(k.openInvoiceCount) + " open)", "invoices"),
        tile("receipts", k.receiptCount, "Receipts", "receipts"),
        tile("expenses", k.expenseCount, "Expense vouchers", "vouchers"),
        tile("quotations", k.quotationCount, "Quotations (" + num(k.openQuotationCount) + " open)", "quotations"),
        tile("creditnotes", k.creditNoteCount, "Credit notes", "creditnotes"),
        tile("mpesa", k.unmatchedMpesaCount, "Open M-Pesa items", "mpesa")].filter(Boolean));

      const p = app.S.progress || {};
      const hp = Math.max(0, Math.min(100, num(p.healthPct)));
      health.append(
        h("h2", null, icon("fa-shield-halved"), "Ledger health"),
        h("div", { class: "health" },
          h("div", { class: "pct", id: "healthPct" }, pct(hp)),
          h("div", { style: "flex:1;min-width:180px" },
            h("div", { class: "bar", role: "meter", "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": String(hp), "aria-label": "Ledger health" },
              h("div", { style: "width:" + hp + "%" })),
            h("div", { style: "margin-top:6px;font-weight:700", id: "statusLabel" }, p.statusLabel || ""))),
        h("div", { class: "milestones" }, (Array.isArray(p.milestones) ? p.milestones : []).map((m) =>
          h("div", { class: "milestone" + (m.unlocked ? " on" : ""), "data-code": m.code || "" },
            h("div", { class: "ico" }, icon(m.icon)),
            h("div", null,
              h("strong", null, m.title || ""),
              h("span", null, m.desc || ""),
              h("span", { class: "state" }, m.unlocked ? "Achieved" : "Not yet"))))));

      if (!figures) return;
      const dr = num(k.trialBalanceDrKES), cr = num(k.trialBalanceCrKES);
      const diff = round2(dr - cr);
      const ok = sameAmount(dr, cr);
      tb.append(
        h("h2", null, icon(ok ? "fa-scale-balanced" : "fa-scale-unbalanced"), "Trial balance check",
          h("span", { class: "pill " + (ok ? "ok" : "bad"), style: "margin-left:auto" }, ok ? "Debits = Credits" : "Out of balance")),
        h("div", { class: "tb" },
          h("div", null, "Debit balances", h("strong", null, kes(dr))),
          h("div", null, "Credit balances", h("strong", null, kes(cr))),
          h("div", null, "Difference", h("strong", null, kes(diff)))),
        h("p", { class: "small muted", style: "margin:10px 0 0" },
          "Gross postings: debits " + kes(k.totalGrossDebitsKES) + ", credits " + kes(k.totalGrossCreditsKES) + ". ",
          h("a", { href: "#reports" }, "Preview the trial balance")));

      accounts.append(h("h2", null, icon("fa-layer-group"), "Chart of accounts"),
        table([
          { label: "Account", value: (a) => [h("strong", null, a.code + " "), a.name, h("div", { class: "small muted" }, a.category)] },
          { label: "Debit", num: true, value: (a) => num(a.closingDebitKES) > 0 ? kes(a.closingDebitKES) : "—" },
          { label: "Credit", num: true, value: (a) => num(a.closingCreditKES) > 0 ? kes(a.closingCreditKES) : "—" }
        ], list("accounts"), "No accounts yet.", true));
    }
  };
}

