#include "acoustics/voice_coil.h"

#include "acoustics/acoustics.h"

const char* voice_coil_name(VoiceCoil::Model model) {
  switch (model) {
    case VoiceCoil::Model::kSemi:
      return "semi";
    case VoiceCoil::Model::kL2R2:
      return "l2r2";
    case VoiceCoil::Model::kSimple:
      break;
  }
  return "simple";
}

VoiceCoilSi voice_coil_si(const VoiceCoil& vc) {
  return {vc.model, vc.re_ohm,  vc.le_mh * 1e-3, vc.leb_mh * 1e-3,
          vc.ke_sh, vc.rss_ohm, vc.l2_mh * 1e-3, vc.r2_ohm};
}

std::complex<double> blocked_impedance(const VoiceCoil& vc, double f_hz) {
  const std::complex<double> s(0, 2 * kPi * f_hz);
  return blocked_impedance_at(voice_coil_si(vc), s);
}

std::complex<double> creep_compliance(double cms_m_per_n, double lambda,
                                      double f_hz, double fs_hz) {
  const std::complex<double> s(0, 2 * kPi * f_hz);
  return creep_compliance_at(cms_m_per_n, lambda, 2 * kPi * fs_hz, s);
}
