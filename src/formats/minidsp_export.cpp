// miniDSP's biquad text, as its plugins' advanced biquad programming
// takes it: one block of biquads per output.
#include "formats/dsp_export.h"
#include "formats/formats.h"

namespace {

using Kind = ActiveFilter::Kind;

// Gains, inversions and delays go in the plugin's own controls.
bool summarised(Kind k) {
  return k == Kind::kGain || k == Kind::kInvert || k == Kind::kDelay;
}

std::string amplifier_line(const DspAmplifier& a, bool fractional_delay) {
  const DspChainSummary s = dsp_chain_summary(a);
  std::string line = "# " + dsp_comment_text(a.name) + ": gain " +
                     dsp_number(s.gain_db) + " dB, polarity " +
                     (s.inverted ? "inverted" : "normal") + ", delay " +
                     dsp_number(s.delay_ms) + " ms";
  if (!fractional_delay && s.delay_ms > 0)
    line += " (" + dsp_number(s.delay_samples) + " samples)";
  else if (fractional_delay && s.delay_ms > 0)
    line += " (the plugin rounds it to its own step)";
  if (a.headroom_db > 0)
    line += ", headroom " + dsp_number(a.headroom_db) + " dB";
  return line + "\n";
}

}  // namespace

std::string minidsp_text(const DspSetup& setup) {
  std::string out = "# " + dsp_comment_text(setup.program) + ": " +
                    dsp_comment_text(setup.title) + "\n# Biquads at " +
                    dsp_number(setup.sample_rate_hz) +
                    " Hz, a1 and a2 with miniDSP's signs; each block goes to "
                    "the outputs\n# " +
                    dsp_outputs_text(setup, 1) + ".\n";
  for (const DspAmplifier& a : setup.amplifiers) {
    out += amplifier_line(a, setup.fractional_delay);
    std::string block;
    int k = 0;
    for (const RealisedFilter& r : a.chain->filters()) {
      if (summarised(r.filter.kind)) continue;
      for (const Biquad& b : r.digital) {
        if (k > 0) block += ",\n";
        block += "biquad" + std::to_string(++k) + ",\nb0=" + dsp_number(b.b0) +
                 ",\nb1=" + dsp_number(b.b1) + ",\nb2=" + dsp_number(b.b2) +
                 ",\na1=" + dsp_number(-b.a1) + ",\na2=" + dsp_number(-b.a2);
      }
    }
    out += k > 0 ? block + "\n" : "# (no biquads)\n";
  }
  return out;
}
