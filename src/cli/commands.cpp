#include "cli/commands.h"

#include <iterator>

const Command kCommands[] = {
    {"crossover", "two-way crossover parts, orders 1 to 4",
     "The parts of a two-way passive crossover, in ladder order from the "
     "amplifier, each section into its driver's nominal impedance taken as a "
     "resistance. Tweeter polarity: reversed for order 2 (its sections are "
     "180 degrees apart); normal for orders 1 and 4; normal for order 3, "
     "whose Butterworth sections are 90 degrees apart at every frequency and "
     "sum flat with either polarity, so both drivers stay wired alike. With "
     "the drivers' ZMA, FRD or datasheet files, --zobel or "
     "--tweeter-attenuation, the parts are simulated on the real drivers, "
     "with the load the amplifier sees.",
     define_crossover, run_crossover, 20, 20000},
    {"driver", "a driver's complete parameters, from options or a datasheet",
     "A driver's Thiele-Small and mechanical parameters completed from "
     "either set (small-signal: fs, two of qes, qms and qts, vas, re and "
     "sd; mechanical: re, bl, mms, cms, rms and sd), its efficiency and "
     "sensitivity, its free-air impedance, and its response on an infinite "
     "baffle (half space, the rear into an infinite volume). A datasheet "
     "file (--driver) is the JSON that loudspeaker databases export; the "
     "options override its values. With --fit-zma, the parameters fitted "
     "to the driver's measured free-air impedance.",
     define_driver, run_driver},
    {"closed", "closed box for a chosen total Q",
     "A closed box by Small's relations for a total Q of Qtc, or your own "
     "box (--vb). With a complete driver (see rodelak driver) the box is "
     "simulated in absolute terms: SPL, impedance, excursion, group delay "
     "and maximum SPL.",
     define_closed, run_closed, 10, 1000},
    {"vented", "vented box, its tuning and ports",
     "A vented box by the common empirical fits or Thiele's alignments, or "
     "your own box (--vb, --fb), with the menu's values beside the textbook "
     "ones. With a complete driver (see rodelak driver) the box is simulated "
     "in absolute terms: SPL, impedance, excursion, port air speed, group "
     "delay and maximum SPL.",
     define_vented, run_vented, 10, 1000},
    {"radiator", "box with passive radiators, their tuning and added mass",
     "A box tuned by passive radiators (a cone with a suspension and no "
     "motor), from the radiator's datasheet (--radiator) or its values, "
     "with the mass to add for a tuning (--fb). With a complete driver (see "
     "rodelak driver) the box is simulated in absolute terms: SPL, "
     "impedance, the cones' and the radiators' excursions, group delay and "
     "maximum SPL.",
     define_radiator, run_radiator, 10, 1000},
    {"bandpass", "fourth-order band-pass box, designed or your own",
     "A fourth-order band-pass box: the drivers between a closed rear "
     "chamber and a front chamber vented by its port, which alone radiates. "
     "By the classic design procedure for a pass-band gain (--gain) or "
     "lower -3 dB point (--f3-low) and a ripple, or your own box (--vr, "
     "--vf, --fb). With a complete driver (see rodelak driver) the box is "
     "simulated in absolute terms: SPL, impedance, excursion, port air "
     "speed, group delay and maximum SPL.",
     define_bandpass, run_bandpass, 10, 1000},
    {"volume", "box volume from inner dimensions, or dimensions from a volume",
     "The inner volume of a box, or inner dimensions for a volume.",
     define_volume, run_volume},
    {"zobel", "Zobel network that flattens a voice coil's impedance",
     "A resistor and a capacitor across the driver that cancel the rise of "
     "its voice coil's impedance: from Re and Le, or fitted to the driver's "
     "measured (--driver-zma) or modelled (--driver) impedance, one or two "
     "R-C branches that make it flattest over a band, in log of |Z|.",
     define_zobel, run_zobel},
    {"lpad", "L-pad that attenuates a driver",
     "A series and a parallel resistor that attenuate a driver while the "
     "amplifier still sees its nominal impedance.",
     define_lpad, run_lpad},
    {"circuit", "a crossover of your own, from a SPICE netlist with drivers",
     "A passive crossover of any shape and any number of drivers, read from "
     "FILE, a SPICE netlist (R, L, C, one V source, .ac) with drivers as "
     "X lines: Xname n+ n- driver zma=FILE|datasheet=FILE|r=OHM [frd=FILE] "
     "[vref=V] [z=MM]. Solved exactly by nodal analysis at every frequency: "
     "each driver's response and the sum, the load the amplifier sees, where "
     "the drivers cross, and the largest power, current or voltage in each "
     "part.",
     define_circuit, run_circuit},
    {"baffle", "baffle step and edge diffraction at the listener",
     "The response of one driver on a flat rectangular baffle at the "
     "listening position, relative to the same piston in half space: the "
     "baffle step from 2 pi to 4 pi and the ripple of the sound the edges "
     "diffract, by Vanderkooy's secondary edge sources with the piston's "
     "directivity. The same geometry options on closed and vented add the "
     "baffle to the simulated box.",
     define_baffle, run_baffle, 20, 20000},
    {"frd", "a look at a measured response: its level, slopes and delay",
     "What an FRD file holds: its range and rows, whether it has a phase, "
     "its median level and the slopes of its ends, and with a phase its "
     "excess delay: the delay that best explains the measured phase less "
     "the minimum phase of its level, fitted over the rows within 10 dB of "
     "the median. The file again with its minimum phase, with the delay "
     "taken out, or smoothed over a fraction of an octave, and its "
     "picture.",
     define_frd, run_frd},
    {"merge", "near- and far-field measurements joined into one FRD",
     "A far-field FRD gated against the room (right above a few hundred "
     "hertz) and the cone's near-field FRD (right below), with the port's "
     "near field scaled by its diameter and summed, joined at the splice: "
     "the near field shifted to the far field's level over the third of an "
     "octave round the splice, a crossfade linear in log f on dB, and with "
     "the baffle's options the baffle's step put into the near field. The "
     "phase is the minimum phase of the merged level plus the far field's "
     "delay.",
     define_merge, run_merge},
};

const std::size_t kCommandCount = std::size(kCommands);
