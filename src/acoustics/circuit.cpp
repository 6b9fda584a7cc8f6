#include "acoustics/circuit.h"

#include <Eigen/Dense>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "acoustics/acoustics.h"
#include "acoustics/air.h"

namespace {

using Complex = std::complex<double>;
using SparseMatrix = Eigen::SparseMatrix<Complex, Eigen::ColMajor, int>;

// Where an element's admittance y goes in the system's values: +y at the
// two diagonal slots, -y at the two others; -1 for a slot at ground.
struct Stamp {
  std::ptrdiff_t aa = -1, bb = -1, ab = -1, ba = -1;
};

// The admittance of a part at angular frequency w.
Complex part_admittance(const CircuitPart& p, double w) {
  return p.kind == PartKind::kResistor   ? Complex(1 / p.value, 0)
         : p.kind == PartKind::kInductor ? Complex(0, -1 / (w * p.value))
                                         : Complex(0, w * p.value);
}

// The voltage source s drives with `gains` (empty for 1 each).
Complex source_voltage(const Circuit& c, std::size_t s,
                       const SourceGains& gains) {
  return gains.empty() ? c.sources[s].v : c.sources[s].v * gains[s];
}

}  // namespace

// The sources' gains at row i of the grid; none (1 each, exactly) when no
// source has a chain.
void source_gains_at_row(const Circuit& c, std::size_t i, SourceGains& gains) {
  gains.clear();
  if (std::all_of(c.sources.begin(), c.sources.end(),
                  [](const CircuitSource& s) { return s.gain.empty(); }))
    return;
  gains.resize(c.sources.size());
  for (std::size_t s = 0; s < c.sources.size(); ++s)
    gains[s] = c.sources[s].gain.empty() ? Complex(1) : c.sources[s].gain[i];
}

Complex driver_output(const CircuitDriver& k, double f_hz, Complex v,
                      Complex response) {
  const double w = 2 * kPi * f_hz;
  Complex delay = std::polar(1.0, -w * k.z_m / kSpeedOfSoundMS);
  return v / k.vref_v * response * delay;
}

struct CircuitSystem::Impl {
  const Circuit* c;
  int size;  // unknowns: the nodes but ground, then the sources' currents
  bool sparse;
  std::vector<Stamp> stamps;   // the parts', then the drivers'
  std::vector<Stamp> sources;  // +1 at ab and ba, -1 at aa and bb
  double largest_norm = 0;     // |a|^2 of the system's largest entry
  // Dense: the matrix and its LU; sparse: the pattern and its LU. Each
  // assembled through values(), in the same order.
  Eigen::MatrixXcd dense;
  Eigen::PartialPivLU<Eigen::MatrixXcd> dense_lu;
  SparseMatrix matrix;
  Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>> sparse_lu;
  Eigen::VectorXcd rhs, x;  // a solve's right-hand side and result

  Complex* values() { return sparse ? matrix.valuePtr() : dense.data(); }
  std::ptrdiff_t value_count() const {
    return sparse ? matrix.nonZeros() : dense.size();
  }

  // The slot of (row, col) in values(): both 0-based unknowns.
  std::ptrdiff_t slot(int row, int col) const {
    if (!sparse) return row + std::ptrdiff_t{col} * size;
    const int* begin = matrix.innerIndexPtr() + matrix.outerIndexPtr()[col];
    const int* end = matrix.innerIndexPtr() + matrix.outerIndexPtr()[col + 1];
    return std::lower_bound(begin, end, row) - matrix.innerIndexPtr();
  }

  // The slots of an element between nodes a and b (0 ground).
  Stamp stamp_of(int a, int b) const {
    Stamp s;
    if (a > 0) s.aa = slot(a - 1, a - 1);
    if (b > 0) s.bb = slot(b - 1, b - 1);
    if (a > 0 && b > 0) s.ab = slot(a - 1, b - 1), s.ba = slot(b - 1, a - 1);
    return s;
  }

  void build(CircuitFactorization how) {
    const int first_source_row = c->node_count - 1;
    size = first_source_row + static_cast<int>(c->sources.size());
    sparse = how == CircuitFactorization::kSparse ||
             (how == CircuitFactorization::kAuto && size > kDenseUnknowns);
    if (sparse) {
      std::vector<Eigen::Triplet<Complex, int>> entries;
      auto add = [&](int a, int b) {
        if (a > 0) entries.emplace_back(a - 1, a - 1, 0.0);
        if (b > 0) entries.emplace_back(b - 1, b - 1, 0.0);
        if (a > 0 && b > 0) {
          entries.emplace_back(a - 1, b - 1, 0.0);
          entries.emplace_back(b - 1, a - 1, 0.0);
        }
      };
      for (const CircuitPart& p : c->parts) add(p.a, p.b);
      for (const CircuitDriver& d : c->drivers) add(d.a, d.b);
      for (std::size_t k = 0; k < c->sources.size(); ++k) {
        const int row = first_source_row + static_cast<int>(k);
        for (int node : {c->sources[k].plus, c->sources[k].minus})
          if (node > 0) {
            entries.emplace_back(node - 1, row, 0.0);
            entries.emplace_back(row, node - 1, 0.0);
          }
      }
      matrix.resize(size, size);
      matrix.setFromTriplets(entries.begin(), entries.end());
      matrix.makeCompressed();
      sparse_lu.analyzePattern(matrix);
    } else {
      dense.resize(size, size);
    }
    for (const CircuitPart& p : c->parts) stamps.push_back(stamp_of(p.a, p.b));
    for (const CircuitDriver& d : c->drivers)
      stamps.push_back(stamp_of(d.a, d.b));
    for (std::size_t k = 0; k < c->sources.size(); ++k) {
      const int row = first_source_row + static_cast<int>(k);
      const CircuitSource& src = c->sources[k];
      Stamp& source = sources.emplace_back();
      if (src.plus > 0) {
        source.ab = slot(src.plus - 1, row);
        source.ba = slot(row, src.plus - 1);
      }
      if (src.minus > 0) {
        source.aa = slot(src.minus - 1, row);
        source.bb = slot(row, src.minus - 1);
      }
    }
  }

  // x of A x = rhs into `x` in the public layout; false when not finite.
  bool solve_into(std::vector<Complex>& out) {
    if (sparse)
      x = sparse_lu.solve(rhs);
    else
      x = dense_lu.solve(rhs);
    if (!x.allFinite()) return false;
    out.resize(size + 1);
    out[0] = 0;
    for (int i = 0; i < size; ++i) out[i + 1] = x(i);
    return true;
  }

  void assemble(double f_hz, const std::vector<DriverAt>& drivers) {
    const double w = 2 * kPi * f_hz;
    Complex* v = values();
    std::fill(v, v + value_count(), Complex(0));
    auto add = [v](const Stamp& s, Complex y) {
      if (s.aa >= 0) v[s.aa] += y;
      if (s.bb >= 0) v[s.bb] += y;
      if (s.ab >= 0) v[s.ab] -= y;
      if (s.ba >= 0) v[s.ba] -= y;
    };
    std::size_t k = 0;
    for (const CircuitPart& p : c->parts)
      add(stamps[k++], part_admittance(p, w));
    for (const DriverAt& d : drivers) add(stamps[k++], 1.0 / d.impedance_ohm);
    for (const Stamp& source : sources) add(source, -1.0);
    largest_norm = 0;
    for (std::ptrdiff_t i = 0; i < value_count(); ++i)
      largest_norm = std::max(largest_norm, std::norm(v[i]));
  }

  // The smallest pivot's |u|^2.
  double smallest_pivot_norm() const {
    double smallest = std::numeric_limits<double>::infinity();
    if (!sparse) {
      const auto& lu = dense_lu.matrixLU();
      for (int j = 0; j < size; ++j)
        smallest = std::min(smallest, std::norm(lu(j, j)));
      return smallest;
    }
    // U's diagonal is kept in L's supernodes.
    const auto& l = sparse_lu.matrixL().m_mapL;
    using Supernodes = std::decay_t<decltype(l)>;
    for (int j = 0; j < size; ++j) {
      double u = 0;
      for (typename Supernodes::InnerIterator it(l, j); it; ++it)
        if (it.index() == j) {
          u = std::norm(it.value());
          break;
        }
      smallest = std::min(smallest, u);
    }
    return smallest;
  }
};

CircuitSystem::CircuitSystem(const Circuit& c, CircuitFactorization how)
    : impl_(std::make_unique<Impl>()) {
  impl_->c = &c;
  impl_->build(how);
}

CircuitSystem::~CircuitSystem() = default;
CircuitSystem::CircuitSystem(CircuitSystem&&) noexcept = default;
CircuitSystem& CircuitSystem::operator=(CircuitSystem&&) noexcept = default;

bool CircuitSystem::sparse() const { return impl_->sparse; }

double CircuitSystem::seconds_per_solve() const {
  // Fitted to bench/circuit_solve.cpp's figures.
  const double n = impl_->size;
  return impl_->sparse ? 1e-6 + 0.2e-6 * n : 0.3e-6 + 3e-9 * n * n * n;
}

bool CircuitSystem::factorize(double f_hz,
                              const std::vector<DriverAt>& drivers) {
  Impl& s = *impl_;
  s.assemble(f_hz, drivers);
  if (!std::isfinite(s.largest_norm)) return false;
  if (s.sparse) {
    s.sparse_lu.factorize(s.matrix);
    if (s.sparse_lu.info() != Eigen::Success) return false;
  } else {
    s.dense_lu.compute(s.dense);
  }
  const double limit = kSingularPivot * s.size;
  return s.smallest_pivot_norm() > limit * limit * s.largest_norm;
}

bool CircuitSystem::solve(std::vector<Complex>& x, const SourceGains& gains) {
  Impl& s = *impl_;
  const Circuit& c = *s.c;
  s.rhs.setZero(s.size);
  for (std::size_t k = 0; k < c.sources.size(); ++k)
    s.rhs(c.node_count - 1 + static_cast<Eigen::Index>(k)) =
        source_voltage(c, k, gains);
  return s.solve_into(x);
}

Complex CircuitSystem::load_of(std::size_t k, const std::vector<Complex>& x,
                               const SourceGains& gains) {
  Impl& s = *impl_;
  const Circuit& c = *s.c;
  const std::size_t current = static_cast<std::size_t>(c.node_count) + k;
  const Complex e = source_voltage(c, k, gains);
  if (e != Complex(0)) return e / -x[current];
  // The driving-point impedance: 1 V from this source alone.
  std::vector<Complex> unit;
  if (!solve_source(k, unit)) return 0;
  return 1.0 / -unit[current];
}

bool CircuitSystem::solve_source(std::size_t k, std::vector<Complex>& x) {
  Impl& s = *impl_;
  s.rhs.setZero(s.size);
  s.rhs(s.c->node_count - 1 + static_cast<Eigen::Index>(k)) = 1;
  return s.solve_into(x);
}

void CircuitSystem::solve_transposed(std::vector<Complex>& b) {
  Impl& s = *impl_;
  s.rhs.resize(s.size);
  for (int i = 0; i < s.size; ++i) s.rhs(i) = b[i + 1];
  if (s.sparse)
    s.x = s.sparse_lu.transpose().solve(s.rhs);
  else
    s.x = s.dense_lu.transpose().solve(s.rhs);
  b[0] = 0;
  for (int i = 0; i < s.size; ++i) b[i + 1] = s.x(i);
}

std::optional<CircuitPoint> CircuitSystem::point_at(
    double f_hz, const std::vector<DriverAt>& drivers,
    const SourceGains& gains) {
  const Circuit& c = *impl_->c;
  std::vector<Complex> x;
  if (!factorize(f_hz, drivers) || !solve(x, gains)) return std::nullopt;
  CircuitPoint p;
  p.node_v.assign(x.begin(), x.begin() + c.node_count);
  p.sum = 0;
  for (std::size_t d = 0; d < c.drivers.size(); ++d) {
    const CircuitDriver& k = c.drivers[d];
    Complex v = p.node_v[k.a] - p.node_v[k.b];
    p.terminal_v.push_back(v);
    p.output.push_back(driver_output(k, f_hz, v, drivers[d].response));
    p.sum += p.output.back();
  }
  // The solved current flows into n+ from the circuit; the amplifier
  // delivers its opposite.
  for (std::size_t k = 0; k < c.sources.size(); ++k)
    p.loads.push_back(load_of(k, x, gains));
  p.load_ohm = p.loads.front();
  return p;
}

std::optional<CircuitPoint> solve_circuit_at(
    const Circuit& c, double f_hz, const std::vector<DriverAt>& drivers,
    const SourceGains& gains) {
  return CircuitSystem(c).point_at(f_hz, drivers, gains);
}
