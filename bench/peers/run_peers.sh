#!/usr/bin/env bash
# Runs the same work through the engine and through the peers a user would otherwise run, and
# prints one table: ours, the peer's and their ratio (ours / peer; below 1 is faster), each the best
# of RUNS runs, with the machine's core count and load.
#
#   bench/peers/run_peers.sh [build folder, default build/rel]    (RUNS=3 by default)
#
# Work measured:
# - the 2-D map frame (1920 x 1080: 60 tiles, a 10,000-segment track, 100 labels; see
#   frame_inputs.h) drawn by the engine's device on one thread and on all, against Qt's QPainter
#   and cairo (best milliseconds of FRAMES frames);
# - the 3-D terrain frame (1920 x 1080, 40,050 lit textured vertices) on one thread and on all,
#   against Mesa's llvmpipe through EGL on as many threads (LP_NUM_THREADS);
# - opening a 1,000,000-point GPX file (about 100 MB, generated here like the one of gpx_bench)
#   as a layer, against reading it with cat, GPSBabel and GDAL's OGR, with the whole process's
#   peak memory against the file plus its points;
# - saving that layer under a new name, against the GPX writer alone.
# "All threads" are the cores this script may use (nproc: run it under taskset to narrow them).
# Peers are the Debian packages gpsbabel, gdal-bin, libcairo2, Qt 6 and Mesa; a peer that is not
# installed (or whose program was not built) is left out of the table. The frame programs are
# built with the benchmarks (targets peer_frames_ours, peer_qpainter_2d, peer_cairo_2d,
# peer_llvmpipe_3d).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-3}
frames=${FRAMES:-10}
threads=$(nproc)
ours=$build/bench/peer_open_layer
saver=$build/bench/peer_save_layer
if [[ ! -x $ours && ! -x $build/bench/peer_frames_ours ]]; then
    echo "build $ours and $build/bench/peer_frames_ours first (cmake --build $build --target" \
        "peer_open_layer peer_frames_ours ...)" >&2
    exit 1
fi

printf 'cores %s (%s usable here), load %s\n' "$(grep -c ^processor /proc/cpuinfo)" "$threads" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %10s %10s %8s\n' "work / peer" "ours" "peer" "ratio"

# One frame row: label, our milliseconds, then the peer's command (it prints its milliseconds).
frame_row() {
    local label=$1 ours_ms=$2
    shift 2
    local peer_ms
    if ! peer_ms=$("$@" 2>/dev/null); then
        return 0
    fi
    printf '%-44s %8s ms %7s ms %8.2f\n' "$label" "$ours_ms" "$peer_ms" "$(echo "$ours_ms / $peer_ms" | bc -l)"
}
frames_ours=$build/bench/peer_frames_ours
if [[ -x $frames_ours ]]; then
    ours2d_one=$("$frames_ours" 2d 1 "$frames" | cut -d' ' -f1)
    ours2d_all=$("$frames_ours" 2d "$threads" "$frames" | cut -d' ' -f1)
    ours3d_one=$("$frames_ours" 3d 1 "$frames" | cut -d' ' -f1)
    ours3d_all=$("$frames_ours" 3d "$threads" "$frames" | cut -d' ' -f1)
    for peer in qpainter cairo; do
        program=$build/bench/peer_${peer}_2d
        [[ -x $program ]] || continue
        name=$([[ $peer == qpainter ]] && echo QPainter || echo cairo)
        peer_ms=$("$program" "$frames" 2>/dev/null) || continue
        printf '%-44s %8s ms %7s ms %8.2f\n' "2-D frame, 1 thread / $name" "$ours2d_one" "$peer_ms" \
            "$(echo "$ours2d_one / $peer_ms" | bc -l)"
        printf '%-44s %8s ms %7s ms %8.2f\n' "2-D frame, $threads threads / $name" "$ours2d_all" "$peer_ms" \
            "$(echo "$ours2d_all / $peer_ms" | bc -l)"
    done
    if [[ -x $build/bench/peer_llvmpipe_3d ]]; then
        frame_row "3-D frame, 1 thread / llvmpipe, 1 thread" "$ours3d_one" \
            env LP_NUM_THREADS=1 "$build/bench/peer_llvmpipe_3d" "$frames"
        frame_row "3-D frame, $threads threads / llvmpipe, $threads" "$ours3d_all" \
            env LP_NUM_THREADS="$threads" "$build/bench/peer_llvmpipe_3d" "$frames"
    fi
else
    echo "(no 2-D and 3-D rows: build $frames_ours first)"
fi

if [[ ! -x $ours ]]; then
    echo "(no GPX rows: build $ours first)"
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

# The best wall-clock seconds of $runs runs of a command.
best_of() {
    local best=""
    for ((run = 0; run < runs; ++run)); do
        local start end took
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (($(echo "$took < $best" | bc -l))); then best=$took; fi
    done
    printf '%.3f' "$best"
}

ours_best=""
ours_peak=""
for ((run = 0; run < runs; ++run)); do
    read -r took peak < <("$ours" "$gpx")
    if [[ -z $ours_best ]] || (($(echo "$took < $ours_best" | bc -l))); then
        ours_best=$took
        ours_peak=$peak
    fi
done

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
row() {
    local label=$1
    shift
    local peer
    peer=$(best_of "$@")
    printf '%-44s %9s s %8s s %8.2f\n' "$label" "$ours_best" "$peer" "$(echo "$ours_best / $peer" | bc -l)"
}
row "open GPX / cat" cat "$gpx"
if command -v gpsbabel >/dev/null; then
    row "open GPX / GPSBabel" gpsbabel -i gpx -f "$gpx" -o unicsv -F /dev/null
fi
if command -v ogr2ogr >/dev/null; then
    row "open GPX / GDAL (ogr2ogr Memory)" ogr2ogr -f Memory "$scratch/none" "$gpx" track_points
fi

# Save-as of the opened layer against the GPX writer alone on the same layer (best of $runs).
if [[ -x $saver ]]; then
    writer_best=""
    save_best=""
    for ((run = 0; run < runs; ++run)); do
        read -r writer save < <("$saver" "$gpx" "$scratch")
        if [[ -z $save_best ]] || (($(echo "$save < $save_best" | bc -l))); then save_best=$save; fi
        if [[ -z $writer_best ]] || (($(echo "$writer < $writer_best" | bc -l))); then writer_best=$writer; fi
    done
    printf '%-44s %9s s %8s s %8.2f\n' "save-as GPX / the writer alone" "$save_best" "$writer_best" \
        "$(echo "$save_best / $writer_best" | bc -l)"
fi
