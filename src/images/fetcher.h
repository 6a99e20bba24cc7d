#pragma once
// download_candidates: one image, from the cache or from the first candidate that is really an image.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app.h"
#include "common/result.h"
#include "images/cache_layout.h"
#include "images/requests.h"
#include "platform/http.h"

namespace quarn::images {

// The headers of every image request, in the order they are sent.
inline constexpr const char* kImageUserAgent = "Mozilla/5.0 QuarnDesktop/0.1";
inline constexpr const char* kImageAccept = "image/avif,image/webp,image/png,image/jpeg,*/*;q=0.8";

// The HTTP client of a run of image calls on one thread: made at the first miss and kept for the
// calls after it, so that the pages of a manga share one transfer handle and its connection.
class ImageClient {
 public:
  explicit ImageClient(const platform::HttpLimits& limits = {}) : m_limits(limits) {}
  Result<platform::HttpClient*> get();
  // Whether a call has gone to the network through it (a cache hit makes no client).
  [[nodiscard]] bool made() const { return m_client.has_value(); }

 private:
  platform::HttpLimits m_limits;
  std::optional<platform::HttpClient> m_client;
};

// Answers the absolute path of <manga cache folder>/<file_stem>.<extension>: a file already
// cached under any candidate's extension (looked up before any request), or else the first
// candidate answering 2xx with an "image/" type and PNG, JPEG or WebP bytes, stored under the
// extension of the bytes received. Each body streams to disk as it arrives and appears under its
// name only whole and checked. Fails with "No image format found for <file_stem>" when no
// candidate qualifies; a transport failure ends the call at once.
Result<std::string> download_candidates(const std::vector<ImageCandidate>& candidates, const App& app,
                                        const ImageRequest& request, std::string_view file_stem,
                                        const platform::HttpLimits& limits = {});
// The same through a client kept by the caller.
Result<std::string> download_candidates(const std::vector<ImageCandidate>& candidates, const App& app,
                                        const ImageRequest& request, std::string_view file_stem, ImageClient& client);
// download_candidates's answer when it needs no request: the path of a file already cached (or
// the cache folder's error); nothing when the candidates must be asked for.
std::optional<Result<std::string>> cached_candidate(const std::vector<ImageCandidate>& candidates, const App& app,
                                                    const ImageRequest& request, std::string_view file_stem);

}  // namespace quarn::images
