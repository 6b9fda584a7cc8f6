// Every section's biquad as a CSV table.
#include "formats/dsp_export.h"
#include "formats/formats.h"
#include "formats/table.h"

std::string biquad_csv_text(const DspSetup& setup) {
  std::vector<std::vector<std::string>> rows;
  const std::string fs = dsp_number(setup.sample_rate_hz);
  for (const DspAmplifier& a : setup.amplifiers)
    for (std::size_t i = 0; i < a.chain->filters().size(); ++i) {
      const RealisedFilter& r = a.chain->filters()[i];
      for (std::size_t k = 0; k < r.digital.size(); ++k) {
        const Biquad& b = r.digital[k];
        rows.push_back({a.name, a.filter_names[i], std::to_string(k + 1),
                        dsp_number(b.b0), dsp_number(b.b1), dsp_number(b.b2),
                        dsp_number(b.a1), dsp_number(b.a2), fs});
      }
    }
  return csv_text(
      {"amplifier", "filter", "section", "b0", "b1", "b2", "a1", "a2", "fs_hz"},
      rows);
}
