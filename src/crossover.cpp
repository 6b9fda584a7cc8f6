#include "crossover.h"

#include <cstddef>

#include "dialogue.h"
#include "precision.h"

namespace {

struct Schemarad {
  const char* text;
  bool tomrad_efter;
};

const Schemarad kForstaSchema[] = {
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

const Schemarad kAndraSchema[] = {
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
void skriv_schema(const Schemarad (&schema)[N]) {
  std::ostream& k = kanal();
  for (const Schemarad& rad : schema) {
    k << rad.text << std::endl;
    if (rad.tomrad_efter) k << std::endl;
  }
}

struct Indata {
  float f, zt, zw;
};

Indata fraga(const char* titel) {
  std::ostream& k = kanal();
  k << titel << std::endl << std::endl;
  k << kUnderstrykning << std::endl << std::endl;
  Indata in;
  in.f = inmat_logga("Onskad delningsfrekvens(Hz)?:", "Vald frekvens=", "Hz");
  in.zt = inmat_logga("Impedans diskant(ohm)?:", "Input diskant=", "ohm");
  in.zw = inmat_logga("Impedans bas/mid(ohm)?:", "Input bas/mid=", "ohm");
  k << std::endl;
  return in;
}

// The coil is written before fixed notation is switched on, so the first
// coil of a run comes out in general notation.
void skriv_filter(float spole, float kondensator) {
  std::ostream& k = kanal();
  k.precision(2);
  k << "Spole(mH):" << spole << std::endl << std::endl;
  k.setf(std::ios::fixed, std::ios::floatfield);
  k << "Kondensator(uF):" << kondensator << std::endl << std::endl;
}

}  // namespace

ForstaOrdningen forsta_ordningen(float f, float zt, float zw) {
  ForstaOrdningen r;
  r.c1 = static_cast<float>(LD(0.159) / (LD(zt) * f) * LD(1000000.0));
  r.l1 = static_cast<float>(LD(zw) / (LD(f) * LD(6.28)) * LD(1000.0));
  return r;
}

AndraOrdningen andra_ordningen(float f, float zt, float zw) {
  AndraOrdningen r;
  r.cw = static_cast<float>(LD(0.0912) / (LD(zw) * f) * LD(1000000.0));
  r.lw = static_cast<float>(LD(zw) * LD(0.2756) / f * LD(1000.0));
  r.lt = static_cast<float>(LD(zt) * LD(0.2756) / f * LD(1000.0));
  r.ct = static_cast<float>(LD(0.0912) / (LD(zt) * f) * LD(1000000.0));
  return r;
}

void bessel() {
  Indata in = fraga("BESSEL 1:a ordningens filter");
  ForstaOrdningen r = forsta_ordningen(in.f, in.zt, in.zw);
  auto skriv = [&](const char* titel) {
    skriv_filter(r.l1, r.c1);
    kanal() << titel << std::endl << std::endl;
    skriv_schema(kForstaSchema);
  };
  till_logg();
  skriv("BESSEL - kopplingsschema med 6dB/oktav");
  till_konsol();
  skriv("Kopplingsschema med 6dB/oktav");
  kanal() << kSlutstreck << std::endl;
}

void linkwitz_riley() {
  Indata in = fraga("LINKWITZ-RILEY 2:a ordningens filter");
  AndraOrdningen r = andra_ordningen(in.f, in.zt, in.zw);
  auto skriv = [&](const char* titel) {
    std::ostream& k = kanal();
    k << "Basens Filter:" << std::endl << std::endl;
    skriv_filter(r.lw, r.cw);
    k << "Diskantens filter:" << std::endl << std::endl;
    skriv_filter(r.lt, r.ct);
    k << titel << std::endl << std::endl;
    skriv_schema(kAndraSchema);
  };
  till_logg();
  skriv("LINKWITZ-RILEY - kopplingsschema med 12dB/oktav.");
  till_konsol();
  skriv("Kopplingsschema med 12dB/oktav.");
  kanal() << kSlutstreck << std::endl;
}
