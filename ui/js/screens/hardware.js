// Printers and modems: the last scan of this computer's printers and GSM
// modems, the receipt printer that "Print slip" and the cash drawer use, a
// test page, and the drawer's pulse.
import { api } from "../api.js";
import { clear, h, icon, msgBox, pageHead, showMsg, table } from "../dom.js";
import { run } from "../feedback.js";

const text = (v) => (typeof v === "string" ? v : "");
const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === "object") : []);

export default function build(root) {
  root.append(...pageHead("Printers & modems", "fa-print",
    "Find the printers and GSM modems on this computer, choose the receipt printer for slips and the cash drawer, and test them."));
  const box = msgBox();
  const scanBtn = h("button", { class: "btn", type: "button", id: "hardwareScan" }, icon("fa-magnifying-glass"), "Scan for printers & modems");
  const scannedAt = h("span", { class: "small muted", id: "scannedAt" });
  const chosen = h("strong", { id: "receiptPrinter" });
  const testBtn = h("button", { class: "btn secondary", type: "button", id: "printTest" }, icon("fa-print"), "Print test page");
  const drawerBtn = h("button", { class: "btn secondary", type: "button", id: "openDrawer" }, icon("fa-coins"), "Open cash drawer");
  const actionBox = msgBox();
  const printersBox = h("div");
  const modemsBox = h("div");
  let receiptPrinter = "";
  let modemPort = "";

  root.append(
    h("section", { class: "card" },
      h("h2", null, icon("fa-print"), " Receipt printer"),
      h("p", null, "Slips and the cash drawer go to: ", chosen),
      h("div", { class: "actions" }, testBtn, drawerBtn), actionBox),
    h("section", { class: "card" },
      h("div", { class: "actions" }, scanBtn, scannedAt), box,
      h("h2", null, icon("fa-print"), " Printers"), printersBox,
      h("h2", null, icon("fa-mobile-screen-button"), " Modems"), modemsBox));

  async function saveSetting(values, done) {
    await api("POST", "/api/tavuni/integrations", values);
    await load();
    showMsg(box, "ok", done);
  }
  function draw(hardware) {
    chosen.textContent = receiptPrinter || "the system's default printer";
    scannedAt.textContent = text(hardware.scannedAt) ? "Last scan " + text(hardware.scannedAt) : "Not scanned since the program started.";
    clear(printersBox).appendChild(table([
      { label: "Printer", value: (p) => text(p.name) },
      { label: "Port", value: (p) => text(p.port) },
      { label: "Status", value: (p) => h("span", { class: "pill " + (p.status === "Offline" ? "bad" : "ok") }, text(p.status)) },
      { label: "", cls: "acts", value: (p) => {
        if (text(p.name) === receiptPrinter) return h("span", { class: "pill ok" }, "Receipt printer");
        const b = h("button", { class: "btn small secondary", type: "button" }, icon("fa-check"), "Use for receipts");
        b.addEventListener("click", () => run(b, box, "Saving…", () =>
          saveSetting({ defaultPrinter: text(p.name) }, text(p.name) + " now prints slips and opens the cash drawer.")));
        return h("div", { class: "row" }, p.isDefault === true ? h("span", { class: "pill grey" }, "System default") : null, b);
      } }
    ], list(hardware.printers), "No printers found. Scan to look again."));
    clear(modemsBox).appendChild(table([
      { label: "Modem", value: (m) => text(m.model) },
      { label: "Port", value: (m) => text(m.port), cls: "nowrap" },
      { label: "IMEI", value: (m) => text(m.imei) || "—" },
      { label: "Status", value: (m) => text(m.status) },
      { label: "", cls: "acts", value: (m) => {
        if (text(m.port) === modemPort) return h("span", { class: "pill ok" }, "SMS modem");
        const b = h("button", { class: "btn small secondary", type: "button" }, icon("fa-check"), "Use for SMS");
        b.addEventListener("click", () => run(b, box, "Saving…", () =>
          saveSetting({ modemPort: text(m.port), modemImei: text(m.imei), modemModel: text(m.model) },
            "The modem on " + text(m.port) + " now sends SMS.")));
        return b;
      } }
    ], list(hardware.modems), "No modems found. Plug one in and scan again."));
  }
  let hardware = {};
  async function load() {
    const info = await api("GET", "/api/tavuni/info");
    const s = info.integrations && typeof info.integrations === "object" ? info.integrations : {};
    receiptPrinter = text(s.defaultPrinter);
    modemPort = text(s.modemPort);
    hardware = info.hardware && typeof info.hardware === "object" ? info.hardware : {};
    draw(hardware);
  }
  scanBtn.addEventListener("click", () => run(scanBtn, box, "Scanning…", async () => {
    hardware = await api("POST", "/api/tavuni/hardware/scan");
    draw(hardware);
    const n = list(hardware.printers).length, m = list(hardware.modems).length;
    showMsg(box, "ok", "Found " + n + (n === 1 ? " printer" : " printers") + " and " + m + (m === 1 ? " modem." : " modems."));
  }));
  testBtn.addEventListener("click", () => run(testBtn, actionBox, "Printing…", async () => {
    const d = await api("POST", "/api/tavuni/hardware/print", {});
    showMsg(actionBox, "ok", text(d.message) || "Sent.");
  }));
  drawerBtn.addEventListener("click", () => run(drawerBtn, actionBox, "Opening…", async () => {
    const d = await api("POST", "/api/tavuni/hardware/cash-drawer", {});
    showMsg(actionBox, "ok", "Cash drawer pulse sent. " + text(d.message));
  }));
  load().catch((e) => showMsg(box, "error", e.message));
  return {};
}
