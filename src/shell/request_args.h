#pragma once
// Takes the argument "request" out of a call's payload, with the bridge's error texts.
#include <string_view>

#include "bridge/call.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn {

// Fails with "invalid args `request` for command `{command}`: " and what went wrong.
Result<images::ImageRequest> image_request_arg(const bridge::Payload& args, std::string_view command);
Result<images::MangaDownloadRequest> manga_download_request_arg(const bridge::Payload& args, std::string_view command);

}  // namespace quarn
