// A test helper, its own layer, and the formats.
#include "formats/csv.h"
#include "menu/menu.h"
#include "session.h"
