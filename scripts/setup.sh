#!/usr/bin/env bash
# Installs the Debian 12 packages Orvanta needs to build, test and run.
# Non-interactive; skips what is already present; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libqt6printsupport6
  libasound2-dev alsa-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  xvfb xauth
  desktop-file-utils xdg-utils
  dpkg-dev file
  clang clang-format libclang-rt-14-dev
  srecord
  libtomlplusplus-dev nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js and npm build the VS Code extension and run the protocol tests
# (Debian 12's Node 18 and npm 9 suffice); a Node installed otherwise
# (NodeSource, nvm) is kept.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
