#!/usr/bin/env bash
# Installs what building Orvanta needs on Debian. Run as root. Installs only
# what is missing, so a second run is quick.
#   scripts/setup.sh            the Linux program
#   scripts/setup.sh --windows  and the Windows cross build with its packages
#   scripts/setup.sh --tests    and everything both test suites need
set -euo pipefail

mode="${1:-}"
windows=false
[[ "$mode" == "--windows" || "$mode" == "--tests" ]] && windows=true

packages=(build-essential cmake pkg-config
          libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev
          libssl-dev libcurl4-openssl-dev zlib1g-dev libbrotli-dev)
if [[ "$mode" == "--tests" ]]; then
  # iproute2: the tests' other machine on the network (a network namespace).
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev sqlite3 curl locales iproute2)
fi
if $windows; then
  # The cross compiler, Wine to run the Windows tests, NSIS for the
  # installer, GoogleTest's sources and dpkg-source for the httplib header.
  packages+=(g++-mingw-w64-x86-64-posix wine64 nsis googletest dpkg-dev xz-utils)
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

# The Windows build takes cpp-httplib's single-file header of the version the
# Linux build uses from Debian's source package. The deb-src entry lives in a
# list of its own, used for this one download only; apt checks the source
# package against the archive's signed index, and CMake checks the header's
# pinned SHA-256.
if $windows; then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  httplib_version="$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)"
  httplib_upstream="${httplib_version%%+*}"
  header="$root/.deps/cpp-httplib-$httplib_upstream/httplib.h"
  if [[ ! -f "$header" || ! -f "$(dirname "$header")/LICENSE" ]]; then
    work="$(mktemp -d)"
    chmod 755 "$work"  # apt downloads as its own user
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/lists/partial"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed -n 's/^Types: deb$/Types: deb-src/p; /^Types:/!p' /etc/apt/sources.list.d/debian.sources \
        >"$work/src.sources"
    else
      . /etc/os-release
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\n%s\n\n%s\n%s\nSuites: %s-security\n%s\n' \
        "$VERSION_CODENAME" "$VERSION_CODENAME" \
        "Components: main" "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
        "$VERSION_CODENAME" "Components: main" >"$work/src.sources"
    fi
    apt_src=(-o "Dir::Etc::SourceList=$work/src.sources" -o "Dir::Etc::SourceParts=-"
             -o "Dir::State::Lists=$work/lists")
    apt-get "${apt_src[@]}" update -qq
    (cd "$work" && apt-get "${apt_src[@]}" source -qq --download-only \
        "cpp-httplib=$httplib_version" 2>/dev/null &&
      dpkg-source -q -x cpp-httplib_*.dsc src >/dev/null 2>&1)
    mkdir -p "$(dirname "$header")"
    cp "$work/src/httplib.h" "$work/src/LICENSE" "$(dirname "$header")/"
  fi
fi

# The renderer tests check that numbers keep their full stop under a locale
# that writes a decimal comma; generate one if the machine has none.
if [[ "$mode" == "--tests" ]] && ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Browser tests: Debian's Chromium driven by playwright-core from the npm
# registry (pinned in tests/browser/package-lock.json).
if [[ "$mode" == "--tests" ]]; then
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
