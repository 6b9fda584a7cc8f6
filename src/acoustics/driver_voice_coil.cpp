// The voice coil of a driver: its model chosen from the values given, and
// the Driver's values as a VoiceCoil and back.
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "acoustics/driver.h"

namespace {

// The given values' keys of one voice-coil model, in the order named.
struct CoilKey {
  const char* key;
  std::optional<double> DriverParameters::*given;
};
constexpr CoilKey kSemiKeys[] = {{"leb", &DriverParameters::leb_mh},
                                 {"le", &DriverParameters::semi_le_mh},
                                 {"ke", &DriverParameters::ke_sh},
                                 {"rss", &DriverParameters::rss_ohm}};
constexpr CoilKey kL2R2Keys[] = {{"l2", &DriverParameters::l2_mh},
                                 {"r2", &DriverParameters::r2_ohm}};

// The keys of `keys` given (`present`) or not, spelt with `prefix`.
template <std::size_t N>
std::vector<std::string> coil_keys(const DriverParameters& p,
                                   const CoilKey (&keys)[N], bool present,
                                   const std::string& prefix) {
  std::vector<std::string> out;
  for (const CoilKey& k : keys)
    if ((p.*k.given).has_value() == present) out.push_back(prefix + k.key);
  return out;
}

}  // namespace

VoiceCoil voice_coil_of(const Driver& d) {
  VoiceCoil vc;
  vc.model = d.voice_coil;
  vc.re_ohm = d.re_ohm;
  vc.le_mh = d.le_mh;
  vc.leb_mh = d.leb_mh;
  vc.ke_sh = d.ke_sh;
  vc.rss_ohm = d.rss_ohm;
  vc.l2_mh = d.l2_mh;
  vc.r2_ohm = d.r2_ohm;
  return vc;
}

void set_voice_coil(Driver& d, const VoiceCoil& vc) {
  d.voice_coil = vc.model;
  d.re_ohm = vc.re_ohm;
  d.le_mh = vc.le_mh;
  d.leb_mh = vc.leb_mh;
  d.ke_sh = vc.ke_sh;
  d.rss_ohm = vc.rss_ohm;
  d.l2_mh = vc.l2_mh;
  d.r2_ohm = vc.r2_ohm;
}

VoiceCoilChoice choose_voice_coil(const DriverParameters& given,
                                  const std::string& prefix) {
  VoiceCoilChoice c;
  const std::vector<std::string> semi =
      coil_keys(given, kSemiKeys, true, prefix);
  const std::vector<std::string> l2r2 =
      coil_keys(given, kL2R2Keys, true, prefix);
  if (!semi.empty() && !l2r2.empty()) {
    c.error = "the semi voice-coil model's " + joined_keys(semi) +
              " and the l2r2 model's " + joined_keys(l2r2) +
              " are both given; give one model";
  } else if (!semi.empty()) {
    c.model = VoiceCoil::Model::kSemi;
    if (semi.size() < std::size(kSemiKeys))
      c.error = "missing for the semi voice-coil model: " +
                joined_keys(coil_keys(given, kSemiKeys, false, prefix)) +
                " (it takes " + prefix + "leb, " + prefix + "le, " + prefix +
                "ke and " + prefix + "rss)";
  } else if (!l2r2.empty()) {
    c.model = VoiceCoil::Model::kL2R2;
    if (l2r2.size() < std::size(kL2R2Keys))
      c.error = "missing for the l2r2 voice-coil model: " +
                joined_keys(coil_keys(given, kL2R2Keys, false, prefix)) +
                " (it takes " + prefix + "l2 and " + prefix + "r2)";
  }
  return c;
}
