#!/usr/bin/env bash
# Windows, from this Linux machine: cross-builds the Qt-free layers, servocfg-cli.exe and
# their unit tests with mingw-w64 into build-win/, runs the unit tests under wine, then
# commissions a simulated board with servocfg-cli.exe through COM5 and the same board with
# the Linux client, and compares what the two print and what they leave on the board.
#   scripts/windows.sh           all of it
#   scripts/windows.sh build     the cross build only
#   SERVO_WINDOWS_KEEP=1 scripts/windows.sh   keeps the outputs of both clients and the prefix
# Installs with apt what it needs. Everything it starts runs in a folder of its own (a fresh
# wine prefix among it) and is ended by process id when it stops.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
started=$SECONDS

say() { printf 'windows [%4ds]: %s\n' $((SECONDS - started)) "$*"; }
fail() {
    printf 'windows: FAILED: %s\n' "$*" >&2
    exit 1
}

# --- Packages: the Linux build's, then the cross compiler, GoogleTest's sources, wine and
# socat (the null modem of the serial layer's tests).
scripts/setup.sh
packages=(g++-mingw-w64-x86-64-posix googletest wine64 socat)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- The cross build, which must stay free of warnings.
if [ ! -f build-win/build.ninja ]; then
    cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
fi
say "cross build"
if ! cmake --build build-win >build-win/last-build.log 2>&1; then
    grep -E -A5 'error|FAILED' build-win/last-build.log | head -60
    fail "the cross build (build-win/last-build.log)"
fi
if grep -q 'warning:' build-win/last-build.log; then
    grep -A5 'warning:' build-win/last-build.log | head -60
    fail "the cross build has warnings (build-win/last-build.log)"
fi
[ "${1:-}" = build ] && exit 0

# --- A folder for this run, with a fresh wine prefix, headless: no display, no Mono or
# Gecko installers.
work=$(mktemp -d /tmp/servo-windows-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine keeps its server's folder under TMPDIR; in here it goes with the rest.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
export XDG_RUNTIME_DIR=$work/run
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    "$wineserver" -k 2>/dev/null || true
    if [ -n "${SERVO_WINDOWS_KEEP:-}" ]; then
        echo "windows: the outputs and the wine prefix are kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# --- The Linux side: servosim, the Linux client and the libmodbus reader of the board.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target servosim servocfg-cli >"$work/linux-build.log" 2>&1 ||
    fail "servosim and servocfg-cli: $(grep -E -A5 'error|FAILED' "$work/linux-build.log" | head -40)"
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++20 -O1 -Wall -Wextra -Werror -o "$work/board_registers" \
    scripts/windows/board_registers.cpp $(pkg-config --cflags --libs libmodbus)

mkdir -p "$XDG_RUNTIME_DIR"
say "wine prefix"
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot ($(tail -3 "$work/wineboot.log"))"

# Waits up to $2 seconds (default 10) until the command $1 succeeds.
wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    until eval "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The null modem: two pseudo-terminals that socat joins, as COM6 and COM7.
start_null_modem() {
    rm -f "$work/null-a" "$work/null-b"
    socat pty,raw,echo=0,link="$work/null-a" pty,raw,echo=0,link="$work/null-b" &
    null_modem=$!
    pids+=("$null_modem")
    wait_for '[ -e "$work/null-a" ] && [ -e "$work/null-b" ]' || fail "socat's pseudo-terminals"
}

# The board: servosim publishing ttySIM5 in $XDG_RUNTIME_DIR, its state saved to $1 at exit.
start_board() {
    : >"$work/board.out"
    "$repo/build/bin/servosim" --name ttySIM5 --state "$1" >"$work/board.out" 2>"$work/board.err" &
    board=$!
    pids+=("$board")
    wait_for 'grep -q "^READY " "$work/board.out"' || fail "servosim: $(cat "$work/board.err")"
    board_tty=$(sed -n 's/^READY //p' "$work/board.out")
}
stop_board() {
    kill "${1:--TERM}" "$board" 2>/dev/null || true
    wait "$board" 2>/dev/null || true
}

# COM5 is the board's published port and COM6, COM7 the null modem. wine's mount manager
# makes the devices and the dosdevices links from these at the wineserver's start, and lists
# them in HARDWARE\DEVICEMAP\SERIALCOMM, where the port enumerator finds them.
start_null_modem
start_board "$work/unused.state"
ports_key='HKLM\Software\Wine\Ports'
"$wine" reg add "$ports_key" /v COM5 /d "$XDG_RUNTIME_DIR/servocfg/ports/ttySIM5" /f >/dev/null
"$wine" reg add "$ports_key" /v COM6 /d "$work/null-a" /f >/dev/null
"$wine" reg add "$ports_key" /v COM7 /d "$work/null-b" /f >/dev/null
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p 2>/dev/null
# The first program of a wineserver starts wine's services, which inherit its output and keep
# it open for as long as the server runs: CTest would wait for that output to end. So the first
# program is this one, writing to a file.
"$wine" reg query "$ports_key" >"$work/ports.reg" 2>&1 || fail "wine: $(cat "$work/ports.reg")"
ln -sfn "$XDG_RUNTIME_DIR/servocfg/ports/ttySIM5" "$WINEPREFIX/dosdevices/com5"
[ "$(readlink -f "$WINEPREFIX/dosdevices/com5")" = "$board_tty" ] || fail "dosdevices/com5"
stop_board

# --- The unit tests under wine.
say "unit tests under wine"
export SERVO_NULL_MODEM="COM6 COM7"
ctest --test-dir build-win -j 2 --output-on-failure
# Last, alone: the case that waits for the line to end, which ending socat does.
SERVO_NULL_MODEM_ENDS=1 "$wine" build-win/tests/win32_serial_test.exe \
    --gtest_filter='*HangUp*' >"$work/hangup.log" 2>&1 &
hangup_test=$!
wait_for 'grep -q "waiting for the line to end" "$work/hangup.log"' 30 ||
    fail "the hang-up case did not start: $(cat "$work/hangup.log")"
kill "$null_modem"
wait "$hangup_test" || fail "the hang-up case: $(tr -d '\r' <"$work/hangup.log")"
grep -q 'PASSED.*1 test' "$work/hangup.log" || fail "the hang-up case did not run"

# --- End to end: the same commissioning with each client on a fresh board.
say "end to end: servocfg-cli.exe -p COM5 beside servocfg-cli -p ttySIM5"
steps=(
    "info"
    "read all"
    "write motor rate_current=2.5 max_load_current=4 default_speed=1200"
    "write pid speed_pi_p=0.75 speed_pi_i=0.02"
    "backup save board.ini"
    "write advanced position_rang=200000 position_reset_speed=250"
    "write system device_add=3"
    "backup load board.ini"
    "program download axis1.uprg --verify"
    "program info"
    "--json read all"
    "-a 7 info"
    "write motor rate_current=x"
)
client() {
    local side=$1
    shift
    if [ "$side" = windows ]; then
        "$wine" "$repo/build-win/bin/servocfg-cli.exe" -p COM5 "$@"
    else
        "$repo/build/bin/servocfg-cli" -p ttySIM5 "$@"
    fi
}
commission() {
    local side=$1 dir=$work/$1
    mkdir -p "$dir"
    # A program of two steps, version 1.05: the header record, then one record per step.
    {
        printf '\002\0\0\0\151\0\0\0\0\0\0\0\0\0\0\0'
        printf '\001\0\0\0\012\0\0\0\0\0\0\0\0\0\0\0'
        printf '\002\0\0\0\024\0\0\0\0\0\0\0\0\0\0\0'
    } >"$dir/axis1.uprg"
    start_board "$dir/board.state"
    local i=0 step
    for step in "${steps[@]}"; do
        # shellcheck disable=SC2086 # each step is its words
        (cd "$dir" && client "$side" $step) >"$dir/$i.out" 2>"$dir/$i.err" && echo 0 >"$dir/$i.code" ||
            echo $? >"$dir/$i.code"
        i=$((i + 1))
    done
    "$work/board_registers" "$board_tty" >"$dir/registers.txt" || fail "libmodbus reading the board"
    stop_board
}
commission linux
commission windows

differ=0
same() {
    if ! diff -u --label "linux: $3" --label "windows: $3" <(tr -d '\r' <"$1") <(tr -d '\r' <"$2"); then
        differ=1
    fi
}
for i in "${!steps[@]}"; do
    for part in out err code; do
        same "$work/linux/$i.$part" "$work/windows/$i.$part" "servocfg-cli ${steps[$i]} ($part)"
    done
done
cmp "$work/linux/board.ini" "$work/windows/board.ini" || differ=1
# Registers 16-37 are the live status, which the simulated board changes by itself.
for side in linux windows; do
    awk '$1 < 16 || $1 > 37' "$work/$side/registers.txt" >"$work/$side/parameters.txt"
done
same "$work/linux/parameters.txt" "$work/windows/parameters.txt" "the board's registers (libmodbus)"
same "$work/linux/board.state" "$work/windows/board.state" "the board's state file"
# The windows client's failures are the Linux client's: no reply, and a value that does not convert.
grep -qx 2 "$work/windows/11.code" && grep -qx 1 "$work/windows/12.code" ||
    fail "the failing steps did not fail as expected"
[ "$differ" -eq 0 ] || fail "servocfg-cli.exe and servocfg-cli differ (above)"

# The port list: COM5, without a device name under wine.
"$wine" build-win/bin/servocfg-cli.exe ports | tr -d '\r' >"$work/ports.txt"
grep -Eq '^COM5 +Serial port$' "$work/ports.txt" || fail "ports does not list COM5: $(cat "$work/ports.txt")"

# The board going away under a watch (a hang-up, as an unplugged adapter): each client goes on
# sampling and reports the lost samples in the same words.
unplug() {
    local side=$1 dir=$work/$1
    start_board "$dir/unplug.state"
    client "$side" status --watch --interval 200ms >"$dir/watch.out" 2>"$dir/watch.err" &
    local watch=$!
    pids+=("$watch")
    wait_for '[ "$(wc -l <"$dir/watch.out")" -ge 2 ]' || fail "$side: no sample from the watch"
    stop_board -KILL
    wait_for '[ -s "$dir/watch.err" ]' 15 || fail "$side: the watch reported no lost sample"
    kill "$watch" 2>/dev/null || true
    wait "$watch" 2>/dev/null || true
    # The port is named as each system names it.
    head -1 "$dir/watch.err" | tr -d '\r' | sed -e 's/ttySIM5/PORT/g' -e 's/COM5/PORT/g' \
        >"$dir/unplugged.txt"
}
unplug linux
unplug windows
same "$work/linux/unplugged.txt" "$work/windows/unplugged.txt" "the report of a board gone"
[ "$differ" -eq 0 ] || fail "the clients report a board gone differently (above)"

say "done: ${#steps[@]} commissioning steps, the board's registers, state and backup file the same; the port list; a board gone"
