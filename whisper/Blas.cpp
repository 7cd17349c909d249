/*
 * Reports which OpenBLAS build and core are in use, and compares the core with the environment's
 * setting to tell where it came from.
 */
#include "whisper/Blas.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <cblas.h>

namespace whisper {

namespace {

// Ignores case, so "haswell" matches "Haswell"; the unsigned char parameters matter because
// tolower is undefined for negative values.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

BlasInfo blasInfo() {
    BlasInfo info;
    info.build = openblas_get_config();
    info.core = openblas_get_corename();
    // An unset variable gives null, which must not be assigned to a std::string.
    if (const char* setting = std::getenv("OPENBLAS_CORETYPE"))
        info.setting = setting;
    return info;
}

std::string origin(const BlasInfo& info) {
    if (info.setting.empty())
        return "chosen for this processor";
    if (sameName(info.setting, info.core))
        return "set by OPENBLAS_CORETYPE in the environment";
    return "chosen for this processor: OPENBLAS_CORETYPE=" + info.setting + " was not recognised";
}

std::string describe(const BlasInfo& info) {
    return info.build + "; core " + info.core + ", " + origin(info);
}

} // namespace whisper
