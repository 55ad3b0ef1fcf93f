# shellcheck shell=bash
# Sourced by the program-level benchmarks (run_program_peers.sh, run_pan_frames.sh): the timed
# cores and the program, an X server of their own (Xvfb) with a window manager (openbox) and a
# session bus as on a desktop, programs started pinned in a home folder and a session of their
# own, their processor time and idle moment, pictures of the screen, and the receiver's GPX.
# Needs scratch (a folder removed at the end) set before it is sourced; the server, the window
# manager, the bus and a program still running end with the script.

for tool in Xvfb openbox xwininfo xprop python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
done

# The program started last by launch, until end_program ends it.
running=""

cleanup() {
    [[ -z ${running:-} ]] || end_program "$running"
    local pid
    for pid in ${bus_pid:-} ${wm_pid:-} ${x_pid:-}; do kill "$pid" 2>/dev/null || true; done
    # shellcheck disable=SC2154 # the sourcing script's
    rm -rf "$scratch"
}
trap cleanup EXIT

# Sets cores (CORES, or the last two cores this script may use) and mapwright (the program of the
# build folder $1), and moves this script (and what it starts later but the timed programs: the
# X server, its polling) off the timed cores; ends the script when the program is not built.
choose_cores_and_program() {
    local usable n others
    usable=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
    read -r -a usable_cores <<<"$usable"
    n=${#usable_cores[@]}
    cores=${CORES:-${usable_cores[n - 2 > 0 ? n - 2 : 0]},${usable_cores[n - 1]}}
    mapwright=$1/app/mapwright
    [[ -x $mapwright ]] || { echo "build $mapwright first (cmake --build $1 --target mapwright)" >&2; exit 1; }
    others=$(python3 -c 'import os, sys
timed = {int(c) for c in sys.argv[1].split(",")}
print(",".join(str(c) for c in sorted(os.sched_getaffinity(0) - timed)))' "$cores")
    [[ -n $others ]] && taskset -p -c "$others" $$ >/dev/null
}

# start_x_session WIDTHxHEIGHT: on a display number no other server holds, with the window
# manager running and a session bus when dbus-daemon is installed.
start_x_session() {
    local number=$((200 + RANDOM % 500))
    while [[ -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
    local display=":$number"
    Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    x_pid=$!
    for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
    DISPLAY=$display openbox >/dev/null 2>&1 &
    wm_pid=$!
    export DISPLAY=$display
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
    if command -v dbus-daemon >/dev/null; then
        { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --nopidfile \
            --print-address=1 --print-pid=1)
        export DBUS_SESSION_BUS_ADDRESS
    fi
    # The programs draw on that display, whatever platform the caller's environment names.
    export QT_QPA_PLATFORM=xcb
}

# Makes home $1 one whose settings file switches Mapwright's downloading off and sends any
# request to a closed port: no tiles are fetched while a program is timed.
seed_mapwright() {
    mkdir -p "$1/.local/share/Mapwright" "$1/.config"
    printf '[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n' \
        >"$1/.local/share/Mapwright/Mapwright.ini"
}

# A fresh Mapwright home (printed).
fresh_home() {
    local home=$scratch/home.$RANDOM$RANDOM
    seed_mapwright "$home"
    echo "$home"
}

# launch HOME [NAME=VALUE...] COMMAND [ARGUMENTS...]: starts the command with HOME and the XDG
# folders in that home, the given variables in its environment, pinned to the timed cores and in
# a session of its own (what it starts is counted with it and ended with it), its output in
# HOME/.run/output; sets running.
launch() {
    local home=$1
    shift
    mkdir -p "$home/.run"
    chmod 700 "$home/.run"
    local settings=()
    while [[ $1 == *=* ]]; do settings+=("$1"); shift; done
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.run" "${settings[@]}" \
        setsid taskset -c "$cores" "$@" >"$home/.run/output" 2>&1 &
    running=$!
}

# Ends program $1 and what it started: asked first, then killed after 10 s.
end_program() {
    local pid=$1
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    running=""
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# Processor time so far of program $1 and the processes it started (its session: QMapShack's web
# view works in processes of its own while its window waits for them), in clock ticks; -1 once the
# program has ended.
cpu_ticks() {
    [[ -e /proc/$1/stat ]] || { echo -1; return; }
    local total=0 member stat fields
    for member in $(pgrep -s "$1"); do
        stat=$(<"/proc/$member/stat") 2>/dev/null || continue
        # The fields after the name in parentheses, from the state on: user and system time are the 12th and 13th.
        read -r -a fields <<<"${stat##*) }"
        total=$((total + fields[11] + fields[12]))
    done
    echo "$total"
}

# The id of a viewable window whose name holds $1 (printed), or returns 1.
shown_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | grep -E "^ +0x[0-9a-f]+ \"[^\"]*$1" | awk '{ print $1 }'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && { echo "$id"; return 0; }
    done
    return 1
}

# wait_idle PID IDLE_MS DEADLINE_US: waits until program PID has used no processor time for
# IDLE_MS; prints "LAST_CHANGE_US CPU_TICKS", or returns 1 when the program ends or at the
# deadline (now_us).
wait_idle() {
    local pid=$1 idle_us=$(($2 * 1000)) deadline=$3 cpu last_cpu last_change now
    last_cpu=$(cpu_ticks "$pid")
    last_change=$(now_us)
    while :; do
        sleep 0.02
        cpu=$(cpu_ticks "$pid")
        now=$(now_us)
        ((cpu >= 0)) || return 1
        if ((cpu != last_cpu)); then
            last_cpu=$cpu
            last_change=$now
        elif ((now - last_change >= idle_us)); then
            break
        fi
        ((now < deadline)) || return 1
    done
    echo "$last_change $last_cpu"
}

# Python that writes rows of 8-bit RGB as a PNG.
png_writer='
import struct, sys, zlib
def write_png(path, width, height, rgb_rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rgb_rows), 6)) + chunk(b"IEND", b""))
'

# Writes the screen as a PNG $1: the X server's picture of the root window (a ZPixmap, least
# significant byte first). Not xwd: on a screen whose windows use more than one colormap (a Qt
# program's windows have one of their own, the window manager's frames the default one) xwd reads
# the screen window by window, and takes a window lying wholly inside another window of its colormap
# from that lower window, where it is covered and reads black: a dialog over its main window looks
# black although the screen shows it drawn.
screenshot() {
    python3 -c "$png_writer"'
import ctypes, ctypes.util
xcb = ctypes.CDLL(ctypes.util.find_library("xcb"))
class Screens(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("rem", ctypes.c_int), ("index", ctypes.c_int)]
class Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]
xcb.xcb_connect.restype = ctypes.c_void_p
xcb.xcb_get_setup.restype, xcb.xcb_get_setup.argtypes = ctypes.c_void_p, [ctypes.c_void_p]
xcb.xcb_setup_roots_iterator.restype, xcb.xcb_setup_roots_iterator.argtypes = Screens, [ctypes.c_void_p]
xcb.xcb_get_image.restype = Cookie
xcb.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_int16, ctypes.c_int16,
                              ctypes.c_uint16, ctypes.c_uint16, ctypes.c_uint32]
xcb.xcb_get_image_reply.restype = ctypes.c_void_p
xcb.xcb_get_image_reply.argtypes = [ctypes.c_void_p, Cookie, ctypes.c_void_p]
xcb.xcb_get_image_data.restype, xcb.xcb_get_image_data.argtypes = ctypes.c_void_p, [ctypes.c_void_p]
xcb.xcb_get_image_data_length.argtypes = [ctypes.c_void_p]
connection = xcb.xcb_connect(None, None)
screen = xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(connection)).data
# xcb_screen_t: the root window first, the size in pixels at byte 20.
root, = struct.unpack_from("=I", ctypes.string_at(screen, 4))
width, height = struct.unpack_from("=HH", ctypes.string_at(screen + 20, 4))
z_pixmap, all_planes = 2, 0xFFFFFFFF
reply = xcb.xcb_get_image_reply(
    connection, xcb.xcb_get_image(connection, z_pixmap, root, 0, 0, width, height, all_planes), None)
if not reply:
    sys.exit("the X server gave no picture of the screen")
data = ctypes.string_at(xcb.xcb_get_image_data(reply), xcb.xcb_get_image_data_length(reply))
line = len(data) // height
step = 4 if line >= width * 4 else 3
rows = []
for y in range(height):
    pixels = data[y * line:y * line + width * step]
    rgb = bytearray(width * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::step], pixels[1::step], pixels[0::step]
    rows.append(bytes(rgb))
write_png(sys.argv[1], width, height, rows)' "$1"
}

# Sets gpx to the receiver's GPX of 1,000,000 points (GPX, or <build folder $1>/peers/receiver.gpx,
# written there once: about 330 MB, some 45 s) and reads it into the page cache for everyone.
receiver_gpx() {
    gpx=${GPX:-$1/peers/receiver.gpx}
    if [[ ! -s $gpx ]]; then
        mkdir -p "$(dirname "$gpx")"
        bench/peers/write_receiver_gpx.py "$gpx.part"
        mv "$gpx.part" "$gpx"
    fi
    cat "$gpx" >/dev/null
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
