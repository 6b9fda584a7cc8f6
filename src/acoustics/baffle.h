// The baffle step and edge diffraction at a listening position, relative to
// the same piston in an infinite baffle, by Vanderkooy's secondary edge
// sources with the piston's far-field directivity for the direct sound.
//
// Geometry, seen from the front: x to the right, y up, z out of the baffle
// towards the listener; the baffle is the polygon `outline` at z = 0.
//   The piston: radius a, centre S = (xd, yd, 0); its acoustic centre zd
//   behind the front (a pure delay).
//   The listener: L = A + r (sin h cos v, sin v, cos h cos v), A = (xa, ya, 0)
//   the listening axis's point on the baffle, r the distance, h and v the
//   horizontal and vertical angles; rs = |L - S|, the angle off the
//   driver's axis t with cos t = Lz / rs.
//   k = 2 pi f / c; D(u) = 2 J1(u) / u, D(0) = 1.
//   The edges: each side in n = max(4, ceil(length / h)) equal elements,
//   h = min(lambda / 12, p / 2), p the distance from S to the nearest side.
//   Element i with ends Pi, Qi and midpoint Mi: dtheta_i the angle from
//   S->Pi to S->Qi, rho_i = |Mi - S|, d_i = |L - Mi|,
//   w_i = (dtheta_i / d_i) / sum_j (dtheta_j / d_j).
//   H(f) = (r / rs) [D(k a sin t) e^(-jk (rs - r))
//          - 1/2 D(k a) sum_i w_i e^(-jk (rho_i + d_i - r))] e^(-jk zd)
// The first term is the direct sound, the second the edges: each piece of
// the edge re-radiates what the piston sends along the baffle (its 90
// degree value D(ka)) with half its strength and the opposite sign,
// delayed by its path rho + d. The weights, Vanderkooy's dtheta / 2 pi with
// each element's 1/d spreading, are normalised so that at low frequency the
// edges give minus half the direct sound: H(0) = r / (2 rs), the baffle
// radiating into full space. On the driver's axis H tends to -6.02 dB at
// low frequency and to 0 dB, with the diffraction ripple, at high frequency.
//
// Behind the panel's plane (Lz < 0) there is no direct sound and each edge
// element radiates with +1/2 instead of -1/2 of what reaches it, the thin
// panel's edges continued round it:
//   H(f) = (r / rs) [1/2 D(k a) sum_i w_i e^(-jk (rho_i + d_i - r))] e^(-jk zd)
// so that at low frequency H(0) = r / (2 rs) on both sides of the plane.
// Close to the plane the two sides differ by (r / rs) D(ka) (e^(-jk (rs -
// r)) - sum_i w_i e^(-jk (rho_i + d_i - r))), which vanishes at low
// frequency and grows with k times the spread of the edges' paths beyond
// the direct one: the strength here does not depend on the angles, as the
// exact diffraction's does. The box's sides and rear are not modelled.
//
// The element sets for h = p/2, p/4, p/8, ... are made once; each frequency
// uses the coarsest set that meets the rule above, so that it costs one
// complex exponential per element.
//
// Left out: the cabinet's sides, depth and back (a thin baffle); the edge
// strength's dependence on the angles and on the edge (exact diffraction);
// diffraction from edge to edge; rounded edges, grilles; the piston's near
// field and break-up (it is a point for every path); the room.
//
// SI units: metres, seconds, Hz.
//
// References: J. Vanderkooy, "A Simple Theory of Cabinet Edge Diffraction",
// J. Audio Eng. Soc. 39(12), 1991; the piston's directivity from any
// acoustics text (e.g. J. Eargle, Loudspeaker Handbook).
#ifndef RODELAK_ACOUSTICS_BAFFLE_H
#define RODELAK_ACOUSTICS_BAFFLE_H

#include <complex>
#include <optional>
#include <vector>

struct BafflePoint {
  double x_m, y_m;
};

struct Baffle {
  std::vector<BafflePoint> outline;  // the corners in order, either way round
  BafflePoint driver;                // the piston's centre S
  double piston_radius_m;            // a
  double driver_z_m = 0;             // zd, the acoustic centre behind
  BafflePoint axis;                  // A
  double distance_m;                 // r
  double horizontal_deg = 0, vertical_deg = 0;  // h and v
};

struct BaffleResponse {
  std::complex<double> h;  // H(f)
  double group_delay_s;    // -d(arg H)/d(omega), analytic
};

class BaffleModel {
 public:
  // `baffle` with the piston inside the outline (which must be a simple
  // polygon round S), r > 0 and h, v within [-180, 180] degrees (the
  // listener off the baffle); c > 0. The element
  // sets up to `fmax_hz` are made here; a higher frequency makes its own
  // for the call. `step_divisor` divides every h (1: the rule above).
  BaffleModel(const Baffle& baffle, double c_m_s, double fmax_hz,
              int step_divisor = 1);

  // H and its group delay at `f_hz` >= 0.
  BaffleResponse at(double f_hz) const;
  // H alone at `f_hz` >= 0, for many directions: the phases by a polynomial
  // sine and cosine (within 2e-16 of the exact value, in half the time of
  // the library's), so within about 1e-15 of at()'s H.
  std::complex<double> transfer(double f_hz) const;

  // 20 log10 |H(0)| = 20 log10(r / (2 rs)).
  double low_frequency_db() const;
  // (rs - r + zd) / c: how much later the driver's sound arrives than sound
  // from the axis point.
  double delay_s() const;
  // t, in degrees.
  double off_axis_deg() const;

 private:
  struct Element {
    double weight, path_m;  // w_i and rho_i + d_i - r
  };
  std::vector<Element> elements(double h_m) const;
  std::size_t set_for(double f_hz) const;
  // The element set for `f_hz`: a kept one, or one made into `own` above
  // the frequencies the sets were made for.
  const std::vector<Element>& elements_at(double f_hz,
                                          std::vector<Element>& own) const;

  Baffle baffle_;
  double c_, p_m_;
  int divisor_;
  double listener_[3];
  double rs_, sin_t_, cos_t_;
  std::vector<std::vector<Element>> sets_;  // sets_[m]: h = p / 2^(m+1)
};

// D(u) = 2 J1(u) / u, the piston's far-field directivity (D(0) = 1).
double piston_directivity(double u);

// How many edge elements the rule above cuts the outline of `baffle` into
// at `f_hz`, without making them: what a frequency costs.
double baffle_element_count(const Baffle& baffle, double c_m_s, double f_hz,
                            int step_divisor = 1);

// The lowest frequency at which 20 log10 |H| first reaches half of
// low_frequency_db(): bracketed on a grid of 24 points an octave from 1 Hz
// and refined by bisection to 0.01 %. nullopt when not reached below
// 100 kHz, when already reached at 1 Hz, or when low_frequency_db() is not
// below 0.
std::optional<double> baffle_half_step_hz(const BaffleModel& m);

// The response over a grid and the figures from it.
struct BaffleFigures {
  std::vector<double> frequencies;
  std::vector<BaffleResponse> response;  // one per frequency
  double low_frequency_db;
  std::optional<double> half_step_hz;
  bool half_step_below_1_hz;  // already reached at 1 Hz, below the search
  double peak_db, peak_hz;
  std::optional<double> dip_db, dip_hz;  // none when the peak is the last row
  double shelf_estimate_hz;              // 115 / W, W in metres
  double delay_ms, off_axis_deg;
};
BaffleFigures baffle_figures(const BaffleModel& model, double width_m,
                             const std::vector<double>& frequencies);

#endif
