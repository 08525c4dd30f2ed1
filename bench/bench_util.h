// Small helpers shared by the benchmarks: quantiles of samples (temporary folders come from
// tests/engine/temp_dir.h).
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The q-quantile (0 to 1) of values, taking the sample at q * (n - 1); 0 for no samples.
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

} // namespace bench
