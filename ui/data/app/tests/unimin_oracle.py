#!/usr/bin/env python3
"""Reference unimin values (minutes since 2000-01-01 00:00) computed with Python's datetime, for the
guide's date conversion: one line "year month day hour minute unimin" per case; dates before 2000
give -1."""
import datetime
import sys

EPOCH = datetime.datetime(2000, 1, 1)


def unimin(y, mo, d, h, mi):
    if y < 2000:
        return -1
    return int((datetime.datetime(y, mo, d, h, mi) - EPOCH).total_seconds()) // 60


def cases():
    yield (2000, 1, 1, 0, 0)
    yield (2000, 3, 1, 0, 0)
    yield (2001, 1, 1, 0, 0)
    yield (1999, 12, 31, 23, 59)
    yield (1999, 1, 1, 0, 0)
    for y in (2000, 2001, 2004, 2016, 2026, 2099, 2100):
        for mo in range(1, 13):
            yield (y, mo, 1, 0, 0)
        yield (y, 2, 28, 23, 59)
        yield (y, 12, 31, 13, 5)
    yield (2016, 1, 18, 6, 0)  # the day of the captured EIT section
    yield (2026, 12, 16, 0, 30)


def main():
    with open(sys.argv[1], "w") as out:
        for c in cases():
            out.write("%d %d %d %d %d %d\n" % (c + (unimin(*c),)))


if __name__ == "__main__":
    main()
