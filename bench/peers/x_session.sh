# Sourced by the program-level benchmarks: an X server of their own (Xvfb) with a window manager
# (openbox), the programs' fresh homes with Mapwright's downloading off, and the processor time of
# a process. Needs scratch (a folder removed at the end) set before it is sourced; the server and
# the window manager end with the script.

for tool in Xvfb openbox xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done

cleanup() {
    [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n ${x_pid:-} ]] && kill "$x_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Sets cores (CORES, or the last two cores this script may use) and mapwright (the program of the
# build folder $1); ends the script when the program is not built.
choose_cores_and_program() {
    local usable n
    usable=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
    read -r -a usable_cores <<<"$usable"
    n=${#usable_cores[@]}
    cores=${CORES:-${usable_cores[n - 2 > 0 ? n - 2 : 0]},${usable_cores[n - 1]}}
    mapwright=$1/app/mapwright
    [[ -x $mapwright ]] || { echo "build $mapwright first (cmake --build $1 --target mapwright)" >&2; exit 1; }
}

# start_x_session WIDTHxHEIGHT
start_x_session() {
    local display=":$((200 + RANDOM % 500))"
    Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    x_pid=$!
    for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
    DISPLAY=$display openbox >/dev/null 2>&1 &
    wm_pid=$!
    export DISPLAY=$display
    # The programs draw on that display, whatever platform the caller's environment names.
    export QT_QPA_PLATFORM=xcb
}

# A fresh home (printed) whose settings file switches Mapwright's downloading off and sends any
# request to a closed port: no tiles are fetched while a program is timed.
fresh_home() {
    local home=$scratch/home.$RANDOM$RANDOM
    mkdir -p "$home/.local/share/Mapwright" "$home/.config"
    printf '[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n' \
        >"$home/.local/share/Mapwright/Mapwright.ini"
    echo "$home"
}

# Processor time of a process and its threads so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo -1; }
