// Backups: the backup password, the schedule and where copies go (this
// computer, a second folder such as a cloud-drive folder, the remote
// cloud), a backup made now, the archives kept, and restoring one of them.
// The password is never shown back: the engine only says whether one is set.
// A restore replaces the books, so it asks for the word RESTORE first; the
// books on every screen are reloaded as soon as it is done. Backups and
// restores show their progress as they go, and a backup or restore still
// running when the screen is opened again is shown running.
import { api } from "../api.js";
import { clear, field, h, hideMsg, icon, msgBox, pageHead, select, showMsg, table, textInput } from "../dom.js";
import { run } from "../feedback.js";
import { fetchJob, newProgressId, progressBar, watchProgress } from "../progress.js";
import { refreshState } from "../state.js";
import { staff } from "../staff_gate.js";

// While staff access is on, restoring and deleting cloud backups ask for the
// owner's PIN again.
const staffOn = () => Boolean(staff.view && staff.view.enabled === true);
const ownerPinInput = (id) => h("input", { type: "password", inputmode: "numeric", autocomplete: "off", maxlength: "8", id });

const INTERVALS = [
  { value: "hourly", text: "Every hour" }, { value: "6hours", text: "Every 6 hours" },
  { value: "daily", text: "Every day" }, { value: "weekly", text: "Every week" }
];
const CONFIRM_WORD = "RESTORE";
const text = (value) => (typeof value === "string" ? value : "");

// How hard the password would be to guess, in words for the hint under it.
export function passwordStrength(pw) {
  const p = String(pw || "");
  if (!p.trim()) return "";
  if (p.trim().length < 10) return "Too short: use at least 10 characters.";
  let kinds = 0;
  for (const re of [/[a-z]/, /[A-Z]/, /[0-9]/, /[^A-Za-z0-9]/]) if (re.test(p)) kinds++;
  const score = (p.length >= 8 ? 1 : 0) + (p.length >= 12 ? 1 : 0) + (kinds >= 2 ? 1 : 0) + (kinds >= 3 ? 1 : 0);
  if (score <= 1) return "Weak: longer, with digits or symbols, is safer.";
  if (score <= 2) return "Fair: a few more characters would make it stronger.";
  return "Strong.";
}

export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return n + " B";
  if (n < 1024 * 1024) return (n / 1024).toFixed(1) + " KB";
  return (n / (1024 * 1024)).toFixed(1) + " MB";
}

// The file's bytes as base64, for an upload in a JSON body.
function fileBase64(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ""));
    reader.onerror = () => reject(new Error("The chosen file could not be read."));
    reader.readAsDataURL(file);
  });
}

export default function build(root) {
  const box = msgBox();
  const body = h("div", null, h("p", { class: "muted" }, "Loading…"));
  root.append(...pageHead("Backups", "fa-shield-halved",
    "Encrypted copies of the books and record files, on this computer, in a second folder and in the remote cloud; and restoring one of them."), box, body);
  box.id = "backupMsg";
  // What the latest drawing holds for work that is running: its bar, the
  // button that starts a backup and the box for its outcome.
  let live = {};

  // Draws the screen from a status answer; `note` ([kind, text]) is shown
  // at the top, where it stays in view after the screen is drawn again.
  function render(status, note) {
    clear(body);
    hideMsg(box);
    const c = status.config || {};
    const card = (title, iconName, ...kids) => h("div", { class: "card" }, h("h2", null, icon(iconName), " " + title), ...kids);
    const fields = (...kids) => h("div", { class: "fields" }, ...kids);

    // ---- the password
    const pass = h("input", { type: "password", class: "secret", id: "backupPass", autocomplete: "new-password",
      placeholder: c.passphraseConfigured || c.passphraseLocked === true ? "Type a new one to replace it" : "At least 10 characters" });
    const confirm = h("input", { type: "password", class: "secret", id: "backupPassConfirm", autocomplete: "new-password" });
    const strength = h("div", { class: "hint", id: "backupPassStrength", "aria-live": "polite" });
    pass.addEventListener("input", () => { strength.textContent = passwordStrength(pass.value); });
    const passField = field("Backup password", pass);
    // A password saved on another account or computer cannot be opened
    // here: it is kept until it is typed again, and no backup runs meanwhile.
    const passLocked = c.passphraseLocked === true;
    passField.insertBefore(h("div", { class: "secret-state " + (passLocked ? "warn" : "muted"), id: "backupPassState" },
      passLocked ? "Saved on another account or computer: type it again"
        : c.passphraseConfigured ? "Saved: " + (text(c.passphraseMask) || "********") : "Not set"), pass);
    passField.appendChild(strength);
    const passCard = card("Backup password", "fa-lock",
      h("p", { class: "hint" }, "Every backup is locked with this password. Without it a backup cannot be restored: keep it somewhere safe."),
      fields(passField, field("Type it again", confirm)));

    // ---- schedule
    // Until a password is set the box stands ticked: the first password turns daily backups on.
    const firstPassword = !c.passphraseConfigured && c.passphraseLocked !== true;
    const enabled = h("input", { type: "checkbox", id: "backupEnabled", checked: c.enabled === true || firstPassword });
    const interval = select(INTERVALS, text(c.interval) || "daily");
    interval.id = "backupInterval";
    const keep = h("input", { type: "number", id: "backupKeep", min: "3", max: "365", value: String(c.keepCount || 30) });
    const scheduleCard = card("Schedule", "fa-rotate",
      h("label", { class: "check" }, enabled, " Back up automatically"),
      fields(field("How often", interval), field("Backups kept in each folder", keep, { hint: "From 3 to 365; the oldest go first." })),
      h("p", { class: "hint small muted", id: "backupNext" }, c.enabled && c.nextBackupAt ? "Next automatic backup: " + c.nextBackupAt : "Automatic backups are off."));

    // ---- locations
    const local = textInput({ id: "backupLocal", value: text(c.localFolder) });
    const network = textInput({ id: "backupNetwork", value: text(c.networkFolder), placeholder: "None" });
    const pickBox = msgBox();
    const pick = h("button", { class: "btn small secondary", type: "button", id: "backupPick" }, icon("fa-folder-open"), "Choose folder…");
    pick.addEventListener("click", () => run(pick, pickBox, "Waiting for the folder…", async () => {
      const picked = await api("POST", "/api/tavuni/backup/pick-folder", { initialPath: network.value || local.value });
      if (picked.ok && picked.path) network.value = picked.path;
      else showMsg(pickBox, "info", "No folder was chosen.");
    }));
    const drives = Array.isArray(status.detectedDrives) ? status.detectedDrives : [];
    const driveList = drives.length
      ? h("div", { class: "row", id: "backupDrives" }, drives.map((d) => h("button", {
        class: "btn small ghost", type: "button", title: text(d.path),
        onclick: () => { network.value = text(d.path); }
      }, icon("fa-folder-open"), "Use " + text(d.name))))
      : h("p", { class: "hint small muted", id: "backupDrives" }, "No cloud-drive folder (Google Drive, OneDrive, Dropbox…) was found on this computer.");
    const networkField = field("Second folder (cloud drive, USB or shared folder)", network);
    networkField.appendChild(pick);
    const placesCard = card("Where backups go", "fa-folder-open",
      fields(field("On this computer", local), networkField), driveList, pickBox);

    // ---- remote cloud
    const cloudOn = h("input", { type: "checkbox", id: "backupCloud", checked: c.remoteCloudEnabled === true });
    const email = textInput({ id: "backupCloudEmail", value: text(c.cloudEmail) });
    const cloudList = h("div", { id: "backupCloudList" });
    const cloudBox = msgBox();
    const cloudPin = ownerPinInput("cloudOwnerPin");
    const cloudShow = h("button", { class: "btn small secondary", type: "button", id: "backupCloudShow" }, icon("fa-list"), "Show cloud backups");
    cloudShow.addEventListener("click", () => run(cloudShow, cloudBox, "Asking the cloud…", async () => {
      const listed = await api("POST", "/api/tavuni/backup/cloud/status", { cloudEmail: email.value, passphrase: pass.value });
      const items = Array.isArray(listed.backups) ? listed.backups : [];
      clear(cloudList);
      cloudList.appendChild(table([
        { label: "File", value: (b) => text(b.filename) || text(b.id) },
        { label: "Device", value: (b) => text(b.device_name) },
        { label: "Size", num: true, value: (b) => sizeText(b.size) },
        { label: "", value: (b) => h("span", null,
          h("button", { class: "btn small ghost", type: "button", onclick: () => askRestore({ cloudId: text(b.id), label: text(b.filename) || text(b.id) }) }, icon("fa-upload"), "Restore"),
          h("button", { class: "btn small ghost", type: "button", onclick: (ev) => run(ev.currentTarget, cloudBox, "Deleting…", async () => {
            await api("POST", "/api/tavuni/backup/cloud/delete", { backupId: text(b.id), cloudEmail: email.value, passphrase: pass.value, ownerPin: cloudPin.value });
            cloudShow.click();
          }) }, icon("fa-xmark"), "Delete")) }
      ], items, "No backups in the remote cloud yet."));
    }));
    const cloudCard = card("Remote cloud", "fa-upload",
      h("label", { class: "check" }, cloudOn, " Send every backup to the remote cloud"),
      fields(field("Cloud e-mail", email, { hint: "Only a proof made from it and the password is sent, never the password." }),
        staffOn() ? field("Owner's PIN (to delete a cloud backup)", cloudPin) : null),
      h("div", { class: "actions" }, cloudShow), cloudBox, cloudList);

    // ---- save and back up now
    const saveBox = msgBox();
    saveBox.id = "backupRunMsg";
    const passwordTyped = () => {
      if (!pass.value.trim()) return true;
      if (pass.value !== confirm.value) { showMsg(saveBox, "error", "The two passwords differ: type the same password in both fields."); confirm.focus(); return false; }
      return true;
    };
    const save = h("button", { class: "btn", type: "button", id: "backupSave" }, icon("fa-check"), "Save backup settings");
    save.addEventListener("click", () => {
      if (!passwordTyped()) return;
      run(save, saveBox, "Saving…", async () => {
        const req = { enabled: enabled.checked, interval: interval.value, keepCount: Number(keep.value) || 30,
          localFolder: local.value, networkFolder: network.value, remoteCloudEnabled: cloudOn.checked, cloudEmail: email.value };
        if (pass.value.trim()) req.passphrase = pass.value;
        render(await api("POST", "/api/tavuni/backup/config", req), ["ok", "Backup settings saved."]);
      });
    });
    const now = h("button", { class: "btn secondary", type: "button", id: "backupNow" }, icon("fa-shield-halved"), "Back up now");
    const progress = progressBar("backupProgress");
    now.addEventListener("click", () => {
      if (!passwordTyped()) return;
      const progressId = newProgressId();
      progress.waiting("Starting the backup…");
      const watch = watchProgress(progress, { id: progressId });
      run(now, saveBox, "Backing up: packing, locking and saving…", async () => {
        const made = await api("POST", "/api/tavuni/backup/run-now", { passphrase: pass.value.trim(), localFolder: local.value, networkFolder: network.value, cloudEmail: email.value, uploadToCloud: cloudOn.checked, progressId });
        render(await api("GET", "/api/tavuni/backup/status"), [made.status === "ok" ? "ok" : "info", text(made.message)]);
      }).finally(() => { watch.stop(); progress.hide(); });
    });
    live = { progress, now, saveBox };
    const actions = card("Save and back up", "fa-check",
      h("div", { class: "actions" }, save, now), progress.el, saveBox,
      c.lastBackupAt ? h("p", { class: "hint small muted", id: "backupLast" }, "Last backup " + text(c.lastBackupAt) + " (" + text(c.lastBackupStatus) + "): " + text(c.lastBackupMessage)) : null);

    // ---- the archives and restoring one
    const restorePanel = h("div", { id: "restorePanel" });
    const askRestore = (source) => {
      clear(restorePanel);
      const typed = textInput({ id: "restoreConfirm", placeholder: CONFIRM_WORD, "aria-label": "Type " + CONFIRM_WORD + " to confirm" });
      const restorePass = h("input", { type: "password", class: "secret", id: "restorePass", autocomplete: "off", placeholder: c.passphraseConfigured ? "Blank: the saved password" : "" });
      const go = h("button", { class: "btn danger", type: "button", id: "restoreGo", disabled: true }, icon("fa-triangle-exclamation"), "Replace my books with this backup");
      typed.addEventListener("input", () => { go.disabled = typed.value.trim() !== CONFIRM_WORD; });
      const restoreBox = msgBox();
      const restorePin = ownerPinInput("restoreOwnerPin");
      const restoreProgress = progressBar("restoreProgress");
      go.addEventListener("click", () => {
        const progressId = newProgressId();
        let watch = null;
        run(go, restoreBox, "Restoring…", async () => {
          const req = { passphrase: restorePass.value, ownerPin: restorePin.value, progressId };
          let done;
          if (source.file) req.dataBase64 = await fileBase64(source.file);
          restoreProgress.waiting("Starting the restore…");
          watch = watchProgress(restoreProgress, { id: progressId });
          if (source.cloudId) done = await api("POST", "/api/tavuni/backup/cloud/restore", { backupId: source.cloudId, cloudEmail: email.value, passphrase: restorePass.value, ownerPin: restorePin.value, progressId });
          else {
            if (!source.file) req.filePath = source.path;
            done = await api("POST", "/api/tavuni/backup/restore", req);
          }
          await refreshState();
          render(await api("GET", "/api/tavuni/backup/status"), ["ok", text(done.message) + " The books on every screen now show the restored copy."]);
        }).finally(() => { if (watch) watch.stop(); restoreProgress.hide(); });
      });
      restorePanel.appendChild(h("div", { class: "card warn" },
        h("h2", null, icon("fa-triangle-exclamation"), " Restore " + source.label),
        h("div", { class: "msg show error", role: "note", id: "restoreWarning" }, icon("fa-triangle-exclamation"), h("div", null,
          "Restoring replaces everything in these books with the backup: every invoice, receipt, expense voucher, journal, quotation, credit note, M-Pesa item, the company settings and document numbering, and the record files kept with them (staff, integrations, business profile). Anything entered after the backup was made is lost. This computer's backup settings stay as they are, and a dated safety copy of the current books is kept beside them (the last five restores keep theirs).")),
        fields(field("Backup password", restorePass), field("Type " + CONFIRM_WORD + " to confirm", typed),
          staffOn() ? field("Owner's PIN", restorePin) : null),
        h("div", { class: "actions" }, go, h("button", { class: "btn ghost", type: "button", onclick: () => clear(restorePanel) }, icon("fa-xmark"), "Cancel")),
        restoreProgress.el, restoreBox));
      typed.focus();
    };
    const archives = Array.isArray(status.backups) ? status.backups : [];
    const listBox = msgBox();
    const list = table([
      { label: "Backup", value: (b) => text(b.fileName) },
      { label: "Where", value: (b) => text(b.location) },
      { label: "Made", value: (b) => text(b.modifiedAt) },
      { label: "Size", num: true, value: (b) => sizeText(b.sizeBytes) },
      { label: "", value: (b) => h("span", null,
        h("button", { class: "btn small ghost", type: "button", onclick: () => askRestore({ path: text(b.fullPath), label: text(b.fileName) }) }, icon("fa-upload"), "Restore"),
        h("button", { class: "btn small ghost", type: "button", onclick: (ev) => run(ev.currentTarget, listBox, "Preparing…", async () => {
          const got = await api("GET", "/api/tavuni/backup/download?file=" + encodeURIComponent(text(b.fileName)) +
            "&source=" + (/drive|shared/i.test(text(b.location)) ? "network" : "local"));
          const a = h("a", { href: "data:application/octet-stream;base64," + got.dataBase64, download: text(got.fileName) });
          document.body.appendChild(a); a.click(); a.remove();
        }) }, icon("fa-download"), "Download")) }
    ], archives, "No backups yet. Set a password and choose Back up now.");
    const upload = h("input", { type: "file", id: "restoreFile", accept: ".tvnbkp" });
    upload.addEventListener("change", () => { if (upload.files && upload.files[0]) askRestore({ file: upload.files[0], label: upload.files[0].name }); });
    const listCard = card("Backups kept", "fa-list",
      h("div", { id: "backupList" }, list), listBox,
      field("Restore from a backup file", upload), restorePanel);

    body.append(passCard, scheduleCard, placesCard, cloudCard, actions, listCard);
    if (note) showMsg(box, note[0], note[1]);
  }

  // A backup or restore started earlier (from this screen before it was
  // left, or by the schedule) is shown running until it ends.
  async function showRunning() {
    for (const kind of ["backup", "restore"]) {
      const job = await fetchJob({ kind });
      if (!job || !live.progress.el.isConnected) continue;
      const { progress, now, saveBox } = live;
      now.disabled = true;
      showMsg(saveBox, "info", kind === "backup" ? "A backup is running." : "A restore is running.");
      progress.show(job);
      const last = await watchProgress(progress, { id: job.id }).done;
      if (!progress.el.isConnected) return;
      if (kind === "restore") await refreshState();
      render(await api("GET", "/api/tavuni/backup/status"),
        [last && last.ok ? "ok" : "info", last && last.message ? last.message : (kind === "backup" ? "The backup has ended." : "The restore has ended.")]);
      return;
    }
  }

  api("GET", "/api/tavuni/backup/status").then((s) => { render(s); return showRunning(); })
    .catch((e) => showMsg(box, "error", e.message));
  return {};
}
