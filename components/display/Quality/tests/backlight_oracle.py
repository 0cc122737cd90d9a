#!/usr/bin/env python3
"""Reference steps of the dynamic backlight, written from the control's description in unsigned
integer arithmetic (divisions truncate, values kept to 16 bits where the control keeps them), for
the tests to compare the PWM duty registers with.

The measurements are those of the DCI4 reference cycles (dci4_oracle.py's output): every cycle
there brings a new histogram, so it is one step of the backlight control. Each sequence starts
from the state after start-up: the options of the start-up preset (bytes 52 to 103 of the DCI4
option block), the control on, the filter's memory at duty 1024 and the filtered histogram clear.

Writes one line per cycle:
  seq cycle apl hist_term apl_term target duty count b0 b1 b2
where duty is in 1/1024 of the period, count the PWM count written (inverted) and b0..b2 the
bytes of the duty registers of the selected output (page 16, 0xC3 to 0xC5 for output 1). Then the
same for one control that runs over the first CHAINED sequences back to back (seq -1, cycle
counted on), as a set that shows them one after another steps.
Usage: backlight_oracle.py DCI4_CASES OUTPUT
"""
import sys

# The start-up preset's PWM options.
PERIOD = 119904
HIST_HIGH, HIST_LOW = 820, 410
MIN_PERCENT, MAX_PERCENT = 65, 100
APL_WEIGHT = 40
INVERT = True
UNUSED = 0xFFFF
APL_X = (20, 72, UNUSED, UNUSED, UNUSED, 0)
APL_Y = (0, 100, UNUSED, UNUSED, UNUSED, 0)
WEIGHTS = (16, 14, 12, 10, 8, 6)  # bins 0 to 5, the darkest first


class Control:
    def __init__(self):
        self.hist = [0] * 16
        self.last_duty = 1024

    def hist_term(self, bins):
        self.hist = [(b + 9 * h) // 10 for b, h in zip(bins, self.hist)]
        s = sum(self.hist[i] * WEIGHTS[i] // 20 for i in range(6))
        t = sum(self.hist)
        r = 0 if t == 0 else (s * 1024) // t
        r = min(max(r, HIST_LOW), HIST_HIGH)
        if HIST_LOW < HIST_HIGH:
            return ((r - HIST_LOW) * 1024) // (HIST_HIGH - HIST_LOW)
        return 1024

    @staticmethod
    def apl_term(apl):
        def unused(j):
            return APL_X[j] == UNUSED or APL_Y[j] == UNUSED
        if apl < APL_X[0]:
            return 1024 if unused(0) else APL_Y[0] * 1024 // 100
        for i in range(1, 6):
            if APL_X[i] < apl:
                continue
            x0, x1, y0, y1 = APL_X[i - 1], APL_X[i], APL_Y[i - 1], APL_Y[i]
            if unused(i) or unused(i - 1) or x0 >= x1:
                return 1024
            if y0 == y1:
                p = min(y0, MAX_PERCENT)
            elif y0 < y1:
                hi = min(y1, MAX_PERCENT)
                lo = min(y0, hi)
                p = lo + (hi - lo) * (apl - x0) // (x1 - x0)
            else:
                hi = min(y0, MAX_PERCENT)
                lo = min(y1, hi)
                p = hi - (hi - lo) * (apl - x0) // (x1 - x0)
            return p * 1024 // 100
        return 1024

    def step(self, apl, bins):
        if MIN_PERCENT < MAX_PERCENT:
            h = self.hist_term(bins)
            a = self.apl_term(apl)
            t = ((a * APL_WEIGHT + (1024 - h) * (100 - APL_WEIGHT)) // 100) & 0xFFFF
            t = max(t, MIN_PERCENT * 1024 // 100)
            t = min(t, MAX_PERCENT * 1024 // 100)
        else:
            h = a = 0
            t = MAX_PERCENT * 1024 // 100
        d = (t // 10 + (90 * self.last_duty) // 100) & 0xFFFF
        self.last_duty = d
        count = (PERIOD * d) >> 10 if d < 1024 else PERIOD
        if INVERT:
            count = PERIOD - count
        return h, a, t, d, count, [count & 0xFF, (count >> 8) & 0xFF, (count >> 16) & 0xFF]


CHAINED = 4


def main():
    lines = []
    control, current = None, None
    chain, chained = Control(), []
    with open(sys.argv[1]) as cases:
        for line in cases:
            f = [int(v) for v in line.split()]
            if len(f) < 20:
                continue
            seq, cycle, apl, bins = f[0], f[1], f[2], f[4:20]
            if seq != current:
                control, current = Control(), seq
            h, a, t, d, count, regs = control.step(apl, bins)
            lines.append(" ".join(str(v) for v in [seq, cycle, apl, h, a, t, d, count] + regs))
            if seq < CHAINED:
                h, a, t, d, count, regs = chain.step(apl, bins)
                chained.append(" ".join(str(v) for v in [-1, len(chained), apl, h, a, t, d, count] + regs))
    lines += chained
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
