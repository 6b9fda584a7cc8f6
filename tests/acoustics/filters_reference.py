#!/usr/bin/env python3
"""Expected values of tests/acoustics/filters_test.cpp, computed with SciPy
and the Audio EQ Cookbook's formulas written out here (R. Bristow-Johnson,
"Cookbook formulae for audio EQ biquad filter coefficients"), independently
of the program. Run it to print the numbers pasted into the test:

    python3 tests/acoustics/filters_reference.py
"""
import math

import numpy as np
from scipy import optimize, signal


def cookbook(kind, fs, f0, q=None, gain_db=0.0, s=None):
    """The cookbook's biquad (b0 b1 b2 a1 a2) divided by a0."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)
    if s is not None:
        alpha = sw / 2 * math.sqrt((a + 1 / a) * (1 / s - 1) + 2)
    else:
        alpha = sw / (2 * q)
    sa = 2 * math.sqrt(a) * alpha
    if kind == "lowpass2":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        d = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "highpass2":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        d = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandpass":  # constant 0 dB peak gain
        b = [alpha, 0, -alpha]
        d = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "notch":
        b = [1, -2 * cw, 1]
        d = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "allpass":
        b = [1 - alpha, -2 * cw, 1 + alpha]
        d = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "peak":
        b = [1 + alpha * a, -2 * cw, 1 - alpha * a]
        d = [1 + alpha / a, -2 * cw, 1 - alpha / a]
    elif kind == "lowshelf":
        b = [a * ((a + 1) - (a - 1) * cw + sa), 2 * a * ((a - 1) - (a + 1) * cw),
             a * ((a + 1) - (a - 1) * cw - sa)]
        d = [(a + 1) + (a - 1) * cw + sa, -2 * ((a - 1) + (a + 1) * cw),
             (a + 1) + (a - 1) * cw - sa]
    elif kind == "highshelf":
        b = [a * ((a + 1) + (a - 1) * cw + sa), -2 * a * ((a - 1) + (a + 1) * cw),
             a * ((a + 1) + (a - 1) * cw - sa)]
        d = [(a + 1) - (a - 1) * cw + sa, 2 * ((a - 1) - (a + 1) * cw),
             (a + 1) - (a - 1) * cw - sa]
    return [b[0] / d[0], b[1] / d[0], b[2] / d[0], d[1] / d[0], d[2] / d[0]]


def prewarped_bilinear(b, a, f_warp, fs):
    """SciPy's bilinear transform of the analog b/a (in s), pre-warped at
    f_warp: s = (w / tan(w / (2 fs))) (z - 1)/(z + 1), w = 2 pi f_warp."""
    w = 2 * math.pi * f_warp
    bz, az = signal.bilinear(b, a, fs=w / (2 * math.tan(w / (2 * fs))))
    bz = list(bz) + [0] * (3 - len(bz))
    az = list(az) + [0] * (3 - len(az))
    return [bz[0] / az[0], bz[1] / az[0], bz[2] / az[0], az[1] / az[0],
            az[2] / az[0]]


def show(name, values):
    print(name, "{" + ", ".join(repr(float(v)) for v in values) + "}")


print("# The cookbook's biquads: kind fs f q gain -> b0 b1 b2 a1 a2")
for kind, fs, f0, q, g in [
        ("lowpass2", 48000, 1000, 0.7071, 0), ("lowpass2", 44100, 10000, 2, 0),
        ("highpass2", 48000, 80, 0.5, 0), ("highpass2", 96000, 5000, 1.3, 0),
        ("bandpass", 48000, 2000, 4, 0), ("notch", 44100, 60, 10, 0),
        ("allpass", 48000, 3000, 0.8, 0), ("peak", 48000, 1000, 2, 6),
        ("peak", 44100, 12000, 0.7, -9), ("lowshelf", 48000, 200, 0.707, 4),
        ("highshelf", 48000, 8000, 0.9, -3)]:
    show(f"{kind} {fs} {f0} Q={q} {g} dB", cookbook(kind, fs, f0, q, g))
for kind, fs, f0, s, g in [("lowshelf", 96000, 100, 1, -6),
                           ("highshelf", 44100, 4000, 0.5, 5)]:
    show(f"{kind} {fs} {f0} S={s} {g} dB", cookbook(kind, fs, f0, None, g, s))

print("# First-order sections and the Linkwitz transform, bilinear")
w = 2 * math.pi * 1000
show("allpass1 48000 1000", prewarped_bilinear([-1, w], [1, w], 1000, 48000))
w = 2 * math.pi * 300
show("highpass 300 butterworth 1 at 44100",
     prewarped_bilinear([1, 0], [1, w], 300, 44100))
w0, wp = 2 * math.pi * 40, 2 * math.pi * 20
show("linkwitz 40 0.9 20 0.6 at 48000",
     prewarped_bilinear([1, w0 / 0.9, w0 ** 2], [1, wp / 0.6, wp ** 2], 30,
                        48000))

print("# A chain at 48 kHz: lowpass LR4 2 kHz (two cookbook Q = 1/sqrt 2),")
print("# peak 1 kHz +6 dB Q 2, delay 0.5 ms (24 samples): H at f")
chain = [cookbook("lowpass2", 48000, 2000, 1 / math.sqrt(2))] * 2 + \
    [cookbook("peak", 48000, 1000, 2, 6)]
for f in [100, 1000, 2000, 5000, 20000]:
    wz = 2 * math.pi * f / 48000
    h = np.exp(-1j * wz * 24)
    for c in chain:
        h *= signal.freqz([c[0], c[1], c[2]], [1, c[3], c[4]], [wz])[1][0]
    print(f"{{{f}, {h.real!r}, {h.imag!r}}},")

print("# Bessel (phase) analog H(j 2 pi f) at F = 1 kHz: order btype f re im")
for n in [2, 3, 4, 8]:
    for btype in ["low", "high"]:
        b, a = signal.bessel(n, 2 * math.pi * 1000, btype, analog=True,
                             norm="phase")
        for f in [300, 1000, 2500]:
            h = signal.freqs(b, a, [2 * math.pi * f])[1][0]
            print(f"{{{n}, {btype == 'high'}, {f}, {h.real!r}, {h.imag!r}}},")

print("# Bessel (phase) -3 dB points over F")
for n in [2, 4, 8]:
    b, a = signal.bessel(n, 1, analog=True, norm="phase")
    x = optimize.brentq(lambda x: abs(signal.freqs(b, a, [x])[1][0]) ** 2
                        - 0.5, 0.1, 1)
    print(n, repr(x))

print("# Butterworth order 5 low-pass 2 kHz at 48 kHz, SciPy's digital")
sos = signal.butter(5, 2000, fs=48000, output="sos")
for f in [500, 2000, 6000]:
    h = signal.sosfreqz(sos, [f], fs=48000)[1][0]
    print(f"{{{f}, {h.real!r}, {h.imag!r}}},")

print("# Bessel order 4 high-pass 500 Hz at 48 kHz, each section the")
print("# cookbook's high-pass at its own frequency")
z, p, k = signal.bessel(4, 1, analog=True, norm="phase", output="zpk")
sections = [cookbook("highpass2", 48000, 500 / abs(r), abs(r) / (-2 * r.real))
            for r in p if r.imag > 0]
for f in [200, 500, 3000]:
    wz = 2 * math.pi * f / 48000
    h = 1
    for c in sections:
        h *= signal.freqz([c[0], c[1], c[2]], [1, c[3], c[4]], [wz])[1][0]
    print(f"{{{f}, {h.real!r}, {h.imag!r}}},")

print("# The largest gain of a low shelf at 1100 Hz, +6 dB, Q 0.7 and a raw")
print("# biquad, the cookbook's peak at 1234.5 Hz, +6 dB, Q 1000, at 48 kHz:")
print("# the biquad, and the chain's gain at 1234.5 Hz (dB)")
show("peak 1234.5", cookbook("peak", 48000, 1234.5, 1000, 6))
shelf = cookbook("lowshelf", 48000, 1100, 0.7, 6)
h = signal.freqz(shelf[:3], [1, shelf[3], shelf[4]], [1234.5], fs=48000)[1][0]
print(repr(20 * math.log10(abs(h)) + 6))
