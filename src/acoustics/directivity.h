// Each driver's response in any direction around a flat front panel, as a
// factor on its circuit output (terminal voltage / vref, times its FRD when
// it has one, times its acoustic-centre delay).
//
// Geometry, seen from the front: x to the right, y up, z out of the panel;
// the panel's lower left corner at (0, 0), its upper right at (W, H). The
// point heard in direction (h, v) (acoustics/direction.h) at the listening
// distance D from the axis point A = (xa, ya, 0) is
//   L = A + D (sin h cos v, sin v, cos h cos v).
// For a driver of radius a = diameter / 2 centred at S = (x, y, 0):
//   rs = |L - S|, its angle t off its own axis with cos t = Lz / rs,
//   k = 2 pi f / c, D(u) = 2 J1(u) / u.
//   The path P = (D / rs) e^(-jk (rs - D)): delay and spreading relative to
//   the axis point's path.
//   The piston in an infinite panel: M_inf = P D(k a sin t) for Lz >= 0 and
//   0 behind the panel's plane (Lz < 0).
//   The piston on the finite panel: M = the baffle model (acoustics/
//   baffle.h) at L, the direct sound and the panel's edge diffraction,
//   continued behind the plane.
// G_d, by what the driver's response is (PanelDriver::Given):
//   kModel:        M (M_inf on an infinite panel);
//   kFrd:          M / M_axis, M_axis the model on the driver's own axis at
//                  the same distance D (its FRD was measured there on this
//                  panel): 1 at the point on its own axis D away (in
//                  direction (0, 0) for a driver at the axis point);
//   kHalfSpaceFrd: M (its FRD is a half-space response: the panel's edges
//                  apply on axis too);
//   kMeasuredSet:  P alone (the set's own interpolation in angle,
//                  acoustics/measured_directivity.h, gives the rest).
//
// Levels are referred to 1 m: every model above is relative to the same
// piston on its own axis at the same distance D, whose far-field pressure
// falls as 1 / D; the circuit's output is the on-axis level at 1 m, and
// D / (1 m) times the 1 / D of the far field is 1, so D drops out of the
// level except through the geometry (the angles and the path differences,
// which give lobing and edge ripple their dependence on D, as in a room).
//
// Left out: the box's sides, depth and rear (the panel is thin, and the
// field behind its plane is that of the thin panel's edges alone); the
// edge strength's dependence on the angles, so that the two sides of the
// panel's plane meet only at low frequency (baffle.h); cone break-up off
// axis (a measured set holds it); the room.
//
// SI units: metres, seconds, Hz; angles in degrees.
//
// References: the piston's directivity, e.g. L. L. Beranek and T. J.
// Mellow, Acoustics: Sound Fields and Transducers (2012); the
// edges, J. Vanderkooy, "A Simple Theory of Cabinet Edge Diffraction",
// J. Audio Eng. Soc. 39(12), 1991.
#ifndef RODELAK_ACOUSTICS_DIRECTIVITY_H
#define RODELAK_ACOUSTICS_DIRECTIVITY_H

#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/baffle.h"
#include "acoustics/direction.h"

struct Panel {
  bool infinite = false;
  double width_m = 0, height_m = 0;  // W and H, when not infinite
};

struct Listening {
  BafflePoint axis;       // A
  double distance_m = 2;  // D
};

// L = A + D (sin h cos v, sin v, cos h cos v).
std::array<double, 3> listening_point(const Listening& listening,
                                      Direction dir);

struct PanelDriver {
  BafflePoint centre;  // S
  double diameter_m;   // 2 a
  enum class Given { kModel, kFrd, kHalfSpaceFrd, kMeasuredSet };
  Given given = Given::kModel;
};

class PanelDirectivity {
 public:
  // Drivers and listening that panel_refusal() accepts; c > 0. The models
  // on the drivers' own axes are made here, their edge elements cut for
  // frequencies up to `fmax_hz` (a higher one cuts its own, slower); those
  // of a direction are made for each call, up to its highest frequency.
  PanelDirectivity(const Panel& panel, std::vector<PanelDriver> drivers,
                   const Listening& listening, double c_m_s, double fmax_hz);
  ~PanelDirectivity();
  PanelDirectivity(const PanelDirectivity&) = delete;
  PanelDirectivity& operator=(const PanelDirectivity&) = delete;

  // out[d][i] = G_d(f_hz[i]) in direction `dir`, for every driver d. Safe
  // to call from several threads at once.
  void factors(Direction dir, const std::vector<double>& f_hz,
               std::vector<std::vector<std::complex<double>>>& out) const;

  // factors() in each direction of `dirs`, shared among threads
  // (acoustics/parallel_rows.h; the result does not depend on how many):
  // out[k][d][i] for dirs[k]. What a set of directions costs, at some 2 ms
  // for each driver and direction at 200 frequencies to 20 kHz on one core,
  // is the sines and cosines of the edge elements' paths.
  void factors_for(
      const std::vector<Direction>& dirs, const std::vector<double>& f_hz,
      std::vector<std::vector<std::vector<std::complex<double>>>>& out) const;

  // A driver's own angles to the point L of `dir`, degrees:
  // atan2(Lx - x, Lz) horizontally and atan2(Ly - y, Lz) vertically.
  double horizontal_angle_deg(std::size_t d, Direction dir) const;
  double vertical_angle_deg(std::size_t d, Direction dir) const;

  std::size_t size() const { return drivers_.size(); }

 private:
  struct AxisCache;
  // M_axis of every kFrd driver on `f_hz`: evaluated for a short grid,
  // kept for the last long one (the command's grid, asked in every
  // direction).
  std::shared_ptr<const std::vector<std::vector<std::complex<double>>>>
  own_axis(const std::vector<double>& f_hz) const;

  Panel panel_;
  std::vector<PanelDriver> drivers_;
  Listening listening_;
  double c_;
  std::vector<std::optional<BaffleModel>> axis_models_;  // kFrd drivers'
  std::unique_ptr<AxisCache> cache_;
};

// What is wrong with the geometry, as text for a usage error (nullopt when
// it is fine): a panel size not positive; a driver's diameter not
// positive; a driver whose piston does not fit on the panel (its centre
// outside, or its piston over an edge); the listening distance not
// positive, not beyond every driver's centre from the axis point, or
// (finite panel) not beyond the panel's farthest corner from the axis
// point. A driver is named by its centre and diameter.
std::optional<std::string> panel_refusal(
    const Panel& panel, const std::vector<PanelDriver>& drivers,
    const Listening& listening);
// The same checks for the panel and one driver alone (for a reader that
// names the driver's line).
std::optional<std::string> panel_driver_refusal(const Panel& panel,
                                                const PanelDriver& driver);

#endif
