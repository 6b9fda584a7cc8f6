#include "acoustics/passive_radiator.h"

#include <cmath>
#include <utility>

#include "acoustics/acoustics.h"

namespace {

constexpr double kMismatchTolerance = 0.02;

std::string join(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
  return s;
}

double rho_c2(const Air& a) { return a.rho_kg_m3 * a.c_m_s * a.c_m_s; }

// The stiffness of each radiator with its share of the box, N/m.
double stiffness(const Radiator& r, int count, double vb_l, const Air& air) {
  const double sp = r.sd_cm2 * 1e-4;
  return 1 / (r.cms_mm_per_n * 1e-3) +
         count * sp * sp * rho_c2(air) / (vb_l * 1e-3);
}

}  // namespace

RadiatorCompletion complete_radiator(const RadiatorParameters& given,
                                     const Air& air) {
  RadiatorCompletion out;
  const bool small_signal =
      given.sd_cm2 && given.fs_hz && given.vas_l && given.qms;
  const bool mechanical =
      given.sd_cm2 && given.mms_g && given.cms_mm_per_n && given.rms_kg_s;
  if (!small_signal && !mechanical) {
    std::vector<std::string> small, mech;
    if (!given.sd_cm2) small.push_back("sd");
    if (!given.fs_hz) small.push_back("fs");
    if (!given.vas_l) small.push_back("vas");
    if (!given.qms) small.push_back("qms");
    if (!given.sd_cm2) mech.push_back("sd");
    if (!given.mms_g) mech.push_back("mms");
    if (!given.cms_mm_per_n) mech.push_back("cms");
    if (!given.rms_kg_s) mech.push_back("rms");
    out.error = "missing for the small-signal set: " + join(small) +
                " (or for the mechanical set: " + join(mech) + ")";
    return out;
  }
  Radiator r;
  r.sd_cm2 = *given.sd_cm2;
  r.xmax_mm = given.xmax_mm;
  const double sp = r.sd_cm2 * 1e-4;
  double fs, vas, qms;
  if (small_signal) {
    fs = *given.fs_hz;
    vas = *given.vas_l;
    qms = *given.qms;
    const double wp = 2 * kPi * fs;
    const double cmp = vas * 1e-3 / (rho_c2(air) * sp * sp);
    const double mmp = 1 / (wp * wp * cmp);
    r.cms_mm_per_n = cmp * 1e3;
    r.mms_g = mmp * 1e3;
    r.rms_kg_s = wp * mmp / qms;
  } else {
    r.mms_g = *given.mms_g;
    r.cms_mm_per_n = *given.cms_mm_per_n;
    r.rms_kg_s = *given.rms_kg_s;
    const double mmp = r.mms_g * 1e-3, cmp = r.cms_mm_per_n * 1e-3;
    const double wp = 1 / std::sqrt(mmp * cmp);
    fs = wp / (2 * kPi);
    vas = rho_c2(air) * sp * sp * cmp * 1e3;
    qms = wp * mmp / r.rms_kg_s;
  }
  const std::pair<const char*, double> values[] = {{"fs", fs},
                                                   {"vas", vas},
                                                   {"qms", qms},
                                                   {"mms", r.mms_g},
                                                   {"cms", r.cms_mm_per_n},
                                                   {"rms", r.rms_kg_s}};
  for (const auto& [key, v] : values)
    if (!std::isfinite(v) || v <= 0) {
      out.error = "the radiator's values make " + std::string(key) + " " +
                  std::to_string(v) + "; check their units";
      return out;
    }
  // The values of the set not used, where they were given.
  const struct {
    const char* key;
    std::optional<double> given;
    double derived;
  } checked[] = {{"fs", given.fs_hz, fs},
                 {"vas", given.vas_l, vas},
                 {"qms", given.qms, qms},
                 {"mms", given.mms_g, r.mms_g},
                 {"cms", given.cms_mm_per_n, r.cms_mm_per_n},
                 {"rms", given.rms_kg_s, r.rms_kg_s}};
  for (int i = small_signal ? 3 : 0; i < (small_signal ? 6 : 3); ++i)
    if (checked[i].given && std::fabs(*checked[i].given / checked[i].derived -
                                      1) > kMismatchTolerance)
      out.mismatches.push_back(
          {checked[i].key, *checked[i].given, checked[i].derived});
  out.radiator = r;
  return out;
}

RadiatorTuning radiator_tuning(const Radiator& r, double added_mass_g,
                               int count, double vb_l, const Air& air) {
  RadiatorTuning t;
  t.mmp_g = r.mms_g + added_mass_g;
  const double mmp = t.mmp_g * 1e-3, cmp = r.cms_mm_per_n * 1e-3;
  const double sp = r.sd_cm2 * 1e-4;
  t.fp_hz = 1 / (2 * kPi * std::sqrt(mmp * cmp));
  t.vap_l = rho_c2(air) * sp * sp * cmp * 1e3;
  t.delta = count * t.vap_l / vb_l;
  t.fb_hz = std::sqrt(stiffness(r, count, vb_l, air) / mmp) / (2 * kPi);
  return t;
}

double added_mass_for_tuning_g(const Radiator& r, int count, double vb_l,
                               double fb_hz, const Air& air) {
  const double wb = 2 * kPi * fb_hz;
  return stiffness(r, count, vb_l, air) / (wb * wb) * 1e3 - r.mms_g;
}
