#pragma once
// The identifiers of an image request are checked before any of them names a folder or a URL.
#include "common/result.h"
#include "images/requests.h"

namespace quarn::images {

// "Invalid mangaId", "Invalid host", "Invalid bucket" or "Invalid photosId" for the first bad one.
Status validate_request(const ImageRequest& request);

}  // namespace quarn::images
