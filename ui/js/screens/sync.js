// Team sync: the team's room code and password for the maker's cloud sync,
// a push now with what it merged, the automatic push each minute, and the
// address a phone on this network opens to pair with this desktop.
import { api } from "../api.js";
import { clear, field, h, icon, msgBox, pageHead, showMsg, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { refreshState } from "../state.js";

const text = (v) => (typeof v === "string" ? v : "");

export default function build(root) {
  const box = msgBox();
  const body = h("div", null, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Team sync", "fa-arrows-rotate",
    "Share these books with your team's phones and tablets: through Tavuni Cloud Sync with a room code and password, or directly over this network."), box, body);

  async function load(note) {
    const info = await api("GET", "/api/tavuni/info");
    render(info, note);
  }

  function render(info, note) {
    clear(body);
    const s = info.integrations && typeof info.integrations === "object" ? info.integrations : {};
    const pushBox = msgBox();
    const room = textInput({ name: "syncRoomCode", value: text(s.syncRoomCode), autocapitalize: "characters", minlength: 4 });
    const pass = h("input", { type: "password", name: "syncPasskey", autocomplete: "new-password",
      placeholder: s.syncPasskeyConfigured ? "Saved — type a new one to replace it" : "At least 4 characters" });
    const auto = h("input", { type: "checkbox", name: "cloudSyncEnabled", checked: s.cloudSyncEnabled === true });
    const pushBtn = h("button", { class: "btn", type: "submit" }, icon("fa-arrows-rotate"), "Sync now");
    const last = h("p", { class: "small", "data-last-sync": "" },
      text(s.lastCloudSyncAt) ? "Last push: " + text(s.lastCloudSyncAt) : "Not pushed yet.");
    const form = h("form", { "aria-label": "Cloud sync", novalidate: true },
      h("div", { class: "fields" }, field("Team sync code", room), field("Team sync password", pass)),
      h("label", { class: "check" }, auto, " Push automatically about every minute while this program runs"),
      last,
      h("div", { class: "actions" }, pushBtn), pushBox);

    form.addEventListener("submit", (ev) => {
      ev.preventDefault();
      run(pushBtn, pushBox, "Syncing…", async () => {
        const request = {};
        if (room.value.trim()) request.syncRoomCode = room.value;
        if (pass.value.trim()) request.syncPasskey = pass.value;
        const d = await api("POST", "/api/tavuni/sync/cloud-now", request);
        pass.value = "";
        await refreshState();
        await load(String(d.message || "Cloud Sync completed.") + " Room " + String(d.roomCode || "") + " at " + String(d.syncedAt || "") + ".");
      });
    });
    auto.addEventListener("change", () => run(pushBtn, pushBox, "Saving…", async () => {
      await api("POST", "/api/tavuni/integrations", { cloudSyncEnabled: auto.checked });
      showMsg(pushBox, "ok", auto.checked ? "Automatic push switched on." : "Automatic push switched off.");
    }));

    // The address a phone opens: this computer's on the network, and only
    // once the owner shares the books (127.0.0.1 would be the phone itself).
    const phoneUrl = text(info.lanPhoneURL);
    const onNetwork = phoneUrl !== "" && !/^http:\/\/127\./.test(phoneUrl);
    const pair = h("div", { class: "card", id: "pairPhone" }, h("h2", null, icon("fa-mobile-screen-button"), " Pair a phone on this network"));
    if (info.sharedOnNetwork !== true) {
      pair.append(
        h("p", { "data-phone-url": "off" }, "Sharing on the network is off, so a phone cannot open these books."),
        h("p", null, "The owner switches it on at this computer under ", h("a", { href: "#staff" }, "Staff & roles"),
          ": switch staff access on, give every staff member a PIN, tick “Share these books with phones and computers on this network” and save."));
    } else if (!onNetwork) {
      pair.append(h("p", { "data-phone-url": "none" },
        "This computer is not connected to a network right now. Connect it to the shop's Wi-Fi, then open this screen again to see the address a phone opens."));
    } else {
      pair.append(
        h("p", null, "On the phone, connect to the same Wi-Fi as this computer and open this address in its browser:"),
        h("p", null, h("a", { href: phoneUrl, class: "path", "data-phone-url": "" }, phoneUrl)),
        h("p", { class: "small muted" }, "The phone asks for a staff PIN before it shows anything. It reads and sends work through this desktop; nothing leaves your network."));
    }

    body.append(h("div", { class: "card" }, h("h2", null, icon("fa-arrows-rotate"), " Tavuni Cloud Sync"),
      h("p", { class: "small muted" }, "Every device of your team uses the same code and password. A push sends these books to the room and brings back the work your team queued there."),
      form), pair);
    if (note) showMsg(pushBox, "ok", note);
  }

  load().catch((e) => showMsg(box, "error", "Team sync settings could not be loaded: " + e.message));
  return { update() {} };
}
