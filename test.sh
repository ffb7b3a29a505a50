#!/usr/bin/env bash
# Builds and runs every test (normal, ASan+UBSan and TSan builds).
exec bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/test.sh" "$@"
