#pragma once
// download_page and download_preview: the cached file's absolute path, or an error text.
#include <array>
#include <optional>
#include <string>

#include "common/app.h"
#include "common/result.h"
#include "images/fetcher.h"
#include "images/requests.h"

namespace quarn::images {

// The formats of a page, in the order they are asked for; a saved page has one of them too.
inline constexpr std::array<const char*, 4> kPageExtensions = {"webp", "jpg", "jpeg", "png"};

Result<std::string> download_page(const App& app, const ImageRequest& request);
// The same through a client kept across calls (the pages of one manga).
Result<std::string> download_page(const App& app, const ImageRequest& request, ImageClient& client);
Result<std::string> download_preview(const App& app, const ImageRequest& request);

// Their answers when they need no network: a request refused as it stands, or the image already
// in the cache (a few file look-ups). Nothing when the image must be fetched.
std::optional<Result<std::string>> page_from_cache(const App& app, const ImageRequest& request);
std::optional<Result<std::string>> preview_from_cache(const App& app, const ImageRequest& request);

}  // namespace quarn::images
