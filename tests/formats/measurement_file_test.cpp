#include "formats/measurement_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

using Points = std::vector<MeasurementPoint>;

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void expect_points(const Points& got, const Points& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].f_hz, want[i].f_hz) << i;
    EXPECT_EQ(got[i].value, want[i].value) << i;
    EXPECT_EQ(got[i].phase_deg, want[i].phase_deg) << i;
  }
}

TEST(MeasurementFile, ReadsTheLayoutsMeasuringProgramsWrite) {
  const struct {
    const char* what;
    std::string text;
    MeasurementKind kind;
    Points points;
  } cases[] = {
      {"star comments and a quoted header",
       "* measured 2024\n* 1/24 octave\n\"Freq\"\t\"dB\"\t\"Phase\"\n"
       "20 85.5 -12.25\n20000 79 170\n",
       MeasurementKind::kFrd,
       {{20, 85.5, -12.25}, {20000, 79, 170}}},
      {"byte-order mark before data, CR LF, no line end at the end",
       "\xEF\xBB\xBF"
       "100 90 0\r\n* note\r\n200 91 -5",
       MeasurementKind::kFrd,
       {{100, 90, 0}, {200, 91, -5}}},
      {"commas, semicolons, tabs and runs of them",
       "Freq;dB;Phase\n\t 10,5;-3\n11 ,; 6\t\t-4\n;12;7;-5;\n",
       MeasurementKind::kFrd,
       {{10, 5, -3}, {11, 6, -4}, {12, 7, -5}}},
      {"further columns are not read",
       "10 1 2 coherence 0.9\n20 3 4 x\n",
       MeasurementKind::kFrd,
       {{10, 1, 2}, {20, 3, 4}}},
      {"empty lines and comments between data lines",
       "\n10 1 2\n\n   \n# note\nFrequency follows\n20 3 4\n\n",
       MeasurementKind::kFrd,
       {{10, 1, 2}, {20, 3, 4}}},
      {"signs, exponents and bare points",
       "+1e1 -96.5 +.5\n.5e2 0 -3.\n1E2 -1e-3 -180\n",
       MeasurementKind::kFrd,
       {{10, -96.5, 0.5}, {50, 0, -3}, {100, -0.001, -180}}},
      {"levels of any sign",
       "10 -120 0\n20 0 0\n30 140 0\n",
       MeasurementKind::kFrd,
       {{10, -120, 0}, {20, 0, 0}, {30, 140, 0}}},
      {"levels up to 3000 dB either way, and a phase too small for a double",
       "10 3000 1e-400\n20 -3000 -1e-320\n",
       MeasurementKind::kFrd,
       {{10, 3000, 0}, {20, -3000, -1e-320}}},
      {"commas alone between the fields",
       "1000,5.5,-12\n2000,8,1.5\n",
       MeasurementKind::kZma,
       {{1000, 5.5, -12}, {2000, 8, 1.5}}},
      {"an impedance file",
       "10.5 7.1 45\n20 6.2 -30.5\n",
       MeasurementKind::kZma,
       {{10.5, 7.1, 45}, {20, 6.2, -30.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MeasurementFile f = read_measurement(c.text, "m.txt", c.kind);
    EXPECT_EQ(f.error, "");
    expect_points(f.points, c.points);
  }
}

TEST(MeasurementFile, RejectsFaultsNamingFileAndLine) {
  const MeasurementKind frd = MeasurementKind::kFrd,
                        zma = MeasurementKind::kZma;
  const struct {
    std::string text;
    MeasurementKind kind;
    std::string error;
  } cases[] = {
      {"* h\n10 1 2\n20 abc 3\n", frd,
       "'w.frd' line 3: 'abc' is not a decimal number"},
      {"12abc 1 2\n20 1 2\n", frd,
       "'w.frd' line 1: '12abc' is not a decimal number"},
      {"10 1 2\n- 1 2\n", frd, "'w.frd' line 2: '-' is not a decimal number"},
      {"10 +-1 2\n20 1 2\n", frd,
       "'w.frd' line 1: '+-1' is not a decimal number"},
      {"10 1 0x10\n20 1 2\n", frd,
       "'w.frd' line 1: '0x10' is not a decimal number"},
      {"10 1 nan\n20 1 2\n", frd,
       "'w.frd' line 1: 'nan' is not a finite number"},
      {"10 inf 2\n20 1 2\n", frd,
       "'w.frd' line 1: 'inf' is not a finite number"},
      {"-inf 1 2\n20 1 2\n", frd,
       "'w.frd' line 1: '-inf' is not a finite number"},
      {"10 1e999 2\n20 1 2\n", frd, "'w.frd' line 1: '1e999' is out of range"},
      // 10^(7000/20) overflows a double, 10^(-7000/20) is zero in one.
      {"10 7000 2\n20 1 2\n", frd,
       "'w.frd' line 1: level 7000 dB is out of range: a level is from -3000 "
       "to 3000 dB"},
      {"10 1 2\n20 -3000.5 2\n", frd,
       "'w.frd' line 2: level -3000.5 dB is out of range: a level is from "
       "-3000 to 3000 dB"},
      {"10 1 2\n20 nan 2\n", zma,
       "'w.frd' line 2: 'nan' is not a finite number"},
      // Decimal commas where spaces separate the fields: read as fields,
      // "1000,5 8,5 -12,3" would be 1000 Hz, 5 dB, 8 degrees.
      {"* h\n1000,5 8,5 -12,3\n2000 1 2\n", frd,
       "'w.frd' line 2: '1000,5' has a decimal comma; a comma separates "
       "fields, so write 1000.5, not 1000,5"},
      {"10 1 2\n20\t1\t-2,5\n", zma,
       "'w.frd' line 2: '-2,5' has a decimal comma; a comma separates "
       "fields, so write -2.5, not -2,5"},
      {"10 1 2\r\n\r\n* c\r\n10.0 1 2\r\n", frd,
       "'w.frd' line 4: frequency 10.0 Hz is not above 10 Hz on line 1"},
      {"10 1 2\n20 1 2\n15 1 2\n", frd,
       "'w.frd' line 3: frequency 15 Hz is not above 20 Hz on line 2"},
      {"0 1 2\n20 1 2\n", frd,
       "'w.frd' line 1: frequency 0 Hz is not above zero"},
      {"-5 1 2\n20 1 2\n", frd,
       "'w.frd' line 1: frequency -5 Hz is not above zero"},
      {"10 0 2\n20 1 2\n", zma,
       "'w.frd' line 1: impedance 0 ohm is not above zero"},
      {"10 5 2\n20 -1 2\n", zma,
       "'w.frd' line 2: impedance -1 ohm is not above zero"},
      {"10 1 2\n20 1\n30 1 2\n", frd,
       "'w.frd' line 2 has no phase column, where line 1 has one; every row "
       "has a phase or none has"},
      {"10 1\n20 1 2\n", frd,
       "'w.frd' line 2 has a phase column, where line 1 has none; every row "
       "has a phase or none has"},
      {"10 1\n20 1\n", zma,
       "'w.frd' line 1 has no phase column; the simulation needs the phase"},
      {"10\n20 1 2\n", frd, "'w.frd' line 1 has no level column"},
      {"10;\n20 1 2\n", zma, "'w.frd' line 1 has no impedance column"},
      {"", frd, "'w.frd' has no data lines; a curve needs at least two"},
      {"* only\n\"Freq\" \"dB\"\n\n", frd,
       "'w.frd' has no data lines; a curve needs at least two"},
      {"* h\n10 1 2\n", frd,
       "'w.frd' has only one data line; a curve needs at least two"},
      // A long field is shown cut to 40 bytes but not inside the 2-byte
      // letter at bytes 40 and 41, control characters as '?'.
      {"10 1 2\n20 1 2" + std::string(38, 'x') + "\xC3\xA9" +
           std::string(20, 'x') + "\n",
       frd,
       "'w.frd' line 2: '2" + std::string(38, 'x') +
           "...' is not a decimal number"},
      {"10 1\x01 2\n20 1 2\n", frd,
       "'w.frd' line 1: '1?' is not a decimal number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MeasurementFile f = read_measurement(c.text, "w.frd", c.kind);
    EXPECT_EQ(f.error, c.error);
    EXPECT_TRUE(f.points.empty());
  }
}

// What the third column holds: a phase, nothing (every row), or a group
// delay that a header names, refused unless the phase is to be ignored.
TEST(MeasurementFile, TellsWhetherTheThirdColumnIsAPhase) {
  const MeasurementKind frd = MeasurementKind::kFrd,
                        zma = MeasurementKind::kZma;
  const MeasurementOptions keep{}, hinted{false, "phase=minimum"},
      ignore{true, "phase=minimum"};
  const std::string refused =
      "'), not a phase; export the phase in degrees instead";
  const struct {
    std::string text;
    MeasurementKind kind;
    MeasurementOptions options;
    bool has_phase;
    std::string error;
  } cases[] = {
      {"Freq dB\n10 80\n20,81\n", frd, keep, false, ""},
      {"10 80 5\n20 81 6\n", frd, keep, true, ""},
      // A phase named before the group delay is the third column.
      {"Freq(Hz) SPL(dB) Phase(deg) GD(ms)\n10 80 5 1\n20 81 6 1\n", frd, keep,
       true, ""},
      // Words that merely hold the letters: "avgdB", "GDP", "groupie delay".
      {"* avgdB GDP groupie delay gd2\n10 80 5\n20 81 6\n", frd, keep, true,
       ""},
      {"* Data: db(Response), Group Delay (sec)\n10 80 5\n20 81 6\n", frd,
       hinted, true,
       "'w.frd' line 1: the header names a group delay ('Group Delay (sec)" +
           refused +
           ", or give phase=minimum for the minimum phase of its "
           "level"},
      {"10 80 5\nfreq;level;group_delay[ms]\n20 81 6\n", frd, keep, true,
       "'w.frd' line 2: the header names a group delay ('group_delay[ms]" +
           refused},
      {"freq, gd (s), phase (deg)\n10 80 5\n20 81 6\n", frd, keep, true,
       "'w.frd' line 1: the header names a group delay ('gd (s), phase (deg)" +
           refused},
      {"* GroupDelay\n10 80 5\n20 81 6\n", frd, keep, true,
       "'w.frd' line 1: the header names a group delay ('GroupDelay" + refused},
      // Ignored, the third column is not read, whatever it holds.
      {"* Data: db(Response), Group Delay (sec)\n10 80 0.001\n20 81 x\n30 "
       "82\n",
       frd, ignore, false, ""},
      // A ZMA's header is not read, and it always needs its phase.
      {"Freq Ohm GD\n10 8 5\n20 9 6\n", zma, ignore, true, ""},
      {"10 8\n20 9\n", zma, ignore, true,
       "'w.frd' line 1 has no phase column; the simulation needs the phase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MeasurementFile f = read_measurement(c.text, "w.frd", c.kind, c.options);
    EXPECT_EQ(f.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(f.has_phase, c.has_phase);
    ASSERT_GE(f.points.size(), 2u);
    EXPECT_EQ(f.points[1].value, c.kind == frd ? 81 : 9);
    EXPECT_EQ(f.points[1].phase_deg, c.has_phase ? 6 : 0);
  }
}

// A file handed on in pieces reads as the whole text does, wherever the
// pieces end: within a line, a number, a CR LF or the byte-order mark.
TEST(MeasurementFile, ReadsPiecesEndingAnywhereAsTheWholeText) {
  const struct {
    std::string text;
    Points points;
    std::string error;
  } cases[] = {
      {"\xEF\xBB\xBF* header\r\n100 90 0\r\n\r\n200 91.25 -5\r\n300 92 7",
       {{100, 90, 0}, {200, 91.25, -5}, {300, 92, 7}},
       ""},
      {"10 1 2\n20 1,5 3\n", {}, "'p.frd' line 2: '1,5' has a decimal comma"},
      {"* a\n10 1 2\n* b\n10.0 1 2\n",
       {},
       "'p.frd' line 4: frequency 10.0 Hz is not above 10 Hz on line 2"},
      {"10 1 2\n20 1", {}, "'p.frd' line 2 has no phase column"},
      {"\xEF\xBB\xBF\n\n", {}, "'p.frd' has no data lines"},
      // Lines of up to 4096 characters, their line ends not counted; a
      // longer one is refused as soon as it is, with or without its end.
      {"10 1 2" + std::string(4090, ' ') + "\r\n20 1 2" +
           std::string(4090, ' ') + "\r",
       {{10, 1, 2}, {20, 1, 2}},
       ""},
      {"10 1 2\n* " + std::string(4095, 'x') + "\n20 1 2\n",
       {},
       "'p.frd' line 2: longer than 4096 characters, more than a row of "
       "numbers needs"},
      {"10 1 2\n20 1 2" + std::string(4091, ' ') + "\r\n",
       {},
       "'p.frd' line 2: longer than 4096"},
      {"10 1 2\n20 1 2\n" + std::string(5000, '1'),
       {},
       "'p.frd' line 3: longer than 4096"},
  };
  auto check = [](const MeasurementFile& f, const Points& points,
                  const std::string& error) {
    EXPECT_EQ(f.error.substr(0, error.size()), error);
    EXPECT_EQ(f.error.empty(), error.empty());
    expect_points(f.points, points);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      SCOPED_TRACE(split);
      MeasurementReader r("p.frd", MeasurementKind::kFrd);
      r.add(std::string_view(c.text).substr(0, split));
      r.add(std::string_view(c.text).substr(split));
      check(r.finish(), c.points, c.error);
    }
    MeasurementReader bytes("p.frd", MeasurementKind::kFrd);
    for (char b : c.text) bytes.add(std::string_view(&b, 1));
    check(bytes.finish(), c.points, c.error);
  }
}

// A curve's memory is its points: the reader's vector holds no room to
// spare once the file is read.
TEST(MeasurementFile, KeepsNoMoreRoomThanThePoints) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += std::to_string(i) + " 1 2\n";
  MeasurementReader r("p.frd", MeasurementKind::kFrd);
  for (std::size_t at = 0; at < text.size(); at += 4096)
    r.add(std::string_view(text).substr(at, 4096));
  MeasurementFile f = r.finish();
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.points.size(), 3000u);
  EXPECT_EQ(f.points.capacity(), f.points.size());
}

TEST(MeasurementFile, WritesHeaderAsCommentsAndOnePointPerLine) {
  EXPECT_EQ(measurement_text({"rodelak 1.2", "", "sum of a.frd\nand b.frd",
                              "tweeter\r\nreversed"},
                             {{1000, 90.5, -45}, {2e4, -0.25, 180}}),
            "* rodelak 1.2\n* \n* sum of a.frd\n* and b.frd\n"
            "* tweeter\n* reversed\n"
            "1000 90.5 -45\n20000 -0.25 180\n");
}

TEST(MeasurementFile, ReadsBackWhatItWritesBitForBit) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  const Points points = {
      {tiny, -2999.9999999999995, -0.0},
      {1e-300, 0.1, 1.0 / 3},
      {0.1 + 0.2, -1.0 / 3, -179.99999999999997},
      {20.000000000000004, 2999.125, 2.2250738585072014e-308},
      {huge, 1e-300, 180},
  };
  // Header lines that look like data stay comments.
  std::string text =
      measurement_text({"1000 Hz crossover", "2\r\n3 4 5"}, points);
  MeasurementFile f = read_measurement(text, "r.frd", MeasurementKind::kFrd);
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(f.points.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(bits(f.points[i].f_hz), bits(points[i].f_hz)) << i;
    EXPECT_EQ(bits(f.points[i].value), bits(points[i].value)) << i;
    EXPECT_EQ(bits(f.points[i].phase_deg), bits(points[i].phase_deg)) << i;
  }
  // Without its phase, a magnitude-only file that reads back as one.
  text = measurement_text({"level"}, points, false);
  EXPECT_EQ(text.substr(0, 46),
            "* level\n5e-324 -2999.9999999999995\n1e-300 0.1\n");
  f = read_measurement(text, "r.frd", MeasurementKind::kFrd);
  ASSERT_EQ(f.error, "");
  EXPECT_FALSE(f.has_phase);
  ASSERT_EQ(f.points.size(), points.size());
  EXPECT_EQ(bits(f.points[2].value), bits(points[2].value));
  EXPECT_EQ(f.points[2].phase_deg, 0);
}

// One budget counts the points of every file read with it: the point
// beyond its limit is refused on its own line, in whichever file it is,
// and comments and headers cost nothing.
TEST(MeasurementFile, PointBudgetSharedByFiles) {
  PointBudget budget{5};
  MeasurementReader first("a.frd", MeasurementKind::kFrd, &budget);
  first.add("* header\n10 80 0\n20 81 0\n30 82 0\n");
  EXPECT_EQ(first.finish().error, "");
  EXPECT_EQ(budget.used, 3u);

  MeasurementReader second("b.zma", MeasurementKind::kZma, &budget);
  second.add("Freq Ohm Deg\n10 6 0\n20 6 0\n");
  MeasurementFile kept = second.finish();
  EXPECT_EQ(kept.error, "");
  EXPECT_EQ(kept.points.size(), 2u);

  MeasurementReader third("c.frd", MeasurementKind::kFrd, &budget);
  third.add("* none left\n10 80 0\n");
  EXPECT_EQ(third.finish().error,
            "'c.frd' line 2: the measured files hold more than 5 points "
            "together, too many to read");
}

// Every point of a file of 65,536 lines, the size a measurement program
// writes; its speed is measured in bench/run.sh, not here.
TEST(MeasurementFile, ReadsALargeFile) {
  Points points;
  for (int i = 0; i < 65536; ++i)
    points.push_back({10 + i * 0.30517578125, 80 + std::sin(i * 0.01),
                      std::fmod(i * 7.3, 360) - 180});
  std::string text = measurement_text({"large"}, points);
  MeasurementFile f = read_measurement(text, "big.frd", MeasurementKind::kFrd);
  ASSERT_EQ(f.error, "");
  expect_points(f.points, points);
}

}  // namespace
