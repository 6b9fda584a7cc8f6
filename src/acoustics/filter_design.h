// The filters' decomposition into sections (analog_sections, declared in
// filters.h) and the low-pass prototypes of the alignments, normalised to
// F = 1: Butterworth, Linkwitz-Riley and Bessel (phase normalised). Their
// equations and references are in filters.h.
#ifndef RODELAK_ACOUSTICS_FILTER_DESIGN_H
#define RODELAK_ACOUSTICS_FILTER_DESIGN_H

#include <vector>

#include "acoustics/filters.h"

// One section of a normalised low-pass: 1 / (1 + p) (first order) or
// 1 / (p^2 + p/q + 1), p = s / (2 pi r F).
struct PrototypeSection {
  bool first_order;
  double r;  // the section's frequency over F
  double q;  // second order only
};

// The sections of the alignment's low-pass of `order` (one it has), first
// the first-order ones, then by rising Q.
std::vector<PrototypeSection> alignment_sections(
    ActiveFilter::Alignment alignment, int order);

// A shelf's Q: its q, or from its slope S, 1/Q = sqrt((A + 1/A)(1/S - 1)
// + 2), NaN where S is too steep for the gain.
double shelf_q(const ActiveFilter& shelf);

#endif
