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

// Types one line into the focused description and the inputs after it, with
// the Tab key; the VAT class is chosen by typing its first letters.
async function typeLine(page, { description, qty, unit, price, vatClass }) {
  await page.keyboard.type(description);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Control+A");
  await page.keyboard.type(String(qty));
  await page.keyboard.press("Tab");
  await page.keyboard.type(unit);
  await page.keyboard.press("Tab");
  await page.keyboard.type(price);
  await page.keyboard.press("Tab");
  await page.keyboard.type(vatClass);
  await page.keyboard.press("Tab");
}

// Each control of the line editor that cuts off what it holds: an input
// whose text is wider than its box, a select whose chosen text is.
async function cutControls(editor) {
  return editor.evaluate((el) => {
    const out = [];
    const c = document.createElement("canvas").getContext("2d");
    for (const ctl of el.querySelectorAll(".line-row input, .line-row select")) {
      const st = getComputedStyle(ctl);
      const name = ctl.getAttribute("aria-label");
      if (ctl.tagName === "SELECT") {
        c.font = st.fontWeight + " " + st.fontSize + " " + st.fontFamily;
        const text = ctl.options[ctl.selectedIndex].text;
        const room = ctl.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight) - 20;
        if (c.measureText(text).width > room) out.push(name + " shows " + JSON.stringify(text) + " in " + Math.round(room) + " px");
      } else if (ctl.value && ctl.scrollWidth > ctl.clientWidth + 1) {
        out.push(name + " cuts " + JSON.stringify(ctl.value));
      }
    }
    return out;
  });
}

module.exports = [
  {
    name: "layout: the line editor has headings, money as money and VAT classes in words, at desktop and phone sizes",
    async run({ page, screenshots }) {
      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await page.reload();
        await open(page, "Tax invoices");
        const f = form(page, "New tax invoice");
        await f.getByRole("button", { name: "Add line" }).click();
        await typeLine(page, { description: "Cement 50 kg", qty: 2, unit: "bag", price: "1250", vatClass: "Z" });
        await page.keyboard.press("Enter");
        await typeLine(page, { description: "Transport to site", qty: 1, unit: "trip", price: "12500.5", vatClass: "Ex" });
        const editor = f.locator(".line-editor");
        // Prices read back as money once left; the classes in words.
        check(await f.getByLabel("Line 1 unit price").inputValue() === "1,250.00", "line 1 price: " + await f.getByLabel("Line 1 unit price").inputValue());
        check(await f.getByLabel("Line 2 unit price").inputValue() === "12,500.50", "line 2 price: " + await f.getByLabel("Line 2 unit price").inputValue());
        for (const [n, text] of [[1, "Zero-rated"], [2, "Exempt"]]) {
          const shown = await f.getByLabel("Line " + n + " VAT class").evaluate((s) => s.options[s.selectedIndex].text);
          check(shown === text, "line " + n + " class reads " + JSON.stringify(shown));
        }
        await waitText(editor.locator(".line-totals"), /Total\s*KES 15,000\.50/);
        const cut = await cutControls(editor);
        check(!cut.length, size.name + ": " + cut.join("; "));
        const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
        check(sw <= cw + 1, size.name + ": the page fits the window width (" + sw + " > " + cw + ")");

        if (size.name === "desktop") {
          // The form across the page, the editor across the form, a line a
          // row under headings that stand over their columns.
          const main = await page.locator("main").boundingBox();
          const formBox = await f.boundingBox();
          const editorBox = await editor.boundingBox();
          check(formBox.width >= 0.85 * main.width, "the form takes the page's width: " + Math.round(formBox.width) + " of " + Math.round(main.width));
          check(editorBox.width >= formBox.width - 2, "the editor takes the form's width: " + Math.round(editorBox.width) + " of " + Math.round(formBox.width));
          const columns = [["Description", "Line 1 description"], ["Qty", "Line 1 quantity"], ["Unit", "Line 1 unit"],
            ["Unit price", "Line 1 unit price"], ["VAT class", "Line 1 VAT class"], ["Disc. %", "Line 1 discount %"]];
          const row = [];
          for (const [heading, control] of columns) {
            const head = editor.getByText(heading, { exact: false }).filter({ visible: true }).first();
            check(await head.isVisible(), "a heading " + heading);
            const hb = await head.boundingBox(), cb = await f.getByLabel(control, { exact: true }).boundingBox();
            const centre = hb.x + hb.width / 2;
            check(centre >= cb.x && centre <= cb.x + cb.width && hb.y < cb.y, heading + " stands over its column: heading " +
              Math.round(hb.x) + "+" + Math.round(hb.width) + ", field " + Math.round(cb.x) + "+" + Math.round(cb.width));
            row.push(cb.y + cb.height / 2);
            const below = await f.getByLabel(control.replace("Line 1", "Line 2"), { exact: true }).boundingBox();
            check(Math.abs(below.x - cb.x) < 2 && Math.abs(below.width - cb.width) < 2, heading + ": line 2 in line 1's column");
          }
          check(Math.max(...row) - Math.min(...row) < 6, "line 1 is one row: " + row.map(Math.round).join(", "));
          const amount = editor.locator(".line-row").first().locator(".l-amount");
          const lines = await amount.evaluate((el) => { const r = document.createRange(); r.selectNodeContents(el); return new Set(Array.from(r.getClientRects()).map((x) => Math.round(x.top))).size; });
          check(lines === 1, "the line's amount on one line: " + lines);
        }
        await page.screenshot({ path: path.join(screenshots, "layout-lines-" + size.name + ".png") });
        await f.getByRole("button", { name: "Clear" }).click();
      }
    }
  },
  {
    name: "layout: the invoice list is a table of rows on a laptop, cards on a phone, and says how long an invoice is overdue",
    async run({ page, engine, screenshots }) {
      const cases = [
        { name: "Fifteen Days Late Ltd", invoiceDate: isoDaysAhead(-45), dueDate: isoDaysAhead(-15), shows: "Overdue (15 days)" },
        { name: "One Day Late Ltd", invoiceDate: isoDaysAhead(-31), dueDate: isoDaysAhead(-1), shows: "Overdue (1 day)" },
        { name: "Due Today Ltd", invoiceDate: isoDaysAhead(-30), dueDate: isoDaysAhead(0), shows: "UNPAID" },
        { name: "Due Next Month Ltd", invoiceDate: isoDaysAhead(0), dueDate: isoDaysAhead(30), shows: "UNPAID" },
        { name: "Paid In Cash Ltd", invoiceDate: isoDaysAhead(-40), dueDate: isoDaysAhead(-10), shows: "PAID", extra: { tenderMode: "CASH" } },
        { name: "Part Paid Late Ltd", invoiceDate: isoDaysAhead(-33), dueDate: isoDaysAhead(-3), shows: "Overdue (3 days)", part: 200 }
      ];
      for (let n = 1; n <= 8; n++) await postInvoice(engine, "Filler Customer " + n, 100 * n);
      for (const c of cases) {
        const d = await postInvoice(engine, c.name, 1000, Object.assign({ invoiceDate: c.invoiceDate, dueDate: c.dueDate }, c.extra || {}));
        c.no = d.invoiceNo;
        if (c.part) {
          const state = await engineApi(engine, "GET", "/api/state");
          const inv = state.invoices.find((i) => i.invoiceNo === c.no);
          await engineApi(engine, "POST", "/api/receipt", { invoiceId: inv.id, amountKES: c.part, paymentMode: "CASH" });
        }
      }
      for (const size of SIZES) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await page.reload();
        await open(page, "Tax invoices");
        const list = page.locator(".list-card");
        await waitText(list, "Filler Customer 1");
        for (const c of cases) {
          const row = list.locator("tr", { hasText: c.no });
          await waitText(row.locator("td").filter({ has: page.locator(".pill") }), c.shows);
          if (c.shows.startsWith("Overdue")) check(!(await row.innerText()).includes("UNPAID"), c.name + ": overdue in place of UNPAID");
        }
        const table = list.locator("table.list");
        if (size.name === "desktop") {
          check(await table.locator("thead").isVisible(), "column headings over the list");
          const rows = await table.locator("tbody tr").evaluateAll((trs) => trs.map((tr) => { const r = tr.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, display: getComputedStyle(tr).display }; }));
          check(rows.every((r) => r.display === "table-row"), "rows of a table: " + rows[0].display);
          check(rows[9].bottom - rows[0].top <= 600, "ten invoices within 600 px of the screen: " + Math.round(rows[9].bottom - rows[0].top));
          const wrap = await list.locator(".table-wrap").evaluate((el) => [el.scrollWidth, el.clientWidth]);
          check(wrap[0] <= wrap[1] + 1, "every column within the list's width: " + wrap.join(" > "));
        } else {
          const { sw, cw } = await page.evaluate(() => ({ sw: document.documentElement.scrollWidth, cw: document.documentElement.clientWidth }));
          check(sw <= cw + 1, "the phone's page fits its width (" + sw + " > " + cw + ")");
        }
        await page.screenshot({ path: path.join(screenshots, "layout-invoice-list-" + size.name + ".png"), fullPage: true });
      }
      // What is shown is the list's reading: the book keeps its status.
      const state = await engineApi(engine, "GET", "/api/state");
      const late = state.invoices.find((i) => i.invoiceNo === cases[0].no);
      check(late.status === "UNPAID", "the stored status stays UNPAID: " + late.status);
    }
  },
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
