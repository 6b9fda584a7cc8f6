// The air loudspeakers work into, at 20 degrees C and sea level.
#ifndef RODELAK_ACOUSTICS_AIR_H
#define RODELAK_ACOUSTICS_AIR_H

inline constexpr double kAirDensityKgM3 = 1.204;
inline constexpr double kSpeedOfSoundMS = 343.2;

// The air a model works into; the standard air unless a datasheet says
// otherwise.
struct Air {
  double rho_kg_m3 = kAirDensityKgM3;
  double c_m_s = kSpeedOfSoundMS;
};

#endif
