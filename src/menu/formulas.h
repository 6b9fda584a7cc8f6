// The menu's calculators as pure functions, in the menu's own arithmetic:
// inputs as single-precision floats, every formula evaluated with a 64-bit
// significand (precision.h) and each result rounded to a float, so that the
// values print as the menu prints them. Coils are in millihenry, capacitors
// in microfarad, volumes in litres, lengths in centimetres.
#ifndef RODELAK_MENU_FORMULAS_H
#define RODELAK_MENU_FORMULAS_H

// Choice 1: the first-order crossover.
struct FirstOrderParts {
  float l1;  // series coil of the bass/mid driver
  float c1;  // series capacitor of the tweeter
};

// Choice 2: the second-order crossover.
struct SecondOrderParts {
  float lw, cw;  // coil and capacitor of the bass/mid filter
  float lt, ct;  // coil and capacitor of the tweeter filter
};

// `f` is the crossover frequency in hertz, `zt` and `zw` the tweeter and
// bass/mid impedances in ohms.
FirstOrderParts first_order_parts(float f, float zt, float zw);
SecondOrderParts second_order_parts(float f, float zt, float zw);

// Choice 3: the closed box for a total Q.
struct ClosedBoxSize {
  float a;  // compliance ratio, alpha
  float vab;
  float vb;  // box volume in litres
  float fc;  // system resonance in hertz
};

// `vas` in litres, `fs` in hertz; `qtc` the total Q wanted in the box.
ClosedBoxSize closed_box_for_qtc(float vas, float qts, float fs,
                                 float qtc = 0.707f);

// Choice 4: the bass-reflex box, its tuning before ports are fitted, and the
// port length for a chosen tuning.
struct BassReflexDesign {
  float vb;   // box volume in litres
  float fb0;  // tuning in hertz before ports are fitted
  float lp;   // length in cm of one port of diameter D tuned to Fb
  float lpn;  // Lp * N: the length of each of N ports
};

// `vas` in litres, `fs` and `fb` in hertz, `d` the inner port diameter in
// centimetres, `n` the number of ports (any value).
BassReflexDesign bass_reflex_design(float vas, float qts, float fs, float d,
                                    float n, float fb);

// Choice 5: volume in litres of a box of the given inner dimensions in
// centimetres.
float volume_litres(float height, float width, float depth);

#endif
