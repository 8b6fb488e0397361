/*
 * Reduces a figure's repeated runs to a median and a range, interpolating between neighbours in a
 * sorted copy.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bench {

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        throw std::invalid_argument("a figure with no measurement");
    std::sort(values.begin(), values.end());
    // Four values at 0.5 give position 1.5, so the result lies halfway between the second and
    // third.
    const double position = std::clamp(fraction, 0.0, 1.0) * double(values.size() - 1);
    const auto below = size_t(std::floor(position));
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

Summary summarize(std::vector<double> values)
{
    // Throws on no values, before the iterators below are dereferenced.
    const double median = percentile(values, 0.5);
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return {median, *lowest, *highest};
}

} // namespace bench
