#!/usr/bin/env bash
# Installs a servocfg package as a user would (apt-get install ./servocfg_….deb), tries the
# programs from their installed paths, and removes the package again:
#   scripts/package_check.sh build/package/servocfg_1.3_amd64.deb
# Checks: every program's --version is the package's; servosim serves servocfg-cli; servocfg
# started by its desktop entry's command keeps its settings in the user's configuration folder
# (HOME in a temporary folder, offscreen) and finds them again at the next start.
set -euo pipefail
deb=$(realpath "$1")
version=$(dpkg-deb --field "$deb" Version)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
work=$(mktemp -d)
sim_pid=""
finish() {
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq servocfg >/dev/null
    rm -rf "$work"
}
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
trap finish EXIT

fail() {
    echo "package_check: $*" >&2
    exit 1
}
expect() {  # expect WHAT EXPECTED ACTUAL
    [ "$3" = "$2" ] || fail "$1: expected '$2', got '$3'"
    echo "package_check: $1: $3"
}

for program in servocfg rtu_demo servocfg-cli servosim; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
    # No display: --version must not need one.
    expect "$program --version" "$program $version" \
        "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "/usr/bin/$program" --version)"
done

# The installed simulator serves the installed client.
mkdir -m 700 "$work/run"
coproc SIM { exec env XDG_RUNTIME_DIR="$work/run" /usr/bin/servosim --name ttySIMCHECK; }
sim_pid=$SIM_PID
line=""
read -r -t 10 line <&"${SIM[0]}" || true
[[ $line == READY\ * ]] || fail "servosim did not start"
info=$(XDG_RUNTIME_DIR="$work/run" /usr/bin/servocfg-cli -p ttySIMCHECK --json info)
[[ $info == *'"address":1'*'"identifier"'* ]] || fail "servocfg-cli info: $info"
echo "package_check: servocfg-cli info: $info"
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

# servocfg as the desktop starts it, for a user whose HOME is empty.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/servocfg.desktop)
[ -n "$exec_line" ] || fail "no Exec line in servocfg.desktop"
mkdir "$work/home"
run_servocfg() {  # runs the desktop entry's command with extra options, then ends it by SIGTERM
    env -u XDG_CONFIG_HOME HOME="$work/home" QT_QPA_PLATFORM=offscreen $exec_line "$@" &
    local pid=$!
    # Ready once it catches SIGTERM (bit 15 of SigCgt): it then saves its settings on it.
    local deadline=$((SECONDS + 20))
    until (($(printf '%d' "0x$(sed -n 's/^SigCgt:\t*//p' "/proc/$pid/status" 2>/dev/null || echo 0)") & (1 << 14))); do
        ((SECONDS < deadline)) || fail "servocfg did not come up"
        sleep 0.1
    done
    kill -TERM "$pid"
    wait "$pid" || fail "servocfg ended with status $?"
}
settings="$work/home/.config/servocfg/paraset.ini"
run_servocfg --baud 38400 --english
[ -f "$settings" ] || fail "no settings in $settings"
[ ! -e /usr/bin/paraset.ini ] || fail "settings written into /usr/bin"
grep -qx 'baudrate=2' "$settings" || fail "baud rate not kept: $(cat "$settings")"
# Restored at the next start and saved again unchanged.
run_servocfg
grep -qx 'baudrate=2' "$settings" && grep -qx 'english=1' "$settings" ||
    fail "settings lost at the second start: $(cat "$settings")"
echo "package_check: settings kept in $settings"
# The installed program loads the live plot's module: the plot window's place is kept.
run_servocfg --plot
grep -q '^plot=' "$settings" || fail "the live plot did not open: $(cat "$settings")"
echo "package_check: the live plot opens from $(dpkg -L servocfg | grep 'servocfg-plot.so$')"
echo "package_check: passed"
