#pragma once

#include <vector>

namespace bench {

// The middle of several runs of a figure and how far they spread.
struct Summary {
    double median = 0;
    double lowest = 0;
    double highest = 0;
};

// Throws std::invalid_argument for no values.
Summary summarize(std::vector<double> values);
// The value below which that fraction (0 to 1) of the values lie, interpolated between the
// two nearest; 0.5 is the median. Throws std::invalid_argument for no values.
double percentile(std::vector<double> values, double fraction);

} // namespace bench
