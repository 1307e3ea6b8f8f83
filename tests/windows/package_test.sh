#!/usr/bin/env bash
# The Windows packages as a bookkeeper gets them: the zip holds the program,
# the UI and the licences; the installer installs per user without asking
# (silent mode) under Wine, and its uninstaller removes the program but keeps
# the books in data\.
#   package_test.sh ZIP SETUP WINE_RUN
set -euo pipefail
zip="$1" setup="$2" wine_run="$3"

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
trap 'rm -rf "$target"' EXIT

"$wine_run" "$setup" /S "/D=C:\\$target_name"
[[ -f "$target/orvanta.exe" ]] || fail "the installer did not put orvanta.exe in place"
[[ -f "$target/ui/index.html" ]] || fail "the installer did not put the UI in place"
[[ -f "$target/uninstall.exe" ]] || fail "the installer wrote no uninstaller"
[[ -d "$target/data" ]] || fail "the installer made no data folder"
cmp -s "$target/ui/index.html" "$(dirname "$0")/../../ui/index.html" ||
  fail "the installed UI differs from the source"
echo "install: program, UI, uninstaller and data folder in place"

# A book the user made must survive the uninstall.
echo "the books" >"$target/data/orvanta_books.sqlite3"
# _?= runs the uninstaller in place and waits for it.
"$wine_run" "$target/uninstall.exe" /S "_?=C:\\$target_name"
[[ ! -e "$target/orvanta.exe" ]] || fail "the uninstaller left orvanta.exe"
[[ ! -e "$target/ui" ]] || fail "the uninstaller left the UI"
[[ "$(cat "$target/data/orvanta_books.sqlite3")" == "the books" ]] ||
  fail "the uninstaller touched the books"
echo "uninstall: program gone, books kept"
