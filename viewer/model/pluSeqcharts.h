#pragma once
// The task of the comparison-star plug-in "seqcharts": a sky position, a search radius in
// arcminutes and a magnitude limit in, comparison stars out.
#include <stdexcept>
#include <string>
#include <vector>

#include "uRavikShell.h"

namespace pluseqcharts {

// A bad item of the plug-in's output (index out of range, position out of its range).
class EPluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TItem {
    std::string Sequence;
    std::string AUID;
    double Ra = 0;  // degrees
    double De = 0;  // degrees
    std::string Label;
    double U = 0, B = 0, V = 0, BV = 0, Rc = 0, Ic = 0, J = 0, H = 0, K = 0, P = 0, Z = 0;  // NaN when missing
    std::string Comments;
};

class TTask : public uravikshell::TTask {
public:
    // Ra and De in degrees, the radius in arcminutes, the magnitude limit; queues the task.
    TTask(double ra, double de, double radiusArcmin, double limit);
    // Item index (from 0); EPluginError for an index out of range or a right ascension
    // outside 0 to 360 or a declination outside -90 to 90.
    void GetItems(int32_t index, TItem& item) const;

protected:
    std::string WriteInput() override;
    void ReadOutput(const std::string& block) override;

private:
    double ra_, de_, radius_, limit_;
    std::vector<std::string> items_;  // the raw "Item=" values
};

}  // namespace pluseqcharts
