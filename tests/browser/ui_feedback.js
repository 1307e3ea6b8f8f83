// What a form says after each attempt: only what is wrong now. A message of
// the previous attempt (the engine's refusal in the message box, or the error
// line it put under a field) goes when the form is sent again, whether the
// new attempt stops at the form's own checks or at the engine. Run by run.js.
"use strict";

const { waitFor, check, open } = require("./helpers.js");

function form(page, name) { return page.getByRole("form", { name }); }

// The error texts on screen in the form: its message box and the error
// lines under its fields, as the user sees them.
async function shownErrors(f) {
  return f.evaluate((el) => Array.from(el.querySelectorAll(".msg.show.error, .ferr"))
    .filter((m) => m.offsetParent !== null)
    .map((m) => m.innerText.replace(/[\uE000-\uF8FF]/g, "").trim()));  // without the icons
}

// Waits until the form shows exactly the errors `wanted` matches, one each,
// in any order; `wanted` is a list of RegExps.
async function waitErrors(f, wanted, what) {
  let last = [];
  try {
    await waitFor(what, async () => {
      last = await shownErrors(f);
      return last.length === wanted.length && wanted.every((re) => last.filter((t) => re.test(t)).length === 1);
    });
  } catch (e) {
    throw new Error(what + ": the form shows " + JSON.stringify(last));
  }
}

function dmy(d) { return String(d.getDate()).padStart(2, "0") + "/" + String(d.getMonth() + 1).padStart(2, "0") + "/" + d.getFullYear(); }

module.exports = [
  {
    name: "feedback: each attempt at a form clears what the previous one said",
    async run({ page }) {
      // The tax invoice: the engine refuses first, then the form's own
      // checks stop the next attempts, then it posts.
      await open(page, "Tax invoices");
      const inv = form(page, "New tax invoice");
      const post = inv.getByRole("button", { name: "Post tax invoice" });
      await inv.getByLabel(/ name$/).fill("Mended Fields Ltd");
      await inv.getByLabel("Amount (KES)").fill("1000");
      await post.click();
      await waitErrors(inv, [/./], "the engine's refusal of an invoice without goods");
      const refusal = (await shownErrors(inv))[0];

      await inv.getByLabel("Goods or services supplied").fill("Cement, 10 bags");
      await inv.getByLabel("Invoice date").fill("31/02/2026");
      await post.click();
      await waitErrors(inv, [/^Invoice date: Write the date/], "only the date's error after the goods were mended (not \"" + refusal + "\")");

      await inv.getByLabel("Invoice date").fill(dmy(new Date()));
      await inv.getByLabel("Amount (KES)").fill("1,2OO");
      await post.click();
      await waitErrors(inv, [/^Amount \(KES\): Enter the amount in figures/], "only the amount's error after the date was mended");

      await inv.getByLabel("Amount (KES)").fill("1200");
      await post.click();
      await page.locator("#overlay").waitFor({ state: "visible" });
      await page.locator("#viewerClose").click();
      await waitErrors(inv, [], "no error once the invoice posted");
      check(/Tax invoice INV-\d{4}-\d+ posted/.test(await inv.locator(".msg.show.ok").innerText()), "the invoice posted");

      // Settings: the engine's refusal is shown under the field it names as
      // well; mending that field and meeting another refusal leaves one.
      await open(page, "Settings");
      const set = form(page, "Company settings");
      const save = set.getByRole("button", { name: "Save settings" });
      const cases = [
        { terms: "-5", rate: "16", errors: [/^Payment terms must be 0 days or more\.$/, /^Payment terms must be 0 days or more\.$/] },
        { terms: "30", rate: "150", errors: [/^Standard VAT rate percentage must be between/, /^Standard VAT rate percentage must be between/] },
        { terms: "3O", rate: "16", errors: [/^Payment terms: enter a whole number of days/] },
        { terms: "30", rate: "16", errors: [] }
      ];
      for (const c of cases) {
        await set.getByLabel("Payment terms (days)").fill(c.terms);
        await set.getByLabel("Standard VAT rate (%)").fill(c.rate);
        await save.click();
        // The same refusal in the box and under its field: two of one kind.
        const wanted = c.errors.length === 2 ? [c.errors[0]] : c.errors;
        let last = [];
        await waitFor("terms " + c.terms + ", rate " + c.rate + ": the form to show only " + c.errors.map(String).join(" and "), async () => {
          last = await shownErrors(set);
          if (c.errors.length === 0) return last.length === 0 && (await set.locator(".msg.show.ok").count()) === 1;
          return last.length === c.errors.length && last.every((t) => wanted[0].test(t));
        }).catch(() => { throw new Error("terms " + c.terms + ", rate " + c.rate + ": the form shows " + JSON.stringify(last)); });
      }
    }
  },
  {
    name: "feedback: a report period mended after a refusal shows no old message",
    async run({ page }) {
      await open(page, "Reports");
      await page.getByRole("button", { name: "KRA VAT return" }).click();
      const period = form(page, "VAT return period");
      const card = period.locator("xpath=ancestor::section[1]");
      await period.getByLabel("Period from").fill("01/11/2026");
      await period.getByRole("button", { name: "Show this period" }).click();
      await waitErrors(card, [/^Give the period's first and last date, or neither\.$/], "half a period refused");
      await period.getByLabel("Period to").fill("31/11/2026");
      await period.getByRole("button", { name: "Show this period" }).click();
      await waitErrors(card, [/^Period to: Write the date/], "only the impossible day's error once both dates are given");
    }
  }
];
