#include "cli/report.h"

// The command units include report.h; the JSON library is compiled in
// report.cpp alone.
#ifdef NLOHMANN_JSON_VERSION_MAJOR
#error "cli/report.h includes the JSON library"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
  EXPECT_EQ(json_text(r.json(), -1), R"({"a_hz":1e+300,"name":"text"})");
  EXPECT_THROW(r.add("b", "b", std::numeric_limits<double>::infinity()),
               BadInput);
  EXPECT_THROW(r.add_row("c", std::nan("")), BadInput);
  EXPECT_EQ(r.rows().size(), 2u);
}

TEST(Report, RecordsAndListsRefuseWhatIsNotFiniteAtAnyDepth) {
  Report r;
  r.add_in("baffle", "peak_db", "baffle: peak", 2, "dB");
  r.add_in("baffle", "peak_hz", "baffle: at", 1800, "Hz");
  r.extend_last_unit(", its centre");
  r.add_field("range_hz", Value::list({20.0, 20000.0}));
  EXPECT_EQ(json_text(r.json(), -1),
            R"({"baffle":{"peak_db":2.0,"peak_hz":1800.0},)"
            R"("range_hz":[20.0,20000.0]})");
  EXPECT_EQ(table(r),
            "baffle: peak  2.00 dB\nbaffle: at    1800 Hz, its centre\n");

  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(r.add_field("x", Value::list({1.0, inf})), BadInput);
  EXPECT_THROW(
      r.add_field("y", Value::list({Value::record({{"v", std::nan("")}})})),
      BadInput);
  EXPECT_THROW(r.add_in("baffle", "dip_db", "dip", -inf), BadInput);
  EXPECT_THROW(r.add_value("z", "z", inf), BadInput);
  EXPECT_EQ(json_text(r.json(), -1),
            R"({"baffle":{"peak_db":2.0,"peak_hz":1800.0},)"
            R"("range_hz":[20.0,20000.0]})");
  EXPECT_EQ(r.rows().size(), 2u);
}

// Each kind as JSON writes it: whole numbers apart from numbers, text
// escaped, records in the order their fields were first set.
TEST(Report, ValuesAsJson) {
  const struct {
    Value v;
    const char* json;
  } cases[] = {
      {Value(), "null"},
      {Value(std::optional<double>()), "null"},
      {Value(std::optional<double>(0.5)), "0.5"},
      {true, "true"},
      {3, "3"},
      {std::size_t{4000000000}, "4000000000"},
      {-7L, "-7"},
      {2.0, "2.0"},
      {0.1, "0.1"},
      {14.999999999999998, "14.999999999999998"},
      {-2.5e-310, "-2.5e-310"},
      {1e300, "1e+300"},
      {2.5f, "2.5"},
      {"a \"b\"\n\x01", R"("a \"b\"\n\u0001")"},
      {Value::list(), "[]"},
      {Value::record(), "{}"},
      {Value::list({1, "x", Value(), Value::list({false})}),
       R"([1,"x",null,[false]])"},
      {Value::record({{"z", 1}, {"a", 2}, {"z", 3}}), R"({"z":3,"a":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text(c.v, -1), c.json);

  Value r = Value::record({{"name", "Lw1"}, {"nodes", Value::list({"in"})}});
  r.find("nodes")->push_back("w");
  r.set("value", 1.5);
  r.set("name", "Lw2");
  EXPECT_EQ(json_text(r),
            "{\n"
            "  \"name\": \"Lw2\",\n"
            "  \"nodes\": [\n"
            "    \"in\",\n"
            "    \"w\"\n"
            "  ],\n"
            "  \"value\": 1.5\n"
            "}");
  EXPECT_EQ(r.find("absent"), nullptr);
  EXPECT_EQ(Value(1).find("name"), nullptr);
  EXPECT_THROW(r.push_back(1), std::logic_error);
  EXPECT_THROW(Value::list().set("a", 1), std::logic_error);
  EXPECT_THROW(Value(std::numeric_limits<unsigned long long>::max()),
               std::logic_error);
  EXPECT_THROW(Value(std::numeric_limits<double>::quiet_NaN()), BadInput);
  EXPECT_THROW(
      Value(std::optional<double>(-std::numeric_limits<double>::infinity())),
      BadInput);
}

// The curves for the response's table and picture: one level per
// frequency, each finite.
TEST(Report, CurvesAreLevelsAtTheFrequencies) {
  Report r;
  r.frequencies = {100, 200};
  r.add_curve("woofer", {1, 2});
  r.add_curve("tweeter", {-3, 4});
  EXPECT_THROW(r.add_curve("sum", {1}), std::logic_error);
  const Curves c = response_curves(r);
  EXPECT_EQ(c.frequencies, r.frequencies);
  EXPECT_EQ(c.names, (std::vector<std::string>{"woofer", "tweeter"}));
  EXPECT_EQ(c.rows, (std::vector<std::vector<double>>{{1, -3}, {2, 4}}));
  r.curves[1].levels_db[0] = -std::numeric_limits<double>::infinity();
  EXPECT_THROW(response_curves(r), BadInput);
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
