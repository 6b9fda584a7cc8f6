// The box volume calculator (choice 5) and the formula sheet (choice 6).
#ifndef RODELAK_VOLUME_H
#define RODELAK_VOLUME_H

// Volume in litres of a box of the given inner dimensions in centimetres.
float volume_litres(float height, float width, float depth);

struct Dimensions {
  double height_cm, width_cm, depth_cm;
};

// The inner dimensions of a box of `liters` in the proportion
// depth : width : height = 0.6 : 1 : 1.62.
Dimensions dimensions_for(double liters);

// Asks for the three dimensions, logs them and the volume, and shows it.
void volume_dialogue();

// Writes the formula sheet to the log, then to the console.
void formula_sheet();

#endif
