#include "cli/circuit_export.h"

#include <algorithm>
#include <memory>

#include "cli/version.h"
#include "formats/dsp_export.h"
#include "formats/text.h"

namespace {

struct Form {
  const char* name;
  std::string (*text)(const DspSetup&);
};

const Form kForms[] = {{"camilladsp", camilladsp_text},
                       {"equalizer-apo", equalizer_apo_text},
                       {"minidsp", minidsp_text},
                       {"biquads", biquad_csv_text}};

}  // namespace

void define_circuit_export(Inputs& in) {
  in.pair("--export", "FORMAT FILE",
          "also writes the filters in front of the amplifiers, as their "
          "biquads at the circuit's .samplerate, to FILE for a DSP: FORMAT "
          "camilladsp (CamillaDSP 3's YAML), equalizer-apo (Equalizer APO's "
          "configuration), minidsp (miniDSP's biquads) or biquads (a CSV of "
          "every biquad)");
}

void add_circuit_export(const Inputs& in, const std::string& file,
                        const Netlist& n, Report& r) {
  if (!in.given("--export")) return;
  const std::vector<std::string>& e = in.texts("--export");
  if (e.size() != 2)
    throw BadInput{
        "--export takes FORMAT and FILE, as in --export camilladsp dsp.yml"};
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (e[0] == f.name) form = &f;
  if (!form)
    throw BadInput{"--export: " + in_quotes(e[0]) +
                   " is not camilladsp, equalizer-apo, minidsp or biquads"};
  if (!n.sample_rate_hz)
    throw BadInput{file +
                       ": --export needs the DSP's sample rate: a .samplerate "
                       "line",
                   true};
  const double fs = *n.sample_rate_hz;
  DspSetup setup;
  setup.title = n.title;
  setup.program = std::string("rodelak ") + RODELAK_VERSION;
  setup.sample_rate_hz = fs;
  setup.fractional_delay = n.fractional_delay;
  std::vector<std::unique_ptr<FilterChain>> chains;
  for (const NetlistSource& s : n.sources) {
    std::vector<ActiveFilter> filters;
    DspAmplifier a;
    a.name = lower(s.name.substr(1));
    for (const NetlistFilter& f : s.filters) {
      filters.push_back(f.filter);
      a.filter_names.push_back(f.name);
    }
    chains.push_back(
        std::make_unique<FilterChain>(filters, fs, n.fractional_delay));
    a.chain = chains.back().get();
    a.headroom_db = std::max(
        0.0, largest_gain(*a.chain, std::min(10.0, fs / 4), fs / 2).gain_db);
    setup.amplifiers.push_back(std::move(a));
  }
  r.add_output("--export", e[1], form->text(setup));
}
