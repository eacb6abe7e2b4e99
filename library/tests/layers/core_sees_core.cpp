// Compiled with the core area's include folders only: its own headers are there.
#include "vastrel/core/FuncRes.h"
