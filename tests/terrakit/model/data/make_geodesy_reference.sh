#!/usr/bin/env bash
# Regenerates geodesy_reference.txt with PROJ's cs2cs (Debian proj-bin). Run once; the tests
# read the kept text and do not need PROJ.
set -euo pipefail
cd "$(dirname "$0")"
out=geodesy_reference.txt
{
echo "# made by make_geodesy_reference.sh with $(cs2cs 2>&1 | head -1)"
echo "# utm lat lon zone easting northing: cs2cs +proj=latlong +datum=WGS84 +to +proj=utm +zone=Z +datum=WGS84 (no +south: southern northings negative)"
while read -r lat lon zone; do
  [ -z "$lat" ] && continue
  en=$(echo "$lon $lat" | cs2cs +proj=latlong +datum=WGS84 +to +proj=utm +zone="$zone" +datum=WGS84 -f %.4f)
  read -r e n _ <<<"$en"
  echo "utm $lat $lon $zone $e $n"
done <<'POINTS'
0 3 31
0 -177 1
47.3769 8.5417 32
-33.8688 151.2093 56
40.7128 -74.006 18
-54.8 -68.3 19
45 5.99999 31
45 6 32
-45 -0.00001 30
59.9 5.9 32
63.99 11.99 32
56 3 32
55.99 5 31
60 2.99 31
75 10 33
75 8 31
78.2 15.6 33
79 25 35
80 35 37
72 41.99 37
83.9 20 33
83.9 -179.5 1
-79.9 -120 11
-79.9 179.9 60
10 179.999 60
10 -179.999 1
-10 179.5 60
-10 -179.5 1
-0.5 100 47
POINTS
echo "# datum index lat lon datumLat datumLon: cs2cs +proj=latlong +datum=WGS84 +to +proj=latlong +a=A +rf=RF +towgs84=DX,DY,DZ"
while read -r index a rf shift lat lon; do
  [ -z "$index" ] && continue
  ll=$(echo "$lon $lat 0" | cs2cs +proj=latlong +datum=WGS84 +to +proj=latlong +a="$a" +rf="$rf" +towgs84="$shift" -f %.9f)
  read -r dlon dlat _ <<<"$ll"
  echo "datum $index $lat $lon $dlat $dlon"
done <<'DATUMS'
3 6378206.4 294.9786982 -8,160,176 39.7392 -104.9903
3 6378206.4 294.9786982 -8,160,176 47.6062 -122.3321
4 6378206.4 294.9786982 -12,130,190 19.4326 -99.1332
5 6378206.4 294.9786982 -10,158,187 45.4215 -75.6972
6 6377563.0 299.3249646 371,-112,434 51.5074 -0.1278
6 6377563.0 299.3249646 371,-112,434 57.1497 -2.0943
7 6378160.0 298.25 -133,-48,148 -33.8688 151.2093
8 6378160.0 298.25 -134,-48,149 -31.9505 115.8605
9 6378206.4 294.9786982 61,-285,-181 21.3069 -157.8583
11 6378388.0 297.0 -87,-98,-121 48.8566 2.3522
12 6378388.0 297.0 -86,-98,-119 52.52 13.405
13 6377397.0 299.1528128 -148,507,685 35.6762 139.6503
14 6377276.0 300.8017 282,726,254 28.6139 77.209
DATUMS
} > "$out"
