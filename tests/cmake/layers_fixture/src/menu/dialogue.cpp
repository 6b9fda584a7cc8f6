// A header beside it, the platform, and acoustics spelt loosely.
#include "menu.h"
#include "platform/platform.h"
#  include   "acoustics/acoustics.h"
