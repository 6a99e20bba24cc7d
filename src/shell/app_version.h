#pragma once
#include <string>

#include "common/app.h"

namespace quarn {

// The package version in its semantic-version text form ("0.1.1").
inline std::string app_version(const App& app) { return app.package_version(); }

}  // namespace quarn
