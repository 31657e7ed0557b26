#!/usr/bin/env python3
"""Writes a weighing table for whole-process timings of kalmo-admin.

    make_weighings.py OUT.dbf [COUNT] [MARK_EVERY]

COUNT records (default 1,000,000) in the weighing table's layout, as
bench_engine.cpp makes them: random dates over five years from 2020, random
times, ticket numbers in record order. With MARK_EVERY, every MARK_EVERY-th
record (the 1st, then MARK_EVERY+1st, ...) is marked deleted.
"""
import random
import struct
import sys

FIELDS = [("CARTYPE", "C", 10, 0), ("COMPANY", "C", 10, 0), ("PRODUCT", "C", 10, 0),
          ("SUBCON", "C", 10, 0), ("REMARK1", "C", 20, 0), ("REMARK2", "C", 20, 0),
          ("REMARK3", "C", 20, 0), ("TICKET", "C", 10, 0), ("DATE", "D", 8, 0),
          ("TIME", "C", 8, 0), ("GROSS", "N", 10, 3), ("TARE", "N", 10, 3),
          ("STAFF", "C", 6, 0), ("PRINT", "N", 2, 0)]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_weighings.py OUT.dbf [COUNT] [MARK_EVERY]")
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    mark = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    rl = 1 + sum(f[2] for f in FIELDS)
    hl = 32 + 32 * len(FIELDS) + 2
    hdr = bytearray(hl)
    hdr[0] = 0x03
    hdr[1:4] = bytes([124, 12, 16])
    struct.pack_into("<IHH", hdr, 4, n, hl, rl)
    for i, (name, typ, ln, dec) in enumerate(FIELDS):
        d = 32 + 32 * i
        hdr[d:d + len(name)] = name.encode()
        hdr[d + 11] = ord(typ)
        hdr[d + 16] = ln
        hdr[d + 17] = dec
    hdr[hl - 2] = 0x0D
    rng = random.Random(42)
    remark = "หมายเหตุ".encode("cp874").ljust(20)
    # Days since 2020-01-01 as YYYYMMDD, computed once.
    import datetime
    start = datetime.date(2020, 1, 1)
    days = [(start + datetime.timedelta(days=k)).strftime("%Y%m%d").encode() for k in range(1800)]
    with open(out, "wb") as f:
        f.write(hdr)
        chunk = []
        for i in range(1, n + 1):
            r = b"".join([
                b"*" if mark and (i - 1) % mark == 0 else b" ",
                ("TYPE%d" % (i % 7)).encode().ljust(10),
                ("C%d" % rng.randrange(300)).encode().ljust(10),
                ("P%d" % rng.randrange(50)).encode().ljust(10),
                b" " * 10, b" " * 20, remark, b" " * 20,
                b"%010d" % i,
                days[rng.randrange(1800)],
                b"%02d:%02d:%02d" % (rng.randrange(24), rng.randrange(60), rng.randrange(60)),
                b" 32345.678", b" 12345.678", b" " * 6, b"  "])
            assert len(r) == rl
            chunk.append(r)
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(b"\x1a")


if __name__ == "__main__":
    main()
