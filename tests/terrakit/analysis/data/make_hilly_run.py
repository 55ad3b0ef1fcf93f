#!/usr/bin/env python3
"""Writes hilly-run-utm.csv (a 15-minute run, one point a second: easting, northing, elevation,
time) and hilly-run-expected.csv, the climb and training-load values worked out here
independently of the engine.  Run: python3 make_hilly_run.py (from this folder)."""
import math

HEIGHT, WEIGHT = 1.903, 99.0
THRESHOLD_POWER, THRESHOLD_TIME = 300.0, 3600


def track():
    pts = []
    e, n = 500000.0, 4000000.0
    for i in range(900):
        speed = 3.0 + 0.8 * math.sin(i / 41.0)
        heading = i / 150.0
        e += speed * math.cos(heading)
        n += speed * math.sin(heading)
        ele = round(100 + 25 * math.sin(i / 90.0) + 4 * math.sin(i / 7.0), 1)
        pts.append((round(e, 3), round(n, 3), ele, 1700000000 + i))
    return pts


def smooth(eles, w):
    out = []
    for k in range(len(eles)):
        win = eles[max(0, k - w):min(len(eles), k + w + 1)]
        out.append(sum(win) / len(win))
    return out


def cost(i, v):
    c = 155.4 * i**5 - 30.4 * i**4 - 43.3 * i**3 + 46.3 * i**2 + 19.5 * i + 3.6
    return c * (0.25 + 0.054 * v) * (1 - 0.5 * v / 8.33)


def window(t, pts):
    idx = [i for i in range(len(pts) - 1) if pts[i][3] <= t < pts[i + 1][3]]
    if not idx:
        return 0.0
    s = g = 0.0
    prev = t
    k = idx[0] + 1
    while k < len(pts) and pts[k][3] < t + 120:
        d = math.dist(pts[k][:2], pts[k - 1][:2])
        w = pts[k][3] - prev
        if d > 0:
            dt = pts[k][3] - pts[k - 1][3]
            s += w * (d / dt if dt else 1)
            g += w * max(-0.5, min(0.5, (pts[k][2] - pts[k - 1][2]) / d))
        prev = pts[k][3]
        k += 1
    v, i = s / 120, g / 120
    if v == 0:
        return 0.0
    return WEIGHT * v * (v / 120 + cost(i, v) + 0.0025 * v**3 / (WEIGHT * HEIGHT**3))


def main():
    pts = track()
    with open("hilly-run-utm.csv", "w") as f:
        for p in pts:
            f.write(f"{p[0]:.3f},{p[1]:.3f},{p[2]:.1f},{p[3]}\n")
    eles = [p[2] for p in pts]
    straight = sum(max(0.0, b - a) for a, b in zip(eles, eles[1:]))
    sm = smooth(eles, 2)
    smoothed = sum(max(0.0, b - a) for a, b in zip(sm, sm[1:]))
    t0, t1 = pts[0][3], pts[-1][3]
    powers = [window(t, pts) for t in range(t0 + 1, t1 - 120)]
    span = t1 - t0
    avg = sum(powers) / (span - 120)
    lap = (sum(p**4 for p in powers) / (span - 120)) ** 0.25
    intensity = lap / THRESHOLD_POWER
    score = 100 * span * lap * intensity / (THRESHOLD_POWER * THRESHOLD_TIME)
    with open("hilly-run-expected.csv", "w") as f:
        f.write(f"straight_gps,{straight:.4f}\nsmoothed,{smoothed:.4f}\naverage_power,{avg:.4f}\n"
                f"lactate_adjusted_power,{lap:.4f}\nscore,{score:.4f}\n")


if __name__ == "__main__":
    main()
