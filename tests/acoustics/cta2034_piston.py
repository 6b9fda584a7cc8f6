# A piston of ka = 1 and 2 in an infinite baffle, |p|^2 = (2 J1(x) / x)^2
# with x = ka sin(t) in front of the baffle (t the angle off its axis) and
# zero behind it (at exactly 90 degrees, on the baffle's plane, the front's
# limit): on-axis minus the CTA-2034 sound power, with the standard's table
# of weights, and the directivity index of the closed form over the sphere,
# DI = 10 log10((ka)^2 / (1 - J1(2ka) / ka)).
import numpy as np
from scipy.special import j1

W = [0.000604486, 0.004730188, 0.008955027, 0.012387354, 0.014989611,
     0.016868154, 0.018165962, 0.019006744, 0.019477787, 0.019629373]


def weight(t):
    t = t % 360
    if t > 180:
        t = 360 - t
    if t > 90:
        t = 180 - t
    return W[t // 10]


def piston(ka, t):
    t = t % 360
    off = min(t, 360 - t)  # the angle off the axis
    if off > 90:
        return 0.0
    x = ka * np.sin(np.radians(off))
    return 1.0 if x == 0 else (2 * j1(x) / x) ** 2


angles = list(range(0, 360, 10)) + [t for t in range(10, 360, 10) if t != 180]
for ka in (1.0, 2.0):
    w = np.array([weight(t) for t in angles])
    p = np.array([piston(ka, t) for t in angles])
    sampled = -10 * np.log10(np.sum(w * p) / np.sum(w))
    exact = 10 * np.log10(ka ** 2 / (1 - j1(2 * ka) / ka))
    print("ka %.0f: sampled %.9f dB, closed form %.9f dB" % (ka, sampled, exact))
