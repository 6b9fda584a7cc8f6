// Passive two-way crossovers: first order (choice 1) and second order
// (choice 2). Coils are in millihenry, capacitors in microfarad.
#ifndef RODELAK_CROSSOVER_H
#define RODELAK_CROSSOVER_H

struct FirstOrderParts {
  float l1;  // series coil of the bass/mid driver
  float c1;  // series capacitor of the tweeter
};

struct SecondOrderParts {
  float lw, cw;  // coil and capacitor of the bass/mid filter
  float lt, ct;  // coil and capacitor of the tweeter filter
};

// `f` is the crossover frequency in hertz, `zt` and `zw` the tweeter and
// bass/mid impedances in ohms.
FirstOrderParts first_order_parts(float f, float zt, float zw);
SecondOrderParts second_order_parts(float f, float zt, float zw);

// The dialogues: ask, log, show the values and the wiring schematic. The
// first one switches the report channel to fixed notation for good.
void bessel();
void linkwitz_riley();

#endif
