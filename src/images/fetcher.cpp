#include "images/fetcher.h"

#include <sys/stat.h>

#include <system_error>

#include "common/system_error.h"
#include "config/build_settings.h"
#include "images/replace_file.h"
#include "platform/http.h"

namespace quarn::images {

namespace {

bool is_cached_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The extension for the image format the bytes begin with, or null.
const char* image_extension(std::string_view body) {
  if (body.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (body.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (body.size() >= 12 && body.starts_with("RIFF") && body.substr(8, 4) == "WEBP") return "webp";
  return nullptr;
}

bool is_image_type(std::string_view content_type) {
  return content_type.size() >= 6 && content_type.starts_with("image/");
}

}  // namespace

Result<std::string> download_candidates(const std::vector<ImageCandidate>& candidates, const App& app,
                                        const ImageRequest& request, std::string_view file_stem) {
  auto folder = cache_dir(app, request);
  if (!folder) return folder.take_error();
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return fail(system_error_text(error.value()));

  const std::string stem(file_stem);
  for (const auto& candidate : candidates) {
    auto cached = *folder / (stem + "." + candidate.extension);
    if (is_cached_file(cached)) return local_asset(cached);
  }

  auto client = platform::HttpClient::create();
  if (!client) return client.take_error();
  const platform::HttpHeaders headers = {
      {"User-Agent", kImageUserAgent},
      {"Referer", config::kImageSiteUrl},
      {"Accept", kImageAccept},
  };
  for (const auto& candidate : candidates) {
    auto response = client->get(candidate.url, headers);
    if (!response) return response.take_error();
    if (response->status < 200 || response->status > 299) continue;
    if (!is_image_type(response->content_type)) continue;
    const char* extension = image_extension(response->body);
    if (!extension) continue;
    auto target = *folder / (stem + "." + extension);
    if (auto written = write_file_replacing(target, response->body); !written) return written.take_error();
    return local_asset(target);
  }
  return fail("No image format found for " + stem);
}

}  // namespace quarn::images
