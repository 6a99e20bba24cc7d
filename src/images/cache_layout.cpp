/*
 * Turns an image request into the URL to fetch and the folder to cache under. The folder's name is
 * a digest, so the request's identifiers never become path components themselves.
 */
#include "images/cache_layout.h"

#include <cstdint>

#include "common/utf8.h"
#include "platform/sha256.h"

namespace quarn::images {

std::string candidate_url(const ImageRequest& request, std::string_view remote_name) {
  std::string url = "https://";
  url += request.host;
  url += '/';
  url += request.bucket;
  url += '/';
  url += request.photos_id;
  url += '/';
  url += remote_name;
  return url;
}

Result<std::filesystem::path> image_cache_dir(const platform::App& app) {
  auto app_cache = app.resolve_directory(platform::BaseDirectory::AppCache);
  if (!app_cache) return app_cache.take_error();
  return *app_cache / "images";
}

Result<std::filesystem::path> cache_dir(const platform::App& app, const ImageRequest& request) {
  // The digest hangs on this order and these separators: changing either would leave folders
  // already cached unfound.
  const std::string key = request.manga_id + ":" + request.host + ":" + request.bucket + ":" + request.photos_id;
  auto digest = platform::sha256_hex(key);
  if (!digest) return digest.take_error();
  auto images = image_cache_dir(app);
  if (!images) return images.take_error();
  return *images / *digest;
}

Result<std::string> local_asset(const std::filesystem::path& path) {
  std::string text = path.native();
  // File names on Linux are plain bytes, so the text has to be checked before it is passed on.
  if (!is_valid_utf8(text)) return fail("Cache path is not valid UTF-8");
  return text;
}

}  // namespace quarn::images
