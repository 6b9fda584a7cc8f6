// The closed-box calculator (choice 3): the box volume that gives a total Q
// of 0.707, and the system resonance.
#ifndef RODELAK_CLOSED_BOX_H
#define RODELAK_CLOSED_BOX_H

struct ClosedBoxSize {
  float a;  // compliance ratio, alpha
  float vab;
  float vb;  // box volume in litres
  float fc;  // system resonance in hertz
};

// `vas` in litres, `fs` in hertz; `qtc` the total Q wanted in the box.
ClosedBoxSize closed_box_for_qtc(float vas, float qts, float fs, float qtc = 0.707f);

// The -3 dB point of a second-order high-pass with resonance `fc_hz` and
// quality `qtc`.
double closed_box_f3(double fc_hz, double qtc);

// Asks for Vas, Qts and Fs, logs them and the results, and shows them.
void closed_box_dialogue();

#endif
