# The closed forms that tests/acoustics/directivity_test.cpp expects,
# computed with numpy and SciPy (c = 343 m/s):
# - a piston of radius a = 0.1 m in an infinite panel, heard in direction
#   (h, v): 20 log10 |2 J1(ka sin t) / (ka sin t)|, cos t = cos h cos v;
# - the path of a driver at S = (0.15, 0.1) m from the axis point
#   A = (0.1, 0.2) m at D = 2 m, (D / rs) e^(-jk (rs - D)) at 1234 Hz, with
#   L = A + D (sin h cos v, sin v, cos h cos v), rs = |L - S|, and the
#   driver's own angles atan2(Lx - x, Lz), atan2(Ly - y, Lz);
# - behind a circular baffle of radius R = 0.15 m on its axis at r = 2 m, a
#   piston of radius 0.05 m at its centre: the edges alone,
#   H = 1/2 D(ka) e^(-jk (R + sqrt(R^2 + r^2) - r));
# - two pistons d = 0.15 m apart: the null at asin(lambda / (2 d)).
import numpy as np
from scipy.special import j1

c = 343.0


def D(u):
    return 1.0 if u == 0 else 2 * j1(u) / u


for f, h, v in [(1000, 30, 0), (3000, 0, -45), (5000, 60, 20), (2000, -75, 0)]:
    k = 2 * np.pi * f / c
    cos_t = np.cos(np.radians(h)) * np.cos(np.radians(v))
    print("piston", f, h, v, repr(20 * np.log10(abs(D(k * 0.1 * np.sqrt(1 - cos_t**2))))))

A, S = np.array([0.1, 0.2, 0]), np.array([0.15, 0.1, 0])
for h, v in [(30, 0), (-20, 35), (150, 10)]:
    hr, vr = np.radians(h), np.radians(v)
    L = A + 2 * np.array([np.sin(hr) * np.cos(vr), np.sin(vr), np.cos(hr) * np.cos(vr)])
    rs = np.linalg.norm(L - S)
    g = 2 / rs * np.exp(-1j * 2 * np.pi * 1234 / c * (rs - 2))
    print("path", h, v, repr(g.real), repr(g.imag),
          repr(np.degrees(np.arctan2(L[0] - S[0], L[2]))),
          repr(np.degrees(np.arctan2(L[1] - S[1], L[2]))))

R, r = 0.15, 2
for f in [100, 300, 1000, 2000, 3000]:
    k = 2 * np.pi * f / c
    H = 0.5 * D(k * 0.05) * np.exp(-1j * k * (R + np.sqrt(R * R + r * r) - r))
    print("behind", f, repr(20 * np.log10(abs(H))), repr(np.degrees(np.angle(H))))

for f in [2000, 3000]:
    print("null", f, repr(np.degrees(np.arcsin(c / f / (2 * 0.15)))))
