// The layer it may use, and the menu's header by a relative path.
#include "../menu/menu.h"
#include "acoustics/acoustics.h"
