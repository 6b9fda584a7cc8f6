#include "acoustics/box_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "acoustics/acoustics.h"

namespace {

using Complex = std::complex<double>;

constexpr double kReferencePa = 20e-6;
constexpr double kDistanceM = 1;

// Points of the log-spaced scans behind the pass-band figures; each figure
// is then refined between two neighbouring points.
constexpr int kScanPoints = 400;
constexpr int kRefineSteps = 50;

// The circuit in SI units.
struct Circuit {
  double re, le, sd, bl, mms, cms, rms;  // ohm, H, m^2, T m, kg, m/N, kg/s
  double rho;                            // kg/m^3
  double cab;                            // box compliance, m^5/N
  bool vented;
  double map;        // port mass, kg/m^4
  double gal;        // leak conductance 1/Ral, m^5/(N s)
  double port_area;  // m^2, 0 without a port area
};

Circuit circuit_of(const Driver& d, const Box& b, const Air& a) {
  Circuit c{};
  c.re = d.re_ohm;
  c.le = d.le_mh * 1e-3;
  c.sd = d.sd_cm2 * 1e-4;
  c.bl = d.bl_tm;
  c.mms = d.mms_g * 1e-3;
  c.cms = d.cms_mm_per_n * 1e-3;
  c.rms = d.rms_kg_s;
  c.rho = a.rho_kg_m3;
  c.cab = b.vb_l * 1e-3 / (a.rho_kg_m3 * a.c_m_s * a.c_m_s);
  c.vented = b.kind == Box::kVented;
  if (c.vented) {
    const double wb = 2 * kPi * b.fb_hz;
    c.map = 1 / (wb * wb * c.cab);
    c.gal = wb * c.cab / b.ql;  // 0 for an infinite QL
    if (b.port_area_cm2) c.port_area = *b.port_area_cm2 * 1e-4;
  }
  return c;
}

struct State {
  Complex pressure, impedance, velocity, port_flow;
  double group_delay_s;
};

// The circuit at angular frequency `w`. Everything is written over
// D = Ze (Zm Y + Sd^2) + Bl^2 Y, the denominator of v = Bl e Y / D once Zmt
// is cleared of 1/Y, so that Y = 0 (a lossless box at its tuning, where the
// cone stands still) needs no special case:
//   p = rho Sd Bl e Cab s^2 / (2 pi r D),  pB = -Sd Bl e / D,
// and since s^2 adds no delay, the group delay is Re(D'(s) / D(s)).
State evaluate(const Circuit& c, double volts, double w) {
  const Complex s(0, w);
  const Complex ze = c.re + s * c.le;
  const Complex zm = c.rms + s * c.mms + 1.0 / (s * c.cms);
  const Complex dzm = c.mms - 1.0 / (s * s * c.cms);
  Complex y = s * c.cab, dy = c.cab;
  if (c.vented) {
    y += c.gal + 1.0 / (s * c.map);
    dy -= 1.0 / (s * s * c.map);
  }
  const double sd2 = c.sd * c.sd, bl2 = c.bl * c.bl;
  const Complex zmy = zm * y + sd2;
  const Complex d = ze * zmy + bl2 * y;
  const Complex dd = c.le * zmy + ze * (dzm * y + zm * dy) + bl2 * dy;

  State out;
  out.pressure =
      c.rho * c.sd * c.bl * volts * c.cab * s * s / (2 * kPi * kDistanceM * d);
  out.impedance = ze + bl2 * y / zmy;
  out.velocity = c.bl * volts * y / d;
  out.port_flow = c.vented ? -c.sd * c.bl * volts / (d * s * c.map) : 0.0;
  out.group_delay_s = (dd / d).real();
  return out;
}

double spl_of(Complex pressure) {
  return 20 * std::log10(std::abs(pressure) / kReferencePa);
}

double port_speed(const Circuit& c, const State& st) {
  return std::sqrt(2.0) * std::abs(st.port_flow) / c.port_area;
}

// The largest value of `g` on [lo, hi] by golden-section search; `g` is
// taken to have one maximum there.
template <class F>
double golden_max(F g, double lo, double hi) {
  const double r = (std::sqrt(5.0) - 1) / 2;
  double x1 = hi - r * (hi - lo), x2 = lo + r * (hi - lo);
  double g1 = g(x1), g2 = g(x2);
  for (int i = 0; i < kRefineSteps; ++i) {
    if (g1 < g2) {
      lo = x1;
      x1 = x2;
      g1 = g2;
      x2 = lo + r * (hi - lo);
      g2 = g(x2);
    } else {
      hi = x2;
      x2 = x1;
      g2 = g1;
      x1 = hi - r * (hi - lo);
      g1 = g(x1);
    }
  }
  return std::max(g1, g2);
}

// The largest value of `g` over log-spaced points `x` (natural logs of the
// frequencies) where it takes the values `v`, refined between the
// neighbours of the largest point.
template <class F>
double scan_max(F g, const std::vector<double>& x,
                const std::vector<double>& v) {
  const std::size_t k = std::max_element(v.begin(), v.end()) - v.begin();
  const double lo = x[k == 0 ? 0 : k - 1];
  const double hi = x[std::min(k + 1, x.size() - 1)];
  return std::max(v[k], golden_max(g, lo, hi));
}

}  // namespace

BoxPoint simulate_box(const Driver& driver, const Box& box, const Air& air,
                      double volts, double f_hz) {
  const Circuit c = circuit_of(driver, box, air);
  const double w = 2 * kPi * f_hz;
  const State st = evaluate(c, volts, w);
  BoxPoint p;
  p.pressure_pa = st.pressure;
  p.spl_db = spl_of(st.pressure);
  p.impedance_ohm = st.impedance;
  p.excursion_mm = std::sqrt(2.0) * std::abs(st.velocity) / w * 1e3;
  if (c.vented && c.port_area > 0) p.port_velocity_m_s = port_speed(c, st);
  p.group_delay_ms = st.group_delay_s * 1e3;
  return p;
}

std::optional<double> max_spl_db(const Driver& driver, const Box& box,
                                 const Air& air, double f_hz) {
  if (!driver.xmax_mm && !driver.pe_w) return std::nullopt;
  // The model is linear: everything scales with the voltage.
  const BoxPoint one_volt = simulate_box(driver, box, air, 1, f_hz);
  double volts = HUGE_VAL;
  if (driver.xmax_mm) volts = *driver.xmax_mm / one_volt.excursion_mm;
  if (driver.pe_w)
    volts = std::min(volts, std::sqrt(*driver.pe_w * driver.re_ohm));
  return one_volt.spl_db + 20 * std::log10(volts);
}

PassBand pass_band(const Driver& driver, const Box& box, const Air& air,
                   double volts, double fmin_hz, double fmax_hz) {
  const Circuit c = circuit_of(driver, box, air);
  Circuit without_le = c;
  without_le.le = 0;
  const double asymptote_pa =
      c.rho * c.sd * c.bl * volts / (2 * kPi * kDistanceM * c.re * c.mms);

  PassBand out;
  out.sensitivity_db = spl_of(asymptote_pa);

  std::vector<double> x(kScanPoints);  // ln f
  const double x0 = std::log(fmin_hz), x1 = std::log(fmax_hz);
  for (int i = 0; i < kScanPoints; ++i)
    x[i] = x0 + (x1 - x0) * i / (kScanPoints - 1);
  auto level = [&](double ln_f) {
    const State st = evaluate(without_le, volts, 2 * kPi * std::exp(ln_f));
    return 20 * std::log10(std::abs(st.pressure) / asymptote_pa);
  };

  std::vector<double> levels(x.size());
  std::transform(x.begin(), x.end(), levels.begin(), level);

  // Down from fmax to the first point 3 dB down (half the power, as the
  // textbook -3 dB points are), then bisection between it and the point
  // above.
  const double half_power_db = -10 * std::log10(2.0);
  std::optional<std::size_t> below;
  for (std::size_t i = x.size(); i-- > 0;)
    if (levels[i] <= half_power_db) {
      below = i;
      break;
    }
  if (below && *below + 1 < x.size()) {
    double lo = x[*below], hi = x[*below + 1];
    for (int i = 0; i < kRefineSteps; ++i) {
      const double mid = (lo + hi) / 2;
      (level(mid) <= half_power_db ? lo : hi) = mid;
    }
    out.response_f3_hz = std::exp((lo + hi) / 2);
  }

  out.peak_db = std::max(0.0, scan_max(level, x, levels));

  if (c.vented && c.port_area > 0) {
    auto speed = [&](double ln_f) {
      return port_speed(c, evaluate(c, volts, 2 * kPi * std::exp(ln_f)));
    };
    std::vector<double> speeds(x.size());
    std::transform(x.begin(), x.end(), speeds.begin(), speed);
    out.port_velocity_max_m_s = scan_max(speed, x, speeds);
  }
  return out;
}
