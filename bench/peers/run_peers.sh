#!/usr/bin/env bash
# Runs the same work through the engine and through the peers a user would otherwise run, and
# prints one table: ours, the peer's and their ratio (ours / peer; below 1 is faster), each the best
# of RUNS runs, with the machine's core count and load.
#
#   bench/peers/run_peers.sh [build folder, default build/rel]    (RUNS=3 by default)
#
# Work measured: opening a 1,000,000-point GPX file (about 100 MB, generated here like the one
# of gpx_bench) as a layer, against reading it with cat, GPSBabel and GDAL's OGR; saving that
# layer under a new name, against the GPX writer alone. Peers are the Debian packages gpsbabel and
# gdal-bin; a peer that is not installed is left out of the table.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-3}
ours=$build/bench/peer_open_layer
saver=$build/bench/peer_save_layer
if [[ ! -x $ours || ! -x $saver ]]; then
    echo "build $ours and $saver first (cmake --build $build --target peer_open_layer peer_save_layer)" >&2
    exit 1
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

printf 'cores %s, load %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'file %s MB; our peak memory %s MB above the start\n' \
    "$(($(stat -c %s "$gpx") / 1000000))" "$ours_peak"
if [[ -n $max_rss ]]; then
    printf 'max RSS %s MB; file + points %s MB; ratio %.2f\n' "$((max_rss * 1024 / 1000000))" \
        "$((($(stat -c %s "$gpx") + 72000000) / 1000000))" \
        "$(echo "$max_rss * 1024 / ($(stat -c %s "$gpx") + 72000000)" | bc -l)"
fi
printf '%-34s %10s %10s %8s\n' "work / peer" "ours s" "peer s" "ratio"
row() {
    local label=$1
    shift
    local peer
    peer=$(best_of "$@")
    printf '%-34s %10s %10s %8.2f\n' "$label" "$ours_best" "$peer" "$(echo "$ours_best / $peer" | bc -l)"
}
row "open GPX / cat" cat "$gpx"
if command -v gpsbabel >/dev/null; then
    row "open GPX / GPSBabel" gpsbabel -i gpx -f "$gpx" -o unicsv -F /dev/null
fi
if command -v ogr2ogr >/dev/null; then
    row "open GPX / GDAL (ogr2ogr Memory)" ogr2ogr -f Memory "$scratch/none" "$gpx" track_points
fi

# Save-as of the opened layer against the GPX writer alone on the same layer (best of $runs).
writer_best=""
save_best=""
for ((run = 0; run < runs; ++run)); do
    read -r writer save < <("$saver" "$gpx" "$scratch")
    if [[ -z $save_best ]] || (($(echo "$save < $save_best" | bc -l))); then save_best=$save; fi
    if [[ -z $writer_best ]] || (($(echo "$writer < $writer_best" | bc -l))); then writer_best=$writer; fi
done
printf '%-34s %10s %10s %8.2f\n' "save-as GPX / the writer alone" "$save_best" "$writer_best" \
    "$(echo "$save_best / $writer_best" | bc -l)"
