# The window averages that tests/acoustics/smoothing_test.cpp expects: a
# resonance of +10 dB, Q 5 at 1 kHz,
#   H(s) = (s^2 + s w A/Q + w^2) / (s^2 + s w/(A Q) + w^2),  A = 10^(10/40),
# its exact |H|^2 and H averaged over ln f on [f 2^(-1/(2N)), f 2^(1/(2N))]
# cut at the data's ends (1000 2^(k/48) Hz, k = -240..240): first by
# adaptive quadrature of the closed form, then as the program defines it on
# the sampled rows (trapezoids in ln f between the rows inside the window
# and its ends, read from the rows' interpolation: dB and phase linear in
# ln f), computed here independently with numpy.
import numpy as np
from scipy.integrate import quad

A, Q, w0 = 10 ** (10 / 40), 5.0, 2 * np.pi * 1000


def H(f):
    s = 2j * np.pi * f
    return (s * s + s * w0 * A / Q + w0 * w0) / (s * s + s * w0 / (A * Q) + w0 * w0)


rows_f = 1000 * 2.0 ** (np.arange(-240, 241) / 48)
rows_h = H(rows_f)
rows_db = 20 * np.log10(abs(rows_h))
rows_deg = np.degrees(np.unwrap(np.angle(rows_h)))


def on_rows(lo, hi):
    inside = (rows_f > lo) & (rows_f < hi)
    f = np.concatenate([[lo], rows_f[inside], [hi]])
    x = np.log(f)
    db = np.interp(x, np.log(rows_f), rows_db)
    deg = np.interp(x, np.log(rows_f), rows_deg)
    p = np.trapz(10 ** (db / 10), x) / (x[-1] - x[0])
    h = np.trapz(10 ** (db / 20) * np.exp(1j * np.radians(deg)), x)
    return 10 * np.log10(p), np.degrees(np.angle(h))


f_min, f_max = 1000 * 2 ** (-240 / 48), 1000 * 2 ** (240 / 48)
for n, k in [(3, 0), (3, 6), (3, -24), (3, 240), (12, 0), (12, -7), (1, 0), (1, -238)]:
    f = 1000 * 2 ** (k / 48)
    lo, hi = max(f_min, f * 2 ** (-1 / (2 * n))), min(f_max, f * 2 ** (1 / (2 * n)))
    x0, x1 = np.log(lo), np.log(hi)
    opts = dict(limit=400, epsabs=1e-13, epsrel=1e-12, points=[np.log(1000)] if x0 < np.log(1000) < x1 else None)
    p = quad(lambda x: abs(H(np.exp(x))) ** 2, x0, x1, **opts)[0] / (x1 - x0)
    re = quad(lambda x: H(np.exp(x)).real, x0, x1, **opts)[0]
    im = quad(lambda x: H(np.exp(x)).imag, x0, x1, **opts)[0]
    db, deg = on_rows(lo, hi)
    print("{%d, %d, %.6f, %.5f, %.9f, %.7f}," % (n, k, 10 * np.log10(p), np.degrees(np.arctan2(im, re)), db, deg))
