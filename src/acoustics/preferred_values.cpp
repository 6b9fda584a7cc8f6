#include "acoustics/preferred_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// IEC 60063, the values of each series in the decade from 1.
constexpr double kE6[] = {1.0, 1.5, 2.2, 3.3, 4.7, 6.8};
constexpr double kE12[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7,
                           3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
constexpr double kE24[] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0,
                           2.2, 2.4, 2.7, 3.0, 3.3, 3.6, 3.9, 4.3,
                           4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};
constexpr double kE48[] = {
    1.00, 1.05, 1.10, 1.15, 1.21, 1.27, 1.33, 1.40, 1.47, 1.54, 1.62, 1.69,
    1.78, 1.87, 1.96, 2.05, 2.15, 2.26, 2.37, 2.49, 2.61, 2.74, 2.87, 3.01,
    3.16, 3.32, 3.48, 3.65, 3.83, 4.02, 4.22, 4.42, 4.64, 4.87, 5.11, 5.36,
    5.62, 5.90, 6.19, 6.49, 6.81, 7.15, 7.50, 7.87, 8.25, 8.66, 9.09, 9.53};
constexpr double kE96[] = {
    1.00, 1.02, 1.05, 1.07, 1.10, 1.13, 1.15, 1.18, 1.21, 1.24, 1.27, 1.30,
    1.33, 1.37, 1.40, 1.43, 1.47, 1.50, 1.54, 1.58, 1.62, 1.65, 1.69, 1.74,
    1.78, 1.82, 1.87, 1.91, 1.96, 2.00, 2.05, 2.10, 2.15, 2.21, 2.26, 2.32,
    2.37, 2.43, 2.49, 2.55, 2.61, 2.67, 2.74, 2.80, 2.87, 2.94, 3.01, 3.09,
    3.16, 3.24, 3.32, 3.40, 3.48, 3.57, 3.65, 3.74, 3.83, 3.92, 4.02, 4.12,
    4.22, 4.32, 4.42, 4.53, 4.64, 4.75, 4.87, 4.99, 5.11, 5.23, 5.36, 5.49,
    5.62, 5.76, 5.90, 6.04, 6.19, 6.34, 6.49, 6.65, 6.81, 6.98, 7.15, 7.32,
    7.50, 7.68, 7.87, 8.06, 8.25, 8.45, 8.66, 8.87, 9.09, 9.31, 9.53, 9.76};

bool close_to(double a, double b) {
  return std::abs(a - b) <= 1e-9 * std::abs(b);
}

}  // namespace

std::vector<double> e_series(int values_per_decade) {
  switch (values_per_decade) {
    case 6:
      return {std::begin(kE6), std::end(kE6)};
    case 12:
      return {std::begin(kE12), std::end(kE12)};
    case 24:
      return {std::begin(kE24), std::end(kE24)};
    case 48:
      return {std::begin(kE48), std::end(kE48)};
    case 96:
      return {std::begin(kE96), std::end(kE96)};
    default:
      return {};
  }
}

std::optional<int> e_series_named(std::string_view name) {
  if (name.size() < 2 ||
      std::tolower(static_cast<unsigned char>(name[0])) != 'e')
    return std::nullopt;
  for (int n : {6, 12, 24, 48, 96})
    if (name.substr(1) == std::to_string(n)) return n;
  return std::nullopt;
}

Bracket bracket_in_series(double value, int values_per_decade) {
  const std::vector<double> series = e_series(values_per_decade);
  // The decade holding the value, and the series spread over it and its
  // neighbours so that a value just below a decade's 1.0 finds it.
  double decade = std::pow(10.0, std::floor(std::log10(value)));
  std::vector<double> candidates;
  for (double scale : {decade / 10, decade, decade * 10})
    for (double m : series) candidates.push_back(m * scale);
  for (double c : candidates)
    if (close_to(value, c)) return {c, c};
  auto upper = std::upper_bound(candidates.begin(), candidates.end(), value);
  return {*(upper - 1), *upper};
}

Bracket bracket_in_steps(double value, double step) {
  double n = value / step;
  double nearest = std::round(n);
  if (nearest >= 1 && std::abs(n - nearest) <= 1e-9 * nearest)
    return {nearest * step, nearest * step};
  if (n < 1) return {step, step};  // no coil below one step
  return {std::floor(n) * step, std::ceil(n) * step};
}

double rounded_to_digits(double value, int digits) {
  char buf[64];
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                    std::clamp(digits, 1, 17) - 1);
  double v = value;
  std::from_chars(buf, r.ptr, v);
  return v;
}

int series_digits(int values_per_decade) {
  return values_per_decade >= 48 ? 3 : 2;
}

double rounded_to_step(double value, double step) {
  int decimals = 0;
  for (double scaled = step;
       decimals < 12 && std::abs(scaled - std::round(scaled)) > 1e-9 * scaled;
       scaled *= 10)
    ++decimals;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, std::round(value / step) * step,
                         std::chars_format::fixed, decimals);
  double v = value;
  std::from_chars(buf, r.ptr, v);
  return v;
}
