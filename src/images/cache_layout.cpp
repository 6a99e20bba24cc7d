#include "images/cache_layout.h"

#include <cstdint>

#include "platform/sha256.h"

namespace quarn::images {

namespace {

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (length > text.size() - at) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      if ((byte & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

}  // namespace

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
  const std::string key = request.manga_id + ":" + request.host + ":" + request.bucket + ":" + request.photos_id;
  auto digest = platform::sha256_hex(key);
  if (!digest) return digest.take_error();
  auto images = image_cache_dir(app);
  if (!images) return images.take_error();
  return *images / *digest;
}

Result<std::string> local_asset(std::filesystem::path path) {
  std::string text = path.native();
  if (!is_valid_utf8(text)) return fail("Cache path is not valid UTF-8");
  return text;
}

}  // namespace quarn::images
