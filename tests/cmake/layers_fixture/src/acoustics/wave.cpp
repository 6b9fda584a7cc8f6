// Its own layer, and a header of the command line whose names go unused.
#include "acoustics/acoustics.h"
#include "cli/commands.h"
