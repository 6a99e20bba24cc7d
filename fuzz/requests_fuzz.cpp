// Arbitrary bytes as a command's arguments: JSON parsing with the nesting limit, both request
// records, the bridge's argument taking and the identifier check must neither crash nor throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/page_json.h"
#include "images/requests.h"
#include "images/validate_request.h"
#include "shell/request_args.h"

namespace {

using nlohmann::json;
using quarn::images::ImageRequest;

// A decoded record written back as an array must decode to the same record.
void check_round_trip(const ImageRequest& request) {
  const json page = request.page ? json(*request.page) : json(nullptr);
  const json array = json::array({request.manga_id, request.host, request.bucket, request.photos_id, page});
  const auto again = quarn::images::decode_image_request(array);
  if (!again || again->manga_id != request.manga_id || again->host != request.host ||
      again->bucket != request.bucket || again->photos_id != request.photos_id || again->page != request.page)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quarn::bridge::Payload bytes = std::vector<std::uint8_t>(data, data + size);
  if (quarn::image_request_arg(bytes, "download_page")) std::abort();

  // Read as the bridge reads a page's arguments.
  auto parsed = quarn::bridge::parse_page_json({reinterpret_cast<const char*>(data), size});
  if (!parsed) return 0;
  const json& value = *parsed;

  if (auto request = quarn::images::decode_image_request(value)) {
    check_round_trip(*request);
    (void)quarn::images::validate_request(*request);
  }
  if (auto request = quarn::images::decode_manga_download_request(value)) {
    (void)quarn::images::validate_request(ImageRequest{request->manga_id, request->host, request->bucket,
                                                       request->photos_id, std::nullopt});
    (void)quarn::images::to_json(quarn::images::DownloadProgress{request->pages, request->pages});
  }
  // The same value as the whole arguments object, and wrapped under "request".
  (void)quarn::image_request_arg(quarn::bridge::Payload(value), "download_page");
  (void)quarn::manga_download_request_arg(quarn::bridge::Payload(json{{"request", value}}), "download_manga");
  return 0;
}
