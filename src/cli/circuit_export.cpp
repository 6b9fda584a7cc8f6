#include "cli/circuit_export.h"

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

namespace {

// The form --export names, nullptr without it; usage errors as the header
// says.
const Form* export_form(const Inputs& in, const std::string& file,
                        const Netlist& n) {
  if (!in.given("--export")) return nullptr;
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
  return form;
}

}  // namespace

void check_circuit_export(const Inputs& in, const std::string& file,
                          const Netlist& n) {
  export_form(in, file, n);
}

void add_circuit_export(const Inputs& in, const std::string& file,
                        const Netlist& n,
                        const std::vector<CircuitAmplifier>& amplifiers,
                        Report& r) {
  const Form* form = export_form(in, file, n);
  if (!form) return;
  DspSetup setup;
  setup.title = n.title;
  setup.program = std::string("rodelak ") + RODELAK_VERSION;
  setup.sample_rate_hz = *n.sample_rate_hz;
  setup.fractional_delay = n.fractional_delay;
  // A passive circuit's one source: a DSP that passes its input.
  const FilterChain none({}, *n.sample_rate_hz, n.fractional_delay);
  if (amplifiers.empty())
    setup.amplifiers.push_back(
        {lower(n.sources.front().name.substr(1)), {}, &none, 0});
  for (const CircuitAmplifier& a : amplifiers) {
    DspAmplifier d{a.name, {}, &a.chain, a.headroom_db()};
    for (const NetlistFilter& f : a.source->filters)
      d.filter_names.push_back(f.name);
    setup.amplifiers.push_back(std::move(d));
  }
  r.add_output("--export", in.texts("--export")[1], form->text(setup));
}
