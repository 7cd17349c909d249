#pragma once

#include <string>

namespace whisper {

// The BLAS the matrix products run on, and the processor core whose kernels it runs. The core type a user
// set in OPENBLAS_CORETYPE is honoured as it stands (it may be set on purpose); the library never sets one.
struct BlasInfo {
    std::string build;   // the library's own description: version and build options
    std::string core;    // the core type whose kernels run
    std::string setting; // OPENBLAS_CORETYPE as the environment gives it; empty when unset
};
BlasInfo blasInfo();

// Where the core came from: "set by OPENBLAS_CORETYPE in the environment", "chosen for this processor", or
// that a setting was not recognised.
std::string origin(const BlasInfo& info);
// One line: the build, then the core and where it came from ("core Haswell, set by OPENBLAS_CORETYPE in the
// environment", "core Cooperlake, chosen for this processor", or a setting the BLAS did not recognise).
std::string describe(const BlasInfo& info);

} // namespace whisper
