#include <cstddef>

#include "menu/calculators.h"
#include "menu/dialogue.h"
#include "menu/formulas.h"

namespace {

struct SchematicLine {
  const char* text;
  bool blank_after;
};

const SchematicLine kFirstOrderSchematic[] = {
    {"Basens filter", true},
    {"(+)--spole--|", false},
    {"            |", false},
    {"           (+)", false},
    {"            Bas/mid element", false},
    {"           (-)", false},
    {"            |", false},
    {"            |", false},
    {"(-)---------|", true},
    {"Diskantens filter", true},
    {"(+)--kondensator--|", false},
    {"                  |", false},
    {"                 (+)", false},
    {"                 diskant", false},
    {"                 (-)", false},
    {"                  |", false},
    {"                  |", false},
    {"(-)---------------|", true},
};

const SchematicLine kSecondOrderSchematic[] = {
    {"Basens filter", true},
    {"(+)--spole-|----|", false},
    {"           |    |", false},
    {"           k   (+)", false},
    {"           o    Bas/mid element", false},
    {"           n   (-)", false},
    {"           d    |", false},
    {"           |    |", false},
    {"(-)--------|----|", false},
    {"Diskantens filter", true},
    {"(+)--kondensator--|--|", false},
    {"                  |  |", false},
    {"                  s  (+)", false},
    {"                  p  diskant", false},
    {"                  o  (-)", false},
    {"                  l  |", false},
    {"                  e  |", false},
    {"                  |  |", false},
    {"(-)---------------|--|", true},
};

template <std::size_t N>
void write_schematic(const SchematicLine (&schema)[N]) {
  std::ostream& k = channel();
  for (const SchematicLine& line : schema) {
    k << line.text << std::endl;
    if (line.blank_after) k << std::endl;
  }
}

struct CrossoverInputs {
  float f, zt, zw;
};

CrossoverInputs ask_crossover_inputs(const char* title) {
  std::ostream& k = channel();
  k << title << std::endl << std::endl;
  k << kTitleRule << std::endl << std::endl;
  CrossoverInputs in;
  in.f = read_and_log("Onskad delningsfrekvens(Hz)?:", "Vald frekvens=", "Hz");
  in.zt = read_and_log("Impedans diskant(ohm)?:", "Input diskant=", "ohm");
  in.zw = read_and_log("Impedans bas/mid(ohm)?:", "Input bas/mid=", "ohm");
  k << std::endl;
  return in;
}

// The coil is written before fixed notation is switched on, so the first
// coil of a run comes out in general notation.
void write_filter(float coil, float capacitor) {
  std::ostream& k = channel();
  k.precision(2);
  k << "Spole(mH):" << coil << std::endl << std::endl;
  k.setf(std::ios::fixed, std::ios::floatfield);
  k << "Kondensator(uF):" << capacitor << std::endl << std::endl;
}

}  // namespace

void bessel_dialogue() {
  CrossoverInputs in = ask_crossover_inputs("BESSEL 1:a ordningens filter");
  FirstOrderParts r = first_order_parts(in.f, in.zt, in.zw);
  auto write_all = [&](const char* title) {
    write_filter(r.l1, r.c1);
    channel() << title << std::endl << std::endl;
    write_schematic(kFirstOrderSchematic);
  };
  to_log();
  write_all("BESSEL - kopplingsschema med 6dB/oktav");
  to_console();
  write_all("Kopplingsschema med 6dB/oktav");
  channel() << kEndRule << std::endl;
}

void linkwitz_riley_dialogue() {
  CrossoverInputs in =
      ask_crossover_inputs("LINKWITZ-RILEY 2:a ordningens filter");
  SecondOrderParts r = second_order_parts(in.f, in.zt, in.zw);
  auto write_all = [&](const char* title) {
    std::ostream& k = channel();
    k << "Basens Filter:" << std::endl << std::endl;
    write_filter(r.lw, r.cw);
    k << "Diskantens filter:" << std::endl << std::endl;
    write_filter(r.lt, r.ct);
    k << title << std::endl << std::endl;
    write_schematic(kSecondOrderSchematic);
  };
  to_log();
  write_all("LINKWITZ-RILEY - kopplingsschema med 12dB/oktav.");
  to_console();
  write_all("Kopplingsschema med 12dB/oktav.");
  channel() << kEndRule << std::endl;
}
