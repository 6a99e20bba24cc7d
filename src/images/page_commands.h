#pragma once
// download_page and download_preview: the cached file's absolute path, or an error text.
#include <string>

#include "common/app.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn::images {

Result<std::string> download_page(const App& app, const ImageRequest& request);
Result<std::string> download_preview(const App& app, const ImageRequest& request);

}  // namespace quarn::images
