// The types Eigen's Levenberg-Marquardt and NumericalDiff ask of a
// functor, shared by the fits: a residual functor derives from this and
// adds inputs(), values(), operator() and, where exact, df().
#ifndef RODELAK_ACOUSTICS_LEAST_SQUARES_H
#define RODELAK_ACOUSTICS_LEAST_SQUARES_H

#include <Eigen/Core>

struct LeastSquaresFunctor {
  using Scalar = double;
  enum {
    InputsAtCompileTime = Eigen::Dynamic,
    ValuesAtCompileTime = Eigen::Dynamic
  };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
};

#endif
