// Small helpers shared by the benchmarks: quantiles of samples and a temporary folder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h> // mkdtemp

namespace bench {

// The q-quantile (0 to 1) of values, taking the sample at q * (n - 1); 0 for no samples.
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

// A fresh folder under the system's temporary folder, removed with everything in it.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "pitchrun-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

} // namespace bench
