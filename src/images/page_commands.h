#pragma once
// download_page and download_preview: the cached file's absolute path, or an error text.
#include <string>

#include "common/result.h"
#include "images/requests.h"
#include "platform/app.h"

namespace quarn::images {

Result<std::string> download_page(const platform::App& app, const ImageRequest& request);
Result<std::string> download_preview(const platform::App& app, const ImageRequest& request);

}  // namespace quarn::images
