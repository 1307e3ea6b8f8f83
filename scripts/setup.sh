#!/usr/bin/env bash
# Installs what building (and, with --tests, testing) Orvanta needs on Debian.
# Run as root. Installs only what is missing, so a second run is quick.
set -euo pipefail

packages=(build-essential cmake pkg-config
          libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev
          libssl-dev zlib1g-dev libbrotli-dev)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev sqlite3 curl)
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
