// The business profile and the customer book: saved through their screen,
// found by search, edited and deleted, and recalled into the document forms
// (name, KRA PIN and phone in one click). Run by run.js.
"use strict";

const path = require("path");
const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");

function form(page, name) { return page.getByRole("form", { name }); }

module.exports = [
  {
    name: "customers: the business's details from Settings, and a customer book with search, edit and delete",
    async run({ page, engine, screenshots }) {
      // One place for the business's details: Settings. The customer screen shows them and leads there.
      await engineApi(engine, "POST", "/api/settings", { companyName: "Kima Traders", kraPinInfo: "KRA PIN: P051234567X", phoneEmail: "0700 111 222 · pay@kima.co.ke" });
      await page.reload();
      await open(page, "Customers");
      const business = page.getByRole("region", { name: "Your business" });
      await waitText(business, "Kima Traders");
      await waitText(business, "KRA PIN: P051234567X");
      await waitText(business, "pay@kima.co.ke");
      check(await page.getByRole("form", { name: "Business profile" }).count() === 0, "no second form for the same details");
      await business.getByRole("link", { name: "Change them in Settings" }).click();
      await waitText(page.locator("main h1"), "Settings");
      // The PIN line is checked as it is left: warned, never refused.
      const pinLine = page.getByRole("form", { name: "Company settings" }).getByLabel("KRA PIN line");
      await pinLine.fill("KRA PIN: 12345");
      await pinLine.blur();
      await waitText(page.getByRole("form", { name: "Company settings" }), "A KRA PIN is a letter, nine digits and a letter");
      await pinLine.fill("KRA PIN: P051234567X");
      await waitFor("the warning to go once the PIN is right", async () =>
        (await page.locator(".fwarn").count()) === 0);
      await open(page, "Customers");

      const cust = form(page, "Customer");
      const add = async (name, phone, pin) => {
        await cust.getByLabel("Customer name").fill(name);
        await cust.getByLabel("Phone").fill(phone);
        await cust.getByLabel("KRA PIN").fill(pin);
        await cust.getByRole("button", { name: "Save customer" }).click();
        await waitText(cust, "Customer saved for instant recall!");
      };
      await add("Amani Stores", "0712345678", "p000111222a");
      check(await cust.locator(".fwarn").count() === 0, "a good PIN is not warned about");
      // A PIN of the wrong shape is warned about and kept as typed.
      await cust.getByLabel("KRA PIN").fill("12345");
      await cust.getByLabel("Customer name").focus();
      await waitText(cust, "A KRA PIN is a letter, nine digits and a letter");
      await cust.getByLabel("KRA PIN").fill("");
      await add("Baraka Hardware", "0722000111", "");
      const list = page.getByRole("region", { name: "Customer book" });
      await waitText(list, "Baraka Hardware");
      await waitText(list, "P000111222A");
      await list.getByRole("searchbox").fill("0722");
      await waitFor("the search to narrow the book", async () => !(await list.innerText()).includes("Amani Stores"));
      await list.getByRole("searchbox").fill("");
      // Edit: the same record, not a second one.
      await page.locator("tr", { hasText: "Amani Stores" }).getByRole("button", { name: "Edit" }).click();
      await cust.getByLabel("E-mail").fill("pay@amani.co.ke");
      await cust.getByRole("button", { name: "Save customer" }).click();
      await waitText(list, "pay@amani.co.ke");
      let book = (await engineApi(engine, "GET", "/api/tavuni/customers")).customers;
      check(book.length === 2 && book[0].name === "Amani Stores" && book[0].email === "pay@amani.co.ke", "edited in place: " + JSON.stringify(book));
      await page.screenshot({ path: path.join(screenshots, "customers.png"), fullPage: true });
      page.once("dialog", (d) => d.accept());
      await page.locator("tr", { hasText: "Baraka Hardware" }).getByRole("button", { name: "Delete" }).click();
      await waitFor("the deleted row to go", async () => !(await list.innerText()).includes("Baraka Hardware"));
      book = (await engineApi(engine, "GET", "/api/tavuni/customers")).customers;
      check(book.length === 1 && book[0].name === "Amani Stores", "one left: " + JSON.stringify(book));
    }
  },
  {
    name: "customers: the customer book fills name, KRA PIN and phone in the invoice and quotation forms",
    async run({ page, engine }) {
      await engineApi(engine, "POST", "/api/tavuni/customers", { name: "Amani Stores", phone: "0712345678", kraPin: "P000111222A" });
      await engineApi(engine, "POST", "/api/tavuni/customers", { name: "Baraka Hardware", phone: "0722000111" });
      await open(page, "Tax invoices");
      const f = form(page, "New tax invoice");
      await f.getByLabel("Find in customer book").fill("amani");
      const pick = f.getByRole("button", { name: /Amani Stores/ });
      await pick.click();
      check(await f.locator("[name=customerName]").inputValue() === "Amani Stores", "name filled");
      check(await f.locator("[name=customerKraPin]").inputValue() === "P000111222A", "PIN filled");
      check(await f.locator("[name=customerContact]").inputValue() === "0712345678", "phone filled");
      await f.getByLabel("Find in customer book").fill("nobody");
      await waitText(f, "No saved customer matches");

      await open(page, "Quotations");
      const q = form(page, "New quotation");
      await q.getByLabel("Find in customer book").fill("0722");
      await q.getByRole("button", { name: /Baraka Hardware/ }).click();
      check(await q.locator("[name=customerName]").inputValue() === "Baraka Hardware", "quotation name filled");
    }
  }
];
