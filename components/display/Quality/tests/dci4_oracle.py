#!/usr/bin/env python3
"""Reference DCI4 cycles, written from the algorithm's description in unsigned 32-bit integer
arithmetic (products and sums wrap, divisions truncate), for the DCI4 test to compare with.

Writes one line per cycle of random measurement sequences, each sequence starting from the state
after kdPQDCI4Init:
  seq cycle apl counter bin0..bin15 target0..target15 shown0..shown15 reg16..reg35
where target is the mixed target curve, shown the applied curve written (applied / 32) and regs the
20 bytes of page 19 registers 16..35.
Usage: dci4_oracle.py OUTPUT
"""
import random
import sys

M = 0xFFFFFFFF

# The options of the start-up preset (equal to the panel record's first half).
STRENGTH, SHAPE_MIX = 10, 50
COUNTS = (6, 6, 4)
WIDTHS = (24, 88, 88)
LIMITS = ((1126, 204), (1383, 614), (1126, 307))  # (max, min) dark, middle, bright
KERNELS = ((52, 102, 512, 256, 102), (0, 102, 820, 102, 0), (102, 154, 614, 102, 52))


def region(i):
    if i < COUNTS[0]:
        return 0
    if i < COUNTS[0] + COUNTS[1]:
        return 1
    return 2


def edges():
    e = [0] * 16
    i = 0
    while i < COUNTS[0]:
        e[i] = WIDTHS[0] * (i + 1)
        i += 1
    while i < COUNTS[0] + COUNTS[1]:
        e[i] = e[i - 1] + WIDTHS[1]
        i += 1
    for j in range(COUNTS[2]):
        e[15 - j] = 1024 - WIDTHS[2] * j
    return e


class State:
    def __init__(self):
        self.edge = edges()
        self.default = list(self.edge)
        self.applied = [v * 32 for v in self.edge]
        self.prev_density = [0] * 16
        self.apl1 = self.apl2 = self.apl3 = 0
        self.prev_dark = 0


def width(e, i):
    return e[0] if i == 0 else (e[i] - e[i - 1]) & 0xFFFF


def compute_curve(st, bins):
    t = sum(bins)
    u = t // 1024
    e = st.edge
    dens = [bins[i] // width(e, i) if width(e, i) else 0 for i in range(16)]
    smooth = []
    bounds = ((0, COUNTS[0] - 1), (COUNTS[0], COUNTS[0] + COUNTS[1] - 1), (COUNTS[0] + COUNTS[1], 15))
    for i in range(16):
        r = region(i)
        lo, hi = min(bounds[r][0], 15), min(bounds[r][1], 15)
        s = 0
        for j in range(-2, 3):
            n = min(max(i + j, lo), hi)
            s = (s + KERNELS[r][j + 2] * dens[n]) & M
        smooth.append(s)
    excess = 0
    for i in range(16):
        r = region(i)
        limit = (LIMITS[r][0] * u) & M
        if smooth[i] > limit:
            excess = (excess + ((smooth[i] - limit) * WIDTHS[r])) & M
    g = 1
    if smooth[0] > (122 * u) & M:
        g += 2
    if smooth[1] > (122 * u) & M:
        g += 1
    excess //= 1024
    slope = []
    for i in range(16):
        gain = g if region(i) == 0 else 1
        slope.append(((((smooth[i] * gain) & M) * excess & M) // t + smooth[i]) & M)
    for p in range(1, 8):
        s = 0
        for i in range(16):
            r = region(i)
            lo, hi = (LIMITS[r][1] * u) & M, (LIMITS[r][0] * u) & M
            slope[i] = min(max(slope[i], lo), hi)
            s = (s + (slope[i] // 1024) * width(e, i)) & M
        if abs(s - t) < t // 64 or p == 7:
            break
        slope = [((v * u) & M) // (s // 1024) if s // 1024 else 0 for v in slope]
    c, run = [], 0
    for i in range(16):
        run = (run + slope[i] * width(e, i)) & M
        c.append(run)
    top = c[15] // 1024
    target = [(((c[i] // 1024) * e[15]) & M) // top & 0xFFFF if top else st.default[i] for i in range(16)]
    return dens, target


def shape_gain(d):
    total = sum(d)
    p = q = 0
    for i in range(16):
        if d[i] > d[q]:
            if d[i] > d[p]:
                q, p = p, i
            else:
                q = i
    w = p + 1 if p < 11 else 12
    half = d[p] // 2
    flat = (sum(abs(x - half) for x in d) * 100 // (8 * total)) & 0xFF if total else 0
    g = min(max((flat * w // 12) & 0xFF, 25), 50)
    result = (((50 - g) * 4 * SHAPE_MIX + (100 - SHAPE_MIX) * 100) // 100) & 0xFF
    n = sum(1 for x in d if x > total * 30 // 1024)
    dominant = 2 * d[q] < d[p]
    if (flat > 80 and n < 4 and dominant) or (65 < flat < 80 and n < 3 and dominant and d[p] > total * 665 // 1024):
        return 0
    return result


def mix(st, dens, target):
    k = (STRENGTH * shape_gain(dens) // 100) & 0xFF
    if k > 10:
        k = 0
    out = []
    for t, d in zip(target, st.default):
        move = abs(t - d) * (10 - k) // 10
        out.append(t - move if t > d else t + move)
    return out


def scene_change(a, b, c):
    if a < b:
        return int(a < 128 and b >= a + 48 and c > b + 32)
    if a < 17 and a != b:
        return 1
    if b >= 128 or a < b + 48:
        return 0
    return 1  # a rise of 48 or more from below 128


def dark_scene(apl, dens):
    total = sum(dens)
    if apl >= 64:
        return 0
    for i in range(COUNTS[0]):
        if dens[i] > total // 100 * 5 or dens[i] + dens[i + 1] > total // 100 * 25:
            return 1
    return 0


def filter_curve(st, apl, dens, target):
    scene = scene_change(apl, st.apl1, st.apl2)
    dark = dark_scene(apl, dens)
    hist_diff = sum(abs(dens[i] - st.prev_density[i]) for i in range(16)) & 0xFFFF
    total = sum(dens)
    h = (hist_diff * 100 // total) & 0xFFFF if total else 0
    cc = sum(abs(target[i] - st.applied[i] // 32) for i in range(16) if dens[i] != st.prev_density[i]) & 0xFFFF
    a = b = 4
    if scene:
        a = b = 0
    else:
        A, A1, A2, A3 = apl, st.apl1, st.apl2, st.apl3
        if dark == st.prev_dark:
            if A3 > 64 and A3 < A2 < A1 < A:
                d = A - A3
                if d >= 32:
                    a = 1 if A3 < 73 else 2
                elif d >= 24:
                    a = 3
        elif A > A1:
            a = 0 if A >= 96 else 1 if A >= 80 else 2
        else:
            a = 2 if A1 >= 96 else 3
        if h >= 121:
            b = 0
        elif h >= 101:
            b = 1
        elif h >= 81:
            b = 2
        elif h >= 61:
            b = 3
        if cc > 1152:
            b += 3
        elif cc > 1024:
            b += 2
        elif cc > 768:
            b += 1
        d = abs(A - A1)
        if d >= 24:
            b += 3
        elif d >= 16:
            b += 2
        elif d >= 8:
            b += 1
        if d < 5:
            if 57 <= A < 128:
                b += 3
            elif A >= 128:
                b += 2
    s = min(a, b, 4)
    if apl <= 64 and abs(apl - st.apl1) < 3 and h < 5 and cc < 33:
        fixed = 4
    elif h < 5 and cc < 17:
        fixed = 2
    else:
        fixed = 0
    for i in range(16):
        t = target[i] * 32 + 16
        cur = st.applied[i]
        step = fixed if fixed else abs(cur - t) >> s
        if cur < t:
            cur = (cur + step) & 0xFFFF
        elif cur > t:
            cur = cur - step if t + step < cur else t
        st.applied[i] = cur
    st.apl3, st.apl2, st.apl1 = st.apl2, st.apl1, apl
    st.prev_dark = dark
    st.prev_density = list(dens)
    return [v // 32 for v in st.applied]


def pack(values):
    bits = 0
    for i, v in enumerate(values):
        bits |= min(v, 1023) << (10 * i)
    return [(bits >> (8 * k)) & 0xFF for k in range(20)]


def histogram(rng, kind):
    if kind == 0:  # broad
        return [rng.randrange(0, 4000) for _ in range(16)]
    if kind == 1:  # a dark picture
        return [rng.randrange(2000, 20000) if i < 4 else rng.randrange(0, 300) for i in range(16)]
    if kind == 2:  # a bright picture
        return [rng.randrange(0, 300) if i < 11 else rng.randrange(2000, 20000) for i in range(16)]
    if kind == 3:  # one level
        peak = rng.randrange(16)
        return [50000 if i == peak else rng.randrange(0, 50) for i in range(16)]
    return [rng.randrange(0, 65536) for _ in range(16)]  # anything a counter may hold


def main():
    rng = random.Random(20261215)
    lines = []
    for seq in range(60):
        st = State()
        apl = rng.randrange(0, 256)
        for cycle in range(6):
            kind = rng.randrange(5)
            bins = histogram(rng, kind)
            if sum(bins) < 16:
                bins[0] += 16
            # APL: steady, drifting or cut.
            move = rng.choice((0, 0, 2, -2, 10, -10, 30, -30, 60, -60, 100))
            apl = min(max(apl + move, 0), 255)
            dens, target = compute_curve(st, bins)
            target = mix(st, dens, target)
            shown = filter_curve(st, apl, dens, target)
            regs = pack(shown)
            fields = [seq, cycle, apl, cycle + 1] + bins + target + shown + regs
            lines.append(" ".join(str(v) for v in fields))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
