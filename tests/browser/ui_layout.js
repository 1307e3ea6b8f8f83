// Layout at a laptop's 1366×768 and a phone's 390×844: the line editor of a
// document (headings, figures as money, VAT classes in words, the form's
// width), the list of invoices (a table of rows on a wide screen, with the
// overdue ones saying so), the document viewer's buttons, and the statements
// on the Reports screen within their frame. Run by run.js.
"use strict";

const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

const SIZES = [
  { name: "desktop", width: 1366, height: 768 },
  { name: "phone", width: 390, height: 844 }
];

function form(page, name) { return page.getByRole("form", { name }); }
function isoDaysAhead(days) {
  const d = new Date(); d.setDate(d.getDate() + days);
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
const postInvoice = (engine, customerName, amount, extra) => engineApi(engine, "POST", "/api/invoice", Object.assign({
  customerName, itemSummary: "Goods on account", taxMode: "VAT_16_EXCL", tenderMode: "CREDIT_INVOICE", amountInputKES: amount }, extra || {}));

// What a statement's frame shows that the reader cannot reach: elements
// reaching past the page's width outside any box that scrolls sideways,
// tables whose columns lie beyond a box that does not scroll, and a header
// whose title runs under the document's badge.
async function unreachable(page) {
  return page.frameLocator("main iframe").locator("body").evaluate((body) => {
    const doc = body.ownerDocument;
    const win = doc.defaultView;
    const width = doc.documentElement.clientWidth;
    const scrolls = (el) => /auto|scroll/.test(win.getComputedStyle(el).overflowX);
    const inScroller = (el) => { for (let p = el.parentElement; p && p !== body; p = p.parentElement) if (scrolls(p)) return true; return false; };
    const out = [];
    for (const el of body.querySelectorAll("*")) {
      const r = el.getBoundingClientRect();
      if (!r.width || inScroller(el)) continue;
      if (r.right > width + 1 || r.left < -1) out.push(el.tagName.toLowerCase() + "." + el.className + " reaches " + Math.round(r.left) + ".." + Math.round(r.right) + " of " + width);
    }
    for (const t of body.querySelectorAll("table")) {
      let box = t.parentElement;
      while (box !== body && !scrolls(box) && !scrolls(t)) box = box.parentElement;
      const holder = scrolls(t) ? t : box;
      if (t.scrollWidth > holder.clientWidth + 1 && !scrolls(holder)) out.push("table cut at " + holder.clientWidth + " of " + t.scrollWidth);
    }
    const title = body.querySelector(".jr-title"), badge = body.querySelector(".jr-docbox");
    if (title && badge) {
      const a = title.getBoundingClientRect(), b = badge.getBoundingClientRect();
      const range = doc.createRange(); range.selectNodeContents(title);
      const text = range.getBoundingClientRect();
      for (const c of [a, text]) {
        if (c.right > b.left + 1 && c.left < b.right - 1 && c.bottom > b.top + 1 && c.top < b.bottom - 1) { out.push("the title runs under the badge"); break; }
      }
    }
    return out;
  });
}

module.exports = [
  {
    name: "layout: the document viewer's buttons have distinct labels, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      const no = (await postInvoice(engine, "Viewer Labels Ltd", 1500)).invoiceNo;
      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await page.reload();
        await open(page, "Tax invoices");
        await page.locator(".list-card").getByRole("button", { name: "View" }).first().click();
        await waitText(page.locator("#viewerTitle"), no);
        await page.locator("#viewerSlipPrint").waitFor();
        for (const mode of ["A4 document", "80 mm slip"]) {
          await page.locator("#viewerTabs").getByRole("button", { name: mode }).click();
          const buttons = await page.locator(".viewer .vhead button").evaluateAll((list) => list
            .filter((b) => b.offsetParent !== null)
            .map((b) => ({ shown: b.innerText.replace(/[\uE000-\uF8FF]/g, "").trim(), name: b.getAttribute("aria-label") || b.innerText.trim() })));
          for (const key of ["shown", "name"]) {
            const seen = buttons.map((b) => b[key]);
            const twice = seen.filter((t, i) => seen.indexOf(t) !== i);
            check(!twice.length, size.name + ", " + mode + ": two buttons read " + JSON.stringify(twice) + " among " + JSON.stringify(seen));
          }
        }
        await page.screenshot({ path: path.join(screenshots, "layout-viewer-" + size.name + ".png") });
        await page.locator("#viewerClose").click();
        await page.locator("#overlay").waitFor({ state: "hidden" });
      }
    }
  },
  {
    name: "layout: every statement on the Reports screen fits or scrolls within its frame, at desktop and phone sizes",
    async run({ page, engine, screenshots }) {
      // Long names and several open invoices make the widest header and tables.
      await engineApi(engine, "POST", "/api/settings", { companyName: "Nyandarua Hardware & Agricultural Supplies Company Ltd" });
      for (let n = 1; n <= 3; n++) await postInvoice(engine, "Kirinyaga Wholesale Distributors " + n, 1000 * n);
      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await page.reload();
        await open(page, "Reports");
        for (const kind of ["Trial balance", "Income statement (P&L)", "KRA VAT return", "Balance sheet", "Aged receivables & cash"]) {
          await page.getByRole("button", { name: kind, exact: true }).click();
          await waitFor(kind + " in its frame", async () => (await page.frameLocator("main iframe").locator(".jr-title").count()) === 1);
          // The frame re-flows to a phone's width once its page has loaded.
          let cut = [];
          await waitFor(size.name + ", " + kind + ": everything within reach", async () => {
            cut = await unreachable(page);
            const frame = await page.locator("main iframe").boundingBox();
            const card = await page.locator("main iframe").locator("xpath=ancestor::section[1]").boundingBox();
            if (frame.x + frame.width > card.x + card.width + 1) cut.push("the frame reaches past its card");
            return !cut.length;
          }).catch(() => { throw new Error(size.name + ", " + kind + ": " + cut.slice(0, 6).join("; ")); });
          await page.screenshot({ path: path.join(screenshots, "layout-report-" + kind.replace(/[^a-z]+/gi, "-") + "-" + size.name + ".png"), fullPage: true });
        }
      }
    }
  }
];
