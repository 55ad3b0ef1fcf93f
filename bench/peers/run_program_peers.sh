#!/usr/bin/env bash
# Times whole programs as a user starts them, Mapwright beside Viking and QMapShack: the first
# start with no file, and the start with a receiver's GPX of 1,000,000 points, each until the
# program's window is mapped (found with xwininfo) and the process has gone idle (its processor
# time unchanged for IDLE_MS), which is when the window shows the file drawn. Prints the medians
# of wall and processor time, ours against each peer, and the ratios.
#
#   bench/peers/run_program_peers.sh [build folder, default build/rel]
#   RUNS=5 CORES=4,5 PEERS="viking qmapshack" bench/peers/run_program_peers.sh build/rel
#   WORKS=start PEERS= bench/peers/run_program_peers.sh build/rel     (the first start alone)
#
# - Each program runs RUNS times (5 by default), interleaved with the others, the first to go
#   taking turns, all pinned with taskset to CORES (default: the last two cores this script may
#   use), under one Xvfb at 1920 x 1080 with openbox, each with a fresh home folder (no settings,
#   no tiles downloaded: Mapwright's downloading is switched off and its proxy is a closed port).
# - The peers are the Debian packages viking and qmapshack, run as black boxes; a peer that is not
#   installed is left out (apt-get install viking qmapshack; they are not part of
#   scripts/install-deps.sh, which CI runs).
# - The GPX is written here the way bench/receiver_gpx.h writes it (about 330 MB), only when
#   WORKS (default "start file") holds "file".
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-5}
works=${WORKS:-start file}
idle_ms=${IDLE_MS:-400}
scratch=$(mktemp -d)
# shellcheck source=bench/peers/x_session.sh
source bench/peers/x_session.sh
choose_cores_and_program "$build"
start_x_session 1920x1080

gpx=$scratch/receiver.gpx
if [[ " $works " == *" file "* ]]; then
    bench/peers/write_receiver_gpx.py "$gpx"
    cat "$gpx" >/dev/null # in the page cache for everyone
fi

ticks=$(getconf CLK_TCK)

# Whether a window whose name holds $1 is mapped and viewable.
shown() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | grep -E "^ +0x[0-9a-f]+ \"[^\"]*$1" | awk '{ print $1 }'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && return 0
    done
    return 1
}

# Starts a program (a fresh home, pinned), waits for a mapped window whose name matches $1, then
# for the process to go idle; prints "wall cpu" in seconds and ends the program.
time_start() {
    local title=$1
    shift
    local home
    home=$(fresh_home)
    local start now pid last_cpu cpu quiet_since=""
    start=$(date +%s.%N)
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config taskset -c "$cores" "$@" \
        >/dev/null 2>&1 &
    pid=$!
    until shown "$title"; do
        kill -0 "$pid" 2>/dev/null || { echo "fail"; return 1; }
        now=$(date +%s.%N)
        (($(echo "$now - $start > 120" | bc -l))) && { kill "$pid"; echo "fail"; return 1; }
        sleep 0.01
    done
    last_cpu=$(cpu_ticks "$pid")
    local last_change
    last_change=$(date +%s.%N)
    while :; do
        sleep 0.02
        cpu=$(cpu_ticks "$pid")
        now=$(date +%s.%N)
        if [[ $cpu != "$last_cpu" ]]; then
            last_cpu=$cpu
            last_change=$now
        elif (($(echo "($now - $last_change) * 1000 >= $idle_ms" | bc -l))); then
            break
        fi
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf '%.3f %.3f\n' "$(echo "$last_change - $start" | bc -l)" "$(echo "$last_cpu / $ticks" | bc -l)"
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A programs=(
    [mapwright]="Mapwright|$mapwright"
)
peers=${PEERS-viking qmapshack}
[[ " $peers " == *" viking "* ]] && command -v viking >/dev/null && programs[viking]="Viking|viking"
[[ " $peers " == *" qmapshack "* ]] && command -v qmapshack >/dev/null && programs[qmapshack]="QMapShack|qmapshack"

printf 'cores %s, load %s, %s runs interleaved, medians; wall = start to idle with the window shown\n' \
    "$cores" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
printf '%-34s %10s %10s\n' "program / work" "wall s" "cpu s"
declare -A walls cpus
for work in $works; do
    names=(mapwright)
    [[ -n ${programs[viking]:-} ]] && names+=(viking)
    [[ -n ${programs[qmapshack]:-} ]] && names+=(qmapshack)
    for ((run = 0; run < runs; ++run)); do
        # The first to go takes turns.
        order=("${names[@]:run % ${#names[@]}}" "${names[@]:0:run % ${#names[@]}}")
        for name in "${order[@]}"; do
            IFS='|' read -r title program <<<"${programs[$name]}"
            args=()
            [[ $work == file ]] && args=("$gpx")
            if out=$(time_start "$title" "$program" "${args[@]}"); then
                walls[$name.$work]+="${out%% *} "
                cpus[$name.$work]+="${out##* } "
            fi
        done
    done
    for name in "${names[@]}"; do
        [[ -n ${walls[$name.$work]:-} ]] || continue
        # shellcheck disable=SC2086
        printf '%-34s %10.3f %10.3f\n' "$name, $work" "$(median ${walls[$name.$work]})" "$(median ${cpus[$name.$work]})"
    done
    for name in "${names[@]:1}"; do
        [[ -n ${walls[$name.$work]:-} && -n ${walls[mapwright.$work]:-} ]] || continue
        # shellcheck disable=SC2086
        printf 'ratio mapwright / %-16s wall %.2f, cpu %.2f\n' "$name, $work" \
            "$(echo "$(median ${walls[mapwright.$work]}) / $(median ${walls[$name.$work]})" | bc -l)" \
            "$(echo "$(median ${cpus[mapwright.$work]}) / $(median ${cpus[$name.$work]})" | bc -l)"
    done
done
