// CamillaDSP 3's configuration, written by hand: a small, fixed shape.
#include <set>

#include "acoustics/filter_design.h"
#include "formats/dsp_export.h"
#include "formats/formats.h"

namespace {

using Kind = ActiveFilter::Kind;
using Alignment = ActiveFilter::Alignment;

// A YAML double-quoted scalar: every name, whatever its bytes, reads back
// as itself.
std::string quoted(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A number that every YAML schema reads as one: an exponent's mantissa
// with a point ("1.0e-05"; YAML 1.1 reads "1e-05" as text).
std::string number(double v) {
  std::string s = dsp_number(v);
  const std::size_t e = s.find('e');
  if (e != std::string::npos && s.find('.') == std::string::npos)
    s.insert(e, ".0");
  return s;
}

struct Writer {
  std::string out;
  std::set<std::string> keys;  // every filter's, for the sections' names

  void parameters(const std::string& key, const char* type,
                  const std::string& parameters) {
    out += "  " + quoted(key) + ":\n    type: " + type + "\n    parameters:\n" +
           parameters;
  }
  static std::string field(const char* name, const std::string& value) {
    return std::string("      ") + name + ": " + value + "\n";
  }
  void biquad(const std::string& key, const char* type,
              const std::string& fields) {
    parameters(key, "Biquad", field("type", type) + fields);
  }

  // A Bessel filter's sections, each a biquad of its own named
  // "KEY.1" ...; their names.
  std::vector<std::string> sections(const std::string& key,
                                    const ActiveFilter& f) {
    std::vector<std::string> names;
    const bool high = f.kind == Kind::kHighpass;
    int k = 0;
    for (const PrototypeSection& p : alignment_sections(f.alignment, f.order)) {
      std::string name = key + "." + std::to_string(++k);
      while (keys.count(name)) name += "_";
      keys.insert(name);
      const double at = high ? f.f_hz / p.r : f.f_hz * p.r;
      if (p.first_order)
        biquad(name, high ? "HighpassFO" : "LowpassFO",
               field("freq", number(at)));
      else
        biquad(name, high ? "Highpass" : "Lowpass",
               field("freq", number(at)) + field("q", number(p.q)));
      names.push_back(name);
    }
    return names;
  }

  // The filter as CamillaDSP's own; the names of the filters written.
  std::vector<std::string> filter(const std::string& key,
                                  const RealisedFilter& r,
                                  bool fractional_delay) {
    const ActiveFilter& f = r.filter;
    const std::string freq = field("freq", number(f.f_hz));
    const std::string q = field("q", number(f.q));
    const std::string gain = field("gain", number(f.gain_db));
    switch (f.kind) {
      case Kind::kLowpass:
      case Kind::kHighpass: {
        if (f.alignment == Alignment::kBessel) return sections(key, f);
        const bool high = f.kind == Kind::kHighpass;
        const char* type =
            f.alignment == Alignment::kButterworth
                ? (high ? "ButterworthHighpass" : "ButterworthLowpass")
                : (high ? "LinkwitzRileyHighpass" : "LinkwitzRileyLowpass");
        parameters(key, "BiquadCombo",
                   field("type", type) + freq +
                       field("order", std::to_string(f.order)));
        break;
      }
      case Kind::kLowpass2:
        biquad(key, "Lowpass", freq + q);
        break;
      case Kind::kHighpass2:
        biquad(key, "Highpass", freq + q);
        break;
      case Kind::kBandpass:
        biquad(key, "Bandpass", freq + q);
        break;
      case Kind::kNotch:
        biquad(key, "Notch", freq + q);
        break;
      case Kind::kAllpass:
        biquad(key, "Allpass", freq + q);
        break;
      case Kind::kAllpass1:
        biquad(key, "AllpassFO", freq);
        break;
      case Kind::kPeak:
        biquad(key, "Peaking", freq + gain + q);
        break;
      case Kind::kLowshelf:
      case Kind::kHighshelf:
        biquad(key, f.kind == Kind::kLowshelf ? "Lowshelf" : "Highshelf",
               freq + gain + (f.slope ? field("slope", number(12 * f.q)) : q));
        break;
      case Kind::kLinkwitz:
        biquad(key, "LinkwitzTransform",
               field("freq_act", number(f.f_hz)) + field("q_act", number(f.q)) +
                   field("freq_target", number(f.fp_hz)) +
                   field("q_target", number(f.qp)));
        break;
      case Kind::kGain:
        parameters(key, "Gain", gain + field("inverted", "false"));
        break;
      case Kind::kInvert:
        parameters(key, "Gain", field("gain", "0") + field("inverted", "true"));
        break;
      case Kind::kDelay:
        if (fractional_delay)
          out +=
              "  # CamillaDSP takes the fraction of a sample by an all-pass,\n"
              "  # exact up to about a quarter of the sample rate.\n";
        parameters(key, "Delay",
                   field("delay", number(r.delay_s * 1000)) +
                       field("unit", "ms") +
                       field("subsample", fractional_delay ? "true" : "false"));
        break;
      case Kind::kBiquad: {
        const Biquad& b = f.biquad;
        biquad(key, "Free",
               field("a1", number(b.a1)) + field("a2", number(b.a2)) +
                   field("b0", number(b.b0)) + field("b1", number(b.b1)) +
                   field("b2", number(b.b2)));
        break;
      }
    }
    return {key};
  }
};

std::string channel_list(std::size_t a, std::size_t b) {
  return "[" + std::to_string(a) + ", " + std::to_string(b) + "]";
}

}  // namespace

std::string camilladsp_text(const DspSetup& setup) {
  const std::size_t n = setup.amplifiers.size();
  const std::string fs = dsp_number(setup.sample_rate_hz);
  const std::vector<std::vector<std::string>> keys = dsp_filter_keys(setup);
  Writer w;
  for (const std::vector<std::string>& own : keys)
    w.keys.insert(own.begin(), own.end());

  std::string& out = w.out;
  out = "# " + dsp_comment_text(setup.program) +
        ": the filters of the circuit for CamillaDSP 3, at " + fs +
        " Hz.\n# Outputs: " + dsp_outputs_text(setup, 0) +
        ";\n# the left speaker's fed from input 0, the right's from input 1.\n";
  out += "title: " + quoted(setup.title) + "\n";
  out += "description: " + quoted(setup.program + ", at " + fs + " Hz") + "\n";
  out +=
      "# devices: your own capture and playback devices, at the filters' "
      "rate:\n# devices:\n#   samplerate: " +
      fs +
      "\n#   chunksize: 1024\n#   capture:\n#     type: ...\n#     channels: "
      "2\n#   playback:\n#     type: ...\n#     channels: " +
      std::to_string(2 * n) + "\n";

  std::vector<std::vector<std::string>> steps;
  out += "filters:";
  std::size_t written = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DspAmplifier& a = setup.amplifiers[i];
    std::vector<std::string> step;
    for (std::size_t k = 0; k < a.chain->filters().size(); ++k) {
      if (written++ == 0) out += "\n";
      for (const std::string& name :
           w.filter(keys[i][k], a.chain->filters()[k], setup.fractional_delay))
        step.push_back(name);
    }
    steps.push_back(std::move(step));
  }
  if (written == 0) out += " {}\n";

  out += "mixers:\n  \"split\":\n    description: " +
         quoted("two input channels to " + std::to_string(2 * n) +
                " amplifiers, each at its chain's headroom") +
         "\n    channels:\n      in: 2\n      out: " + std::to_string(2 * n) +
         "\n    mapping:\n";
  for (std::size_t dest = 0; dest < 2 * n; ++dest)
    out +=
        "      - dest: " + std::to_string(dest) +
        "\n        sources:\n          - channel: " + (dest < n ? "0" : "1") +
        "\n            gain: " +
        number(-setup.amplifiers[dest % n].headroom_db) +
        "\n            inverted: false\n";

  out += "pipeline:\n  - type: Mixer\n    name: \"split\"\n";
  for (std::size_t i = 0; i < n; ++i) {
    if (steps[i].empty()) continue;
    out += "  - type: Filter\n    description: " +
           quoted(setup.amplifiers[i].name) +
           "\n    channels: " + channel_list(i, n + i) + "\n    names:\n";
    for (const std::string& name : steps[i])
      out += "      - " + quoted(name) + "\n";
  }
  return out;
}
