#!/usr/bin/env bash
# Installs what building (and, with --tests, testing) Orvanta needs on Debian.
# Run as root. Installs only what is missing, so a second run is quick.
set -euo pipefail

packages=(build-essential cmake pkg-config
          libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev
          libssl-dev zlib1g-dev libbrotli-dev)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev sqlite3 curl locales)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The renderer tests check that numbers keep their full stop under a locale
# that writes a decimal comma; generate one if the machine has none.
if [[ "${1:-}" == "--tests" ]] && ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Browser tests: Debian's Chromium driven by playwright-core from the npm
# registry (pinned in tests/browser/package-lock.json).
if [[ "${1:-}" == "--tests" ]]; then
  browser_missing=()
  command -v chromium >/dev/null 2>&1 || browser_missing+=(chromium)
  command -v node >/dev/null 2>&1 || browser_missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || browser_missing+=(npm)
  if ((${#browser_missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${browser_missing[@]}"
  fi
  browser_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
  if [[ ! -f "$browser_dir/node_modules/playwright-core/package.json" ||
        "$browser_dir/package-lock.json" -nt "$browser_dir/node_modules/.package-lock.json" ]]; then
    (cd "$browser_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
