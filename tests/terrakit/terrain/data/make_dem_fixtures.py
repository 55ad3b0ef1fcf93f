#!/usr/bin/env python3
"""Writes the USGS ASCII DEM fixtures of the terrain tests into the folder given (default: beside
this script). Made with:  python3 tests/terrakit/terrain/data/make_dem_fixtures.py

Each file is a regular grid of profiles running north, over a smooth made-up surface, so that a
reading of it by another program can be compared point by point."""
import math
import os
import sys

RECORD = 1024


def real(v, fortran):
    text = f"{v:24.15E}"
    return text.replace("E", "D") if fortran else text


def header(f):
    fields = [" " * 1024]
    a = list(" " * RECORD)

    def put(first, text):
        for i, c in enumerate(text):
            a[first - 1 + i] = c

    put(1, f"{f['title']:<40}"[:40])
    put(41, f"{'made by make_dem_fixtures.py':<40}")
    put(145, f"{1:6d}{1:6d}{f['ref']:6d}{f['zone']:6d}")
    put(169, "".join(real(0.0, f['fortran']) for _ in range(15)))
    put(529, f"{f['ground']:6d}{f['units']:6d}{4:6d}")
    put(547, "".join(real(c, f['fortran']) for c in f['corners']))
    put(739, real(f['min'], f['fortran']) + real(f['max'], f['fortran']) + real(0.0, f['fortran']))
    put(811, f"{0:6d}")
    put(817, f"{f['dx']:12.6E}{f['dy']:12.6E}{1.0:12.6E}")
    put(853, f"{1:6d}{f['cols']:6d}")
    put(891, f"{f['datum']:2d}")
    fields = "".join(a)
    assert len(fields) == RECORD
    return fields


def blocks(values, first_count, per_block):
    out = []
    i = 0
    take = first_count
    while True:
        out.append(values[i:i + take])
        i += take
        take = per_block
        if i >= len(values):
            return out


def profile(f, k, samples):
    x = f['x0'] + k * f['dx']
    head = (f"{1:6d}{k + 1:6d}{len(samples):6d}{1:6d}" + real(x, f['fortran']) + real(f['y0'], f['fortran']) +
            real(0.0, f['fortran']) + real(min(samples), f['fortran']) + real(max(samples), f['fortran']))
    records = []
    for n, chunk in enumerate(blocks(samples, 146, 170)):
        body = "".join(f"{v:6d}" for v in chunk)
        text = (head + body) if n == 0 else body
        records.append(f"{text:<{RECORD}}")
    return records


def write(folder, f):
    cols, rows = f['cols'], f['rows']
    grid = []
    lo, hi = 1e9, -1e9
    for k in range(cols):
        column = []
        for l in range(rows):
            v = int(f['surface'](k, l))
            if f.get('void') and f['void'](k, l):
                v = -32767
            else:
                lo, hi = min(lo, v), max(hi, v)
            column.append(v)
        grid.append(column)
    x1 = f['x0'] + (cols - 1) * f['dx']
    y1 = f['y0'] + (rows - 1) * f['dy']
    f['corners'] = [f['x0'], f['y0'], f['x0'], y1, x1, y1, x1, f['y0']]
    f['min'], f['max'] = lo, hi
    records = [header(f)]
    for k in range(cols):
        records.extend(profile(f, k, grid[k]))
    sep = "\n" if f['newlines'] else ""
    with open(os.path.join(folder, f['name']), "w", newline="") as out:
        out.write(sep.join(records) + sep)


def fixtures():
    def hills(scale):
        return lambda k, l: scale * (1000 + 200 * math.sin(k / 17.0) + 150 * math.cos(l / 13.0) + 3 * k)

    return [
        dict(name="utm-metres-wgs84-newlines.dem", title="UTM metres WGS-84", ref=1, zone=12, ground=2, units=2,
             datum=3, dx=30.0, dy=30.0, x0=405000.0, y0=3560010.0, cols=60, rows=70, newlines=True, fortran=False,
             surface=hills(1.0)),
        dict(name="utm-feet-nad27-d-exponents-no-newlines.dem", title="UTM feet NAD-27", ref=1, zone=12, ground=2,
             units=1, datum=1, dx=10.0, dy=10.0, x0=407000.0, y0=3562000.0, cols=50, rows=160, newlines=False,
             fortran=True, surface=hills(3.0)),
        dict(name="geographic-metres-nad83-d-exponents.dem", title="geographic arc-seconds", ref=0, zone=0,
             ground=3, units=2, datum=4, dx=3.0, dy=3.0, x0=-111.5 * 3600, y0=32.25 * 3600, cols=80, rows=90,
             newlines=True, fortran=True, surface=hills(1.0)),
        dict(name="utm-metres-west-neighbour.dem", title="UTM metres, 30 m west of the first", ref=1, zone=12,
             ground=2, units=2, datum=3, dx=30.0, dy=30.0, x0=403200.0, y0=3560010.0, cols=60, rows=70,
             newlines=True, fortran=False, surface=hills(1.0)),
        dict(name="utm-metres-void-block.dem", title="UTM metres with a void", ref=1, zone=12, ground=2, units=2,
             datum=3, dx=30.0, dy=30.0, x0=411000.0, y0=3560010.0, cols=40, rows=40, newlines=True, fortran=False,
             surface=hills(1.0), void=lambda k, l: 10 <= k < 20 and 12 <= l < 22),
    ]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for f in fixtures():
        write(folder, f)


if __name__ == "__main__":
    main()
