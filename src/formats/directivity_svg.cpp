// LOCAL PLACEHOLDER, never committed: replaced by the cta branch's body.
#include "formats/directivity_svg.h"
std::string spinorama_svg(const std::vector<double>&, const Cta2034Curves&, const std::string&) { return "<svg/>"; }
std::string polar_svg(const std::vector<double>&, const PolarMap&, const PolarMap&, bool, const std::string&) { return "<svg/>"; }
