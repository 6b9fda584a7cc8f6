// The datasheet written back: the driver's values and its voice-coil
// model's own keys, in the form read_datasheet reads.
#include <charconv>
#include <nlohmann/json.hpp>

#include "formats/datasheet.h"

namespace {

using Json = nlohmann::ordered_json;

// The shortest text that reads back as the same double.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string datasheet_text(const Driver& d, const Air& air,
                           const std::string& brand, const std::string& model) {
  Json j;
  j["re"] = shortest(d.re_ohm);
  switch (d.voice_coil) {
    case VoiceCoil::Model::kSimple:
      j["l3"] = shortest(d.le_mh);
      break;
    case VoiceCoil::Model::kSemi:
      j["leb"] = shortest(d.leb_mh);
      j["le"] = shortest(d.le_mh);
      j["ke"] = shortest(d.ke_sh);
      j["rss"] = shortest(d.rss_ohm);
      break;
    case VoiceCoil::Model::kL2R2:
      j["l3"] = shortest(d.le_mh);
      j["l2"] = shortest(d.l2_mh);
      j["r2"] = shortest(d.r2_ohm);
      break;
  }
  j["bl"] = shortest(d.bl_tm);
  j["mms"] = shortest(d.mms_g);
  j["cms"] = shortest(d.cms_mm_per_n);
  if (d.creep != 0) j["creep"] = shortest(d.creep);
  j["rms"] = shortest(d.rms_kg_s);
  j["sd"] = shortest(d.sd_cm2);
  j["fs"] = shortest(d.fs_hz);
  j["qes"] = shortest(d.qes);
  j["qms"] = shortest(d.qms);
  j["qts"] = shortest(d.qts);
  j["vas"] = shortest(d.vas_l);
  if (d.xmax_mm) j["xmax"] = shortest(*d.xmax_mm);
  if (d.pe_w) j["pe"] = shortest(*d.pe_w);
  j["cs"] = shortest(air.c_m_s);
  j["rho"] = shortest(air.rho_kg_m3);
  j["brand"] = brand;
  j["model"] = model;
  j["comments"] = "ts1";
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
