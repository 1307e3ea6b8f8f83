#!/usr/bin/env bash
# The Windows packages as a bookkeeper gets them: the zip holds the program,
# the UI and the licences; the installer installs per user without asking
# (silent mode) under Wine, with a Start-menu shortcut that carries the
# program's AppUserModelID; installing again over a running program closes
# it in order first; and the uninstaller removes the program, the previous
# version an update kept and the updates folder, but keeps the books in data\.
#   package_test.sh ZIP SETUP WINE_RUN APP_ID
set -euo pipefail
zip="$1" setup="$2" wine_run="$3" app_id="$4"

fail() { echo "FAIL: $*" >&2; exit 1; }

listing="$(cmake -E tar tf "$zip")"
version_dir="$(basename "$zip" -windows-x64.zip)"
for entry in orvanta.exe ui/index.html ui/js/main.js ui/fontawesome-LICENSE.txt \
             licences/THIRD-PARTY.txt licences/cpp-httplib-LICENSE.txt; do
  grep -qx "$version_dir/$entry" <<<"$listing" || fail "the zip lacks $version_dir/$entry"
done
echo "zip: $(wc -l <<<"$listing") entries, program, UI and licences present"

# Install into a fresh folder of the test's own inside the Wine prefix's C: drive.
prefix_c="$WINEPREFIX/drive_c"
target_name="orvanta-install-test-$$"
target="$prefix_c/$target_name"
rm -rf "$target"
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$target"
}
trap cleanup EXIT

"$wine_run" "$setup" /S "/D=C:\\$target_name"
[[ -f "$target/orvanta.exe" ]] || fail "the installer did not put orvanta.exe in place"
[[ -f "$target/ui/index.html" ]] || fail "the installer did not put the UI in place"
[[ -f "$target/uninstall.exe" ]] || fail "the installer wrote no uninstaller"
[[ -d "$target/data" ]] || fail "the installer made no data folder"
cmp -s "$target/ui/index.html" "$(dirname "$0")/../../ui/index.html" ||
  fail "the installed UI differs from the source"
echo "install: program, UI, uninstaller and data folder in place"

# The Start-menu shortcut: it starts the program, and carries the program's
# AppUserModelID in its property store (the PropertyStoreDataBlock of the
# .lnk: the format id of System.AppUserModel.ID and the id in UTF-16), which
# is what lets Windows show the program's toasts.
shortcut="$(find "$prefix_c/users" -path '*/Start Menu/Programs/Orvanta.lnk' -print -quit)"
[[ -n "$shortcut" ]] || fail "the installer made no Start-menu shortcut"
shortcut_has() {
  python3 - "$shortcut" "$1" <<'PY'
import sys, uuid
data = open(sys.argv[1], "rb").read()
what = sys.argv[2]
if what == "target":
    sys.exit(0 if b"orvanta.exe" in data.lower() or "orvanta.exe".encode("utf-16-le") in data.lower() else 1)
key = uuid.UUID("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3").bytes_le
sys.exit(0 if key in data and what.encode("utf-16-le") in data else 1)
PY
}
shortcut_has target || fail "the Start-menu shortcut does not start orvanta.exe"
if shortcut_has "$app_id"; then
  echo "shortcut: starts orvanta.exe, carries the AppUserModelID $app_id"
else
  wine_version="$("$wine_run" --version 2>/dev/null || true)"
  major="$(sed -n 's/^wine-\([0-9]*\).*/\1/p' <<<"$wine_version")"
  # Wine 8's shell link accepts IPropertyStore::SetValue and keeps nothing
  # (nor can its GetValue read a property back), so no .lnk made under it
  # carries one; on Windows the shell writes the block. A later Wine that
  # keeps them makes this check bite.
  if [[ -n "$major" && "$major" -le 8 ]]; then
    echo "NOTE: $wine_version keeps no property store in shell links; the shortcut's" \
         "AppUserModelID is checked on a real PC"
  else
    fail "the Start-menu shortcut carries no AppUserModelID $app_id"
  fi
fi

# Installing again while the program runs: the installer closes it in order
# (its book closed, "stop" in its log) before it replaces the file, instead
# of failing to write it.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
answers() { python3 - "$port" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/api/tavuni/info" % sys.argv[1], timeout=2)
except Exception:
    sys.exit(1)
PY
}
"$wine_run" "$target/orvanta.exe" --headless --port "$port" >/dev/null 2>&1 &
program_pid=$!
for _ in $(seq 1 300); do answers && break; sleep 0.2; done
answers || fail "the installed program did not start"
"$wine_run" "$setup" /S "/D=C:\\$target_name" || fail "installing over the running program failed"
wait "$program_pid" || fail "the running program did not end cleanly when the installer closed it"
program_pid=""
answers && fail "the program still runs after the installer closed it"
grep -q ' stop$' "$target/data/orvanta.log" || fail "the program was not stopped in order"
[[ -f "$target/orvanta.exe" ]] || fail "the program is missing after installing over it"
echo "upgrade: the running program was closed in order, then replaced"

# A book the user made must survive the uninstall; what updates left beside
# the program goes with it.
echo "the books" >"$target/data/orvanta_books.sqlite3"
echo "the previous version" >"$target/orvanta.exe.bak"
mkdir -p "$target/updates"
echo "a download" >"$target/updates/orvanta_1.3.0_win64.bin"
# _?= runs the uninstaller in place and waits for it.
"$wine_run" "$target/uninstall.exe" /S "_?=C:\\$target_name"
[[ ! -e "$target/orvanta.exe" ]] || fail "the uninstaller left orvanta.exe"
[[ ! -e "$target/ui" ]] || fail "the uninstaller left the UI"
[[ ! -e "$target/orvanta.exe.bak" ]] || fail "the uninstaller left orvanta.exe.bak"
[[ ! -e "$target/updates" ]] || fail "the uninstaller left the updates folder"
[[ -e "$shortcut" ]] && fail "the uninstaller left the Start-menu shortcut"
[[ "$(cat "$target/data/orvanta_books.sqlite3")" == "the books" ]] ||
  fail "the uninstaller touched the books"
echo "uninstall: program, previous version and updates gone, books kept"
