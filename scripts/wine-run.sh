#!/usr/bin/env bash
# Runs a Windows program under Wine for the Windows build's tests: CTest's
# cross-compiling emulator. One Wine prefix per build tree (WINEPREFIX, set by
# the build), created on first use under a lock so parallel tests share it.
set -euo pipefail

: "${WINEPREFIX:?names the Wine prefix of the build tree}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko download prompts, no desktop menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=d;mshtml=d;winemenubuilder.exe=d}"

wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine="$(command -v wine64 || command -v wine)"

if [[ ! -f "$WINEPREFIX/.orvanta-ready" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f "$WINEPREFIX/.orvanta-ready" ]]; then
    "$wine" wineboot --init >/dev/null 2>&1 || true
    # A crashing test program ends with its exit code, not a debugger dialog.
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 || true
    # Without a display, Wine's null graphics driver still creates windows
    # (the controller window's tests look at one).
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
    "${wine%64}server" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    touch "$WINEPREFIX/.orvanta-ready"
  fi
  exec 9>&-
fi

exec "$wine" "$@"
