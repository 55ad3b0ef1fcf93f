#!/usr/bin/env bash
# Regenerates, with GPSBabel 1.8.0 (Debian 12), the files of two rides with gaps in their elevations.
# Run once; the tests read the kept files. The NMEA logs of one ride: 37 fixes 5 s and 0.0002
# degrees apart due north, 30 with an altitude (47.5 to 50.1 m):
#   ride-altitude-gaps.nmea.log: RMC and GGA sentences of every fix, less the GGA sentences of the
#     seven fixes without an altitude (as a receiver logs a fix it has no altitude for);
#   ride-altitude-measured.nmea.log: the 30 fixes with an altitude alone;
#   ride-altitude-interpolated.nmea.log: all 37 fixes, the seven without an altitude carrying the
#     altitude on the straight line between the fixes around them (to the millimetre GGA keeps).
# And the GPX files of a ride over terraces: 64 points 5 s and 0.0002 degrees apart due north,
# level stretches at 300, 316, 296 and 308 m joined by short ramps:
#   ride-terraces.gpx: every point with its elevation;
#   ride-terraces-gaps.gpx: the same points, nine without an elevation: the first two, the last
#     two, and five inside level stretches, at least four points from either end of them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
altitudes=(47.5 47.8 - 48.3 48.6 48.4 48.9 49.3 - - 49.8 50.1 49.9 49.6 49.7 49.2 - 48.8 48.5 48.7 48.2 47.9 - - 48.1
  48.6 49.0 49.4 49.1 - 48.7 48.3 48.0 47.6 47.8 47.5 47.9)
gpx() { # $1: all or measured
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gpx version="1.1" creator="make_elevation_gap_fixtures.sh" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>'
  for i in "${!altitudes[@]}"; do
    alt=${altitudes[$i]}
    [ "$1" = measured ] && [ "$alt" = - ] && continue
    lat=$(printf '47.%04d' $((2 * i)))
    time=$(date -u -d "@$((1275386400 + 5 * i))" +%Y-%m-%dT%H:%M:%SZ)
    ele=""
    [ "$alt" != - ] && ele="<ele>$alt</ele>"
    echo "<trkpt lat=\"$lat\" lon=\"8.0\">$ele<time>$time</time><fix>3d</fix><sat>8</sat></trkpt>"
  done
  echo '</trkseg></trk></gpx>'
}
gpx all >"$work/all.gpx"
gpx measured >"$work/measured.gpx"
gpsbabel -t -i gpx -f "$work/all.gpx" -o nmea -F "$work/all.log"
gpsbabel -t -i gpx -f "$work/measured.gpx" -o nmea -F ride-altitude-measured.nmea.log
# GPSBabel writes 0 m for a fix without an altitude; the receiver's log has no GGA for it.
skip=""
for i in "${!altitudes[@]}"; do
  [ "${altitudes[$i]}" = - ] && skip="$skip|$(date -u -d "@$((1275386400 + 5 * i))" +%H%M%S).000"
done
grep -Ev "^\\\$GPGGA,(${skip#|})," "$work/all.log" >ride-altitude-gaps.nmea.log
# The fixes are evenly spaced, so the straight line along the track is the line between indexes.
read -r -a altitudes <<<"$(echo "${altitudes[*]}" | awk '{
  for (i = 1; i <= NF; i++) if ($i == "-") { for (j = i; $j == "-"; j++); gap[i] = j; }
  for (i = 1; i <= NF; i++) {
    if ($i != "-") { printf "%s ", $i; last = i; continue }
    to = gap[i]; printf "%.3f ", $last + ($to - $last) * (i - last) / (to - last)
  }
}')"
gpx all >"$work/interpolated.gpx"
gpsbabel -t -i gpx -f "$work/interpolated.gpx" -o nmea -F ride-altitude-interpolated.nmea.log

# The terraces: each elevation, with - after the ones the gap file leaves out.
terraces=(300- 300- 300 300 300 300 300 300- 300- 300 300 300 300 300 300 300 304 308 312 316 316 316 316 316 316 316
  316- 316- 316 316 316 316 316 316 311 306 301 296 296 296 296 296 296 296- 296 296 296 296 296 296 300 304 308 308
  308 308 308 308 308 308 308 308 308- 308-)
terraces_gpx() { # $1: all or gaps
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gpx version="1.1" creator="make_elevation_gap_fixtures.sh" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>terraces</name><trkseg>'
  for i in "${!terraces[@]}"; do
    ele=${terraces[$i]}
    lat=$(printf '46.5%03d' $((2 * i)))
    time=$(date -u -d "@$((1275390000 + 5 * i))" +%Y-%m-%dT%H:%M:%SZ)
    element="<ele>${ele%-}</ele>"
    [ "$1" = gaps ] && [ "${ele%-}" != "$ele" ] && element=""
    echo "<trkpt lat=\"$lat\" lon=\"7.5\">$element<time>$time</time></trkpt>"
  done
  echo '</trkseg></trk></gpx>'
}
terraces_gpx all >"$work/terraces.gpx"
terraces_gpx gaps >"$work/terraces-gaps.gpx"
gpsbabel -t -i gpx -f "$work/terraces.gpx" -o gpx -F ride-terraces.gpx
gpsbabel -t -i gpx -f "$work/terraces-gaps.gpx" -o gpx -F ride-terraces-gaps.gpx
