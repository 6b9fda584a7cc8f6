// The menu's calculator dialogues, one per choice: each asks for its inputs
// on the console, logs them and its results to the log file, and shows the
// results. The arithmetic is in formulas.h.
#ifndef RODELAK_MENU_CALCULATORS_H
#define RODELAK_MENU_CALCULATORS_H

// Choice 1: the first-order crossover and its wiring schematic. The first
// crossover of a run switches the report channel to fixed notation for good.
void bessel_dialogue();

// Choice 2: the second-order crossover and its wiring schematic.
void linkwitz_riley_dialogue();

// Choice 3: asks for Vas, Qts and Fs; the closed box for a Qtc of 0.707.
void closed_box_dialogue();

// Choice 4: asks for the six inputs of the bass-reflex box.
void bass_reflex_dialogue();

// Choice 5: asks for the three dimensions and shows the volume.
void volume_dialogue();

// Choice 6: writes the formula sheet to the log, then to the console.
void formula_sheet();

#endif
