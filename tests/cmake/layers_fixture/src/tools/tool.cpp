// A folder that is no layer.
#include "acoustics/acoustics.h"
