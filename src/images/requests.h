#pragma once
// The records that cross the bridge, their decoding, and the check of their identifiers.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace quarn::images {

struct ImageRequest {
  std::string manga_id;   // "mangaId"
  std::string host;       // "host"
  std::string bucket;     // "bucket"
  std::string photos_id;  // "photosId"
  std::optional<std::uint32_t> page;
};

struct MangaDownloadRequest {
  std::string manga_id;
  std::string host;
  std::string bucket;
  std::string photos_id;
  std::string title;
  std::uint32_t pages = 0;
};

struct DownloadProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

// Decode the value under the "request" key. Fail with the decoder's description
// ("missing field `mangaId`", "invalid type: ..., expected struct ImageRequest", ...).
Result<ImageRequest> decode_image_request(const nlohmann::json& value);
Result<MangaDownloadRequest> decode_manga_download_request(const nlohmann::json& value);

// {"current":3,"total":24}
std::string to_json(const DownloadProgress& progress);

}  // namespace quarn::images
