#!/usr/bin/env bash
# Sets up, builds and starts servocfg (with the board simulator once it exists).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/servocfg
