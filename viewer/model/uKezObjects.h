#pragma once
// The hub of the object lists, the sixth global object. It needs the profile (mode,
// developer flag, run folder) and the survey (its events) to exist before it. It holds no
// lists yet: its engine is not ready, nothing is modified and there is nothing to save.
#include <string>

class TKezObjects {
public:
    TKezObjects() = default;
    TKezObjects(const TKezObjects&) = delete;
    TKezObjects& operator=(const TKezObjects&) = delete;

    // Whether the database engine started, so that the lists exist.
    bool EngineReady() const { return false; }
    // Whether any open list has unsaved changes.
    bool Modified() const { return false; }
    // Saves every list with unsaved changes.
    void SaveAll() {}
    // The automatic opening of the list of a class ("TKezAsteroidQvt", ...); false when
    // there is no such list, and then nothing is read or changed.
    bool GetAutoDataOpen(const std::string& listClass, bool& value) const;
    bool SetAutoDataOpen(const std::string& listClass, bool value);
};

// The one object-list hub of the run.
extern TKezObjects* KezObjects;
