// Every layer, and the generated version.
#include "acoustics/acoustics.h"
#include "cli/version.h"
#include "formats/csv.h"
#include "menu/menu.h"
#include "platform/platform.h"
