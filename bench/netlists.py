#!/usr/bin/env python3
"""The circuits and files of bench/run.sh's side-by-side runs.

Each circuit is written twice: once for rodelak (FOLDER/NAME.cir) and once
for ngspice (FOLDER/NAME.sp, which writes its results to FOLDER/NAME.out),
so that both solve the same network: a driver given by its datasheet is
written for ngspice as the network its free-air impedance is,
Re + jwLe + Bl^2/Zm, that is Re and Le in series with Res = Bl^2/Rms,
Lces = Cms Bl^2 and Cmes = Mms/Bl^2 in parallel; a driver of `r=OHM` as
that resistor. Every driver's vref is 1, so that its level in rodelak's
table is its terminal voltage in dB, as ngspice's vdb gives it.

  netlists.py ladder FOLDER NAME NODES PARTS POINTS
      a ladder of NODES nodes besides ground and PARTS parts (series coils
      and resistors, shunt capacitors, the rest shunt resistors), an 8-ohm
      driver at its end, .ac lin POINTS 20 20000
  netlists.py three-way FOLDER NAME POINTS
      a three-way of 20 parts on three datasheet drivers, .ac lin POINTS
  netlists.py worst FOLDER NAME POINTS BYTES
      the ladder at the caps (100 nodes, 200 parts) with 16 drivers, each
      with a ZMA and an FRD of BYTES bytes of short lines (rodelak only)
  netlists.py compare CSV NAME.out NAME.map
      rodelak's --response table against ngspice's at ten rows spread
      over the sweep: prints the largest difference in dB and exits 1 when
      it is above 1e-5 dB or the frequencies differ
"""
import math
import os
import sys

# Datasheets by their mechanical set: re (ohm), l3 (mH), bl (T m), mms (g),
# cms (mm/N), rms (kg/s), sd (cm^2).
DRIVERS = {
    "bass": dict(re=5.8, l3=0.9, bl=9.8, mms=35.8, cms=0.903, rms=2.03, sd=220),
    "mid": dict(re=5.6, l3=0.4, bl=6.1, mms=8.2, cms=0.61, rms=1.2, sd=80),
    "treble": dict(re=4.8, l3=0.05, bl=3.4, mms=0.42, cms=0.15, rms=0.61, sd=8),
}


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def ngspice_control(name, probes):
    """The .control block that runs the sweep, writes each probe's level
    and the source's current to NAME.out and quits (without `quit`, batch
    mode ends with status 1, having no .print line)."""
    vectors = " ".join(f"vdb({node})" for _, node in probes)
    return (".control\nset wr_singlescale\nset wr_vecnames\n"
            "option numdgt=15\nrun\n"
            f"wrdata {name}.out {vectors} mag(i(v1))\nquit\n.endc\n.end\n")


def write_pair(folder, name, title, parts, drivers, sweep):
    """parts: SPICE lines both files share; drivers: (name, plus, minus,
    rodelak keys, ngspice lines)."""
    cir = [title, "V1 in 0 AC 2.83", *parts]
    sp = [title, "V1 in 0 AC 2.83", *parts]
    probes = []
    for dname, plus, minus, keys, network in drivers:
        cir.append(f"X{dname} {plus} {minus} driver {keys} vref=1")
        sp.extend(network)
        # ngspice gives a node's voltage to ground; the drivers here have
        # their minus terminal at ground.
        assert minus == "0"
        probes.append((dname.lower(), plus))
    cir.append(sweep)
    sp.append(sweep)
    write(os.path.join(folder, name + ".cir"), "\n".join(cir) + "\n")
    write(os.path.join(folder, name + ".sp"),
          "\n".join(sp) + "\n" + ngspice_control(name, probes))
    write(os.path.join(folder, name + ".map"),
          "".join(f"{d} {n}\n" for d, n in probes))


def ladder_parts(nodes, parts):
    """A low-pass ladder from `in` (node 1) to node NODES: series coils and
    resistors in turn, shunt capacitors at every later node, and the parts
    left over as shunt resistors spread along it."""
    node = ["in"] + [f"n{k}" for k in range(2, nodes + 1)]
    lines = []
    for k in range(nodes - 1):
        if k % 2 == 0:
            lines.append(f"L{k + 1} {node[k]} {node[k + 1]} 20u")
        else:
            lines.append(f"R{k + 1} {node[k]} {node[k + 1]} 0.05")
    for k in range(1, nodes):
        lines.append(f"C{k + 1} {node[k]} 0 0.8u")
    left = parts - len(lines)
    if left < 0:
        sys.exit(f"a ladder of {nodes} nodes has at least {len(lines)} parts")
    for j in range(left):
        k = 1 + (j + 1) * (nodes - 1) // (left + 1)
        lines.append(f"Rs{j + 1} {node[k]} 0 {200 + j}")
    return node, lines


def ladder(folder, name, nodes, parts, points):
    node, lines = ladder_parts(nodes, parts)
    end = node[-1]
    write_pair(folder, name, f"Ladder of {nodes} nodes and {parts} parts",
               lines, [("load", end, "0", "r=8", [f"Rload {end} 0 8"])],
               f".ac lin {points} 20 20000")


def datasheet_network(dname, plus, d):
    bl2 = d["bl"] ** 2
    res = bl2 / d["rms"]
    lces = d["cms"] * 1e-3 * bl2
    cmes = d["mms"] * 1e-3 / bl2
    a, b = f"{dname}_a", f"{dname}_b"
    return [f"Re_{dname} {plus} {a} {d['re']!r}",
            f"Le_{dname} {a} {b} {d['l3'] * 1e-3!r}",
            f"Res_{dname} {b} 0 {res!r}",
            f"Lces_{dname} {b} 0 {lces!r}",
            f"Cmes_{dname} {b} 0 {cmes!r}"]


def three_way(folder, name, points):
    parts = [
        "Rbs in bs 4.7", "Lbs in bs 3.3mH", "L1 bs w1 2.2mH", "R1 w1 w2 0.35",
        "C1 w2 0 33u", "Rz w2 wz 5.6", "Cz wz 0 27u",
        "C2 in m1 47u", "L2 m1 0 1.8mH", "L3 m1 m2 0.33mH", "C3 m2 0 8.2u",
        "Rm m2 m3 0.5", "Rn m3 n1 2.2", "Ln n1 n2 0.22mH", "Cn n2 0 4.7u",
        "C4 in t1 4.7u", "L4 t1 0 0.22mH", "Rs t1 t2 2.2", "Rp t2 0 10",
        "Ra t2 0 47",
    ]
    drivers = []
    for dname, plus in (("bass", "w2"), ("mid", "m3"), ("treble", "t2")):
        d = DRIVERS[dname]
        sheet = ", ".join(f'"{k}": {v!r}' for k, v in d.items())
        write(os.path.join(folder, f"{name}-{dname}.json"), "{" + sheet + "}\n")
        drivers.append((dname, plus, "0", f"datasheet={name}-{dname}.json",
                        datasheet_network(dname, plus, d)))
    write_pair(folder, name, "Three-way of 20 parts", parts, drivers,
               f".ac lin {points} 20 20000")


def measured_file(path, kind, size, count=None):
    """Short lines, rising in frequency from 10 Hz by 0.018 Hz, up to
    `size` bytes; with `count`, that many lines from 10 Hz to 20 kHz."""
    step, digits = 0.018, 3
    if count:
        step, digits, size = (20000 - 10) / (count - 1), 6, float("inf")
    out, total, i = [], 0, 0
    while not count or i < count:
        f = min(10 + step * i, 20000)
        if kind == "zma":
            line = f"{f:.{digits}f} {5 + i % 5} {i % 19 - 9}\n"
        else:
            line = f"{f:.{digits}f} {80 + i % 7} {i % 19 - 9}\n"
        if total + len(line) > size:
            break
        out.append(line)
        total += len(line)
        i += 1
    write(path, "".join(out))


def worst(folder, name, points, per_file):
    """The ladder at the caps with 16 drivers, each with a ZMA and an FRD
    of `per_file` lines from 10 Hz to 20 kHz."""
    node, lines = ladder_parts(100, 200)
    measured_file(os.path.join(folder, f"{name}-0.zma"), "zma", 0, per_file)
    measured_file(os.path.join(folder, f"{name}-0.frd"), "frd", 0, per_file)
    cir = ["Ladder at the caps with 16 measured drivers", "V1 in 0 AC 2.83",
           *lines]
    for k in range(16):
        # Sixteen files of each kind, all as large: copies of the first.
        for ext in ("zma", "frd"):
            if k:
                with open(os.path.join(folder, f"{name}-0.{ext}"), "rb") as a, \
                        open(os.path.join(folder, f"{name}-{k}.{ext}"),
                             "wb") as b:
                    b.write(a.read())
        at = node[1 + k * 6]
        cir.append(f"Xd{k} {at} 0 driver zma={name}-{k}.zma "
                   f"frd={name}-{k}.frd")
    cir.append(f".ac lin {points} 20 20000")
    write(os.path.join(folder, name + ".cir"), "\n".join(cir) + "\n")


def compare(csv, out, mapping):
    with open(csv) as f:
        header = f.readline().strip().split(",")
        rows = [line.strip().split(",") for line in f if line.strip()]
    with open(out) as f:
        names = f.readline().split()
        spice = [list(map(float, line.split())) for line in f if line.strip()]
    probes = [line.split() for line in open(mapping) if line.strip()]
    if len(rows) != len(spice):
        sys.exit(f"{len(rows)} rows in {csv}, {len(spice)} in {out}")
    worst_db = 0.0
    for r in sorted({round(k * (len(rows) - 1) / 9) for k in range(10)}):
        f_r, f_s = float(rows[r][0]), spice[r][0]
        if abs(f_r - f_s) > 1e-9 * f_s:
            sys.exit(f"row {r}: {f_r} Hz here, {f_s} Hz in ngspice")
        for dname, node in probes:
            a = float(rows[r][header.index(dname + "_db")])
            b = spice[r][names.index(f"vdb({node})")]
            worst_db = max(worst_db, abs(a - b))
        z_r = float(rows[r][header.index("impedance_ohm")])
        z_s = 2.83 / spice[r][names.index("mag(i(v1))")]
        worst_db = max(worst_db, abs(20 * math.log10(z_r / z_s)))
    print(f"{worst_db:.1e}")
    sys.exit(0 if worst_db <= 1e-5 else 1)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    what, args = argv[1], argv[2:]
    if what == "ladder":
        ladder(args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
    elif what == "three-way":
        three_way(args[0], args[1], int(args[2]))
    elif what == "worst":
        worst(args[0], args[1], int(args[2]), int(args[3]))
    elif what == "compare":
        compare(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
