#pragma once
// The viewer's seven long-lived global objects: made before the main window in this
// order, freed after it in the reverse order (the profile last, which removes the run
// folder and writes its flags):
//   1 TKezProfile  2 TKezLanguage  3 TKezDockLinker  4 TKezProgressLinker
//   5 TKezSurvey   6 TKezObjects   7 TReduManager
// The application object must exist first: a start that cannot go on is shown in an
// error dialog.
#include <functional>
#include <string>

// Makes the seven objects. False when the start cannot go on: the reason was shown in an
// error dialog (and written to the standard error), and the objects made so far were
// freed again.
bool CreateGlobalObjects();
// The same for a program whose file is at exePath (its folder holds "orvex/" and "lng/").
bool CreateGlobalObjects(const std::string& exePath);
// Frees the objects that exist, in the reverse order of creation.
void FreeGlobalObjects();

// Told "+<class>" after each object is made and "-<class>" before each is freed; for
// watching the order.
void SetGlobalObjectsObserver(std::function<void(const std::string&)> observer);
