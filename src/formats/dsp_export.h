// The filter chains of an active crossover as the files DSPs read, one
// unit per form:
//   camilladsp_export     CamillaDSP 3's YAML configuration
//   equalizer_apo_export  Equalizer APO's configuration text
//   minidsp_export        miniDSP's biquad text
//   biquad_csv_export     every section's biquad as a CSV table
// Each writes the chains realised at their sample rate (acoustics/
// filters.h), numbers in their shortest form that reads back the same.
// The speakers' two input channels are split into one output channel per
// amplifier: outputs 0 .. N-1 (Equalizer APO's channels 1 .. N) are the left
// speaker's amplifiers in their order, fed from input 0 (L), and N .. 2N-1
// the right speaker's, fed from input 1 (R).
//
// Conventions of the forms:
//   - CamillaDSP: a filter as its native type where it has one (Biquad
//     Lowpass, Highpass, Peaking, Lowshelf, Highshelf, Notch, Bandpass,
//     Allpass, LowpassFO, HighpassFO, AllpassFO, LinkwitzTransform, Free;
//     BiquadCombo ButterworthLowpass/Highpass and LinkwitzRileyLowpass/
//     Highpass; Gain, inversion as a Gain with inverted: true; Delay in ms),
//     a Bessel filter as its sections; a shelf given its slope S as
//     `slope` in dB per octave, 12 S. A chain's headroom is the mixer's
//     gain of its outputs, -H dB.
//   - Equalizer APO: `Filter N: ON` LPQ, HPQ, BP, NO, AP, PK and the
//     mid-point shelves LSC, HSC, each with its Q written, since the
//     program's defaults are not ours; other sections as `IIR Order 2
//     Coefficients b0 b1 b2 a0 a1 a2` (a0 = 1) at the sample rate; a gain as
//     `Preamp: G dB`, the headroom as `Preamp: -H dB` first; `Delay: D ms`.
//     A frequency whose text has exactly three decimals is written with a
//     fourth, a zero, as the program takes "1.234" for 1234.
//   - miniDSP: `biquadK,` then `b0=`, `b1=`, `b2=`, `a1=`, `a2=` lines, a1
//     and a2 of the sign opposite to ours (y = b0 x + ... + a1 y1 + a2 y2),
//     numbered from 1 per amplifier under a comment line with the
//     amplifier's gain, polarity and delay, which go in the plugin's own
//     controls.
// With fractional delays a file says that the DSP rounds the delay to
// whole samples or approximates it.
#ifndef RODELAK_FORMATS_DSP_EXPORT_H
#define RODELAK_FORMATS_DSP_EXPORT_H

#include <string>
#include <vector>

#include "acoustics/filters.h"

// One amplifier and the chain in front of it.
struct DspAmplifier {
  std::string name;
  std::vector<std::string> filter_names;  // one per filter of the chain
  const FilterChain* chain = nullptr;     // realised at the sample rate
  double headroom_db = 0;                 // the chain's boost, 0 or above
};

struct DspSetup {
  std::string title;    // the circuit's title, for the files' comments
  std::string program;  // "rodelak 1.2.0", in the same comments
  std::vector<DspAmplifier> amplifiers;
  double sample_rate_hz = 48000;  // the chains' own
  bool fractional_delay = false;  // the chains' own
};

// The files' texts; LF line ends.
std::string camilladsp_text(const DspSetup& setup);
std::string equalizer_apo_text(const DspSetup& setup);
std::string minidsp_text(const DspSetup& setup);
// "amplifier,filter,section,b0,b1,b2,a1,a2,fs_hz", one row per section
// (gains and inversions as their constant sections; a delay has none).
std::string biquad_csv_text(const DspSetup& setup);

// What the writers share (dsp_export.cpp).

// What a chain does besides its filtering sections: the sum of its gains,
// whether it is inverted and its whole delay.
struct DspChainSummary {
  double gain_db = 0;
  bool inverted = false;
  double delay_ms = 0;       // as realised
  double delay_samples = 0;  // whole samples, without fractional delays
};
DspChainSummary dsp_chain_summary(const DspAmplifier& amplifier);

// The name of each filter of each amplifier in a file where every name is
// one: its own where no other amplifier's filter has it, else
// "AMPLIFIER.NAME"; a clash left after that gets "_2", "_3" ...
std::vector<std::vector<std::string>> dsp_filter_keys(const DspSetup& setup);

// The outputs of each amplifier, numbered from `first`: "woofer 0 (left)
// and 2 (right), tweeter 1 and 3".
std::string dsp_outputs_text(const DspSetup& setup, int first);

// `text` on one line of a comment: control characters as spaces.
std::string dsp_comment_text(const std::string& text);

// `v` in its shortest form, -0 as 0.
std::string dsp_number(double v);

#endif
