#include "acoustics/box_model.h"

#include <algorithm>
#include <cmath>

#include "acoustics/acoustics.h"
#include "acoustics/box_circuit.h"

using namespace box_circuit;

namespace {

constexpr double kReferencePa = 20e-6;

// A complex value and its derivative in s, for the group delay.
struct Dual {
  Complex v, d;
  Dual(double x) : v(x), d(0) {}
  Dual(Complex x, Complex dx = 0) : v(x), d(dx) {}
};
Dual operator+(const Dual& a, const Dual& b) { return {a.v + b.v, a.d + b.d}; }
Dual operator-(const Dual& a, const Dual& b) { return {a.v - b.v, a.d - b.d}; }
Dual operator*(const Dual& a, const Dual& b) {
  return {a.v * b.v, a.d * b.v + a.v * b.d};
}
Dual operator/(const Dual& a, const Dual& b) {
  return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)};
}
// For the semi-inductor and the creep: (sqrt x)' = x' / (2 sqrt x),
// (ln x)' = x' / x, on the principal branch.
Dual sqrt(const Dual& a) {
  const Complex r = std::sqrt(a.v);
  return {r, a.d / (2.0 * r)};
}
Dual log(const Dual& a) { return {std::log(a.v), a.d / a.v}; }

// The filter's H at `s`.
Dual filter_of(const Filter& f, const Dual& s) {
  Dual h = 1.0;
  if (f.highpass) {
    const double w = 2 * kPi * f.highpass->f_hz;
    h = h * s * s / (s * s + s * (w / f.highpass->q) + w * w);
  }
  if (f.transform) {
    const LinkwitzTransform& t = *f.transform;
    const double w0 = 2 * kPi * t.f0_hz, wp = 2 * kPi * t.fp_hz;
    h = h * (s * s + s * (w0 / t.q0) + w0 * w0) /
        (s * s + s * (wp / t.qp) + wp * wp);
  }
  return h;
}

}  // namespace

namespace box_circuit {

LumpedBox lumped_box(const Driver& d, const Box& b, const Air& a) {
  LumpedBox c{};
  c.coil = voice_coil_si(voice_coil_of(d));
  c.sd = d.sd_cm2 * 1e-4;
  c.bl = d.bl_tm;
  c.mms = d.mms_g * 1e-3;
  c.cms = d.cms_mm_per_n * 1e-3;
  c.rms = d.rms_kg_s;
  c.creep = d.creep;
  c.ws = 2 * kPi * d.fs_hz;
  c.rho = a.rho_kg_m3;
  c.kind = b.kind;
  c.units = b.arrangement.drivers;
  c.k = b.arrangement.isobaric ? 2 : 1;
  c.coils = b.arrangement.voice_coils();
  c.series = b.arrangement.series;
  c.filter = b.filter;
  const double rho_c2 = a.rho_kg_m3 * a.c_m_s * a.c_m_s;
  c.cab = b.vb_l * 1e-3 / rho_c2;
  double fb = b.fb_hz;
  if (b.kind == Box::kRadiator) {
    c.sp = b.radiator.sd_cm2 * 1e-4;
    c.mmp = b.radiator.mms_g * 1e-3;
    c.cmp = b.radiator.cms_mm_per_n * 1e-3;
    c.rmp = b.radiator.rms_kg_s;
    c.radiators = b.radiators;
    fb = radiator_tuning(b.radiator, 0, b.radiators, b.vb_l, a).fb_hz;
  }
  if (b.kind != Box::kClosed) {
    const double wb = 2 * kPi * fb;
    c.map = 1 / (wb * wb * c.cab);
    c.gal = wb * c.cab / b.ql;  // 0 for an infinite QL
    if (b.port_area_cm2 && b.kind != Box::kRadiator)
      c.port_area = *b.port_area_cm2 * 1e-4;
    if (b.kind == Box::kBandpass) {
      c.car = b.vr_l * 1e-3 / rho_c2;
      c.galr = wb * c.car / b.ql_rear;
    }
  }
  return c;
}

// The circuit at angular frequency `w`. The box's admittance is a fraction
// Y = yn / yd (yd = 1 for the closed and vented boxes, the radiator's
// mechanical impedance for the radiator box; Yf Yr / (Yf + Yr), the inverse
// of Za, for the band-pass), and everything is written over
// D = Ze (Zu yn + N Sd^2 yd) + k Bl^2 yn, the denominator of
// v = k Bl e yn / D once Za = yd / yn is cleared: Y = 0 (a lossless chamber
// at its tuning, where the cones stand still) and a lossless radiator at its
// own resonance need no special case. The group delay is -Re(p'(s) / p(s)).
State evaluate(const LumpedBox& c, double volts, double w) {
  const Dual s(Complex(0, w), 1);
  const Dual ze = blocked_impedance_at(c.coil, s);
  const Dual zu =
      c.creep == 0
          ? c.k * (c.rms + s * c.mms + 1.0 / (s * c.cms))
          : c.k * (c.rms + s * c.mms +
                   1.0 / (s * creep_compliance_at(c.cms, c.creep, c.ws, s)));
  const double nsd = c.units * c.sd;
  Dual yn = s * c.cab, yd = 1.0, yf = 0.0, yr = 0.0, zr = 0.0;
  switch (c.kind) {
    case Box::kClosed:
      // An infinite volume behind the cone: Y = s Cab divided through, so
      // yn = 1 and Za = yd / yn = 0.
      if (std::isinf(c.cab)) yn = 1.0, yd = 0.0;
      break;
    case Box::kVented:
      yn = yn + c.gal + 1.0 / (s * c.map);
      break;
    case Box::kRadiator:
      zr = c.rmp + s * c.mmp + 1.0 / (s * c.cmp);
      yn = (s * c.cab + c.gal) * zr + c.radiators * c.sp * c.sp;
      yd = zr;
      break;
    case Box::kBandpass:
      yf = s * c.cab + c.gal + 1.0 / (s * c.map);
      yr = s * c.car + c.galr;
      yn = yf * yr;
      yd = yf + yr;
      break;
  }
  const double bl2 = c.bl * c.bl;
  const Dual q = zu * yn + nsd * c.sd * yd;
  const Dual d = ze * q + c.k * bl2 * yn;
  // Each coil's voltage, with the filter; the impedance is without it.
  const double coil_volts = c.series ? volts / c.coils : volts;
  const Dual drive = c.k * c.bl * coil_volts * filter_of(c.filter, s);

  State out;
  Dual u0 = 0.0;
  if (c.kind == Box::kBandpass) {
    const Dual pf = nsd * drive * yr / d;
    out.port_flow = (pf / (s * c.map)).v;
    u0 = pf / (s * c.map);
  } else if (c.kind == Box::kClosed && std::isinf(c.cab)) {
    u0 = nsd * drive * yn / d;  // no chamber: the cones' flow U alone
  } else {
    const Dual pb = 0.0 - nsd * drive * yd / d;
    u0 = 0.0 - s * c.cab * pb;
    if (c.kind == Box::kVented) out.port_flow = (pb / (s * c.map)).v;
    if (c.kind == Box::kRadiator)
      out.radiator_flow = -nsd * drive.v * c.sp * c.sp / d.v;
  }
  const Dual p = c.rho * s * u0 / (2 * kPi * kDistanceM);
  out.pressure = p.v;
  const Complex z = ze.v + c.k * bl2 * yn.v / q.v;
  out.impedance = c.series ? z * double(c.coils) : z / double(c.coils);
  out.velocity = drive.v * yn.v / d.v;
  out.group_delay_s = -(p.d / p.v).real();
  return out;
}

double spl_of(Complex pressure) {
  return 20 * std::log10(std::abs(pressure) / kReferencePa);
}

double port_speed(const LumpedBox& c, const State& st) {
  return std::sqrt(2.0) * std::abs(st.port_flow) / c.port_area;
}

}  // namespace box_circuit

std::complex<double> filter_response(const Filter& filter, double f_hz) {
  return filter_of(filter, Dual(Complex(0, 2 * kPi * f_hz), 0)).v;
}

BoxPoint simulate_box(const Driver& driver, const Box& box, const Air& air,
                      double volts, double f_hz) {
  const LumpedBox c = lumped_box(driver, box, air);
  const double w = 2 * kPi * f_hz;
  const State st = evaluate(c, volts, w);
  BoxPoint p;
  p.pressure_pa = st.pressure;
  p.spl_db = spl_of(st.pressure);
  p.impedance_ohm = st.impedance;
  p.excursion_mm = std::sqrt(2.0) * std::abs(st.velocity) / w * 1e3;
  if (c.port_area > 0) p.port_velocity_m_s = port_speed(c, st);
  p.group_delay_ms = st.group_delay_s * 1e3;
  if (c.kind == Box::kRadiator)
    p.radiator_excursion_mm =
        std::sqrt(2.0) * std::abs(st.radiator_flow) / (w * c.sp) * 1e3;
  return p;
}

std::optional<double> max_spl_db(const Driver& driver, const Box& box,
                                 const Air& air, double f_hz) {
  const bool radiator_xmax =
      box.kind == Box::kRadiator && box.radiator.xmax_mm.has_value();
  if (!driver.xmax_mm && !driver.pe_w && !radiator_xmax) return std::nullopt;
  // The model is linear: everything scales with the voltage at the
  // terminals, which is the filter's output.
  Box terminals = box;
  terminals.filter = {};
  const BoxPoint one_volt = simulate_box(driver, terminals, air, 1, f_hz);
  double volts = HUGE_VAL;
  if (driver.xmax_mm) volts = *driver.xmax_mm / one_volt.excursion_mm;
  if (radiator_xmax)
    volts = std::min(volts,
                     *box.radiator.xmax_mm / *one_volt.radiator_excursion_mm);
  if (driver.pe_w) {
    // Each coil at e = E, or E / M in series.
    const Arrangement& a = box.arrangement;
    volts = std::min(volts, std::sqrt(*driver.pe_w * driver.re_ohm) *
                                (a.series ? a.voice_coils() : 1));
  }
  return one_volt.spl_db + 20 * std::log10(volts);
}

double normalized_box_db(double vas_l, double qts, double fs_hz, const Box& box,
                         const Air& air, double f_hz) {
  // Any driver of these Vas, Qts and Fs: the response over its
  // mass-controlled level depends on nothing else.
  Driver d;
  d.fs_hz = fs_hz;
  d.vas_l = vas_l;
  d.re_ohm = 1;
  d.sd_cm2 = 100;
  const double ws = 2 * kPi * fs_hz, sd = 1e-2;
  const double cms =
      vas_l * 1e-3 / (air.rho_kg_m3 * air.c_m_s * air.c_m_s * sd * sd);
  const double mms = 1 / (ws * ws * cms);
  d.cms_mm_per_n = cms * 1e3;
  d.mms_g = mms * 1e3;
  d.rms_kg_s = 0;
  d.bl_tm = std::sqrt(ws * mms * d.re_ohm / qts);
  Box single = box;
  single.arrangement = {};
  const LumpedBox c = lumped_box(d, single, air);
  const double asymptote_pa =
      c.rho * c.sd * c.bl / (2 * kPi * kDistanceM * c.coil.re * c.mms);
  return 20 * std::log10(std::abs(evaluate(c, 1, 2 * kPi * f_hz).pressure) /
                         asymptote_pa);
}
