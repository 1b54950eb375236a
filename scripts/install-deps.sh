#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Marovi needs.
# Idempotent: prints nothing and touches nothing when all packages are present.
# Usage: scripts/install-deps.sh [fuzz]   (fuzz: also clang and its libFuzzer runtime)
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-webengine-dev qt6-webengine-dev-tools
  libqt6webenginecore6-bin qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libcpp-httplib-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libbrotli-dev
  xvfb xauth x11-utils dbus dbus-x11 at-spi2-core
  fonts-wqy-microhei qt6-translations-l10n
  qt6-wayland weston dpkg-dev desktop-file-utils appstream lintian
  curl clang-format
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
