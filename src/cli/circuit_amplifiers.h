// The circuit command's amplifiers: each voltage source with the chain of
// filters in front of it (acoustics/filters.h), its gain on the grid and at
// any frequency, and its lines in the report: its lowest load, its chain's
// headroom and sections, a delay's rounding to whole samples.
//
// A circuit of one source without filters is a passive crossover and is
// reported as one; with several sources or any filter each source is an
// amplifier of its own, named by its V name without the V in lower case
// (Vwoofer is "woofer"), as drivers are.
#ifndef RODELAK_CLI_CIRCUIT_AMPLIFIERS_H
#define RODELAK_CLI_CIRCUIT_AMPLIFIERS_H

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "acoustics/circuit.h"
#include "acoustics/filters.h"
#include "cli/driver_loads.h"
#include "cli/inputs.h"
#include "cli/report.h"
#include "formats/netlist.h"
#include "formats/table.h"

// Above this boost a chain is warned of: the DSP must lower its input as
// much to keep from clipping.
inline constexpr double kHeadroomWarningDb = 24;

struct CircuitAmplifier {
  std::string name;  // the columns' name
  const NetlistSource* source;
  FilterChain chain;
  // The chain's largest gain over 10 Hz to FS/2 (analog: 20 kHz).
  ChainPeak peak;
  double voltage_v;  // its AC value, or --voltage's
  // Its boost in dB above 0: the headroom the DSP needs.
  double headroom_db() const { return peak.gain_db > 0 ? peak.gain_db : 0; }
};

// Whether the circuit has amplifiers to report: several sources or any
// filter.
bool has_amplifiers(const Netlist& n);

// The netlist's sources as amplifiers, in file order, each at `voltage`
// where given (--voltage) or else its AC value; none for a circuit without
// amplifiers to report.
std::vector<CircuitAmplifier> circuit_amplifiers(
    const Netlist& n, std::optional<double> voltage = std::nullopt);

// The same, after refusing the options that take one amplifier (--voltage,
// --zma) when there are several; --voltage their voltage otherwise.
std::vector<CircuitAmplifier> check_amplifier_options(const Inputs& in,
                                                      const Netlist& n);

// Refuses, naming `file`, frequencies that reach above half the sample rate
// (the digital filters' response ends at FS/2).
void check_amplifier_grid(const std::string& file, const Netlist& n,
                          const std::vector<double>& f_hz);

// The chains' responses at `f_hz`, one per amplifier.
SourceGains amplifier_gains(const std::vector<CircuitAmplifier>& amplifiers,
                            double f_hz);

// The same at any frequency, for the models between rows (it refers to
// `amplifiers`); none without amplifiers.
GainsAt amplifier_gains_at(const std::vector<CircuitAmplifier>& amplifiers);

// Each source's gain on `f_hz` (c's sources those of the amplifiers, in
// their order); left empty (1) for a source without filters.
void sample_gains(Circuit& c, const std::vector<CircuitAmplifier>& amplifiers,
                  const std::vector<double>& f_hz);

// The amplifiers' lowest loads, as the report gives them.
struct AmplifierLoad {
  double ohm;
  double f_hz;
};

// Per amplifier a table line of its lowest load, its headroom, its chain,
// its delays as realised, and the JSON "amplifiers"; a warning for a chain
// that boosts by more than kHeadroomWarningDb.
void add_circuit_amplifiers(const std::vector<CircuitAmplifier>& amplifiers,
                            const std::vector<AmplifierLoad>& loads, Report& r);

// The response table's columns for --response: with amplifiers, each
// one's NAME_impedance_ohm and NAME_impedance_phase_deg (added to `t` from
// the rows' loads) in place of the one load, then every column of `t`
// after the load's; without, none (all of t's).
std::vector<std::string> amplifier_columns(
    const std::vector<CircuitAmplifier>& amplifiers,
    const std::vector<CircuitRow>& rows, Table& t);

#endif
