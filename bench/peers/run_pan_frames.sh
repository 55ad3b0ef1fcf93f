#!/usr/bin/env bash
# Panning the 2-D map as a user does it: Mapwright started with a receiver's GPX of 1,000,000
# points (shown fitted into the window), then the map dragged with the mouse (xdotool: the left
# button held, 400 moves of 3 pixels 5 ms apart, back and forth). The frames presented are the
# program's own count (MW_FRAME_LOG makes the engine write a line a presented frame); the rate is
# the frames presented between the first and the last move over that time. Prints, for the
# window at its default size and at 1920 x 1080, the frames a second of each run and their median.
#
#   bench/peers/run_pan_frames.sh [build folder, default build/rel]
#   RUNS=3 CORES=6,7 bench/peers/run_pan_frames.sh build/rel
#
# - Pinned with taskset to CORES (default: the last two cores this script may use), under an Xvfb
#   of 2560 x 1440 with openbox, a fresh home each run (downloading off: no map tiles).
# - Goal: at least 60 frames a second at both sizes.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-3}
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)" >&2; exit 1; }
scratch=$(mktemp -d)
# shellcheck source=bench/peers/x_session.sh
source bench/peers/x_session.sh
choose_cores_and_program "$build"
start_x_session 2560x1440

gpx=$scratch/receiver.gpx
bench/peers/write_receiver_gpx.py "$gpx"
cat "$gpx" >/dev/null # in the page cache

# Waits until the process has used no processor time for a second (the file opened and drawn).
wait_idle() {
    local last quiet=0 now
    last=$(cpu_ticks "$1")
    while ((quiet < 5)); do
        sleep 0.2
        now=$(cpu_ticks "$1")
        if [[ $now == "$last" ]]; then ((++quiet)); else quiet=0; last=$now; fi
    done
}

monotonic_us() { python3 -c 'import time; print(int(time.monotonic() * 1e6))'; }

# One run: prints the frames a second of a drag with the window at $1 ("default" or WxH).
pan_run() {
    local size=$1 home pid window log first last
    home=$(fresh_home)
    log=$home/frames.log
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config MW_FRAME_LOG=$log \
        taskset -c "$cores" "$mapwright" "$gpx" >/dev/null 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1200); do
        window=$(xdotool search --onlyvisible --name '^Mapwright' 2>/dev/null | head -1) && [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || { kill "$pid"; echo "fail"; return; }
    wait_idle "$pid"
    if [[ $size != default ]]; then
        xdotool windowsize --sync "$window" "${size%x*}" "${size#*x}" windowmove --sync "$window" 0 0
        wait_idle "$pid"
    fi
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Pressed in the map, which fills the window's width above the lower pane of loaded files.
    local moves=(mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 2 / 5)) mousedown 1)
    for i in $(seq 400); do
        moves+=(mousemove_relative -- $(((i / 50) % 2 == 0 ? 3 : -3)) 0 sleep 0.005)
    done
    moves+=(mouseup 1)
    first=$(monotonic_us)
    xdotool "${moves[@]}"
    last=$(monotonic_us)
    [[ -n ${SHOTS:-} ]] && xwd -root -silent >"$SHOTS/pan_$size.xwd"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v a="$first" -v b="$last" '$1 >= a && $1 <= b { n++ } END { printf "%.1f\n", n / ((b - a) / 1e6) }' "$log"
    echo "${WIDTH}x$HEIGHT" >"$scratch/window_size"
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf 'cores %s, load %s, %s runs; frames a second presented during a drag (goal: at least 60)\n' \
    "$cores" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
for size in default 1920x1080; do
    rates=()
    for ((run = 0; run < runs; ++run)); do
        rates+=("$(pan_run "$size")")
    done
    printf '%-10s window %-10s runs %s  median %s\n' "$size" "$(cat "$scratch/window_size" 2>/dev/null)" \
        "${rates[*]}" "$(median "${rates[@]}")"
done
