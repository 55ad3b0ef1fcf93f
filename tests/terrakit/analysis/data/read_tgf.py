#!/usr/bin/env python3
"""Reads a trail graph file with struct alone and prints what it holds, one fact a line:

colour C / edges E / edge i n east0 north0 (first point) / nodes N / node k colour east north d
followed by its slots as "slot neighbour owned edge".
"""
import struct
import sys

POINT = struct.Struct("<ddBB6xdqfBB2xfh2xdd")


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from(fmt, data, at)
        at += struct.calcsize(fmt)
        return values

    (colour,) = take("<i")
    print(f"colour {colour}")
    (edges,) = take("<i")
    print(f"edges {edges}")
    for i in range(edges):
        (n,) = take("<i")
        points = [POINT.unpack_from(data, at + 72 * k) for k in range(n)]
        at += 72 * n
        first = points[0] if points else (0.0, 0.0)
        print(f"edge {i} {n} {first[0]:.3f} {first[1]:.3f}")
    (nodes,) = take("<i")
    print(f"nodes {nodes}")
    for k in range(nodes):
        (node_colour,) = take("<i")
        position = POINT.unpack_from(data, at)
        at += 72
        (degree,) = take("<i")
        print(f"node {k} {node_colour} {position[0]:.3f} {position[1]:.3f} {degree}")
        for _ in range(degree):
            neighbour, owned, edge = take("<iBi")
            print(f"slot {neighbour} {owned} {edge}")
    if at != len(data):
        print(f"trailing {len(data) - at}")


if __name__ == "__main__":
    main(sys.argv[1])
