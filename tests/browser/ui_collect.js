// "Collect payment" on an open invoice against stand-in gateways: a Paystack
// STK push watched until the gateway reports success, a refused push that
// hands over a checkout link, a payment that fails, and a PayPal link whose
// approved order is captured. Run by run.js.
"use strict";

const { waitFor, waitText, check, open, engineApi } = require("./helpers.js");
const { startStandIn } = require("./stand_in.js");

// One stand-in for both gateways. `script` answers each request by its
// path: { "/charge": (path, body, n) => [status, object], ... }; a path
// ending in "*" is a prefix; n counts the calls to that entry.
function gateways(script) {
  return async () => {
    const calls = {};
    const service = await startStandIn((r) => {
      const key = Object.keys(script).find((p) => (p.endsWith("*") ? r.path.startsWith(p.slice(0, -1)) : r.path === p));
      if (!key) return null;
      const n = calls[key] = (calls[key] || 0) + 1;
      const [status, body] = script[key](r.path, r.body, n);
      return { status, body };
    });
    return {
      env: { ORVANTA_HOST_PAYSTACK: service.url, ORVANTA_HOST_PAYPAL_LIVE: service.url, ORVANTA_HOST_PAYPAL_SANDBOX: service.url },
      requests: service.requests,
      after: service.stop
    };
  };
}

async function openInvoice(engine) {
  await engineApi(engine, "POST", "/api/tavuni/integrations", {
    paystackSecretKey: "sk_test_collect_0123456789", paypalClientId: "client-1", paypalClientSecret: "paypal-secret-1" });
  return engineApi(engine, "POST", "/api/invoice", {
    customerName: "Amani Stores", itemSummary: "Maize flour 20 bags", amountInputKES: 1160,
    taxMode: "VAT_16_INCL", tenderMode: "CREDIT_INVOICE" });
}
// From the invoice list's "Collect payment" on the invoice's row.
async function openCollect(page, invoiceNo) {
  await open(page, "Tax invoices");
  await page.locator("tr", { hasText: invoiceNo }).getByRole("link", { name: "Collect payment" }).click();
  await waitText(page.locator("main h1"), "Collect payment");
  const f = page.getByRole("form", { name: "Collect payment" });
  await waitFor("the invoice to be chosen", async () => (await f.locator("select").first().inputValue()) !== "");
  return f;
}

module.exports = [
  {
    name: "collect: a Paystack M-Pesa prompt is watched until the gateway confirms it",
    before: gateways({
      "/charge": () => [200, { status: true, message: "Charge attempted" }],
      "/transaction/verify/*": (p, b, n) => [200, { status: true, data: n < 2
        ? { status: "ongoing", amount: 116000 } : { status: "success", amount: 116000, gateway_response: "Approved" } }]
    }),
    async run({ page, engine, prepared: setup }) {
      const inv = await openInvoice(engine);
      const f = await openCollect(page, inv.invoiceNo);
      check(await f.getByLabel("Amount (KES)").inputValue() === "1160.00", "the open balance is proposed");
      await f.getByLabel("Customer phone").fill("0712 345 678");
      await f.getByRole("button", { name: "Collect payment" }).click();
      await waitText(f, "M-Pesa STK prompt sent to customer (+254712345678). Watching for confirmation...");
      await waitText(page.locator("#collectStatus"), "Payment confirmed", 20000);
      const charge = setup.requests.find((r) => r.path === "/charge");
      const sent = JSON.parse(charge.body);
      check(sent.amount === 116000 && sent.mobile_money.phone === "+254712345678", "the push: " + charge.body);
      check(sent.metadata.description === "Invoice " + inv.invoiceNo, "the description names the invoice");
      check(charge.headers.authorization === "Bearer sk_test_collect_0123456789", "the merchant's key");
      const verifies = setup.requests.filter((r) => r.path.startsWith("/transaction/verify/"));
      check(verifies.length === 2 && verifies[0].path === "/transaction/verify/" + sent.reference, "polled until paid: " + verifies.length);
      await f.page().getByRole("link", { name: "Record the receipt for " + inv.invoiceNo }).click();
      await waitText(page.locator("main h1"), "Receipts");
    }
  },
  {
    name: "collect: a refused push hands over the checkout link, and a failed payment stops the watch",
    before: gateways({
      "/charge": () => [400, { status: false, message: "Charge attempted" }],
      "/transaction/initialize": () => [200, { status: true, data: { authorization_url: "https://checkout.stand-in/abc" } }],
      "/transaction/verify/*": () => [200, { status: true, data: { status: "failed", amount: 116000 } }]
    }),
    async run({ page, engine, prepared: setup }) {
      const inv = await openInvoice(engine);
      const f = await openCollect(page, inv.invoiceNo);
      await f.getByLabel("Customer phone").fill("0712345678");
      await f.getByRole("button", { name: "Collect payment" }).click();
      await waitText(f, "Paystack checkout link ready.");
      check(await page.locator("#collectLink").getAttribute("href") === "https://checkout.stand-in/abc", "the checkout link");
      await waitText(page.locator("#collectStatus"), "The payment failed", 20000);
      const before = setup.requests.length;
      await new Promise((r) => setTimeout(r, 4000));
      check(setup.requests.length === before, "no more polling after a final state");
    }
  },
  {
    name: "collect: a PayPal link is watched and the approved order captured",
    before: gateways({
      "/v1/oauth2/token": () => [200, { access_token: "TOKEN-1" }],
      "/v2/checkout/orders": () => [201, { id: "ORD-7", links: [{ rel: "approve", href: "https://paypal.stand-in/approve/ORD-7" }] }],
      "/v2/checkout/orders/ORD-7": () => [200, { id: "ORD-7", status: "APPROVED" }],
      "/v2/checkout/orders/ORD-7/capture": () => [201, { id: "ORD-7", status: "COMPLETED" }]
    }),
    async run({ page, engine, prepared: setup }) {
      const inv = await openInvoice(engine);
      const f = await openCollect(page, inv.invoiceNo);
      await f.getByLabel("Gateway").selectOption("paypal");
      await f.getByLabel("Amount (USD)").fill("9");
      await f.getByRole("button", { name: "Collect payment" }).click();
      await waitText(f, "PayPal checkout opened ($9.00 USD)");
      check(await page.locator("#collectLink").getAttribute("href") === "https://paypal.stand-in/approve/ORD-7", "the approval link");
      await waitText(page.locator("#collectStatus"), "Payment confirmed (ORD-7)", 20000);
      const capture = setup.requests.find((r) => r.path === "/v2/checkout/orders/ORD-7/capture");
      check(capture && capture.method === "POST" && capture.headers.authorization === "Bearer TOKEN-1", "captured with the token");
    }
  }
];
