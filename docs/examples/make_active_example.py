#!/usr/bin/env python3
"""Makes the made-up drivers of the guide's active two-way (docs/active.md).

Each is a minimum-phase response and an impedance, on 48 rows an octave
from 10 Hz to 24 kHz:
  woofer:  a closed box's second-order high-pass (55 Hz, Q 0.8), its cone's
           roll-off 1 / (p^2 + p/0.7 + 1) at 3.5 kHz and its break-up, a
           peak of +6 dB at 5 kHz, Q 4 (the cookbook's); 87 dB at 2.83 V;
           Z = 5.8 + jw 0.6 mH + (ws 5.8/0.45) / (ws/3 + jw + ws^2/(jw)),
           ws = 2 pi 55 (the box's resonance)
  tweeter: a second-order high-pass (800 Hz, Q 0.9) and a first-order
           roll-off at 30 kHz; 91 dB at 2.83 V;
           Z = 4.8 + jw 0.05 mH + (ws 4.8/1.2) / (ws/2 + jw + ws^2/(jw)),
           ws = 2 pi 800
"""
import numpy as np

f = 10 * 2 ** (np.arange(int(48 * np.log2(2400)) + 1) / 48)
s = 1j * f


def hp2(f0, q):
    p = s / f0
    return p * p / (p * p + p / q + 1)


def lp2(f0, q):
    p = s / f0
    return 1 / (p * p + p / q + 1)


def peak(f0, gain_db, q):
    a = 10 ** (gain_db / 40)
    p = s / f0
    return (p * p + p * a / q + 1) / (p * p + p / (a * q) + 1)


def motion(re, qes, qms, fs):
    ws, jw = 2 * np.pi * fs, 2j * np.pi * f
    return (ws * re / qes) / (ws / qms + jw + ws**2 / jw)


def write(name, header, values, unit):
    with open(name, "w") as out:
        out.write("".join("* " + line + "\n" for line in header))
        for fi, v in zip(f, values):
            value = 20 * np.log10(abs(v)) if unit == "db" else abs(v)
            out.write(f"{fi:.2f} {value:.4f} {np.degrees(np.angle(v)):.3f}\n")


jw = 2j * np.pi * f
woofer = 10 ** (87 / 20) * hp2(55, 0.8) * lp2(3500, 0.7) * peak(5000, 6, 4)
tweeter = 10 ** (91 / 20) * hp2(800, 0.9) / (1 + s / 30000)
write("active-woofer.frd",
      ["A made-up 6.5-inch woofer in a closed box, 87 dB at 2.83 V",
       "Hz dB degrees"], woofer, "db")
write("active-woofer.zma", ["The same woofer's impedance", "Hz ohm degrees"],
      5.8 + jw * 0.6e-3 + motion(5.8, 0.45, 3, 55), "ohm")
write("active-tweeter.frd",
      ["A made-up 1-inch dome tweeter, 91 dB at 2.83 V", "Hz dB degrees"],
      tweeter, "db")
write("active-tweeter.zma", ["The same tweeter's impedance", "Hz ohm degrees"],
      4.8 + jw * 0.05e-3 + motion(4.8, 1.2, 2, 800), "ohm")
