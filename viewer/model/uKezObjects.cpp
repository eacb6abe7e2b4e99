#include "uKezObjects.h"

TKezObjects* KezObjects = nullptr;
