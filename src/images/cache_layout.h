#pragma once
// Where cached images live: app cache / "images" / sha256("mangaId:host:bucket:photosId") / <stem>.<ext>.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/app.h"
#include "common/result.h"
#include "images/requests.h"

namespace quarn::images {

// One URL to try, and the extension under which a cached copy of it is looked for.
struct ImageCandidate {
  std::string url;
  std::string extension;
};

// "https://<host>/<bucket>/<photosId>/<remote_name>", the values inserted as they are.
std::string candidate_url(const ImageRequest& request, std::string_view remote_name);

// The image cache folder: the application cache folder joined with "images". Creates nothing.
Result<std::filesystem::path> image_cache_dir(const App& app);

// The manga cache folder of the request's four identifiers. Creates nothing.
Result<std::filesystem::path> cache_dir(const App& app, const ImageRequest& request);

// The path as UTF-8 text, or "Cache path is not valid UTF-8".
Result<std::string> local_asset(const std::filesystem::path& path);

}  // namespace quarn::images
