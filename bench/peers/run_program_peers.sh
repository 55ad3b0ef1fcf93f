#!/usr/bin/env bash
# Times whole programs as a user starts them, Mapwright beside Viking and QMapShack: the start with
# no file, and the start with a receiver's GPX of 1,000,000 points named on the command line, each
# until the program's main window is mapped (found with xwininfo) and the process has gone idle (its
# processor time unchanged for IDLE_MS; with the file, once the program has opened it), which is
# when the window shows the file drawn. Prints the
# medians of the time to the window, the wall time to idle and the processor time, ours against
# each peer, and the ratios against the goals.
#
#   bench/peers/run_program_peers.sh [build folder, default build/rel]
#   RUNS=3 CORES=6,7 PEERS="viking qmapshack" SHOTS=/tmp/shots bench/peers/run_program_peers.sh build/rel
#   WORKS=start PEERS= bench/peers/run_program_peers.sh build/rel     (the first start alone)
#
# - Each program runs RUNS times (3 by default), interleaved with the others, the first to go
#   taking turns, all pinned with taskset to CORES (default: the last two cores this script may
#   use; the script's own polling stays off them), under one Xvfb at 1920 x 1080 with openbox and a
#   session bus of its own, as on a desktop. A start that takes longer than LONG_S (60) seconds is
#   not repeated: its one figure stands. A start that shows no idle window within WAIT_S (300)
#   seconds is ended and left out.
# - Every start is a user's second start: each program first runs once in its own home folder
#   (and ends), and each timed start gets a fresh copy of the folder that run left behind. Nothing
#   reaches outside: Mapwright's downloading is switched off and its proxy is a closed port;
#   Viking's first-run question (whether to use the internet) is not asked once its settings folder
#   exists, and it then fetches nothing; QMapShack is given a plain local map (a one-colour raster
#   over the track's area), active and in view, so that it draws the track instead of its welcome
#   page, and it saves its settings on its own quit (ctrl+q, sent with xdotool).
# - The peers are the Debian packages viking and qmapshack, run as black boxes; a peer that is not
#   installed is left out (apt-get install viking qmapshack; they are not part of
#   scripts/install-deps.sh, which CI runs); PEERS names those to run (set and empty: none). As root, QMapShack's web view needs its sandbox off
#   (QTWEBENGINE_DISABLE_SANDBOX=1), or it ends at once.
# - The GPX is written the way bench/receiver_gpx.h writes it (about 330 MB), once, into
#   <build>/peers/receiver.gpx (GPX=path names another), when WORKS holds "file".
# - WORKS=start or WORKS=file times only that work.
# - SHOTS=folder keeps a picture of the screen at the end of each program's first timed start
#   (<program>-<start|file>.png).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/rel}
runs=${RUNS:-3}
idle_ms=${IDLE_MS:-400}
wait_s=${WAIT_S:-300}
long_s=${LONG_S:-60}
shots=${SHOTS:-}
works=${WORKS:-start file}
scratch=$(mktemp -d)
# shellcheck source=bench/peers/x_session.sh
source bench/peers/x_session.sh
choose_cores_and_program "$build"
start_x_session 1920x1080
[[ " $works " == *" file "* ]] && receiver_gpx "$build"

# QMapShack's map: one colour over 7.9-8.5 E, 47.0-47.6 N (the track lies in 8.0-8.4 E,
# 47.0-47.5 N), a PNG placed by a GDAL virtual raster.
maps=$scratch/maps
mkdir -p "$maps"
python3 -c "$png_writer"'
write_png(sys.argv[1], 256, 256, [bytes([235, 230, 215]) * 256] * 256)' "$maps/plain.png"
{
    echo '<VRTDataset rasterXSize="256" rasterYSize="256">'
    echo '  <SRS>EPSG:4326</SRS>'
    echo '  <GeoTransform>7.9, 0.00234375, 0, 47.6, 0, -0.00234375</GeoTransform>'
    band=1
    for colour in Red Green Blue; do
        echo "  <VRTRasterBand dataType=\"Byte\" band=\"$band\"><ColorInterp>$colour</ColorInterp>"
        echo "    <SimpleSource><SourceFilename relativeToVRT=\"1\">plain.png</SourceFilename><SourceBand>$band</SourceBand></SimpleSource>"
        echo '  </VRTRasterBand>'
        band=$((band + 1))
    done
    echo '</VRTDataset>'
} >"$maps/plain.vrt"

# Each program's home before its preparing run: what makes its start a second one, with nothing
# fetched from outside.
seed_viking() {
    mkdir -p "$1/.config/viking"
}
seed_qmapshack() {
    # The active map is named by the checksum of its file; the view's centre is the track's middle,
    # 8.2 E 47.25 N, as a point in radians, and zoom step 18 holds the whole track.
    mkdir -p "$1/.config/QLandkarte"
    {
        echo '[Canvas]'
        printf '%s\n' "Views\\View%201\\map\\active=$(md5sum <"$maps/plain.vrt" | cut -d' ' -f1)"
        printf '%s\n' 'Views\View%201\map\zoomIndex=18'
        printf '%s\n' 'Views\View%201\posFocus=@Variant(\x00\x00\x00\x1a\x3f\xc2\x51\xa8\x66\x61\x7a\xc0\x3f\xea\x63\xae\x4b\xad\xfc\x26)'
        echo "mapPath=$maps"
    } >"$1/.config/QLandkarte/QMapShack.conf"
}

declare -A titles=([mapwright]="Mapwright" [viking]="Viking" [qmapshack]="QMapShack, Version")
declare -A commands=([mapwright]="$mapwright" [viking]="viking" [qmapshack]="qmapshack")
names=(mapwright)
for peer in ${PEERS-viking qmapshack}; do
    if command -v "$peer" >/dev/null; then names+=("$peer"); else echo "$peer is not installed: left out" >&2; fi
done

ticks=$(getconf CLK_TCK)
peak_mb() { awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# Starts program $1 in its home folder with the rest of the arguments; sets `running`.
start_program() {
    local name=$1
    shift
    local sandbox=()
    [[ $name == qmapshack && $EUID == 0 ]] && sandbox=(QTWEBENGINE_DISABLE_SANDBOX=1)
    launch "$scratch/home.$name" "${sandbox[@]}" "${commands[$name]}" "$@"
}

# watch_opening FILE MARK: from now until a process opens FILE (MARK is made then) or WAIT_S
# pass, through inotify, so that an opening between two looks is not missed; returns once the watch
# is set. Sets watcher (its process).
watch_opening() {
    rm -f "$2" "$2.set"
    python3 -c '
import ctypes, os, select, sys
libc = ctypes.CDLL(None, use_errno=True)
opened = 0x20  # IN_OPEN
watch = libc.inotify_init1(0)
if watch < 0 or libc.inotify_add_watch(watch, os.fsencode(sys.argv[1]), opened) < 0:
    sys.exit("cannot watch " + sys.argv[1])
open(sys.argv[2] + ".set", "w").close()
if select.select([watch], [], [], float(sys.argv[3]))[0]:
    open(sys.argv[2], "w").close()' "$1" "$2" "$wait_s" &
    watcher=$!
    until [[ -e $2.set ]]; do
        kill -0 "$watcher" 2>/dev/null || { echo "cannot watch $1 being opened" >&2; return 1; }
        sleep 0.01
    done
}

end_watch() {
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
}

# Waits for program $1's window, then (given a mark $3 of watch_opening) until the program has
# begun on its file, then for the process to go idle; prints "shown wall cpu peak" (seconds from
# the start, MB) or returns 1 after WAIT_S. Without the file's opening, a pause the program makes
# before it reads the file (QMapShack's, while its window waits for its web view) would pass for
# the end.
wait_shown_and_idle() {
    local name=$1 pid=$running start=$2 deadline=$(($2 + wait_s * 1000000)) opened=${3:-}
    local shown_at idle
    until shown_window "${titles[$name]}" >/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "$name ended before its window showed ($scratch/home.$name/.run/output)" >&2; return 1; }
        (($(now_us) < deadline)) || { echo "$name showed no window within $wait_s s" >&2; return 1; }
        sleep 0.02
    done
    shown_at=$(now_us)
    until [[ -z $opened || -e $opened ]]; do
        kill -0 "$pid" 2>/dev/null || { echo "$name ended before it opened the file" >&2; return 1; }
        (($(now_us) < deadline)) || { echo "$name did not open the file within $wait_s s" >&2; return 1; }
        sleep 0.02
    done
    if ! idle=$(wait_idle "$pid" "$idle_ms" "$deadline"); then
        if kill -0 "$pid" 2>/dev/null; then echo "$name did not go idle within $wait_s s" >&2; else echo "$name ended before it went idle" >&2; fi
        return 1
    fi
    awk -v s="$((shown_at - start))" -v w="$((${idle% *} - start))" -v c="${idle#* }" -v t="$ticks" \
        -v p="$(peak_mb "$pid")" 'BEGIN { printf "%.3f %.3f %.3f %d\n", s / 1e6, w / 1e6, c / t, p }'
}

# The preparing run: the program's first start, to its window shown and idle, then its quit; what
# it leaves in its home is what every timed start begins from.
prepare() {
    local name=$1 home=$scratch/home.$1
    rm -rf "$home"
    mkdir -p "$home"
    "seed_$name" "$home"
    start_program "$name"
    local pid=$running
    if ! wait_shown_and_idle "$name" "$(now_us)" >/dev/null; then
        end_program "$pid"
        return 1
    fi
    if [[ $name == qmapshack ]] && command -v xdotool >/dev/null; then
        # It keeps its settings when it quits by its own command.
        xdotool search --name "${titles[$name]}" windowfocus >/dev/null 2>&1 || true
        xdotool key ctrl+q
        for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        grep -q 'map\\active=[0-9a-f]' "$home/.config/QLandkarte/QMapShack.conf" ||
            echo "qmapshack kept no active map: it will show its welcome page, not the track" >&2
    fi
    end_program "$pid"
    rm -rf "$scratch/template.$name"
    cp -a "$home" "$scratch/template.$name"
}

# One timed start of program $1 (the rest: its arguments, the file if any) from a fresh copy of its
# prepared home; sets `result` to "shown wall cpu peak load".
time_start() {
    local name=$1 shot=$2 home=$scratch/home.$1
    shift 2
    rm -rf "$home"
    cp -a "$scratch/template.$name" "$home"
    local load start out opened=""
    if (($# > 0)); then
        opened=$scratch/opened
        watch_opening "$1" "$opened" || return 1
    fi
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(now_us)
    start_program "$name" "$@"
    local pid=$running
    if ! out=$(wait_shown_and_idle "$name" "$start" "$opened"); then
        end_program "$pid"
        [[ -z $opened ]] || end_watch
        return 1
    fi
    [[ -n $shot ]] && screenshot "$shot"
    end_program "$pid"
    [[ -z $opened ]] || end_watch
    result="$out $load"
}

span() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf (low == high ? "%s" : "%s-%s"), low, high }'; }

prepared=()
for name in "${names[@]}"; do
    if prepare "$name"; then prepared+=("$name"); else echo "$name: its preparing start failed, left out" >&2; fi
done
names=("${prepared[@]}")
[[ -n $shots ]] && mkdir -p "$shots"

printf 'cores %s, %s runs interleaved (one where a start took over %s s), medians; load is the 1-minute average at each start\n' \
    "$cores" "$runs" "$long_s"
printf '%-22s %5s %9s %9s %9s %8s  %s\n' "program, work" "runs" "shown s" "idle s" "cpu s" "peak MB" "load"
declare -A shown_s wall_s cpu_s peaks loads
for work in $works; do
    for ((run = 0; run < runs; ++run)); do
        order=("${names[@]:run % ${#names[@]}}" "${names[@]:0:run % ${#names[@]}}")
        for name in "${order[@]}"; do
            key=$name.$work
            # A start far from any goal line is not worth another minute.
            if [[ -n ${wall_s[$key]:-} ]] && awk -v w="${wall_s[$key]%% *}" -v l="$long_s" 'BEGIN { exit !(w > l) }'; then
                continue
            fi
            args=()
            [[ $work == file ]] && args=("$gpx")
            shot=""
            [[ -n $shots && $run == 0 ]] && shot=$shots/$name-$work.png
            if time_start "$name" "$shot" "${args[@]}"; then
                read -r s w c p l <<<"$result"
                shown_s[$key]+="$s "
                wall_s[$key]+="$w "
                cpu_s[$key]+="$c "
                peaks[$key]+="$p "
                loads[$key]+="$l "
            fi
        done
    done
    for name in "${names[@]}"; do
        key=$name.$work
        [[ -n ${wall_s[$key]:-} ]] || continue
        # shellcheck disable=SC2086
        printf '%-22s %5d %9.3f %9.3f %9.3f %8.0f  %s\n' "$name, $work" "$(wc -w <<<"${wall_s[$key]}")" \
            "$(median ${shown_s[$key]})" "$(median ${wall_s[$key]})" "$(median ${cpu_s[$key]})" \
            "$(median ${peaks[$key]})" "$(span ${loads[$key]})"
    done
done

# The goals: the first start at most 0.7 of Viking's; the file at most 0.25 of Viking's and 0.05
# of QMapShack's.
declare -A goals=([viking.start]=0.7 [viking.file]=0.25 [qmapshack.file]=0.05)
for key in viking.start viking.file qmapshack.file; do
    peer=${key%%.*}
    work=${key##*.}
    [[ -n ${wall_s[$key]:-} && -n ${wall_s[mapwright.$work]:-} ]] || continue
    # shellcheck disable=SC2086
    awk -v ow="$(median ${wall_s[mapwright.$work]})" -v pw="$(median ${wall_s[$key]})" \
        -v oc="$(median ${cpu_s[mapwright.$work]})" -v pc="$(median ${cpu_s[$key]})" -v goal="${goals[$key]}" \
        -v what="mapwright / $peer, $work" \
        'BEGIN { printf "%-34s wall %.3f, cpu %.3f; goal at most %s: %s\n", what, ow / pw, oc / pc, goal,
                 ow / pw <= goal ? "met" : "not met" }'
done
