// The kinds of part a circuit holds, and what is said of each: its letter
// in a netlist, its SI unit, the unit it is shown in (SI times the scale),
// the stress that decides which part to buy, and its name.
#ifndef RODELAK_ACOUSTICS_PART_KINDS_H
#define RODELAK_ACOUSTICS_PART_KINDS_H

#include <optional>

enum class PartKind { kResistor, kInductor, kCapacitor };

struct PartKindInfo {
  PartKind kind;
  char letter;
  const char* si_unit;
  const char* display_unit;
  double display_scale;
  const char* stress_field;  // the largest stress's JSON name
  const char* stress_label;  // ... and its words in the table
  const char* stress_unit;
  const char* label;
};

inline constexpr PartKindInfo kPartKinds[] = {
    {PartKind::kResistor, 'R', "ohm", "ohm", 1, "max_power_w", "largest power",
     "W", "resistor"},
    {PartKind::kInductor, 'L', "H", "mH", 1e3, "max_current_a",
     "largest current", "A", "coil"},
    {PartKind::kCapacitor, 'C', "F", "uF", 1e6, "max_voltage_v",
     "largest voltage", "V", "capacitor"},
};

inline const PartKindInfo& part_kind_info(PartKind k) {
  return kPartKinds[static_cast<int>(k)];
}

// The kind a netlist's letter names; nullopt for another letter.
inline std::optional<PartKind> part_kind_of(char letter) {
  for (const PartKindInfo& i : kPartKinds)
    if (i.letter == letter) return i.kind;
  return std::nullopt;
}

#endif
