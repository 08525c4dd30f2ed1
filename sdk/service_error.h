// The error an outside service's call raises.
#pragma once

#include <stdexcept>

namespace sdk {

struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace sdk
