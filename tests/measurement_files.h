// The FRD and ZMA files a command writes, against its --response table.
#ifndef RODELAK_TESTS_MEASUREMENT_FILES_H
#define RODELAK_TESTS_MEASUREMENT_FILES_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "formats/measurement_file.h"
#include "session.h"

// The index of the column `name` in the table's header; -1 when absent.
inline int csv_column(const CsvTable& t, const std::string& name) {
  std::istringstream cells(t.header);
  int i = 0;
  for (std::string cell; std::getline(cells, cell, ','); ++i)
    if (cell == name) return i;
  return -1;
}

// The file `file` holds the table `t` row for row: as many rows, each with
// the table's frequency, its column `value` and its column `phase`, exactly
// (both are written in the shortest form that reads back). An empty `phase`
// is a phase the table does not show.
inline void expect_file_holds_table(const std::string& file,
                                    MeasurementKind kind, const CsvTable& t,
                                    const std::string& value,
                                    const std::string& phase) {
  SCOPED_TRACE(file);
  const int f_col = csv_column(t, "frequency_hz"), v_col = csv_column(t, value),
            p_col = phase.empty() ? -1 : csv_column(t, phase);
  ASSERT_EQ(f_col, 0) << t.header;
  ASSERT_GT(v_col, 0) << value << " in " << t.header;
  ASSERT_TRUE(phase.empty() || p_col > 0) << phase << " in " << t.header;
  const MeasurementFile m = read_measurement(read_file(file), file, kind);
  ASSERT_EQ(m.error, "");
  ASSERT_EQ(m.points.size(), t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_EQ(m.points[i].f_hz, t.rows[i][f_col]) << "row " << i;
    EXPECT_EQ(m.points[i].value, t.rows[i][v_col]) << "row " << i;
    if (p_col > 0) {
      EXPECT_EQ(m.points[i].phase_deg, t.rows[i][p_col]) << "row " << i;
    }
  }
}

#endif
