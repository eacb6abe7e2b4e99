#pragma once
// The survey of open series of frames, the fifth global object. It holds no series yet;
// the series, frames and their events come with the survey itself.

class TKezSurvey {
public:
    TKezSurvey() = default;
    TKezSurvey(const TKezSurvey&) = delete;
    TKezSurvey& operator=(const TKezSurvey&) = delete;
};

// The one survey of the run.
extern TKezSurvey* KezSurvey;
