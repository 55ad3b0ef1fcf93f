#!/usr/bin/env python3
"""A race folder for the speed-zone penalty report, and an independent check of what was written.

    penalty_report_fixture.py make FOLDER    writes the course (route.kml, vcp.gpx, speedzones.gpx)
                                             and three riders' logs
    penalty_report_fixture.py check FOLDER   parses each rider's two report files with html.parser,
                                             counts their rows and recomputes the numbers from the logs

The course is a square loop of about 7.8 km with a checkpoint in the middle of three sides and a
speed zone on the fourth. "clean" rides three laps at 30 km/h; "detour" leaves the course by 600 m
around checkpoint 2 on the first lap; "speeder" rides the zone's side at 75.5 km/h.
"""
import math
import re
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timezone
from html.parser import HTMLParser
from pathlib import Path

EARTH_RADIUS = 6371000.0
A, B, C, D = (32.0, -111.0), (32.0, -110.98), (32.018, -110.98), (32.018, -111.0)
CHECKPOINTS = [(32.0, -110.99), (32.009, -110.98), (32.018, -110.99)]
ZONE = [(32.003, -111.002), (32.003, -110.998), (32.015, -110.998), (32.015, -111.002), (32.003, -111.002)]
DETOUR_EAST = 600 / (EARTH_RADIUS * math.cos(math.radians(32.009)) * math.pi / 180)
STEP_SECONDS = 10
START = 1700000000
SPEED_LIMIT_KMH = 60
SECONDS_PER_KMH = 10
SECONDS_PER_MISSED = 600
MIN_ZONE_POINTS = 10
UNCHECKED_END = 5
FIRST_CHECKED = 5  # the first point with a time from index 5 on


def distance(p, q):
    la1, lo1, la2, lo2 = map(math.radians, (p[0], p[1], q[0], q[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * EARTH_RADIUS * math.asin(math.sqrt(h))


def walk(a, b, kmh, points, carry):
    """Points every STEP_SECONDS from a towards b at kmh; carry is the metres already gone past a."""
    length = distance(a, b)
    step = kmh / 3.6 * STEP_SECONDS
    at = carry
    while at < length:
        f = at / length
        points.append((a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])))
        at += step
    return at - length


def ride(kind):
    points = []
    carry = 0.0
    for lap in range(3):
        carry = walk(A, B, 30, points, carry)
        if kind == "detour" and lap == 0:
            out = (32.005, -110.98 + DETOUR_EAST)
            back = (32.013, -110.98 + DETOUR_EAST)
            carry = walk(B, (32.005, -110.98), 30, points, carry)
            carry = walk((32.005, -110.98), out, 30, points, carry)
            carry = walk(out, back, 30, points, carry)
            carry = walk(back, (32.013, -110.98), 30, points, carry)
            carry = walk((32.013, -110.98), C, 30, points, carry)
        else:
            carry = walk(B, C, 30, points, carry)
        carry = walk(C, D, 30, points, carry)
        carry = walk(D, A, 75.5 if kind == "speeder" else 30, points, carry)
    # Into a fourth lap, short of its first checkpoint.
    walk(A, (32.0, -110.9925), 30, points, carry)
    return points


def gpx(points=(), waypoints=(), tracks=()):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<gpx version="1.1" creator="penalty_report_fixture" xmlns="http://www.topografix.com/GPX/1/1">']
    for lat, lon in waypoints:
        out.append(f'<wpt lat="{lat:.7f}" lon="{lon:.7f}"><name>VCP</name></wpt>')
    for track in tracks:
        out.append("<trk><trkseg>")
        for lat, lon in track:
            out.append(f'<trkpt lat="{lat:.7f}" lon="{lon:.7f}"></trkpt>')
        out.append("</trkseg></trk>")
    if points:
        out.append("<trk><name>ride</name><trkseg>")
        for i, (lat, lon) in enumerate(points):
            t = datetime.fromtimestamp(START + i * STEP_SECONDS, timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            out.append(f'<trkpt lat="{lat:.7f}" lon="{lon:.7f}"><ele>700</ele><time>{t}</time></trkpt>')
        out.append("</trkseg></trk>")
    out.append("</gpx>")
    return "\n".join(out) + "\n"


RIDERS = ["clean", "detour", "speeder"]


def make(folder):
    coords = " ".join(f"{lon},{lat},0" for lat, lon in (A, B, C, D, A))
    (folder / "route.kml").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
        f"<Placemark><name>course</name><LineString><coordinates>{coords}</coordinates></LineString></Placemark>"
        "</Document></kml>\n")
    (folder / "vcp.gpx").write_text(gpx(waypoints=CHECKPOINTS))
    (folder / "speedzones.gpx").write_text(gpx(tracks=[ZONE]))
    for kind in RIDERS:
        (folder / f"rider-{kind}.gpx").write_text(gpx(points=ride(kind)))


class Rows(HTMLParser):
    """The text of every table row, cell texts joined by '|'."""

    def __init__(self):
        super().__init__()
        self.rows, self.cells, self.cell, self.depth = [], [], None, 0

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.cells = []
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.cells.append(self.cell.strip())
            self.cell = None
        elif tag == "tr":
            self.rows.append("|".join(self.cells))

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def rows_of(path):
    parser = Rows()
    parser.feed(path.read_text(encoding="latin-1"))
    parser.close()
    return parser.rows


def inside(p, polygon):
    lat, lon = p
    hit = False
    for (la1, lo1), (la2, lo2) in zip(polygon, polygon[1:]):
        if (la1 > lat) != (la2 > lat) and lon < lo1 + (lat - la1) * (lo2 - lo1) / (la2 - la1):
            hit = not hit
    return hit


def read_points(path):
    ns = {"g": "http://www.topografix.com/GPX/1/1"}
    root = ET.parse(path).getroot()
    return [(float(p.get("lat")), float(p.get("lon"))) for p in root.iterfind(".//g:trkpt", ns)]


def expected_speeding(points):
    """(violations, penalty seconds, points per zone) as the report counts them."""
    violations, seconds, in_zone = 0, 0, 0
    for i in range(len(points) - UNCHECKED_END):
        if not inside(points[i], ZONE):
            continue
        in_zone += 1
        kmh = distance(points[i], points[i + 1]) / STEP_SECONDS * 3.6
        if kmh > SPEED_LIMIT_KMH:
            violations += 1
            seconds += (math.floor(kmh) - SPEED_LIMIT_KMH) * SECONDS_PER_KMH
    return violations, seconds, in_zone


def check(folder):
    failures = []

    def expect(what, seen, wanted):
        if seen != wanted:
            failures.append(f"{what}: {seen!r}, expected {wanted!r}")

    for kind in RIDERS:
        name = f"rider-{kind}.gpx"
        log = rows_of(folder / f"{name}-log.html")
        status = rows_of(folder / f"{name}-log-status.html")
        points = read_points(folder / name)
        count = lambda rows, start: sum(1 for r in rows if r.startswith(start))
        missed = 1 if kind == "detour" else 0
        violations, seconds, in_zone = expected_speeding(points)
        if kind == "speeder" and violations == 0:
            failures.append("the speeder's fixture has no violation")
        expect(f"{kind} cleared", count(log, "Cleared vcp#"), 3 * len(CHECKPOINTS) - missed)
        expect(f"{kind} missed", count(log, "Missed vcp #"), missed)
        expect(f"{kind} off route", count(log, "Off route at"), 1 if kind == "detour" else 0)
        expect(f"{kind} speed rows", count(log, "Speed violation of"), violations)
        expect(f"{kind} few-points rows", count(log, "Racer only logged"), 1 if in_zone < MIN_ZONE_POINTS else 0)
        verdict = "ALL VCPs cleared.  Course Completed." if missed == 0 else "Did not hit all vcps"
        expect(f"{kind} verdict", [r for r in log if r in ("ALL VCPs cleared.  Course Completed.",
                                                             "Did not hit all vcps")], [verdict])
        expect(f"{kind} tally of misses", [r for r in log if r.startswith("Missed VCPs|")],
               [f"Missed VCPs|{missed}|{missed * SECONDS_PER_MISSED} Second Penalty"])
        expect(f"{kind} tally of speed", [r for r in log if r.startswith("Total Speed Penalties|")],
               [f"Total Speed Penalties|{violations}|{seconds} Second Penalty"])
        # The hidden table: its heading, then one short row per finding.
        expect(f"{kind} status rows", len(status) - 1,
               missed + (1 if kind == "detour" else 0) + violations + (1 if in_zone < MIN_ZONE_POINTS else 0))
        for r in status[1:]:
            if not re.match(r"(Off route|Missed vcp #\d+ - Lap \d+|Speed .+|Only \d+ points in zone # \d+)\|\d+$", r):
                failures.append(f"{kind} status row {r!r}")
        # Every speed row names a point in the zone, counted from the first checked point.
        for r in log:
            if r.startswith("Speed violation of"):
                point = int(re.search(r"point (-?\d+)", r).group(1))
                if not inside(points[point + FIRST_CHECKED - 1], ZONE):
                    failures.append(f"{kind}: point {point} is not in the zone")
    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    mode, folder = sys.argv[1], Path(sys.argv[2])
    if mode == "make":
        make(folder)
        sys.exit(0)
    sys.exit(check(folder))
