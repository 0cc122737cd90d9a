#!/usr/bin/python3
# Writes time_expected.inc: the dates and seconds the time module's tests expect, made with Python's
# datetime (naive date-times, timedelta arithmetic, calendar.timegm), independently of the module.
# Run once: /usr/bin/python3 app/tests/time_expected.py > app/tests/time_expected.inc
import calendar
from datetime import datetime as D, timedelta as T


def secs(d):
    return calendar.timegm(d.timetuple())


def lit(d):
    return "{%d, %d, %d, %d, %d, %d}" % (d.year, d.month, d.day, d.hour, d.minute, d.second)


out = []
w = out.append
w("// Made by /usr/bin/python3 app/tests/time_expected.py (datetime and calendar.timegm); do not edit.")
w("// Dates are {year, month, day, hour, minute, second}.")

# Conversions: a date, its seconds and its weekday (1 Monday ... 7 Sunday). The days of the summer-time
# changes of New York (a missing and a doubled hour), a leap day and the 32-bit end.
w("const ConversionCase kConversions[] = {")
for d in [D(1970, 1, 1), D(2009, 1, 15, 10, 0, 0), D(2024, 2, 29, 12, 0, 0), D(2024, 3, 10, 2, 30, 0),
          D(2024, 11, 3, 1, 30, 0), D(2024, 12, 31, 23, 59, 59), D(2038, 1, 19, 3, 14, 8), D(2040, 12, 31, 23, 59, 59)]:
    w("    {%s, %dLL, %d}," % (lit(d), secs(d), d.isoweekday()))
w("};")

# Automatic power-on at 07:00:00: now, then the wake-up.
w("const PowerOnCase kPowerOn[] = {")
for now, wake in [
    (D(2024, 3, 10, 6, 59, 57), D(2024, 3, 11, 7, 0, 0)),   # 3 s ahead: tomorrow
    (D(2024, 3, 10, 6, 59, 54), D(2024, 3, 10, 7, 0, 0)),   # 6 s ahead: today
    (D(2024, 3, 10, 6, 59, 55), D(2024, 3, 10, 7, 0, 0)),   # 5 s ahead: today
    (D(2024, 12, 31, 23, 30, 0), D(2025, 1, 1, 7, 0, 0)),   # passed on the last day of the year
    (D(2024, 2, 28, 8, 0, 0), D(2024, 2, 29, 7, 0, 0)),     # passed, into the leap day
]:
    w("    {%s, %s}," % (lit(now), lit(wake)))
w("};")

# Guide download with the slots 20:00, 03:00, 12:00: now, finished flag, last download, the time.
w("const EpgCase kEpg[] = {")
nov3 = D(2024, 11, 3)
for now, finished, last, epg in [
    (D(2024, 11, 3, 12, 30), 0, nov3, D(2024, 11, 3, 20, 0)),
    (D(2024, 11, 3, 20, 30), 0, nov3, D(2024, 11, 3, 20, 30) + T(seconds=3000)),
    (D(2024, 11, 3, 21, 30), 0, nov3, D(2024, 11, 3, 20, 0) + T(days=1)),
    (D(2024, 11, 3, 11, 57), 0, nov3, D(2024, 11, 3, 12, 5)),
    (D(2024, 11, 3, 2, 0), 0, nov3, D(2024, 11, 3, 3, 0)),
    (D(2024, 12, 31, 21, 30), 0, nov3, D(2025, 1, 1, 20, 0)),
    (D(2024, 11, 3, 10, 0), 1, nov3, D(2024, 11, 3, 3, 0) + T(days=1)),   # finished today: tomorrow's first
    (D(2024, 11, 3, 10, 0), 1, D(2024, 11, 2), D(2024, 11, 3, 12, 0)),   # finished yesterday: today's next
]:
    w("    {%s, %d, %s, %s}," % (lit(now), finished, lit(last), lit(epg)))
w("};")

# Software download: now, the two announced starts, the wake-up and what the toolkit is handed.
w("const EsCase kEs[] = {")
now = D(2024, 3, 10, 1, 59, 0)
first, second = now + T(seconds=90), now + T(seconds=90) + T(days=7)
w("    {%s, %s, %s, %s, true},  // 90 s ahead: the second start" % (lit(now), lit(first), lit(second), lit(second - T(seconds=120))))
first = now + T(seconds=600)
w("    {%s, %s, %s, %s, false},  // 10 minutes ahead: the first" % (lit(now), lit(first), lit(second), lit(first - T(seconds=120))))
w("};")

# Logo downloads: now 2024-11-03 12:30 makes the guide time E = 2024-11-03 20:00.
E = D(2024, 11, 3, 20, 0)
w("const Date kLogoNow = %s;" % lit(D(2024, 11, 3, 12, 30)))
w("const LogoCase kLogo[] = {")
for b in [E + T(days=3, hours=2), E - T(hours=10), E, E + T(days=1)]:
    w("    {%s, %s, %s}," % (lit(b), lit(E + T(days=((b - E).days + 1 if b >= E else 0)) - T(seconds=1800)),
                            lit(E + T(days=((b - E).days + 1 if b >= E else 0)) - T(seconds=900))))
w("};")

# Frequency lists: a stored time a day ago becomes now + 1 hour.
now = D(2024, 3, 10, 1, 30, 0)
w("const Date kListsNow = %s;" % lit(now))
w("const int64_t kListsPast = %dLL;" % secs(now - T(days=1)))
w("const Date kListsWake = %s;" % lit(now + T(hours=1)))
w("const int64_t kListsWakeSeconds = %dLL;" % secs(now + T(hours=1)))

# The UI's message: the stored software download time less 3 minutes.
d = D(2024, 3, 10, 2, 0, 30)
w("const int64_t kEsStored = %dLL;" % secs(d))
w("const Date kEsMessage = %s;" % lit(d - T(minutes=3)))
w("const int kEsMessageWeekday = %d;" % (d - T(minutes=3)).isoweekday())

# The microcontroller's clock: seconds, the date, whether it is used (not in January 2009).
w("const McuClockCase kMcuClock[] = {")
for d, used in [(D(2009, 1, 15, 10, 0, 0), False), (D(2009, 1, 1, 0, 0, 5), False), (D(2008, 12, 31, 23, 0, 0), True),
                (D(2009, 2, 1, 0, 0, 0), True), (D(2024, 5, 1, 12, 34, 56), True)]:
    w("    {%dLL, %s, %s}," % (secs(d), lit(d), "true" if used else "false"))
w("};")

print("\n".join(out))
