// The circuit heard around the loudspeaker: with the circuit file's
// .baffle, each driver's output at a direction is its circuit output times
// a factor G_d(f) (acoustics/directivity.h) that holds its place on the
// panel, its path to the listening point and its own directivity: the
// model's, or for a measured set (frdset=) the set's response at the
// driver's own angle to the point over its 0-degree response (the one the
// circuit carries), times its path. The sum at the point is the complex
// sum. Nothing electrical changes.
//
// A measured set holds two planes: in the horizontal one (v = 0, h != 0) a
// driver takes its "hor" response at its own angle atan2(Lx - x, Lz), in
// the vertical one (h = 0) its "ver" response at atan2(Ly - y, Lz); on the
// axis (0, 0) the plane of its larger own angle (the vertical on a tie).
#ifndef RODELAK_CLI_CIRCUIT_DIRECTIVITY_H
#define RODELAK_CLI_CIRCUIT_DIRECTIVITY_H

#include <array>
#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit.h"
#include "acoustics/direction.h"
#include "acoustics/directivity.h"
#include "acoustics/measured_directivity.h"
#include "cli/circuit_report.h"
#include "cli/inputs.h"
#include "cli/measured_sets.h"
#include "cli/report.h"
#include "formats/netlist.h"

// Per driver, per frequency.
using DriverFactors = std::vector<std::vector<std::complex<double>>>;

class CircuitDirectivity {
 public:
  // The circuit file `file`'s netlist `n`, with a .baffle, its drivers as
  // read (with `sets[d]` for a driver with frdset=), on the response grid
  // `f_hz`. Throws BadInput naming the driver's line for a diameter that no
  // key or datasheet gives or a piston that does not fit.
  CircuitDirectivity(const std::string& file, const Netlist& n,
                     const std::vector<CircuitDriverLoad>& drivers,
                     const std::vector<std::optional<MeasuredSet>>& sets,
                     const std::vector<double>& f_hz);
  ~CircuitDirectivity();

  const std::array<double, 2>& axis_m() const { return axis_; }
  double listen_m() const { return listen_m_; }
  bool measured() const;

  // nullopt when every driver's response is known in `dir`; else why not,
  // naming the driver: a measured set asked off its two planes or beyond
  // its angles.
  std::optional<std::string> refusal(Direction dir) const;

  // out[d][i] = G_d at f_hz[i] (the grid's) in `dir`, which refusal()
  // accepts.
  void factors(Direction dir, DriverFactors& out) const;
  // The same at one frequency within the grid: the model's exactly, a
  // measured set's between the grid's rows, linear in log f on dB and
  // phase.
  std::vector<std::complex<double>> factors_at(Direction dir,
                                               double f_hz) const;

 private:
  struct Set {
    std::size_t driver;
    MeasuredPlane horizontal, vertical;
  };
  const Set* set_of(std::size_t d) const;
  bool horizontal_plane(std::size_t d, Direction dir) const;
  double own_angle(std::size_t d, Direction dir) const;

  std::vector<double> f_hz_;
  std::vector<std::string> names_;  // as written, "Xwoofer"
  std::array<double, 2> axis_;
  double listen_m_;
  std::unique_ptr<PanelDirectivity> model_;
  std::vector<Set> sets_;
  // Per driver with a set, its 0-degree response on the grid.
  std::vector<std::vector<std::complex<double>>> on_axis_;
};

// `rows` with each driver's output times its factor, and their sum.
std::vector<CircuitRow> rows_at(const std::vector<CircuitRow>& rows,
                                const DriverFactors& g);

// `model` in direction `dir`: its outputs times their factors there.
CircuitModel model_at(const CircuitModel& model, const CircuitDirectivity& cd,
                      Direction dir);

// --direction, --cta2034, --spinorama, --polar, --normalize and
// --target-curve.
void define_circuit_directivity_options(Inputs& in);

// The direction the outputs are given in: --direction, else the axis.
// Throws BadInput for a direction not H:V within +-180 degrees, for the
// options above without a .baffle in `n`, and for --normalize without
// --polar.
Direction circuit_direction(const Inputs& in, const Netlist& n);

// The curve the fit takes each driver's output from: "on", "lw", "er",
// "sp" or "pir". "on" without .baffle; else it has one.
std::string circuit_target_curve(const Inputs& in);

// For the fit: each driver's level on the curve `curve`, relative to its
// circuit output, per frequency of the grid (the driver's own curve over
// its output there: real, as the residuals take |output| only).
DriverFactors target_curve_factors(const CircuitDirectivity& cd,
                                   const std::string& curve,
                                   std::size_t drivers);

// The outputs and fields of the directivity: "axis_m", "listen_m" and
// "direction_deg" with their table lines, the "directivity" figures (the
// vertical tilt at each crossing found on the axis), --cta2034,
// --spinorama and --polar. `rows` are the circuit's own (each driver on
// its own axis), `f` their grid, `model` the circuit between them.
void add_circuit_directivity(const Inputs& in, const CircuitDirectivity& cd,
                             Direction dir, const std::vector<double>& f,
                             const std::vector<CircuitRow>& rows,
                             const CircuitModel& model,
                             const std::string& title, Report& r);

#endif
