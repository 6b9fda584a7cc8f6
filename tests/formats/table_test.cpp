#include "formats/table.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <stdexcept>

#include "formats/measurement_file.h"

namespace {

using C = std::complex<double>;

// 10 is 20 dB at 0 degrees and j 0 dB at 90; -2j is 2 ohm at -90 degrees
// and -0.5 0.5 ohm at 180.
Table sample() {
  Table t({100, 1000});
  t.add("spl_db", {80, 90.5});
  t.add_level("sum", {C(10, 0), C(0, 1)});
  t.add_impedance("load", {C(0, -2), C(-0.5, 0)});
  return t;
}

TEST(Table, ComplexColumnsAsTwoNamedColumns) {
  const Table t = sample();
  EXPECT_EQ(t.names(),
            (std::vector<std::string>{"spl_db", "sum_db", "sum_phase_deg",
                                      "load_ohm", "load_phase_deg"}));
  EXPECT_EQ(t.column("frequency_hz"), (std::vector<double>{100, 1000}));
  EXPECT_DOUBLE_EQ(t.column("sum_db")[0], 20);
  EXPECT_DOUBLE_EQ(t.column("sum_phase_deg")[1], 90);
  EXPECT_DOUBLE_EQ(t.column("load_ohm")[0], 2);
  EXPECT_DOUBLE_EQ(t.column("load_phase_deg")[0], -90);
  EXPECT_DOUBLE_EQ(t.column("load_phase_deg")[1], 180);
  EXPECT_TRUE(t.finite());
}

TEST(Table, CsvInTheOrderAddedOrAsAsked) {
  const Table t = sample();
  EXPECT_EQ(table_csv(t),
            "frequency_hz,spl_db,sum_db,sum_phase_deg,load_ohm,load_phase_deg\n"
            "100,80,20,0,2,-90\n"
            "1000,90.5,0,90,0.5,180\n");
  EXPECT_EQ(table_csv(t, {"load_ohm", "spl_db"}),
            "frequency_hz,load_ohm,spl_db\n100,2,80\n1000,0.5,90.5\n");
}

TEST(Table, MeasurementFileOfTwoColumnsReadsBack) {
  const Table t = sample();
  const std::string text =
      table_measurement_text({"what", "how"}, t, "load_ohm", "load_phase_deg");
  EXPECT_EQ(text.rfind("* what\n* how\n", 0), 0u) << text;
  const MeasurementFile m = read_measurement(text, "x", MeasurementKind::kZma);
  ASSERT_EQ(m.error, "");
  ASSERT_EQ(m.points.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(m.points[i].f_hz, t.column("frequency_hz")[i]);
    EXPECT_EQ(m.points[i].value, t.column("load_ohm")[i]);
    EXPECT_EQ(m.points[i].phase_deg, t.column("load_phase_deg")[i]);
  }
}

// Without a phase column: an FRD of levels alone.
TEST(Table, MeasurementFileOfLevelsAlone) {
  EXPECT_EQ(table_measurement_text({"what"}, sample(), "spl_db", ""),
            "* what\n100 80\n1000 90.5\n");
}

TEST(Table, MisuseIsALogicError) {
  Table t({1, 2});
  t.add("a", {1, 2});
  EXPECT_THROW(t.add("a", {3, 4}), std::logic_error);
  EXPECT_THROW(t.add("b", {1}), std::logic_error);
  EXPECT_THROW(t.column("c"), std::logic_error);
  t.add("b", {1, std::numeric_limits<double>::infinity()});
  EXPECT_FALSE(t.finite());
  EXPECT_TRUE(t.finite({"a"}));
  EXPECT_FALSE(t.finite({"b"}));
  // A frequency that is not finite, whatever the columns.
  Table bad_frequency({1, std::numeric_limits<double>::quiet_NaN()});
  bad_frequency.add("a", {1, 2});
  EXPECT_FALSE(bad_frequency.finite());
  EXPECT_FALSE(bad_frequency.finite({"a"}));
}

}  // namespace

TEST(Table, CsvOfTextsQuotesWhatWouldSplitAField) {
  EXPECT_EQ(csv_text({"a", "b"}, {{"x,y", "say \"hi\""}, {"plain", "1\n2"}}),
            "a,b\n\"x,y\",\"say \"\"hi\"\"\"\nplain,\"1\n2\"\n");
}
