#pragma once
// Number helpers shared by the overlay writers.
#include <string>

namespace PeerLuxWriter {

// Cut toward zero to a whole number (as an int would hold it); values no int can hold
// are cut all the same instead of overflowing.
double TruncToWhole(double v);
// The same as decimal text.
std::string WholeText(double v);

}  // namespace PeerLuxWriter
