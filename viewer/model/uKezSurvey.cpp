#include "uKezSurvey.h"

TKezSurvey* KezSurvey = nullptr;
