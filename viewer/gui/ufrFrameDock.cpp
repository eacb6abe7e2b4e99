#include "ufrFrameDock.h"

TKezDockLinker* KezDockLinker = nullptr;
