#pragma once
// The texts of the plot window's grids.
#include <string>

#include "frontends/types/TypesUnit.h"

// The kind of objects a list holds, from its name: "asteroids" for obj-asteroids-qvt.txt;
// a list named otherwise gives its name without the extension.
std::string ListKind(const std::string& listPath);
// The list path without "vastrel/data/<list file name>" and without the survey folder
// (any letter case), then the list's kind: "/n1/ asteroids" for the list
// /d/s/n1/vastrel/data/obj-asteroids-qvt.txt of the survey /d/s.
std::string SeriesGridName(const std::string& listPath, const std::string& surveyFolder);
// "<MPC checker> (MPC)", else "<NORAD> (NORAD)", else "".
std::string ExternalId(const TrackOrvex& track);
