// Compiled with the core area's include folders only: a header of a higher area
// must not be found.
#include "vastrel/formats/Mpc.h"
