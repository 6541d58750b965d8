#pragma once
// The p-quantile (0 … 1) of a set of figures, nearest rank; the set must not be empty.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvanta::bench {

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace korvanta::bench
