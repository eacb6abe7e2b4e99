#pragma once
// The hub of the object lists, the sixth global object. It needs the profile (mode,
// developer flag, run folder) and the survey (its events) to exist before it; it holds
// no lists yet.

class TKezObjects {
public:
    TKezObjects() = default;
    TKezObjects(const TKezObjects&) = delete;
    TKezObjects& operator=(const TKezObjects&) = delete;
};

// The one object-list hub of the run.
extern TKezObjects* KezObjects;
