#include "cli/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/inputs.h"

namespace {

TEST(Report, ThreeSignificantDigitsInEveryMagnitude) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      // Ordinary values, as they always printed.
      {5.8237, "5.82"},
      {218.4, "218"},
      {0.0123, "0.0123"},
      {-71.66, "-71.7"},
      {20000, "20000"},
      {999999, "999999"},
      {0, "0"},
      // Beyond 10^6 and below 10^-3, in exponent form.
      {1e6, "1.00e+06"},
      {-2.5e7, "-2.50e+07"},
      {5.848937623519161e26, "5.85e+26"},
      {1e303, "1.00e+303"},
      {6.47e-4, "6.47e-04"},
      {1e-12, "1.00e-12"},
      // A rounding residue.
      {-6.47e-16, "0"},
      {1.29e-15, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(three_digits(c.v), c.text) << c.v;
}

TEST(Report, AlignedPadsToTheWidthAndNeverCuts) {
  EXPECT_EQ(aligned("Lw1", 6), "Lw1   ");
  EXPECT_EQ(aligned("", 2), "  ");
  EXPECT_EQ(aligned("exact", 5), "exact");
  EXPECT_EQ(aligned("too long", 3), "too long");
}

TEST(Report, TableAlignsItsValuesAndRefusesWhatIsNotFinite) {
  Report r;
  r.heading = "two rows";
  r.add("a_hz", "a", 1e300, "Hz");
  r.add_value("name", "longer label", "text");
  r.notes.push_back("a note");
  EXPECT_EQ(table(r),
            "two rows\n"
            "a             1.00e+300 Hz\n"
            "longer label  text\n"
            "a note\n");
  EXPECT_EQ(r.json.dump(), R"({"a_hz":1e+300,"name":"text"})");
  EXPECT_THROW(r.add("b", "b", std::numeric_limits<double>::infinity()),
               BadInput);
  EXPECT_THROW(r.add_row("c", std::nan("")), BadInput);
  EXPECT_EQ(r.rows.size(), 2u);
}

TEST(Report, RecordsAndListsRefuseWhatIsNotFiniteAtAnyDepth) {
  Report r;
  r.add_in("baffle", "peak_db", "baffle: peak", 2, "dB");
  r.add_in("baffle", "peak_hz", "baffle: at", 1800, "Hz");
  r.extend_last_unit(", its centre");
  r.add_field("range_hz", {20.0, 20000.0});
  EXPECT_EQ(r.json.dump(), R"({"baffle":{"peak_db":2.0,"peak_hz":1800.0},)"
                           R"("range_hz":[20.0,20000.0]})");
  EXPECT_EQ(table(r),
            "baffle: peak  2.00 dB\nbaffle: at    1800 Hz, its centre\n");

  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(r.add_field("x", {1.0, inf}), BadInput);
  EXPECT_THROW(r.add_field("y", Json::array({{{"v", std::nan("")}}})),
               BadInput);
  EXPECT_THROW(r.add_in("baffle", "dip_db", "dip", -inf), BadInput);
  EXPECT_THROW(r.add_value("z", "z", inf), BadInput);
  EXPECT_EQ(r.json.dump(), R"({"baffle":{"peak_db":2.0,"peak_hz":1800.0},)"
                           R"("range_hz":[20.0,20000.0]})");
  EXPECT_EQ(r.rows.size(), 2u);
}

TEST(Report, TablesAndFilesOfValuesThatAreNotFinite) {
  Table t({100, 200});
  t.add("level_db", {1, 2});
  t.add("phase_deg", {0, 0});
  Report r;
  r.add_response(t);
  EXPECT_EQ(r.output, "frequency_hz,level_db,phase_deg\n100,1,0\n200,2,0\n");
  add_measurement_file(r, "--frd", "x.frd", "what", "columns", t, "level_db",
                       "phase_deg");
  ASSERT_EQ(r.outputs.size(), 1u);
  EXPECT_EQ(r.outputs[0].option, "--frd");

  Table bad({100, 200});
  bad.add("level_db", {1, std::numeric_limits<double>::infinity()});
  bad.add("phase_deg", {0, std::nan("")});
  EXPECT_THROW(r.add_response(bad), BadInput);
  EXPECT_THROW(add_measurement_file(r, "--frd", "x.frd", "what", "columns", bad,
                                    "level_db", "phase_deg"),
               BadInput);
  EXPECT_EQ(r.outputs.size(), 1u);
}

}  // namespace
