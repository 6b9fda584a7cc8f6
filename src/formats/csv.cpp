#include "formats/csv.h"

#include "formats/formats.h"
#include "formats/table.h"

std::string response_csv(const Curves& c) {
  Table t(c.frequencies);
  for (std::size_t k = 0; k < c.names.size(); ++k) {
    std::vector<double> db;
    for (const std::vector<double>& row : c.rows) db.push_back(row[k]);
    t.add(c.names[k] + "_db", std::move(db));
  }
  return table_csv(t);
}
