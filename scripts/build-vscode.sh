#!/usr/bin/env bash
# Builds the VS Code extension of editors/vscode into OUT/orvanta-8085.vsix:
# a copy of the extension in OUT, its npm packages exactly as the committed
# package-lock.json pins them (npm ci), the TypeScript compiled, then packed
# by @vscode/vsce. OUT then also holds the Node tests of the language server
# and the debug adapter (run them with ORVANTA_CLI set: npm test).
#
# Usage: scripts/build-vscode.sh [OUT]   (default: build/vscode)
# Node and npm come from scripts/setup.sh; without them this fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/vscode}"

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "build-vscode.sh: '$tool' is not installed; scripts/setup.sh installs Node.js and npm" >&2
    exit 1
  fi
done
major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$major" -lt 18 ]; then
  echo "build-vscode.sh: Node.js $(node --version) is too old; 18 or later is needed" >&2
  exit 1
fi

mkdir -p "$out"
# A fresh copy of the sources; node_modules stays for npm ci to replace.
find "$out" -mindepth 1 -maxdepth 1 ! -name node_modules -exec rm -rf {} +
(cd "$root/editors/vscode" && tar --exclude=./node_modules --exclude=./out --exclude='*.vsix' -cf - .) |
  (cd "$out" && tar -xf -)
cd "$out"
# npm ci again only when the lock file changed since the last build here.
if ! cmp -s package-lock.json node_modules/.orvanta-package-lock.json; then
  npm ci --no-audit --no-fund --prefer-offline --loglevel=error
  cp package-lock.json node_modules/.orvanta-package-lock.json
fi
npm run --silent compile
npx --no-install vsce package --out orvanta-8085.vsix
