#!/usr/bin/env python3
# The two-way of the lobe test, outside the program: LR2 on resistive
# loads, pistons in an infinite baffle, listener 2 m from the tweeter.
import numpy as np
from scipy.special import j1
from scipy.optimize import brentq
c = 343.2; D = 2.0
A = np.array([0.1, 0.25])
drivers = [  # centre, radius
    (np.array([0.1, 0.1]), 0.065),   # woofer
    (np.array([0.1, 0.25]), 0.0125)]  # tweeter
L1, C1, R1 = 1.273e-3, 4.97e-6, 8.0
C2, L2, R2 = 6.63e-6, 0.955e-3, 6.0
def outputs(f, sign):
    s = 2j * np.pi * f
    hw = 1 / (1 + s * L1 / R1 + s * s * L1 * C1)
    ht = s * s * L2 * C2 / (1 + s * L2 / R2 + s * s * L2 * C2)
    return [hw, sign * ht]
def G(f, centre, a, v):
    k = 2 * np.pi * f / c
    L = np.array([A[0], A[1] + D * np.sin(np.radians(v)), D * np.cos(np.radians(v))])
    S = np.array([centre[0], centre[1], 0.0])
    rs = np.linalg.norm(L - S)
    st = np.sqrt(max(0.0, 1 - (L[2] / rs) ** 2))
    x = k * a * st
    d = 1.0 if x < 1e-12 else 2 * j1(x) / x
    return D / rs * np.exp(-1j * k * (rs - D)) * d
for sign in (-1, 1):
    diff = lambda f: abs(outputs(f, sign)[0] * G(f, *drivers[0], 0)) - abs(outputs(f, sign)[1] * G(f, *drivers[1], 0))
    fc = brentq(diff, 500, 8000)
    o = outputs(fc, sign)
    lv = [abs(o[0] * G(fc, *drivers[0], v) + o[1] * G(fc, *drivers[1], v)) for v in range(-90, 91)]
    print(sign, fc, list(range(-90, 91))[int(np.argmax(lv))])
# Printed (polarity, crossing in Hz, lobe in degrees):
#   -1 1993.6737760836215 -3
#   1 1993.6737760836215 -34
