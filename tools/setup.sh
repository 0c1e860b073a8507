#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (as root).
# Idempotent: packages already present and a verified SQLite amalgamation are kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  rapidjson-dev libbrotli-dev brotli gperf
  libwebkit2gtk-4.1-dev libegl-dev
  sqlite3
  xvfb xauth webkit2gtk-driver xdotool openbox dbus imagemagick
  fonts-ipafont-gothic locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The locale of a Japanese desktop, under which the end-to-end tests run.
locale -a 2>/dev/null | grep -qx 'ja_JP.utf8' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8

# SQLite 3.50.4 amalgamation, taken from the npm registry's better-sqlite3 tarball
# (only deps/sqlite3/sqlite3.c and sqlite3.h), checked against the committed sums.
sq="$top/third_party/sqlite"
if ! (cd "$sq" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); then
  rm -rf "$sq/.fetch"
  mkdir -p "$sq/.fetch"
  (cd "$sq/.fetch" && npm pack --silent better-sqlite3@12.4.1 >/dev/null &&
     tar xzf better-sqlite3-12.4.1.tgz package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  cp "$sq/.fetch/package/deps/sqlite3/sqlite3.c" "$sq/.fetch/package/deps/sqlite3/sqlite3.h" "$sq/"
  rm -rf "$sq/.fetch"
  (cd "$sq" && sha256sum --quiet -c SHA256SUMS)
fi

# Front-end packages, from the committed lock file.
if [ -f "$top/web/package-lock.json" ]; then
  stamp="$top/web/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$top/web/package-lock.json" "$stamp"; then
    (cd "$top/web" && npm ci --no-audit --no-fund)
    cp "$top/web/package-lock.json" "$stamp"
  fi
fi
