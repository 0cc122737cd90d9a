#!/usr/bin/env python3
"""Reference steps of the movie detection on the board, written from the description of the motion
level control and of the movie-detection item, in unsigned integer arithmetic (divisions truncate),
for the chain test to compare the chip's registers and the level modules' writes with.

The parameter block and the level modules are read from the board's settings database text
(module MovieDetection, and the modules its words 1, 3 and 5 name). The steps are one measured
scenario: a warm-up in which every memory of the control that outlives a restart of the set (the
change-count history, the filtered second level, the stage-A hold-off, the level the item wrote
last) settles to a value that does not depend on what ran before, then segments that move the
motion level through 1 to 6 and back (with the restore on a fall below 4), the second motion level,
and every stage's register. The model runs the scenario from several earlier states (fresh, after
a whole earlier run, oscillation windows at every phase and either direction) and refuses to write
cases unless each checked step comes out the same from all of them.

Writes:
  pre N (page reg value)*N      registers to hold before the source change (the snapshot's source)
  step K CHECKED set N (page reg value)*N write N (page reg mask value)*N module N (address value)*N
Usage: mv_oracle.py DATABASE_TXT OUTPUT
"""
import re
import sys

M32 = 0xFFFFFFFF
APL_BANDS = (31, 40, 49, 57, 66, 75, 83, 91, 100, 109, 117, 126, 134, 143, 151)
LEVEL_ATTRIBUTE = 0x300C


# ------------------------------------------------------------------ the board's database


def read_database(path):
    """Modules by id: a list of states, each {'select': [item ids], 'data': [u32], 'registers': [(a, v)]}."""
    items, modules = {}, {}
    attributes = {}
    text = open(path, encoding="utf-8").read().replace("\\\n", " ")
    current, state = None, None
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        f = line.split()
        if f[0] == "attribute":
            attributes[f[2]] = int(f[1], 0)
        elif f[0] == "item":
            items[int(f[1], 0)] = f[2]
        elif f[0] == "module":
            current = []
            modules[int(f[1], 0)] = current
        elif f[0] == "state" and current is not None:
            state = {"select": [], "data": [], "registers": []}
            current.append(state)
        elif f[0] == "}":
            if state is not None:
                state = None
            else:
                current = None
        elif state is not None and f[0] == "select":
            for name in f[1:]:
                attr, item = name.split(".")
                ids = [i for i, n in items.items() if n == item and i >> 16 == attributes[attr]]
                state["select"].append(ids[0])
        elif state is not None and f[0] == "data":
            state["data"].append(f[1:])
        elif state is not None and f[0] == "register":
            state["registers"].append(f[1:])
    return modules


def u32_data(state):
    words = []
    for line in state["data"]:
        if any(w in ("u8", "u16", "f64") or w.startswith('"') for w in line):
            raise SystemExit("mv_oracle: the motion parameter block is read as u32 words only")
        words += [int(v, 0) & M32 for v in line if v != "u32"]
    return words


def module_writes(modules, module, level_item):
    """The registers a filtered write of `module` gives for the level item (channel and signal are
    not selectors of the level modules)."""
    for s in modules.get(module, []):
        if all(sel == level_item for sel in s["select"] if sel >> 16 == LEVEL_ATTRIBUTE):
            out = []
            for r in s["registers"]:
                if r[0] != "byte" or "mask" in r:
                    raise SystemExit("mv_oracle: a level module writes whole byte registers only")
                out.append((int(r[1], 0), int(r[2], 0)))
            return out
    return []


# ------------------------------------------------------------------ the motion level control


class Persistent:
    """What the control and the item keep across a restart of the set (not the state record)."""

    def __init__(self):
        self.history = [0] * 10
        self.history_index = 0
        self.ring = [0, 0, 0]
        self.ring_index = 0
        self.direction = 0
        self.last_peak = 0
        self.last_valley = 0
        self.cycles = 0
        self.swings = 0
        self.hold_off = 0
        self.filtered = 100
        self.last = [None, None, None]  # the item's last writes
        self.first_check = True
        self.last_s5 = 0
        self.last_s4 = 0


class Control:
    def __init__(self, block, persistent):
        self.p = block
        self.k = persistent
        # The state record, clear after the set's start-up.
        self.R = [0] * 78
        self.stat = {w: 0 for w in range(31, 45)}
        self.meter_sum = 0
        self.L = [0] * 8
        self.A = [0, 0, 0]
        self.B = [0, 0, 0]
        self.H = 0
        self.C = 0
        self.M2 = 0
        self.F = 0
        self.M = 0
        self.M_prev = 0
        self.G = 0
        self.switch4 = 0
        self.switch5 = 0
        self.snap = {}
        self.film = 1
        self.regs = {}
        self.writes = []

    # register file of the chip as the control sees it
    def read(self, page, reg):
        return self.regs.get((page, reg), 0)

    def write(self, page, reg, value, mask=0xFF):
        value &= 0xFF
        old = self.read(page, reg)
        self.regs[(page, reg)] = value if mask == 0xFF else (old & ~mask & 0xFF) | (value & mask)
        self.writes.append((page, reg, mask, value & mask))

    def snapshot(self):
        for i in range(9):
            self.snap[45 + i] = self.read(37, 19 + i)
        self.snap[54], self.snap[55] = self.read(26, 36), self.read(26, 37)
        for i, r in enumerate((0, 49, 51, 52, 56, 57, 59)):
            self.snap[56 + i] = self.read(33, r)
        for i in range(11):
            self.snap[63 + i] = self.read(33, 192 + i)
        self.snap[74], self.snap[75] = self.read(20, 30), self.read(20, 31)

    def set_switch5(self, on):
        if not self.switch5 and on:
            for i in range(3):
                self.snap[51 + i] = self.read(37, 25 + i)
            self.snap[56], self.snap[57] = self.read(33, 0), self.read(33, 49)
        self.switch5 = on

    # level 0
    def capture(self):
        R = self.R
        field = self.read(23, 144)
        if field == R[32]:
            return
        R[32] = field
        plan = [(7, 23, [32]), (8, 23, [44]), (9, 23, [53, 54]), (11, 23, range(57, 63)), (17, 23, [70, 71]),
                (19, 23, [75, 83, 91]), (22, 23, range(111, 116)), (27, 23, range(123, 128)), (33, 23, [148]),
                (34, 23, range(166, 170)), (0, 14, [49]), (1, 0, [43, 44, 45, 69, 83, 84]),
                (38, 30, range(96, 102)), (44, 30, [137, 138, 139]), (47, 5, [119]), (48, 2, [16]),
                (49, 37, range(48, 73)), (74, 33, [0, 126, 209]), (77, 26, [57])]
        for first, page, regs in plan:
            for i, reg in enumerate(regs):
                R[first + i] = self.read(page, reg)

    def meter(self, first):
        return self.R[first] << 16 | self.R[first + 1] << 8 | self.R[first + 2]

    @staticmethod
    def by_apl(count, apl):
        k = 0
        while k < 15 and APL_BANDS[k] <= apl:
            k += 1
        return count * 4 // (k + 1)

    def statistics(self):
        R, s = self.R, self.stat
        s[36] = R[47] & 2
        s[37] = (R[30] & 0x50) if s[36] else (R[13] & 0x0C)
        s[38] = (s[37] & 0x10) if s[36] else (s[37] & 0x08)
        s[32] = (R[16] & 3) << 16 | R[15] << 8 | R[14]
        s[35] = (R[13] & 3) << 16 | R[12] << 8 | R[11]
        s[34] = R[37] << 8 | R[36]
        s[33] = R[35] << 8 | R[34]
        s[39] = R[24] << 8 | R[23]
        s[40] = R[26] << 8 | R[25]
        s[41] = (R[31] & 3) << 16 | R[29] << 8 | R[28]
        s[43] = self.by_apl(s[41], s[31])
        s[31] = R[0] if R[0] else 1
        sel = 7 if R[73] >= 8 else R[73]
        c = self.meter(49 + 3 * sel)
        m = max(self.meter(49 + 3 * i) for i in range(8) if i != sel)
        s[42] = (c * 256) // m - 256 if (m >= 64 and c >= 100 and m < c) else 0
        s[44] = R[75] & 0x7F
        self.meter_sum = self.meter(38) + self.meter(41)

    # level 1
    def level1(self):
        p, L, s, k = self.p, self.L, self.stat, self.k
        L[0] = 1 if s[37] == 0 else 0
        k.history[k.history_index] = s[32]
        k.history_index = (k.history_index + 1) % 10
        L[1] = 1 if sum(k.history) // 10 < 200 else 0
        m1, m2, m3 = self.meter(38), self.meter(41), self.meter(44)
        if m3:
            L[3] = m1 * 100 // m3
            L[5] = (m1 + m2) * 100 // m3
        L[2] = 1 if s[32] < (400 if L[2] else 200) else 0
        L[4] = self.by_apl(s[41], s[31])
        w = p[7] if s[42] > L[6] else p[8]
        L[6] = (s[42] * w + L[6] * (100 - w)) // 100
        # oscillation
        i = k.ring_index % 3
        k.ring[i] = s[31]
        k.cycles += 1
        N, P, O, S = k.ring[i], k.ring[(i + 2) % 3], k.ring[(i + 1) % 3], k.ring[1]
        found = False
        if k.direction == 1:
            if (N >= P and S < O) or (N > P and O >= S):
                k.direction, k.last_valley, found = 0, P, True
        elif (N < P and S >= O) or (N <= P and O < S):
            k.direction, k.last_peak, found = 1, P, True
        if found and abs(k.last_peak - k.last_valley) > p[10]:
            k.swings += 1
        if k.cycles >= p[9]:
            L[7] = 1 if k.swings > (p[12] if L[7] else p[11]) else 0
            k.cycles, k.swings = 0, 0
            k.last_peak = k.last_valley
        k.ring_index = (i + 1) % 3

    # level 3
    def level3(self):
        p, R, L, s, k = self.p, self.R, self.L, self.stat, self.k
        if p[14]:
            mode, low = R[4] & 0xC0, R[3] & 0x1F
            value = 0
            if mode == 0xC0:
                value = ((low | 0xA0) & 0xF8) | 5
            elif mode == 0x80:
                value = (low & 0xF8) if L[1] else (((low | 0x20) & 0xF8) | 2)
            else:
                k.hold_off = 1
            if self.A[1] < 170:
                k.hold_off = 0
            if k.hold_off == 0:
                self.A = [value, 170, 255]
                k.hold_off = 8
            if k.hold_off:
                k.hold_off -= 1
        if p[16]:
            i = 0
            while i < 5 and not p[41 + i] > s[32]:
                i += 1
            self.B[1] = (R[18] & 0xF0) | (p[23 + i] & 0x0F)
            self.B[0] = (p[29 + i] & 0x0F) * 16 + (p[35 + i] & 0x0F)
            self.B[2] = 1 if (self.meter_sum < 10 and s[39] < 6000) else 4
        if p[18] and self.switch4:
            self.C = 1 if s[32] > (p[47] if self.C else p[46]) else 0
            if not (L[5] <= p[48] and R[77] & 0x04):
                self.C = 0
        if p[19] and self.switch4:
            row = 0
            while row < 6 and not p[49 + row] > s[43]:
                row += 1
            t = p[55 + row] & 0xFF
            w = (p[62] if (self.M2 & 0xFF) < t else p[63]) & 0xFF
            if s[31] < p[64]:
                t += 2
            elif s[31] < p[65]:
                t += 1
            k.filtered = (w * k.filtered) // 100 + (100 - w) * t
            m2 = (k.filtered + 50) // 100
            self.M2 = 5 if m2 >= 6 else m2
            if not p[66]:
                raise SystemExit("mv_oracle: the board's block is expected to leave the table alone (word 66)")
        if p[21] and self.switch5:
            D, Q, osc = L[6], L[5], L[7]
            if osc:
                level = 6 if D > p[71] else 5 if D > p[70] else 4 if D > p[69] else 3 if D > p[68] else 1
            elif p[68] < D < p[71]:
                level = 3 if Q <= p[75] else 2 if Q < p[76] else 1
            elif D > p[71]:
                level = 6 if D > p[74] else 5 if D > p[73] else 4 if D > p[72] else 3
            else:
                level = 1
            if not osc and (p[77] * 262143) // 100 < s[41] and Q <= p[76] and D > p[68]:
                level = 6
            if p[78]:
                level = p[78] & 0xFF
            if level >= 7:
                level = 1
            self.M_prev = self.M
            self.M = p[79] if level > p[79] else level
        if p[20] and self.switch5:
            self.F = 0 if (s[44] >= 127 and L[5] > p[67]) else 1
        if p[22] and self.switch5:
            D, Q = L[6], L[5]
            self.G = 0x2007 if (D >= 5001 and Q < p[80]) else 0x1003 if (D < 1000 and Q > p[80]) else 0x1804
        if p[17]:
            self.H = 0 if s[43] < 400 else 6

    def final(self):
        p, R, s = self.p, self.R, self.stat
        if p[21] and self.switch5 and (self.M_prev & 0xFF) >= 4 and (self.M & 0xFF) < 4:
            self.write(33, 192, self.snap[63], 0x01)
            for i in range(5):
                self.write(33, 198 + i, self.snap[69 + i])
            self.write(20, 30, self.snap[74])
            self.write(20, 31, self.snap[75])
        if p[14] and self.film:
            self.write(0, 45, self.A[0])
            self.write(0, 83, self.A[1])
            self.write(0, 84, self.A[2])
        if p[16] and self.film:
            self.write(23, 70, self.B[0])
            self.write(23, 71, self.B[1])
            self.write(0, 45, ((self.B[2] * 32) & 0xFF) | (R[3] & 0x1F))
        if p[18] and self.switch4 and s[36] == 0:
            v = 42 if self.C else 63
            first, second = (36, 37) if self.C else (37, 36)
            self.write(26, first, v)
            self.write(26, second, v)
        if p[20] and self.switch5:
            self.write(33, 40, 0x80 if self.F else 0, 0x80)
        if p[22] and self.switch5:
            self.write(37, 17, self.G >> 8)
            self.write(37, 18, self.G & 0xFF)
        if p[17]:
            self.write(26, 35, self.H)
        self.write(23, 0, 0x10 if (s[36] == 0 and self.R[77] & 0x08) else 0, 0x10)

    def cycle(self):
        self.capture()
        self.statistics()
        self.level1()
        self.level3()
        self.final()

    # the item's check: the cycle, then the level modules of the decided levels
    def check(self, modules, channel, signal):
        k, p = self.k, self.p
        self.writes = []
        self.cycle()
        s5, s4 = self.switch5, self.switch4
        if k.first_check:
            k.last_s5, k.last_s4, k.first_check = s5, s4, False
        else:
            if s5 != k.last_s5:
                if s5:
                    k.last[0] = k.last[1] = None
                k.last_s5 = s5
            if s4 != k.last_s4:
                if s4:
                    k.last[2] = None
                k.last_s4 = s4
        out = []
        if s5:
            level = self.M
            if not 1 <= level <= 6:
                return self.writes, out
            for slot, module, wanted in ((0, p[1], True), (1, p[3], level >= 4)):
                now = (module, level, channel, signal)
                if wanted and module not in (0, M32) and k.last[slot] != now:
                    out += module_writes(modules, module, LEVEL_ITEMS + level - 1)
                    k.last[slot] = now
        if s4:
            level2 = self.M2 if p[66] else 255
            if level2 > 5:
                return self.writes, out
            now = (p[5], level2, channel, signal)
            if p[5] and k.last[2] != now:
                out += module_writes(modules, p[5], LEVEL_ITEMS + level2)
                k.last[2] = now
        return self.writes, out


LEVEL_ITEMS = LEVEL_ATTRIBUTE << 16


# ------------------------------------------------------------------ the scenario

# Registers the test holds before the source change: the snapshot the control takes then, which the
# restore on a fall of the motion level writes back.
PRE = [(33, 192, 0x5B), (33, 193, 0x11), (33, 194, 0x12), (33, 195, 0x13), (33, 196, 0x14), (33, 197, 0x15),
       (33, 198, 0xA1), (33, 199, 0xA2), (33, 200, 0xA3), (33, 201, 0xA4), (33, 202, 0xA5), (20, 30, 0x3C),
       (20, 31, 0xC3), (37, 19, 0x21), (37, 20, 0x22), (37, 21, 0x23), (37, 22, 0x24), (37, 23, 0x25),
       (37, 24, 0x26), (37, 25, 0x27), (37, 26, 0x28), (37, 27, 0x29), (26, 36, 0x30), (26, 37, 0x31),
       (33, 0, 0x40), (33, 49, 0x41), (33, 51, 0x42), (33, 52, 0x43), (33, 56, 0x44), (33, 57, 0x45),
       (33, 59, 0x46)]

WARM_UP = 20
# Segments: steps, APL, change count, detail count, (selected counter, largest other counter),
# meters M1, M2, M3, stage-A mode bits (page 0 register 69), page 26 register 57, page 33 register 126.
SEGMENTS = [
    (WARM_UP, 140, 100, 50, (0, 0), 100, 100, 1000, 0x00, 0x00, 0x00),
    (4, 140, 500, 300, (3000, 1000), 200, 100, 1000, 0x80, 0x04, 0x00),
    (5, 100, 2000, 3000, (40000, 1000), 20, 10, 1000, 0xC0, 0x04, 0x10),
    (4, 60, 800, 3000, (0, 0), 2000, 1000, 1000, 0x80, 0x04, 0x7F),
    (3, 30, 20000, 0x3FFFF, (0, 0), 100, 50, 100, 0x40, 0x08, 0x7F),
    (4, 30, 60000, 1000, (0, 0), 300, 100, 100, 0x00, 0x0C, 0x00),
]
SELECTED = 2  # page 37 register 72


def step_inputs(n, seg, previous):
    """The registers a step sets: every register the control captures."""
    _, apl, change, detail, (c, m), m1, m2, m3, mode, r57, r126 = seg
    regs = {}
    for page, reg in [(23, r) for r in [32, 44, 53, 54] + list(range(57, 63)) + [70, 71, 75, 83, 91] +
                      list(range(111, 116)) + list(range(123, 128)) + [148] + list(range(166, 170))] + \
            [(0, r) for r in (43, 44, 45, 69, 83, 84)] + [(30, r) for r in list(range(96, 102)) + [137, 138, 139]] + \
            [(5, 119), (2, 16)] + [(37, r) for r in range(48, 73)] + [(33, 0), (33, 126), (33, 209), (26, 57)]:
        regs[(page, reg)] = previous.get((page, reg), 0)
    regs[(23, 144)] = (n * 7 + 3) & 0xFF  # the field counter moves on every step
    regs[(23, 62)], regs[(23, 61)], regs[(23, 60)] = (change >> 16) & 3, (change >> 8) & 0xFF, change & 0xFF
    regs[(23, 127)], regs[(23, 125)], regs[(23, 124)] = (detail >> 16) & 3, (detail >> 8) & 0xFF, detail & 0xFF
    regs[(23, 112)], regs[(23, 113)] = 0x40, 0x0C  # statistic 39: 3136
    regs[(14, 49)] = apl
    regs[(0, 69)] = mode | 0x05
    regs[(0, 45)] = 0x0B
    for first, value in ((96, m1), (99, m2), (137, m3)):
        regs[(30, first)], regs[(30, first + 1)], regs[(30, first + 2)] = value >> 16, (value >> 8) & 0xFF, value & 0xFF
    for i in range(8):
        v = c if i == SELECTED else (m if i == 5 else m // 4)
        regs[(37, 48 + 3 * i)], regs[(37, 49 + 3 * i)], regs[(37, 50 + 3 * i)] = v >> 16, (v >> 8) & 0xFF, v & 0xFF
    regs[(37, 72)] = SELECTED
    regs[(26, 57)] = r57
    regs[(33, 126)] = r126
    regs[(23, 71)] = (regs[(23, 71)] & 0x0F) | 0x90
    regs[(5, 119)] = 0
    return regs


def scenario():
    steps, previous = [], {}
    n = 0
    for seg in SEGMENTS:
        for _ in range(seg[0]):
            regs = step_inputs(n, seg, previous)
            steps.append(regs)
            previous = regs
            n += 1
    return steps


def run(block, modules, steps, persistent, idle, channel, signal):
    """The scenario from an earlier state: `idle` cycles on a blank chip after the start-up, the
    source change (the snapshot), the two switches on, then the steps. Returns per step (writes,
    module writes)."""
    control = Control(block, persistent)
    for _ in range(idle):
        control.check(modules, 0x10014, 0x20014)
    for page, reg, value in PRE:
        control.regs[(page, reg)] = value
    control.snapshot()
    control.switch4 = 1
    control.set_switch5(1)
    out = []
    for regs in steps:
        for key, value in regs.items():
            control.regs[key] = value
        out.append(control.check(modules, channel, signal))
    return out


def main():
    modules = read_database(sys.argv[1])
    block = u32_data(modules[0x810][0])
    if len(block) < 81:
        raise SystemExit("mv_oracle: the board's motion parameter block has %d words" % len(block))
    steps = scenario()
    channel, signal = 0x10014, 0x20014  # HDMI, 1080i
    reference = run(block, modules, steps, Persistent(), 2, channel, signal)
    # The same scenario from other earlier states: after a whole run of it, with the oscillation
    # window at every phase, either direction, some swings already counted and other idle counts.
    variants = []
    after = Persistent()
    run(block, modules, steps, after, 3, channel, signal)
    variants.append(after)
    for phase in range(block[9]):
        for direction in (0, 1):
            for swings, peak, valley in ((0, 0, 0), (3, 255, 0), (6, 0, 255), (2, 120, 120)):
                v = Persistent()
                v.cycles, v.direction, v.swings, v.last_peak, v.last_valley = phase, direction, swings, peak, valley
                v.ring, v.ring_index = [200, 3, 90], phase % 3
                v.hold_off, v.filtered, v.history = 5, 800, [70000] * 10
                variants.append(v)
    for v in variants:
        for idle in (1, 2, 7):
            other = run(block, modules, steps, v, idle, channel, signal)
            for n in range(WARM_UP, len(steps)):
                if other[n] != reference[n]:
                    raise SystemExit("mv_oracle: step %d depends on what ran before the scenario" % n)
    lines = ["pre %d %s" % (len(PRE), " ".join("%d %d %d" % r for r in PRE))]
    for n, regs in enumerate(steps):
        writes, mods = reference[n]
        line = ["step", str(n), "1" if n >= WARM_UP else "0", "set", str(len(regs))]
        line += ["%d %d %d" % (p, r, v) for (p, r), v in sorted(regs.items())]
        line += ["write", str(len(writes))] + ["%d %d %d %d" % w for w in writes]
        line += ["module", str(len(mods))] + ["%d %d" % m for m in mods]
        lines.append(" ".join(line))
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
