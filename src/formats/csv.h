// The frequency response as a CSV table.
#ifndef RODELAK_FORMATS_CSV_H
#define RODELAK_FORMATS_CSV_H

#include <string>

#include "formats/formats.h"

// "frequency_hz,<name>_db,..." and one row per frequency, numbers in full.
std::string response_csv(const Curves& c);

#endif
