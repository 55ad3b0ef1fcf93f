#!/usr/bin/env python3
# Writes a receiver's GPX of 1,000,000 points the way bench/receiver_gpx.h writes it (about
# 330 MB): a ride with elevation, time, heart rate and cadence.
#   bench/peers/write_receiver_gpx.py <path>
import sys, time
start = 1631425390
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<gpx creator="gpx_bench" version="1.1" xmlns="http://www.topografix.com/GPX/1/1"\n'
              '  xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">\n'
              '  <metadata>\n    <time>2021-09-12T05:43:10Z</time>\n  </metadata>\n'
              '  <trk>\n    <name>Morning Ride</name>\n    <type>cycling</type>\n    <trkseg>\n')
    chunk = []
    for i in range(1_000_000):
        lat = 47.0 + 0.00001 * (i % 20000) + 0.0000003 * i
        lon = 8.0 + 0.00002 * (i % 20000 if (i // 20000) % 2 == 0 else 20000 - i % 20000)
        ele = 400 + 50 * ((i % 500) / 500.0 if (i // 500) % 2 == 0 else 1 - (i % 500) / 500.0)
        stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(start + i))
        chunk.append('      <trkpt lat="%.7f" lon="%.7f">\n        <ele>%.1f</ele>\n        <time>%s</time>\n'
                     '        <extensions>\n          <gpxtpx:TrackPointExtension>\n'
                     '            <gpxtpx:hr>%d</gpxtpx:hr>\n            <gpxtpx:cad>%d</gpxtpx:cad>\n'
                     '          </gpxtpx:TrackPointExtension>\n        </extensions>\n      </trkpt>\n'
                     % (lat, lon, ele, stamp, 100 + i % 80, 70 + i % 30))
        if len(chunk) >= 20000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk) + "    </trkseg>\n  </trk>\n</gpx>\n")
