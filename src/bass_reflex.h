// The bass-reflex calculator (choice 4): box volume, its tuning before ports
// are fitted, and the port length for a chosen tuning.
#ifndef RODELAK_BASS_REFLEX_H
#define RODELAK_BASS_REFLEX_H

#include <optional>

struct BassReflexDesign {
  float vb;   // box volume in litres
  float fb0;  // tuning in hertz before ports are fitted
  float lp;   // length in cm of one port of diameter D tuned to Fb
  float lpn;  // Lp * N: the length of each of N ports
};

// `vas` in litres, `fs` and `fb` in hertz, `d` the inner port diameter in
// centimetres, `n` the number of ports (any value).
BassReflexDesign bass_reflex_design(float vas, float qts, float fs, float d, float n, float fb);

// The vented box by the textbook fits beside the menu's values.
struct VentedBox {
  float vb_l;            // the menu's 15 Vas Qts^2.87
  float menu_tuning_hz;  // the menu's 0.42 Fs Qts^-1.4
  double f3_hz;          // Keele's 0.26 Fs Qts^-1.4
  double fb_hz;          // the tuning used
  double alpha;          // Vas / Vb
  double h;              // Fb / Fs
};

struct VentedPort {
  double area_cm2;       // N pi D^2 / 4
  double length_cm;      // each port, one flanged end
  float menu_length_cm;  // the menu's Lp
  float menu_each_cm;    // the menu's Lp N
};

// `fb_hz` is the tuning wanted; without it Keele's 0.42 Fs Qts^-0.9.
VentedBox vented_box(float vas, float qts, float fs,
                     std::optional<double> fb_hz);

// The ports of `box` for `ports` tubes of inner diameter `d_cm`. A length
// that is not positive means the port is too narrow for the box and tuning:
// the end correction alone tunes it lower than asked.
VentedPort vented_port(float vas, float qts, float fs, const VentedBox& box,
                       float d_cm, int ports);

// Asks for the six inputs, logs them and the results, and shows them.
void bass_reflex_dialogue();

#endif
