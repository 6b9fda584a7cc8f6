#!/usr/bin/env python3
"""The circuit fit of rodelak's circuit command, written again in Python with
SciPy's MINPACK (scipy.optimize.leastsq: lmdif, forward differences), as a
reference for its speed and its result.

    python3 bench/fit_reference.py CIRCUIT --fit L1,C1,... \\
        --target woofer=lp:lr4:2500 [--target ...] [--repeat N]

The circuit is solved here by modified nodal analysis with numpy, for the
subset of netlists the benchmark writes: one V source, R, L and C parts
with SPICE suffixes, drivers `Xname a b driver` with r=, zma=, frd=,
datasheet= (fs, qes, qms, re, l3 in mH), vref= and z= (mm), and `.ac dec`.
The residuals, the level, the variables' mapping and the restarts are those
acoustics/crossover_fit.h describes; the bounds are a tenth to ten times the
file's values, the fit range the whole grid. It prints the level, the error
at the start and fitted (dB), the evaluations and the fit's time.
"""
import argparse
import json
import math
import os
import re
import sys
import time

import numpy as np
from scipy.optimize import leastsq

SPEED_OF_SOUND = 343.2
STOP_BAND_DB = 30.0
FLOOR_DB = -400.0
OFFSET = 2 * math.pi
SUFFIXES = [("meg", 1e6), ("f", 1e-15), ("p", 1e-12), ("n", 1e-9),
            ("u", 1e-6), ("m", 1e-3), ("k", 1e3), ("g", 1e9), ("t", 1e12)]


def spice_number(text):
    m = re.match(r"[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?", text, re.I)
    if not m:
        raise ValueError("not a number: " + text)
    value = float(m.group(0))
    rest = text[m.end():].lower()
    for suffix, scale in SUFFIXES:
        if rest.startswith(suffix):
            return value * scale
    return value


def read_measurement(path):
    """(f, magnitude, unwrapped phase in degrees) of an FRD or ZMA file."""
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.replace(",", " ").split()
            try:
                rows.append([float(x) for x in fields[:3]])
            except ValueError:
                continue
    a = np.array([r for r in rows if len(r) == 3])
    return a[:, 0], a[:, 1], np.unwrap(a[:, 2], period=360.0)


def curve_at(path, f, decibels):
    fm, mag, phase = read_measurement(path)
    lf = np.log10(fm)
    m = np.interp(np.log10(f), lf, mag)
    p = np.interp(np.log10(f), lf, phase)
    if decibels:
        m = 10 ** (m / 20)
    return m * np.exp(1j * np.radians(p))


def datasheet_impedance(path, f):
    with open(path) as fh:
        d = json.load(fh)
    re_ohm, fs, qes, qms = d["re"], d["fs"], d["qes"], d["qms"]
    le = d.get("l3", 0.0) * 1e-3
    res = re_ohm * qms / qes
    return (re_ohm + 2j * math.pi * f * le +
            res / (1 + 1j * qms * (f / fs - fs / f)))


class Circuit:
    def __init__(self, path):
        folder = os.path.dirname(os.path.abspath(path))
        with open(path) as fh:
            lines = fh.read().splitlines()[1:]
        self.nodes = {"0": 0}
        self.parts = []  # (name, kind, a, b, value)
        self.driver_lines = []
        self.sweep = None

        def node(name):
            return self.nodes.setdefault(name.lower(), len(self.nodes))

        for line in lines:
            w = line.split()
            if not w or w[0].startswith("*"):
                continue
            head = w[0][0].upper()
            if w[0].lower() == ".ac":
                self.sweep = (w[1].lower(), int(w[2]), spice_number(w[3]),
                              spice_number(w[4]))
            elif head == "V":
                self.source = (node(w[1]), node(w[2]),
                               spice_number(w[-1]))
            elif head in "RLC":
                self.parts.append((w[0], head, node(w[1]), node(w[2]),
                                   spice_number(w[3])))
            elif head == "X":
                opts = dict(x.split("=", 1) for x in w[4:])
                self.driver_lines.append((w[0][1:].lower(), node(w[1]),
                                          node(w[2]), opts))
        kind, n, f1, f2 = self.sweep
        assert kind == "dec"
        ratio = f2 / f1
        steps = math.floor(n * math.log10(ratio))
        f = [f1 * ratio ** (k / steps) for k in range(steps)] + [f2]
        step = ratio ** (1 / steps)
        while f2 * step ** (len(f) - steps) <= f2 * (1 + step * 1e-3):
            f.append(f2 * step ** (len(f) - steps))
        self.f = np.array(f)
        self.drivers = []
        for name, a, b, opts in self.driver_lines:
            if "r" in opts:
                z = np.full(len(self.f), spice_number(opts["r"]), complex)
            elif "zma" in opts:
                z = curve_at(os.path.join(folder, opts["zma"]), self.f, False)
            else:
                z = datasheet_impedance(os.path.join(folder,
                                                     opts["datasheet"]),
                                        self.f)
            h = (curve_at(os.path.join(folder, opts["frd"]), self.f, True)
                 if "frd" in opts else np.ones(len(self.f)))
            zm = spice_number(opts.get("z", "0")) * 1e-3
            h = h * np.exp(-2j * math.pi * self.f * zm / SPEED_OF_SOUND)
            self.drivers.append((name, a, b, z, h,
                                 spice_number(opts.get("vref", "2.83"))))
        self.values = np.array([p[4] for p in self.parts])

    def solve(self, values):
        """Each driver's output and the load, per frequency."""
        n = len(self.nodes) - 1
        s = 2j * math.pi * self.f
        a = np.zeros((len(self.f), n + 1, n + 1), complex)

        def stamp(i, j, y):
            if i:
                a[:, i - 1, i - 1] += y
            if j:
                a[:, j - 1, j - 1] += y
            if i and j:
                a[:, i - 1, j - 1] -= y
                a[:, j - 1, i - 1] -= y

        for (name, kind, i, j, _), v in zip(self.parts, values):
            stamp(i, j, 1 / v if kind == "R" else
                  1 / (s * v) if kind == "L" else s * v)
        for _, i, j, z, _, _ in self.drivers:
            stamp(i, j, 1 / z)
        plus, minus, volts = self.source
        if plus:
            a[:, plus - 1, n] = a[:, n, plus - 1] = 1
        if minus:
            a[:, minus - 1, n] = a[:, n, minus - 1] = -1
        rhs = np.zeros((len(self.f), n + 1, 1), complex)
        rhs[:, n, 0] = volts
        x = np.linalg.solve(a, rhs)[:, :, 0]
        v = np.concatenate([np.zeros((len(self.f), 1)), x[:, :n]], axis=1)
        out = [(v[:, i] - v[:, j]) / vref * h
               for _, i, j, _, h, vref in self.drivers]
        return out, volts / -x[:, n]


def butterworth(order, s):
    d = s + 1 if order % 2 else np.ones_like(s)
    for k in range(1, order // 2 + 1):
        d = d * (s * s + 2 * math.sin((2 * k - 1) * math.pi /
                                      (2 * order)) * s + 1)
    return 1 / d


def target_response(text, f):
    fields = text.split(":")
    kind, typ = fields[0], fields[1]
    order = int(typ[2]) if typ.startswith("bw") else int(typ[2]) // 2
    lr = typ.startswith("lr")

    def low(s):
        h = butterworth(order, s)
        return h * h if lr else h

    f1 = float(fields[2])
    if kind == "lp":
        return low(1j * f / f1)
    if kind == "hp":
        return low(f1 / (1j * f))
    return low(f1 / (1j * f)) * low(1j * f / float(fields[3]))


def level(h):
    with np.errstate(divide="ignore"):
        return 20 * np.log10(np.abs(h))


class Fit:
    def __init__(self, circuit, fitted, targets):
        self.c = circuit
        names = [p[0] for p in circuit.parts]
        self.index = [names.index(n) for n in fitted]
        names = [d[0] for d in circuit.drivers]
        self.targets = [(names.index(d), level(target_response(t, circuit.f)))
                        for d, t in targets]
        # The default level: the lowest of the targeted drivers' medians
        # wired straight to the source, where their targets pass.
        self.level = min(
            float(np.median(level(abs(circuit.source[2]) /
                                  circuit.drivers[d][5] *
                                  circuit.drivers[d][4])[t > -3]))
            for d, t in self.targets)
        start = circuit.values[self.index]
        self.lo, self.hi = np.log(start / 10), np.log(start * 10)
        self.evaluations = 0

    def residuals(self, part_values):
        self.evaluations += 1
        values = self.c.values.copy()
        values[self.index] = part_values
        out, _ = self.c.solve(values)
        floor = self.level - STOP_BAND_DB
        r = np.empty((len(self.c.f), len(self.targets)))
        for k, (d, t) in enumerate(self.targets):
            a = np.maximum(FLOOR_DB, level(out[d]))
            target = self.level + t
            r[:, k] = np.where(target >= floor, a - target,
                               np.maximum(0.0, a - floor))
        return r.ravel()

    def values(self, x):
        u = (1 + np.sin(x - OFFSET)) / 2
        return np.clip(np.exp(self.lo + (self.hi - self.lo) * u),
                       np.exp(self.lo), np.exp(self.hi))

    def variables(self, v):
        u = (np.log(v) - self.lo) / (self.hi - self.lo)
        return OFFSET + np.arcsin(np.clip(2 * u - 1, -1, 1))

    def error(self, v):
        r = self.residuals(v)
        return math.sqrt(float(np.mean(r * r)))

    def run(self, restarts=3):
        start = self.c.values[self.index]
        best, best_error = start, self.error(start)
        n = len(start)
        count = max(len(self.c.f) * len(self.targets), n)

        def f(x):
            r = np.zeros(count)
            res = self.residuals(self.values(x))
            r[:len(res)] = res
            return r

        for nudge in [0, 0, 0.4, -0.4][:restarts + 1]:
            x = self.variables(best)
            x = x + nudge * np.where(np.arange(n) % 2, -1, 1)
            x, _ = leastsq(f, x, maxfev=100 * (n + 1))
            v = self.values(x)
            e = self.error(v)
            if e < best_error:
                best, best_error = v, e
        return best, best_error


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("circuit")
    p.add_argument("--fit", required=True)
    p.add_argument("--target", action="append", required=True)
    p.add_argument("--repeat", type=int, default=1,
                   help="fit this many times and give the median time")
    a = p.parse_args()
    circuit = Circuit(a.circuit)
    targets = [t.split("=", 1) for t in a.target]
    times = []
    for _ in range(a.repeat):
        fit = Fit(circuit, a.fit.split(","), targets)
        t0 = time.perf_counter()
        start_error = fit.error(circuit.values[fit.index])
        values, error = fit.run()
        times.append(time.perf_counter() - t0)
    print("level %.2f dB; error %.2f dB at the start, %.4f dB fitted; "
          "%d evaluations; %.3f s (median of %d)" %
          (fit.level, start_error, error, fit.evaluations,
           sorted(times)[len(times) // 2], len(times)))
    for name, v in zip(a.fit.split(","), values):
        print("  %s %.6g" % (name, v))
    return 0


if __name__ == "__main__":
    sys.exit(main())
