// The `--ads` option.
#include "game/services/app_services.h"

// Parses the fill mode into a local first, so a rejected text leaves the options as they were.
bool ApplyAdsOption(std::string_view text, sdk::ServiceOptions& options, std::string& error) {
    sdk::FillMode mode;
    if (!sdk::parseFillMode(text, mode)) {
        error =
            "--ads: expected fill, nofill, slow or fail-init, got \"" + std::string(text) + "\"";
        return false;
    }
    options.mediation.fill = mode;
    return true;
}
