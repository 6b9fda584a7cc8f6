#!/usr/bin/env python3
# The expected values of voice_coil_test.cpp and driver_test.cpp's models,
# computed here with numpy from the papers' equations, outside the program.
import numpy as np

def semi(re, leb, le, ke, rss, f):
    s = 2j * np.pi * f
    # sqrt(jw) = sqrt(w) (1 + j) / sqrt(2)
    rs = np.sqrt(2 * np.pi * f) * (1 + 1j) / np.sqrt(2)
    return re + s * leb * 1e-3 + 1 / (1 / (s * le * 1e-3) + 1 / rss + 1 / (ke * rs))

def l2r2(re, le, l2, r2, f):
    s = 2j * np.pi * f
    zl2 = s * l2 * 1e-3
    return re + s * le * 1e-3 + zl2 * r2 / (zl2 + r2)

def simple(re, le, f):
    return re + 2j * np.pi * f * le * 1e-3

def creep(cms, lam, f, fs):
    return cms * (1 - lam * np.log10(1j * f / fs))

print("blocked impedance")
for f in (100, 1000, 10000):
    for name, z in (("simple", simple(6.2, 0.9, f)),
                    ("semi", semi(5.6, 0.25, 1.8, 0.045, 18, f)),
                    ("l2r2", l2r2(5.6, 0.35, 0.9, 4.5, f))):
        print(name, f, repr(z.real), repr(z.imag))

print("creep")
for f in (3, 30, 300):
    c = creep(0.9, 0.08, f, 30)
    print(f, repr(c.real), repr(c.imag))

print("free air, semi with creep")
# A woofer by its mechanical values; fs from Mms and Cms.
re, bl, mms, cms, rms = 5.8, 9.8, 35.8e-3, 0.9e-3, 2.0
fs = 1 / (2 * np.pi * np.sqrt(mms * cms))
print("fs", repr(fs))
for f in (10, 28, 200, 3000, 15000):
    s = 2j * np.pi * f
    zm = rms + s * mms + 1 / (s * creep(cms, 0.06, f, fs))
    z = semi(re, 0.2, 1.1, 0.04, 15, f) + bl ** 2 / zm
    print(f, repr(z.real), repr(z.imag))
