#include "uKezObjects.h"

TKezObjects* KezObjects = nullptr;

bool TKezObjects::GetAutoDataOpen(const std::string&, bool&) const { return false; }

bool TKezObjects::SetAutoDataOpen(const std::string&, bool) { return false; }
