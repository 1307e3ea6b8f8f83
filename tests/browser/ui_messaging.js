// Messaging and support: a document's "Send" prefills the message, the
// edited text goes out by SMS (MSpace) and WhatsApp (an instance service)
// to stand-ins on this machine, the SMS log shows the attempt, an e-mail
// without settings is refused in words; support tickets are listed with
// their state, delivered or waiting. Run by run.js.
"use strict";

const http = require("http");
const path = require("path");
const { waitFor, waitText, check, engineApi } = require("./helpers.js");
const { startStandIn } = require("./stand_in.js");

// An outside provider on a loopback port that records what it is sent.
async function standIn() {
  const seen = [];
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => { body += c; });
    req.on("end", () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.end("queued");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { seen, base: "http://127.0.0.1:" + server.address().port, close: () => new Promise((r) => server.close(r)) };
}

function isoDaysAhead(days) {
  const d = new Date(); d.setDate(d.getDate() + days);
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
const dmy = (iso) => iso.slice(8, 10) + "/" + iso.slice(5, 7) + "/" + iso.slice(0, 4);

module.exports = [
  {
    name: "messaging: an invoice's Send prefills an editable message that goes out by SMS and WhatsApp",
    async run({ page, engine, screenshots }) {
      const provider = await standIn();
      try {
        await engineApi(engine, "POST", "/api/tavuni/integrations", {
          mspaceEndpoint: provider.base + "/smsapi/v2/sendtext", mspaceApiKey: "ms-key-1", mspaceUsername: "duka",
          mspaceSenderId: "DUKA", defaultSmsChannel: "mspace", waProvider: "ultramsg",
          waProviderConfig: { instanceUrl: provider.base + "/instance7/messages/chat", accessToken: "wa-token-1" }
        });
        const due = isoDaysAhead(14);
        const inv = await engineApi(engine, "POST", "/api/invoice", {
          customerName: "Wanjiku O'Brien", itemSummary: "Maize flour", taxMode: "VAT_16_EXCL",
          tenderMode: "CREDIT_INVOICE", amountInputKES: 1000, dueDate: due });
        await page.goto(engine.url + "#invoices");
        const row = page.locator("tr", { hasText: inv.invoiceNo });
        await row.getByRole("link", { name: "Send" }).click();
        await waitText(page.locator("main h1"), "Messages");
        const message = page.locator("[name=sendMessage]");
        const prefilled = await waitFor("the prefilled message", async () => {
          const v = await message.inputValue();
          return v.includes(inv.invoiceNo) ? v : null;
        });
        check(prefilled.includes("Wanjiku O'Brien"), "the message names the customer: " + prefilled);
        check(prefilled.includes("KES 1,160.00"), "the message gives the amount: " + prefilled);
        check(prefilled.includes(dmy(due)), "the message gives the due date: " + prefilled);

        await page.fill("[name=sendRecipient]", "0712 000 001");
        const edited = prefilled + " Lipa na M-Pesa: 'Till 5555'.";
        await message.fill(edited);
        await page.click("#sendMessageBtn");
        await waitText(page.locator("main"), "Message sent via MSpace.");
        const sms = provider.seen.find((r) => r.url === "/smsapi/v2/sendtext");
        check(sms, "MSpace was called: " + JSON.stringify(provider.seen));
        check(sms.headers.apikey === "ms-key-1", "MSpace got the key");
        const body = JSON.parse(sms.body);
        check(body.recipient === "0712 000 001" && body.message === edited, "MSpace got the edited text: " + sms.body);
        await waitText(page.getByRole("region", { name: "SMS log" }), "Dispatched");
        await page.screenshot({ path: path.join(screenshots, "messaging-sms-sent.png"), fullPage: true });

        await page.selectOption("[name=sendChannel]", "whatsapp");
        await page.click("#sendMessageBtn");
        await waitText(page.locator("main"), "WhatsApp message sent!");
        const wa = provider.seen.find((r) => r.url === "/instance7/messages/chat");
        check(wa && JSON.parse(wa.body).body === edited && JSON.parse(wa.body).to === "0712 000 001",
          "the instance got the message: " + JSON.stringify(wa));

        // E-mail without saved settings: refused in words, nothing sent.
        const before = provider.seen.length;
        await page.selectOption("[name=sendChannel]", "email");
        await waitText(page.locator("main"), "E-mail address");
        await page.fill("[name=sendRecipient]", "wanjiku@example.co.ke");
        await page.click("#sendMessageBtn");
        await waitText(page.locator("main"), "Save your Email provider settings first.");
        check(provider.seen.length === before, "no provider was called for the refused e-mail");
      } finally {
        await provider.close();
      }
    }
  },
  {
    name: "messaging: receipts and quotations send their own facts",
    async run({ page, engine }) {
      const inv = await engineApi(engine, "POST", "/api/invoice", {
        customerName: "Otieno Traders", itemSummary: "Cement", taxMode: "VAT_16_EXCL",
        tenderMode: "CREDIT_INVOICE", amountInputKES: 500 });
      const until = isoDaysAhead(30);
      await engineApi(engine, "POST", "/api/quotation", { customerName: "Otieno Traders", description: "Roofing", subtotalKES: 2000, validUntil: until });
      const state = await (await fetch(new URL("/api/state", engine.url))).json();
      const invoiceId = state.invoices.find((i) => i.invoiceNo === inv.invoiceNo).id;
      const rct = await engineApi(engine, "POST", "/api/receipt", { invoiceId, amountKES: 200, paymentMode: "CASH" });

      await page.goto(engine.url + "#receipts");
      await page.locator("tr", { hasText: rct.receiptNo }).getByRole("link", { name: "Send" }).click();
      await waitText(page.locator("main h1"), "Messages");
      const thanks = await waitFor("the receipt's message", async () => {
        const v = await page.locator("[name=sendMessage]").inputValue();
        return v.includes(rct.receiptNo) ? v : null;
      });
      check(thanks.includes("received KES 200.00") && thanks.includes(inv.invoiceNo), "the receipt's facts: " + thanks);

      await page.goto(engine.url + "#quotations");
      await page.locator("tr", { hasText: "Otieno Traders" }).getByRole("link", { name: "Send" }).first().click();
      await waitText(page.locator("main h1"), "Messages");
      const text = await waitFor("the quotation's message", async () => {
        const v = await page.locator("[name=sendMessage]").inputValue();
        return v.includes("quotation") ? v : null;
      });
      check(text.includes("valid until " + dmy(until)), "the quotation's validity: " + text);
      await page.selectOption("[name=sendChannel]", "email");
      const subject = await page.locator("[name=sendSubject]").inputValue();
      check(/^Quotation QTN-/.test(subject), "the e-mail subject names the quotation: " + subject);
    }
  },
  {
    name: "messaging: Send fills the number and address saved in the customer book",
    async run({ page, engine }) {
      await engineApi(engine, "POST", "/api/tavuni/customers", { name: "Wanjiku Stores", phone: "0712 000 111", email: "accounts@wanjiku.co.ke" });
      await engineApi(engine, "POST", "/api/invoice", { customerName: "wanjiku stores ", itemSummary: "Sugar", taxMode: "VAT_16_EXCL", tenderMode: "CREDIT_INVOICE", amountInputKES: 800 });
      await page.goto(engine.url + "#invoices");
      await page.locator("tr", { hasText: "wanjiku stores" }).getByRole("link", { name: "Send" }).click();
      await waitText(page.locator("main h1"), "Messages");
      const recipient = page.locator("[name=sendRecipient]");
      await waitFor("the saved phone", async () => (await recipient.inputValue()) === "0712 000 111");
      await page.selectOption("[name=sendChannel]", "email");
      check(await recipient.inputValue() === "accounts@wanjiku.co.ke", "the saved address for an e-mail");
      // A number the user types stays whatever the channel.
      await page.selectOption("[name=sendChannel]", "sms");
      await recipient.fill("0799 999 999");
      await page.selectOption("[name=sendChannel]", "whatsapp");
      check(await recipient.inputValue() === "0799 999 999", "the typed number is kept");
    }
  },
  {
    name: "support: a ticket the service accepts is delivered, a refused one waits, provider requests are filed",
    async before() {
      const control = { accept: true };
      const service = await startStandIn((r) => {
        if (r.path !== "/api/suite/support-ticket") return null;
        return { body: control.accept ? { ok: true, ticket_ref: "SRV-0042" } : { ok: false } };
      });
      return { env: { TAVUNI_API_BASE: service.url }, after: service.stop, service, control };
    },
    async run({ page, screenshots, prepared }) {
      const menu = page.locator("#menuBtn");
      if (await menu.isVisible()) await menu.click();
      await page.locator("nav#nav").getByRole("link", { name: "Support" }).click();
      const list = page.getByRole("region", { name: "Support tickets" });
      await waitText(list, "No support tickets yet.");

      const ticket = page.getByRole("form", { name: "New support ticket" });
      await page.fill("[name=ticketName]", "Achieng");
      await page.fill("[name=ticketMessage]", "The VAT return shows last month");
      await page.click("#ticketSend");
      await waitText(ticket, "Please include your email or WhatsApp phone so we can reply.");
      check(prepared.service.requestsTo("/api/suite/support-ticket").length === 0, "a refused form sends nothing");

      await page.fill("[name=ticketPhone]", "0712000001");
      await page.fill("[name=ticketSubject]", "VAT return month");
      await page.click("#ticketSend");
      await waitText(ticket, "Ticket SRV-0042 reached the support team.");
      const sent = prepared.service.requestsTo("/api/suite/support-ticket")[0];
      check(sent.json.subject === "VAT return month" && sent.json.phone === "0712000001" && sent.json.name === "Achieng",
        "the service got the ticket: " + sent.body);
      const delivered = await waitText(list.locator("tr", { hasText: "SRV-0042" }), "Delivered");
      check(delivered.includes("VAT return month"), "the delivered row: " + delivered);

      // The service refuses: the ticket waits on this computer.
      prepared.control.accept = false;
      await page.fill("[name=ticketName]", "Achieng");
      await page.fill("[name=ticketEmail]", "achieng@duka.ke");
      await page.fill("[name=ticketSubject]", "Printer setup");
      await page.fill("[name=ticketMessage]", "The slip printer is not found");
      await page.click("#ticketSend");
      await waitText(ticket, "will be sent when this computer is online");
      const waiting = await waitText(list.locator("tr", { hasText: "Printer setup" }), "Waiting");
      check(waiting.includes("TCK-LOCAL-"), "the refused ticket keeps a local reference: " + waiting);

      await page.fill("[name=providerName]", "Zeta SMS");
      await page.fill("[name=providerCountry]", "Uganda");
      await page.click("#providerSend");
      await waitText(page.getByRole("form", { name: "Request a messaging provider" }), "Request filed as ticket TCK-LOCAL-");
      await waitText(list, "[PROVIDER REQUEST] SMS: Zeta SMS (Uganda)");
      await page.screenshot({ path: path.join(screenshots, "support-tickets.png"), fullPage: true });
    }
  },
  {
    name: "support: a display error of the page is reported to the maker's service once",
    async before() {
      const service = await startStandIn((r) => (r.path === "/api/suite/error-report" ? { body: { ok: true } } : null));
      return { env: { TAVUNI_API_BASE: service.url }, after: service.stop, service };
    },
    async run({ page, engine, prepared }) {
      await page.goto(engine.url + "#reports");
      await waitText(page.locator("main h1"), "Reports");
      // The same fault twice, as a display fault reaches the page.
      await page.evaluate(() => {
        for (let i = 0; i < 2; i++) window.dispatchEvent(new ErrorEvent("error", { message: "chart is undefined", error: new Error("chart is undefined") }));
      });
      const sent = await waitFor("the error report", () => prepared.service.requestsTo("/api/suite/error-report")[0]);
      check(sent.json.section === "reports" && sent.json.error_message === "chart is undefined", "the screen and the message: " + sent.body);
      check(sent.json.url.endsWith("#reports") && sent.json.user_agent.length > 0 && sent.json.error_stack.includes("Error"), "address, browser and stack: " + sent.body);
      await new Promise((r) => setTimeout(r, 500));
      check(prepared.service.requestsTo("/api/suite/error-report").length === 1, "reported once");
    }
  }
];
