// The Integrations screen: settings saved through it, secrets that the page
// only ever shows masked, and the notification list with its unread count.
// Run by run.js.
"use strict";

const { check, waitFor } = require("./helpers.js");

const fs = require("fs");
const path = require("path");

async function openIntegrations(page) {
  const menu = page.locator("#menuBtn");
  if (await menu.isVisible()) await menu.click();
  await page.locator("nav#nav").getByRole("link", { name: "Integrations" }).click();
  await page.locator("#integrationsSave").waitFor({ state: "visible" });
}
// Everything the page holds: its markup and the values of its fields.
async function pageText(page) {
  return page.evaluate(() => document.documentElement.outerHTML + "\n" +
    Array.from(document.querySelectorAll("input, select, textarea")).map((e) => e.value).join("\n"));
}
async function unread(page) {
  return page.evaluate(() => {
    const badge = document.getElementById("noticeCount");
    return badge.hidden ? 0 : Number(badge.textContent);
  });
}

const PAYSTACK_SECRET = "sk_live_0123456789abcdefXYZ_9f3a";
const TWILIO_TOKEN = "twilio-auth-token-5551234567";

module.exports = [
  {
    name: "integrations: the key fields carry the word the providers' refusals use",
    async run({ page }) {
      await openIntegrations(page);
      // The refusals say "Secret Key" (for instance "Enter your MSpace Username, Secret Key, and Sender ID first.").
      check(/Secret key/.test(await page.locator("label[for=" + await page.locator("[name=mspaceApiKey]").getAttribute("id") + "]").innerText()),
        "the MSpace key is called a secret key");
      for (const [provider, member] of [["africastalking", "apiKey"], ["twilio", "authToken"]]) {
        await page.selectOption("[name=smsProvider]", provider);
        const input = page.locator("[name='smsProviderConfig." + member + "']");
        const labelText = await page.locator("label[for=" + await input.getAttribute("id") + "]").innerText();
        check(/Secret key/.test(labelText), provider + ": " + labelText);
      }
      // The roles offered on the staff screen promise nothing the program lacks.
      await page.locator("nav#nav").getByRole("link", { name: /Staff/ }).click();
      await waitFor("the roles", async () => (await page.locator("main").innerText()).includes("Cashier / Front Desk"));
      const words = await page.locator("main").innerText();
      check(!/stock|check-ins|refund/i.test(words), "no role mentions stock, check-ins or refunds");
    }
  },
  {
    name: "integrations: saved secrets show only masked and clear on request",
    async run({ page, engine, screenshots }) {
      await openIntegrations(page);
      await page.fill("[name=paystackPublicKey]", "pk_live_duka");
      await page.fill("[name=paystackSecretKey]", PAYSTACK_SECRET);
      await page.fill("[name=paystackCurrency]", "kes");
      await page.selectOption("[name=smsProvider]", "twilio");
      await page.fill("[name='smsProviderConfig.accountSid']", "AC123");
      await page.fill("[name='smsProviderConfig.authToken']", TWILIO_TOKEN);
      await page.fill("[name=syncRoomCode]", "duka-7");
      await page.click("#integrationsSave");
      await waitFor("the saved message", async () => (await page.locator("main").innerText()).includes("Saved Paystack"));
      await page.screenshot({ path: path.join(screenshots, "integrations-saved.png"), fullPage: true });

      await page.reload();
      await openIntegrations(page);
      check(await page.inputValue("[name=paystackCurrency]") === "KES", "the currency is stored upper-cased");
      check(await page.inputValue("[name=syncRoomCode]") === "DUKA-7", "the room code is stored upper-cased");
      check(await page.inputValue("[name='smsProviderConfig.accountSid']") === "AC123", "the provider's account is kept");
      const shown = await page.locator("[data-secret=paystackSecretKey]").innerText();
      check(shown.includes("Saved: sk_li...9f3a"), "the Paystack secret shows as its mask: " + shown);
      check((await page.locator("[data-secret='smsProviderConfig.authToken']").innerText()).includes("Saved: twili...4567"),
        "the provider token shows as its mask");
      check(await page.inputValue("[name=paystackSecretKey]") === "", "the secret's field starts blank");
      const all = await pageText(page);
      check(!all.includes(PAYSTACK_SECRET) && !all.includes(TWILIO_TOKEN), "no saved secret is anywhere in the page");
      const file = fs.readFileSync(path.join(engine.appDir, "data", "tavuni_integrations.json"), "utf8");
      check(!file.includes(PAYSTACK_SECRET) && !file.includes(TWILIO_TOKEN), "no secret rests in clear in the file");

      // Saving again with blank secret fields keeps both secrets.
      await page.fill("[name=modemImei]", "35-2099 001761481");
      await page.click("#integrationsSave");
      await waitFor("the IMEI saved as digits", async () => (await page.inputValue("[name=modemImei]")) === "352099001761481");
      check((await page.locator("[data-secret=paystackSecretKey]").innerText()).includes("sk_li...9f3a"), "a blank field keeps the secret");
      check((await page.locator("[data-secret='smsProviderConfig.authToken']").innerText()).includes("twili...4567"), "a blank provider field keeps the token");

      await page.click("button[name=clearPaystackSecret]");
      await waitFor("the cleared secret", async () => (await page.locator("[data-secret=paystackSecretKey]").innerText()).includes("Not set"));
      check(await page.locator("button[name=clearPaystackSecret]").count() === 0, "nothing left to clear");
      check((await page.locator("[data-secret='smsProviderConfig.authToken']").innerText()).includes("twili...4567"), "clearing one secret keeps the others");
    }
  },
  {
    name: "integrations: a test notification lands in the list and the unread count follows",
    async run({ page, screenshots }) {
      await openIntegrations(page);
      check(await unread(page) === 0, "no notices at first");
      await page.click("#testNotice");
      await waitFor("one unread notice", async () => (await unread(page)) === 1);
      check((await page.locator("main").innerText()).includes("Notification logged"), "the engine's answer is shown");

      await page.click("#noticeBtn");
      await waitFor("the notice in the list", async () => (await page.locator("#noticePanel").innerText()).includes("Test notification"));
      await page.screenshot({ path: path.join(screenshots, "integrations-notices.png"), fullPage: true });
      check(await unread(page) === 0, "opening the list marks the notices read");
      await page.click("#noticeBtn");

      await page.reload();
      await openIntegrations(page);
      await waitFor("the list loaded", async () => page.evaluate(() => document.getElementById("noticeBtn").title === "Notifications"));
      check(await unread(page) === 0, "read notices stay read after a reload");
      await page.click("#testNotice");
      await waitFor("the new notice unread", async () => (await unread(page)) === 1);
      await page.click("#testNotice");
      await waitFor("two unread notices", async () => (await unread(page)) === 2);
    }
  }
];
