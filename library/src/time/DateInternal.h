#pragma once
// Shared steps of the date readers and writers.

namespace vastrelTimeText {

// The calendar date of the MJD's day and the split of its time of day. The date comes
// from the integral day, so date and time always describe the same instant, also within
// microseconds of midnight where MJD + 2400000.5 would round into the next day.
void SplitMJD(double mjd, int& year, int& month, int& day, int& hour, int& minute, double& second);

// Days of the month (1 to 12) in the proleptic Gregorian calendar.
int DaysIn(int year, int month);

// Moves a calendar date one day on; a date outside the calendar just gets day + 1.
void NextDay(int& year, int& month, int& day);

}  // namespace vastrelTimeText
