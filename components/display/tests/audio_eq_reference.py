#!/usr/bin/env python3
"""Reference designs for the equaliser tests, written from the textbook formulas with numpy.

  biquad low|peak|high GAIN_DB F0 Q FS   the normalised a1 a2 b0 b1 b2 of one section
                                          (RBJ audio-EQ cookbook; Q is the shelf slope S for
                                          the shelves), then |H| at DC, f0 and fs/2 in dB;
                                          with the set's own roundings, which belong to
                                          the design: gain/40, 1/S - 1 and 2Q in single
                                          precision, 2 pi as 6.2831853
  fir FS G0 G1 G2 G3 G4                   the 512 taps of the graphic equaliser: the band
                                          gains spread over the 256 bins below fs/2, sampled
                                          with linear phase and windowed with np.hamming
"""
import sys

import numpy as np


def biquad(kind, gain_db, f0, q, fs):
    f32 = np.float32
    a = 10.0 ** float(f32(gain_db) / f32(40.0))
    w0 = 6.2831853 * f0 / fs
    c, s = np.cos(w0), np.sin(w0)
    if kind == "peak":
        alpha = s / float(f32(2.0) * f32(q))
        b = [1 + alpha * a, -2 * c, 1 - alpha * a]
        den = [1 + alpha / a, -2 * c, 1 - alpha / a]
    else:
        alpha = s / 2.0 * np.sqrt((a + 1 / a) * float(f32(1.0) / f32(q) - f32(1.0)) + 2)
        k = 2 * np.sqrt(a) * alpha
        if kind == "low":
            b = [a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - k)]
            den = [(a + 1) + (a - 1) * c + k, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k]
        else:
            b = [a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k)]
            den = [(a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k]
    b = np.array(b) / den[0]
    den = np.array(den) / den[0]
    out = [den[1], den[2], b[0], b[1], b[2]]

    def mag_db(w):
        z = np.exp(-1j * w * np.arange(3))
        return 20 * np.log10(abs(np.dot(b, z) / np.dot(den, z)))

    return out + [mag_db(0.0), mag_db(w0), mag_db(np.pi)]


def fir(fs, gains):
    n_taps, bins = 512, 256
    g = gains
    # Level of each bin: flat inside a band, a smooth step in log frequency between the upper bands.
    def s_curve(k, ga, gb, k1, k2):
        x = np.log2(k) - np.log2(k1)
        m = (np.log2(k2) - np.log2(k1)) / 2
        u = x / m
        return ga + (gb - ga) * (u * u / 2 if x < m else 1 - (2 - u) ** 2 / 2)

    rise = {6: 0.32, 7: 0.52, 8: 0.7, 9: 0.85, 10: 0.95}
    level = np.empty(bins)
    for k in range(1, bins + 1):
        if k <= 2:
            d = g[0]
        elif k == 3:
            d = g[0] + 0.95 * (g[1] - g[0])
        elif k <= 5:
            d = g[1]
        elif k <= 10:
            d = g[1] + rise[k] * (g[2] - g[1])
        elif k <= 12:
            d = g[2]
        elif k <= 30:
            d = s_curve(k, g[2], g[3], 12, 31)
        elif k <= 34:
            d = g[3]
        elif k <= 119:
            d = s_curve(k, g[3], g[4], 34, 120)
        else:
            d = g[4]
        level[k - 1] = d
    # Linear phase with the centre between taps 255 and 256: the full spectrum, Hermitian, through
    # the inverse FFT.
    mag = 10.0 ** (level / 20.0)
    k = np.arange(bins)
    half = mag * np.exp(-1j * np.pi * k * (n_taps - 1) / n_taps)
    spectrum = np.zeros(n_taps, dtype=complex)
    spectrum[:bins] = half
    spectrum[bins + 1:] = np.conj(half[1:][::-1])
    h = np.real(np.fft.ifft(spectrum))
    return h * np.hamming(n_taps)


def main(argv):
    if argv[1] == "biquad":
        values = biquad(argv[2], float(argv[3]), float(argv[4]), float(argv[5]), float(argv[6]))
    else:
        values = fir(float(argv[2]), [float(v) for v in argv[3:8]])
    print(" ".join("%.12g" % v for v in values))


if __name__ == "__main__":
    main(sys.argv)
