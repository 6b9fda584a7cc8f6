#!/usr/bin/env python3
"""Makes the made-up ZMA files of the guide's fit example (docs/drivers.md).

A 6.5-inch woofer of known parameters, semi-inductance voice coil
(Thorborg, Unruh and Struck, AES 7089, 2007), no creep:
  Re 5.4 ohm, Fs 38 Hz, Qms 3.6, Qes 0.45, Leb 0.18 mH, Le 0.95 mH,
  Ke 0.028 sH, Rss 21 ohm, Mms 14.5 g, Sd 136 cm2;
  Z = Re + jw Leb + 1/(1/(jw Le) + 1/Rss + 1/(Ke sqrt(jw)))
      + (ws Re/Qes) / (ws/Qms + jw + ws^2/(jw)),
measured free (fs-woofer.zma) and with 10 g on the cone (fs-woofer-10g.zma:
Fs' = Fs k, Qes' = Qes/k, Qms' = Qms/k, k = sqrt(Mms/(Mms + 10 g))), each
on 400 rows from 10 Hz to 20 kHz, times 1 + e with e complex Gaussian of
rms |e| 1 % (numpy's default_rng(33), free curve first).
"""
import numpy as np

RE, FS, QMS, QES = 5.4, 38.0, 3.6, 0.45
LEB, LE, KE, RSS = 0.18e-3, 0.95e-3, 0.028, 21.0
MMS, M = 14.5, 10.0
f = np.geomspace(10, 20000, 400)
rng = np.random.default_rng(33)


def impedance(fs, qms, qes):
    w = 2 * np.pi * f
    jw = 1j * w
    sqrt_jw = np.sqrt(w) * (1 + 1j) / np.sqrt(2)
    ze = RE + jw * LEB + 1 / (1 / (jw * LE) + 1 / RSS + 1 / (KE * sqrt_jw))
    ws = 2 * np.pi * fs
    return ze + (ws * RE / qes) / (ws / qms + jw + ws**2 / jw)


def write(name, z, what):
    e = (rng.standard_normal(f.size) + 1j * rng.standard_normal(f.size))
    z = z * (1 + 0.01 / np.sqrt(2) * e)
    with open(name, "w") as out:
        out.write("* made-up 6.5-inch woofer, %s, 1 %% noise\n" % what)
        out.write("* Hz ohm degrees\n")
        for fi, zi in zip(f, z):
            out.write("%.2f %.4f %.3f\n" % (fi, abs(zi), np.degrees(np.angle(zi))))


k = np.sqrt(MMS / (MMS + M))
write("fs-woofer.zma", impedance(FS, QMS, QES), "free air")
write("fs-woofer-10g.zma", impedance(FS * k, QMS / k, QES / k),
      "10 g added to the cone")
