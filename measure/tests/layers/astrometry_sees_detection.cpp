// Compiled with measure's astrometry include folders: detection sits above it.
#include "measure/detection/Window.h"
