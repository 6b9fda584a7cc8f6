// A near-field and a far-field measurement joined into one response, as a
// builder measures at home: the far field gated against the room's
// reflections is right above a few hundred hertz, the near field at the
// cone (and port) below.
//
// The near field, complex, at the cone's rows inside the port's range:
//   N(f) = [C(f) + s P(f)] B(f),  s = +-(Dport / Dcone)
// C the cone's and P the port's near-field response, their own phases as
// measured; s scales the port by 20 log10(Dport / Dcone) dB, since the
// pressure at a piston's centre in its near field is proportional to its
// volume velocity over its radius (Keele), and is negative for a port of
// reversed polarity. B is the baffle's response (baffle.h), 1 without a
// baffle: the near field is in half space, and B puts in the step to full
// space and the edges' ripple that the far field holds. The port is taken
// at the cone's position on the baffle. A port's flow is minus the box's
// pressure over s Map (a double pole at 0 Hz with a minus sign), so two
// minimum phases made from levels alone sum right with s negative.
//
// The level shift: the splice fs, the band [fs 2^(-1/6), fs 2^(1/6)] (a
// third of an octave), the far field's rows fi in it:
//   shift = mean_i (Lfar(fi) - Lnear(fi))  dB
// Lnear read between its rows linearly in log f (measured_curve.h).
//
// The join, on levels in dB, with f1 = fs 2^(-w/2), f2 = fs 2^(w/2), w the
// width in octaves:
//   L(f) = Lnear(f) + shift                       f < f1
//   L(f) = (1 - t) (Lnear(f) + shift) + t Lfar(f)  t = log(f/f1) / log(f2/f1)
//   L(f) = Lfar(f)                                f > f2
// at the near field's rows below f1, both fields' rows from f1 to f2 and
// the far field's rows above f2. Phases are not joined.
//
// The phase: the minimum phase of L (minimum_phase.h) minus 360 f tau
// degrees, tau the far field's excess delay (phase_delay.h) when the far
// field has a phase: the time of flight the far field measured.
//
// SI units: Hz, seconds; levels in dB, phases in degrees.
//
// Reference: D. B. Keele, "Low-Frequency Loudspeaker Assessment by
// Nearfield Sound-Pressure Measurement", J. Audio Eng. Soc. 22(3), 1974.
#ifndef RODELAK_ACOUSTICS_NEAR_FAR_MERGE_H
#define RODELAK_ACOUSTICS_NEAR_FAR_MERGE_H

#include <complex>
#include <optional>
#include <vector>

#include "acoustics/measured_curve.h"
#include "acoustics/minimum_phase.h"
#include "acoustics/phase_delay.h"

struct PortNearField {
  const MeasuredCurve* curve;  // the port's near-field response
  double diameter_ratio;       // Dport / Dcone, positive
  bool reversed = false;       // the port's polarity reversed
};

// N(f) at the cone's rows inside the port's range (all of them without a
// port); `baffle`, when not empty, gives B at each of the cone's rows. The
// phases unwrapped along the rows.
std::vector<MeasurementPoint> near_field(
    const MeasuredCurve& cone, const std::optional<PortNearField>& port,
    const std::vector<std::complex<double>>& baffle = {});

struct SpliceBand {
  double low_hz, high_hz;              // the crossfade, f1 and f2
  double level_low_hz, level_high_hz;  // the level band, a third of an octave
  // What a field must cover: the crossfade and the level band together.
  double span_low_hz() const;
  double span_high_hz() const;
};
// The band of a splice at `splice_hz` > 0 with a crossfade `width_octaves`
// > 0 wide.
SpliceBand splice_band(double splice_hz, double width_octaves);

// Whether `c` covers the crossfade and the level band of `b`.
bool covers_splice(const MeasuredCurve& c, const SpliceBand& b);

struct MergedLevel {
  std::vector<double> f_hz, level_db;
  double level_shift_db;
  std::size_t shift_rows;  // the far field's rows in the level band
};

// The join above. Precondition: covers_splice for both curves;
// nullopt when the far field has no row in the level band.
std::optional<MergedLevel> merge_levels(const MeasuredCurve& near,
                                        const MeasuredCurve& far,
                                        const SpliceBand& b);

// The far field's excess delay, from its measured phase and the minimum
// phase of its level; nullopt when fewer than eight of its rows lie within
// 10 dB of its median level. Precondition: minimum_phase_refusal is empty
// for its frequencies.
std::optional<ExcessDelay> far_field_delay(const MeasuredCurve& far);

// The phase of `m`: its minimum phase minus 360 f `delay_s` degrees, with
// the slopes its tails used. Precondition: minimum_phase_refusal is empty
// for m.f_hz.
MinimumPhase merged_phase(const MergedLevel& m, double delay_s);

#endif
