// Fractional-octave smoothing of a measured response: at each row f, over
// the window [f 2^(-1/(2N)), f 2^(1/(2N))] cut at the data's ends,
//   level = 10 log10( integral |H|^2 dx / integral dx )        (dB)
//   phase = arg( integral H dx )                                (degrees)
// with x = ln f, each integral by trapezoids between the rows inside the
// window and its two ends, whose values come from the data's interpolation
// (MeasuredCurve: dB and unwrapped phase linear in log f). The phase is
// given within 180 degrees of the row's own, so an unwrapped phase stays
// unwrapped.
#ifndef RODELAK_ACOUSTICS_SMOOTHING_H
#define RODELAK_ACOUSTICS_SMOOTHING_H

#include <vector>

#include "acoustics/measured_curve.h"

// 1/n-octave smoothing of FRD points (levels in dB; rising positive
// frequencies). n is one of 1, 2, 3, 6, 12, 24, 48 (callers check it).
// Without `has_phase` only the level is averaged and each row keeps its
// phase as given.
std::vector<MeasurementPoint> smooth_octave(
    const std::vector<MeasurementPoint>& points, int n, bool has_phase);

#endif
