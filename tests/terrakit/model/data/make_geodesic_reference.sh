#!/usr/bin/env bash
# Regenerates geodesic_reference.txt with GeographicLib's GeodSolve (Debian geographiclib-tools):
# the WGS-84 geodesic between two points, most of them in different UTM zones; and
# two-sessions-germany-texas.gpx, one track of a session in Munich and one in Austin, normalised
# by GPSBabel 1.8.0 (Debian 12). Run once; the tests read the kept files and need neither tool.
set -euo pipefail
cd "$(dirname "$0")"
out=geodesic_reference.txt
{
echo "# made by make_geodesic_reference.sh with $(GeodSolve --version 2>&1 | head -1)"
echo "# name lat1 lon1 lat2 lon2 metres: echo lat1 lon1 lat2 lon2 | GeodSolve -i -p 6 (third field)"
while read -r name lat1 lon1 lat2 lon2; do
  [ -z "$name" ] && continue
  read -r _ _ s12 <<<"$(echo "$lat1 $lon1 $lat2 $lon2" | GeodSolve -i -p 6)"
  echo "$name $lat1 $lon1 $lat2 $lon2 $s12"
done <<'PAIRS'
ten-metres-across-31-32 45 5.99993644 45 6.00006356
one-kilometre-across-32-33 50.1 11.995 50.1 12.009
neighbours-across-the-antimeridian 10 179.9999 10 -179.9999
south-across-55-56 -33.9 149.99 -33.8 150.05
norway-31-to-its-wide-32 60.5 2.95 60.5 3.05
germany-to-texas 48.1382 11.5755 30.2672 -97.7431
munich-session 48.1372 11.5755 48.1382 11.5755
austin-session 30.2672 -97.7431 30.2682 -97.7431
sydney-to-santiago -33.8688 151.2093 -33.4489 -70.6693
PAIRS
} > "$out"
cat >"${TMPDIR:-/tmp}/two-sessions.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="make_geodesic_reference.sh" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>two sessions</name>
<trkseg><trkpt lat="48.1372" lon="11.5755"><ele>519</ele><time>2010-06-01T08:00:00Z</time></trkpt>
<trkpt lat="48.1382" lon="11.5755"><ele>520</ele><time>2010-06-01T08:01:00Z</time></trkpt></trkseg>
<trkseg><trkpt lat="30.2672" lon="-97.7431"><ele>149</ele><time>2010-06-03T14:00:00Z</time></trkpt>
<trkpt lat="30.2682" lon="-97.7431"><ele>150</ele><time>2010-06-03T14:01:00Z</time></trkpt></trkseg>
</trk></gpx>
GPX
gpsbabel -t -i gpx -f "${TMPDIR:-/tmp}/two-sessions.gpx" -o gpx -F two-sessions-germany-texas.gpx
rm "${TMPDIR:-/tmp}/two-sessions.gpx"
