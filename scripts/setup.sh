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
