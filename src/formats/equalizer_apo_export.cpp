// Equalizer APO's configuration text.
#include "acoustics/filter_design.h"
#include "formats/dsp_export.h"
#include "formats/formats.h"

namespace {

using Kind = ActiveFilter::Kind;

// A frequency as the program reads it back: it takes a point before
// exactly three last digits for a thousands separator ("1.234" is 1234),
// so such a number gets a fourth decimal, a zero.
std::string frequency(double f_hz) {
  std::string s = dsp_number(f_hz);
  if (s.find_first_of("eE") == std::string::npos && s.size() >= 5 &&
      s[s.size() - 4] == '.')
    s += '0';
  return s;
}

struct Writer {
  std::string out;
  int count = 0;

  void line(const std::string& text) {
    out += "Filter " + std::to_string(++count) + ": ON " + text + "\n";
  }
  void fq(const char* type, double f_hz, double q) {
    line(std::string(type) + " Fc " + frequency(f_hz) + " Hz Q " +
         dsp_number(q));
  }
  void fgq(const char* type, double f_hz, double gain_db, double q) {
    line(std::string(type) + " Fc " + frequency(f_hz) + " Hz Gain " +
         dsp_number(gain_db) + " dB Q " + dsp_number(q));
  }
  void iir(const Biquad& b) {
    line("IIR Order 2 Coefficients " + dsp_number(b.b0) + " " +
         dsp_number(b.b1) + " " + dsp_number(b.b2) + " 1 " + dsp_number(b.a1) +
         " " + dsp_number(b.a2));
  }

  void filter(const RealisedFilter& r, double fs, bool fractional_delay) {
    const ActiveFilter& f = r.filter;
    switch (f.kind) {
      case Kind::kLowpass:
      case Kind::kHighpass: {
        const bool high = f.kind == Kind::kHighpass;
        std::size_t k = 0;
        for (const PrototypeSection& p :
             alignment_sections(f.alignment, f.order)) {
          if (p.first_order)
            iir(r.digital[k]);
          else
            fq(high ? "HPQ" : "LPQ", high ? f.f_hz / p.r : f.f_hz * p.r, p.q);
          ++k;
        }
        break;
      }
      case Kind::kLowpass2:
        fq("LPQ", f.f_hz, f.q);
        break;
      case Kind::kHighpass2:
        fq("HPQ", f.f_hz, f.q);
        break;
      case Kind::kBandpass:
        fq("BP", f.f_hz, f.q);
        break;
      case Kind::kNotch:
        fq("NO", f.f_hz, f.q);
        break;
      case Kind::kAllpass:
        fq("AP", f.f_hz, f.q);
        break;
      case Kind::kPeak:
        fgq("PK", f.f_hz, f.gain_db, f.q);
        break;
      case Kind::kLowshelf:
      case Kind::kHighshelf:
        fgq(f.kind == Kind::kLowshelf ? "LSC" : "HSC", f.f_hz, f.gain_db,
            shelf_q(f));
        break;
      case Kind::kGain:
        out += "Preamp: " + dsp_number(f.gain_db) + " dB\n";
        break;
      case Kind::kDelay: {
        // In ms times FS first, as the chain takes it: 0.3 ms at 48 kHz
        // is 14.4 samples.
        const double samples = f.delay_ms * fs / 1000;
        if (fractional_delay)
          out += "# " + dsp_number(samples) +
                 " samples: Equalizer APO rounds the delay to whole ones\n";
        out += "Delay: " + dsp_number(r.delay_s * 1000) + " ms\n";
        break;
      }
      case Kind::kAllpass1:
      case Kind::kLinkwitz:
      case Kind::kInvert:
      case Kind::kBiquad:
        for (const Biquad& b : r.digital) iir(b);
        break;
    }
  }
};

}  // namespace

std::string equalizer_apo_text(const DspSetup& setup) {
  const std::size_t n = setup.amplifiers.size();
  const std::string fs = dsp_number(setup.sample_rate_hz);
  Writer w;
  std::string& out = w.out;
  out = "# " + dsp_comment_text(setup.program) + ": " +
        dsp_comment_text(setup.title) +
        "\n# The filters for Equalizer APO at " + fs +
        " Hz (the IIR lines hold at that rate only).\n# Channels: " +
        dsp_outputs_text(setup, 1) +
        ";\n# the left speaker's fed from channel 1 (L), the right's from "
        "channel 2 (R).\n";
  std::string copy = "Copy:";
  for (std::size_t c = 1; c <= 2 * n; ++c)
    copy += " " + std::to_string(c) + "=" + (c <= n ? "1" : "2");
  out += copy + "\n";
  for (std::size_t i = 0; i < n; ++i) {
    const DspAmplifier& a = setup.amplifiers[i];
    out += "\n# " + dsp_comment_text(a.name) +
           "\nChannel: " + std::to_string(i + 1) + " " +
           std::to_string(n + i + 1) + "\n";
    out += "Preamp: " + dsp_number(-a.headroom_db) + " dB\n";
    for (const RealisedFilter& r : a.chain->filters())
      w.filter(r, setup.sample_rate_hz, setup.fractional_delay);
  }
  return out;
}
