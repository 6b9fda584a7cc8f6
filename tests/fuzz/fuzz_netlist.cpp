// Any text through the netlist reader: a file is either refused with one
// line naming it, or read into a circuit that keeps every promise of the
// reader: two distinct nodes per element, all of them known, the
// circuit's own check passed, values finite and above zero, sources with
// chains of filters that can be realised,
// drivers with one load each, and an .ac line that gives at least two
// rising frequencies; a message is one short line. Built with
// -DRODELAK_FUZZ=ON; .ci/run fuzzes it from tests/fuzz/corpus_netlist.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "acoustics/circuit_check.h"
#include "formats/netlist.h"
#include "formats/text.h"

namespace {

void check_nodes(const Netlist& n, int a, int b) {
  const int count = static_cast<int>(n.nodes.size());
  if (a < 0 || b < 0 || a >= count || b >= count || a == b) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  NetlistReading r = read_netlist(text, "fuzz.cir");
  if (!r.error.empty()) {
    // Fields quoted in a message are cut, so that it stays short whatever
    // the file holds.
    if (r.netlist || r.error.rfind("fuzz.cir:", 0) != 0 ||
        r.error.find('\n') != std::string::npos || r.error.size() > 1000)
      std::abort();
    return 0;
  }
  if (!r.netlist) std::abort();
  const Netlist& n = *r.netlist;
  if (n.nodes.empty() || n.drivers.empty()) std::abort();
  if (n.sources.empty() || n.sources.size() > kNetlistMaxSources) std::abort();
  if (n.sample_rate_hz && !(*n.sample_rate_hz > 0)) std::abort();
  for (const NetlistSource& v : n.sources) {
    check_nodes(n, v.plus, v.minus);
    if (!std::isfinite(v.ac_v) || !(v.ac_v > 0) || !std::isfinite(v.phase_deg))
      std::abort();
    // Every filter realisable, its name once in its chain, and the chain's
    // response finite where the circuit may be solved.
    if (v.filters.size() > kNetlistMaxFilters) std::abort();
    std::vector<ActiveFilter> chain;
    for (std::size_t i = 0; i < v.filters.size(); ++i) {
      if (filter_refusal(v.filters[i].filter, n.sample_rate_hz)) std::abort();
      for (std::size_t j = 0; j < i; ++j)
        if (lower(v.filters[j].name) == lower(v.filters[i].name)) std::abort();
      chain.push_back(v.filters[i].filter);
    }
    const FilterChain c(chain, n.sample_rate_hz, n.fractional_delay);
    for (double f : {1.0, 1000.0, 20000.0})
      if (!n.sample_rate_hz || f <= *n.sample_rate_hz / 2) {
        const std::complex<double> h = c.response(f);
        if (!std::isfinite(h.real()) || !std::isfinite(h.imag())) std::abort();
      }
  }
  for (const NetlistPart& p : n.parts) {
    check_nodes(n, p.a, p.b);
    if (!std::isfinite(p.value) || !(p.value > 0)) std::abort();
  }
  for (const NetlistDriver& d : n.drivers) {
    check_nodes(n, d.a, d.b);
    if (d.frd_file.empty() != n.drivers[0].frd_file.empty()) std::abort();
    if (d.minimum_phase && d.frd_file.empty()) std::abort();
    if (d.load == NetlistDriver::kResistance ? !(d.r_ohm > 0)
                                             : d.load_file.empty())
      std::abort();
    if (!(d.vref_v > 0) || !std::isfinite(d.vref_v) || !std::isfinite(d.z_mm))
      std::abort();
  }
  // What the reader accepts, the circuit's own check accepts.
  Circuit c;
  c.node_count = static_cast<int>(n.nodes.size());
  for (const NetlistPart& p : n.parts)
    c.parts.push_back({PartKind::kResistor, p.a, p.b, p.value});
  for (const NetlistDriver& d : n.drivers) {
    CircuitDriver k;
    k.a = d.a;
    k.b = d.b;
    c.drivers.push_back(k);
  }
  c.sources.clear();
  for (const NetlistSource& v : n.sources)
    c.sources.push_back(CircuitSource{v.plus, v.minus, 1.0, {}});
  if (check_circuit(c)) std::abort();
  if (n.sweep) {
    std::vector<double> f = sweep_frequencies(*n.sweep);
    if (f.size() < 2 || f.size() > std::size_t(kSweepMaxPoints)) std::abort();
    for (std::size_t i = 1; i < f.size(); ++i)
      if (!(f[i] > f[i - 1]) || !std::isfinite(f[i])) std::abort();
  }
  return 0;
}
