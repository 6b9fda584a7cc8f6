#include "cli/response_options.h"

#include "acoustics/response.h"
#include "cli/report.h"

void define_range_options(Inputs& in, double fmin_hz, double fmax_hz) {
  in.option("--fmin", "HZ",
            "lowest frequency of the response; default " +
                three_digits(fmin_hz) + " Hz");
  in.option("--fmax", "HZ",
            "highest frequency of the response; default " +
                three_digits(fmax_hz) + " Hz");
}

void define_response_options(Inputs& in, double fmin_hz, double fmax_hz) {
  in.flag("--response",
          "instead of the results, the frequency response as a CSV table");
  in.option("--svg", "FILE",
            "also writes a picture of the frequency response to FILE");
  define_range_options(in, fmin_hz, fmax_hz);
}

bool response_shown(const Inputs& in) {
  return in.flag("--response") || in.given("--svg");
}

std::vector<double> response_grid(const Inputs& in, double fmin_hz,
                                  double fmax_hz) {
  if (in.flag("--response") && in.flag("--json"))
    throw BadInput{"--response and --json cannot be used together"};
  double fmin = in.given("--fmin") ? in.positive("--fmin") : fmin_hz;
  double fmax = in.given("--fmax") ? in.positive("--fmax") : fmax_hz;
  if (!(fmin < fmax)) {
    if (in.given("--fmin"))
      throw BadInput{"--fmin: " + in_quotes(in.text("--fmin")) +
                     " must be below --fmax (" + shortest_text(fmax) + ")"};
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " must be above --fmin (" + shortest_text(fmin) + ")"};
  }
  // Six decades at 24 points an octave keep the picture small.
  if (fmax / fmin > 1e6)
    throw BadInput{"--fmax: " + in_quotes(in.text("--fmax")) +
                   " is more than six decades above --fmin (" +
                   shortest_text(fmin) + ")"};
  return log_frequencies(fmin, fmax);
}
