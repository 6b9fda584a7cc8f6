#include "formats/dsp_export.h"

#include <map>
#include <set>

#include "formats/formats.h"

DspChainSummary dsp_chain_summary(const DspAmplifier& amplifier) {
  DspChainSummary s;
  for (const RealisedFilter& r : amplifier.chain->filters()) {
    switch (r.filter.kind) {
      case ActiveFilter::Kind::kGain:
        s.gain_db += r.filter.gain_db;
        break;
      case ActiveFilter::Kind::kInvert:
        s.inverted = !s.inverted;
        break;
      case ActiveFilter::Kind::kDelay:
        s.delay_ms += r.delay_s * 1000;
        s.delay_samples += r.delay_samples;
        break;
      default:
        break;
    }
  }
  return s;
}

std::vector<std::vector<std::string>> dsp_filter_keys(const DspSetup& setup) {
  std::map<std::string, int> amplifiers_with;
  for (const DspAmplifier& a : setup.amplifiers) {
    const std::set<std::string> own(a.filter_names.begin(),
                                    a.filter_names.end());
    for (const std::string& name : own) ++amplifiers_with[name];
  }
  std::set<std::string> taken;
  std::vector<std::vector<std::string>> keys;
  for (const DspAmplifier& a : setup.amplifiers) {
    std::vector<std::string> own;
    for (const std::string& name : a.filter_names) {
      const std::string base =
          amplifiers_with[name] > 1 ? a.name + "." + name : name;
      std::string key = base;
      for (int n = 2; taken.count(key); ++n)
        key = base + "_" + std::to_string(n);
      taken.insert(key);
      own.push_back(key);
    }
    keys.push_back(std::move(own));
  }
  return keys;
}

std::string dsp_outputs_text(const DspSetup& setup, int first) {
  const std::size_t n = setup.amplifiers.size();
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += (i > 0 ? ", " : "") + dsp_comment_text(setup.amplifiers[i].name) +
           " " + std::to_string(first + i) + (i == 0 ? " (left)" : "") +
           " and " + std::to_string(first + n + i) + (i == 0 ? " (right)" : "");
  return out;
}

std::string dsp_comment_text(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

std::string dsp_number(double v) { return shortest_text(v == 0 ? 0.0 : v); }
