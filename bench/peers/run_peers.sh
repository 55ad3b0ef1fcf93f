#!/usr/bin/env bash
# Runs the same work through the engine and through the peers a user would otherwise run, and
# prints one table: ours, the peer's and their ratio (ours / peer; below 1 is faster), then the
# speed goals with whether this run meets them.
#
#   bench/peers/run_peers.sh [build folder, default build/rel]
#   RUNS=5 FRAMES=10 ONE_CORE=<core> bench/peers/run_peers.sh build/rel
#
# How it measures, so that a busy machine treats both sides alike:
# - ours and the peer run one after the other RUNS times (5 by default), the one going first
#   taking turns, and each side's median is shown;
# - both are pinned to the same cores with taskset: the one-core rows to ONE_CORE (by default the
#   last core this script may use), the others to every core it may use (run the script under
#   taskset to narrow them);
# - a frame program's own time is the median frame of FRAMES frames after an untimed one.
# Work measured:
# - the 2-D map frame (1920 x 1080: 60 tiles, a 10,000-segment track, 100 labels in DejaVu Sans
#   Bold of a 16-pixel cell everywhere; see frame_inputs.h) drawn by the engine's device on one
#   thread and on all, against Qt's QPainter and cairo;
# - the 3-D terrain frame (1920 x 1080, 40,050 lit textured vertices) on one core and on all,
#   against Mesa's llvmpipe through EGL: LP_NUM_THREADS=0 on one core (llvmpipe then rasterises
#   on the calling thread; 1 would add a rasteriser thread beside it), as many rasteriser
#   threads as cores otherwise;
# - opening a 1,000,000-point GPX file (about 100 MB, generated here like the one of gpx_bench)
#   as a layer, against reading it with cat, GPSBabel (reading only, as the open does) and GDAL's
#   OGR, with the whole process's peak memory against the file plus its points;
# - opening it and saving it under a new name, against GPSBabel converting it from GPX to GPX;
# - saving the layer through the engine's save-as, against the GPX writer alone.
# Our GPX times are taken inside the process around the entry point; the peers' are the wall
# clock of their whole process (starting one is about a millisecond).
# Peers are the Debian packages gpsbabel, gdal-bin, libcairo2, Qt 6 and Mesa; a peer that is not
# installed (or whose program was not built) is left out of the table. The frame programs are
# built with the benchmarks (targets peer_frames_ours, peer_qpainter_2d, peer_cairo_2d,
# peer_llvmpipe_3d).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-5}
frames=${FRAMES:-10}
cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
threads=$(nproc)
one_core=${ONE_CORE:-${cores##*,}}
ours=$build/bench/peer_open_layer
saver=$build/bench/peer_save_layer
frames_ours=$build/bench/peer_frames_ours
if [[ ! -x $ours && ! -x $frames_ours ]]; then
    echo "build $ours and $frames_ours first (cmake --build $build --target" \
        "peer_open_layer peer_save_layer peer_frames_ours peer_qpainter_2d peer_cairo_2d peer_llvmpipe_3d)" >&2
    exit 1
fi

printf 'cores %s (%s usable here: %s; one-core rows on core %s), load %s, %s runs interleaved, medians\n' \
    "$(grep -c ^processor /proc/cpuinfo)" "$threads" "$cores" "$one_core" "$(cut -d' ' -f1-3 /proc/loadavg)" "$runs"
printf '%-48s %10s %10s %8s\n' "work / peer" "ours" "peer" "ratio"

# The median of the numbers given.
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command and prints the wall-clock seconds it took (its own output is dropped).
wall_seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

# Runs the commands held in the arrays named by $1 (ours) and $2 (the peer's) $runs times each,
# interleaved, the first to go taking turns; each prints its time as its first word. Sets
# ours_median and peer_median; answers 1 (and prints nothing) when the peer fails.
interleave() {
    local -n ours_command=$1 peer_command=$2
    local ours_times=() peer_times=() out run
    for ((run = 0; run < runs; ++run)); do
        if ((run % 2 == 1)); then
            out=$("${peer_command[@]}" 2>/dev/null) || return 1
            peer_times+=("${out%% *}")
        fi
        out=$("${ours_command[@]}" 2>/dev/null) || return 1
        ours_times+=("${out%% *}")
        if ((run % 2 == 0)); then
            out=$("${peer_command[@]}" 2>/dev/null) || return 1
            peer_times+=("${out%% *}")
        fi
    done
    ours_median=$(median "${ours_times[@]}")
    peer_median=$(median "${peer_times[@]}")
}

# One row of the table: label, unit, then ours and the peer's from the last interleave. Keeps the
# ratio in last_ratio.
row() {
    last_ratio=$(echo "$ours_median / $peer_median" | bc -l)
    printf '%-48s %7.3f %-2s %7.3f %-2s %8.2f\n' "$1" "$ours_median" "$2" "$peer_median" "$2" "$last_ratio"
}

goals=()
# Records a goal line: what, the ratio measured, the most it may be.
goal() {
    local verdict="not met"
    if (($(echo "$2 <= $3" | bc -l))); then verdict="met"; fi
    goals+=("$(printf 'goal: %-44s ratio %.2f, at most %.2f: %s' "$1" "$2" "$3" "$verdict")")
}

if [[ -x $frames_ours ]]; then
    for peer in qpainter cairo; do
        program=$build/bench/peer_${peer}_2d
        [[ -x $program ]] || continue
        name=$([[ $peer == qpainter ]] && echo QPainter || echo cairo)
        ours_cmd=(taskset -c "$one_core" "$frames_ours" 2d 1 "$frames")
        peer_cmd=(taskset -c "$one_core" "$program" "$frames")
        if interleave ours_cmd peer_cmd; then
            row "2-D frame, 1 core / $name, 1 core" ms
            [[ $peer == qpainter ]] && goal "2-D frame on one core against QPainter" "$last_ratio" 0.2
        fi
        ours_cmd=(taskset -c "$cores" "$frames_ours" 2d "$threads" "$frames")
        peer_cmd=(taskset -c "$cores" "$program" "$frames")
        if interleave ours_cmd peer_cmd; then
            row "2-D frame, $threads cores / $name (one thread)" ms
        fi
    done
    if [[ -x $build/bench/peer_llvmpipe_3d ]]; then
        ours_cmd=(taskset -c "$one_core" "$frames_ours" 3d 1 "$frames")
        peer_cmd=(env LP_NUM_THREADS=0 taskset -c "$one_core" "$build/bench/peer_llvmpipe_3d" "$frames")
        if interleave ours_cmd peer_cmd; then
            row "3-D frame, 1 core / llvmpipe, 1 core" ms
            goal "3-D frame on one core against llvmpipe" "$last_ratio" 0.5
        fi
        ours_cmd=(taskset -c "$cores" "$frames_ours" 3d "$threads" "$frames")
        peer_cmd=(env LP_NUM_THREADS="$threads" taskset -c "$cores" "$build/bench/peer_llvmpipe_3d" "$frames")
        if interleave ours_cmd peer_cmd; then
            row "3-D frame, $threads cores / llvmpipe, $threads threads" ms
        fi
    fi
else
    echo "(no 2-D and 3-D rows: build $frames_ours first)"
fi

print_goals() {
    local line
    for line in "${goals[@]}"; do echo "$line"; done
}

if [[ ! -x $ours ]]; then
    echo "(no GPX rows: build $ours first)"
    print_goals
    exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
gpx=$scratch/million.gpx

python3 - "$gpx" <<'PY'
import sys, time
points, segments, start = 1_000_000, 10, 1631425390
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="run_peers">\n'
              '<metadata><name>One million points</name></metadata>\n<trk><name>Long ride</name>\n')
    chunk = []
    for i in range(points):
        if i % (points // segments) == 0:
            chunk.append("<trkseg>\n" if i == 0 else "</trkseg>\n<trkseg>\n")
        lat = 47.0 + 0.00001 * (i % 20000) + 0.0000003 * i
        lon = 8.0 + 0.00002 * (i % 20000 if (i // 20000) % 2 == 0 else 20000 - i % 20000)
        ele = 400 + 50 * ((i % 500) / 500.0 if (i // 500) % 2 == 0 else 1 - (i % 500) / 500.0)
        stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(start + i))
        chunk.append('<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%s</time></trkpt>\n' % (lat, lon, ele, stamp))
        if len(chunk) >= 20000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk) + "</trkseg>\n</trk>\n</gpx>\n")
PY

ours_cmd=(taskset -c "$cores" "$ours" "$gpx")
ours_peak=$("${ours_cmd[@]}" | cut -d' ' -f2)
# The whole process's peak, as /usr/bin/time counts it, against the file plus its points (72
# bytes each).
max_rss=""
if [[ -x /usr/bin/time ]]; then
    max_rss=$({ /usr/bin/time -f %M "$ours" "$gpx" >/dev/null; } 2>&1 | tail -1)
fi
printf 'GPX file %s MB; our peak memory %s MB above the start\n' \
    "$(($(stat -c %s "$gpx") / 1000000))" "$ours_peak"
if [[ -n $max_rss ]]; then
    printf 'max RSS %s MB; file + points %s MB; ratio %.2f\n' "$((max_rss * 1024 / 1000000))" \
        "$((($(stat -c %s "$gpx") + 72000000) / 1000000))" \
        "$(echo "$max_rss * 1024 / ($(stat -c %s "$gpx") + 72000000)" | bc -l)"
fi

peer_cmd=(wall_seconds taskset -c "$cores" cat "$gpx")
interleave ours_cmd peer_cmd && row "open GPX / cat" s
if command -v gpsbabel >/dev/null; then
    peer_cmd=(wall_seconds taskset -c "$cores" gpsbabel -i gpx -f "$gpx")
    interleave ours_cmd peer_cmd && row "open GPX / GPSBabel reading it" s
fi
if command -v ogr2ogr >/dev/null; then
    peer_cmd=(wall_seconds taskset -c "$cores" ogr2ogr -f Memory "$scratch/none" "$gpx" track_points)
    interleave ours_cmd peer_cmd && row "open GPX / GDAL (ogr2ogr Memory)" s
fi

if [[ -x $saver ]]; then
    # Prints "open + save-as" seconds first, then the writer's and the save-as's alone.
    open_and_save() {
        local writer save open
        read -r writer save open < <(taskset -c "$cores" "$saver" "$gpx" "$scratch") || return 1
        echo "$(echo "$open + $save" | bc -l) $writer $save"
    }
    if command -v gpsbabel >/dev/null; then
        ours_cmd=(open_and_save)
        peer_cmd=(wall_seconds taskset -c "$cores" gpsbabel -i gpx -f "$gpx" -o gpx -F "$scratch/gpsbabel.gpx")
        interleave ours_cmd peer_cmd && row "open + save-as GPX / GPSBabel GPX to GPX" s
    fi
    # Save-as against the GPX writer alone on the same layer, in the same process.
    writer_times=() save_times=()
    for ((run = 0; run < runs; ++run)); do
        read -r _ writer save < <(open_and_save)
        writer_times+=("$writer")
        save_times+=("$save")
    done
    ours_median=$(median "${save_times[@]}")
    peer_median=$(median "${writer_times[@]}")
    row "save-as GPX / the writer alone" s
fi
print_goals
