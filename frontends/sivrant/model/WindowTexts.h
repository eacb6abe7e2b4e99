#pragma once
// The texts of the plot window's grids.
#include <string>

#include "frontends/types/TypesUnit.h"

// The list path without "vastrel/data/<list file name>" and without the survey folder
// (any letter case): "/n1/" for the list /d/s/n1/vastrel/data/obj-asteroids-qvt.txt of
// the survey /d/s.
std::string SeriesGridName(const std::string& listPath, const std::string& surveyFolder);
// "<MPC checker> (MPC)", else "<NORAD> (NORAD)", else "".
std::string ExternalId(const TrackOrvex& track);
