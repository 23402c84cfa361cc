#!/usr/bin/env bash
# Sets up, builds, starts the board simulator on the virtual port ttySIM0 and then servocfg,
# connected to it and showing its live status. The simulator stops when servocfg ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

coproc SIM { exec build/bin/servosim --name ttySIM0; }
sim_pid=$SIM_PID
stop_simulator() {
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT

line=""
if ! read -r -t 10 line <&"${SIM[0]}" || [[ $line != READY\ * ]]; then
    echo "demo: the board simulator did not start (see its message above)" >&2
    exit 1
fi
echo "demo: simulated board at address 1 on port ttySIM0 (${line#READY })"
build/bin/servocfg --port ttySIM0 --open "$@"
