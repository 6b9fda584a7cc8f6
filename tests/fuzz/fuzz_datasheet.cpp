// Arbitrary bytes as a datasheet: read, completed when they make a driver,
// and written back, which must read as the same values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/datasheet.h"

namespace {

void check_given(const std::optional<double>& v) {
  if (v && !(std::isfinite(*v) && *v > 0)) std::abort();
}

void check_same(const std::optional<double>& read, double written) {
  if (!read || *read != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DatasheetReading r = read_datasheet(text, "fuzz.json");
  if (r.datasheet.has_value() == !r.error.empty()) std::abort();
  if (!r.datasheet) {
    if (r.error.rfind("'fuzz.json': ", 0) != 0) std::abort();
    return 0;
  }
  const Datasheet& s = *r.datasheet;
  const DriverParameters& p = s.parameters;
  for (const auto* v :
       {&p.fs_hz,        &p.qes,       &p.qms,     &p.qts,   &p.vas_l,
        &p.re_ohm,       &p.le_mh,     &p.sd_cm2,  &p.bl_tm, &p.mms_g,
        &p.cms_mm_per_n, &p.rms_kg_s,  &p.xmax_mm, &p.pe_w,  &p.leb_mh,
        &p.semi_le_mh,   &p.ke_sh,     &p.rss_ohm, &p.l2_mh, &p.r2_ohm,
        &p.creep,        &s.rho_kg_m3, &s.c_m_s})
    check_given(*v);
  // A file read makes one voice-coil model and a creep below 1.
  if (!choose_voice_coil(p, "").error.empty() || p.creep.value_or(0) >= 1)
    std::abort();

  Air air;
  if (s.rho_kg_m3) air.rho_kg_m3 = *s.rho_kg_m3;
  if (s.c_m_s) air.c_m_s = *s.c_m_s;
  DriverCompletion c = complete_driver(p, air);
  if (c.driver.has_value() == !c.error.empty()) std::abort();
  if (!c.driver) return 0;
  const Driver& d = *c.driver;
  DatasheetReading back =
      read_datasheet(datasheet_text(d, air, s.brand, s.model), "back.json");
  if (!back.datasheet) std::abort();
  const Datasheet& b = *back.datasheet;
  const DriverParameters& q = b.parameters;
  check_same(q.fs_hz, d.fs_hz);
  check_same(q.qes, d.qes);
  check_same(q.qms, d.qms);
  check_same(q.qts, d.qts);
  check_same(q.vas_l, d.vas_l);
  check_same(q.re_ohm, d.re_ohm);
  check_same(q.sd_cm2, d.sd_cm2);
  check_same(q.bl_tm, d.bl_tm);
  check_same(q.mms_g, d.mms_g);
  check_same(q.cms_mm_per_n, d.cms_mm_per_n);
  check_same(q.rms_kg_s, d.rms_kg_s);
  check_same(b.rho_kg_m3, air.rho_kg_m3);
  check_same(b.c_m_s, air.c_m_s);
  if (q.xmax_mm != d.xmax_mm || q.pe_w != d.pe_w || b.brand != s.brand ||
      b.model != s.model || q.creep.value_or(0) != d.creep)
    std::abort();
  // The voice coil comes back as the same model with the same values.
  DriverCompletion again = complete_driver(q, air);
  if (!again.driver) std::abort();
  const Driver& e = *again.driver;
  if (e.voice_coil != d.voice_coil || e.le_mh != d.le_mh ||
      e.leb_mh != d.leb_mh || e.ke_sh != d.ke_sh || e.rss_ohm != d.rss_ohm ||
      e.l2_mh != d.l2_mh || e.r2_ohm != d.r2_ohm)
    std::abort();
  return 0;
}
