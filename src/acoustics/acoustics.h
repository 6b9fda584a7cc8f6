// The acoustics layer: the textbook physics of crossovers, boxes, ports and
// the networks around a driver, as pure functions from inputs to results in
// double precision, with no input or output of their own. It uses nothing
// of the other layers; the menu, the command line and the file formats are
// built over it. Each header states its model's equations, units and
// references.
#ifndef RODELAK_ACOUSTICS_ACOUSTICS_H
#define RODELAK_ACOUSTICS_ACOUSTICS_H

inline constexpr double kPi = 3.14159265358979323846;

#endif
