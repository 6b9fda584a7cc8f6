#include "acoustics/circuit_analysis.h"
#include <gtest/gtest.h>
TEST(CircuitAnalysis, X) {}
