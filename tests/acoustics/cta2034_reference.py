# The CTA-2034 curves that tests/acoustics/cta2034_test.cpp expects, from
# made-up responses with known levels: at frequency i (0, 1, 2) a response
# at angle t on plane P (t = 0, 10, ..., 350; the vertical plane without 0
# and 180) has the level
#   L = 2 (i + 1) cos t + 0.7 sin t + 0.3 i - (1.5 if P is vertical) dB,
# except at i = 2 where horizontal 180 and vertical 330 carry no sound.
# The averages are taken here as ANSI/CTA-2034-A section 5 lists them, the
# sound power with the standard's appendix table of weights (nine digits).
import numpy as np

W = [0.000604486, 0.004730188, 0.008955027, 0.012387354, 0.014989611,
     0.016868154, 0.018165962, 0.019006744, 0.019477787, 0.019629373]


def weight(t):
    t = t % 360
    if t > 180:
        t = 360 - t
    if t > 90:
        t = 180 - t
    return W[t // 10]


def power(plane, t, i):
    if i == 2 and (plane, t) in (("h", 180), ("v", 330)):
        return 0.0
    r = np.radians(t)
    level = 2 * (i + 1) * np.cos(r) + 0.7 * np.sin(r) + 0.3 * i
    if plane == "v":
        level -= 1.5
    return 10 ** (level / 10)


def p(plane, t, i):
    t %= 360
    if plane == "v" and t in (0, 180):
        plane = "h"
    return power(plane, t, i)


def mean(plane, angles, i):
    return np.mean([p(plane, t, i) for t in angles])


def db(x):
    return 10 * np.log10(x)


for i in range(3):
    lw = np.mean([p("h", t, i) for t in (0, 10, 20, 30, -10, -20, -30)]
                 + [p("v", 10, i), p("v", -10, i)])
    fb = mean("v", (-20, -30, -40), i)
    cb = mean("v", (40, 50, 60), i)
    fw = mean("h", (0, 10, 20, 30, -10, -20, -30), i)
    sw = mean("h", (40, 50, 60, 70, 80, -40, -50, -60, -70, -80), i)
    rw = mean("h", (180, 90, -90), i)
    er = (fb + cb + fw + sw + rw) / 5
    dirs = [("h", t) for t in range(0, 360, 10)] + \
        [("v", t) for t in range(10, 360, 10) if t != 180]
    ws = np.array([weight(t) for _, t in dirs])
    ps = np.array([power(pl, t, i) for pl, t in dirs])
    sp = np.sum(ws * ps) / np.sum(ws)
    pir = 0.12 * lw + 0.44 * er + 0.44 * sp
    values = [db(p("h", 0, i)), db(lw), db(er), db(sp), db(pir),
              db(lw) - db(er), db(lw) - db(sp), db(fb), db(cb), db(fw),
              db(sw), db(rw)]
    print("{" + ", ".join("%.9f" % v for v in values) + "},")
