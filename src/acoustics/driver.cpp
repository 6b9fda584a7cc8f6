#include "acoustics/driver.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "acoustics/acoustics.h"

namespace {

constexpr double kPressureReference = 20e-6;  // Pa
constexpr double kMismatchTolerance = 0.02;

// The shortest text that reads back as the same double.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A value the user may give beside the set used, with the driver's own.
struct Checked {
  const char* key;
  std::optional<double> DriverParameters::*given;
  double Driver::*value;
  bool small_signal;  // one of the small-signal set's own values
};

constexpr Checked kChecked[] = {
    {"fs", &DriverParameters::fs_hz, &Driver::fs_hz, true},
    {"qes", &DriverParameters::qes, &Driver::qes, true},
    {"qms", &DriverParameters::qms, &Driver::qms, true},
    {"qts", &DriverParameters::qts, &Driver::qts, true},
    {"vas", &DriverParameters::vas_l, &Driver::vas_l, true},
    {"bl", &DriverParameters::bl_tm, &Driver::bl_tm, false},
    {"mms", &DriverParameters::mms_g, &Driver::mms_g, false},
    {"cms", &DriverParameters::cms_mm_per_n, &Driver::cms_mm_per_n, false},
    {"rms", &DriverParameters::rms_kg_s, &Driver::rms_kg_s, false},
};

int given_qs(const DriverParameters& p) {
  return p.qes.has_value() + p.qms.has_value() + p.qts.has_value();
}

bool small_signal_complete(const DriverParameters& p) {
  return p.fs_hz && given_qs(p) >= 2 && p.vas_l && p.re_ohm && p.sd_cm2;
}

bool mechanical_complete(const DriverParameters& p) {
  return p.re_ohm && p.bl_tm && p.mms_g && p.cms_mm_per_n && p.rms_kg_s &&
         p.sd_cm2;
}

// Qes and Qms from the two or three Qs given; with all three, Qts is the
// one left to check.
void small_signal_qs(const DriverParameters& p, double& qes, double& qms) {
  if (p.qes && p.qms) {
    qes = *p.qes;
    qms = *p.qms;
  } else if (p.qes) {
    qes = *p.qes;
    qms = qes * *p.qts / (qes - *p.qts);
  } else {
    qms = *p.qms;
    qes = qms * *p.qts / (qms - *p.qts);
  }
}

Driver from_small_signal(const DriverParameters& p, const Air& air) {
  Driver d;
  d.fs_hz = *p.fs_hz;
  small_signal_qs(p, d.qes, d.qms);
  d.vas_l = *p.vas_l;
  d.re_ohm = *p.re_ohm;
  d.sd_cm2 = *p.sd_cm2;

  double ws = 2 * kPi * d.fs_hz;
  double sd = d.sd_cm2 * 1e-4;
  double cms =
      d.vas_l * 1e-3 / (air.rho_kg_m3 * air.c_m_s * air.c_m_s * sd * sd);
  double mms = 1 / (ws * ws * cms);
  d.cms_mm_per_n = cms * 1e3;
  d.mms_g = mms * 1e3;
  d.rms_kg_s = ws * mms / d.qms;
  d.bl_tm = std::sqrt(ws * mms * d.re_ohm / d.qes);
  return d;
}

Driver from_mechanical(const DriverParameters& p, const Air& air) {
  Driver d;
  d.re_ohm = *p.re_ohm;
  d.bl_tm = *p.bl_tm;
  d.mms_g = *p.mms_g;
  d.cms_mm_per_n = *p.cms_mm_per_n;
  d.rms_kg_s = *p.rms_kg_s;
  d.sd_cm2 = *p.sd_cm2;

  double mms = d.mms_g * 1e-3;
  double cms = d.cms_mm_per_n * 1e-3;
  double sd = d.sd_cm2 * 1e-4;
  double ws = 1 / std::sqrt(mms * cms);
  d.fs_hz = ws / (2 * kPi);
  d.vas_l = air.rho_kg_m3 * air.c_m_s * air.c_m_s * sd * sd * cms * 1e3;
  d.qms = ws * mms / d.rms_kg_s;
  d.qes = ws * mms * d.re_ohm / (d.bl_tm * d.bl_tm);
  return d;
}

// Empty when a given Qts is below every given Qes and Qms.
std::string qts_problem(const DriverParameters& p) {
  if (!p.qts) return "";
  bool above_qes = p.qes && *p.qts >= *p.qes;
  bool above_qms = p.qms && *p.qts >= *p.qms;
  if (!above_qes && !above_qms) return "";
  std::vector<std::string> bounds;
  if (p.qes) bounds.push_back("qes " + shortest(*p.qes));
  if (p.qms) bounds.push_back("qms " + shortest(*p.qms));
  std::string m = "qts " + shortest(*p.qts) + " must be below " + bounds[0];
  if (bounds.size() == 2) m += " and " + bounds[1];
  return m;
}

std::string missing_message(const DriverParameters& p) {
  std::vector<std::string> small;
  if (!p.fs_hz) small.push_back("fs");
  if (given_qs(p) == 0) {
    small.push_back("two of qes/qms/qts");
  } else if (given_qs(p) == 1) {
    small.push_back(p.qes ? "qms or qts" : p.qms ? "qes or qts" : "qes or qms");
  }
  if (!p.vas_l) small.push_back("vas");
  if (!p.re_ohm) small.push_back("re");
  if (!p.sd_cm2) small.push_back("sd");

  std::vector<std::string> mechanical;
  if (!p.re_ohm) mechanical.push_back("re");
  if (!p.bl_tm) mechanical.push_back("bl");
  if (!p.mms_g) mechanical.push_back("mms");
  if (!p.cms_mm_per_n) mechanical.push_back("cms");
  if (!p.rms_kg_s) mechanical.push_back("rms");
  if (!p.sd_cm2) mechanical.push_back("sd");

  return "missing for the small-signal set: " + joined_keys(small) +
         " (or for the mechanical set: " + joined_keys(mechanical) + ")";
}

// Empty when every value of `d` is finite and, but for Le, above zero.
std::string range_problem(const Driver& d) {
  const std::pair<const char*, double> values[] = {
      {"fs", d.fs_hz},  {"qes", d.qes},          {"qms", d.qms},
      {"qts", d.qts},   {"vas", d.vas_l},        {"bl", d.bl_tm},
      {"mms", d.mms_g}, {"cms", d.cms_mm_per_n}, {"rms", d.rms_kg_s}};
  for (const auto& [key, v] : values)
    if (!std::isfinite(v) || v <= 0)
      return "the values given make " + std::string(key) + " " + shortest(v) +
             "; check their units";
  return "";
}

}  // namespace

DriverCompletion complete_driver(const DriverParameters& given,
                                 const Air& air) {
  DriverCompletion result;
  result.error = qts_problem(given);
  if (!result.error.empty()) return result;
  const VoiceCoilChoice coil = choose_voice_coil(given, "");
  if (!coil.error.empty()) {
    result.error = coil.error;
    return result;
  }
  if (given.creep && *given.creep >= 1) {
    result.error = "creep " + shortest(*given.creep) + " must be below 1";
    return result;
  }

  bool small_signal = small_signal_complete(given);
  if (!small_signal && !mechanical_complete(given)) {
    result.status = DriverCompletion::kIncomplete;
    result.error = missing_message(given);
    return result;
  }
  Driver d = small_signal ? from_small_signal(given, air)
                          : from_mechanical(given, air);
  // From the driver's own Qes and Qms, so that every way to the same Qes
  // and Qms gives the same Qts to the last bit.
  d.qts = d.qes * d.qms / (d.qes + d.qms);
  d.voice_coil = coil.model;
  if (coil.model == VoiceCoil::Model::kSemi) {
    d.le_mh = *given.semi_le_mh;
    d.leb_mh = *given.leb_mh;
    d.ke_sh = *given.ke_sh;
    d.rss_ohm = *given.rss_ohm;
  } else {
    d.le_mh = given.le_mh.value_or(0);
    d.l2_mh = given.l2_mh.value_or(0);
    d.r2_ohm = given.r2_ohm.value_or(0);
  }
  d.creep = given.creep.value_or(0);
  d.xmax_mm = given.xmax_mm;
  d.pe_w = given.pe_w;
  result.error = range_problem(d);
  if (!result.error.empty()) return result;

  for (const Checked& c : kChecked) {
    const std::optional<double>& value = given.*c.given;
    if (!value) continue;
    // The small-signal set fixes fs, vas and the Qs it was given, but for a
    // Qts beside both Qes and Qms; the mechanical set fixes its own four.
    bool input = small_signal ? c.small_signal && !(c.value == &Driver::qts &&
                                                    given_qs(given) == 3)
                              : !c.small_signal;
    if (input) continue;
    double derived = d.*c.value;
    if (std::fabs(*value / derived - 1) > kMismatchTolerance)
      result.mismatches.push_back({c.key, *value, derived});
  }
  result.status = DriverCompletion::kComplete;
  result.driver = d;
  return result;
}

ShapeParameters shape_parameters(const DriverParameters& given,
                                 const Air& air) {
  DriverCompletion c = complete_driver(given, air);
  if (c.driver) return {c.driver->vas_l, c.driver->qts, c.driver->fs_hz};
  ShapeParameters s{given.vas_l, given.qts, given.fs_hz};
  if (!s.qts && given.qes && given.qms)
    s.qts = *given.qes * *given.qms / (*given.qes + *given.qms);
  return s;
}

DriverFigures driver_figures(const Driver& d, const Air& air) {
  DriverFigures f;
  f.ebp_hz = d.fs_hz / d.qes;
  if (d.xmax_mm) f.vd_cm3 = d.sd_cm2 * *d.xmax_mm / 10;
  double c3 = air.c_m_s * air.c_m_s * air.c_m_s;
  double eta0 = 4 * kPi * kPi / c3 * d.fs_hz * d.fs_hz * d.fs_hz *
                (d.vas_l * 1e-3) / d.qes;
  f.eta0_percent = 100 * eta0;
  f.spl_1w_db =
      10 * std::log10(air.rho_kg_m3 * air.c_m_s * eta0 /
                      (2 * kPi * kPressureReference * kPressureReference));
  // 2.83 V into Re is 2.83^2 / Re watts.
  f.spl_2v83_db = f.spl_1w_db + 10 * std::log10(2.83 * 2.83 / d.re_ohm);
  return f;
}

std::complex<double> free_air_impedance(const Driver& d, double f_hz) {
  double w = 2 * kPi * f_hz;
  double mms = d.mms_g * 1e-3;
  double cms = d.cms_mm_per_n * 1e-3;
  std::complex<double> zm(d.rms_kg_s, w * mms - 1 / (w * cms));
  if (d.creep != 0) {
    const std::complex<double> s(0, w);
    zm = d.rms_kg_s + s * mms +
         1.0 / (s * creep_compliance_at(cms, d.creep, 2 * kPi * d.fs_hz, s));
  }
  // The simple model as it always was written, to the last bit.
  const std::complex<double> ze =
      d.voice_coil == VoiceCoil::Model::kSimple
          ? std::complex<double>(d.re_ohm, w * d.le_mh * 1e-3)
          : blocked_impedance(voice_coil_of(d), f_hz);
  return ze + d.bl_tm * d.bl_tm / zm;
}

std::string joined_keys(const std::vector<std::string>& keys) {
  std::string s;
  for (const std::string& key : keys) {
    if (!s.empty()) s += ", ";
    s += key;
  }
  return s;
}
