#!/usr/bin/env python3
"""Writes the seed files of the trail graph file's fuzz corpus (tests/fuzz/corpus/tgf_reader):

    python3 tests/terrakit/analysis/data/make_tgf_seeds.py tests/fuzz/corpus/tgf_reader
"""
import os
import struct
import sys

POINT = struct.Struct("<ddBB6xdqfBB2xfh2xdd")


def point(e, n):
    return POINT.pack(500000.0 + e, 4980000.0 + n, 10, 0, 100.0, -1, 0.0, 255, 255, -500.0, -1, 45.0, -122.0)


def graph(edges, nodes, colour=0xFFFF00):
    out = struct.pack("<ii", colour, len(edges))
    for pts in edges:
        out += struct.pack("<i", len(pts)) + b"".join(point(e, n) for e, n in pts)
    out += struct.pack("<i", len(nodes))
    for colour_, (e, n), slots in nodes:
        out += struct.pack("<i", colour_) + point(e, n) + struct.pack("<i", len(slots))
        for neighbour, owned, edge in slots:
            out += struct.pack("<iBi", neighbour, owned, edge)
    return out


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "two_nodes.tgf": graph([[(0, 0), (50, 5), (100, 0)]],
                               [(0xFF, (0, 0), [(1, 1, 0)]), (0xFF, (100, 0), [(0, 0, 0)])]),
        "self_loop.tgf": graph([[(0, 0), (50, 50), (0, 0)], [(0, 0), (-80, 0)]],
                               [(1, (0, 0), [(0, 1, 0), (0, 0, 0), (1, 1, 1)]), (2, (-80, 0), [(0, 0, 1)])]),
        "empty_edge.tgf": graph([[]], [(0, (0, 0), [(1, 1, 0)]), (0, (9, 9), [(0, 0, 0)])]),
        "twice_owned.tgf": graph([[(0, 0), (100, 0)]],
                                 [(0, (0, 0), [(1, 1, 0)]), (0, (100, 0), [(0, 1, 0)])]),
        "huge_counts.tgf": struct.pack("<iii", 0, 0x7FFFFFFF, 0x7FFFFFFF),
    }
    seeds["truncated.tgf"] = seeds["self_loop.tgf"][:200]
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
