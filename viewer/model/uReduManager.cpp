#include "uReduManager.h"

TReduManager* ReduManager = nullptr;
