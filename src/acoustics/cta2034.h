// The averages of ANSI/CTA-2034-A ("Standard Method of Measurement for
// In-Home Loudspeakers", 2015, with its 2018 amendment), section 5 and
// appendix C, computed from the 70 responses at 10 degree steps.
//
// Every average is of pressure squared, |p|^2, then brought back to dB as
// 10 log10(mean):
//   listening window (LW)  horizontal 0, +-10, +-20, +-30 and vertical +-10
//   floor bounce           vertical -20, -30, -40
//   ceiling bounce         vertical 40, 50, 60
//   front wall             horizontal 0, +-10, +-20, +-30
//   side wall              horizontal +-40 ... +-80
//   rear wall              horizontal 180, +-90
//   early reflections (ER) the mean of the five curves above (their means
//                          in |p|^2, not in dB)
//   sound power (SP)       sum_k w_k |p_k|^2 / sum_k w_k over the 70
//   estimated in-room      0.12 LW + 0.44 ER + 0.44 SP in |p|^2
//   ER DI = LW - ER, SP DI = LW - SP, in dB.
// The sound power's weight of a response at A degrees from the axis, on
// either plane, is the part of the sphere it stands for: the area between
// the "spherical squares" of half-sides A - 5 and A + 5 degrees (a square
// of half-side a on the unit sphere, bounded by great circles, has the area
// S(a) = 4 C - 2 pi, with gamma = acos(cos^2 a), B = atan(sin a / tan a),
// C = acos(-cos^2 B + sin^2 B cos gamma)), over 16 pi, the four responses
// at one angle sharing the ring:
//   w(A) = (S(A + 5) - S(A - 5)) / (16 pi)   for A = 10 ... 80,
// with A and 180 - A alike; 0 and 180 degrees have the cap, S(5) / (16 pi),
// and 90 degrees the half ring from 85 to 90 doubled,
// 2 (S(90) - S(85)) / (16 pi), as it closes the hemisphere (S(90) = 2 pi)
// on both sides. The 70 weights add up to 1 - 6 w(0): the caps stand for
// one response each where a ring stands for four. The standard's table
// gives the results rounded to nine digits (0.000604486 at 0 degrees ...
// 0.019629373 at 90 degrees).
#ifndef RODELAK_ACOUSTICS_CTA2034_H
#define RODELAK_ACOUSTICS_CTA2034_H

#include <functional>
#include <vector>

#include "acoustics/direction.h"

// One of the 70 directions, with its plane and its angle on that plane
// (0 ... 350 degrees, counted as the measurement turntable turns: positive
// h towards the right, positive v up).
struct CtaDirection {
  Direction direction;
  bool horizontal;
  int angle_deg;
};

// The 70 directions in this order: horizontal 0 ... 350 (h = 0, 10, ...,
// 180, -170, ..., -10, v = 0), then vertical 10 ... 170 and 190 ... 350
// (h = 0, v = 10 ... 170, -170 ... -10). The vertical plane's 0 and 180 are
// the horizontal's and are not repeated.
const std::vector<CtaDirection>& cta2034_directions();

// The sound power's weight of a response at `angle_deg` (any multiple of
// 10, taken modulo 360) from the axis, from the formula above.
double cta2034_weight(int angle_deg);

// The level given where a mean pressure is zero.
constexpr double cta2034_floor_db = -200;

// The curves, each one value per frequency: levels in dB re 1 (of |p|^2 as
// given), DIs in dB.
struct Cta2034Curves {
  std::vector<double> on_axis, listening_window, early_reflections, sound_power,
      estimated_in_room, early_reflections_di, sound_power_di, floor_bounce,
      ceiling_bounce, front_wall, side_wall, rear_wall;
};

// `power[k][i]` is |p|^2 of direction k (in the order of
// cta2034_directions(), so 70 rows) at frequency i, every row as long.
// A direction with no sound (0, or a value not finite or negative) counts
// as zero; a mean of zero is cta2034_floor_db, and a DI whose either side is
// at the floor is 0 dB. Throws std::invalid_argument on a count of rows
// other than 70 or rows of different lengths.
Cta2034Curves cta2034_curves(const std::vector<std::vector<double>>& power);

// The values of `db` (one per frequency of `f_hz`, rising, positive) at the
// octaves 500, 1000, ..., 16000 Hz that lie within the grid, interpolated
// linearly in log f; `octave_hz` receives those octaves. Values not finite
// at either neighbour give the neighbour that is, or are left out.
std::vector<double> at_octaves(const std::vector<double>& f_hz,
                               const std::vector<double>& db,
                               std::vector<double>& octave_hz);

// The vertical angle, in 1 degree steps from -90 to 90, where `level_db`
// is largest (the first of equals, counted from -90). Values not finite
// are passed over; all of them not finite gives 0.
double vertical_tilt_deg(const std::function<double(double v_deg)>& level_db);

#endif
