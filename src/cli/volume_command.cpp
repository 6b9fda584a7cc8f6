// volume: the inner volume of a box, or dimensions for a volume.
#include "acoustics/boxes.h"
#include "cli/commands.h"
#include "menu/formulas.h"

void define_volume(Inputs& in) {
  in.option("--height", "CM", "inner height, in cm");
  in.option("--width", "CM", "inner width, in cm");
  in.option("--depth", "CM", "inner depth, in cm");
  in.option("--liters", "L",
            "a volume in litres, for dimensions in the proportion depth : "
            "width : height = 0.6 : 1 : 1.62");
}

void run_volume(const Inputs& in, Report& r) {
  const bool any =
      in.given("--height") || in.given("--width") || in.given("--depth");
  const bool all =
      in.given("--height") && in.given("--width") && in.given("--depth");
  if (in.given("--liters") == any || (any && !all))
    throw BadInput{
        "give either all of --height, --width and --depth, or "
        "--liters alone"};
  if (in.given("--liters")) {
    double liters = in.positive("--liters");
    Dimensions d = dimensions_for(liters);
    r.add("volume_l", "volume", liters, "L");
    r.add("height_cm", "height", d.height_cm, "cm");
    r.add("width_cm", "width", d.width_cm, "cm");
    r.add("depth_cm", "depth", d.depth_cm, "cm");
    return;
  }
  float h = in.positive_float("--height");
  float w = in.positive_float("--width");
  float d = in.positive_float("--depth");
  r.add("volume_l", "volume", volume_litres(h, w, d), "L");
}
