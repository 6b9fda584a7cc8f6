#!/usr/bin/env python3
# Expected values for tests/cli/circuit_amplifiers_test.cpp, computed apart
# from the program: the Audio EQ Cookbook's biquads written out here, their
# responses by scipy.signal.freqz, the drivers' FRDs from the same formulas
# the test writes them with, and the passive parts by complex arithmetic.
# Run: python3 tests/cli/circuit_amplifiers_reference.py
import numpy as np
from scipy import signal

FS = 48000.0


def lowpass2(f0, q):
    w0 = 2 * np.pi * f0 / FS
    c, al = np.cos(w0), np.sin(w0) / (2 * q)
    return [(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + al, -2 * c, 1 - al]


def highpass2(f0, q):
    w0 = 2 * np.pi * f0 / FS
    c, al = np.cos(w0), np.sin(w0) / (2 * q)
    return [(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + al, -2 * c, 1 - al]


def peak(f0, gain_db, q):
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / FS
    c, al = np.cos(w0), np.sin(w0) / (2 * q)
    return [1 + al * a, -2 * c, 1 - al * a], [1 + al / a, -2 * c, 1 - al / a]


def response(sections, f):
    h = np.ones(len(f), complex)
    for b, a in sections:
        h *= signal.freqz(b, a, worN=f, fs=FS)[1]
    return h


def analog_hp2(f, f0, q):
    s = 1j * f / f0
    return s * s / (s * s + s / q + 1)


f = 100 * 2 ** (np.arange(22) / 3)  # .ac oct 3 100 12800
q = 1 / np.sqrt(2)
woofer_chain = [lowpass2(2000, q)] * 2 + [peak(60, 6, 2)]
tweeter_chain = [highpass2(2000, q)] * 2
gw = response(woofer_chain, f) * 10 ** (-2 / 20)  # gain -2
# delay 0.1 ms: 4.8 samples, rounded to 5; invert.
gt = -response(tweeter_chain, f) * np.exp(-2j * np.pi * f / FS * 5)
hw = analog_hp2(f, 50, 0.707)
ht = analog_hp2(f, 1200, 0.6) * 10 ** (3 / 20)

print("active two-way, the sum (dB, deg) at rows 0 5 10 13 16 21:")
s = gw * hw + gt * ht
for k in (0, 5, 10, 13, 16, 21):
    print(k, repr(20 * np.log10(abs(s[k]))), repr(np.degrees(np.angle(s[k]))))

# The tweeter behind a passive high-pass on its amplifier: C1 10u in series,
# L1 0.25m across the tweeter, r = 6.
w = 2 * np.pi * f
zc, zl, r = 1 / (1j * w * 10e-6), 1j * w * 0.25e-3, 6.0
zp = 1 / (1 / zl + 1 / r)
ladder = zp / (zc + zp)
print("tweeter behind C1, L1 (dB, deg) at rows 0 5 10 13 16 21:")
o = gt * ladder * ht
for k in (0, 5, 10, 13, 16, 21):
    print(k, repr(20 * np.log10(abs(o[k]))), repr(np.degrees(np.angle(o[k]))))
print("its amplifier's load |Vt gt / I| (ohm): ", repr(abs(zc + zp)))

# Two amplifiers joined: Va (2 V, lowpass2 1k 0.7) through Ra 4 ohm and Vb
# (1 V, gain 6 dB) through Rb 2 ohm to a driver of r = 8 at node d.
ga = response([lowpass2(1000, 0.7)], f) * 2
gb = np.full(len(f), 10 ** (6 / 20)) * 1
vd = (ga / 4 + gb / 2) / (1 / 4 + 1 / 2 + 1 / 8)
za, zb = ga / ((ga - vd) / 4), gb / ((gb - vd) / 2)
print("joined: loads a (ohm, deg), b (ohm, deg) at rows 0 10 21:")
for k in (0, 10, 21):
    print(k, repr(abs(za[k])), repr(np.degrees(np.angle(za[k]))),
          repr(abs(zb[k])), repr(np.degrees(np.angle(zb[k]))))

# The woofer's headroom: its chain's largest gain, on a fine grid (the peak's
# 6 dB at 60 Hz, less the gain's 2 and the low-pass's little there).
fine = np.geomspace(10, FS / 2, 200001)
hw_fine = response(woofer_chain, fine) * 10 ** (-2 / 20)
k = np.argmax(abs(hw_fine))
print("woofer headroom (dB, Hz):", repr(20 * np.log10(abs(hw_fine[k]))),
      repr(fine[k]))
print("first low-pass biquad (b0 b1 b2 a1 a2):",
      [repr(x / woofer_chain[0][1][0]) for x in woofer_chain[0][0]],
      [repr(x / woofer_chain[0][1][0]) for x in woofer_chain[0][1][1:]])
