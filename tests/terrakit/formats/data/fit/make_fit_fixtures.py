#!/usr/bin/env python3
"""Writes the FIT fixtures of the FIT reader's tests, each for one edge of the protocol, with its
own CRC-16/ARC, and beside each the reading of GPSBabel (gpsbabel -i garmin_fit -f FILE
-x transform,wpt=trk,del -o unicsv,utc=0 -F -) when
GPSBabel is installed. Run in this folder: python3 make_fit_fixtures.py"""
import shutil
import struct
import subprocess

FIT_EPOCH = 631065600


def crc16(data, crc=0):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def semicircles(degrees):
    return int(round(degrees * 2**31 / 180.0))


class Fit:
    def __init__(self, big_endian=False):
        self.data = bytearray()
        self.order = '>' if big_endian else '<'
        self.arch = 1 if big_endian else 0

    def define(self, local, global_number, fields):
        """fields: list of (number, size, base type, struct code)"""
        self.data += bytes([0x40 | local, 0, self.arch]) + struct.pack(self.order + 'H', global_number)
        self.data += bytes([len(fields)])
        for number, size, base, _ in fields:
            self.data += bytes([number, size, base])
        setattr(self, 'fields%d' % local, fields)

    def message(self, local, values, header=None):
        fields = getattr(self, 'fields%d' % local)
        self.data += bytes([local if header is None else header])
        for (number, size, base, code), value in zip(fields, values):
            self.data += struct.pack(self.order + code, value) if code else bytes(value)

    def file(self, header_size=14, protocol=0x10, signature=b'.FIT', data_size=None):
        size = len(self.data) if data_size is None else data_size
        header = struct.pack('<BBHI4s', header_size, protocol, 2132, size, signature)
        if header_size == 14:
            header += struct.pack('<H', crc16(header))
        body = header + bytes(self.data)
        return body + struct.pack('<H', crc16(body))


FILE_ID = [(0, 1, 0x00, 'B'), (4, 4, 0x86, 'I')]
RECORD = [(253, 4, 0x86, 'I'), (0, 4, 0x85, 'i'), (1, 4, 0x85, 'i'), (2, 2, 0x84, 'H'), (3, 1, 0x02, 'B'),
          (4, 1, 0x02, 'B'), (7, 2, 0x84, 'H'), (13, 1, 0x01, 'b')]
EVENT = [(253, 4, 0x86, 'I'), (0, 1, 0x00, 'B'), (1, 1, 0x00, 'B')]
START_TIME = 1000000000 - FIT_EPOCH  # 2001-09-09T01:46:40Z


def ride(fit, count, start=START_TIME, lat=47.37, lon=8.54):
    for i in range(count):
        fit.message(1, [start + 5 * i, semicircles(lat + 0.0002 * i), semicircles(lon + 0.0003 * i),
                        (410 + i + 500) * 5, 110 + i, 80 + i % 7, 200 + i, 18])


def started(big_endian=False):
    fit = Fit(big_endian)
    fit.define(0, 0, FILE_ID)
    fit.message(0, [4, START_TIME])
    fit.define(1, 20, RECORD)
    fit.define(2, 21, EVENT)
    return fit


def fixtures():
    out = {}

    fit = started()
    ride(fit, 10)
    out['ten-records-14-byte-header.fit'] = fit.file()
    out['ten-records-12-byte-header.fit'] = fit.file(header_size=12)

    fit = started(big_endian=True)
    ride(fit, 10)
    out['big-endian.fit'] = fit.file()

    # A record at START_TIME + 8 (low bits 8), then compressed headers with offsets 5 and 9:
    # START_TIME + 37 and START_TIME + 41.
    fit = started()
    fit.message(1, [START_TIME + 8, semicircles(47.0), semicircles(8.0), 3000, 120, 90, 250, 20])
    fit.define(3, 20, RECORD[1:])
    fit.data += bytes([0x80 | (3 << 5) | 5])
    fit.data += struct.pack('<iiHBBHb', semicircles(47.001), semicircles(8.001), 2504, 121, 91, 251, 21)
    fit.data += bytes([0x80 | (3 << 5) | 9])
    fit.data += struct.pack('<iiHBBHb', semicircles(47.002), semicircles(8.002), 0xFFFF, 122, 92, 0xFFFF, 127)
    out['compressed-timestamps.fit'] = fit.file()

    fit = started()
    ride(fit, 3)
    fit.message(2, [START_TIME + 20, 0, 4])  # timer, stop all
    fit.message(2, [START_TIME + 30, 0, 0])  # timer, start
    ride(fit, 2, start=START_TIME + 40)
    fit.message(2, [START_TIME + 60, 0, 1])  # timer, stop
    fit.message(2, [START_TIME + 70, 0, 0])  # timer, start
    ride(fit, 2, start=START_TIME + 80)
    out['start-stop-all-start.fit'] = fit.file()

    fit = started()
    for i in range(4):
        fit.message(1, [START_TIME + i, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, 255, 255, 0xFFFF, 127])
    out['no-positions.fit'] = fit.file()

    # A wrist heart-rate recording: heart rates, and no position in any record.
    fit = started()
    for i, hr in enumerate([92, 95, 101, 99]):
        fit.message(1, [START_TIME + i, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, hr, 255, 0xFFFF, 127])
    out['heart-rate-without-positions.fit'] = fit.file()

    fit = started()
    for i, hr in enumerate([0, 255, 0]):
        fit.message(1, [START_TIME + i, semicircles(47.0), semicircles(8.0), 3000, hr, 255, 0xFFFF, 127])
    out['no-heart-rate.fit'] = fit.file()

    # An unknown global message and a definition field the reader has no place for.
    fit = started()
    fit.define(4, 999, [(1, 4, 0x86, 'I')])
    fit.message(4, [7])
    fit.define(5, 20, RECORD[:3] + [(99, 2, 0x84, 'H')] + RECORD[3:])
    fit.message(5, [START_TIME, semicircles(47.5), semicircles(8.5), 0xBEEF, 3000, 130, 85, 300, 15])
    out['unknown-message-and-field.fit'] = fit.file()

    # A definition repeating one field number a hundred times.
    fit = started()
    fit.define(6, 20, RECORD + [(253, 4, 0x86, 'I')] * 100)
    fit.message(6, [START_TIME, semicircles(47.0), semicircles(8.0), 3000, 120, 90, 250, 20] + [START_TIME] * 100)
    out['repeated-fields.fit'] = fit.file()

    fit = started()
    ride(fit, 10)
    whole = fit.file()
    out['cut-short.fit'] = whole[:len(whole) - 2 - 3 * 23]
    bad = bytearray(whole)
    bad[-1] ^= 0xFF
    out['bad-crc.fit'] = bytes(bad)
    out['protocol-2.fit'] = fit.file(protocol=0x20)
    out['not-fit.fit'] = fit.file(signature=b'.TIF')

    # A definition whose latitude has a base type the protocol does not have (0x9F), with a right
    # CRC: the file cannot be decoded past that record's latitude.
    fit = started()
    fit.define(3, 20, [RECORD[0], (0, 4, 0x9F, 'i')] + RECORD[2:])
    fit.message(3, [START_TIME, semicircles(47.0), semicircles(8.0), 3000, 120, 90, 250, 20])
    out['unknown-base-type.fit'] = fit.file()

    # Protocol 2.0: a developer data id (207), a field description (206) and records whose
    # definition (header bit 5) lists two developer fields of 2 and 3 bytes after the normal ones.
    fit = started()
    fit.define(3, 207, [(3, 1, 0x02, 'B')])
    fit.message(3, [0])
    fit.define(4, 206, [(0, 1, 0x02, 'B'), (1, 1, 0x02, 'B'), (2, 1, 0x02, 'B'), (3, 8, 0x07, None)])
    fit.message(4, [0, 0, 0x84, b'Power2\0\0'])
    fit.data += bytes([0x40 | 0x20 | 5, 0, 0]) + struct.pack('<H', 20) + bytes([len(RECORD)])
    for number, size, base, _ in RECORD:
        fit.data += bytes([number, size, base])
    fit.data += bytes([2, 0, 2, 0, 1, 3, 0])
    fit.fields5 = RECORD + [(0, 2, 0x84, 'H'), (1, 3, 0x0D, None)]
    for i in range(5):
        fit.message(5, [START_TIME + i, semicircles(47.1 + 0.001 * i), semicircles(8.1), 3000 + 5 * i, 120, 90,
                        250, 20, 0xBEEF, b'\x01\x02\x03'])
    out['developer-fields.fit'] = fit.file(protocol=0x20)

    # Enhanced altitude (78) and speed (73) as newer devices write them, without the 16-bit
    # altitude; one record gives both the old and the new altitude (the new one wins), one neither.
    fit = started()
    enhanced = RECORD[:3] + [(78, 4, 0x86, 'I'), (73, 4, 0x86, 'I')]
    fit.define(3, 20, enhanced)
    fit.message(3, [START_TIME, semicircles(46.5), semicircles(7.5), (1234 + 500) * 5, 5500])
    fit.message(3, [START_TIME + 1, semicircles(46.6), semicircles(7.5), (12000 + 500) * 5, 0xFFFFFFFF])
    fit.define(4, 20, RECORD[:4] + [(78, 4, 0x86, 'I')])
    fit.message(4, [START_TIME + 2, semicircles(46.7), semicircles(7.5), 3000, (250 + 500) * 5])
    fit.message(4, [START_TIME + 3, semicircles(46.8), semicircles(7.5), 0xFFFF, 0xFFFFFFFF])
    out['enhanced-altitude.fit'] = fit.file()

    # Speeds in millimetres per second: the 16-bit speed (6), the 32-bit one (73) of newer
    # devices alone and beyond the 16-bit range, both (the same value, as devices write them),
    # and neither.
    fit = started()
    fit.define(3, 20, RECORD[:3] + [(6, 2, 0x84, 'H'), (73, 4, 0x86, 'I')])
    fit.message(3, [START_TIME, semicircles(46.5), semicircles(7.5), 4250, 0xFFFFFFFF])
    fit.message(3, [START_TIME + 1, semicircles(46.6), semicircles(7.5), 0xFFFF, 7125])
    fit.message(3, [START_TIME + 2, semicircles(46.7), semicircles(7.5), 0xFFFF, 70000])
    fit.message(3, [START_TIME + 3, semicircles(46.8), semicircles(7.5), 3000, 3000])
    fit.message(3, [START_TIME + 4, semicircles(46.9), semicircles(7.5), 0xFFFF, 0xFFFFFFFF])
    out['speeds.fit'] = fit.file()

    # A device that has not learnt the time of day counts seconds from its power-on (timestamps
    # below 0x10000000), then learns it.
    fit = started()
    for i in range(3):
        fit.message(1, [1000 + i, semicircles(45.0 + 0.001 * i), semicircles(7.0), 3000, 100, 80, 150, 10])
    ride(fit, 2, start=START_TIME + 100)
    out['device-relative-times.fit'] = fit.file()

    # A camera counts seconds from its power-on and dates them by a timestamp_correlation message
    # (162): the time of day (253) that a second of its clock (1) fell on, here after the records.
    fit = started()
    for i in range(3):
        fit.message(1, [1000 + 5 * i, semicircles(45.0 + 0.001 * i), semicircles(7.0), 3000, 100, 80, 150, 10])
    fit.define(3, 162, [(253, 4, 0x86, 'I'), (0, 2, 0x84, 'H'), (1, 4, 0x86, 'I'), (2, 2, 0x84, 'H')])
    fit.message(3, [START_TIME + 500, 0, 1500, 0])
    out['camera-timestamp-correlation.fit'] = fit.file()

    # Semicircles reach 180 degrees of latitude: a record 100 degrees north is off the earth.
    fit = started()
    ride(fit, 1)
    fit.message(1, [START_TIME + 5, semicircles(100.0), semicircles(8.5), 3000, 120, 90, 250, 20])
    ride(fit, 1, start=START_TIME + 10, lat=47.5)
    out['off-the-earth.fit'] = fit.file()
    return out


def main():
    gpsbabel = shutil.which('gpsbabel')
    for name, data in sorted(fixtures().items()):
        with open(name, 'wb') as f:
            f.write(data)
        if gpsbabel:
            result = subprocess.run([gpsbabel, '-i', 'garmin_fit', '-f', name, '-x', 'transform,wpt=trk,del',
                                     '-o', 'unicsv,utc=0', '-F', '-'],
                                    capture_output=True, text=True)
            with open(name + '.gpsbabel.csv', 'w') as f:
                f.write('exit %d\n' % result.returncode)
                f.write(result.stdout)


main()
