// Integrations: the connected services' settings (payment gateways, SMS,
// e-mail and WhatsApp providers, team sync, hardware, notifications). Saved
// secrets come back from the engine only as masks; their fields start blank,
// a blank field keeps the saved secret, and a saved secret is never sent back.
import { api } from "../api.js";
import { clear, field, h, icon, msgBox, pageHead, select, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { refreshNotices } from "../notices.js";

const options = (pairs) => pairs.map(([value, text]) => ({ value, text }));
const SMS_PROVIDERS = options([["mspace", "MSpace"], ["africastalking", "Africa's Talking"], ["twilio", "Twilio"], ["vonage", "Vonage"], ["clicksend", "ClickSend"]]);
const EMAIL_PROVIDERS = options([["resend", "Resend"], ["sendgrid", "SendGrid"], ["brevo", "Brevo"], ["mailgun", "Mailgun"], ["postmark", "Postmark"]]);
const WA_PROVIDERS = options([["direct_wa", "WhatsApp on this device"], ["meta_cloud", "Meta WhatsApp Cloud API"], ["twilio_wa", "Twilio WhatsApp"], ["ultramsg", "WhatsApp instance service"]]);

// The members of each provider configuration: [key, label, secret, the
// providers that read it]. Only the chosen provider's members are shown;
// the others keep their saved values.
const CONFIGS = {
  smsProviderConfig: [["username", "User name", false, ["africastalking", "clicksend"]],
    ["accountSid", "Account SID", false, ["twilio"]],
    // The providers' refusals ask for the "Secret Key": the labels carry that word too.
    ["apiKey", "Secret key (API key)", true, ["africastalking", "clicksend", "vonage"]],
    ["authToken", "Secret key (auth token)", true, ["twilio"]],
    ["apiSecret", "API secret", true, ["vonage"]],
    ["senderId", "Sender ID", false, ["africastalking", "clicksend", "vonage"]],
    ["fromNumber", "From number", false, ["twilio"]]],
  emailProviderConfig: [["apiKey", "API key", true, null], ["fromEmail", "From e-mail", false, null],
    ["fromName", "From name", false, null], ["domain", "Domain", false, ["mailgun"]]],
  waProviderConfig: [["phoneNumberId", "Phone number ID", false, ["meta_cloud"]],
    ["accountSid", "Account SID", false, ["twilio_wa"]],
    ["instanceUrl", "Instance URL", false, ["ultramsg"]],
    ["accessToken", "Access token", true, ["meta_cloud", "ultramsg"]],
    ["authToken", "Auth token", true, ["twilio_wa"]],
    ["fromNumber", "From number", false, ["twilio_wa"]]]
};

const text = (value) => (typeof value === "string" ? value : "");

export default function build(root) {
  const box = msgBox();
  const body = h("div", null, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Integrations", "fa-plug",
    "Payment gateways, messaging providers, team sync, hardware and notifications. Saved keys are shown masked and never leave the engine."), box, body);

  function render(s) {
    clear(body);
    const saveBox = msgBox();
    const collect = [];  // functions adding their part to the request

    const plain = (key, label, opts) => {
      const input = textInput({ name: key, value: text(s[key]) });
      collect.push((req) => { req[key] = input.value; });
      return field(label, input, opts);
    };
    const choices = {};  // key -> its select, for the fields that follow it
    const choice = (key, label, list) => {
      const control = select(list, text(s[key]));
      control.name = key;
      choices[key] = control;
      collect.push((req) => { req[key] = control.value; });
      return field(label, control);
    };
    const flag = (key, label) => {
      const input = h("input", { type: "checkbox", name: key, checked: s[key] === true });
      collect.push((req) => { req[key] = input.checked; });
      return h("label", { class: "check" }, input, " " + label);
    };
    // A secret: its saved state as the engine shows it, a blank field to
    // replace it and, where the engine has one, a button that clears it.
    // A secret saved on another account or computer cannot be opened here;
    // it is kept until it is typed again.
    const lockedSecrets = new Set(Array.isArray(s.lockedSecrets) ? s.lockedSecrets : []);
    const secret = (key, label, configured, mask, clearFlag) => {
      const locked = lockedSecrets.has(key);
      const input = h("input", { type: "password", class: "secret", name: key, autocomplete: "new-password", placeholder: configured || locked ? "Type a new one to replace it" : "" });
      collect.push((req) => { if (input.value.trim()) req[key] = input.value; });
      const state = h("div", { class: "secret-state " + (locked ? "warn" : "muted"), dataset: locked ? { secret: key, locked: "1" } : { secret: key } },
        locked ? "Saved on another account or computer: type it again" : configured ? "Saved: " + (mask || "********") : "Not set");
      const wrap = field(label, input);
      wrap.insertBefore(state, input);
      if (clearFlag && configured) {
        const btn = h("button", { class: "btn small ghost", type: "button", name: clearFlag }, icon("fa-eraser"), "Clear");
        btn.addEventListener("click", () => run(btn, saveBox, "Clearing…", async () => {
          await api("POST", "/api/tavuni/integrations", { [clearFlag]: true });
          await load(label + " cleared.");
        }));
        wrap.appendChild(btn);
      }
      return wrap;
    };
    // A provider configuration goes back whole: members this screen does not
    // show are kept, and secret members go back empty (the engine keeps them)
    // unless a new value was typed.
    const config = (key, providerKey) => {
      const saved = s[key] && typeof s[key] === "object" && !Array.isArray(s[key]) ? s[key] : {};
      const shownFor = [];  // [field, the providers that read it]
      const parts = CONFIGS[key].map(([member, label, isSecret, providers]) => {
        const name = key + "." + member;
        let part;
        if (isSecret) {
          const shown = text(saved[member]);
          part = secret(name, label, shown !== "", shown, null);
        } else {
          part = field(label, textInput({ name, value: text(saved[member]) }));
        }
        shownFor.push([part, providers]);
        return part;
      });
      // The provider's select is made just before its fields.
      const picker = choices[providerKey];
      const showChosen = () => {
        for (const [part, providers] of shownFor) part.hidden = providers !== null && !providers.includes(picker.value);
      };
      showChosen();
      picker.addEventListener("change", showChosen);
      collect.push((req) => {
        const out = {};
        for (const [member, value] of Object.entries(saved)) {
          const isSecret = CONFIGS[key].some(([m, , sec]) => m === member && sec);
          out[member] = isSecret ? "" : value;
        }
        for (const [member, , isSecret] of CONFIGS[key]) {
          const input = body.querySelector(`[name="${key}.${member}"]`);
          if (isSecret) { if (req[key + "." + member] !== undefined) out[member] = req[key + "." + member]; }
          else out[member] = input.value;
          delete req[key + "." + member];
        }
        req[key] = out;
      });
      return parts;
    };
    const card = (title, iconName, ...kids) => h("div", { class: "card" }, h("h2", null, icon(iconName), " " + title), ...kids);
    const fields = (...kids) => h("div", { class: "fields" }, ...kids);

    const payments = card("Payment gateways", "fa-wallet",
      h("h3", null, "Paystack"),
      fields(plain("paystackPublicKey", "Public key"),
        secret("paystackSecretKey", "Secret key", s.paystackSecretConfigured === true, s.paystackSecretMask, "clearPaystackSecret"),
        plain("paystackCurrency", "Currency")),
      h("h3", null, "PayPal"),
      fields(plain("paypalClientId", "Client ID"),
        secret("paypalClientSecret", "Client secret", s.paypalSecretConfigured === true, s.paypalSecretMask, "clearPaypalSecret"),
        choice("paypalMode", "Mode", options([["live", "Live"], ["sandbox", "Sandbox (testing)"]]))));

    const sms = card("SMS", "fa-mobile-screen-button",
      fields(choice("defaultSmsChannel", "Default SMS channel", options([["mspace", "MSpace bulk SMS"], ["modem", "GSM modem"]]))),
      h("h3", null, "MSpace"),
      fields(plain("mspaceEndpoint", "Endpoint", { hint: "Leave blank for the standard MSpace address." }),
        secret("mspaceApiKey", "Secret key (API key)", s.mspaceApiKeyConfigured === true, s.mspaceApiKeyMask, "clearMspaceApiKey"),
        plain("mspaceUsername", "User name"), plain("mspaceSenderId", "Sender ID"),
        choice("mspaceMethod", "Method", options([["POST_JSON", "POST (JSON)"], ["POST_XML", "POST (XML)"], ["GET", "GET"]]))),
      h("h3", null, "SMS provider"),
      fields(choice("smsProvider", "Provider", SMS_PROVIDERS), ...config("smsProviderConfig", "smsProvider")));

    const email = card("E-mail", "fa-paper-plane",
      fields(choice("emailProvider", "Provider", EMAIL_PROVIDERS), ...config("emailProviderConfig", "emailProvider")));
    const whatsapp = card("WhatsApp", "fa-handshake",
      fields(choice("waProvider", "Provider", WA_PROVIDERS), ...config("waProviderConfig", "waProvider")));

    const sync = card("Team sync", "fa-rotate",
      fields(plain("syncRoomCode", "Room code"),
        secret("syncPasskey", "Password", s.syncPasskeyConfigured === true, "", null),
        field("Last cloud sync", h("input", { type: "text", readonly: true, value: text(s.lastCloudSyncAt) || "Never" }))),
      flag("cloudSyncEnabled", "Push to the cloud automatically"));

    const hardware = card("Hardware", "fa-print",
      fields(plain("defaultPrinter", "Default printer"), plain("modemPort", "Modem port"),
        plain("modemImei", "Modem IMEI", { hint: "Digits only." }), plain("modemModel", "Modem model"),
        plain("simNetwork", "SIM network")));

    const testBtn = h("button", { class: "btn secondary", type: "button", id: "testNotice" }, icon("fa-bell"), "Send test notification");
    const testBox = msgBox();
    testBtn.addEventListener("click", () => run(testBtn, testBox, "Sending…", async () => {
      const answer = await api("POST", "/api/tavuni/notify", { title: "Test notification", body: "Notifications from Orvanta reach this computer.", force: true, kind: "test" });
      showMsg(testBox, answer.osDelivered ? "ok" : "info", text(answer.message) || "Notification logged.");
      await refreshNotices();
    }));
    const notifications = card("Notifications", "fa-bell",
      flag("notificationsEnabled", "Show desktop notifications"),
      h("div", { class: "actions" }, testBtn), testBox);

    const save = h("button", { class: "btn", type: "button", id: "integrationsSave" }, icon("fa-check"), "Save integrations");
    save.addEventListener("click", () => run(save, saveBox, "Saving…", async () => {
      const req = {};
      for (const add of collect) add(req);
      const answer = await api("POST", "/api/tavuni/integrations", req);
      await load(text(answer.message) || "Saved.");
    }));
    body.append(payments, sms, email, whatsapp, sync, hardware, notifications,
      h("div", { class: "card" }, h("div", { class: "actions" }, save), saveBox));
  }

  // Fresh from the engine after every change: the fields never hold a saved
  // secret, only what the user typed since.
  async function load(done) {
    const info = await api("GET", "/api/tavuni/info");
    render(info.integrations && typeof info.integrations === "object" ? info.integrations : {});
    if (done) showMsg(body.querySelector("#integrationsSave").parentNode.nextSibling, "ok", done);
  }
  load().catch((e) => showMsg(box, "error", e.message));
  return {};
}
