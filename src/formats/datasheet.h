// The JSON driver datasheet that public loudspeaker databases export: one
// object with lower-case keys and numbers written as JSON numbers or as
// strings, 0 standing for a value not known. Reading it into the driver's
// parameters, and writing a driver back in the same form.
#ifndef RODELAK_FORMATS_DATASHEET_H
#define RODELAK_FORMATS_DATASHEET_H

#include <optional>
#include <string>
#include <string_view>

#include "acoustics/driver.h"

// What a datasheet gives. Keys read: re, l3 (Le), bl, mms, cms, rms, sd, fs,
// qes, qms, qts, vas, xmax, pe, cs (speed of sound), rho, brand, model, and
// the voice coil's models (voice_coil.h): leb, le, ke, rss (mH, mH, sH, ohm:
// the semi model, le its parallel Le and l3 then not used), l2, r2 (mH, ohm:
// the l2r2 model, l3 its series Le), and creep (lambda, below 1). Every
// other key is ignored, among them lambda, beta, c0, r0 and f0, which belong
// to another model of the suspension than the creep's.
struct Datasheet {
  DriverParameters parameters;
  std::optional<double> rho_kg_m3;
  std::optional<double> c_m_s;
  std::string brand;  // empty when not a string
  std::string model;  // empty when not a string
};

struct DatasheetReading {
  std::optional<Datasheet> datasheet;  // set when `error` is empty
  std::string error;  // one line beginning with the quoted file name
};

// Reads the datasheet `text`, named `file_name` in messages. A value of a
// known key is a JSON number, or a string holding one (spaces around it and
// a leading + allowed); 0, null and an empty string mean not given. Errors:
// not JSON (with the line and column, counted in bytes from 1); not one
// object; a known key's value that is not a number, is negative, or is out
// of range; some but not all of a voice-coil model's keys (naming those
// missing), or keys of both models; a creep not below 1.
DatasheetReading read_datasheet(std::string_view text,
                                const std::string& file_name);

// The datasheet of `d` in `air`: every number as a string in its shortest
// form that reads back as the same double, the keys of its voice-coil model
// (l3; leb, le, ke, rss; l3, l2, r2), creep when not 0, xmax and pe only
// when known, "comments":"ts1" last; two-space indents and a final newline.
std::string datasheet_text(const Driver& d, const Air& air,
                           const std::string& brand, const std::string& model);

#endif
