// Checks of a box command heard through its baffle: its response, FRD and
// figures against the same box in half space and the baffle command's
// response for the same geometry and piston.
#ifndef RODELAK_TESTS_BOX_BAFFLE_H
#define RODELAK_TESTS_BOX_BAFFLE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "formats/measurement_file.h"
#include "session.h"

// `box` with `geometry` against `box` alone and the baffle command line
// `baffle` over the same frequencies: its --response has the baffle's level
// and phase after the half-space columns, spl_db and max_spl_db the
// half-space values plus the baffle's level, the other columns but the
// group delay unchanged; its FRD (with `frd` true) the half-space level and
// phase plus the baffle's; its JSON the baffle's figures under "baffle".
inline void expect_heard_through_baffle(const std::string& box,
                                        const std::string& geometry,
                                        const std::string& baffle,
                                        bool frd = true) {
  SCOPED_TRACE(box + geometry);
  const CsvTable half = response_of(box), with = response_of(box + geometry),
                 b = response_of(baffle);
  ASSERT_EQ(with.header, half.header + ",baffle_db,baffle_phase_deg");
  ASSERT_EQ(half.rows.size(), b.rows.size());
  ASSERT_EQ(with.rows.size(), b.rows.size());
  std::vector<std::string> names;
  std::istringstream header(half.header);
  for (std::string name; std::getline(header, name, ',');)
    names.push_back(name);
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < b.rows.size(); ++i) {
    const std::vector<double>&h = half.rows[i], &w = with.rows[i];
    SCOPED_TRACE(h[0]);
    ASSERT_EQ(w.size(), n + 2);
    EXPECT_EQ(b.rows[i][0], h[0]);
    EXPECT_NEAR(w[n], b.rows[i][1], 1e-12);
    EXPECT_NEAR(w[n + 1], b.rows[i][2], 1e-12);
    for (std::size_t k = 0; k < n; ++k) {
      if (names[k] == "spl_db" || names[k] == "max_spl_db") {
        EXPECT_NEAR(w[k], h[k] + b.rows[i][1], 1e-9) << names[k];
      } else if (names[k] != "group_delay_ms") {
        EXPECT_EQ(w[k], h[k]) << names[k];
      }
    }
  }
  EXPECT_EQ(json_of(box + geometry)["baffle"], json_of(baffle));
  if (!frd) return;

  const std::string folder = new_folder();
  ASSERT_EQ(run_line(box + " --frd " + folder + "/half.frd").status, 0);
  ASSERT_EQ(run_line(box + geometry + " --frd " + folder + "/with.frd").status,
            0);
  const MeasurementFile hf = read_measurement(read_file(folder + "/half.frd"),
                                              "half", MeasurementKind::kFrd);
  const MeasurementFile wf = read_measurement(read_file(folder + "/with.frd"),
                                              "with", MeasurementKind::kFrd);
  ASSERT_EQ(hf.points.size(), b.rows.size());
  ASSERT_EQ(wf.points.size(), b.rows.size());
  for (std::size_t i = 0; i < b.rows.size(); ++i) {
    EXPECT_NEAR(wf.points[i].value, hf.points[i].value + b.rows[i][1], 1e-9);
    EXPECT_NEAR(std::remainder(wf.points[i].phase_deg - hf.points[i].phase_deg -
                                   b.rows[i][2],
                               360),
                0, 1e-9);
  }
  std::filesystem::remove_all(folder);
}

#endif
