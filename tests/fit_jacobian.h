// The fit's exact Jacobian against central differences of its residuals,
// for the tests of the fit and of the circuit's fit model.
#ifndef RODELAK_TESTS_FIT_JACOBIAN_H
#define RODELAK_TESTS_FIT_JACOBIAN_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "acoustics/crossover_fit.h"

namespace {

struct JacobianEntries {
  std::size_t zeros = 0, moving = 0;
};

// Expects fit_jacobian(p, values) to equal the central differences of
// fit_residuals by log v (so that every column is in dB) to 1e-6 relative,
// and counts its entries that are zero and those that are not.
inline JacobianEntries expect_jacobian_matches_differences(
    const FitProblem& p, const std::vector<double>& values) {
  JacobianEntries n;
  const std::vector<std::vector<double>> jac = fit_jacobian(p, values);
  const std::vector<double> r = fit_residuals(p, values);
  EXPECT_EQ(jac.size(), r.size());
  if (jac.size() != r.size()) return n;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double h = 1e-5;
    std::vector<double> up = values, down = values;
    up[k] *= std::exp(h), down[k] *= std::exp(-h);
    const std::vector<double> ru = fit_residuals(p, up),
                              rd = fit_residuals(p, down);
    for (std::size_t j = 0; j < r.size(); ++j) {
      const double fd = (ru[j] - rd[j]) / (2 * h);
      const double exact = jac[j][k] * values[k];
      EXPECT_NEAR(exact, fd, 1e-6 * std::max(std::abs(fd), 1e-2))
          << "residual " << j << " part " << k;
      (exact == 0 ? n.zeros : n.moving) += 1;
    }
  }
  return n;
}

}  // namespace

#endif
