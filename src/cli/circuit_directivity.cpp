#include "cli/circuit_directivity.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/air.h"
#include "formats/formats.h"

namespace {

using Complex = std::complex<double>;

BadInput at_line(const std::string& file, int line, const std::string& what) {
  return BadInput{file + ":" + std::to_string(line) + ": " + what, true};
}

// The piston's diameter: diameter=, else the datasheet's Sd = pi d^2 / 4.
std::optional<double> diameter_of(const CircuitDriverLoad& d) {
  if (d.netlist->diameter_m) return *d.netlist->diameter_m;
  if (d.load.datasheet && d.load.datasheet->sd_cm2 > 0)
    return 2 * std::sqrt(d.load.datasheet->sd_cm2 * 1e-4 / kPi);
  return std::nullopt;
}

PanelDriver::Given given_of(const NetlistDriver& d) {
  if (!d.frdset.empty()) return PanelDriver::Given::kMeasuredSet;
  if (d.frd_file.empty()) return PanelDriver::Given::kModel;
  return d.frd_half_space ? PanelDriver::Given::kHalfSpaceFrd
                          : PanelDriver::Given::kFrd;
}

std::string degrees(double v) { return shortest_text(v) + " degrees"; }

}  // namespace

CircuitDirectivity::CircuitDirectivity(
    const std::string& file, const Netlist& n,
    const std::vector<CircuitDriverLoad>& drivers,
    const std::vector<std::optional<MeasuredSet>>& sets,
    const std::vector<double>& f_hz)
    : f_hz_(f_hz),
      axis_(netlist_axis_point(n)),
      listen_m_(netlist_listen_m(n)) {
  const NetlistBaffle& b = *n.baffle;
  const Panel panel{b.infinite, b.width_m, b.height_m};
  std::vector<PanelDriver> placed;
  for (const CircuitDriverLoad& d : drivers) {
    const NetlistDriver& k = *d.netlist;
    const std::optional<double> diameter = diameter_of(d);
    if (!diameter)
      throw at_line(file, k.line,
                    k.name +
                        " has no diameter= and its datasheet no Sd: "
                        "give its piston's diameter (m)");
    if (std::optional<std::string> off =
            netlist_driver_off_panel(n, k, *diameter))
      throw at_line(file, k.line, *off);
    placed.push_back({{*k.x_m, *k.y_m}, *diameter, given_of(k)});
    names_.push_back(k.name);
  }
  const Listening listening{{axis_[0], axis_[1]}, listen_m_};
  if (std::optional<std::string> why = panel_refusal(panel, placed, listening))
    throw BadInput{file + ": " + *why, true};
  model_ = std::make_unique<PanelDirectivity>(
      panel, std::move(placed), listening, kSpeedOfSoundMS, f_hz.back());
  for (std::size_t d = 0; d < drivers.size(); ++d) {
    if (!sets[d]) continue;
    sets_.push_back(
        {d, MeasuredPlane(measured_plane_on(sets[d]->horizontal, f_hz)),
         MeasuredPlane(measured_plane_on(sets[d]->vertical, f_hz))});
    std::vector<Complex> h;
    for (double hz : f_hz) h.push_back(drivers[d].load.response(hz));
    on_axis_.push_back(std::move(h));
  }
}

CircuitDirectivity::~CircuitDirectivity() = default;

bool CircuitDirectivity::measured() const { return !sets_.empty(); }

const CircuitDirectivity::Set* CircuitDirectivity::set_of(std::size_t d) const {
  for (const Set& s : sets_)
    if (s.driver == d) return &s;
  return nullptr;
}

bool CircuitDirectivity::horizontal_plane(std::size_t d, Direction dir) const {
  if (dir.v_deg != 0) return false;
  if (dir.h_deg != 0) return true;
  return std::abs(model_->horizontal_angle_deg(d, dir)) >
         std::abs(model_->vertical_angle_deg(d, dir));
}

double CircuitDirectivity::own_angle(std::size_t d, Direction dir) const {
  return horizontal_plane(d, dir) ? model_->horizontal_angle_deg(d, dir)
                                  : model_->vertical_angle_deg(d, dir);
}

std::optional<std::string> CircuitDirectivity::refusal(Direction dir) const {
  if (!(std::abs(dir.h_deg) <= 180 && std::abs(dir.v_deg) <= 180))
    return "the direction " + shortest_text(dir.h_deg) + ":" +
           shortest_text(dir.v_deg) + " is not within +-180 degrees";
  if (sets_.empty()) return std::nullopt;
  if (dir.h_deg != 0 && dir.v_deg != 0)
    return "the direction " + shortest_text(dir.h_deg) + ":" +
           shortest_text(dir.v_deg) +
           " is off both planes, and the measured sets hold the horizontal "
           "and the vertical plane only";
  for (const Set& s : sets_) {
    const bool h = horizontal_plane(s.driver, dir);
    const MeasuredPlane& plane = h ? s.horizontal : s.vertical;
    const double a = own_angle(s.driver, dir);
    if (!plane.covers(a))
      return names_[s.driver] + "'s measured set " + (h ? "(hor)" : "(ver)") +
             " holds " + degrees(plane.lowest_deg()) + " to " +
             degrees(plane.highest_deg()) + ", not its own angle " +
             degrees(a) + " to the direction " + shortest_text(dir.h_deg) +
             ":" + shortest_text(dir.v_deg);
  }
  return std::nullopt;
}

void CircuitDirectivity::factors(Direction dir, DriverFactors& out) const {
  model_->factors(dir, f_hz_, out);
  std::vector<Complex> h;
  for (std::size_t j = 0; j < sets_.size(); ++j) {
    const Set& s = sets_[j];
    const bool horizontal = horizontal_plane(s.driver, dir);
    (horizontal ? s.horizontal : s.vertical).at(own_angle(s.driver, dir), h);
    std::vector<Complex>& g = out[s.driver];
    for (std::size_t i = 0; i < g.size(); ++i) g[i] *= h[i] / on_axis_[j][i];
  }
}

std::vector<Complex> CircuitDirectivity::factors_at(Direction dir,
                                                    double f_hz) const {
  DriverFactors one;
  model_->factors(dir, {f_hz}, one);
  std::vector<Complex> g(one.size());
  for (std::size_t d = 0; d < one.size(); ++d) g[d] = one[d][0];
  if (sets_.empty()) return g;
  // The sets' part between the grid's rows k - 1 and k.
  const auto above = std::lower_bound(f_hz_.begin(), f_hz_.end(), f_hz);
  const std::size_t k = std::clamp<std::size_t>(
      static_cast<std::size_t>(above - f_hz_.begin()), 1, f_hz_.size() - 1);
  const double u = std::clamp(
      std::log(f_hz / f_hz_[k - 1]) / std::log(f_hz_[k] / f_hz_[k - 1]), 0.0,
      1.0);
  std::vector<Complex> h;
  for (std::size_t j = 0; j < sets_.size(); ++j) {
    const Set& s = sets_[j];
    const bool horizontal = horizontal_plane(s.driver, dir);
    (horizontal ? s.horizontal : s.vertical).at(own_angle(s.driver, dir), h);
    const Complex r0 = h[k - 1] / on_axis_[j][k - 1],
                  r1 = h[k] / on_axis_[j][k];
    const double db =
        (1 - u) * std::log(std::abs(r0)) + u * std::log(std::abs(r1));
    const double turn = std::arg(r1 / r0);
    g[s.driver] *= std::polar(std::exp(db), std::arg(r0) + u * turn);
  }
  return g;
}

namespace {

// The level floor, -200 dB: where no sound arrives (behind an infinite
// panel), a level to print.
constexpr double kFloor = 1e-10;

Complex floored(Complex x) { return std::abs(x) < kFloor ? kFloor : x; }

}  // namespace

std::vector<CircuitRow> rows_at(const std::vector<CircuitRow>& rows,
                                const DriverFactors& g) {
  std::vector<CircuitRow> out = rows;
  for (std::size_t i = 0; i < out.size(); ++i) {
    CircuitRow& row = out[i];
    Complex sum = 0;
    for (std::size_t d = 0; d < row.output.size(); ++d) {
      sum += row.output[d] * g[d][i];
      row.output[d] = floored(row.output[d] * g[d][i]);
    }
    row.sum = floored(sum);
  }
  return out;
}

CircuitModel model_at(const CircuitModel& model, const CircuitDirectivity& cd,
                      Direction dir) {
  return [model, &cd, dir](double f_hz) -> std::optional<CircuitPoint> {
    std::optional<CircuitPoint> p = model(f_hz);
    if (!p) return p;
    const std::vector<Complex> g = cd.factors_at(dir, f_hz);
    p->sum = 0;
    for (std::size_t d = 0; d < p->output.size(); ++d) {
      p->output[d] *= g[d];
      p->sum += p->output[d];
    }
    return p;
  };
}
