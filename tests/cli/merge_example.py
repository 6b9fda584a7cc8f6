#!/usr/bin/env python3
# Makes docs/examples/merge-far.frd, merge-cone.frd and merge-port.frd, the
# measurements of the merge page: an 8-inch woofer in a vented box tuned to
# 30 Hz (a fourth-order Butterworth high-pass at 30 Hz, its voice coil's
# inductance a first-order low-pass at 2.5 kHz), the box's flow split
# between cone and port without leaks (port share fb^2 / f^2), near fields
# as flow over radius (cone 17 cm, port 7 cm across); the far field with a
# first-order baffle step (-6 dB below 380 Hz, a 30 cm wide front), 2 m of
# flight (5.83 ms) and two room reflections (4 and 6.5 ms, 6 and 10 dB
# down) faded out from 200 to 300 Hz as a gate does.
# Run from the repository's top: python3 tests/cli/merge_example.py
import numpy as np

fb = 30.0
def rows(f1, octaves, per_octave=24):
    return f1 * 2 ** (np.arange(octaves * per_octave + 1) / per_octave)

def box(f):
    s = 1j * f / fb
    b4 = s**4 / (s**4 + 2.6131259 * s**3 + 3.4142136 * s**2 + 2.6131259 * s + 1)
    return b4 / (1 + 1j * f / 2500)

def write(name, what, f, h):
    with open("docs/examples/" + name, "w") as o:
        o.write("* " + what + "\n* frequency_hz level_db phase_deg\n")
        for fi, hi in zip(f, h):
            o.write("%.6g %.3f %.2f\n" % (fi, 20 * np.log10(abs(hi)),
                                          np.angle(hi, deg=True)))

near = rows(10, 7)
share = fb**2 / near**2
write("merge-cone.frd", "near field of the cone, 1 cm from it", near,
      10**(120 / 20) * box(near) * (1 - share))
write("merge-port.frd", "near field of the port, at its mouth", near,
      10**(120 / 20) * box(near) * share * (17 / 7))
far = rows(20, 10)
step = (1 + 1j * far / 380) / (2 + 1j * far / 380)
flight = np.exp(-2j * np.pi * far * 2 / 343.2)
gate = np.where(far <= 200, 1.0, np.where(far >= 300, 0.0,
       np.cos(np.pi / 2 * np.log(far / 200) / np.log(1.5))**2))
room = 1 + gate * (0.5 * np.exp(-2j * np.pi * far * 0.004) +
                   0.316 * np.exp(-2j * np.pi * far * 0.0065))
write("merge-far.frd", "far field at 2 m, gated, with the room below 300 Hz",
      far, 10**(94 / 20) * box(far) * step * flight * room)
