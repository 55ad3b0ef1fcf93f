#!/usr/bin/env bash
# Panning the 2-D map as a user does it: Mapwright started with a receiver's GPX of 1,000,000
# points (shown fitted into the window), then the map dragged with the mouse (xdotool: the left
# button held, 400 moves of 3 pixels 5 ms apart, back and forth). The frames presented are the
# program's own count (MW_FRAME_LOG makes the engine write a line a presented frame); the rate is
# the frames presented between the first and the last move over that time. Prints, for the
# window at its default size and at 1920 x 1080, the frames a second of each run and their median.
#
#   bench/peers/run_pan_frames.sh [build folder, default build/rel]
#   RUNS=3 CORES=6,7 SHOTS=/tmp/shots bench/peers/run_pan_frames.sh build/rel
#
# - Pinned with taskset to CORES (default: the last two cores this script may use; the script's
#   own polling and xdotool stay off them), under an Xvfb of 2560 x 1440 with openbox and a
#   session bus, a fresh home each run (downloading off: no map tiles).
# - The GPX is the one run_program_peers.sh uses: <build>/peers/receiver.gpx, written there once
#   (about 330 MB, some 45 s), or the one GPX=path names.
# - SHOTS=folder keeps a picture of the screen after each size's last drag (pan_<size>.png).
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

receiver_gpx "$build"
# How long the program must use no processor time to count as done (the file opened and drawn),
# and how long it may take to get there.
idle_ms=1000
wait_s=300

monotonic_us() { python3 -c 'import time; print(int(time.monotonic() * 1e6))'; }

# One run: prints the frames a second of a drag with the window at $1 ("default" or WxH).
pan_run() {
    local size=$1 home pid window="" log first last deadline
    home=$(fresh_home)
    log=$home/frames.log
    launch "$home" MW_FRAME_LOG="$log" "$mapwright" "$gpx"
    pid=$running
    deadline=$(($(now_us) + wait_s * 1000000))
    until window=$(shown_window Mapwright) && wait_idle "$pid" "$idle_ms" "$deadline" >/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || (($(now_us) >= deadline)); then
            end_program "$pid"
            echo "fail"
            return
        fi
        sleep 0.1
    done
    if [[ $size != default ]]; then
        xdotool windowsize --sync "$window" "${size%x*}" "${size#*x}" windowmove --sync "$window" 0 0
        wait_idle "$pid" "$idle_ms" "$deadline" >/dev/null || { end_program "$pid"; echo "fail"; return; }
    fi
    # shellcheck disable=SC2034 # SCREEN: set by the geometry, not needed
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
    [[ -n ${SHOTS:-} ]] && mkdir -p "$SHOTS" && screenshot "$SHOTS/pan_$size.png"
    end_program "$pid"
    awk -v a="$first" -v b="$last" '$1 >= a && $1 <= b { n++ } END { printf "%.1f\n", n / ((b - a) / 1e6) }' "$log"
    echo "${WIDTH}x$HEIGHT" >"$scratch/window_size"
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
