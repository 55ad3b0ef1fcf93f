#!/usr/bin/env python3
"""Reads and writes the disk tile store's files independently of the engine, with struct.

  write-store FOLDER X,Y,SET,ZONE,LENGTH ...
      MapIndex.dat ("INDEXV3" and 28-byte records) and Maps0.dat with one blob per tile: the
      payload of payload() with "BEGIN TILE ..." and its zero byte written over its start.
  write-old-index PATH X,Y,FILE,OFFSET,SIZE,TYPE,ZONE ...
      an index of the older format: "INDEX32" and 24-byte records.
  dump-index FOLDER
      one line per record of MapIndex.dat:
      x y fileNumber offset size storedTileSet zone padding(hex) blob-header
      where blob-header is the blob's text up to its first zero byte (at most 100 bytes), with
      spaces shown as '_', or '-' when the record points outside its blob file. A first line
      "header <text>" gives the file's 7-byte header.
"""
import os
import struct
import sys

RECORD = struct.Struct("<iiiIIiB3x")
RECORD_WITH_PADDING = struct.Struct("<iiiIIiB3s")
OLD_RECORD = struct.Struct("<iiiIIBB2x")


def payload(x, y, tile_set, zone, length):
    seed = (x * 31 + y * 17 + tile_set * 7 + zone) & 0xFF
    return bytes((seed + i) & 0xFF for i in range(length))


def write_store(folder, tiles):
    blobs = bytearray()
    records = bytearray(b"INDEXV3")
    for fields in tiles:
        x, y, tile_set, zone, length = (int(v) for v in fields.split(","))
        blob = bytearray(payload(x, y, tile_set, zone, length))
        header = b"BEGIN TILE x=%d y=%d z=%d s=%d     \0" % (x, y, zone, tile_set)
        n = min(len(header), length)
        blob[:n] = header[:n]
        records += RECORD.pack(x, y, 0, len(blobs), len(blob), tile_set, zone)
        blobs += blob
    with open(os.path.join(folder, "MapIndex.dat"), "wb") as f:
        f.write(records)
    with open(os.path.join(folder, "Maps0.dat"), "wb") as f:
        f.write(blobs)


def write_old_index(path, records):
    data = bytearray(b"INDEX32")
    for fields in records:
        x, y, file_number, offset, size, kind, zone = (int(v) for v in fields.split(","))
        data += OLD_RECORD.pack(x, y, file_number, offset, size, kind, zone)
    with open(path, "wb") as f:
        f.write(data)


def blob_header(folder, file_number, offset, size):
    path = os.path.join(folder, "Maps%d.dat" % file_number)
    if file_number < 0 or not os.path.exists(path) or offset + size > os.path.getsize(path):
        return "-"
    with open(path, "rb") as f:
        f.seek(offset)
        start = f.read(min(size, 100))
    text = start.split(b"\0", 1)[0].decode("latin-1")
    return text.replace(" ", "_") or "-"


def dump_index(folder):
    with open(os.path.join(folder, "MapIndex.dat"), "rb") as f:
        data = f.read()
    print("header " + data[:7].decode("latin-1"))
    count = (len(data) - 7) // RECORD.size
    for i in range(count):
        x, y, file_number, offset, size, tile_set, zone, padding = RECORD_WITH_PADDING.unpack_from(
            data, 7 + i * RECORD.size)
        print(x, y, file_number, offset, size, tile_set, zone, padding.hex(),
              blob_header(folder, file_number, offset, size))


def main(argv):
    if len(argv) >= 2 and argv[0] == "write-store":
        write_store(argv[1], argv[2:])
    elif len(argv) >= 2 and argv[0] == "write-old-index":
        write_old_index(argv[1], argv[2:])
    elif len(argv) == 2 and argv[0] == "dump-index":
        dump_index(argv[1])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
