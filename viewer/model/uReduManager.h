#pragma once
// The analysis manager, the seventh global object; it has no loaded tracks and no active
// source yet.

class TReduManager {
public:
    TReduManager() = default;
    TReduManager(const TReduManager&) = delete;
    TReduManager& operator=(const TReduManager&) = delete;
};

// The one analysis manager of the run.
extern TReduManager* ReduManager;
