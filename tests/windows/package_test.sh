#!/usr/bin/env bash
# The Windows packages as a bookkeeper gets them: the zip holds the program,
# the UI and the licences; the installer installs per user without asking
# (silent mode) under Wine, with a Start-menu shortcut that carries the
# program's AppUserModelID; installing again over a running program closes
# it in order first; and the uninstaller removes the program, the previous
# version an update kept and the updates folder, but keeps the books in data\.
#   package_test.sh ZIP SETUP WINE_RUN APP_ID SHORTCUT_PROBE
# SHORTCUT_PROBE is the test fixture that makes a link the installer's way
# (tests/windows/fixtures/shortcut_probe_windows.cpp).
set -euo pipefail
zip="$1" setup="$2" wine_run="$3" app_id="$4" shortcut_probe="$5"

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
# AppUserModelID in its property store, which is what lets Windows show the
# program's toasts. Both are read from the .lnk file itself.
shortcut="$(find "$prefix_c/users" -path '*/Start Menu/Programs/Orvanta.lnk' -print -quit)"
[[ -n "$shortcut" ]] || fail "the installer made no Start-menu shortcut"
read_link="$(dirname "$0")/lnk_app_id.py"
link_status=0
link_lines="$(python3 "$read_link" "$shortcut")" || link_status=$?
((link_status < 2)) || fail "the Start-menu shortcut is no shell link"
link_target="$(sed -n 1p <<<"$link_lines")"
link_app_id="$(sed -n 2p <<<"$link_lines")"
installed_exe="C:\\$target_name\\orvanta.exe"
[[ "${link_target,,}" == "${installed_exe,,}" ]] ||
  fail "the Start-menu shortcut starts \"$link_target\", not the installed orvanta.exe"
if [[ "$link_app_id" == "$app_id" ]]; then
  echo "shortcut: starts orvanta.exe, carries the AppUserModelID $app_id"
elif [[ -n "$link_app_id" ]]; then
  fail "the Start-menu shortcut carries the AppUserModelID \"$link_app_id\", not $app_id"
else
  # A shell that keeps no property store in its links (Wine's accepts the
  # value and drops it) makes none for the installer either: a link made
  # the installer's way with a known id shows which is the case.
  probe_link="$target/probe.lnk"
  "$wine_run" "$shortcut_probe" "C:\\$target_name\\probe.lnk" "$installed_exe" \
    "Orvanta.Probe" || fail "the shell refused to make a link with an AppUserModelID"
  probe_status=0
  probe_lines="$(python3 "$read_link" "$probe_link")" || probe_status=$?
  rm -f "$probe_link"
  # The probe is also a link of this shell's making to try the reading on.
  ((probe_status < 2)) && [[ "$(sed -n 1p <<<"$probe_lines")" == "$(sed -n 1p <<<"$link_lines")" ]] ||
    fail "a link of this shell's making does not read back as made: $probe_lines"
  if [[ "$(sed -n 2p <<<"$probe_lines")" == "Orvanta.Probe" ]]; then
    fail "the Start-menu shortcut carries no AppUserModelID, though this shell keeps one"
  fi
  echo "NOTE: this Wine's shell keeps no property store in a link (a probe link lost its" \
       "AppUserModelID too); the shortcut's AppUserModelID is to check on a real PC"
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
