// Helpers for tests of the command line run in process.
#ifndef RODELAK_TESTS_COMMANDS_H
#define RODELAK_TESTS_COMMANDS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

// The arguments of a command written as one line, split at spaces.
inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> args;
  std::istringstream in(line);
  for (std::string w; in >> w;) args.push_back(w);
  return args;
}

// `line` is a usage error: exit status 2, nothing on standard output, and
// standard error starting with `err`, on one line or two with the hint.
inline void expect_usage_error(const std::string& line,
                               const std::string& err) {
  SCOPED_TRACE(line);
  CommandOutput o = run_command_line(words(line));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.substr(0, err.size()), err);
  std::size_t lines = std::count(o.err.begin(), o.err.end(), '\n');
  EXPECT_TRUE(lines == 1 || lines == 2) << o.err;
  EXPECT_EQ(o.err.back(), '\n');
}

// `line` run in process.
inline CommandOutput run_line(const std::string& line) {
  return run_command_line(words(line));
}

// The JSON of `line` --json; a failed run fails the test and gives an empty
// object.
inline nlohmann::json json_of(const std::string& line) {
  CommandOutput o = run_line(line + " --json");
  EXPECT_EQ(o.status, 0) << o.err;
  return o.status == 0 ? nlohmann::json::parse(o.out)
                       : nlohmann::json::object();
}

// The number `key` of the JSON `j` within `rel` of `value`, relatively; a
// missing key fails the test.
inline void expect_near(const nlohmann::json& j, const char* key, double value,
                        double rel) {
  ASSERT_TRUE(j.contains(key)) << key << " in " << j.dump();
  EXPECT_NEAR(j[key].get<double>(), value, std::fabs(value) * rel) << key;
}

// A CSV table of numbers: its header and its rows.
struct CsvTable {
  std::string header;
  std::vector<std::vector<double>> rows;
};

inline CsvTable csv_table(const std::string& csv) {
  CsvTable t;
  std::istringstream in(csv);
  std::getline(in, t.header);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');)
      row.push_back(std::stod(cell));
    t.rows.push_back(row);
  }
  return t;
}

// The table of `line` --response; a failed run fails the test.
inline CsvTable response_of(const std::string& line) {
  CommandOutput o = run_line(line + " --response");
  EXPECT_EQ(o.status, 0) << o.err;
  return csv_table(o.out);
}

#endif
