# The Audio EQ Cookbook's biquads (R. Bristow-Johnson), computed apart from
# the program for biquad_csv_export_test.cpp: python3 tests/formats/dsp_cookbook.py
from math import cos, pi, sin, sqrt, tan

def norm(b, a):
    return [x / a[0] for x in b] + [a[1] / a[0], a[2] / a[0]]

def cookbook(kind, f, fs, q, gain=0.0):
    w = 2 * pi * f / fs
    al = sin(w) / (2 * q)
    c = cos(w)
    A = 10 ** (gain / 40)
    if kind == "peak":
        return norm([1 + al * A, -2 * c, 1 - al * A], [1 + al / A, -2 * c, 1 - al / A])
    if kind == "lowpass2":
        return norm([(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + al, -2 * c, 1 - al])
    if kind == "notch":
        return norm([1, -2 * c, 1], [1 + al, -2 * c, 1 - al])
    if kind == "highshelf":
        s = 2 * sqrt(A) * al
        return norm([A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
                     A * ((A + 1) + (A - 1) * c - s)],
                    [(A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c),
                     (A + 1) - (A - 1) * c - s])

def lowpass1(f, fs):  # 1/(1 + s/w) by the bilinear transform pre-warped at f
    k = tan(pi * f / fs)
    return [k / (1 + k), k / (1 + k), 0, (k - 1) / (k + 1), 0]

for name, coef in [
    ("peak 1000 Hz +6 dB Q 1.41 at 48 kHz", cookbook("peak", 1000, 48000, 1.41, 6)),
    ("lowpass2 2500 Hz Q 0.7 at 44.1 kHz", cookbook("lowpass2", 2500, 44100, 0.7)),
    ("notch 50 Hz Q 10 at 96 kHz", cookbook("notch", 50, 96000, 10)),
    ("highshelf 3000 Hz -4 dB Q 0.8 at 48 kHz", cookbook("highshelf", 3000, 48000, 0.8, -4)),
    ("butterworth 1 lowpass 300 Hz at 48 kHz", lowpass1(300, 48000)),
]:
    print(name, ", ".join(repr(x) for x in coef))
