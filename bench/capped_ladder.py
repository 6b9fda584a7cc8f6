#!/usr/bin/env python3
"""Writes a netlist at the circuit's caps: 100 nodes besides ground in a
chain, 200 parts (a series part from node to node, a shunt part from each
node to ground, the kinds turning round, and one resistor across the
first link) and a driver of 8 ohm at the end, swept linearly.

    python3 bench/capped_ladder.py [POINTS] > ladder.cir
"""
import sys

points = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
series = [("R", "2.2"), ("L", "0.47m"), ("C", "15u")]
shunt = [("R", "22"), ("L", "4.7m"), ("C", "2.2u")]
lines = ["a ladder at the caps", "V1 n1 0 AC 2.83"]
for k in range(1, 101):
    if k < 100:
        kind, value = series[k % 3]
        lines.append(f"{kind}s{k} n{k} n{k + 1} {value}")
    kind, value = shunt[(k + 2) % 3]
    lines.append(f"{kind}p{k} n{k} 0 {value}")
lines.append("Rx n1 n2 100")
lines.append("Xend n100 0 driver r=8")
lines.append(f".ac lin {points} 20 20k")
lines.append(".end")
print("\n".join(lines))
